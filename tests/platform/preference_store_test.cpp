#include "platform/preference_store.h"
#include "tests/support/small_disk.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace vexa::platform {
namespace {

using namespace std::chrono_literals;

std::string describe(const PreferenceValue& value) {
    return PreferenceStore::serialize({{QStringLiteral("v"), value}}).simplified().toStdString();
}

// Doubles compared bit for bit, so NaN and -0.0 count as values that must survive.
bool sameValue(const PreferenceValue& a, const PreferenceValue& b) {
    if (a.index() != b.index())
        return false;
    if (const double* x = std::get_if<double>(&a))
        return std::isnan(*x) ? std::isnan(std::get<double>(b))
                              : std::bit_cast<quint64>(*x) == std::bit_cast<quint64>(std::get<double>(b));
    return a == b;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class PreferenceStoreTest : public testing::Test {
protected:
    QStringList backups() const {
        return QDir(QFileInfo(m_path).absolutePath())
            .entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files, QDir::Name);
    }
    PreferenceMap fileContent() const { return PreferenceStore::parse(readAll(m_path)); }

    test::TestHome m_home;
    const QString m_path = m_home.configHome() + QStringLiteral("/VexaAI/preferences.json");
};

TEST_F(PreferenceStoreTest, TypedValuesRoundTripThroughTheFile) {
    const std::vector<std::pair<QString, PreferenceValue>> cases = {
        {QStringLiteral("text"), QStringLiteral("plain")},
        {QStringLiteral("empty text"), QString()},
        {QStringLiteral("unicode text"), QStringLiteral("Grüße — 日本語 😀 \"quoted\" \\ \n")},
        {QStringLiteral("on"), true},
        {QStringLiteral("off"), false},
        {QStringLiteral("int max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("int min"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("int past 2^53"), qint64(9007199254740993)},
        {QStringLiteral("whole double"), 20.0},
        {QStringLiteral("tenth"), 0.1},
        {QStringLiteral("double max"), std::numeric_limits<double>::max()},
        {QStringLiteral("denormal"), std::numeric_limits<double>::denorm_min()},
        {QStringLiteral("minus zero"), -0.0},
        {QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("-inf"), -std::numeric_limits<double>::infinity()},
        {QStringLiteral("list"), QStringList{QStringLiteral("a"), QString(), QStringLiteral("ü😀")}},
        {QStringLiteral("empty list"), QStringList()},
        {QStringLiteral("C:\\Users\\me/VexaAI:slot.1"), QStringLiteral("path-like key")},
        {QStringLiteral("ключ\\日本語/😀:x.y"), qint64(-1)},
        {QString(), QStringLiteral("empty key")},
    };

    PreferenceStore writer;  // the default file: missing so far
    EXPECT_EQ(writer.filePath(), m_path);
    EXPECT_TRUE(writer.keys().isEmpty());
    for (const auto& [key, value] : cases)
        EXPECT_TRUE(writer.setValue(key, value)) << qPrintable(key);

    const PreferenceStore reader(m_path);
    EXPECT_EQ(reader.keys().size(), qsizetype(cases.size()));
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(qPrintable(key));
        const auto stored = reader.value(key);
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(sameValue(*stored, value)) << describe(*stored);
    }
    EXPECT_EQ(reader.getInt(QStringLiteral("int past 2^53")), 9007199254740993);
    EXPECT_EQ(reader.getStringList(QStringLiteral("empty list")), QStringList());

    // Integers are strings in the file, so readers with 53-bit numbers keep them exact.
    const QJsonObject values = QJsonDocument::fromJson(readAll(m_path)).object().value("values").toObject();
    EXPECT_EQ(values.value("int past 2^53").toObject().value("value"), QStringLiteral("9007199254740993"));
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_FALSE(QFile::exists(m_path + QStringLiteral(".lock")));
}

TEST_F(PreferenceStoreTest, ValueOfAnotherTypeReadsAsNoValue) {
    PreferenceStore store(m_path);
    ASSERT_TRUE(store.setString(QStringLiteral("s"), QStringLiteral("20")));
    ASSERT_TRUE(store.setBool(QStringLiteral("b"), true));
    ASSERT_TRUE(store.setInt(QStringLiteral("i"), 20));
    ASSERT_TRUE(store.setDouble(QStringLiteral("d"), 20.0));
    ASSERT_TRUE(store.setStringList(QStringLiteral("l"), {QStringLiteral("20")}));

    struct Row {
        const char* key;
        bool string, boolean, integer, dbl, list;
    };
    const Row rows[] = {
        {"s", true, false, false, false, false},        {"b", false, true, false, false, false},
        {"i", false, false, true, true, false},  // getDouble also reads an int
        {"d", false, false, false, true, false},        {"l", false, false, false, false, true},
        {"missing", false, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const QString key = QString::fromLatin1(row.key);
        EXPECT_EQ(store.getString(key).has_value(), row.string);
        EXPECT_EQ(store.getBool(key).has_value(), row.boolean);
        EXPECT_EQ(store.getInt(key).has_value(), row.integer);
        EXPECT_EQ(store.getDouble(key).has_value(), row.dbl);
        EXPECT_EQ(store.getStringList(key).has_value(), row.list);
        EXPECT_EQ(store.containsKey(key), std::string_view(row.key) != "missing");
    }
    EXPECT_EQ(store.getDouble(QStringLiteral("i")), 20.0);
}

TEST_F(PreferenceStoreTest, ProcessesWritingAtOnceLoseNoKeys) {
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/pref_writer");
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << "build the pref_writer target: " << qPrintable(tool);
    PreferenceStore store(m_path);
    ASSERT_TRUE(store.setString(QStringLiteral("kept"), QStringLiteral("from before")));

    constexpr int kProcesses = 6;
    constexpr int kKeysEach = 100;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int n = 0; n < kProcesses; ++n) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(tool, {m_path, QStringLiteral("w%1\\a/b:c.").arg(n), QString::number(kKeysEach)});
        writers.push_back(std::move(process));
    }
    // The deadline only catches a hung writer: on a loaded machine they take what they take.
    for (auto& process : writers) {
        ASSERT_TRUE(process->waitForFinished(600000)) << "writer did not finish";
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    ASSERT_TRUE(store.reload());
    EXPECT_EQ(store.keys().size(), kProcesses * kKeysEach + 1);
    EXPECT_EQ(store.getString(QStringLiteral("kept")), QStringLiteral("from before"));
    for (int n = 0; n < kProcesses; ++n) {
        for (int i = 0; i < kKeysEach; ++i) {
            const QString key = QStringLiteral("w%1\\a/b:c.%2").arg(n).arg(i);
            ASSERT_EQ(store.getInt(key), (qint64(i) << 40) + 7) << qPrintable(key);
        }
    }
    EXPECT_TRUE(backups().isEmpty());
}

TEST_F(PreferenceStoreTest, ViewChangesOnReloadOrOwnWriteOnly) {
    PreferenceStore a(m_path);
    PreferenceStore b(m_path);
    ASSERT_TRUE(a.setString(QStringLiteral("a/1"), QStringLiteral("x")));
    EXPECT_FALSE(b.containsKey(QStringLiteral("a/1")));
    ASSERT_TRUE(b.reload());
    EXPECT_EQ(b.getString(QStringLiteral("a/1")), QStringLiteral("x"));

    ASSERT_TRUE(a.setString(QStringLiteral("a/1"), QStringLiteral("y")));
    ASSERT_TRUE(a.setInt(QStringLiteral("a/2"), 2));
    EXPECT_EQ(b.getString(QStringLiteral("a/1")), QStringLiteral("x"));
    EXPECT_FALSE(b.containsKey(QStringLiteral("a/2")));

    // b's write merges onto the file, and b's view becomes the merged file.
    ASSERT_TRUE(b.setBool(QStringLiteral("b/1"), true));
    EXPECT_EQ(b.keys(), (QStringList{QStringLiteral("a/1"), QStringLiteral("a/2"), QStringLiteral("b/1")}));
    EXPECT_EQ(b.getString(QStringLiteral("a/1")), QStringLiteral("y"));
    EXPECT_FALSE(a.containsKey(QStringLiteral("b/1")));
}

TEST_F(PreferenceStoreTest, RemoveTakesOnlyItsKeyAndStaleViewsDoNotResurrectIt) {
    {
        PreferenceStore seed(m_path);
        for (const char* key : {"k1", "k2", "k3"})
            ASSERT_TRUE(seed.setString(QString::fromLatin1(key), QStringLiteral("v")));
    }
    PreferenceStore a(m_path);
    PreferenceStore b(m_path);
    ASSERT_TRUE(b.remove(QStringLiteral("k1")));
    ASSERT_TRUE(a.setString(QStringLiteral("k4"), QStringLiteral("v")));  // a still shows k1 until now
    EXPECT_EQ(a.keys(), (QStringList{QStringLiteral("k2"), QStringLiteral("k3"), QStringLiteral("k4")}));

    ASSERT_TRUE(a.remove(QStringLiteral("k2")));
    ASSERT_TRUE(b.setString(QStringLiteral("k3"), QStringLiteral("new")));
    EXPECT_EQ(b.keys(), (QStringList{QStringLiteral("k3"), QStringLiteral("k4")}));
    EXPECT_TRUE(b.remove(QStringLiteral("never there")));
    EXPECT_EQ(fileContent().size(), 2u);
}

TEST_F(PreferenceStoreTest, DamagedFileKeepsReadableEntriesAndIsPutAsideAtOnce) {
    const PreferenceMap three = {
        {QStringLiteral("a"), QStringLiteral("one")},
        {QStringLiteral("b"), qint64(2)},
        {QStringLiteral("c"), QStringList{QStringLiteral("x"), QStringLiteral("y")}}};
    const QByteArray whole = PreferenceStore::serialize(three);
    const QByteArray good = R"("good": {"type": "string", "value": "ok"})";
    QByteArray firstEntryHit = whole;
    firstEntryHit[whole.indexOf(':', whole.indexOf("\"type\""))] = '\xff';
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList expectedKeys;
    };
    const Case cases[] = {
        {"garbage", QByteArray("\0\xff not json {", 13), {}},
        {"cut inside the last entry", whole.left(whole.indexOf("\"x\"")), {"a", "b"}},
        {"one bad byte in the first entry", firstEntryHit, {"b", "c"}},
        {"garbage after the document", whole + "\n}}garbage", {"a", "b", "c"}},
        {"array at the root", "[1, 2]", {}},
        {"values not an object", R"({"version": 1, "values": [1]})", {}},
        {"unknown version", R"({"version": 2, "values": {)" + good + "}}", {"good"}},
        {"wrong shapes and types",
         R"({"version": 1, "values": {)" + good + R"(,
            "badInt": {"type": "int", "value": "12x"},
            "overflow": {"type": "int", "value": "9223372036854775808"},
            "fraction": {"type": "int", "value": 1.5},
            "mixedList": {"type": "stringList", "value": ["a", 1]},
            "boolAsText": {"type": "bool", "value": "true"},
            "noType": {"value": "x"},
            "unknownType": {"type": "color", "value": "red"},
            "notAnObject": 5}})",
         {"good"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QFileInfo(m_path).absolutePath()).removeRecursively();
        writeAll(m_path, c.bytes);

