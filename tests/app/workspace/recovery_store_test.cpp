#include "app/workspace/recovery_store.h"

#include "app/kit/service_error.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using vexa::app::RecoveryStore;

namespace {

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
        EXPECT_EQ(RecoveryStore::writeTextIfNewer(key, QString::fromUtf8(step.text), 3, step.stamp, step.now),
                  step.written)
            << step.text;
        EXPECT_EQ(RecoveryStore::readText(key),
                  step.stored ? std::optional(QString::fromUtf8(step.stored)) : std::nullopt)
            << step.text;
    }
    EXPECT_EQ(RecoveryStore::readStamp(key), 301);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("shared.cursor.txt"), QStringLiteral("shared.stamp.txt"),
                                    QStringLiteral("shared.txt")}))
        << "no lock or temporary file is left behind";
    RecoveryStore::writeTextIfNewer(key, QStringLiteral("no caret"), std::nullopt, 400, 400);
    EXPECT_EQ(RecoveryStore::readCursor(key), std::nullopt) << "a caret belongs to its own text";
    RecoveryStore::clear(key);
    EXPECT_TRUE(files().isEmpty());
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
