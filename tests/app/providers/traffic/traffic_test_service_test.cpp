#include "app/providers/traffic/traffic_test_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/kit/workbook_text.h"
#include "app/providers/ai_company_directory.h"
#include "app/workspace/vexa_home_service.h"
#include "engine/method_channel.h"
#include "office/xlsx_workbook.h"
#include "tests/support/file_work.h"
#include "tests/support/gui_turn.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodChannel;
using vexa::engine::MethodResult;
using vexa::office::Workbook;
using vexa::test::k;

namespace {

const QString kUserText = QStringLiteral("what the user had copied");

class FakeClipboard final : public TrafficClipboard {
public:
    std::optional<QString> text() override { return value; }
    void setText(const QString& text) override { value = text; }
    void clear() override { value.reset(); }
    std::optional<QString> value;
};

// How the browser behaves for one AI.
struct AiScript {
    bool open = true;
    bool focus = true;
    bool paste = true;
    qint64 startAfterMs = 250;  // after a paste; -1: the page never shows it is answering
    qint64 respondMs = 500;     // how long it answers; -1: it never finishes
    qint64 activationLatencyMs = 0;
};

// The runner's end of the browser channel, scripted per AI. Replies can be held back
// for a while of virtual time to stand for slow calls.
class ScriptedBrowser {
public:
    ScriptedBrowser(vexa::platform::ManualClock& clock, FakeClipboard& clipboard)
        : m_clock(clock), m_clipboard(clipboard) {
        runner.setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            handle(call, std::move(result));
        });
    }

    AiScript& script(const QString& name) { return scripts[name]; }
    AiScript scriptOf(const QString& name) const { return scripts.value(name, defaults); }

    // Releases held replies that are due; true when any was.
    bool releaseDue() {
        bool released = false;
        for (auto it = held.begin(); it != held.end();) {
            if (it->due <= m_clock.elapsedMs()) {
                it->result->success(it->value);
                it = held.erase(it);
                released = true;
            } else {
                ++it;
            }
        }
        return released;
    }
    std::optional<qint64> nextDue() const {
        std::optional<qint64> due;
        for (const Held& h : held)
            due = due ? std::min(*due, h.due) : h.due;
        return due;
    }

    vexa::engine::BinaryMessenger messenger;
    MethodChannel runner{messenger, QStringLiteral("vexa_ai/browser"), vexa::engine::Side::Runner};
    MethodChannel app{messenger, QStringLiteral("vexa_ai/browser"), vexa::engine::Side::App};
    AiScript defaults;
    QHash<QString, AiScript> scripts;
    QStringList methods;                 // every call, "method name"
    QStringList pastedPrompts;           // the clipboard at every paste
    QHash<QString, qint64> lastPasteAt;  // elapsed ms of the provider's last verified paste

private:
    struct Held {
        qint64 due;
        EncodableValue value;
        std::unique_ptr<MethodResult> result;
    };

    static EncodableList logs(const char* step, const QString& result) {
        return EncodableList{EncodableMap{{k("step"), step}, {k("result"), result}}};
    }

    void handle(const MethodCall& call, std::unique_ptr<MethodResult> result) {
        const EncodableValue* nameValue = call.arguments.find(k("name"));
        const QString name = nameValue && nameValue->asString() ? *nameValue->asString() : QString();
        methods.append(call.method + QLatin1Char(' ') + name);
        const AiScript s = scriptOf(name);
        const qint64 now = m_clock.elapsedMs();
        if (call.method == k("activateProvider")) {
            EncodableMap reply{{k("success"), s.open}};
            if (s.open) {
                reply[k("windowHandle")] = std::int64_t{4242};
                reply[k("logs")] = logs("Native", QStringLiteral("Tab selected"));
            } else {
                reply[k("logs")] = logs("Native", QStringLiteral("No open tab"));
            }
            if (s.activationLatencyMs > 0) {
                held.push_back(Held{now + s.activationLatencyMs, reply, std::move(result)});
                return;
            }
            result->success(reply);
        } else if (call.method == k("focusProviderInput")) {
            result->success(EncodableMap{{k("success"), s.focus},
                                         {k("message"), s.focus ? QStringLiteral("Composer focused")
                                                                : QStringLiteral("No composer")}});
        } else if (call.method == k("pasteAndSubmit")) {
            pastedPrompts.append(m_clipboard.value.value_or(QString()));
            if (s.paste)
                lastPasteAt[name] = now;
            result->success(EncodableMap{{k("success"), s.paste},
                                         {k("verified"), s.paste},
                                         {k("message"), s.paste ? QStringLiteral("Pasted")
                                                                : QStringLiteral("Send button not found")}});
        } else if (call.method == k("getProviderResponseState")) {
            const qint64 since = now - lastPasteAt.value(name, now);
            const bool started = s.startAfterMs >= 0 && since >= s.startAfterMs;
            const bool finished = started && s.respondMs >= 0 && since >= s.startAfterMs + s.respondMs;
            const bool responding = started && !finished;
            result->success(EncodableMap{{k("observed"), true},
                                         {k("responding"), responding},
                                         {k("detail"), responding ? QStringLiteral("Stop button shown")
                                                                  : QStringLiteral("Send button shown")}});
        } else {
            result->notImplemented();
        }
    }

    vexa::platform::ManualClock& m_clock;
    FakeClipboard& m_clipboard;
    std::vector<Held> held;
};