        bool complete = true;
        PreferenceStore::parse(c.bytes, &complete);
        EXPECT_FALSE(complete);
        ManualClock clock;
        PreferenceStore store(m_path, clock);
        EXPECT_EQ(store.keys(), c.expectedKeys);
        if (store.containsKey("b")) {
            EXPECT_EQ(store.getInt("b"), 2);
        }

        // Put aside and replaced by what was read as soon as it was read, not at the next write.
        const QString copy =
            QFileInfo(m_path).absolutePath() + "/preferences.json.corrupt-20260105-090000-000";
        EXPECT_EQ(backups(), QStringList{QFileInfo(copy).fileName()});
        EXPECT_EQ(readAll(copy), c.bytes);
        PreferenceStore::parse(readAll(m_path), &complete);
        EXPECT_TRUE(complete);
        EXPECT_EQ(fileContent(), PreferenceStore::parse(c.bytes));
        EXPECT_EQ(store.takeDamagedFileCopy(), copy);
        EXPECT_EQ(store.takeDamagedFileCopy(), std::nullopt) << "told once";

        ASSERT_TRUE(store.setBool(QStringLiteral("new"), true));
        EXPECT_EQ(backups().size(), 1);
        EXPECT_EQ(store.keys(), QStringList(c.expectedKeys) << QStringLiteral("new"));

