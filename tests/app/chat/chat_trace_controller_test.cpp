#include "app/chat/chat_center_page.h"
#include "app/chat/chat_send_records.h"
#include "app/chat/chat_trace_controller.h"
#include "app/chat/traffic_dialog.h"
#include "app/kit/app_preferences.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/file_work.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/traffic_calls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::test::spin;

namespace {

class ChatTraceControllerTest : public ::testing::Test {
protected:
    ChatTraceControllerTest() { AppPreferences::resetForTesting(); }
    ~ChatTraceControllerTest() override {
        // Whatever a test left open goes before the screen does, and a test left running winds
        // its waits down.
        delete dialog();
        screen.services().disposeTrafficTestService();
        while (screen.manualClock.advanceToNextDeadline()) {
        }
        spin();
        AppPreferences::resetForTesting();
    }

    QString selectProject() {
        const QString project = QDir(screen.home.path()).filePath(QStringLiteral("Projects/Alpha"));
        VexaHomeService(screen.manualClock).setHomePath(project, QStringLiteral("Alpha"));
        return project;
    }
    TrafficDialog* dialog() const {
        return screen.host.findChild<TrafficDialog*>(QStringLiteral("traffic-dialog"));
    }
    template <class T> T* inDialog(const char* name) const {
        T* found = dialog() ? dialog()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString dialogText(const char* name) const {
        QLabel* label = inDialog<QLabel>(name);
        return label ? label->text() : QString();
    }
    QStringList noticeTexts() const {
        QStringList texts;
        for (const auto& [text, duration] : screen.notices)
            texts << text;
        return texts;
    }
    QStringList& lines() { return screen.values.trace.statusLines; }

    vexa::test::FakeChatCenterContext screen;
    ChatTraceController& trace = screen.traceController();
};

TEST_F(ChatTraceControllerTest, StatusLinesCarryTheLocalTimeAndOnlyTheNewest500Stay) {
    screen.manualClock.advance(1250ms);
    for (int i = 1; i <= 501; ++i)
        trace.addStatusLine(QStringLiteral("VexaAI | Step | line %1").arg(i));
    ASSERT_EQ(lines().size(), 500);
    EXPECT_EQ(lines().first(), QStringLiteral("2026-01-05T09:00:01.250 | VexaAI | Step | line 2"));
    EXPECT_EQ(lines().last(), QStringLiteral("2026-01-05T09:00:01.250 | VexaAI | Step | line 501"));

    trace.traceSpecialAi(QStringLiteral("Send Routing"), QStringLiteral("NOT SENT: empty prompt"));
    EXPECT_EQ(lines().last(),
              QStringLiteral("2026-01-05T09:00:01.250 | Special AI | Send Routing | NOT SENT: empty prompt"));

    screen.isMounted = false;
    const int rebuilds = screen.rebuilds;
    trace.addStatusLine(QStringLiteral("late"));
    trace.addRunnerLines({QStringLiteral("late")});
    trace.addPasteResult(QStringLiteral("late"));
    EXPECT_FALSE(lines().last().endsWith(QStringLiteral("late"))) << "dropped once the screen is gone";
    EXPECT_TRUE(screen.values.trace.compactSendResults.isEmpty());
    EXPECT_EQ(screen.rebuilds, rebuilds);
}

TEST_F(ChatTraceControllerTest, ActivationLinesLeaveOutDiscoveryChatterButPasteLinesGoInWhole) {
    const QString at = QStringLiteral("2026-01-05 09:00:00 | ChatGPT | ");
    const struct {
        const char* rest;
        bool kept;
    } cases[] = {
        {"Activate | PASS: tab selected", true},
        {"Result | No ongoing activation", false},
        {"X-Ray | 14 nodes", false},
        {"Trace tab | ChatGPT - Memory usage", false},
        {"Activation tab | 2", false},
        {"Browser Assist target | chrome", false},
        {"Browser Assist verification | ok", false},
        {"Top-level windows | 9", false},
        {"Browser windows | 3", false},
        {"Accessibility roots | 3", false},
        {"Tab items | 12", false},
        {"Silent retries | 0", false},
        {"Visible probes | 2", false},
        // The markers are whole fields, not words anywhere in a line.
        {"Decision | Tab items checked", true},
        {"Result | No ongoing", true},
    };
    AiWindowResult result;
    QStringList expected;
    for (const auto& c : cases) {
        const QString line = at + QString::fromUtf8(c.rest);
        result.logs << line;
        EXPECT_EQ(ChatTraceController::isVerboseDiscoveryLine(line), !c.kept && !line.contains(u"No ongoing"))
            << c.rest;
        if (c.kept)
            expected << line;
    }
    trace.recordActivationLines(result);
    EXPECT_EQ(lines(), expected) << "runner lines keep their own time";

    lines().clear();
    trace.addRunnerLines(result.logs);
    EXPECT_EQ(lines(), result.logs);
}

TEST_F(ChatTraceControllerTest, CompactResultsAreCutToSixtyOnlyWhenAPasteOutcomeComes) {
    QStringList& compact = screen.values.trace.compactSendResults;
    for (int i = 1; i <= 61; ++i)
        trace.addPasteResult(QStringLiteral("AI %1 | DELIVERED | 5 characters").arg(i));
    ASSERT_EQ(compact.size(), 60);
    EXPECT_EQ(compact.first(), QStringLiteral("2026-01-05T09:00:00.000 | AI 2 | DELIVERED | 5 characters"));

    trace.addCompactResult(QStringLiteral("Special AI | NOT SENT / UNVERIFIED; see trace"));
    EXPECT_EQ(compact.size(), 61);
    trace.addPasteResult(QStringLiteral("Claude | UNVERIFIED | 5 characters"));
    EXPECT_EQ(compact.size(), 60);
    EXPECT_EQ(compact.first(), QStringLiteral("2026-01-05T09:00:00.000 | AI 4 | DELIVERED | 5 characters"));
    EXPECT_TRUE(compact.contains(
        QStringLiteral("2026-01-05T09:00:00.000 | Special AI | NOT SENT / UNVERIFIED; see trace")));
}

TEST_F(ChatTraceControllerTest, TrafficRecordsAreSavedOrTheirFailureTracedWithoutThrowing) {
    TrafficRecord record;
    record.provider = QStringLiteral("ChatGPT");
    record.result = QStringLiteral("Delivered");
    record.totalDispatchMs = 1234;

    ChatSendRecords(trace.trafficTarget(), screen.services().fileWork, screen.manualClock, &trace,
                    std::nullopt)
        .queueRow(record);
    EXPECT_EQ(lines(),
              QStringList{QStringLiteral("2026-01-05T09:00:00.000 | ChatGPT | Traffic | Could not save "
                                         "measurement: No VexaAI project has been selected.")});

    const QString project = selectProject();
    lines().clear();
    ChatSendRecords(trace.trafficTarget(), screen.services().fileWork, screen.manualClock, &trace,
                    std::nullopt)
        .queueRow(record);
    const QString workbook =
        project + QStringLiteral("/VexaAI/Traffic/VexaAI_Traffic_20260105_to_20260111.xlsx");
    EXPECT_EQ(lines(),
              QStringList{QStringLiteral("2026-01-05T09:00:00.000 | ChatGPT | Traffic | Delivered; 1234 "
                                         "ms; saved to ") +
                          workbook});
    EXPECT_TRUE(QFileInfo::exists(workbook));
}

TEST_F(ChatTraceControllerTest, ReportBeforeAnySendShowsTheEmptyTextsAndNoProject) {
    QApplication::clipboard()->clear();
    startWithoutWaiting(trace.copyStatus());
    const QString rule(40, u'=');
    const QString thin(40, u'-');
    const QStringList expected = {
        rule,
        QStringLiteral("VexaAI Support Report"),
        rule,
        QStringLiteral("Product: VexaAI"),
        QStringLiteral("Version: 1.0 RC478"),
        QStringLiteral("Generated: 2026-01-05T09:00:00.000"),
        QStringLiteral("Project: Not selected"),
        QStringLiteral("Project location: Not selected"),
        QStringLiteral("Platform: linux"),
        QStringLiteral("Operating-system version: ") + QSysInfo::prettyProductName() +
            QStringLiteral(" (linux ") + QSysInfo::kernelVersion() + QStringLiteral(")"),
        QStringLiteral("Status lines: 0"),
        thin,
        QStringLiteral("Compact Send Results"),
        thin,
        QStringLiteral("No compact send results available; see the activity trace below."),
        thin,
        QStringLiteral("Browser Discovery and Activity Trace"),
        thin,
        QStringLiteral("No activity has been recorded yet."),
        rule,
        QStringLiteral("End of VexaAI Support Report"),
        rule,
    };
    EXPECT_EQ(QApplication::clipboard()->text(), expected.join(u'\n') + u'\n');
}

TEST_F(ChatTraceControllerTest, ReportKeepsTheCompactResultsAfterTheTraceIsCleared) {
    const QString project = selectProject();
    trace.addStatusLine(QStringLiteral("VexaAI | Clipboard | Prompt copied (5 characters)"));
    trace.addStatusLine(QStringLiteral("ChatGPT | Locate/Activate | Begin"));
    trace.addPasteResult(QStringLiteral("ChatGPT | DELIVERED | 5 characters"));
    QString report = trace.supportReport();
    EXPECT_TRUE(report.contains(QStringLiteral("\nProject: Alpha\nProject location: ") + project + u'\n'));
    EXPECT_TRUE(report.contains(QStringLiteral("\nStatus lines: 2\n")));
    EXPECT_TRUE(
        report.contains(QStringLiteral("\n2026-01-05T09:00:00.000 | VexaAI | Clipboard | Prompt copied (5 "
                                       "characters)\n2026-01-05T09:00:00.000 | ChatGPT | Locate/Activate | "
                                       "Begin\n========")));

    trace.clearStatusLines();
    report = trace.supportReport();
    EXPECT_TRUE(report.contains(QStringLiteral("\nStatus lines: 0\n")));
    EXPECT_TRUE(
        report.contains(QStringLiteral("Compact Send Results\n----------------------------------------\n"
                                       "2026-01-05T09:00:00.000 | ChatGPT | DELIVERED | 5 characters\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\nNo activity has been recorded yet.\n")));
}

TEST_F(ChatTraceControllerTest, TrafficInformationThatCannotBeReadShowsANoticeAndNoDialog) {
    startWithoutWaiting(trace.showTraffic());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(noticeTexts(),
              QStringList{QStringLiteral(
                  "Could not open Traffic information: No VexaAI project has been selected.")});
}

// The program's Traffic click makes the period's workbook, when there is none yet, and reads it as
// file work: the GUI thread touches no file, and the dialog opens once the read has answered.
TEST_F(ChatTraceControllerTest, TrafficInformationIsReadAndItsWorkbookMadeAsFileWork) {
    selectProject();
    AppPreferences::setFileWork(FileWork::OnWorkerThread);
    screen.services().fileWork = FileWork::OnWorkerThread;
    {
        const vexa::test::FileWorkOnThisThread gui;
        startWithoutWaiting(trace.showTraffic());
        for (int turn = 0; turn < 3; ++turn) {
            vexa::test::settleFileWork();
            spin();
        }
        EXPECT_EQ(gui.done(), 0) << "the GUI thread did file work: " << qPrintable(gui.files());
    }
    ASSERT_NE(dialog(), nullptr);
    const QString shown = dialogText("traffic-workbook");
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Workbook: ")) && QFileInfo::exists(shown.mid(10)))
        << shown.toStdString();
}

TEST_F(ChatTraceControllerTest, TheDialogFollowsTheTestFromStartToStopWithoutReopening) {
    const QString project = selectProject();
    startWithoutWaiting(trace.showTraffic());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->width(), TrafficDialog::kWidth);
    EXPECT_EQ(dialogText("traffic-status-state"), QStringLiteral("STOPPED"));
    EXPECT_EQ(dialogText("traffic-status-message"), QStringLiteral("Traffic is stopped."));
    EXPECT_EQ(dialogText("traffic-status-progress"), QStringLiteral("Cycle progress: 0/17"));
    EXPECT_TRUE(inDialog<QLabel>("traffic-status-next-cycle")->isHidden());
    EXPECT_TRUE(inDialog<QLabel>("traffic-status-current-ai")->isHidden());
    EXPECT_EQ(dialogText("traffic-workbook"),
              QStringLiteral("Workbook: ") + project +
                  QStringLiteral("/VexaAI/Traffic/VexaAI_Traffic_20260105_to_20260111.xlsx"));
    EXPECT_EQ(dialogText("traffic-no-observations"), TrafficDialog::kNoObservations);
    EXPECT_FALSE(inDialog<QPushButton>("traffic-stop")->isEnabled());

