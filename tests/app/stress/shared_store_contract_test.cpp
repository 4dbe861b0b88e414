// The contract every store of a file that several window processes share keeps: one row per
// store (shared_store_rows.h), one test per way such a file goes wrong. Where it is about windows,
// the writers are real processes (store_writer). A store added later joins by adding a row.
//
// Columns: two writers at once keep both; an older writer after a newer one keeps the newer; a
// SIGKILL at each step of each replacement of a write leaves the old or the new record; a folder,
// pipe, link or huge file at the file or its lock is refused with a word, nothing written
// elsewhere; a hung lock holder costs a bounded wait and one word, and every change made behind it
// is kept and lands once it lets go, with one word more, with the next read when the window that kept
// it closed first; a full disk keeps the old file and says so; the GUI thread never waits for the lock.

#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "platform/atomic_file.h"
#include "platform/shared_file.h"
#include "tests/app/stress/shared_store_rows.h"
#include "tests/support/small_disk.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include <sys/stat.h>

using namespace vexa::test;
using vexa::app::AppPreferences;
using vexa::platform::ReplaceStep;

namespace {

// No writer process is waited for longer than this.
constexpr int kProcessWaitMs = 25000;
// A write behind a holder that never lets go returns after the one wait, give or take a start.
constexpr int kBoundSlackMs = 3000;
// The file work the GUI thread does is counted by the store's observer; the time is the second
// witness, for a store that would wait outside it. A wait behind the other window's lock lasts
// seconds, so the bound sits far below that and far above a frame: a loaded sanitizer build takes
// tens of milliseconds for an ordinary turn, and frame times are the benches' to measure.
constexpr int kGuiCallLimitMs = 250;
// How long a cell gives the window's queued writes to go through while the other window holds the
// lock: a write that skips the lock is through within it, one that waits for the lock is not.
constexpr int kWrittenBehindTheLockMs = 1500;

// Rows whose guiWrite still runs a whole exchange in one timed call, its dialog answered while
// the event loop turns, as "<row>" with why: timed against the lock's wait (a hang, not a frame)
// until the row gives its turns one by one (SharedStoreRow::guiWindow).
const std::map<std::string, const char*>& timedAsOneCall() {
    static const std::map<std::string, const char*> rows{
        {"session_index", "the save is confirmed in a dialog within the one call"},
    };
    return rows;
}

int guiTurnLimitMs(const SharedStoreRow& row) {
    return timedAsOneCall().count(row.name) ? vexa::platform::kSharedFileLockWaitMs : kGuiCallLimitMs;
}

QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/store_writer"); }

// What a writer process printed about its writes.
struct WriterRun {
    bool finished = false;
    QString output;
    QMap<int, QString> told;   // change -> what the user was told ("" when saved)
    QMap<int, qint64> tookMs;  // change -> how long its write took
    QStringList notices;       // what the shared files told the user besides
    int replacements = -1;
    bool killed() const {
        return output.contains(QLatin1String("\nkilled ")) || output.startsWith(QLatin1String("killed "));
    }
};

void parse(WriterRun& run) {
    for (const QString& line : run.output.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if ((f.value(0) == QLatin1String("saved") || f.value(0) == QLatin1String("told")) && f.size() >= 3) {
            run.told[f[1].toInt()] =
                f[0] == QLatin1String("saved") ? QString() : f.mid(3).join(QLatin1Char(' '));
            run.tookMs[f[1].toInt()] = f[2].toLongLong();
        } else if (f.value(0) == QLatin1String("notice")) {
            run.notices.append(f.mid(1).join(QLatin1Char(' ')));
        } else if (f.value(0) == QLatin1String("replacements")) {
            run.replacements = f.value(1).toInt();
        }
    }
}

class Writer {
public:
    explicit Writer(const QStringList& args) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(tool(), args);
    }
    ~Writer() { stop(); }
    bool waitForLine(const QString& line) {
        QElapsedTimer waited;
        waited.start();
        while (!m_output.contains(line + u'\n')) {
            if (waited.elapsed() > kProcessWaitMs || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        return true;
    }
    WriterRun finish(int waitMs = kProcessWaitMs) {
        WriterRun run;
        run.finished = m_process.waitForFinished(waitMs);
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        run.output = m_output;
        parse(run);
        stop();
        return run;
    }
    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kProcessWaitMs);
        }
    }