        ASSERT_TRUE(store.setBool(QStringLiteral("new"), false));  // the file is sound now
        EXPECT_EQ(backups().size(), 1);
    }
}

TEST(PreferenceStoreParseTest, DamagedBytesNeverCrashAndNeverAlterAValue) {
    const PreferenceMap original = {
        {QStringLiteral("text"), QStringLiteral("a \"quoted\" {brace} \\ text")},
        {QStringLiteral("flag"), true},
        {QStringLiteral("big"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("ratio"), 20.0},
        {QStringLiteral("inf"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("list"), QStringList{QStringLiteral("[x]"), QStringLiteral("y}")}},
    };
    const QByteArray bytes = PreferenceStore::serialize(original);
    // A cut-short file yields a subset of the entries, each with its exact value.
    for (qsizetype length = 0; length <= bytes.size(); ++length) {
        for (const auto& [key, value] : PreferenceStore::parse(bytes.left(length))) {
            ASSERT_TRUE(original.count(key)) << length;
            ASSERT_TRUE(sameValue(value, original.at(key))) << "cut at " << length << ": " << qPrintable(key);
        }
    }
    QRandomGenerator random(20260105);
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = bytes;
        for (int edits = 1 + random.bounded(3); edits > 0; --edits)
            damaged[random.bounded(damaged.size())] = char(random.bounded(256));
        PreferenceStore::parse(damaged);
    }
}

// Behind a hung holder a change is kept beside the file, not only in this window: a window closed
// meanwhile loses nothing, and the next write of another window saves it first.
TEST_F(PreferenceStoreTest, AChangeBehindAHungHolderIsKeptAndSavedByTheNextWrite) {
    ManualClock clock;
    PreferenceStore store(m_path, clock);
    ASSERT_TRUE(store.setString(QStringLiteral("before"), QStringLiteral("v")));

    auto held = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    ASSERT_TRUE(held->tryLock(0));
    takeSharedFileNotices();
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("wanted"))) << "kept, not failed";
    EXPECT_GE(clock.elapsedMs(), 5000);  // it waited for the lock, in virtual time
    EXPECT_TRUE(takeSharedFileNotices().join(u' ').contains(QStringLiteral("your change is kept")));
    EXPECT_TRUE(QFileInfo::exists(m_path + QStringLiteral(".pending"))) << "kept beside the file";
    EXPECT_EQ(store.getString(QStringLiteral("k")), QStringLiteral("wanted"));
    EXPECT_FALSE(fileContent().count(QStringLiteral("k")));
    ASSERT_TRUE(store.reload());
    EXPECT_EQ(store.getString(QStringLiteral("k")), QStringLiteral("wanted"));

    held.reset();
    ASSERT_TRUE(store.setInt(QStringLiteral("other"), 1));
    const PreferenceMap onDisk = fileContent();
    EXPECT_EQ(onDisk.size(), 3u);
    EXPECT_TRUE(sameValue(onDisk.at(QStringLiteral("k")), QStringLiteral("wanted")));
}