// One sheet's rows below the headings, read by heading.
struct Rows {
    HeadingMap headings;
    QList<QList<vexa::office::CellValue>> rows;

    QString at(int row, const char* heading) const {
        return headings.text(rows.at(row), QString::fromUtf8(heading));
    }
    int size() const { return static_cast<int>(rows.size()); }
};

// The journal's records without the heading line: each a list of seven fields.
QList<QStringList> parseJournal(const QString& text) {
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            fields.append(field);
            records.append(fields);
            fields.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!records.isEmpty())
        records.removeFirst();
    return records;
}

// Awaits a start or a stop: that it ended, and what it threw.
QCoro::Task<> noteEnd(QCoro::Task<> step, bool& done, QString& error) {
    try {
        co_await std::move(step);
    } catch (const std::exception& e) {
        error = serviceErrorText(e);
    }
    done = true;
}

QCoro::Task<> stopAndNote(TrafficTestService& service, bool& done, QString& error) {
    return noteEnd(service.stop(), done, error);
}

const QDateTime kAt100731(QDate(2026, 1, 5), QTime(10, 7, 31, 250));

class TrafficTestServiceTest : public ::testing::Test {
protected:
    TrafficTestServiceTest() {
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
        clipboard.value = kUserText;
        QObject::connect(&service.status(), &TrafficTestStatusHolder::changed,
                         [this](const TrafficTestStatus& s) { statuses.append(s); });
    }
    ~TrafficTestServiceTest() override {
        // Whatever is still out ends here, before the clock and the channel it uses go.
        service.dispose();
        runUntil([] { return false; }, 600'000);
        AppPreferences::resetForTesting();
    }

    const QList<AiCompanyEntry>& entries() const { return aiCompanyDirectory(); }
    QString nameAt(int i) const { return entries().at(i).name; }

    // Lets posted channel messages run their course at the current virtual time.
    void settle() {
        for (;;) {
            const auto calls = browser.methods.size();
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
            const bool released = browser.releaseDue();
            if (!released && browser.methods.size() == calls)
                return;
        }
    }

    // Moves virtual time on, one pending wait or held reply at a time, until `done` or
    // `limitMs` of virtual time have passed. False when it gave up.
    bool runUntil(const std::function<bool()>& done, qint64 limitMs) {
        const qint64 end = clock.elapsedMs() + limitMs;
        settle();
        while (!done()) {
            if (clock.elapsedMs() >= end)
                return false;
            if (const auto due = browser.nextDue())
                clock.advance(std::chrono::milliseconds(std::clamp<qint64>(*due - clock.elapsedMs(), 0, 50)));
            else if (!clock.advanceToNextDeadline())
                return done();
            settle();
        }
        return true;
    }
    bool runUntilTime(const QDateTime& time) {
        return runUntil([&] { return clock.now() >= time; }, clock.now().msecsTo(time) + 1);
    }
    bool cycleEnds(int count, qint64 limitMs = 400'000) {
        return runUntil([&] { return endMessages() >= count; }, limitMs);
    }
    // How many cycles ended while the statuses were recorded (the tick republishes the
    // last message, so only changes count).
    int endMessages() const {
        int n = 0;
        for (const QString& message : messages())
            if (message.startsWith(QStringLiteral("Cycle ")))
                ++n;
        return n;
    }

    Rows sheet(const QString& name) {
        const Workbook workbook = Workbook::openFile(repository.file());
        const vexa::office::Sheet* sheet = workbook.sheet(name);
        Rows rows;
        if (!sheet)
            return rows;
        rows.rows = sheet->rows();
        rows.headings = HeadingMap::fromRow(rows.rows.value(0), HeadingMap::Match::Exact,
                                            HeadingMap::Duplicates::LastWins);
        if (!rows.rows.isEmpty())
            rows.rows.removeFirst();
        return rows;
    }
    // Run Info has no heading lookup worth having: status and detail of each row.
    QStringList runInfo() {
        QStringList lines;
        for (const auto& row : sheet(QStringLiteral("Run Info")).rows)
            lines.append(row.value(1).toText() + QStringLiteral(" / ") + row.value(3).toText());
        return lines;
    }
    // "stage / result / provider / detail" of every event in the journal.
    QStringList journal() {
        QFile file(repository.eventJournal());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QStringList& r : parseJournal(QString::fromUtf8(file.readAll())))
            lines.append(r.value(4) + " / " + r.value(5) + " / " + r.value(3) + " / " + r.value(6));
        return lines;
    }
    QStringList journalMatching(const QString& prefix) {
        QStringList lines;
        for (const QString& line : journal())
            if (line.startsWith(prefix))
                lines.append(line);
        return lines;
    }
    QStringList messages() const {
        QStringList list;
        for (const TrafficTestStatus& s : statuses)
            if (list.isEmpty() || list.last() != s.message)
                list.append(s.message);
        return list;
    }

