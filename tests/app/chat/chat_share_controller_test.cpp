#include "app/chat/chat_share_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/kit/app_preferences.h"
#include "app/workspace/scheduled_share_service.h"
#include "app/workspace/share_profile_service.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/app/support/recording_shell.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/app/tools/page_window_process.h"
#include "tests/support/dialog_fit.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <chrono>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::engine::EncodableMap;
using vexa::test::k;
using vexa::test::ScriptedRunner;
using vexa::test::spin;

namespace {

QCoro::Task<std::optional<ShareRequest>> answerShare(std::optional<ShareRequest> request) {
    co_return request;
}
QCoro::Task<std::optional<QList<ScheduledShare>>> answerSchedules(std::optional<QList<ScheduledShare>> list) {
    co_return list;
}

struct ShareDialogCall {
    ShareProfile profile;
    QString message;
    QString language;
    QString attachmentFolder;
};

// A Chat Center over a scripted browser channel that opens every address, a shell that starts
// nothing, and stand-ins for the Share and Schedules dialogs that answer as the test set.
class ChatShareControllerTest : public ::testing::Test {
protected:
    ChatShareControllerTest() {
        AppPreferences::resetForTesting();
        screen.pageArgs.language = QStringLiteral("English");
        browser.replyWith(EncodableMap{{k("success"), true}});
        screen.services().shell = &shell;
        screen.services().shareDialogs.share = [this](QWidget*, ShareProfile profile, QString message,
                                                      QString language, QString attachmentFolder) {
            shareCalls.push_back({profile, message, language, attachmentFolder});
            return answerShare(shareAnswer);
        };
        screen.services().shareDialogs.schedules = [this](QWidget*, QList<ScheduledShare> list,
                                                          QString message, QString) {
            scheduleCalls.emplace_back(list, message);
            return answerSchedules(schedulesAnswer);
        };
    }
    ~ChatShareControllerTest() override { AppPreferences::resetForTesting(); }

    ChatShareController& controller() { return screen.shareController(); }
    void run(QCoro::Task<> task) {
        Q_UNUSED(task);
        spin();
    }
    QStringList openedAddresses() const {
        QStringList addresses;
        for (std::size_t i = 0; i < browser.calls.size(); ++i)
            if (browser.calls[i].method == QStringLiteral("openExternalUrl"))
                addresses << *browser.argumentsOf(i).at(k("url")).asString();
        return addresses;
    }
    QStringList noticeTexts() const {
        QStringList texts;
        for (const auto& [text, duration] : screen.notices)
            texts << text;
        return texts;
    }
    static int dueDialogCount() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count +=
                widget->objectName() == ChatShareController::kDueDialogKey && widget->isVisible() ? 1 : 0;
        return count;
    }
    static QDialog* dueDialog() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == ChatShareController::kDueDialogKey && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    }
    // Answers the due message's dialog with one of its buttons.
    static bool answerDue(const QString& button) {
        QDialog* dialog = dueDialog();
        if (!dialog)
            return false;
        dialog->findChild<QPushButton*>(button)->click();
        spin();
        return true;
    }

    ScriptedRunner browser{vexa::engine::kBrowserChannel};
    // Each step's saves are done when the step returns.
    const vexa::app::InlineFileWork inlineWork;
    vexa::test::FakeChatCenterContext screen{&browser.app, nullptr};
    vexa::test::RecordingShell shell;
    std::optional<ShareRequest> shareAnswer;
    std::optional<QList<ScheduledShare>> schedulesAnswer;
    std::vector<ShareDialogCall> shareCalls;
    std::vector<std::pair<QList<ScheduledShare>, QString>> scheduleCalls;
    ScheduledShareService schedules;
};

