#include "app/draft/reading_view_dialog.h"

#include "app/ui/reading_view_route.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"
#include "app/kit/app_preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vexa::app;
using vexa::test::k;

namespace {

class VDraftCloseTest : public ::testing::Test {
protected:
    VDraftCloseTest() { AppPreferences::resetForTesting(); }
    ~VDraftCloseTest() override { AppPreferences::resetForTesting(); }

    ReadingViewDialogEnvironment environment() {
        ReadingViewDialogEnvironment env;
        env.timers = timers.factory();
        env.hooks.saveVDraftRecovery = [this](ReadingViewDialogState&) { ++saves; };
        return env;
    }

    vexa::test::TestHome home;
    vexa::test::ManualTimers timers;
    int saves = 0;
};

TEST_F(VDraftCloseTest, EscapeClosesTheEditorsRouteLikeClose) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<ReadingViewDialog> editor;
    bool closed = false;
    auto builder = [&](QWidget* parent) {
        editor = new ReadingViewDialog({k("draft"), k("English"), false, {}}, parent, environment());
        return editor.data();
    };
    auto waitForClose = [](QCoro::Task<> route, bool& done) -> QCoro::Task<> {
        co_await std::move(route);
        done = true;
    };
    waitForClose(showReadingViewRoute(builder, &window, Level3Apps::kDraftApp, nullptr, Level3Apps::kChatCenterMenu,
                                      [](QWidget*, std::function<void()> done) { done(); }),
                 closed);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor->textField(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(saves, 1) << "the tear-down keeps the draft";
}

TEST_F(VDraftCloseTest, EscapeNeverClosesTheWindowAroundTheEditor) {
    QDialog host;
    auto* layout = new QVBoxLayout(&host);
    auto* editor = new ReadingViewDialog({k("draft"), k("English"), false, {}}, &host, environment());
    layout->addWidget(editor);
    host.resize(900, 700);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy asked(editor, &ReadingViewDialog::closeRequested);
    QSignalSpy rejected(&host, &QDialog::rejected);
    QTest::keyClick(editor->textField(), Qt::Key_Escape);
    QTest::keyClick(editor->toolbarControl(k("vdraft-size-input")), Qt::Key_Escape);
    EXPECT_EQ(asked.count(), 2) << "Escape asks the host as Close does";
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(editor->state().controller().text(), k("draft"));
}

}  // namespace