    vexa::test::TestHome home;
    QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    vexa::platform::ManualClock clock{kAt100731};
    FakeClipboard clipboard;
    ScriptedBrowser browser{clock, clipboard};
    TrafficRepository repository{clock};
    // Each step's writes done when it returns, so a run goes in virtual time alone.
    TrafficTestService service{repository, AiWindowService(&browser.app, clock), clock, clipboard,
                               FileWork::OnCallerThread};
    QList<TrafficTestStatus> statuses;

    void startAtFifteenPastOne(bool tabsOpen, bool expectCycleFor1015);
};

TEST_F(TrafficTestServiceTest, AFullCycleAtStartThenOneAtEachQuarterHour) {
    service.start();
    EXPECT_TRUE(service.isRunning());
    ASSERT_TRUE(cycleEnds(1));

    // The first cycle runs at once for the start time.
    const QStringList cycleEvents = journalMatching(QStringLiteral("Cycle /"));
    ASSERT_EQ(cycleEvents.size(), 2);
    EXPECT_EQ(cycleEvents.at(0), "Cycle / Started /  / Scheduled=2026-01-05T10:07:31.250");
    EXPECT_EQ(cycleEvents.at(1), "Cycle / Completed /  / 17 of 17 attempted");
    EXPECT_EQ(runInfo(), QStringList{"Started / 17 free AIs; quarter-hour clock; five-minute cycle limit"});

    QStringList expectedMessages{"Traffic started. Initial cycle is beginning.", "Traffic cycle started."};
    for (const AiCompanyEntry& e : entries())
        expectedMessages.append(QStringLiteral("Testing ") + e.name + QStringLiteral("\u2026"));
    expectedMessages.append("Cycle completed for all 17 AIs.");
    EXPECT_EQ(messages(), expectedMessages);
    const TrafficTestStatus ended = service.status().value();
    EXPECT_TRUE(ended.running);
    EXPECT_EQ(ended.currentProvider, "");
    EXPECT_EQ(ended.completedProviders, 17);
    EXPECT_EQ(ended.totalProviders, 17);
    EXPECT_EQ(ended.cycleStartedAt, kAt100731);
    EXPECT_EQ(ended.nextCycleAt, QDateTime(QDate(2026, 1, 5), QTime(10, 15)));

    // One row per AI in directory order; both prompts went out through the clipboard,
    // which holds the user's text again.
    const Rows traffic = sheet(QStringLiteral("Traffic"));
    ASSERT_EQ(traffic.size(), 17);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(traffic.at(i, "Provider"), nameAt(i));
        EXPECT_EQ(traffic.at(i, "Company"), entries().at(i).legalName);
        EXPECT_EQ(traffic.at(i, "Wake Condition"), "Ready");
        EXPECT_EQ(traffic.at(i, "Test 1 Result"), "Response state verified");
        EXPECT_EQ(traffic.at(i, "Test 2 Result"), "Response state verified");
        EXPECT_EQ(traffic.at(i, "Outcome"), "Completed");
        EXPECT_EQ(traffic.at(i, "Error / Missing Reason"), "");
        EXPECT_EQ(traffic.at(i, "Scheduled Time"), "2026-01-05 10:07:31.250");
        EXPECT_EQ(traffic.at(i, "Computer ID"), QSysInfo::machineHostName());
    }
    // The page answered 250 ms after the paste for 500 ms; polls every 120 and 150 ms see
    // the start at 360 ms and the end at 810 ms.
    EXPECT_EQ(traffic.at(0, "Wake Requested"), "2026-01-05 10:07:31.250");
    EXPECT_EQ(traffic.at(0, "Composer Ready"), "2026-01-05 10:07:31.250");
    EXPECT_EQ(traffic.at(0, "Test 1 First Response MS"), "360");
    EXPECT_EQ(traffic.at(0, "Test 1 Complete MS"), "810");
    EXPECT_EQ(traffic.at(0, "Test 2 Dispatch"), "2026-01-05 10:07:32.060");
    ASSERT_EQ(browser.pastedPrompts.size(), 34);
    EXPECT_EQ(browser.pastedPrompts.at(0), TrafficRepository::calculationTestPrompt);
    EXPECT_EQ(browser.pastedPrompts.at(1), TrafficRepository::languageTestPrompt);
    EXPECT_EQ(clipboard.value, kUserText);

    const QString chatGpt = nameAt(0);
    const QStringList first = journalMatching(QString());
    EXPECT_EQ(first.mid(1, 6),
              (QStringList{"Wake / Started / " + chatGpt + " / " + entries().at(0).chatUrl,
                           "Dispatch / Delivered / " + chatGpt + " / 2026-01-05T10:07:31.250 | " + chatGpt +
                               " | Submit | Pasted",
                           "Response / Started / " + chatGpt + " / Stop button shown",
                           "Response / Completed / " + chatGpt + " / Send button shown",
                           "Dispatch / Delivered / " + chatGpt + " / 2026-01-05T10:07:32.060 | " + chatGpt +
                               " | Submit | Pasted",
                           "Response / Started / " + chatGpt + " / Stop button shown"}));
    EXPECT_EQ(sheet(QStringLiteral("Events")).size(), first.size());

    // Between cycles the next boundary is republished every second.
    statuses.clear();
    ASSERT_TRUE(runUntilTime(QDateTime(QDate(2026, 1, 5), QTime(10, 14, 59))));
    ASSERT_GE(statuses.size(), 60);
    for (const TrafficTestStatus& s : statuses)
        EXPECT_EQ(s.nextCycleAt, QDateTime(QDate(2026, 1, 5), QTime(10, 15)));

    // The next cycle begins within two seconds of 10:15 for 10:15:00.000.
    ASSERT_TRUE(runUntil([&] { return journalMatching("Cycle / Started").size() == 2; }, 3000));
    EXPECT_LE(clock.now(), QDateTime(QDate(2026, 1, 5), QTime(10, 15, 2, 999)));
    EXPECT_EQ(journalMatching("Cycle / Started").last(),
              "Cycle / Started /  / Scheduled=2026-01-05T10:15:00.000");
    ASSERT_TRUE(cycleEnds(2));
    EXPECT_EQ(service.status().value().nextCycleAt, QDateTime(QDate(2026, 1, 5), QTime(10, 30)));
    EXPECT_EQ(sheet(QStringLiteral("Traffic")).size(), 34);
}