TEST_F(PreferenceStoreTest, WriteThatRunsOutOfSpaceKeepsTheFileAndTheChange) {
    ManualClock clock;
    PreferenceStore store(m_path, clock);
    ASSERT_TRUE(store.setString(QStringLiteral("home"), QStringLiteral("/projects/alpha")));
    const QByteArray before = readAll(m_path);
    const QString large = test::incompressibleText(8 * 1024);
    {
        const test::FileSizeLimit fullDisk(4096);
        EXPECT_FALSE(store.setString(QStringLiteral("large"), large));
    }
    // Never an empty file: that would read as a store without a project.
    EXPECT_EQ(readAll(m_path), before);
    EXPECT_EQ(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("preferences.json")});
    EXPECT_EQ(store.getString(QStringLiteral("large")), large);

    ASSERT_TRUE(store.sync());
    EXPECT_EQ(PreferenceStore(m_path, clock).getString(QStringLiteral("large")), large);
}

// Runs a hook at every pause of a writer's wait for the lock: stands in for other processes.
class HookedClock final : public Clock {
public:
    explicit HookedClock(std::function<void()> atPause) : m_atPause(std::move(atPause)) {}
    QDateTime now() const override { return m_clock.now(); }
    qint64 elapsedMs() const override { return m_clock.elapsedMs(); }
    QCoro::Task<> delay(std::chrono::milliseconds duration) override { return m_clock.delay(duration); }
    void sleep(std::chrono::milliseconds duration) override {
        m_clock.sleep(duration);
        m_atPause();
    }

private:
    ManualClock m_clock;
    std::function<void()> m_atPause;
};