    inDialog<QPushButton>("traffic-start")->click();
    ASSERT_TRUE(trace.trafficTestRunning());
    EXPECT_EQ(dialogText("traffic-status-state"), QStringLiteral("RUNNING"));
    EXPECT_FALSE(inDialog<QPushButton>("traffic-start")->isEnabled());
    EXPECT_TRUE(inDialog<QPushButton>("traffic-stop")->isEnabled());
    EXPECT_FALSE(inDialog<QLabel>("traffic-status-next-cycle")->isHidden());

    EXPECT_EQ(inDialog<QPushButton>("open-traffic-excel")->text(), QStringLiteral("Open Traffic Workbook"));
    // The live workbook is left alone while the test writes it.
    inDialog<QPushButton>("export-response-cpu-excel")->click();
    inDialog<QPushButton>("open-traffic-excel")->click();
    EXPECT_EQ(noticeTexts(), (QStringList{ChatTraceController::kExportWhileRunningNotice,
                                          ChatTraceController::kOpenWhileRunningNotice}));

    inDialog<QPushButton>("traffic-stop")->click();
    // Stopping waits for the cycle in progress to end.
    while (dialogText("traffic-status-state") != QStringLiteral("STOPPED"))
        ASSERT_TRUE(screen.manualClock.advanceToNextDeadline());
    EXPECT_EQ(dialogText("traffic-status-message"),
              QStringLiteral("Stopped by user. The current workbook has been retained."));
    EXPECT_TRUE(inDialog<QPushButton>("traffic-start")->isEnabled());