// As in the program: the writes go to the workbook's file-work queue and the cycle waits for each
// there, so the event loop never waits for another window's lock (the test main's guard), and the
// rows land in the order they were made. Virtual time moves on only once the queue is empty.
TEST_F(TrafficTestServiceTest, OnTheFileWorkQueueACycleWritesItsRowsInOrder) {
    service.dispose();
    TrafficTestService onQueue{repository, AiWindowService(&browser.app, clock), clock, clipboard,
                               FileWork::OnWorkerThread};
    QObject::connect(&onQueue.status(), &TrafficTestStatusHolder::changed,
                     [this](const TrafficTestStatus& s) { statuses.append(s); });
    const auto drained = [this] {
        for (int round = 0; round < 20; ++round) {
            EXPECT_TRUE(waitForQueuedFileWork(vexa::test::fileWorkBound()));
            settle();
        }
    };
    vexa::test::asGuiTurn([&] { onQueue.start(); });
    ASSERT_TRUE(runUntil(
        [&] {
            drained();
            return endMessages() >= 1;
        },
        400'000));
    EXPECT_EQ(onQueue.status().value().message, "Cycle completed for all 17 AIs.");
    EXPECT_EQ(runInfo(), QStringList{"Started / 17 free AIs; quarter-hour clock; five-minute cycle limit"});
    const Rows traffic = sheet(QStringLiteral("Traffic"));
    ASSERT_EQ(traffic.size(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(traffic.at(i, "Provider"), nameAt(i));
    const QStringList cycle = journalMatching("Cycle / ");
    ASSERT_EQ(cycle.size(), 2);
    EXPECT_EQ(cycle.last(), "Cycle / Completed /  / 17 of 17 attempted");
    EXPECT_EQ(sheet(QStringLiteral("Events")).size(), journal().size());

    bool done = false;
    QString error;
    vexa::test::asGuiTurn([&] { stopAndNote(onQueue, done, error); });
    ASSERT_TRUE(runUntil(
        [&] {
            drained();
            return done;
        },
        1000));
    EXPECT_EQ(error, "");
    EXPECT_EQ(runInfo().last().section(" / ", 0, 0), "Stopped");
    onQueue.dispose();
}

// Started at 10:15:01: the boundary cycle for 10:15 runs only when the first cycle has
// ended by 10:15:02.
void TrafficTestServiceTest::startAtFifteenPastOne(bool tabsOpen, bool expectCycleFor1015) {
    clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(10, 15, 1)));
    browser.defaults.open = tabsOpen;
    service.start();
    ASSERT_TRUE(runUntilTime(QDateTime(QDate(2026, 1, 5), QTime(10, 29, 59))));

    QStringList expected{"Cycle / Started /  / Scheduled=2026-01-05T10:15:01.000"};
    if (expectCycleFor1015)
        expected.append("Cycle / Started /  / Scheduled=2026-01-05T10:15:00.000");
    EXPECT_EQ(journalMatching("Cycle / Started"), expected);
    EXPECT_EQ(journalMatching("Cycle / Completed"),
              QStringList(expected.size(), "Cycle / Completed /  / 17 of 17 attempted"));
}

TEST_F(TrafficTestServiceTest, StartedAt101501WithACycleStillRunningAt101502) {
    startAtFifteenPastOne(true, false);
}

TEST_F(TrafficTestServiceTest, StartedAt101501WithNoTabOpenEveryAiIsMissingAndTheBoundaryCycleRuns) {
    startAtFifteenPastOne(false, true);

    const Rows traffic = sheet(QStringLiteral("Traffic"));
    ASSERT_EQ(traffic.size(), 34);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(traffic.at(i, "Provider"), nameAt(i));
        EXPECT_EQ(traffic.at(i, "Wake Condition"), "Not found");
        EXPECT_EQ(traffic.at(i, "Outcome"), "MISSING");
        EXPECT_EQ(traffic.at(i, "Error / Missing Reason"), "Open AI session not found.");
        EXPECT_EQ(traffic.at(i, "Wake Requested"), "2026-01-05 10:15:01.000");
        EXPECT_EQ(traffic.at(i, "AI Found"), "");
        EXPECT_EQ(traffic.at(i, "Test 1 Result"), "");
        EXPECT_EQ(traffic.at(i, "Test 2 Result"), "");
        EXPECT_EQ(journalMatching("Wake / Started / " + nameAt(i) + " / ").size(), 2);
        const QStringList missing = journalMatching("Wake / Missing / " + nameAt(i) + " / ");
        ASSERT_EQ(missing.size(), 2);
        EXPECT_EQ(missing.at(0), "Wake / Missing / " + nameAt(i) + " / 2026-01-05T10:15:01.000 | " +
                                     nameAt(i) + " | Native | No open tab");
    }
    EXPECT_TRUE(browser.pastedPrompts.isEmpty());
    EXPECT_EQ(clipboard.value, kUserText);
}

TEST_F(TrafficTestServiceTest, ACycleStillRunningAtAQuarterHourSkipsThatBoundary) {
    // Ten seconds per AI: the cycle from 10:14:00 runs past 10:15 and 10:15 gets no cycle.
    clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(10, 14)));
    browser.defaults.activationLatencyMs = 10'000;
    service.start();
    ASSERT_TRUE(cycleEnds(1));
    EXPECT_GT(clock.now(), QDateTime(QDate(2026, 1, 5), QTime(10, 15, 2)));
    ASSERT_TRUE(runUntilTime(QDateTime(QDate(2026, 1, 5), QTime(10, 29, 59))));
    EXPECT_EQ(journalMatching("Cycle / Started").size(), 1);
    EXPECT_EQ(service.status().value().nextCycleAt, QDateTime(QDate(2026, 1, 5), QTime(10, 30)));
    ASSERT_TRUE(runUntil([&] { return journalMatching("Cycle / Started").size() == 2; }, 4000));
    EXPECT_EQ(journalMatching("Cycle / Started").last(),
              "Cycle / Started /  / Scheduled=2026-01-05T10:30:00.000");
}

