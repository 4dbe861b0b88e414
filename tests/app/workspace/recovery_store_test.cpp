#include "app/workspace/recovery_store.h"

#include "app/kit/service_error.h"
#include "platform/atomic_file.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "platform/clock.h"

#include <unistd.h>

using vexa::app::RecoveryStore;

namespace {

// A stamped write as a window whose clock reads `now` makes it.
bool writeTextAt(const QString& key, const QString& text, std::optional<qint64> caret, qint64 stamp,
                 qint64 now) {
    vexa::platform::ManualClock clock(QDateTime::fromMSecsSinceEpoch(now));
    return RecoveryStore::writeTextIfNewer(key, text, caret, stamp, clock);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A crash at a chosen step of a chosen replacement: the observer throws there, so the write stops
// with what it left on disk, as a killed process would (its temporary file aside).
struct Crash {};
int crashAtReplacement = 0;
vexa::platform::ReplaceStep crashAtStep = vexa::platform::ReplaceStep::Starting;
int replacements = 0;
void crashAtTheChosenStep(vexa::platform::ReplaceStep step, const QByteArray&) {
    if (step == vexa::platform::ReplaceStep::Starting)
        ++replacements;
    if (replacements == crashAtReplacement && step == crashAtStep)
        throw Crash{};
}

class RecoveryStoreTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return folder + u'/' + name; }
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    vexa::test::TestHome home;
    const QString folder = home.dataHome() + QStringLiteral("/VexaAI/Recovery");
};

TEST_F(RecoveryStoreTest, TextAndCaretRoundTripExactly) {
    const QString texts[] = {QStringLiteral("hello"), QStringLiteral("  \r\n\t "),
                             QStringLiteral("\uFEFFstarts with a byte-order mark"),
                             QStringLiteral("日本語 😀 ٱلعربية")};
    for (const QString& text : texts) {
        RecoveryStore::writeText(QStringLiteral("chat"), text, 3);
        EXPECT_EQ(RecoveryStore::readText(QStringLiteral("chat")), text);
        EXPECT_EQ(readFile(file(QStringLiteral("chat.txt"))), text.toUtf8())
            << "UTF-8 as passed in, no BOM added";
    }
    EXPECT_EQ(readFile(file(QStringLiteral("chat.cursor.txt"))), "3");
    EXPECT_EQ(files(), (QStringList{QStringLiteral("chat.cursor.txt"), QStringLiteral("chat.txt")}))
        << "no temporary file is left behind";

    RecoveryStore::writeText(QStringLiteral("chat"), QStringLiteral("new"), -4);
    EXPECT_EQ(RecoveryStore::readCursor(QStringLiteral("chat")), -4);
}

TEST_F(RecoveryStoreTest, CaretStaysWithoutANewOneAndEmptyTextClears) {
    RecoveryStore::writeText(QStringLiteral("draft"), QStringLiteral("one"), 12);
    RecoveryStore::writeText(QStringLiteral("draft"), QStringLiteral("two"));
    EXPECT_EQ(RecoveryStore::readText(QStringLiteral("draft")), QStringLiteral("two"));
    EXPECT_EQ(RecoveryStore::readCursor(QStringLiteral("draft")), 12);

    RecoveryStore::writeText(QStringLiteral("draft"), QString(), 5);
    EXPECT_EQ(RecoveryStore::readText(QStringLiteral("draft")), std::nullopt);
    EXPECT_EQ(RecoveryStore::readCursor(QStringLiteral("draft")), std::nullopt);
    EXPECT_TRUE(files().isEmpty());

    EXPECT_NO_THROW(RecoveryStore::clear(QStringLiteral("never written")));
    EXPECT_EQ(RecoveryStore::readText(QStringLiteral("never written")), std::nullopt);
}

