#include "app/kit/app_language.h"

#include "tests/support/qt_test_helpers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

using namespace vexa::app;

namespace {

const QString kEnglish = QStringLiteral("English");
const QString kSimplified = QStringLiteral("简体中文");
const QString kTraditional = QStringLiteral("繁體中文");
const QString kSpanish = QStringLiteral("Español");
const QString kHindi = QStringLiteral("हिन्दी");
const QString kArabic = QStringLiteral("العربية");
const QString kUrdu = QStringLiteral("اردو");

// The English texts the navigation bar, settings page, create-project dialog, About page
// and Hot Keys button pass, in table order.
// clang-format off
const char16_t* const kListedKeys[] = {
    u"Chat Center",
    u"Comm Center",
    u"Settings",
    u"Files",
    u"Explore AI",
    u"Help",
    u"ToolBox",
    u"Hot Keys",
    u"Manage the current project and choose how VexaAI looks.",
    u"Current Project",
    u"Project Directory",
    u"Not selected",
    u"Create New Project…",
    u"Open Existing Project…",
    u"Browse…",
    u"File/Folder Info",
    u"More…",
    u"Project Prompt Files",
    u"Appearance",
    u"White",
    u"Black",
    u"Deep Green",
    u"Deep Blue",
    u"Language",
    u"Font Size",
    u"Small",
    u"Comfortable",
    u"Medium (Default)",
    u"Large",
    u"Extra Large",
    u"VexaAI uses the standard font supplied by the desktop. Only its size needs to be selected.",
    u"Cancel",
    u"Create Project",
    u"Create New Project",
    u"Folder",
    u"New Project Name",
    u"Project will be created at:",
    u"Prompt File",
    u"Select Prompt File",
    u"Choose an Excel prompt file",
    u"Prompt files belong to this project. Prompt File 1 is supplied by VexaAI; the others can be your own Excel workbooks.",
    u"A new project can be created or opened at any point. VexaAI automatically initializes its working files.",
    u"Work more effectively with one AI.",
    u"Consult multiple AIs when useful.",
    u"Keep your work connected across sessions, days, and projects.",
    u"About VexaAI",
    u"Why use VexaAI?",
    u"VexaAI helps you collaborate effectively with one or multiple AIs from one convenient place.",
    u"When working with one AI, VexaAI helps improve the productivity, continuity, and effectiveness of your work across different sessions, days, and phases of a project. It helps you stay organized and continue your work without losing important questions, files, notes, or project context.",
    u"When additional perspectives are useful, VexaAI also makes it convenient to consult multiple AIs while keeping one AI as your Primary AI.",
    u"Improve the productivity and effectiveness of working with one AI.",
    u"Maintain continuity across sessions, days, and project phases.",
    u"Work conveniently with multiple AIs when different perspectives are helpful.",
    u"Access your existing free or paid AI subscriptions directly—VexaAI does not require API keys.",
    u"Experience each AI in its native interface, with the features provided by that AI service and your subscription.",
    u"Keep questions, notes, files, and project history organized under your control.",
    u"Preserve important work in a user-controlled Excel Bridge file on your computer, supporting privacy and portability.",
    u"Quickly access frequently used files and folders.",
    u"Use one Primary AI while consulting other AIs when helpful.",
    u"Explore additional AI providers as your needs grow.",
    u"Learn more about VexaAI and other Corvanta projects at ",
    u"Continue to Chat Center",
    u"Learn More",
    u"Your Work Center for AI Collaboration",
    u"Work effectively with leading AIs and specialized AI tools.",
    u"VexaAI is a unified work center for collaborating with leading AIs and specialized AI tools from one convenient workspace.",
    u"Work productively with ChatGPT, Gemini, Claude, and your favorite AI while keeping your conversations, files, notes, projects, and important context organized under your control. Save complete Chat and Response sessions as readable Word documents, supported by searchable Excel indexes.",
    u"When additional perspectives are useful, VexaAI helps you consult multiple AIs while maintaining one Primary AI for your principal work. It also provides convenient access to specialized AI tools and other applications as your needs expand.",
    u"Work effectively with one Primary AI.",
    u"Consult additional AIs when different perspectives are valuable.",
    u"Access leading AIs and specialized AI tools from one organized workspace.",
    u"Save complete Chat and Response sessions as readable Word documents.",
    u"Locate saved AI conversations through separate Excel indexes.",
    u"Keep notes, files, conversations, and project history organized locally.",
    u"Preserve important work in user-controlled files on your computer.",
    u"Quickly access frequently used files, folders, webpages, and applications.",
    u"Expand to additional AI providers and specialized tools as your needs grow.",
    u"Hot Keys — click once, then choose an action",
    u"Send to AI",
    u"Status",
    u"Clear",
    u"Copy Support Report",
    u"No activity yet.",
};
// clang-format on

std::optional<QString> none() { return std::nullopt; }
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TEST(AppLanguage, NamesInMenuOrder) {
    EXPECT_EQ(appLanguageNames(),
              QStringList({kEnglish, kSimplified, kTraditional, kSpanish, kHindi, kArabic, kUrdu}));
    for (const QString& name : appLanguageNames())
        EXPECT_TRUE(AppLanguage::isLanguageName(name)) << name.toStdString();
    for (const char* other : {"", "english", "ESPAÑOL", "Espanol", "العربية ", "Hindi"})
        EXPECT_FALSE(AppLanguage::isLanguageName(q(other))) << other;
}

TEST(AppLanguage, TranslationPicksGivenTextThenTableThenEnglish) {
    struct Case {
        const char* language;
        const char* english;
        std::optional<QString> hindi, arabic, urdu;
        QString expected;
    };
    const Case cases[] = {
        // The four always-passed texts are returned as given, empty included.
        {"English", "Settings", none(), none(), none(), q("Settings")},
        {"繁體中文", "Settings", none(), none(), none(), q("")},
        {"简体中文", "Settings", none(), none(), none(), q("cn")},
        {"Español", "Settings", none(), none(), none(), q("es")},
        // Names compare exactly; anything else is English.
        {"", "Settings", q("h"), q("a"), q("u"), q("Settings")},
        {"english", "Settings", none(), none(), none(), q("Settings")},
        {"español", "Settings", none(), none(), none(), q("Settings")},
        {"العربية ", "Settings", none(), none(), none(), q("Settings")},
        // Hindi, Arabic, Urdu: a given text wins over the table, even when empty.
        {"हिन्दी", "Settings", q("दिया गया"), none(), none(), q("दिया गया")},
        {"العربية", "Settings", none(), q("نص معطى"), none(), q("نص معطى")},
        {"العربية", "Settings", none(), q(""), none(), q("")},
        {"اردو", "Cancel", q("h"), q("a"), q(""), q("")},
        // Not given: the table, by the exact English text; a text for another language
        // does not stand in.
        {"हिन्दी", "Settings", none(), none(), none(), q("सेटिंग्स")},
        {"العربية", "Cancel", q("h"), none(), q("u"), q("إلغاء")},
        {"اردو", "Medium (Default)", none(), none(), none(), q("درمیانہ (پیش فرض)")},
        {"اردو", "Learn more about VexaAI and other Corvanta projects at ", none(), none(), none(),
         q("VexaAI اور Corvanta کے دیگر پروجیکٹس کے بارے میں مزید جانیں: ")},
        // Not a key: English. Case, "..." for "…" and a missing trailing space all miss.
        {"हिन्दी", "Not a table text", none(), none(), none(), q("Not a table text")},
        {"हिन्दी", "settings", none(), none(), none(), q("settings")},
        {"العربية", "Create New Project...", none(), none(), none(), q("Create New Project...")},
        {"اردو", "Learn more about VexaAI and other Corvanta projects at", none(), none(), none(),
         q("Learn more about VexaAI and other Corvanta projects at")},
        {"हिन्दी", "", none(), none(), none(), q("")},
    };
    for (const Case& c : cases) {
        // The Traditional Chinese text is empty: "繁體中文" still gets it.
        EXPECT_EQ(AppLanguage::t(q(c.language), q(c.english), QString(), q("cn"), q("es"), c.hindi, c.arabic,
                                 c.urdu),
                  c.expected)
            << c.language << " / " << c.english;
    }
    // The passed texts are never looked up in a table.
    EXPECT_EQ(AppLanguage::t(kSpanish, q("x"), q("tw"), q("cn"), q("Settings")), q("Settings"));
}

TEST(AppLanguage, DirectionAndSpellingLocale) {
    struct Case {
        const char* language;
        bool rtl;
        const char* locale;
    };
    const Case cases[] = {
        {"English", false, "en-US"}, {"简体中文", false, "zh-CN"}, {"繁體中文", false, "zh-TW"},
        {"Español", false, "es-ES"}, {"हिन्दी", false, "hi-IN"},    {"العربية", true, "ar-SA"},
        {"اردو", true, "ur-PK"},     {"", false, "en-US"},         {"arabic", false, "en-US"},
        {"اردو ", false, "en-US"},   {"español", false, "en-US"},  {"Deutsch", false, "en-US"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppLanguage::isRtl(q(c.language)), c.rtl) << c.language;
        EXPECT_EQ(AppLanguage::textDirection(q(c.language)), c.rtl ? Qt::RightToLeft : Qt::LeftToRight)
            << c.language;
        EXPECT_EQ(AppLanguage::spellingLocale(q(c.language)), q(c.locale)) << c.language;
    }
}

TEST(AppLanguage, BuiltInTablesTranslateEveryListedTextAndNothingElse) {
    QStringList listed;
    for (const char16_t* key : kListedKeys)
        listed.append(QString::fromUtf16(key));
    ASSERT_EQ(listed.size(), 83);
    EXPECT_TRUE(AppLanguage::builtInTranslations(kEnglish).isEmpty());
    EXPECT_TRUE(AppLanguage::builtInTranslations(kSpanish).isEmpty());

    // Closing marks of a key and how each script writes them.
    struct Mark {
        QChar key;
        QString hindi, arabic, urdu;
    };
    const Mark marks[] = {
        {u'.', q("।"), q("."), q("۔")}, {u'?', q("?"), q("؟"), q("؟")}, {u'…', q("…"), q("…"), q("…")},
        {u':', q(":"), q(":"), q(":")}, {u')', q(")"), q(")"), q(")")},
    };
    const QRegularExpression latinName(
        QStringLiteral("VexaAI|ChatGPT|Gemini|Claude|Corvanta|Windows|Excel|Word|API"));
    const QRegularExpression devanagari(QStringLiteral("[\\x{0900}-\\x{097F}]"));
    const QRegularExpression arabicScript(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    // Letters that only Urdu uses, and Arabic forms that Urdu writes differently; mixing
    // them up renders wrongly in Nastaliq fonts and breaks search.
    const QRegularExpression urduOnly(QStringLiteral(
        "[\\x{06A9}\\x{06AF}\\x{06BA}\\x{06BE}\\x{06C1}\\x{06CC}\\x{06D2}\\x{0679}\\x{0688}\\x{0691}]"));
    const QRegularExpression arabicOnly(QStringLiteral("[\\x{0643}\\x{064A}\\x{0647}\\x{0649}]"));

    for (const QString& language : {kHindi, kArabic, kUrdu}) {
        SCOPED_TRACE(language.toStdString());
        const auto table = AppLanguage::builtInTranslations(language);
        ASSERT_EQ(table.size(), listed.size());
        for (qsizetype i = 0; i < table.size(); ++i) {
            const auto& [key, value] = table[i];
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(key, listed[i]) << "table order and keys";
            ASSERT_FALSE(value.trimmed().isEmpty());
            EXPECT_EQ(AppLanguage::t(language, key, {}, {}, {}), value);
            EXPECT_EQ(value, value.normalized(QString::NormalizationForm_C));
            EXPECT_EQ(value.trimmed(), value.endsWith(u' ') ? value.chopped(1) : value) << "no stray spaces";

            // Product and maker names stay in Latin letters.
            for (auto it = latinName.globalMatch(key); it.hasNext();) {
                const QString name = it.next().captured();
                EXPECT_TRUE(value.contains(name)) << name.toStdString();
            }

            // Trailing space and closing mark kept; none added where the key has none.
            if (key.endsWith(u' ')) {
                EXPECT_TRUE(value.endsWith(QStringLiteral(": ")));
                continue;
            }
            const Mark* mark = nullptr;
            for (const Mark& m : marks)
                if (key.back() == m.key)
                    mark = &m;
            if (mark) {
                const QString& expected = language == kHindi    ? mark->hindi
                                          : language == kArabic ? mark->arabic
                                                                : mark->urdu;
                EXPECT_TRUE(value.endsWith(expected)) << "ends with " << expected.toStdString();
            } else {
                EXPECT_FALSE(QStringLiteral(".।۔?؟…:").contains(value.back())) << "no closing mark added";
            }

            if (language == kHindi) {
                EXPECT_TRUE(value.contains(devanagari));
            } else {
                EXPECT_TRUE(value.contains(arabicScript));
                EXPECT_FALSE(value.contains(language == kArabic ? urduOnly : arabicOnly))
                    << "wrong letter forms";
            }
        }
    }

    // Rows given as they must read.
    struct Row {
        const char* key;
        const char* hindi;
        const char* arabic;
        const char* urdu;
    };
    const Row fixedRows[] = {
        {"Chat Center", "चैट केंद्र", "مركز الدردشة", "چیٹ سینٹر"},
        {"Settings", "सेटिंग्स", "الإعدادات", "ترتیبات"},
        {"Medium (Default)", "मध्यम (डिफ़ॉल्ट)", "متوسط (افتراضي)", "درمیانہ (پیش فرض)"},
        {"Cancel", "रद्द करें", "إلغاء", "منسوخ"},
    };
    for (const Row& row : fixedRows) {
        EXPECT_EQ(AppLanguage::t(kHindi, q(row.key), {}, {}, {}), q(row.hindi));
        EXPECT_EQ(AppLanguage::t(kArabic, q(row.key), {}, {}, {}), q(row.arabic));
        EXPECT_EQ(AppLanguage::t(kUrdu, q(row.key), {}, {}, {}), q(row.urdu));
    }
    EXPECT_EQ(
        AppLanguage::t(kArabic, q("Manage the current project and choose how VexaAI looks."), {}, {}, {}),
        q("أدر المشروع الحالي واختر مظهر VexaAI."));
}
