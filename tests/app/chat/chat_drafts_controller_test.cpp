#include "app/chat/chat_drafts_controller.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextCursor>

using namespace vexa::app;

namespace {

class ChatDraftsControllerTest : public ::testing::Test {
protected:
    void select(int from, int to) {
        QTextCursor cursor = screen.input->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        screen.input->setTextCursor(cursor);
    }

    vexa::test::FakeChatCenterContext screen;
    ChatDraftsController drafts{screen};
};

TEST_F(ChatDraftsControllerTest, WelcomeHintGoesAtItsTimeOrAtTheFirstChange) {
    for (bool typed : {false, true}) {
        vexa::test::FakeChatCenterContext s;
        ChatDraftsController d(s);
        d.startWelcomeHint();
        d.listenToInput();
        if (typed)
            s.input->setPlainText(QStringLiteral("hi"));
        else
            s.timers.elapse();
        EXPECT_FALSE(s.values.flags.showWelcomeHint) << typed;
        EXPECT_FALSE(d.welcomeTimer().active()) << typed;
        EXPECT_EQ(s.rebuilds, 1) << typed;
    }
}

TEST_F(ChatDraftsControllerTest, DisposingDropsTheListenersAndTimers) {
    drafts.startWelcomeHint();
    drafts.listenToInput();
    drafts.draftTimer().startOnce(std::chrono::milliseconds(180), [] {});
    drafts.dispose();
    EXPECT_FALSE(drafts.welcomeTimer().active());
    EXPECT_FALSE(drafts.draftTimer().active());
    screen.input->setPlainText(QStringLiteral("late"));
    EXPECT_TRUE(screen.values.flags.showWelcomeHint);
    EXPECT_EQ(screen.rebuilds, 0);
}

TEST_F(ChatDraftsControllerTest, CopyPutsTheSelectionAsPlainLines) {
    QApplication::clipboard()->setText(QStringLiteral("before"));
    screen.input->setPlainText(QStringLiteral("one\ntwo\nthree"));
    startWithoutWaiting(drafts.copyFromHotKeys());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << "no selection: nothing copied";
    select(2, 9);
    startWithoutWaiting(drafts.copyFromHotKeys());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("e\ntwo\nt"));
}

TEST_F(ChatDraftsControllerTest, PasteReplacesTheSelectionOrAppends) {
    const struct {
        const char* clipboard;
        int from;
        int to;
        const char* text;
        int caret;
    } cases[] = {
        {"X\nY", 4, 7, "one X\nY three", 7},
        {"X", 0, 0, "one two threeX", 14},
        {"X", 4, 4, "one two threeX", 14},
        {"", 4, 7, "one two three", 7},
    };
    for (const auto& c : cases) {
        screen.input->setPlainText(QStringLiteral("one two three"));
        select(c.from, c.to);
        QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        startWithoutWaiting(drafts.pasteFromHotKeys());
        EXPECT_EQ(screen.input->toPlainText(), QString::fromUtf8(c.text)) << c.clipboard << c.from;
        EXPECT_EQ(screen.input->textCursor().position(), c.caret) << c.clipboard << c.from;
    }
}

}  // namespace