    inDialog<QPushButton>("traffic-close")->click();
    spin();
    EXPECT_EQ(dialog(), nullptr) << "the closed dialog is gone";
}

TEST_F(ChatTraceControllerTest, TrafficDoesNotStartWhileASendRuns) {
    selectProject();
    screen.values.flags.isSending = true;
    startWithoutWaiting(trace.startTraffic());
    EXPECT_FALSE(trace.trafficTestRunning());
    EXPECT_EQ(noticeTexts(), QStringList{ChatTraceController::kWaitForDispatchNotice});

    screen.values.flags.isSending = false;
    startWithoutWaiting(trace.startTraffic());
    EXPECT_TRUE(trace.trafficTestRunning());
}

TEST_F(ChatTraceControllerTest, AStartThatCannotWriteItsWorkbookSaysSoAndLeavesTheTestStopped) {
    startWithoutWaiting(trace.startTraffic());
    EXPECT_FALSE(trace.trafficTestRunning());
    EXPECT_EQ(noticeTexts(), QStringList{ChatTraceController::kStartFailedPrefix +
                                         QStringLiteral("No VexaAI project has been selected.")});
}

TEST_F(ChatTraceControllerTest, OpenAndExportThatFailSaySo) {
    // This screen has no desktop shell, so nothing can be opened.
    selectProject();
    startWithoutWaiting(trace.openTrafficWorkbook());
    startWithoutWaiting(trace.exportResponseCpuTimes());
    EXPECT_EQ(noticeTexts(), (QStringList{ChatTraceController::kOpenFailedNotice,
                                          ChatTraceController::kExportFailedNotice}));
}

TEST_F(ChatTraceControllerTest, ObservationsShowNewestFirstWithTheirWakeTimeAndOutcomeColour) {
    const QString project = selectProject();
    TrafficRepository repository(screen.manualClock, nullptr);
    const auto observation = [](const char* provider, const char* outcome, std::optional<int> wakeMs,
                                const char* reason) {
        TrafficTestObservation o;
        o.provider = QString::fromUtf8(provider);
        o.outcome = QString::fromUtf8(outcome);
        o.wakeRequested = QDateTime(QDate(2026, 1, 5), QTime(8, 45, 1, 500));
        if (wakeMs)
            o.composerReady = o.wakeRequested.addMSecs(*wakeMs);
        o.errorOrMissingReason = QString::fromUtf8(reason);
        return o;
    };
    traffic_calls::appendObservations(
        repository, {observation("Gemini", "Completed", 850, ""),
                     observation("Claude", "Incomplete", 1200, "Response timing missing"),
                     observation("Grok", "MISSING", std::nullopt, "Open AI session not found.")});

    startWithoutWaiting(trace.showTraffic());
    ASSERT_NE(dialog(), nullptr);
    QStringList titles, subtitles;
    for (QLabel* label : dialog()->findChildren<QLabel*>(QStringLiteral("traffic-observation-title")))
        titles << label->text();
    for (QLabel* label : dialog()->findChildren<QLabel*>(QStringLiteral("traffic-observation-subtitle")))
        subtitles << label->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Grok — Wake time missing — MISSING"),
                                   QStringLiteral("Claude — Wake 1200 ms — Incomplete"),
                                   QStringLiteral("Gemini — Wake 850 ms — Completed")}));
    EXPECT_EQ(subtitles, (QStringList{QStringLiteral("2026-01-05T08:45:01.500 | Open AI session not found."),
                                      QStringLiteral("2026-01-05T08:45:01.500 | Response timing missing"),
                                      QStringLiteral("2026-01-05T08:45:01.500")}));
    EXPECT_LE(inDialog<QWidget>("traffic-observations")->maximumHeight(),
              TrafficDialog::kObservationListMaxHeight);

    const QColor error(Qt::red);
    EXPECT_EQ(TrafficDialog::outcomeColour(QStringLiteral("Completed"), error), QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(TrafficDialog::outcomeColour(QStringLiteral("Incomplete"), error), QColor(0xFF, 0xB3, 0x00));
    EXPECT_EQ(TrafficDialog::outcomeColour(QStringLiteral("TIMEOUT"), error), error);
}

