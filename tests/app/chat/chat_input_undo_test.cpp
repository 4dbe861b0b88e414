#include "app/writing/smart_text_editing_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

using namespace vexa::app;

namespace {

// The chat input, typed into as a person types: a key every 250 ms on the events' own clock
// (nothing waits for real).
class ChatInputUndoTest : public ::testing::Test {
protected:
    void type(const QString& text) {
        for (const QChar c : text) {
            const int key = c == u' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode());
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, key, Qt::NoModifier, QString(c));
                event.setTimestamp(m_time);
                QApplication::sendEvent(&input, &event);
            }
            m_time += 250;
        }
    }
    QString undo() {
        QTest::keyClick(&input, Qt::Key_Z, Qt::ControlModifier);
        return input.text();
    }

    SmartTextEditingController input;
    quint64 m_time = 1000;
};

TEST_F(ChatInputUndoTest, CtrlZTakesBackTypingAWordAtATimeWithTheSpaceThatEndedIt) {
    type(QStringLiteral("alpha beta gamma"));
    ASSERT_EQ(input.text(), QStringLiteral("alpha beta gamma"));
    EXPECT_EQ(undo(), QStringLiteral("alpha beta "));
    EXPECT_EQ(undo(), QStringLiteral("alpha "));
    EXPECT_EQ(undo(), QString());
    // Typed again after Undo, the words are steps again.
    type(QStringLiteral("alpha beta"));
    EXPECT_EQ(undo(), QStringLiteral("alpha "));
}

TEST_F(ChatInputUndoTest, APasteAndALineBreakEachEndTheWordBeforeThem) {
    type(QStringLiteral("ab"));
    QApplication::clipboard()->setText(QStringLiteral("PASTED"));
    QTest::keyClick(&input, Qt::Key_V, Qt::ControlModifier);
    type(QStringLiteral("cd"));
    input.insertPlainText(QStringLiteral("\n"));
    type(QStringLiteral("ef"));
    EXPECT_EQ(undo(), QStringLiteral("abPASTEDcd\n"));
    EXPECT_EQ(undo(), QStringLiteral("abPASTEDcd"));
    EXPECT_EQ(undo(), QStringLiteral("abPASTED"));
    EXPECT_EQ(undo(), QStringLiteral("ab"));
}

}  // namespace