TEST_F(ChatShareControllerTest, SharingTheChatInputOpensThePageAndClearsTheInputWhenUnchanged) {
    ShareProfileService().save(ShareProfile{.senderName = QStringLiteral("Ann")});
    screen.input->setPlainText(QStringLiteral("  Plan for today  "));
    screen.values.conversation.turns[0].prompt = QStringLiteral("Plan for today");
    ShareProfile edited{.senderName = QStringLiteral("Ann B")};
    shareAnswer = ShareRequest{.service = ShareRequest::kX,
                               .destination = ShareProfile::kDefaultEmailService,
                               .profile = edited,
                               .body = QStringLiteral("Plan for today"),
                               .link = QStringLiteral("https://a.b")};
    screen.pageArgs.projectDirectory = QStringLiteral("/home/u/Projects/Alpha");
    run(controller().showShare());

    ASSERT_EQ(shareCalls.size(), 1u);
    EXPECT_EQ(shareCalls[0].message, QStringLiteral("Plan for today")) << "the input, trimmed";
    EXPECT_EQ(shareCalls[0].profile.senderName, QStringLiteral("Ann"));
    EXPECT_EQ(shareCalls[0].language, QStringLiteral("English"));
    EXPECT_EQ(shareCalls[0].attachmentFolder, QStringLiteral("/home/u/Projects/Alpha"))
        << "files are added from the project's folder";
    EXPECT_EQ(ShareProfileService().load(), edited) << "the request's profile is stored";
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Plan for today\n\nhttps://a.b"));
    EXPECT_EQ(
        openedAddresses(),
        QStringList{QStringLiteral("https://x.com/intent/post?text=Plan+for+today%0A%0Ahttps%3A%2F%2Fa.b")});
    EXPECT_TRUE(screen.input->text().isEmpty());
    EXPECT_TRUE(screen.values.conversation.turns[0].prompt.isEmpty());
    ASSERT_EQ(screen.notices.size(), 1u);
    EXPECT_EQ(screen.notices[0].first, QStringLiteral("X opened. The shared text is also on the clipboard."));
    EXPECT_EQ(screen.notices[0].second, 4000ms);

    // Edited in the dialog, or prepared elsewhere: the input stays.
    screen.input->setPlainText(QStringLiteral("Plan for today"));
    shareAnswer->body = QStringLiteral("Plan for tomorrow");
    run(controller().showShare());
    shareAnswer->body = QStringLiteral("Plan for today");
    run(controller().showShare(QStringLiteral("Plan for today")));
    EXPECT_EQ(screen.input->text(), QStringLiteral("Plan for today"));
    EXPECT_EQ(shareCalls.back().message, QStringLiteral("Plan for today"));
}

TEST_F(ChatShareControllerTest, EmailShowsTheFirstAttachmentAndItsOwnNotice) {
    shareAnswer =
        ShareRequest{.service = ShareRequest::kEmail,
                     .destination = ShareProfile::kGmailWeb,
                     .recipients = {QStringLiteral("a@b.co")},
                     .subject = QStringLiteral("S"),
                     .body = QStringLiteral("B"),
                     .attachments = {QStringLiteral("/tmp/one.pdf"), QStringLiteral("/tmp/two.pdf")}};
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    run(controller().showShare(QStringLiteral("B")));
    EXPECT_EQ(openedAddresses(),
              QStringList{QStringLiteral(
                  "https://mail.google.com/mail/?view=cm&fs=1&to=a%40b.co&cc=&bcc=&su=S&body=B")});
    EXPECT_EQ(shell.shownFiles, QList<QString>{QStringLiteral("/tmp/one.pdf")});
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"))
        << "e-mail leaves the clipboard alone";
    EXPECT_EQ(noticeTexts(),
              QStringList{QStringLiteral("Email service opened. Please verify everything before sending.")});
}

TEST_F(ChatShareControllerTest, WhatCannotBeOpenedGoesToTheMessageBarAndKeepsTheInput) {
    screen.input->setPlainText(QStringLiteral("Hello"));
    const ShareRequest request{.service = ShareRequest::kEmail,
                               .destination = QStringLiteral("https://mail.example.com"),
                               .body = QStringLiteral("Hello")};
    const struct {
        const char* name;
        ShareRequest request;
        bool runnerOpens;
        int calls;
    } cases[] = {
        {"the runner cannot open it", request, false, 1},
        {"a custom site that is no web address",
         {.service = ShareRequest::kEmail,
          .destination = QStringLiteral("http:/etc/passwd"),
          .body = QStringLiteral("Hello")},
         true,
         0},
        {"an unknown service", {.service = QStringLiteral("Fax"), .body = QStringLiteral("Hello")}, true, 0},
    };
    // Cancel: nothing is stored or opened.
    run(controller().showShare());
    EXPECT_TRUE(browser.calls.empty());
    EXPECT_FALSE(AppPreferences::instance().containsKey(ShareProfileService::kSenderNameKey));

    for (const auto& c : cases) {
        browser.calls.clear();
        screen.values.trace.userMessage.reset();
        browser.replyWith(EncodableMap{{k("success"), c.runnerOpens}});
        shareAnswer = c.request;
        run(controller().showShare());
        EXPECT_EQ(int(openedAddresses().size()), c.calls) << c.name;
        EXPECT_EQ(screen.values.trace.userMessage,
                  QStringLiteral("The Share destination could not be opened."))
            << c.name;
        EXPECT_EQ(screen.input->text(), QStringLiteral("Hello")) << c.name;
        EXPECT_TRUE(screen.notices.empty()) << c.name;
    }
}

