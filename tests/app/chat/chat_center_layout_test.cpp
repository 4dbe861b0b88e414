#include "app/chat/chat_answers_view.h"
#include "app/chat/chat_center_page.h"
#include "app/chat/chat_center_view.h"
#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/ui/vexa_theme.h"
#include "platform/clock.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <memory>

using namespace vexa::app;
using vexa::test::endTurn;
using vexa::test::spin;

namespace {

// The room the Chat Center has in its window on an 800×600, a 1280×800 and a 1920×1080 screen,
// as measured with the window's frame and the shell's bar above the page.
constexpr QSize kOn800x600{798, 478};
constexpr QSize kOn1280x800{1278, 678};
constexpr QSize kOn1920x1080{1918, 958};

const QString kArabic = QStringLiteral("العربية");

// An answer of `lines` short lines, one line each at a column's width.
QString linesOfAnswer(int lines) {
    QStringList text;
    for (int k = 1; k <= lines; ++k)
        text << QStringLiteral("Line %1 of the answer.").arg(k);
    return text.join(u'\n');
}

QList<TurnAnswer> threeAnswers(int lines = 40) {
    const QDateTime at(QDate(2026, 5, 4), QTime(17, 5));
    QList<TurnAnswer> answers;
    for (const char* ai : {"ChatGPT", "Gemini", "Claude"})
        answers << TurnAnswer{.threadNumber = 5,
                              .savedAt = at,
                              .tag = QStringLiteral("Plan"),
                              .provider = QString::fromLatin1(ai),
                              .text = linesOfAnswer(lines),
                              .startedAt = at,
                              .endedAt = at.addSecs(12),
                              .readAt = at.addSecs(13)};
    return answers;
}

// The rectangle of `widget` in the page's viewport coordinates.
QRect inPage(const QWidget* widget, const QScrollArea* page) {
    return QRect(widget->mapTo(page->viewport(), QPoint(0, 0)), widget->size());
}

// Whether the user sees all of `widget` without scrolling the page.
bool wholeInSight(const QWidget* widget, const QScrollArea* page) {
    return widget->isVisible() && page->viewport()->rect().contains(inPage(widget, page));
}

// The lines of `text` a user reads without scrolling anything: lines wholly inside the text's
// viewport, where neither the page nor an area the text sits in cuts them off.
int visibleLines(const QPlainTextEdit* text, const QScrollArea* page) {
    if (!text->isVisible())
        return 0;
    QRect seen = inPage(text->viewport(), page) & page->viewport()->rect();
    for (const QWidget* w = text->parentWidget(); w && w != page; w = w->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w))
            seen &= inPage(area->viewport(), page);
    const QPoint origin = text->viewport()->mapTo(page->viewport(), QPoint(0, 0));
    int lines = 0;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        const QRect line = text->cursorRect(QTextCursor(block)).translated(origin);
        lines += seen.contains(QRect(line.left(), line.top(), 1, line.height()));
    }
    return lines;
}

class ChatCenterLayoutTest : public ::testing::Test {
protected:
    ChatCenterLayoutTest() { AppPreferences::resetForTesting(); }
    ~ChatCenterLayoutTest() override { AppPreferences::resetForTesting(); }