TEST_F(ChatTraceControllerTest, ADialogOpenedWhileTheTestRunsShowsItAndGoesWithTheScreen) {
    selectProject();
    startWithoutWaiting(trace.startTraffic());
    ASSERT_TRUE(trace.trafficTestRunning());
    startWithoutWaiting(trace.showTraffic());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialogText("traffic-status-state"), QStringLiteral("RUNNING"));
    EXPECT_FALSE(inDialog<QPushButton>("traffic-start")->isEnabled());

    screen.isMounted = false;
    screen.isDisposed = true;
    trace.dispose();
    spin();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(trace.trafficTestRunning());
}

TEST(ChatCenterStatusPanel, CopySupportReportAndTrafficReachTheTrace) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
    // No channels and no shell: nothing leaves the test.
    const ChatCenterEnvironment environment{&clock, timers.factory(), nullptr, nullptr, nullptr};
    auto page = std::make_unique<ChatCenterPage>(ChatCenterPageArgs{}, nullptr, environment);
    spin();
    QStringList notices;
    QObject::connect(page->state(), &ChatCenterPageState::noticeRequested,
                     [&](const QString& text) { notices << text; });

    QApplication::clipboard()->clear();
    page->findChild<QPushButton*>(QStringLiteral("chat-center-copy-support-report"))->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(
        QStringLiteral("========================================\n"
                       "VexaAI Support Report\n")));
    page->findChild<QPushButton*>(QStringLiteral("traffic-button"))->click();
    // The Traffic click reads its workbook as file work; the notice follows once that has run.
    vexa::test::settleFileWork();
    spin();
    EXPECT_EQ(notices, QStringList{QStringLiteral(
                           "Could not open Traffic information: No VexaAI project has been selected.")});
    page.reset();
    AppPreferences::resetForTesting();
}

}  // namespace