TEST_F(ChatShareControllerTest, SchedulesDialogEditsAreStoredWithTheirNotice) {
    const QDateTime now = screen.manualClock.now();
    const QList<ScheduledShare> stored{
        {QStringLiteral("a"), QStringLiteral("first"), now.addSecs(60), QStringLiteral("Daily"), true}};
    schedules.saveAll(stored);
    screen.input->setPlainText(QStringLiteral("  next message \n"));

    schedulesAnswer.reset();
    run(controller().showSchedules());
    ASSERT_EQ(scheduleCalls.size(), 1u);
    EXPECT_EQ(scheduleCalls[0].first, stored);
    EXPECT_EQ(scheduleCalls[0].second, QStringLiteral("next message"));
    EXPECT_TRUE(screen.notices.empty()) << "Cancel stores nothing";

    schedulesAnswer = QList<ScheduledShare>{};
    run(controller().showSchedules());
    EXPECT_EQ(schedules.load(), QList<ScheduledShare>{}) << "everything deleted";
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Schedules saved. VexaAI must remain running.")});
}

TEST_F(ChatShareControllerTest, DueMessagesAreShownOnceAndMovedOnWhateverTheAnswer) {
    const QDateTime now = screen.manualClock.now();
    const ScheduledShare once{QStringLiteral("once"), QStringLiteral("Call Bob"), now.addDays(-3),
                              QStringLiteral("Once"), true};
    const ScheduledShare daily{QStringLiteral("daily"), QStringLiteral("Stand-up notes"),
                               now.addDays(-3).addSecs(60), QStringLiteral("Daily"), true};
    const ScheduledShare later{QStringLiteral("later"), QStringLiteral("Later"), now.addSecs(3600),
                               QStringLiteral("Once"), true};
    schedules.saveAll({later, daily, once});

    run(controller().checkScheduledShares());
    QDialog* dialog = dueDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(ChatShareController::kDueMessageKey)->toPlainText(),
              QStringLiteral("Call Bob"));
    EXPECT_TRUE(screen.values.flags.checkingSchedules);
    run(controller().checkScheduledShares());
    EXPECT_EQ(dueDialogCount(), 1) << "no second dialog while one is shown";

    ASSERT_TRUE(answerDue(ChatShareController::kReceivedKey));
    EXPECT_FALSE(screen.values.flags.checkingSchedules);
    EXPECT_TRUE(shareCalls.empty());
    QList<ScheduledShare> stored = schedules.load();
    EXPECT_EQ(stored[0], once.copyWith({.isActive = false})) << "switched off, time kept";

    // The daily one, three days late, is shown once and moved to its next time after now.
    screen.manualClock.advance(5min);
    run(controller().checkScheduledShares());
    ASSERT_NE(dueDialog(), nullptr);
    ASSERT_TRUE(answerDue(ChatShareController::kShareNowKey));
    ASSERT_EQ(shareCalls.size(), 1u);
    EXPECT_EQ(shareCalls[0].message, QStringLiteral("Stand-up notes")) << "shared as a prepared message";
    stored = schedules.load();
    EXPECT_EQ(stored.size(), 3);
    const QDateTime next = now.addDays(1).addSecs(60);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const ScheduledShare& e) {
        return e.id == daily.id && e.scheduledAt == next && e.isActive;
    }));
    run(controller().checkScheduledShares());
    EXPECT_EQ(dueDialog(), nullptr) << "nothing else is due";
}