TEST_F(PreferenceStoreTest, AWriterQueuedBehindOthersWaitsAsLongAsTheyGetThrough) {
    ASSERT_TRUE(PreferenceStore(m_path).setString(QStringLiteral("kept"), QStringLiteral("v")));
    auto held = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    ASSERT_TRUE(held->tryLock(0));
    // Other writers keep replacing the file for 15 s of virtual time, well past one wait,
    // then the lock comes free.
    HookedClock* clockRef = nullptr;
    HookedClock clock([&] {
        if (clockRef->elapsedMs() >= 15000) {
            held.reset();
            return;
        }
        QSaveFile other(m_path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(PreferenceStore::serialize({{QStringLiteral("kept"), QStringLiteral("v")}}));
        ASSERT_TRUE(other.commit());
    });
    clockRef = &clock;
    PreferenceStore store(m_path, clock);
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("queued")));
    EXPECT_GE(clock.elapsedMs(), 15000);
    EXPECT_EQ(fileContent().size(), 2u);
}

TEST_F(PreferenceStoreTest, SyncSavesWhatAWaitedOutWriteKept) {
    ManualClock clock;
    PreferenceStore store(m_path, clock);
    ASSERT_TRUE(store.setString(QStringLiteral("before"), QStringLiteral("v")));
    EXPECT_TRUE(store.sync());  // nothing pending
    auto held = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    ASSERT_TRUE(held->tryLock(0));
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("wanted")));
    EXPECT_FALSE(store.sync());
    held.reset();
    EXPECT_TRUE(store.sync());
    EXPECT_TRUE(sameValue(fileContent().at(QStringLiteral("k")), QStringLiteral("wanted")));
}

// Each window killed while breaking a stale lock leaves one more "<lock>.rmlock..." level;
// at the longest name the folder takes QLockFile can never break the lock again. The store
// clears them as the session index and the Bridge workbook do, at once.
TEST_F(PreferenceStoreTest, AChainOfStaleRemovalLocksNeitherBlocksAWriteNorStays) {
    ASSERT_TRUE(PreferenceStore(m_path).setString(QStringLiteral("kept"), QStringLiteral("v")));
    const QString lockPath = m_path + QStringLiteral(".lock");
    const QByteArray deadOwner = "2147480000\nvexa\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    writeAll(lockPath, deadOwner);
    QStringList chain;
    for (QString level = lockPath + QStringLiteral(".rmlock"); QFileInfo(level).fileName().size() <= 255;
         level += QStringLiteral(".rmlock")) {
        writeAll(level, deadOwner);
        chain.append(level);
    }
    ASSERT_GT(chain.size(), 30);

    ManualClock clock;
    PreferenceStore store(m_path, clock);
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("saved")));
    EXPECT_LT(clock.elapsedMs(), 1000) << "no wait for a lock nobody holds";
    EXPECT_EQ(fileContent().size(), 2u);
    for (const QString& level : chain)
        EXPECT_FALSE(QFileInfo::exists(level)) << QFileInfo(level).fileName().size();
    EXPECT_FALSE(QFileInfo::exists(lockPath));
}

// A pipe there, or one reached through a link, would block the window for good.
// Neither is read, nor replaced behind the user's back: the store says why and keeps its
// changes for a write that can go through.
TEST_F(PreferenceStoreTest, APipeOrDeviceAsTheFileIsNeitherReadNorReplaced) {
    for (const auto& c : test::kSpecialFiles) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::plantSpecialFile(m_path, c.kind));
        struct stat planted {};
        ASSERT_EQ(::lstat(QFile::encodeName(m_path).constData(), &planted), 0);
        ManualClock clock;
        auto store = test::returnsPromptly([&] { return std::make_unique<PreferenceStore>(m_path, clock); });
        EXPECT_TRUE(store->keys().isEmpty());
        EXPECT_EQ(store->takeReadFailure(), QStringLiteral("it is not a regular file"));
        EXPECT_FALSE(test::returnsPromptly([&] { return store->reload(); }));
        EXPECT_FALSE(test::returnsPromptly(
            [&] { return store->setString(QStringLiteral("k"), QStringLiteral("v")); }));
        EXPECT_EQ(store->getString(QStringLiteral("k")), QStringLiteral("v")) << "kept for a later write";
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(m_path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, planted.st_ino) << "left as it is";
        EXPECT_TRUE(backups().isEmpty());
        QFile::remove(m_path);
    }
}

