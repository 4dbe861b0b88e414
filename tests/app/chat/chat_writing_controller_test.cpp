#include "app/chat/chat_writing_controller.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QPointer>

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

}  // namespace
