#include "app/chat/chat_writing_controller.h"
#include "app/writing/prediction_overlay_controller.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>

using namespace vexa::app;

namespace {

TEST(ChatWritingControllerTest, DisposingClosesTheFocusedWordMenu) {
    vexa::test::FakeChatCenterContext screen;
    ChatWritingController writing(screen);
    QPointer<QWidget> menu = new QWidget;
    menu->show();
    writing.setFocusedWordOverlay(menu);
    writing.dispose();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_EQ(writing.focusedWordOverlay(), nullptr);
    vexa::test::spin();
    EXPECT_FALSE(menu) << "released with the screen";
}

TEST(ChatWritingControllerTest, EnterAcceptsWhatIsWaitingElseSendsAndShiftEnterBreaksTheLine) {
    vexa::test::FakeChatCenterContext screen;
    ChatWritingController& writing = screen.writingController();
    writing.listenToInput();
    screen.input->setPlainText(QStringLiteral("ab"));
    const auto key = [&](QEvent::Type type, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         bool repeat = false) {
        QKeyEvent event(type, Qt::Key_Return, modifiers, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(screen.input, &event);
    };
    const auto sends = [&] { return screen.values.trace.statusLines.size(); };

    QStringList accepted;
    writing.predictionOverlay()->show(
        QPoint(), {QStringLiteral("abc"), QStringLiteral("abd")},
        [&](const QString& word) { accepted << word; }, &screen.host);
    key(QEvent::KeyPress);
    EXPECT_EQ(accepted, QStringList{QStringLiteral("abc")});
    // Holding that Enter neither breaks the line nor sends; its release ends it.
    key(QEvent::KeyPress, Qt::NoModifier, true);
    key(QEvent::KeyRelease, Qt::NoModifier, true);
    EXPECT_TRUE(screen.values.writing.enterHandled);
    key(QEvent::KeyRelease);
    EXPECT_FALSE(screen.values.writing.enterHandled);
    writing.predictionOverlay()->dismiss();

    // Spelling alternatives behind the chips wait to be accepted as well.
    screen.values.writing.smartSuggestions = QStringList(8, QStringLiteral("word"));
    screen.values.writing.selectedSuggestionIndex = 6;
    key(QEvent::KeyPress);
    key(QEvent::KeyRelease);
    EXPECT_EQ(screen.announced, QStringList{QStringLiteral("acceptSmartSuggestion")});
    EXPECT_EQ(screen.input->text(), QStringLiteral("ab"));
    EXPECT_EQ(sends(), 0);

    screen.values.writing.smartSuggestions.clear();
    screen.input->moveCursor(QTextCursor::End);
    key(QEvent::KeyPress, Qt::ShiftModifier);
    key(QEvent::KeyPress, Qt::ControlModifier);
    EXPECT_EQ(screen.input->text(), QStringLiteral("ab\n\n"));
    EXPECT_EQ(sends(), 0);
    key(QEvent::KeyPress);
    EXPECT_GT(sends(), 0) << "nothing waits: Enter sends";
    EXPECT_EQ(screen.input->text(), QStringLiteral("ab")) << "the send shows the prompt it took, trimmed";

    const qsizetype before = sends();
    writing.dispose();
    key(QEvent::KeyPress);
    EXPECT_EQ(sends(), before) << "a disposed screen's keys send nothing";
}

}  // namespace
