#include "runner/runner_utils.h"

#include <QStringDecoder>

#include <cstdlib>

namespace vexa::runner {

int MulDiv(int value, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    const qint64 product = qint64(value) * numerator;
    qint64 quotient = product / denominator;
    if (2 * std::llabs(product % denominator) >= std::llabs(qint64(denominator)))
        quotient += (product < 0) != (denominator < 0) ? -1 : 1;
    return int(quotient);
}

using engine::EncodableList;
using engine::EncodableValue;

QString Utf8ToWide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string WideToUtf8(const QString& wide) {
    if (wide.isEmpty())
        return {};
    const QByteArray bytes = wide.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString Utf8ToWideUntilNul(const std::string& utf8) { return Utf8ToWide(std::string(utf8.c_str())); }

std::string WideToUtf8UntilNul(const QString& wide) {
    const qsizetype nul = wide.indexOf(QChar(u'\0'));
    return WideToUtf8(nul < 0 ? wide : wide.left(nul));
}

QString ToLowerWide(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(static_cast<char16_t>(u + (u'a' - u'A')));
    }
    return out;
}

bool ContainsNoCase(const QString& haystack, const QString& needle) {
    if (needle.isEmpty())
        return false;
    return ToLowerWide(haystack).contains(ToLowerWide(needle), Qt::CaseSensitive);
}

namespace {
const EncodableValue* lookup(const EncodableMap* args, const QString& key) {
    if (!args)
        return nullptr;
    auto it = args->find(key);
    return it == args->end() ? nullptr : &it->second;
}
}  // namespace

double NumberArg(const EncodableMap* args, const QString& key, double fallback) {
    const EncodableValue* v = lookup(args, key);
    if (!v)
        return fallback;
    if (const double* d = v->getIf<double>())
        return *d;
    if (const std::int64_t* i = v->getIf<std::int64_t>())
        return static_cast<double>(*i);
    if (const std::int32_t* i = v->getIf<std::int32_t>())
        return static_cast<double>(*i);
    return fallback;
}

std::optional<std::int64_t> HandleArg(const EncodableMap* args, const QString& key) {
    const EncodableValue* v = lookup(args, key);
    if (!v)
        return std::nullopt;
    if (const std::int64_t* i = v->getIf<std::int64_t>())
        return *i;
    if (const std::int32_t* i = v->getIf<std::int32_t>())
        return static_cast<std::int64_t>(*i);
    return std::nullopt;
}

QString StringArg(const EncodableMap* args, const QString& key) {
    const EncodableValue* v = lookup(args, key);
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

QStringList StringListArg(const EncodableMap* args) {
    return StringListArg(args, QStringLiteral("patterns"));
}

QStringList StringListArg(const EncodableMap* args, const QString& key) {
    QStringList out;
    const EncodableValue* v = lookup(args, key);
    const EncodableList* list = v ? v->asList() : nullptr;
    if (!list)
        return out;
    for (const EncodableValue& item : *list) {
        const QString* s = item.asString();
        if (!s || s->isEmpty())
            continue;
        const qsizetype nul = s->indexOf(QChar(u'\0'));
        const QString text = nul < 0 ? *s : s->left(nul);
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

QString Utf16ArgToUtf8(const QByteArray& rawArgument) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(rawArgument);
    if (decoder.hasError())
        return {};
    constexpr qsizetype kMaxUnits = 32767;
    if (text.size() > kMaxUnits)
        text.truncate(kMaxUnits);
    return text;
}

QStringList ReadCommandLineUtf8(int argc, const char* const* argv) {
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out << Utf16ArgToUtf8(QByteArray(argv[i]));
    return out;
}

bool StartsOffScreen(const QStringList& arguments) {
    static const QString kContentPage = QStringLiteral("--vexa-content-page=");
    static const QString kOpenToolbox = QStringLiteral("--vexa-open-toolbox");
    for (const QString& arg : arguments) {
        if (arg.size() >= kContentPage.size() && arg.startsWith(kContentPage, Qt::CaseSensitive))
            return true;
        if (arg == kOpenToolbox)
            return true;
    }
    return false;
}

std::optional<QRect> RequestedWindowGeometry(const QStringList& arguments) {
    static const QString kGeometry = QStringLiteral("--vexa-window-geometry=");
    // Far beyond any desktop: a number past it is a damaged argument, not a place.
    constexpr int kLimit = 100000;
    for (const QString& arg : arguments) {
        if (!arg.startsWith(kGeometry, Qt::CaseSensitive))
            continue;
        const QStringList parts = arg.mid(kGeometry.size()).split(QLatin1Char(','));
        if (parts.size() != 4)
            return std::nullopt;
        int values[4] = {};
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            values[i] = parts[i].toInt(&ok);
            if (!ok || values[i] < -kLimit || values[i] > kLimit)
                return std::nullopt;
        }
        if (values[2] <= 0 || values[3] <= 0)
            return std::nullopt;
        return QRect(values[0], values[1], values[2], values[3]);
    }
    return std::nullopt;
}

}  // namespace vexa::runner