private:
    QProcess m_process;
    QString m_output;
};

QStringList writeArgs(const SharedStoreRow& row, int first, int count, const QStringList& more = {}) {
    return QStringList{QString::fromLatin1(row.name), QString::number(first), QString::number(count)} + more;
}

WriterRun runWriter(const SharedStoreRow& row, int first, int count, const QStringList& more = {},
                    int waitMs = kProcessWaitMs) {
    return Writer(writeArgs(row, first, count, more)).finish(waitMs);
}

std::string text(const QString& s) { return s.toStdString(); }
std::string text(const QSet<int>& set) {
    QList<int> list = set.values();
    std::sort(list.begin(), list.end());
    std::string out = "{";
    for (int n : list)
        out += (out.size() > 1 ? "," : "") + std::to_string(n);
    return out + "}";
}

// kept(), or a failure saying why it threw.
std::optional<QSet<int>> keptBy(const SharedStoreRow& row) {
    try {
        return row.kept();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the store's file does not read whole: " << error.what();
        return std::nullopt;
    }
}

QSet<int> range(int first, int count) {
    QSet<int> set;
    for (int n = first; n < first + count; ++n)
        set.insert(n);
    return set;
}

// A home of its own for one case of a column, the project set up in it.
class CaseHome {
public:
    CaseHome() {
        AppPreferences::resetForTesting();
        prepareSharedStoreHome();
    }
    ~CaseHome() { AppPreferences::resetForTesting(); }

private:
    TestHome m_home;
};

class SharedStoreContractTest : public ::testing::TestWithParam<SharedStoreRow> {
protected:
    const SharedStoreRow& row() const { return GetParam(); }
    ~SharedStoreContractTest() override { vexa::app::waitForQueuedFileWork(QDeadlineTimer(kProcessWaitMs)); }
};

}  // namespace