TEST_F(ChatShareControllerTest, AFailedSaveNeverStopsTheCheck) {
    const QDateTime now = screen.manualClock.now();
    schedules.saveAll(
        {{QStringLiteral("a"), QStringLiteral("Due"), now.addSecs(-1), QStringLiteral("Once"), true}});
    // A folder where the store's file was: the list stays in view, but no write can read the
    // file it must merge with.
    const QString file = AppPreferences::instance().filePath();
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray content = stored.readAll();
    stored.close();
    ASSERT_TRUE(stored.remove());
    ASSERT_TRUE(QDir().mkpath(file));

    run(controller().checkScheduledShares());
    ASSERT_TRUE(answerDue(ChatShareController::kReceivedKey));
    EXPECT_FALSE(screen.values.flags.checkingSchedules);
    ASSERT_TRUE(screen.values.trace.userMessage.has_value());
    EXPECT_TRUE(
        screen.values.trace.userMessage->startsWith(QStringLiteral("The schedules could not be saved")));

    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write(content);
    stored.close();
    run(controller().checkScheduledShares());
    EXPECT_EQ(dueDialog(), nullptr) << "answered here already: not shown again";
    EXPECT_FALSE(schedules.load()[0].isActive) << "the answer saved once the store can be written";
}

// A reminder whose dialog is closed without an answer (its window closed, Escape) is not lost:
// the next check shows it again.
TEST_F(ChatShareControllerTest, AReminderClosedUnansweredComesBack) {
    schedules.saveAll({{QStringLiteral("a"), QStringLiteral("Call Bob"), screen.manualClock.now().addSecs(-1),
                        QStringLiteral("Once"), true, true}});
    run(controller().checkScheduledShares());
    ASSERT_NE(dueDialog(), nullptr);
    EXPECT_TRUE(schedules.load()[0].isActive) << "not switched off while its dialog is open";
    dueDialog()->reject();
    spin();
    EXPECT_FALSE(screen.values.flags.checkingSchedules);
    EXPECT_TRUE(schedules.load()[0].isActive);

    screen.manualClock.advance(ChatShareController::kScheduleCheckInterval);
    run(controller().checkScheduledShares());
    ASSERT_TRUE(answerDue(ChatShareController::kReceivedKey)) << "shown again";
    EXPECT_FALSE(schedules.load()[0].isActive);
}

// A folder where the preferences keep their lock: the claim cannot be stored. The reminder is
// shown once, saying why, and neither the failed save of its answer nor the checks after bring it
// back in this process.
TEST_F(ChatShareControllerTest, AReminderWhoseClaimCannotBeStoredIsShownOnceWithTheReason) {
    schedules.saveAll({{QStringLiteral("a"), QStringLiteral("Call Bob"), screen.manualClock.now().addSecs(-1),
                        QStringLiteral("Once"), true, true}});
    ASSERT_TRUE(QDir().mkpath(AppPreferences::instance().filePath() + QStringLiteral(".lock/kept")));

    run(controller().checkScheduledShares());
    ASSERT_NE(dueDialog(), nullptr);
    const QLabel* reason = dueDialog()->findChild<QLabel*>(ChatShareController::kDueReasonKey);
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->text().contains(QStringLiteral("is a folder where VexaAI keeps a lock file")))
        << reason->text().toStdString();
    ASSERT_TRUE(answerDue(ChatShareController::kReceivedKey));
    ASSERT_TRUE(screen.values.trace.userMessage.has_value()) << "the failed save is told";

    for (int check = 0; check < 3; ++check) {
        screen.manualClock.advance(ChatShareController::kScheduleCheckInterval);
        run(controller().checkScheduledShares());
        EXPECT_EQ(dueDialog(), nullptr) << "check " << check;
    }
}