TEST_F(PreferenceStoreTest, AFileLargerThanAnyTheProgramWritesIsNotRead) {
    writeAll(m_path, QByteArray(PreferenceStore::kMaxFileSize + 1, ' '));
    PreferenceStore store(m_path);
    EXPECT_EQ(store.takeReadFailure(), QStringLiteral("it is larger than 64 MB"));
    EXPECT_FALSE(store.setBool(QStringLiteral("k"), true));
    EXPECT_EQ(QFileInfo(m_path).size(), PreferenceStore::kMaxFileSize + 1);
}

// The file as this store last wrote it is not read again, and a write that changes nothing
// writes nothing; a file another process replaced is still read and merged.
TEST_F(PreferenceStoreTest, AWriteReadsTheFileOnlyWhenAnotherProcessChangedIt) {
    PreferenceStore store(m_path);
    ASSERT_TRUE(store.setString(QStringLiteral("mine"), QStringLiteral("a")));
    const auto inode = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(m_path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const auto before = inode();
    EXPECT_TRUE(store.setString(QStringLiteral("mine"), QStringLiteral("a")));
    EXPECT_TRUE(store.remove(QStringLiteral("absent")));
    EXPECT_EQ(inode(), before) << "nothing changed, nothing written";

    ASSERT_TRUE(PreferenceStore(m_path).setString(QStringLiteral("theirs"), QStringLiteral("b")));
    ASSERT_TRUE(store.setString(QStringLiteral("mine"), QStringLiteral("c")));
    EXPECT_EQ(fileContent().size(), 2u);
    EXPECT_EQ(store.getString(QStringLiteral("theirs")), QStringLiteral("b"));
}

// With a write scheduler the writing thread (a window's GUI thread) neither waits for a lock that
// another thread holds nor reads the file: it sees its values at once, and they reach the file,
// the newest of each in one write, once the lock is free.
TEST_F(PreferenceStoreTest, WritesHandedToASchedulerNeverWaitForTheLock) {
    // A pause for the lock on the test's thread is recorded; one on the worker lasts until the test
    // has freed the lock (the wait is in virtual time otherwise).
    QThread* const testThread = QThread::currentThread();
    std::atomic<bool> pausedOnTestThread{false};
    std::atomic<bool> lockHeld{false};
    HookedClock clock([&] {
        if (QThread::currentThread() == testThread)
            pausedOnTestThread = true;
        else
            test::waitUntil([&] { return !lockHeld; }, 60000, 5);
    });
    PreferenceStore store(m_path, clock);
    std::atomic<int> scheduled{0};
    store.setWriteScheduler([&](std::function<void()> flush) {
        ++scheduled;
        QThreadPool::globalInstance()->start(std::move(flush));
    });
    ASSERT_TRUE(store.setString(QStringLiteral("before"), QStringLiteral("v")));
    ASSERT_TRUE(test::waitUntil([&] { return fileContent().count(QStringLiteral("before")) == 1; }, 60000));

    // The worker lets the lock go only after the file shows its write: the test takes the lock
    // once it is free, as another window would.
    auto held = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    ASSERT_TRUE(test::waitUntil([&] { return held->tryLock(0); }, 60000));
    lockHeld = true;
    scheduled = 0;
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("first")));
    EXPECT_TRUE(store.setBool(QStringLiteral("gone"), true));
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("second")));
    EXPECT_TRUE(store.remove(QStringLiteral("gone")));
    EXPECT_TRUE(store.setInt(QStringLiteral("n"), 1));
    EXPECT_TRUE(store.reload());
    store.reloadIfChanged();
    EXPECT_EQ(store.getString(QStringLiteral("k")), QStringLiteral("second")) << "seen at once";
    EXPECT_FALSE(store.containsKey(QStringLiteral("gone")));
    EXPECT_FALSE(pausedOnTestThread) << "the writing thread waited for the lock";
    EXPECT_FALSE(fileContent().count(QStringLiteral("k")));

    held.reset();
    lockHeld = false;
    ASSERT_TRUE(test::waitUntil([&] { return fileContent().count(QStringLiteral("n")) == 1; }, 60000));
    const PreferenceMap onDisk = fileContent();
    EXPECT_TRUE(sameValue(onDisk.at(QStringLiteral("k")), QStringLiteral("second")));
    EXPECT_FALSE(onDisk.count(QStringLiteral("gone")));
    EXPECT_EQ(onDisk.size(), 3u);
    EXPECT_EQ(scheduled, 1) << "one file write for the writes of one moment";
}