TEST_P(SharedStoreContractTest, TwoWritersAtOnceKeepBoth) {
    const CaseHome home;
    const QString go =
        QDir::tempPath() + QStringLiteral("/store-writer-go-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(go);
    Writer a(writeArgs(row(), 1, 8, {QStringLiteral("--wait-for"), go}));
    Writer b(writeArgs(row(), 101, 8, {QStringLiteral("--wait-for"), go}));
    ASSERT_TRUE(a.waitForLine(QStringLiteral("ready")) && b.waitForLine(QStringLiteral("ready")));
    QFile(go).open(QIODevice::WriteOnly);
    const WriterRun ranA = a.finish();
    const WriterRun ranB = b.finish();
    QFile::remove(go);
    ASSERT_TRUE(ranA.finished && ranB.finished) << text(ranA.output) << text(ranB.output);
    for (const WriterRun& run : {ranA, ranB})
        for (auto it = run.told.begin(); it != run.told.end(); ++it)
            EXPECT_EQ(text(*it), "") << "change " << it.key();
    const std::optional<QSet<int>> kept = keptBy(row());
    ASSERT_TRUE(kept);
    EXPECT_EQ(text(*kept), text(row().replaces ? QSet<int>{108} : range(1, 8) + range(101, 8)));
}

TEST_P(SharedStoreContractTest, AnOlderWriterAfterANewerKeepsTheNewer) {
    const CaseHome home;
    const std::unique_ptr<StoreWriter> a = row().open();
    const std::unique_ptr<StoreWriter> b = row().open();  // its view taken before A's change
    EXPECT_EQ(text(a->write(5)), "");
    EXPECT_EQ(text(b->write(3)), "");
    const std::optional<QSet<int>> kept = keptBy(row());
    ASSERT_TRUE(kept);
    EXPECT_EQ(text(*kept), text(row().replaces ? QSet<int>{5} : QSet<int>{3, 5}));
}

TEST_P(SharedStoreContractTest, AKillAtEachStepLeavesTheOldOrTheNewRecord) {
    int replacements = 0;
    {
        const CaseHome home;
        ASSERT_EQ(text(row().open()->write(10)), "");
        const WriterRun dry = runWriter(row(), 20, 1);
        ASSERT_TRUE(dry.finished && dry.told.value(20, QStringLiteral("?")).isEmpty()) << text(dry.output);
        replacements = dry.replacements;
    }
    std::cout << row().name << ": a write makes " << replacements << " replacements" << std::endl;
    ASSERT_GT(replacements, 0);
    for (int replacement = 1; replacement <= replacements; ++replacement) {
        for (int step = 0; step <= static_cast<int>(ReplaceStep::Renamed); ++step) {
            SCOPED_TRACE(QStringLiteral("killed at step %1 of replacement %2")
                             .arg(step)
                             .arg(replacement)
                             .toStdString());
            const CaseHome home;
            ASSERT_EQ(text(row().open()->write(10)), "");
            const WriterRun killed =
                runWriter(row(), 20, 1,
                          {QStringLiteral("--kill-at"), QStringLiteral("%1:%2").arg(replacement).arg(step)});
            ASSERT_TRUE(killed.finished);
            EXPECT_TRUE(killed.killed()) << text(killed.output);
            const std::optional<QSet<int>> kept = keptBy(row());
            if (!kept)
                continue;
            if (row().replaces) {
                EXPECT_TRUE(*kept == QSet<int>{10} || *kept == QSet<int>{20}) << text(*kept);
                const int held = *kept == QSet<int>{20} ? 20 : 10;
                EXPECT_EQ(text(row().open()->write(15)), "");
                const std::optional<QSet<int>> after = keptBy(row());
                ASSERT_TRUE(after);
                EXPECT_EQ(text(*after), text(QSet<int>{std::max(held, 15)}))
                    << "a crash made an older record look newer";
            } else {
                EXPECT_TRUE(*kept == QSet<int>{10} || *kept == (QSet<int>{10, 20})) << text(*kept);
            }
        }
    }
}

namespace {

// What is at a path, to tell that an intruder was left as it was.
QString describe(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder of ") +
               QDir(path)
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                   .join(u',');
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("pipe");
    return QStringLiteral("file of %1 bytes modified %2").arg(info.st_size).arg(info.st_mtim.tv_nsec);
}

// Every entry of a folder but `except`, with what it is.
QStringList entriesOf(const QString& folder, const QStringList& except) {
    QStringList entries;
    for (const QString& name : QDir(folder).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (!except.contains(name))
            entries += name + QStringLiteral(": ") + describe(folder + u'/' + name);
    return entries;
}

}  // namespace

TEST_P(SharedStoreContractTest, WhatIsNoFileOrNoLockIsRefusedWithAWord) {
    for (const bool atLock : {false, true}) {
        for (const auto& intruder : kLockPathIntruders) {
            SCOPED_TRACE(std::string(intruder.name) + (atLock ? " at the lock" : " at the file"));
            const CaseHome home;
            ASSERT_EQ(text(row().open()->write(1)), "");
            const QString file = row().file();
            const QString lock = file + QStringLiteral(".lock");
            const QString at = atLock ? lock : file;
            ASSERT_TRUE(plantSpecialFile(at, intruder.kind));
            const QString folder = QFileInfo(file).absolutePath();
            // With the file itself in the way, the store may take and leave its lock.
            const QStringList except{QFileInfo(at).fileName(), QFileInfo(lock).fileName()};
            const QStringList before = entriesOf(folder, except);
            const QString intruderBefore = describe(at);

            const WriterRun run = runWriter(row(), 2, 1, {}, 20000);
            EXPECT_TRUE(run.finished) << "the write did not return within 20 s";
            const QString told = run.told.value(2);
            EXPECT_FALSE(told.isEmpty()) << "the write went ahead: " << text(run.output);
            EXPECT_NE(text(told), text(kSaidNothing));
            EXPECT_EQ(text(describe(at)), text(intruderBefore)) << "the intruder was moved or changed";
            EXPECT_EQ(text(entriesOf(folder, except).join(u'\n')), text(before.join(u'\n')))
                << "something was written beside it";
            if (intruder.kind == SpecialFile::DanglingLink) {
                EXPECT_FALSE(QFileInfo::exists(at + QStringLiteral(".nowhere")))
                    << "written through the link";
            }
        }
    }
}

TEST_P(SharedStoreContractTest, AHungHolderIsBoundedAndSaidAndEveryChangeKept) {
    const CaseHome home;
    ASSERT_EQ(text(row().open()->write(1)), "");
    {
        Writer holder({QString::fromLatin1(row().name), QStringLiteral("--hold-lock")});
        ASSERT_TRUE(holder.waitForLine(QStringLiteral("holding")));
        // Two changes behind the holder: each waits at most the one bound, and both are kept.
        const WriterRun run = runWriter(row(), 2, 2);
        ASSERT_TRUE(run.finished) << "the writes did not return within " << kProcessWaitMs << " ms";
        for (const int n : {2, 3}) {
            std::cout << row().name << ": behind a hung holder change " << n << " took "
                      << run.tookMs.value(n) << " ms" << std::endl;
            EXPECT_LE(run.tookMs.value(n), vexa::platform::kSharedFileLockWaitMs + kBoundSlackMs);
            EXPECT_NE(text(run.told.value(n)), text(kSaidNothing));
        }
        // A draft is saved silently as the user types: behind the holder its newest text waits in
        // the preferences copy and comes back from there (the drafts' own tests), so nothing is said.
        if (!row().replaces) {
            EXPECT_EQ(run.notices.filter(QStringLiteral("your change is kept")).size(), 1)
                << "the user is told once that the changes wait: " << text(run.output);
        }
        const std::optional<QSet<int>> kept = keptBy(row());
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->contains(1)) << text(*kept);
        EXPECT_FALSE(kept->contains(2)) << "written while another window held the lock";
    }
    // The next write, in another window once the holder is gone, lands the kept changes first.
    const WriterRun after = runWriter(row(), 4, 1);
    ASSERT_TRUE(after.finished);
    EXPECT_EQ(text(after.told.value(4, QStringLiteral("?"))), "") << "the next write after the holder ended";
    const std::optional<QSet<int>> kept = keptBy(row());
    ASSERT_TRUE(kept);
    EXPECT_EQ(text(*kept), text(row().replaces ? QSet<int>{4} : QSet<int>{1, 2, 3, 4}))
        << "a change made behind the holder was dropped";
    if (!row().replaces) {
        EXPECT_EQ(after.notices.filter(QStringLiteral("the change kept for it is saved")).size(), 1)
            << "the user is told once that the kept changes are saved: " << text(after.output);
    }
}

// A change kept behind a hung holder by a window that closed first lands once the holder lets go,
// whoever reads the store next: the next window never reads the file without it.
TEST_P(SharedStoreContractTest, AChangeKeptByAClosedWindowLandsForTheNextReader) {
    if (row().replaces)
        GTEST_SKIP() << "a draft's newest text waits in its window's preferences copy";
    const CaseHome home;
    ASSERT_EQ(text(row().open()->write(1)), "");
    {
        Writer holder({QString::fromLatin1(row().name), QStringLiteral("--hold-lock")});
        ASSERT_TRUE(holder.waitForLine(QStringLiteral("holding")));
        const WriterRun run = runWriter(row(), 2, 1);
        ASSERT_TRUE(run.finished) << text(run.output);
        ASSERT_EQ(run.notices.filter(QStringLiteral("your change is kept")).size(), 1) << text(run.output);
    }
    const std::optional<QSet<int>> kept = keptBy(row());
    ASSERT_TRUE(kept);
    EXPECT_EQ(text(*kept), text(QSet<int>{1, 2})) << "the kept change waits for the store's next write";
    EXPECT_EQ(text(row().open()->write(3)), "");
    const std::optional<QSet<int>> after = keptBy(row());
    ASSERT_TRUE(after);
    EXPECT_EQ(text(*after), text(QSet<int>{1, 2, 3}));
}

TEST_P(SharedStoreContractTest, AFullDiskKeepsTheOldFileAndSaysSo) {
    const CaseHome home;
    constexpr int kPadding = 4096;
    ASSERT_EQ(text(row().open()->write(1, kPadding)), "");
    const std::optional<QSet<int>> before = keptBy(row());
    ASSERT_TRUE(before);
    const QString file = row().file();
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray bytes = old.readAll();
    old.close();
    const std::unique_ptr<StoreWriter> writer = row().open();
    QString told;
    {
        // Every write past the old file's size fails, as on a disk with no room for a larger file.
        const FileSizeLimit limit(rlim_t(bytes.size()));
        told = writer->write(2, 2 * kPadding);
    }
    EXPECT_FALSE(told.isEmpty()) << "the write reported success";
    EXPECT_NE(text(told), text(kSaidNothing));
    const std::optional<QSet<int>> after = keptBy(row());
    ASSERT_TRUE(after);
    EXPECT_EQ(text(*after), text(*before));
    QFile now(file);
    EXPECT_TRUE(now.open(QIODevice::ReadOnly) && now.readAll() == bytes) << "the old file changed";
}

namespace {

using vexa::platform::SharedFileWork;

// What the GUI thread did to files while a change's turns ran: each wait for a lock, whole read,
// update and look at a stamp, with its file.
struct GuiThreadWork {
    Qt::HANDLE thread = nullptr;
    std::atomic<bool> counting{false};
    std::mutex mutex;
    QStringList seen;
} guiThreadWork;

void noteGuiThreadWork(SharedFileWork work, const QString& path) {
    if (!guiThreadWork.counting || QThread::currentThreadId() != guiThreadWork.thread)
        return;
    static const char* const names[] = {"lock wait", "read", "update", "stamp"};
    const QString seen = QString::fromLatin1(names[int(work)]) + QStringLiteral(" of ") + path;
    const std::lock_guard guard(guiThreadWork.mutex);
    if (!guiThreadWork.seen.contains(seen))
        guiThreadWork.seen.append(seen);
}

// The shared store itself broken in one of its rules, so that a GUI-thread cell that cannot fail
// shows up: a store's work run on the caller's thread (the queue's inline executor), a write that does
// not take the lock, a write that does not read the file again under the lock.
struct GuiMutation {
    const char* name;
    // Breaks the store of the row given (its file alone, where the break is the facility's).
    std::function<void(const SharedStoreRow&)> apply;
    std::function<void()> undo;
    // Whether a store whose change replaces the one before (a draft) can show it in this cell: a write
    // put on nothing loses only what an older write after a newer would keep.
    bool showsInReplacingRows = true;
};
void PrintTo(const GuiMutation& mutation, std::ostream* out) { *out << mutation.name; }

std::optional<vexa::app::InlineFileWork>& inlineFileWork() {
    static std::optional<vexa::app::InlineFileWork> installed;
    return installed;
}

const std::vector<GuiMutation>& guiMutations() {
    using vexa::platform::setSharedFileFaultForTesting;
    using vexa::platform::SharedFileFault;
    static const std::vector<GuiMutation> mutations{
        {"RunOnTheCallerThread", [](const SharedStoreRow&) { inlineFileWork().emplace(); },
         [] { inlineFileWork().reset(); }},
        {"WriteWithoutTheLock",
         [](const SharedStoreRow& row) {
             setSharedFileFaultForTesting(SharedFileFault::WriteWithoutLock, row.file());
         },
         [] { setSharedFileFaultForTesting(SharedFileFault::None); }},
        {"MergeWithoutRereading",
         [](const SharedStoreRow& row) {
             setSharedFileFaultForTesting(SharedFileFault::MergeWithoutReread, row.file());
         },
         [] { setSharedFileFaultForTesting(SharedFileFault::None); }, false},
    };
    return mutations;
}

// What a row's GUI-thread cell found: a change made on the GUI thread while another window held
// the lock, through the window's own path.
struct GuiCell {
    QString problem;          // why the cell could not run; empty when it ran
    QString failed;           // what the window threw while it made the change
    QStringList seen;         // the GUI thread's file work
    qint64 longestMs = 0;     // the longest turn
    bool heldBack = true;     // the file stayed as it was while the other window held its lock
    bool landed = false;      // the change reached the file once the other window let go
    bool keptEarlier = true;  // what the file held before is still in it then
    QString kept;             // what a fresh reader then finds
    QString torn;             // why the file did not read whole, when it did not
    bool passes(const SharedStoreRow& row) const {
        return problem.isEmpty() && failed.isEmpty() && seen.isEmpty() && longestMs <= guiTurnLimitMs(row) &&
               heldBack && landed && keptEarlier;
    }
};

std::ostream& operator<<(std::ostream& out, const GuiCell& cell) {
    if (!cell.problem.isEmpty())
        return out << "the cell did not run: " << cell.problem.toStdString();
    if (!cell.failed.isEmpty())
        out << "the window failed: " << cell.failed.toStdString() << "; ";
    return out << "the GUI thread's file work: [" << cell.seen.join(QStringLiteral("; ")).toStdString()
               << "]; its longest turn " << cell.longestMs << " ms; "
               << (cell.heldBack ? "" : "written while the other window held the lock; ") << "the change "
               << (cell.landed ? "landed" : "never landed")
               << (cell.keptEarlier ? "" : ", the earlier record lost") << " (kept "
               << cell.kept.toStdString() << ")";
}

// kept() once the cell ran: a file that does not read whole fails the cell (a broken store's doing),
// not the test on its own.
std::optional<QSet<int>> keptIn(const SharedStoreRow& row, GuiCell& cell) {
    try {
        return row.kept();
    } catch (const std::exception& error) {
        cell.torn = QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

// Makes a change of `row` on the GUI thread while another window holds the store's lock: the
// window's turns, each observed and timed on its own; the file must stay as it is while the lock is
// held, and once the holder lets go the change must land beside what the file held. `mutation`, when
// given, breaks the shared store from the window's opening to the cell's end.
GuiCell runGuiCell(const SharedStoreRow& row, const GuiMutation* mutation = nullptr) {
    GuiCell cell;
    const CaseHome home;
    if (const QString told = row.open()->write(1); !told.isEmpty()) {
        cell.problem = QStringLiteral("the first write failed: ") + told;
        return cell;
    }
    const std::optional<QSet<int>> before = keptBy(row);
    Writer holder({QString::fromLatin1(row.name), QStringLiteral("--hold-lock")});
    if (!holder.waitForLine(QStringLiteral("holding")) || !before) {
        cell.problem = QStringLiteral("no other window held the lock");
        return cell;
    }
    guiThreadWork.thread = QThread::currentThreadId();
    {
        const std::lock_guard guard(guiThreadWork.mutex);
        guiThreadWork.seen.clear();
    }
    vexa::platform::setSharedFileObserver(noteGuiThreadWork);
    struct Broken {
        const GuiMutation* mutation;
        ~Broken() {
            if (mutation)
                mutation->undo();
        }
    } broken{mutation};
    if (mutation)
        mutation->apply(row);
    // One turn, observed and timed; the window's opening and what it waits for between turns are not
    // the change.
    const auto timed = [](const std::function<void()>& turn) {
        QElapsedTimer took;
        took.start();
        guiThreadWork.counting = true;
        turn();
        guiThreadWork.counting = false;
        return took.elapsed();
    };
    // A wait for the held lock is as long at every try; a turn stretched by a busy machine is not,
    // so a change is made again, up to three times, before a long turn counts.
    std::vector<std::shared_ptr<void>> windows;
    std::vector<std::shared_ptr<GuiWindow>> guiWindows;
    try {
        for (int n = 2; n < 5; ++n) {
            cell.longestMs = 0;
            if (row.guiWindow) {
                const std::shared_ptr<GuiWindow> opened = row.guiWindow();
                guiWindows.push_back(opened);
                for (const std::function<void()>& turn : opened->turns(n)) {
                    cell.longestMs = std::max(cell.longestMs, timed(turn));
                    opened->awaitWork();
                }
            } else {
                cell.longestMs = std::max(cell.longestMs, timed([&] { windows.push_back(row.guiWrite(n)); }));
            }
            const std::lock_guard guard(guiThreadWork.mutex);
            if (!guiThreadWork.seen.isEmpty() || cell.longestMs <= guiTurnLimitMs(row))
                break;
        }
    } catch (const std::exception& error) {
        cell.failed = QString::fromUtf8(error.what());
    }
    guiThreadWork.counting = false;
    vexa::platform::setSharedFileObserver(nullptr);
    {
        const std::lock_guard guard(guiThreadWork.mutex);
        cell.seen = guiThreadWork.seen;
    }

    // A write queued behind the held lock waits for it; one that skips the lock is through at once.
    vexa::app::waitForQueuedFileWork(QDeadlineTimer(kWrittenBehindTheLockMs));
    if (const std::optional<QSet<int>> meanwhile = keptIn(row, cell))
        cell.heldBack = *meanwhile == *before;
    holder.stop();
    // A change kept behind the holder lands with the retry once it is free (a turn of the event loop).
    std::optional<QSet<int>> after;
    // A cell failed already needs no wait for the change.
    const int landingWaitMs = cell.seen.isEmpty() && cell.failed.isEmpty() ? kProcessWaitMs : 0;
    for (const QDeadlineTimer deadline(landingWaitMs);;) {
        vexa::app::waitForQueuedFileWork(QDeadlineTimer(50));
        QCoreApplication::processEvents();
        for (const std::shared_ptr<GuiWindow>& window : guiWindows)
            window->idle();
        after = keptIn(row, cell);
        if (!after || *after != *before || deadline.hasExpired())
            break;
    }
    cell.landed = after && *after != *before;
    // A change that replaces the one before (a draft) keeps nothing of it.
    cell.keptEarlier = row.replaces || (after && after->contains(*before));
    cell.kept = after ? QString::fromStdString(text(*after)) : QStringLiteral("<torn: %1>").arg(cell.torn);
    windows.clear();
    guiWindows.clear();
    vexa::app::waitForQueuedFileWork(QDeadlineTimer(kProcessWaitMs));
    return cell;
}

}  // namespace

TEST_P(SharedStoreContractTest, TheGuiThreadNeverWaitsForTheLock) {
    if (!row().guiWrite && !row().guiWindow)
        GTEST_SKIP() << "written only from worker jobs";
    const GuiCell cell = runGuiCell(row());
    std::cout << row().name << ": the GUI thread's longest turn took " << cell.longestMs
              << " ms while another window held the lock" << std::endl;
    EXPECT_TRUE(cell.passes(row())) << cell;
}

namespace {

class SharedStoreGuiCellMutationTest
    : public ::testing::TestWithParam<std::tuple<SharedStoreRow, GuiMutation>> {
protected:
    ~SharedStoreGuiCellMutationTest() override {
        vexa::app::waitForQueuedFileWork(QDeadlineTimer(kProcessWaitMs));
    }
};

}  // namespace

// Rows × mutations: each row's GUI-thread cell fails under each rule of the shared store broken.
TEST_P(SharedStoreGuiCellMutationTest, TheGuiThreadCellFails) {
    const auto& [row, mutation] = GetParam();
    if (!row.guiWrite && !row.guiWindow)
        GTEST_SKIP() << "written only from worker jobs";
    if (row.replaces && !mutation.showsInReplacingRows)
        GTEST_SKIP()
            << "each change replaces the one before: AnOlderWriterAfterANewerKeepsTheNewer is its cell";
    const GuiCell cell = runGuiCell(row, &mutation);
    std::cout << row.name << " under " << mutation.name << ": " << (cell.passes(row) ? "passes" : "fails")
              << ": " << cell << std::endl;
    EXPECT_TRUE(cell.problem.isEmpty()) << cell;
    EXPECT_FALSE(cell.passes(row)) << "the cell passed with the store mutated: " << cell;
}

INSTANTIATE_TEST_SUITE_P(Stores, SharedStoreGuiCellMutationTest,
                         ::testing::Combine(::testing::ValuesIn(sharedStoreRows()),
                                            ::testing::ValuesIn(guiMutations())),
                         [](const ::testing::TestParamInfo<std::tuple<SharedStoreRow, GuiMutation>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Stores, SharedStoreContractTest, ::testing::ValuesIn(sharedStoreRows()),
                         [](const ::testing::TestParamInfo<SharedStoreRow>& info) {
                             return std::string(info.param.name);
                         });