// Several windows write one draft: a text stamped older than the stored one never replaces it,
// unless the stored stamp lies after the writer's clock (the clock was set back since it was
// written). A cleared text keeps its stamp, so an older text cannot come back.
TEST_F(RecoveryStoreTest, AnOlderStampedTextNeverReplacesANewerOne) {
    const QString key = QStringLiteral("shared");
    const struct {
        const char* text;
        qint64 stamp;
        qint64 now;
        bool written;
        const char* stored;
    } steps[] = {
        {"first", 100, 150, true, "first"},
        {"older", 90, 150, false, "first"},
        {"same time", 100, 150, true, "same time"},
        {"newer", 200, 250, true, "newer"},
        {"clock set back", 50, 60, true, "clock set back"},
        {"", 300, 300, true, nullptr},
        {"older than the clearing", 250, 300, false, nullptr},
        {"after it", 301, 301, true, "after it"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(writeTextAt(key, QString::fromUtf8(step.text), 3, step.stamp, step.now), step.written)
            << step.text;
        EXPECT_EQ(RecoveryStore::readText(key),
                  step.stored ? std::optional(QString::fromUtf8(step.stored)) : std::nullopt)
            << step.text;
    }
    EXPECT_EQ(RecoveryStore::readStamp(key), 301);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("shared.cursor.txt"), QStringLiteral("shared.stamp.txt"),
                                    QStringLiteral("shared.txt")}))
        << "no lock or temporary file is left behind";
    writeTextAt(key, QStringLiteral("no caret"), std::nullopt, 400, 400);
    EXPECT_EQ(RecoveryStore::readCursor(key), std::nullopt) << "a caret belongs to its own text";
    RecoveryStore::clear(key);
    EXPECT_TRUE(files().isEmpty());
}

// A draft's record is three files. Whatever step of whichever file a crash stops the write at,
// the text on disk reads with its own stamp: an older draft from another window then replaces
// it only when it really is older.
TEST_F(RecoveryStoreTest, ACrashAtAnyStepNeverMakesAnOlderDraftLookNewer) {
    using vexa::platform::ReplaceStep;
    const QString key = QStringLiteral("torn");
    const ReplaceStep steps[] = {ReplaceStep::Starting, ReplaceStep::TemporaryCreated,
                                 ReplaceStep::TemporaryWritten, ReplaceStep::TemporarySynced,
                                 ReplaceStep::Renamed};
    // The record, the text and the caret: three replacements.
    for (int replacement = 1; replacement <= 3; ++replacement) {
        for (const ReplaceStep step : steps) {
            SCOPED_TRACE(testing::Message() << "replacement " << replacement << " step " << int(step));
            RecoveryStore::clear(key);
            ASSERT_TRUE(writeTextAt(key, QStringLiteral("old"), 1, 100, 100));
            replacements = 0;
            crashAtReplacement = replacement;
            crashAtStep = step;
            vexa::platform::setReplaceStepObserver(crashAtTheChosenStep);
            EXPECT_THROW(writeTextAt(key, QStringLiteral("newest"), 2, 300, 300), Crash);
            vexa::platform::setReplaceStepObserver(nullptr);

            const std::optional<RecoveryStore::Record> left = RecoveryStore::readRecord(key);
            ASSERT_TRUE(left);
            const bool newLanded = left->text == QStringLiteral("newest");
            EXPECT_EQ(left->stamp, newLanded ? 300 : 100) << left->text.toStdString();
            EXPECT_EQ(RecoveryStore::readStamp(key), left->stamp);
            EXPECT_EQ(left->caret, newLanded ? 2 : 1);
            // Another window's draft, changed between the two.
            EXPECT_EQ(writeTextAt(key, QStringLiteral("middle"), 3, 200, 400), !newLanded);
            EXPECT_EQ(RecoveryStore::readText(key),
                      newLanded ? QStringLiteral("newest") : QStringLiteral("middle"));
        }
    }
}

// A save queued long before it runs (behind another window's lock) compares with the time it
// runs: a newer draft saved meanwhile elsewhere is no clock set back, and stays.
TEST_F(RecoveryStoreTest, ALateSaveOfAnOlderChangeKeepsTheNewerDraft) {
    const QString key = QStringLiteral("late");
    vexa::platform::ManualClock clock(QDateTime::fromMSecsSinceEpoch(1000));
    ASSERT_TRUE(
        RecoveryStore::writeTextIfNewer(key, QStringLiteral("changed later elsewhere"), 0, 900, clock));
    clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(RecoveryStore::writeTextIfNewer(key, QStringLiteral("changed first here"), 0, 500, clock));
    EXPECT_EQ(RecoveryStore::readText(key), QStringLiteral("changed later elsewhere"));
}