    // A Chat Center of `size` in `appearance` and `language`, shown.
    std::unique_ptr<ChatCenterPage> make(QSize size, const QString& appearance = QStringLiteral("White"),
                                         const QString& language = QStringLiteral("English")) {
        ChatCenterPageArgs a;
        a.userName = QStringLiteral("Ada");
        a.language = language;
        a.projectDirectory = home.path() + QStringLiteral("/Projects/Alpha");
        auto page = std::make_unique<ChatCenterPage>(std::move(a), nullptr,
                                                     vexa::test::offlinePageEnvironment(clock, timers));
        applyVexaTheme(page.get(), vexaThemeFor(appearance));
        page->setLayoutDirection(AppLanguage::textDirection(language));
        page->resize(size);
        page->show();
        spin();
        return page;
    }
    // The page after a send's answers came: three AIs, as the window opens.
    std::unique_ptr<ChatCenterPage> answered(QSize size, const QString& appearance = QStringLiteral("White"),
                                             const QString& language = QStringLiteral("English")) {
        auto page = make(size, appearance, language);
        page->state()->answersController().showTurn(5, threeAnswers());
        endTurn(*page);
        spin();
        return page;
    }
    static QScrollArea* pageScroll(const ChatCenterPage& page) {
        return page.findChild<QScrollArea*>(QStringLiteral("chat-center-scroll"));
    }
    static QList<QPlainTextEdit*> answerTexts(const ChatCenterPage& page) {
        return page.findChild<ChatAnswersView*>()->findChildren<QPlainTextEdit*>();
    }
    static int answersHeight(const ChatCenterPage& page) {
        return page.findChild<QSplitter*>(QStringLiteral("chat-center-answers-split"))->sizes().at(1);
    }
    static void shoot(ChatCenterPage& page, const QString& name) {
        if (const QString dir = qEnvironmentVariable("VEXA_SHOTS_DIR"); !dir.isEmpty())
            page.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
};

// As the window opens after a send, each of three answers shows at least 15 lines at 1280×800
// and at 1920×1080 in every appearance and in Arabic; at 800×600 Send to AI and a whole column are
// in sight and nothing is cut at the side. Send to AI is in sight everywhere.
// VEXA_SHOTS_DIR keeps the pictures for a look.
TEST_F(ChatCenterLayoutTest, AfterASendEachAnswerShowsItsLinesWithSendToAiInSight) {
    const struct {
        QSize size;
        const char* screen;
        const char* appearance;
        QString language;
        int lines;  // at least, in each column
    } cases[] = {
        {kOn1280x800, "1280x800", "White", QStringLiteral("English"), 15},
        {kOn1280x800, "1280x800", "Black", QStringLiteral("English"), 15},
        {kOn1280x800, "1280x800", "Deep Green", QStringLiteral("English"), 15},
        {kOn1280x800, "1280x800", "White", kArabic, 15},
        {kOn1920x1080, "1920x1080", "White", QStringLiteral("English"), 15},
        {kOn1920x1080, "1920x1080", "Black", QStringLiteral("English"), 15},
        {kOn1920x1080, "1920x1080", "Deep Green", kArabic, 15},
        {kOn800x600, "800x600", "White", QStringLiteral("English"), 1},
        {kOn800x600, "800x600", "Black", QStringLiteral("English"), 1},
        {kOn800x600, "800x600", "Deep Green", QStringLiteral("English"), 1},
        {kOn800x600, "800x600", "White", kArabic, 1},
    };
    for (const auto& c : cases) {
        const QString look = QString::fromLatin1(c.appearance);
        SCOPED_TRACE((QString::fromLatin1(c.screen) + u' ' + look + u' ' + c.language).toStdString());
        auto page = answered(c.size, look, c.language);
        QScrollArea* scroll = pageScroll(*page);
        EXPECT_TRUE(wholeInSight(page->findChild<QWidget*>(QStringLiteral("send-to-ai-button")), scroll));
        // Nothing wider than the window: the page never scrolls sideways.
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        const QList<QPlainTextEdit*> texts = answerTexts(*page);
        ASSERT_EQ(texts.size(), 3);
        int columnsInSight = 0;
        for (const QWidget* column : page->findChildren<QWidget*>(QStringLiteral("chat-answers-column")))
            columnsInSight += wholeInSight(column, scroll);
        EXPECT_GE(columnsInSight, 1);
        const int perRow = page->findChild<ChatAnswersView*>()->columnsPerRow();
        for (int k = 0; k < perRow; ++k)
            EXPECT_GE(visibleLines(texts.at(k), scroll), c.lines) << "column " << k;
        shoot(*page, QStringLiteral("chat-center-%1-%2-%3")
                         .arg(QString::fromLatin1(c.screen), look.toLower().replace(u' ', u'-'),
                              c.language == kArabic ? QStringLiteral("ar") : QStringLiteral("en")));
    }
}

// Ctrl+Shift+Up gives the answers the most room the pane has, the next window keeps it, and
// Ctrl+Shift+Down brings them back to their first height; Send to AI stays in sight.
TEST_F(ChatCenterLayoutTest, OneKeyEnlargesTheAnswersAndTheSizeIsKept) {
    auto page = answered(kOn1280x800);
    QScrollArea* scroll = pageScroll(*page);
    const int first = answersHeight(*page);
    const int firstLines = visibleLines(answerTexts(*page).at(0), scroll);
    page->state()->chatInput()->setFocus();
    QTest::keyClick(page->state()->chatInput(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    spin();
    const int enlarged = answersHeight(*page);
    EXPECT_GT(enlarged, first);
    EXPECT_GT(visibleLines(answerTexts(*page).at(0), scroll), firstLines);
    EXPECT_TRUE(wholeInSight(page->findChild<QWidget*>(QStringLiteral("send-to-ai-button")), scroll));
    EXPECT_EQ(AppPreferences::instance().getInt(ChatCenterView::kAnswersHeightKey), enlarged);

    auto again = answered(kOn1280x800);
    EXPECT_EQ(answersHeight(*again), enlarged);
    again.reset();

    page->activateWindow();
    spin();
    QTest::keyClick(page->state()->chatInput(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    spin();
    EXPECT_EQ(answersHeight(*page), first);
    EXPECT_EQ(AppPreferences::instance().getInt(ChatCenterView::kAnswersHeightKey), 0);
}

// A column shown alone takes the whole view, its text far past the 15 lines it had beside the
// others; shown with them again, the input is back.
TEST_F(ChatCenterLayoutTest, AColumnShownAloneFillsTheView) {
    auto page = answered(kOn1280x800);
    QScrollArea* scroll = pageScroll(*page);
    auto* maximise = page->findChild<QToolButton*>(QStringLiteral("chat-answers-column-maximise"));
    maximise->click();
    spin();
    const QList<QPlainTextEdit*> texts = answerTexts(*page);
    const QWidget* column = texts.at(0)->parentWidget();
    EXPECT_TRUE(wholeInSight(column, scroll));
    EXPECT_GE(column->height(), scroll->viewport()->height() * 2 / 3);
    EXPECT_GE(visibleLines(texts.at(0), scroll), 25);

    maximise->click();
    spin();
    EXPECT_TRUE(wholeInSight(page->state()->chatInput(), scroll));
    for (int k = 0; k < 3; ++k)
        EXPECT_GE(visibleLines(texts.at(k), scroll), 15) << "column " << k;
}

// The Chat Center's own words follow the UI language in every language it has; the answers'
// heading reads right to left in Arabic with the user's words in their own direction.
TEST_F(ChatCenterLayoutTest, TheChatCentersWordsFollowTheLanguage) {
    const struct {
        const char* key;
        QString english;
        QString arabic;
    } words[] = {
        {"chat-center-number-label", QStringLiteral("Chat/Note#"), QStringLiteral("رقم الدردشة/الملاحظة")},
        {"chat-center-save-tags", QStringLiteral("Save Tags"), QStringLiteral("حفظ الوسوم")},
        {"chat-center-copy", QStringLiteral("Copy"), QStringLiteral("نسخ")},
        {"chat-center-clear", QStringLiteral("Clear"), QStringLiteral("مسح")},
        {"chat-center-review", QStringLiteral("Review"), QStringLiteral("مراجعة")},
        {"chat-center-new-line", QStringLiteral("New Line"), QStringLiteral("سطر جديد")},
        {"chat-center-other-applications", QStringLiteral("Other Applications:"),
         QStringLiteral("تطبيقات أخرى:")},
        {"vwrite-phrase-chip-idle", QStringLiteral("Suggest phrase"), QStringLiteral("اقتراح عبارة")},
        {"chat-center-name", QStringLiteral("Name: Ada"), QStringLiteral("الاسم: Ada")},
    };
    const auto textOf = [](const QWidget* widget) {
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            return label->text();
        return static_cast<const QAbstractButton*>(widget)->text();
    };
    for (const QString& language : appLanguageNames()) {
        SCOPED_TRACE(language.toStdString());
        auto page = answered(kOn1280x800, QStringLiteral("White"), language);
        for (const auto& word : words) {
            const QWidget* widget = page->findChild<QWidget*>(QString::fromLatin1(word.key));
            ASSERT_NE(widget, nullptr) << word.key;
            if (language == u"English")
                EXPECT_EQ(textOf(widget), word.english) << word.key;
            else if (language == kArabic)
                EXPECT_EQ(textOf(widget), word.arabic) << word.key;
            else
                EXPECT_NE(textOf(widget), word.english) << word.key;
        }
        const QString project = page->findChild<QLabel*>(QStringLiteral("chat-center-project"))->text();
        EXPECT_EQ(project.startsWith(QStringLiteral("Proj Dir: ")), language == u"English")
            << project.toStdString();
        const QString heading = page->findChild<QLabel*>(QStringLiteral("chat-answers-title"))->text();
        EXPECT_EQ(heading.contains(QStringLiteral("Chat# 5")), language == u"English")
            << heading.toStdString();
        if (language == kArabic) {
            EXPECT_EQ(heading, QStringLiteral("الإجابات \u2014 الدردشة رقم 5"));
        }
    }
}

// The filled circle marks the AI left in front, and says so beside the row and in its tip; with
// My Web holding the mark no AI is left in front and nothing says one is.
TEST_F(ChatCenterLayoutTest, TheFilledCircleSaysItMarksTheAiLeftInFront) {
    auto page = make(kOn1280x800);
    ChatCenterPageState* s = page->state();
    s->fields().recipients.selectedProviderNames = {QStringLiteral("ChatGPT"), QStringLiteral("Gemini"),
                                                    QStringLiteral("Claude")};
    s->fields().recipients.foregroundAiName = QStringLiteral("ChatGPT");
    s->rebuild();
    endTurn(*page);
    auto* legend = page->findChild<QLabel*>(QStringLiteral("chat-center-front-legend"));
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isVisible());
    EXPECT_TRUE(legend->text().endsWith(QStringLiteral(" left in front"))) << legend->text().toStdString();
    const auto tip = [&page](const char* ai) {
        return page->findChild<QRadioButton*>(QStringLiteral("primary-ai-%1-radio").arg(QLatin1String(ai)))
            ->toolTip();
    };
    EXPECT_EQ(tip("ChatGPT"), QStringLiteral("ChatGPT is sent to last and its browser is left in front."));
    EXPECT_EQ(tip("Gemini"), QStringLiteral("Leave Gemini in front"));

    s->fields().recipients.myWebActive = true;
    s->rebuild();
    endTurn(*page);
    EXPECT_FALSE(legend->isVisible());
}

}  // namespace