// What the checking thread did to files while `checking` was set.
std::atomic<bool> checking{false};
std::atomic<int> fileWorkWhileChecking{0};
void countWhileChecking(SharedFileWork, const QString&) {
    if (checking)
        ++fileWorkWhileChecking;
}

// A window's repeated check, and its write of a value it already shows (a window saves where it is
// every second), leave even the look at the file to the scheduled work, never touching the file on
// their own thread (a stat of a file on a hung share waits as long as a read). That work reads the
// file only when another window changed it, and then writes the value this window wrote last.
TEST_F(PreferenceStoreTest, ARepeatedCheckLeavesTheFileToScheduledWork) {
    PreferenceStore store(m_path);
    ASSERT_TRUE(store.setString(QStringLiteral("mine"), QStringLiteral("a")));
    std::vector<std::function<void()>> queued;
    store.setWriteScheduler([&](std::function<void()> flush) { queued.push_back(std::move(flush)); });
    const auto check = [&] {
        setSharedFileObserver(countWhileChecking);
        fileWorkWhileChecking = 0;
        checking = true;
        store.refreshIfChanged();
        EXPECT_TRUE(store.setString(QStringLiteral("mine"), QStringLiteral("a")));
        store.refreshIfChanged();
        checking = false;
        setSharedFileObserver(nullptr);
        EXPECT_EQ(fileWorkWhileChecking, 0) << "the checking thread looked at the file";
    };
    const QByteArray before = readAll(m_path);
    check();
    ASSERT_EQ(queued.size(), 1u) << "one piece of work for the checks of one moment";
    std::exchange(queued, {}).front()();
    EXPECT_EQ(readAll(m_path), before) << "an unchanged file is neither read again nor written";

    ASSERT_TRUE(PreferenceStore(m_path).setString(QStringLiteral("theirs"), QStringLiteral("b")));
    ASSERT_TRUE(PreferenceStore(m_path).setString(QStringLiteral("mine"), QStringLiteral("z")));
    check();
    EXPECT_FALSE(store.containsKey(QStringLiteral("theirs"))) << "read on the checking thread";
    ASSERT_EQ(queued.size(), 1u);
    std::exchange(queued, {}).front()();
    EXPECT_EQ(store.getString(QStringLiteral("theirs")), QStringLiteral("b"));
    EXPECT_EQ(store.getString(QStringLiteral("mine")), QStringLiteral("a"));
    EXPECT_TRUE(sameValue(fileContent().at(QStringLiteral("mine")), QStringLiteral("a")))
        << "this window's last write stands";
}

