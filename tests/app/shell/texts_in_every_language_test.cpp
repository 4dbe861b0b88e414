// The texts a user reads about answers, Smart Input, spelling and the launcher's Hot Keys, in each
// of the seven UI languages: written in the language wherever the product translates, never left
// in English, and counting minutes with the language's own plural.
#include "app/chat/chat_answer_column.h"
#include "app/chat/chat_center_texts.h"
#include "app/kit/answer_texts.h"
#include "app/kit/app_language.h"
#include "app/settings/settings_texts.h"
#include "app/shell/hot_keys_menu.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>

using namespace vexa::app;

namespace {

const QString kEnglish = QStringLiteral("English");
const QString kSpanish = QString::fromUtf8("Español");
const QString kArabic = QString::fromUtf8("العربية");

QString minutesNote(AnswerNote::Kind kind, qint64 minutes, const QString& language) {
    return answerNoteText(AnswerNote{kind, minutes, {}}, language);
}

TEST(TextsInEveryLanguage, NoListedTextStaysEnglishInAnotherLanguage) {
    const struct {
        const char* what;
        std::function<QString(const QString&)> text;
        // Languages that write it as English does (Spanish keeps the symbols "s" and "min").
        QStringList sameAsEnglish;
    } texts[] = {
        {"no answers read", chat_center_texts::noAnswersRead, {}},
        {"differences need two", chat_center_texts::differencesNeedTwoAnswers, {}},
        {"Compare in...", answer_texts::compareInName, {}},
        {"Show differences...", chat_center_texts::showDifferencesName, {}},
        {"Settings label of Compare in...", settings_texts::compareInstructionLabel, {}},
        {"Smart Input guidance", chat_center_texts::smartInputGuidance, {}},
        {"missing dictionary", chat_center_texts::spellerUnavailable, {}},
        {"seconds", [](const QString& l) { return answerDurationText(4500, l); }, {kSpanish}},
        {"minutes and seconds", [](const QString& l) { return answerDurationText(125'000, l); }, {kSpanish}},
        {"start and end times",
         [](const QString& l) {
             AnswerColumn column;
             return answerTimesText(column, l);
         },
         {}},
        {"no answer within",
         [](const QString& l) { return minutesNote(AnswerNote::Kind::NoAnswerWithin, 1, l); },
         {}},
        {"still answering",
         [](const QString& l) { return minutesNote(AnswerNote::Kind::StillAnswering, 2, l); },
         {}},
        {"browser busy",
         [](const QString& l) { return minutesNote(AnswerNote::Kind::BrowserBusy, 3, l); },
         {}},
        {"typing", [](const QString& l) { return minutesNote(AnswerNote::Kind::Typing, 11, l); }, {}},
        {"answer wait label", settings_texts::answerWaitLabel, {}},
        {"launcher Select All",
         [](const QString& l) {
             return HotKeysMenu::noTextFieldText(HotKeyAction::selectAll, HomeWindowKind::launcher, l);
         },
         {}},
        {"launcher Find",
         [](const QString& l) {
             return HotKeysMenu::noTextFieldText(HotKeyAction::find, HomeWindowKind::launcher, l);
         },
         {}},
        {"ToolBox Paste",
         [](const QString& l) {
             return HotKeysMenu::noTextFieldText(HotKeyAction::paste, HomeWindowKind::toolBoxWindow, l);
         },
         {}},
        {"read-only field", HotKeysMenu::readOnlyFieldText, {}},
    };
    for (const auto& text : texts) {
        const QString english = text.text(kEnglish);
        ASSERT_FALSE(english.isEmpty()) << text.what;
        for (const QString& language : appLanguageNames()) {
            if (language == kEnglish)
                continue;
            const QString shown = text.text(language);
            if (text.sameAsEnglish.contains(language))
                continue;
            EXPECT_NE(shown, english) << text.what << " in " << language.toStdString();
            EXPECT_FALSE(shown.isEmpty()) << text.what << " in " << language.toStdString();
        }
    }
    // The quoted button is the one the Chat Center shows in that language.
    for (const QString& language : appLanguageNames())
        EXPECT_TRUE(
            settings_texts::compareInstructionLabel(language).contains(answer_texts::compareInName(language)))
            << language.toStdString();
}

TEST(TextsInEveryLanguage, MinutesAreCountedInTheLanguagesOwnPlural) {
    const QString chinese = QString::fromUtf8("繁體中文");
    const QString hindi = QString::fromUtf8("हिन्दी");
    const struct {
        QString language;
        qint64 minutes;
        const char* expected;
    } cases[] = {
        {kEnglish, 1, "No answer within 1 minute."},
        {kEnglish, 5, "No answer within 5 minutes."},
        {kSpanish, 1, "Sin respuesta en 1 minuto."},
        {kSpanish, 2, "Sin respuesta en 2 minutos."},
        {kArabic, 1, "لم تصل إجابة خلال دقيقة واحدة."},
        {kArabic, 2, "لم تصل إجابة خلال دقيقتين."},
        {kArabic, 3, "لم تصل إجابة خلال 3 دقائق."},
        {kArabic, 10, "لم تصل إجابة خلال 10 دقائق."},
        {kArabic, 11, "لم تصل إجابة خلال 11 دقيقة."},
        {kArabic, 60, "لم تصل إجابة خلال 60 دقيقة."},
        {chinese, 1, "1 分鐘內沒有回答。"},
        {hindi, 1, "1 मिनट में कोई उत्तर नहीं आया।"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(minutesNote(AnswerNote::Kind::NoAnswerWithin, c.minutes, c.language),
                  QString::fromUtf8(c.expected))
            << c.language.toStdString() << " " << c.minutes;
    EXPECT_EQ(minutesNote(AnswerNote::Kind::BrowserBusy, 1, kEnglish),
              QStringLiteral("A send or the traffic test kept the browser busy for 1 minute."));
    EXPECT_EQ(answerDurationText(125'000, kArabic), QString::fromUtf8("2 د 05 ث"));
    EXPECT_EQ(answerDurationText(4500, kEnglish), QStringLiteral("4.5 s"));
}

}  // namespace