// The dialog says what the due entry is: a reminder from the Communication Center, or a
// scheduled message from the Schedules dialog (both may repeat "Once" or "Daily").
TEST_F(ChatShareControllerTest, TheDueDialogSaysWhetherItIsAReminderOrAScheduledMessage) {
    const struct {
        bool reminder;
        const char* language;
        const char* title;
        const char* lead;
    } cases[] = {
        {true, "English", "Reminder", "It is time for this reminder:"},
        {true, "Español", "Recordatorio", "Es la hora de este recordatorio:"},
        {true, "繁體中文", "提醒", "提醒時間到了："},
        {false, "English", "Scheduled Message", "This scheduled message is ready:"},
        {false, "Español", "Mensaje programado", "Este mensaje programado está listo:"},
    };
    for (const auto& c : cases) {
        screen.pageArgs.language = QString::fromUtf8(c.language);
        schedules.saveAll(
            {{QStringLiteral("due"), QStringLiteral("Water the plants"), screen.manualClock.now().addSecs(-1),
              QStringLiteral("Daily"), true, c.reminder}});
        run(controller().checkScheduledShares());
        QDialog* dialog = dueDialog();
        ASSERT_NE(dialog, nullptr) << c.title;
        const auto* title = dialog->findChild<QLabel*>(QStringLiteral("draggable-dialog-title-text"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog->findChild<QLabel*>(ChatShareController::kDueLeadKey)->text(),
                  QString::fromUtf8(c.lead));
        EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(ChatShareController::kDueMessageKey)->toPlainText(),
                  QStringLiteral("Water the plants"));
        ASSERT_TRUE(answerDue(ChatShareController::kReceivedKey));
    }
}

// From a narrow window the dialog keeps its size, centred on the window and wholly on the
// screen, and nothing in it is cut off: every part lies inside the dialog with at least the
// room it needs, the buttons their whole text.
TEST_F(ChatShareControllerTest, TheDueDialogFitsANarrowWindow) {
    screen.pageArgs.language = QStringLiteral("English");
    const QString message =
        QStringLiteral("Send the weekly report to the team before the meeting starts, with the "
                       "figures from the last sprint.");
    for (const int width : {1200, 700, 460, 380}) {
        schedules.saveAll({{QStringLiteral("due"), message, screen.manualClock.now().addSecs(-1),
                            QStringLiteral("Daily"), true, true}});
        screen.host.resize(width, 620);
        screen.host.show();
        spin();
        run(controller().checkScheduledShares());
        QDialog* dialog = dueDialog();
        ASSERT_NE(dialog, nullptr) << width;
        spin();
        const QRect window(screen.host.mapToGlobal(QPoint(0, 0)), screen.host.size());
        const QRect shown = QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
        EXPECT_TRUE(dialog->screen()->availableGeometry().contains(shown))
            << width << ": the dialog leaves the screen";
        if (width >= shown.width()) {
            EXPECT_TRUE(window.contains(shown)) << width << ": the dialog leaves a window it fits in";
        }
        EXPECT_EQ(vexa::test::cutOffParts(*dialog), QStringList()) << width;
        const auto* box = dialog->findChild<QPlainTextEdit*>(ChatShareController::kDueMessageKey);
        if (shown.width() >= ChatShareController::kDueMessageWidth + 48) {
            EXPECT_EQ(box->width(), ChatShareController::kDueMessageWidth)
                << width << ": as wide as it can be";
        }
        ASSERT_TRUE(answerDue(ChatShareController::kReceivedKey));
    }
}

// Two page windows, two processes: the other window's Schedules dialog saves while this
// window shows a due message; this window's save afterwards keeps the other's changes.
TEST_F(ChatShareControllerTest, ASaveOfTheCheckKeepsWhatAnotherWindowChangedMeanwhile) {
    const QDateTime now = screen.manualClock.now();
    const ScheduledShare due{QStringLiteral("due"), QStringLiteral("Due now"), now.addSecs(-60),
                             QStringLiteral("Once"), true};
    const ScheduledShare other{QStringLiteral("other"), QStringLiteral("Tomorrow"), now.addDays(1),
                               QStringLiteral("Daily"), true};
    schedules.saveAll({due, other});

    vexa::test::PageWindowProcess window(QCoreApplication::applicationDirPath() +
                                             QStringLiteral("/schedule_window"),
                                         {QStringLiteral("other"), QStringLiteral("added")});
    ASSERT_TRUE(window.waitFor("ready", 60000).has_value());

    run(controller().checkScheduledShares());
    ASSERT_NE(dueDialog(), nullptr);
    window.say("go");
    ASSERT_TRUE(window.waitFor("saved", 60000).has_value());
    ASSERT_TRUE(answerDue(ChatShareController::kReceivedKey));

    QStringList seen;
    for (const ScheduledShare& entry : schedules.load())
        seen << entry.id + (entry.isActive ? QStringLiteral(" on") : QStringLiteral(" off"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("due off"), QStringLiteral("other off"),
                                 QStringLiteral("added on")}));
}

}  // namespace