// A process that ends with a change its write could not save (another window hangs holding the
// lock) tries once more as its store goes, but never waits the whole lock wait again: a window told
// to end must end within the exit's bound.
TEST_F(PreferenceStoreTest, AStoreThatGoesWaitsForAHungLockOnlyBriefly) {
    struct Case {
        const char* name;
        bool waitedOutBefore;  // a write this run already waited the lock out
        qint64 longestMs;
    };
    const Case cases[] = {
        {"after a write that waited it out", true, 100},
        {"with the last change still queued", false, PreferenceStore::kDestroyWait.count() + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file, and without the change the case before kept beside it.
        for (const QString& path : {m_path, m_path + QStringLiteral(".pending")})
            QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        ManualClock clock;
        auto store = std::make_unique<PreferenceStore>(m_path, clock);
        std::vector<std::function<void()>> queued;
        if (!c.waitedOutBefore)
            store->setWriteScheduler(
                [&](std::function<void()> flush) { queued.push_back(std::move(flush)); });
        QLockFile held(m_path + QStringLiteral(".lock"));
        ASSERT_TRUE(held.tryLock(0));
        store->setString(QStringLiteral("k"), QStringLiteral("v"));
        const qint64 before = clock.elapsedMs();
        store.reset();
        EXPECT_LE(clock.elapsedMs() - before, c.longestMs);
        EXPECT_FALSE(fileContent().count(QStringLiteral("k")));
        held.unlock();
        queued.clear();
    }
    // With the lock free, the last change is written as the store goes.
    ManualClock clock;
    auto store = std::make_unique<PreferenceStore>(m_path, clock);
    std::vector<std::function<void()>> queued;
    store->setWriteScheduler([&](std::function<void()> flush) { queued.push_back(std::move(flush)); });
    store->setString(QStringLiteral("last"), QStringLiteral("kept"));
    store.reset();
    EXPECT_TRUE(sameValue(fileContent().at(QStringLiteral("last")), QStringLiteral("kept")));
}

// A caller that must know the file as it is now (is the project still the one this window
// shows?) while this store's own write waits for another window's lock: the reload waits for that
// write, whose merge read the file under the lock, instead of answering from the older view.
TEST_F(PreferenceStoreTest, AReloadForTheCurrentValueWaitsForTheRunningWrite) {
    ASSERT_TRUE(PreferenceStore(m_path).setString(QStringLiteral("home"), QStringLiteral("/alpha")));
    auto held = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    ASSERT_TRUE(held->tryLock(0));
    std::atomic<bool> waiting{false};
    std::atomic<bool> go{false};
    QThread* const testThread = QThread::currentThread();
    // The write, on a worker, waits at the lock until the test lets the other window go.
    HookedClock clock([&] {
        if (QThread::currentThread() == testThread)
            return;
        waiting = true;
        if (go && held) {
            held.reset();
        }
        test::waitUntil([&] { return go.load(); }, 60000, 1);
    });
    PreferenceStore store(m_path, clock);
    store.setWriteScheduler(
        [](std::function<void()> flush) { QThreadPool::globalInstance()->start(std::move(flush)); });
    EXPECT_TRUE(store.setString(QStringLiteral("mine"), QStringLiteral("x")));
    ASSERT_TRUE(test::waitUntil([&] { return waiting.load(); }, 60000));
    // Meanwhile another window switched the project (it got through before the hang).
    {
        QSaveFile other(m_path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(PreferenceStore::serialize({{QStringLiteral("home"), QStringLiteral("/beta")}}));
        ASSERT_TRUE(other.commit());
    }
    auto answer =
        std::async(std::launch::async, [&] { return store.reloadCurrent(std::chrono::seconds(60)); });
    go = true;
    EXPECT_TRUE(answer.get());
    EXPECT_EQ(store.getString(QStringLiteral("home")), QStringLiteral("/beta"));
    EXPECT_EQ(store.getString(QStringLiteral("mine")), QStringLiteral("x"));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    EXPECT_TRUE(sameValue(fileContent().at(QStringLiteral("mine")), QStringLiteral("x")));
}

// Something in the way of the lock: every write fails and says so, told once per run, and a
// screen can still ask whether its changes are saved.
TEST_F(PreferenceStoreTest, AFolderAtTheLockIsSaidOnceAndStaysKnownUntilAWriteGetsThrough) {
    ManualClock clock;
    PreferenceStore store(m_path, clock);
    ASSERT_TRUE(QDir().mkpath(m_path + QStringLiteral(".lock")));
    EXPECT_FALSE(store.setString(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(clock.elapsedMs(), 0) << "refused, not waited for";
    EXPECT_FALSE(store.setString(QStringLiteral("b"), QStringLiteral("2")));
    const std::optional<QString> told = store.takeWriteFailure();
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->contains(QStringLiteral("a folder"))) << qPrintable(*told);
    EXPECT_FALSE(store.takeWriteFailure()) << "told once";
    EXPECT_TRUE(store.lastWriteFailed());
    EXPECT_EQ(store.writeFailure(), told);
    EXPECT_TRUE(QFileInfo(m_path + QStringLiteral(".lock")).isDir()) << "never moved aside";

    ASSERT_TRUE(QDir().rmdir(m_path + QStringLiteral(".lock")));
    EXPECT_TRUE(store.setString(QStringLiteral("c"), QStringLiteral("3")));
    EXPECT_FALSE(store.lastWriteFailed());
    EXPECT_FALSE(store.writeFailure());
    EXPECT_EQ(fileContent().size(), 3u);
}

}  // namespace
}  // namespace vexa::platform