// Old stamp files hold a bare number; a text beside a record that names neither its stamp nor
// the previous one (written by hand) counts as the oldest, and is never lost unasked.
TEST_F(RecoveryStoreTest, BareStampsAndUnknownTexts) {
    writeFile(file(QStringLiteral("bare.txt")), "from an earlier version");
    writeFile(file(QStringLiteral("bare.stamp.txt")), "250\n");
    EXPECT_EQ(RecoveryStore::readStamp(QStringLiteral("bare")), 250);
    EXPECT_FALSE(writeTextAt(QStringLiteral("bare"), QStringLiteral("older"), 0, 200, 300));
    EXPECT_TRUE(writeTextAt(QStringLiteral("bare"), QStringLiteral("newer"), 0, 260, 300));

    writeFile(file(QStringLiteral("bare.txt")), "edited by hand");
    const std::optional<RecoveryStore::Record> hand = RecoveryStore::readRecord(QStringLiteral("bare"));
    ASSERT_TRUE(hand);
    EXPECT_EQ(hand->text, QStringLiteral("edited by hand"));
    EXPECT_EQ(hand->stamp, std::nullopt);
    EXPECT_TRUE(writeTextAt(QStringLiteral("bare"), QStringLiteral("typed"), 0, 1, 300));
    EXPECT_EQ(RecoveryStore::readStamp(QStringLiteral("bare")), 1);
}

// Something other than a regular file at a draft's stamp path is refused with a word before
// anything is written, and nothing is written where a link points.
TEST_F(RecoveryStoreTest, AFolderOrLinkAtTheStampPathIsRefusedBeforeAnythingIsWritten) {
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere.txt");
    writeFile(elsewhere, "not VexaAI's");
    const std::function<bool(const QString&)> plants[] = {
        [](const QString& path) { return QDir().mkpath(path); },
        [&](const QString& path) { return QFile::link(elsewhere, path); },
    };
    for (const auto& plant : plants) {
        RecoveryStore::clear(QStringLiteral("blocked"));
        QDir(file(QStringLiteral("blocked.stamp.txt"))).removeRecursively();
        ASSERT_TRUE(writeTextAt(QStringLiteral("blocked"), QStringLiteral("newer"), 1, 500, 500));
        QFile::remove(file(QStringLiteral("blocked.stamp.txt")));
        ASSERT_TRUE(plant(file(QStringLiteral("blocked.stamp.txt"))));
        try {
            writeTextAt(QStringLiteral("blocked"), QStringLiteral("older"), 2, 100, 600);
            ADD_FAILURE() << "written past what is in the way";
        } catch (const vexa::app::FileSystemError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("blocked.stamp.txt")))
                << error.what();
        }
        EXPECT_EQ(RecoveryStore::readText(QStringLiteral("blocked")), QStringLiteral("newer"));
        EXPECT_EQ(RecoveryStore::readCursor(QStringLiteral("blocked")), 1);
        EXPECT_EQ(readFile(elsewhere), "not VexaAI's");
    }
}

