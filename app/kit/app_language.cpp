#include "app/kit/app_language.h"

#include "app/kit/app_language_tables.h"

#include <QHash>
#include <QStringView>

namespace vexa::app {

namespace {

// Constant views, so they are usable even while other files are still being set up.
constexpr QStringView kEnglish = u"English";
constexpr QStringView kSimplifiedChinese = u"简体中文";
constexpr QStringView kTraditionalChinese = u"繁體中文";
constexpr QStringView kSpanish = u"Español";
constexpr QStringView kHindi = u"हिन्दी";
constexpr QStringView kArabic = u"العربية";
constexpr QStringView kUrdu = u"اردو";

// Which column of the built-in table serves a language.
enum class TableColumn { None, Hindi, Arabic, Urdu };

TableColumn tableColumnFor(const QString& language) {
    if (language == kHindi)
        return TableColumn::Hindi;
    if (language == kArabic)
        return TableColumn::Arabic;
    if (language == kUrdu)
        return TableColumn::Urdu;
    return TableColumn::None;
}

QStringView cell(const language_tables::Row& row, TableColumn column) {
    switch (column) {
    case TableColumn::Hindi:
        return row.hindi;
    case TableColumn::Arabic:
        return row.arabic;
    case TableColumn::Urdu:
        return row.urdu;
    case TableColumn::None:
        break;
    }
    return {};
}

// English text -> row of the built-in table, built once; the rows are constant data, so
// the views stay valid for the life of the process.
const QHash<QStringView, qsizetype>& tableIndex() {
    static const QHash<QStringView, qsizetype> index = [] {
        QHash<QStringView, qsizetype> built;
        const auto rows = language_tables::rows();
        for (qsizetype i = 0; i < qsizetype(rows.size()); ++i)
            built.insert(rows[size_t(i)].english, i);
        return built;
    }();
    return index;
}

QString fromTable(TableColumn column, const QString& english) {
    const qsizetype row = tableIndex().value(QStringView(english), -1);
    if (row < 0)
        return english;
    return cell(language_tables::rows()[size_t(row)], column).toString();
}

}  // namespace

const QStringList& appLanguageNames() {
    static const QStringList names = [] {
        QStringList list;
        for (QStringView name :
             {kEnglish, kSimplifiedChinese, kTraditionalChinese, kSpanish, kHindi, kArabic, kUrdu})
            list.append(name.toString());
        return list;
    }();
    return names;
}

bool AppLanguage::isLanguageName(const QString& language) { return appLanguageNames().contains(language); }

QString AppLanguage::t(const QString& language, const QString& english, const QString& traditionalChinese,
                       const QString& simplifiedChinese, const QString& spanish,
                       const std::optional<QString>& hindi, const std::optional<QString>& arabic,
                       const std::optional<QString>& urdu) {
    if (language == kTraditionalChinese)
        return traditionalChinese;
    if (language == kSimplifiedChinese)
        return simplifiedChinese;
    if (language == kSpanish)
        return spanish;
    const TableColumn column = tableColumnFor(language);
    const std::optional<QString>* given = nullptr;
    switch (column) {
    case TableColumn::Hindi:
        given = &hindi;
        break;
    case TableColumn::Arabic:
        given = &arabic;
        break;
    case TableColumn::Urdu:
        given = &urdu;
        break;
    case TableColumn::None:
        return english;
    }
    if (given->has_value())
        return **given;
    return fromTable(column, english);
}

bool AppLanguage::isRtl(const QString& language) { return language == kArabic || language == kUrdu; }

Qt::LayoutDirection AppLanguage::textDirection(const QString& language) {
    return isRtl(language) ? Qt::RightToLeft : Qt::LeftToRight;
}

QString AppLanguage::spellingLocale(const QString& language) {
    if (language == kSimplifiedChinese)
        return QStringLiteral("zh-CN");
    if (language == kTraditionalChinese)
        return QStringLiteral("zh-TW");
    if (language == kSpanish)
        return QStringLiteral("es-ES");
    if (language == kHindi)
        return QStringLiteral("hi-IN");
    if (language == kArabic)
        return QStringLiteral("ar-SA");
    if (language == kUrdu)
        return QStringLiteral("ur-PK");
    return QStringLiteral("en-US");
}

QList<std::pair<QString, QString>> AppLanguage::builtInTranslations(const QString& language) {
    QList<std::pair<QString, QString>> entries;
    const TableColumn column = tableColumnFor(language);
    if (column == TableColumn::None)
        return entries;
    const auto rows = language_tables::rows();
    entries.reserve(qsizetype(rows.size()));
    for (const auto& row : rows)
        entries.append({row.english.toString(), cell(row, column).toString()});
    return entries;
}

}  // namespace vexa::app