TEST_F(TrafficTestServiceTest, StopInTheMiddleOfAnAiKeepsItsRowAndEndsTheCycleInterrupted) {
    const QString third = nameAt(2);
    browser.script(third).respondMs = -1;  // answers forever
    service.start();
    ASSERT_TRUE(
        runUntil([&] { return journalMatching("Response / Started / " + third).size() == 1; }, 60'000));

    // Doing it again, or stopping a stopped test, changes nothing.
    service.start();
    bool done = false;
    QString error;
    stopAndNote(service, done, error);
    EXPECT_FALSE(service.isRunning());
    ASSERT_TRUE(runUntil([&] { return done; }, 10'000));
    EXPECT_EQ(error, "");

    const Rows traffic = sheet(QStringLiteral("Traffic"));
    ASSERT_EQ(traffic.size(), 3);
    EXPECT_EQ(traffic.at(2, "Provider"), third);
    EXPECT_EQ(traffic.at(2, "Test 1 Result"), "Response timing missing");
    EXPECT_EQ(traffic.at(2, "Test 2 Result"), "Not attempted");
    EXPECT_EQ(traffic.at(2, "Outcome"), "Incomplete");
    EXPECT_EQ(traffic.at(2, "Error / Missing Reason"), "One or more response states were not verified.");
    EXPECT_EQ(journalMatching("Cycle / ").last(), "Cycle / Interrupted /  / 3 of 17 attempted");
    EXPECT_EQ(runInfo(), (QStringList{"Started / 17 free AIs; quarter-hour clock; five-minute cycle limit",
                                      "Stopped / Stopped by user"}));
    EXPECT_EQ(messages().mid(messages().size() - 2),
              (QStringList{"Cycle interrupted by user; completed observations were retained.",
                           "Stopped by user. The current workbook has been retained."}));
    const TrafficTestStatus last = service.status().value();
    EXPECT_FALSE(last.running);
    EXPECT_EQ(last.completedProviders, 3);
    EXPECT_EQ(clipboard.value, kUserText);

    const int published = static_cast<int>(statuses.size());
    const int calls = static_cast<int>(browser.methods.size());
    bool again = false;
    stopAndNote(service, again, error);
    EXPECT_TRUE(again);
    runUntil([] { return false; }, 20'000);
    EXPECT_EQ(runInfo().size(), 2);
    EXPECT_EQ(statuses.size(), published);  // no tick after the stop
    EXPECT_EQ(browser.methods.size(), calls);
}

TEST_F(TrafficTestServiceTest, TheDeadlineReachedAtTheTwelfthAiTimesOutTheRest) {
    // 25 s per activation: eleven AIs fit into five minutes, the twelfth's activation
    // ends after the deadline, so its focus comes too late.
    browser.defaults.activationLatencyMs = 25'000;
    service.start();
    ASSERT_TRUE(cycleEnds(1));

    const QString deadline = QStringLiteral("2026-01-05 10:12:31.250");
    const Rows traffic = sheet(QStringLiteral("Traffic"));
    ASSERT_EQ(traffic.size(), 17);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(traffic.at(i, "Outcome"), "Completed") << i;
    EXPECT_EQ(traffic.at(11, "Provider"), nameAt(11));
    EXPECT_EQ(traffic.at(11, "Wake Condition"), "Composer unavailable");
    EXPECT_EQ(traffic.at(11, "Outcome"), "MISSING");
    EXPECT_EQ(traffic.at(11, "Error / Missing Reason"), "AI opened, but a verified composer was not ready.");
    EXPECT_NE(traffic.at(11, "AI Found"), "");
    EXPECT_NE(traffic.at(11, "Foreground Confirmed"), "");
    EXPECT_EQ(traffic.at(11, "Composer Ready"), "");
    const QStringList composer =
        journalMatching("Composer / Missing / " + nameAt(11) + " / 2026-01-05T10:12:");
    ASSERT_EQ(composer.size(), 1);
    EXPECT_TRUE(composer.at(0).endsWith(" | " + nameAt(11) + " | Final Focus | Composer focused"));
    for (int i = 12; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(traffic.at(i, "Provider"), nameAt(i));
        EXPECT_EQ(traffic.at(i, "Wake Requested"), deadline);
        EXPECT_EQ(traffic.at(i, "Wake Condition"), "Unknown");
        EXPECT_EQ(traffic.at(i, "Outcome"), "TIMEOUT");
        EXPECT_EQ(traffic.at(i, "Error / Missing Reason"),
                  "Five-minute cycle limit reached before this AI was attempted.");
        EXPECT_EQ(traffic.at(i, "AI Found"), "");
        EXPECT_EQ(traffic.at(i, "Test 1 Result"), "");
        EXPECT_EQ(traffic.at(i, "Cycle Start"), "2026-01-05 10:07:31.250");
    }
    EXPECT_EQ(journalMatching("Cycle / ").last(), "Cycle / TIMEOUT /  / 12 of 17 attempted");
    EXPECT_EQ(journalMatching("Wake / Started").size(), 12);
    const TrafficTestStatus last = service.status().value();
    EXPECT_EQ(last.message, "Cycle stopped at five minutes; unfinished observations are TIMEOUT.");
    EXPECT_EQ(last.completedProviders, 12);
    EXPECT_EQ(last.currentProvider, "");
}

TEST_F(TrafficTestServiceTest, EachWayAnAiCanFailIsRecordedAndTheCycleGoesOn) {
    struct Case {
        const char* what;
        std::function<void(AiScript&)> script;
        const char *wake, *outcome, *reason, *test1, *test2;
        const char* event;  // the AI's last event other than a Wake Started
    };
    const std::vector<Case> cases{
        {"no responding state within 3 s", [](AiScript& s) { s.startAfterMs = -1; }, "Ready", "Incomplete",
         "One or more response states were not verified.", "Response timing missing", "Not attempted",
         "Dispatch / Delivered"},
        {"still responding after 7 s", [](AiScript& s) { s.respondMs = 7'500; }, "Ready", "Incomplete",
         "One or more response states were not verified.", "Response timing missing", "Not attempted",
         "Response / Started"},
        {"paste not verified", [](AiScript& s) { s.paste = false; }, "Ready", "Incomplete",
         "One or more response states were not verified.", "Unverified", "Not attempted",
         "Dispatch / Unverified"},
        {"no composer", [](AiScript& s) { s.focus = false; }, "Composer unavailable", "MISSING",
         "AI opened, but a verified composer was not ready.", "", "", "Composer / Missing"},
        {"no tab", [](AiScript& s) { s.open = false; }, "Not found", "MISSING", "Open AI session not found.",
         "", "", "Wake / Missing"},
        {"a slow but complete answer",
         [](AiScript& s) {
             s.startAfterMs = 2'000;
             s.respondMs = 500;
         },
         "Ready", "Completed", "", "Response state verified", "Response state verified",
         "Response / Completed"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].script(browser.script(nameAt(static_cast<int>(i))));
    service.start();
    ASSERT_TRUE(cycleEnds(1));

    const Rows traffic = sheet(QStringLiteral("Traffic"));
    ASSERT_EQ(traffic.size(), 17);
    const QStringList events = journal();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const int row = static_cast<int>(i);
        EXPECT_EQ(traffic.at(row, "Wake Condition"), c.wake);
        EXPECT_EQ(traffic.at(row, "Outcome"), c.outcome);
        EXPECT_EQ(traffic.at(row, "Error / Missing Reason"), c.reason);
        EXPECT_EQ(traffic.at(row, "Test 1 Result"), c.test1);
        EXPECT_EQ(traffic.at(row, "Test 2 Result"), c.test2);
        QString lastEvent;
        for (const QString& e : events)
            if (e.contains(" / " + nameAt(row) + " / "))
                lastEvent = e;
        EXPECT_TRUE(lastEvent.startsWith(QString::fromUtf8(c.event) + " / " + nameAt(row)))
            << lastEvent.toStdString();
    }
    // What the tables give for times: a test that was dispatched keeps its dispatch time,
    // a composer that was not ready none.
    EXPECT_NE(traffic.at(0, "Test 1 Dispatch"), "");
    EXPECT_EQ(traffic.at(0, "Test 1 Response Start"), "");
    EXPECT_NE(traffic.at(1, "Test 1 Response Start"), "");
    EXPECT_EQ(traffic.at(1, "Test 1 Response Complete"), "");
    EXPECT_EQ(traffic.at(2, "Test 1 Dispatch"), "");
    EXPECT_EQ(traffic.at(3, "Composer Ready"), "");
    EXPECT_EQ(traffic.at(3, "Wake MS"), "");
    const QStringList missing = journalMatching("Wake / Missing / " + nameAt(4) + " / 2026-01-05T10:07:");
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing.at(0).endsWith(" | " + nameAt(4) + " | Native | No open tab"));
    for (int row = 6; row < 17; ++row)
        EXPECT_EQ(traffic.at(row, "Outcome"), "Completed") << row;
    EXPECT_EQ(journalMatching("Cycle / ").last(), "Cycle / Completed /  / 17 of 17 attempted");
}

TEST_F(TrafficTestServiceTest, AFailedStartLeavesTheTestStopped) {
    AppPreferences::instance().remove(QStringLiteral("vexaHomePath"));
    bool started = false;
    QString refusal;
    noteEnd(service.start(), started, refusal);
    EXPECT_TRUE(started) << "the start ended at once";
    EXPECT_EQ(refusal, "No VexaAI project has been selected.");
    EXPECT_FALSE(service.isRunning());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(service.status().value(), TrafficTestStatus{});
    settle();
    EXPECT_TRUE(browser.methods.isEmpty());

    // A stop now is a stop while stopped; a start with a project works.
    bool done = false;
    QString error;
    stopAndNote(service, done, error);
    EXPECT_TRUE(done);
    VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    service.start();
    EXPECT_TRUE(service.isRunning());
    ASSERT_TRUE(cycleEnds(1));
}

TEST_F(TrafficTestServiceTest, AFailedWorkbookWriteEndsTheCycleWithoutBlockingStopOrTheNextStart) {
    service.start();
    // Something that is not a workbook now stands where it was: every workbook write fails.
    const QString path = repository.file();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(cycleEnds(1));

    const TrafficTestStatus failed = service.status().value();
    EXPECT_TRUE(failed.message.startsWith("Cycle ended by a failed write: ")) << failed.message.toStdString();
    EXPECT_EQ(failed.completedProviders, 0);
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(clipboard.value, kUserText);
    // The journal still takes the failure.
    const QStringList cycle = journalMatching("Cycle / ");
    ASSERT_EQ(cycle.size(), 2);
    EXPECT_TRUE(cycle.at(1).startsWith("Cycle / Failed /  / ")) << cycle.at(1).toStdString();

    // Stop neither hangs nor pretends: its Run Info write fails and says so, the test is off.
    bool done = false;
    QString error;
    stopAndNote(service, done, error);
    ASSERT_TRUE(runUntil([&] { return done; }, 1000));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.status().value().message, "Stopped by user. The current workbook has been retained.");
    EXPECT_FALSE(service.status().value().running);

    // Once the workbook can be written again, a new run works.
    ASSERT_TRUE(QDir(path).removeRecursively());
    service.start();
    ASSERT_TRUE(cycleEnds(2));
    EXPECT_EQ(service.status().value().message, "Cycle completed for all 17 AIs.");
    EXPECT_EQ(sheet(QStringLiteral("Traffic")).size(), 17);
}

TEST_F(TrafficTestServiceTest, AFailedJournalWriteEndsEachCycleAndTheNextBoundaryStillRuns) {
    service.start();
    const QString journalPath = repository.eventJournal();
    ASSERT_TRUE(QFile::remove(journalPath));
    ASSERT_TRUE(QDir().mkpath(journalPath));
    ASSERT_TRUE(cycleEnds(1));
    // The start cycle broke at its first write after the journal went; the tick's cycle at
    // 10:15 breaks at once, and neither leaves the service stuck.
    ASSERT_TRUE(runUntilTime(QDateTime(QDate(2026, 1, 5), QTime(10, 15, 5))));
    EXPECT_TRUE(service.status().value().message.startsWith("Cycle ended by a failed write: "));
    EXPECT_TRUE(service.isRunning());

    // The workbook holds what the journal could not.
    const Rows events = sheet(QStringLiteral("Events"));
    QStringList stages;
    for (int i = 0; i < events.size(); ++i)
        stages.append(events.at(i, "Stage") + " " + events.at(i, "Result") + " " + events.at(i, "Detail"));
    const QString all = stages.join(QStringLiteral(", "));
    EXPECT_TRUE(stages.contains("Cycle Started Scheduled=2026-01-05T10:07:31.250")) << all.toStdString();
    EXPECT_TRUE(stages.contains("Cycle Started Scheduled=2026-01-05T10:15:00.000")) << all.toStdString();
    EXPECT_EQ(stages
                  .filter("Cycle Failed " + journalPath +
                          " is a folder where VexaAI keeps a file of its own. Move it away and try again.")
                  .size(),
              2)
        << all.toStdString();
}

TEST_F(TrafficTestServiceTest, DisposeDuringACycleEndsItQuietly) {
    service.start();
    ASSERT_TRUE(runUntil([&] { return journalMatching("Response / Started").size() == 3; }, 60'000));
    const int published = static_cast<int>(statuses.size());
    service.dispose();
    EXPECT_FALSE(service.isRunning());
    runUntil([] { return false; }, 30'000);

    EXPECT_EQ(statuses.size(), published);
    EXPECT_EQ(runInfo().size(), 1);
    EXPECT_EQ(journalMatching("Cycle / ").last().section(" / ", 0, 1), "Cycle / Interrupted");
    EXPECT_EQ(sheet(QStringLiteral("Traffic")).size(), 2);
    EXPECT_EQ(clipboard.value, kUserText);
    service.start();  // disposed: nothing
    EXPECT_FALSE(service.isRunning());
}

TEST_F(TrafficTestServiceTest, AStartWhileAStopStillWaitsBeginsARunOfItsOwn) {
    service.start();
    ASSERT_TRUE(
        runUntil([&] { return journalMatching("Response / Started / " + nameAt(0)).size() == 1; }, 10'000));
    bool done = false;
    QString error;
    stopAndNote(service, done, error);
    EXPECT_FALSE(done);
    service.start();
    ASSERT_TRUE(runUntil([&] { return done; }, 10'000));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(service.isRunning());
    EXPECT_NE(service.status().value().message, TrafficTestService::kStoppedMessage);

    // The earlier run's cycle ends as interrupted and its stop row carries its own id.
    ASSERT_TRUE(runUntil([&] { return journalMatching("Cycle / ").size() == 2; }, 10'000));
    EXPECT_EQ(journalMatching("Cycle / ").last(), "Cycle / Interrupted /  / 1 of 17 attempted");
    const Rows runs = sheet(QStringLiteral("Run Info"));
    ASSERT_EQ(runs.size(), 3);
    const auto cell = [&runs](int row, int column) { return runs.rows.at(row).value(column).toText(); };
    EXPECT_EQ(cell(2, 1), "Stopped");
    EXPECT_EQ(cell(2, 0), cell(0, 0));
    EXPECT_NE(cell(1, 0), cell(0, 0));

    // The new run goes on at the next quarter hour under its own id.
    ASSERT_TRUE(runUntil([&] { return journalMatching("Cycle / Started").size() == 2; }, 10 * 60 * 1000));
    QFile file(repository.eventJournal());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList cycleStart;
    for (const QStringList& record : parseJournal(QString::fromUtf8(file.readAll())))
        if (record.value(4) == "Cycle" && record.value(5) == "Started")
            cycleStart = record;
    EXPECT_EQ(cycleStart.value(1), cell(1, 0));
    EXPECT_EQ(cycleStart.value(6), "Scheduled=2026-01-05T10:15:00.000");
}

}  // namespace