// A huge file at the stamp path (a sparse one here) is never read whole: it is no record, and a
// save replaces it.
TEST_F(RecoveryStoreTest, AHugeStampFileIsNeverReadWhole) {
    writeFile(file(QStringLiteral("huge.txt")), "draft");
    {
        QFile huge(file(QStringLiteral("huge.stamp.txt")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(400) << 20));
    }
    const std::optional<RecoveryStore::Record> read = RecoveryStore::readRecord(QStringLiteral("huge"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, QStringLiteral("draft"));
    EXPECT_EQ(read->stamp, std::nullopt);
    EXPECT_EQ(RecoveryStore::readStamp(QStringLiteral("huge")), std::nullopt);
    EXPECT_TRUE(writeTextAt(QStringLiteral("huge"), QStringLiteral("saved"), 0, 10, 10));
    EXPECT_LT(QFileInfo(file(QStringLiteral("huge.stamp.txt"))).size(), 1024);
}

TEST_F(RecoveryStoreTest, KeysBecomeSafeFileNames) {
    RecoveryStore::writeText(QStringLiteral("a\\b:c d/..é"), QStringLiteral("x"), 1);
    EXPECT_EQ(files(),
              (QStringList{QStringLiteral("a_b_c_d_.._.cursor.txt"), QStringLiteral("a_b_c_d_.._.txt")}));

    // Keys that differ only in replaced characters are one entry.
    RecoveryStore::writeText(QStringLiteral("thread 1"), QStringLiteral("first"));
    RecoveryStore::writeText(QStringLiteral("thread_1"), QStringLiteral("second"));
    EXPECT_EQ(RecoveryStore::readText(QStringLiteral("thread 1")), QStringLiteral("second"));
}

TEST_F(RecoveryStoreTest, CaretFileForms) {
    const std::pair<QByteArray, std::optional<qint64>> cases[] = {
        {"  42 \n", 42},
        {"-7", -7},
        {"+8", 8},
        {"abc", std::nullopt},
        {"4 2", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        writeFile(file(QStringLiteral("k.cursor.txt")), content);
        EXPECT_EQ(RecoveryStore::readCursor(QStringLiteral("k")), expected) << content.toStdString();
    }
}

// A torn or damaged file never costs the user a draft: it reads as none and stays on disk,
// and a write interrupted before its rename leaves the previous text readable.
TEST_F(RecoveryStoreTest, DamagedFilesLoseNothing) {
    const QByteArray halfWritten = "caf\xC3";  // cut inside a two-byte character
    writeFile(file(QStringLiteral("torn.txt")), halfWritten);
    EXPECT_EQ(RecoveryStore::readText(QStringLiteral("torn")), std::nullopt);
    EXPECT_EQ(readFile(file(QStringLiteral("torn.txt"))), halfWritten);
    writeFile(file(QStringLiteral("bad.txt")), "\xFF\xFEnot UTF-8");
    EXPECT_EQ(RecoveryStore::readText(QStringLiteral("bad")), std::nullopt);

    RecoveryStore::writeText(QStringLiteral("draft"), QStringLiteral("kept"), 4);
    writeFile(file(QStringLiteral("draft.txt.tmp")), "half of a newer dra");
    EXPECT_EQ(RecoveryStore::readText(QStringLiteral("draft")), QStringLiteral("kept"));
    RecoveryStore::writeText(QStringLiteral("draft"), QStringLiteral("newer draft"));
    EXPECT_EQ(RecoveryStore::readText(QStringLiteral("draft")), QStringLiteral("newer draft"));

    // The text file's place is taken by a folder: the write fails loudly, the caret stays.
    QDir().mkpath(file(QStringLiteral("blocked.txt")));
    RecoveryStore::writeText(QStringLiteral("other"), QStringLiteral("x"), 1);
    writeFile(file(QStringLiteral("blocked.cursor.txt")), "9");
    EXPECT_THROW(RecoveryStore::writeText(QStringLiteral("blocked"), QStringLiteral("text"), 2),
                 vexa::app::FileSystemError);
    EXPECT_EQ(RecoveryStore::readText(QStringLiteral("blocked")), std::nullopt);
    EXPECT_EQ(RecoveryStore::readCursor(QStringLiteral("blocked")), 9);
}

TEST_F(RecoveryStoreTest, APipeOrDeviceReadsAsNoDraftAtOnce) {
    for (const auto& c : vexa::test::kSpecialFiles) {
        ASSERT_TRUE(vexa::test::plantSpecialFile(file(QStringLiteral("chat.txt")), c.kind)) << c.name;
        ASSERT_TRUE(vexa::test::plantSpecialFile(file(QStringLiteral("chat.cursor.txt")), c.kind)) << c.name;
        EXPECT_EQ(vexa::test::returnsPromptly([] { return RecoveryStore::readText(QStringLiteral("chat")); }),
                  std::nullopt)
            << c.name;
        EXPECT_EQ(
            vexa::test::returnsPromptly([] { return RecoveryStore::readCursor(QStringLiteral("chat")); }),
            std::nullopt)
            << c.name;
    }
}

TEST_F(RecoveryStoreTest, FallsBackToAPrivateTemporaryFolder) {
    QTemporaryDir temp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // Local application data that cannot be a folder (it lies under a file).
    writeFile(home.path() + QStringLiteral("/plain-file"), "x");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/plain-file/share")));

    RecoveryStore::writeText(QStringLiteral("chat"), QStringLiteral("draft"), 2);
    const QString fallback = QStringLiteral("%1/VexaAI-%2/Recovery").arg(temp.path()).arg(::geteuid());
    EXPECT_EQ(readFile(fallback + QStringLiteral("/chat.txt")), "draft");
    EXPECT_EQ(RecoveryStore::readCursor(QStringLiteral("chat")), 2);
    EXPECT_EQ(QFileInfo(fallback).dir().path(),
              QDir(temp.path()).filePath(QStringLiteral("VexaAI-%1").arg(::geteuid())));
    EXPECT_EQ(QFileInfo(QFileInfo(fallback).path()).permissions() & 0x0077, QFileDevice::Permissions())
        << "only the user may enter it";

    if (hadTmp)
        qputenv("TMPDIR", savedTmp);
    else
        qunsetenv("TMPDIR");
}

}  // namespace
