// The Chat Center as it is drawn in each appearance, and after the appearance changes while it
// is open: its controls stay readable and its trace keeps its size.
#include "app/chat/chat_center_page.h"
#include "app/chat/chat_center_view.h"
#include "app/kit/app_preferences.h"
#include "app/ui/vexa_theme.h"
#include "platform/clock.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/contrast.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace vexa::app;
using vexa::test::endTurn;
using vexa::test::iconContrast;
using vexa::test::indicatorContrast;
using vexa::test::kReadableIcon;
using vexa::test::kReadableText;
using vexa::test::spin;
using vexa::test::textContrast;

namespace {

class ChatCenterColoursTest : public ::testing::Test {
protected:
    ChatCenterColoursTest() { AppPreferences::resetForTesting(); }
    ~ChatCenterColoursTest() override {
        window.reset();
        QApplication::setFont(applicationFont);
        AppPreferences::resetForTesting();
    }

    // A Chat Center in a window of `appearance`, as the program themes its window, drawn.
    ChatCenterPage* show(const QString& appearance) {
        window = std::make_unique<QWidget>();
        applyVexaTheme(window.get(), vexaThemeFor(appearance));
        applyVexaFont(window.get(), vexaThemeFor(appearance), 1.0);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        ChatCenterPageArgs a;
        a.userName = QStringLiteral("Ada");
        a.language = QStringLiteral("English");
        a.projectDirectory = home.path() + QStringLiteral("/Projects/Alpha");
        auto* page =
            new ChatCenterPage(std::move(a), window.get(), vexa::test::offlinePageEnvironment(clock, timers));
        layout->addWidget(page);
        window->resize(1300, 1000);
        window->show();
        settle(*page);
        return page;
    }
    // A live change: the window is themed anew and the shell hands the page its arguments again.
    void restyle(ChatCenterPage& page, const QString& appearance) {
        applyVexaTheme(window.get(), vexaThemeFor(appearance));
        applyVexaFont(window.get(), vexaThemeFor(appearance), 1.0);
        page.setArgs(page.args());
        settle(page);
    }
    static void settle(ChatCenterPage& page) {
        endTurn(page);
        spin();
    }
    template <class T> T* find(const ChatCenterPage& page, const QString& name) {
        T* found = page.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
    const QFont applicationFont = QApplication::font();
    std::unique_ptr<QWidget> window;
};

void expectGearsShown(ChatCenterPage& page, const std::string& where) {
    const QList<QToolButton*> gears =
        page.findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^my-ai-profile-\\d+-configure$")));
    ASSERT_FALSE(gears.isEmpty()) << where;
    for (QToolButton* gear : gears) {
        const auto measured = iconContrast(gear);
        EXPECT_GE(measured.ratio, kReadableIcon)
            << where << " " << gear->objectName().toStdString() << " " << measured;
    }
}

TEST_F(ChatCenterColoursTest, TheMyAiGearsShowInEveryAppearanceAndAfterALiveChange) {
    for (const QString& appearance : vexaAppearanceNames()) {
        ChatCenterPage* page = show(appearance);
        expectGearsShown(*page, appearance.toStdString());
    }
    for (const QString& appearance : vexaAppearanceNames()) {
        ChatCenterPage* page = show(QStringLiteral("White"));
        restyle(*page, appearance);
        expectGearsShown(*page, "White to " + appearance.toStdString());
    }
}

// The radios of the AI row (each AI's, Special AI's and My Web's), marked and not, stand out from
// their ground as a mark must (3:1) in every appearance.
TEST_F(ChatCenterColoursTest, TheAiRadiosStandOutInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        ChatCenterPage* page = show(appearance);
        const QList<QRadioButton*> radios =
            page->findChildren<QRadioButton*>(QRegularExpression(QStringLiteral("-radio$")));
        ASSERT_GE(radios.size(), 3) << appearance.toStdString();
        int marked = 0;
        for (QRadioButton* radio : radios) {
            if (!radio->isVisible())
                continue;
            marked += radio->isChecked() ? 1 : 0;
            const auto measured = indicatorContrast(radio);
            EXPECT_GE(measured.ratio, kReadableIcon)
                << appearance.toStdString() << " " << radio->objectName().toStdString() << " " << measured;
        }
        EXPECT_GE(marked, 1) << appearance.toStdString() << ": one AI is in front";
    }
}

TEST_F(ChatCenterColoursTest, TheChosenSmartInputModeAndTheTogglesThatAreOnStayReadable) {
    for (const QString& appearance : vexaAppearanceNames()) {
        ChatCenterPage* page = show(appearance);
        find<QToolButton>(*page, QStringLiteral("smart-input-general"))->click();
        find<QToolButton>(*page, QStringLiteral("chat-center-tt2"))->click();
        ChatCenterPageArgs a = page->args();
        a.communicationSchedulingEnabled = true;
        page->setArgs(a);
        settle(*page);
        for (const char* name : {"smart-input-general", "chat-center-tt2", "chat-center-scheduling"}) {
            auto* button = find<QToolButton>(*page, QString::fromLatin1(name));
            ASSERT_TRUE(button->isChecked()) << name;
            const auto measured = textContrast(button);
            EXPECT_GE(measured.ratio, kReadableText)
                << appearance.toStdString() << " " << name << " " << measured;
        }
    }
}

TEST_F(ChatCenterColoursTest, TheTraceKeepsItsHeightWhenTheAppearanceChanges) {
    ChatCenterPage* page = show(QStringLiteral("White"));
    // A window shorter than the page: the page scrolls.
    window->resize(1300, 700);
    for (int i = 1; i <= 30; ++i)
        page->state()->addStatusLine(
            QStringLiteral("step %1 of a long line that needs the sideways scroll bar "
                           "of the trace to be read to its very end, as runner lines do")
                .arg(i));
    settle(*page);
    auto* trace = find<QPlainTextEdit>(*page, QStringLiteral("chat-center-trace"));
    const int shown = trace->height();
    ASSERT_GT(shown, 5 * trace->fontMetrics().lineSpacing());
    for (const char* appearance : {"Black", "Deep Green", "White"}) {
        restyle(*page, QString::fromLatin1(appearance));
        EXPECT_GT(trace->height(), 5 * trace->fontMetrics().lineSpacing()) << appearance << " was " << shown;
    }
}

}  // namespace
