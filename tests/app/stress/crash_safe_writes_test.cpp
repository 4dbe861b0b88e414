// Window processes killed (SIGKILL) at random moments while they write the files a user cannot
// afford to lose: whatever is left must open with our own reader and hold either the previous
// or the new content, whole. Each writer runs in its own process (tests/app/tools), is killed
// after a seeded random number of finished writes, at whatever point of the next write it has
// reached, and is then started again where the files on disk say it stopped.
//
// The other stress cases of the same kind live beside their areas:
// PreferenceStoreTest.ProcessesWritingAtOnceLoseNoKeys (several processes writing different
// preference keys) and ExcelRepositoryTest.TwoProcessesSavingAtOnceKeepEveryRow (two processes
// saving turns into one Bridge workbook).

#include "app/workspace/ai_session_document_service.h"
#include "app/kit/app_preferences.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/project_guide_document_service.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "tests/app/tools/crash_writer_content.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <csignal>
#include <iostream>
#include <optional>

#include <signal.h>

using namespace vexa::app;
using vexa::office::Workbook;

namespace {

constexpr int kKills = 20;
constexpr int kWaitMs = 120000;  // only a guard against a hung writer

QString tool(const QString& name) { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name; }

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The generation number in `text` after `prefix`, e.g. "generation 12".
std::optional<qint64> generationIn(const QString& text, const QString& prefix) {
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::escape(prefix) + QStringLiteral(" ([0-9]+)")).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

// Files in `folder` (recursively) that none of our readers asked for: what kills left behind.
QStringList strayFiles(const QString& folder, const QStringList& expectedNames) {
    QStringList stray;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir())
            stray += strayFiles(info.filePath(), expectedNames);
        else if (!expectedNames.contains(info.fileName()))
            stray += info.fileName();
    }
    return stray;
}

// Reported, not asserted: a leftover lock or temporary file costs no data.
void reportStrayFiles(const QString& folder, const QStringList& expectedNames) {
    std::cout << "left beside the files after " << kKills
              << " kills: " << strayFiles(folder, expectedNames).join(QStringLiteral(", ")).toStdString()
              << std::endl;
}

class CrashSafeWritesTest : public ::testing::Test {
protected:
    CrashSafeWritesTest() { AppPreferences::resetForTesting(); }
    ~CrashSafeWritesTest() override { AppPreferences::resetForTesting(); }

    // Starts crash_writer, lets it finish a random number (1 to 3) of generations and kills it.
    // Returns the last generation it reported.
    qint64 runAndKill(const QStringList& args) {
        QProcess writer;
        writer.start(tool(QStringLiteral("crash_writer")), args);
        const int finished = random.bounded(1, 4);
        qint64 last = -1;
        for (int seen = 0; seen < finished;) {
            if (!writer.canReadLine() && !writer.waitForReadyRead(kWaitMs)) {
                ADD_FAILURE() << "crash_writer stopped: " << writer.readAllStandardError().toStdString();
                return last;
            }
            while (seen < finished && writer.canReadLine()) {
                last = writer.readLine().trimmed().toLongLong();
                ++seen;
            }
        }
        killWriter(writer);
        return last;
    }

    static void killWriter(QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        EXPECT_TRUE(process.waitForFinished(kWaitMs));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << process.readAllStandardError().toStdString();
    }

    vexa::test::TestHome home;
    QRandomGenerator random{20261214};
};

TEST_F(CrashSafeWritesTest, RecoveryFileAlwaysHoldsAWholeDraft) {
    const QString key = QStringLiteral("chat-center");
    qint64 next = 1;
    for (int round = 0; round < kKills; ++round) {
        const qint64 reported = runAndKill({QStringLiteral("recovery"), QString::number(next), key});
        const std::optional<QString> text = RecoveryStore::readText(key);
        ASSERT_TRUE(text) << "after kill " << round;
        const std::optional<qint64> generation = generationIn(*text, QStringLiteral("generation"));
        ASSERT_TRUE(generation) << "after kill " << round;
        EXPECT_GE(*generation, reported);
        EXPECT_EQ(*text, crash_writer::recoveryText(*generation)) << "a torn draft after kill " << round;
        // The caret is written after its text, so it may still be the previous one.
        const std::optional<qint64> caret = RecoveryStore::readCursor(key);
        if (*generation > 1) {
            ASSERT_TRUE(caret) << "after kill " << round;
        }
        if (caret) {
            EXPECT_TRUE(*caret == *generation || *caret == *generation - 1)
                << *caret << " for " << *generation;
        }
        next = *generation + 1;
    }
    reportStrayFiles(home.dataHome(), {key + QStringLiteral(".txt"), key + QStringLiteral(".cursor.txt")});
}

TEST_F(CrashSafeWritesTest, SessionDocumentAndItsBackupAlwaysOpenWhole) {
    const QString folder = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha/VexaAI/SessionQ&A"));
    const QString document = QDir(folder).filePath(QStringLiteral("ChatGPT_Stress.docx"));
    const QString backup = QDir(folder).filePath(QStringLiteral("ChatGPT_Stress_Backup.docx"));
    const QString index = QDir(folder).filePath(QStringLiteral("ChatGPT_Bridge.xlsx"));
    const AiSessionDocumentService service;

    // The generation a document holds, read whole with our reader; none when it does not open.
    const auto generationOf = [&](const QString& path) -> std::optional<qint64> {
        QString text;
        try {
            text = service.readDocumentText(path);
        } catch (const std::exception& e) {
            ADD_FAILURE() << path.toStdString() << " does not open: " << e.what();
            return std::nullopt;
        }
        const std::optional<qint64> generation = generationIn(text, QStringLiteral("prompt of generation"));
        if (!generation || !text.contains(QStringLiteral("end of generation %1").arg(*generation))) {
            ADD_FAILURE() << path.toStdString() << " is not one whole version";
            return std::nullopt;
        }
        return generation;
    };

    qint64 next = 1;
    for (int round = 0; round < kKills; ++round) {
        const qint64 reported =
            runAndKill({QStringLiteral("session"), QString::number(next), document, folder});
        ASSERT_TRUE(QFileInfo::exists(document)) << "after kill " << round;
        const std::optional<qint64> generation = generationOf(document);
        ASSERT_TRUE(generation) << "after kill " << round;
        EXPECT_GE(*generation, reported);
        // The backup is the version before, or already the current one when the kill came
        // between taking the backup and replacing the document.
        if (*generation > 1) {
            const std::optional<qint64> previous = generationOf(backup);
            ASSERT_TRUE(previous) << "after kill " << round;
            EXPECT_TRUE(*previous == *generation || *previous == *generation - 1);
        }
        // The index is written last and names the document's chat number.
        if (QFileInfo::exists(index)) {
            try {
                const Workbook workbook = Workbook::openFile(index);
                const vexa::office::Sheet* sheet = workbook.sheet(AiSessionDocumentService::kIndexSheetName);
                ASSERT_TRUE(sheet);
                ASSERT_EQ(sheet->rowCount(), 2);
                const qint64 listed = sheet->cell(0, 1).toInteger();
                EXPECT_TRUE(listed == *generation || listed == *generation - 1)
                    << listed << " for " << *generation;
            } catch (const vexa::office::WorkbookError& e) {
                ADD_FAILURE() << "index unreadable after kill " << round << ": " << e.what();
            }
        } else {
            EXPECT_EQ(*generation, 1);
        }
        next = *generation + 1;
    }
    reportStrayFiles(
        folder, {QFileInfo(document).fileName(), QFileInfo(backup).fileName(), QFileInfo(index).fileName()});
}

TEST_F(CrashSafeWritesTest, ProjectGuideRepairNeverLosesTheUsersFileOrLeavesATornGuide) {
    const QString projects = QDir(home.path()).filePath(QStringLiteral("Projects"));
    const QString guideName = ProjectGuideDocumentService::kGuideFileName;
    const QString backupName = QStringLiteral("VexaAI Project Guide (Unreadable Backup).docx");

    qint64 next = 1;
    for (int round = 0; round < kKills; ++round) {
        const qint64 reported = runAndKill({QStringLiteral("guide"), QString::number(next), projects});
        // Every project so far, including the one the kill interrupted.
        for (qint64 generation = next; generation <= reported + 1; ++generation) {
            const QDir project(crash_writer::guideProject(projects, generation));
            const QString guide = project.filePath(guideName);
            const QString backup = project.filePath(backupName);
            const bool guideReadable = ProjectGuideDocumentService::isReadablePackage(guide);
            // The guide is the user's file still, a whole new guide, or not written yet.
            if (QFileInfo::exists(guide)) {
                EXPECT_TRUE(guideReadable || fileBytes(guide) == crash_writer::userFile(generation))
                    << guide.toStdString() << " torn after kill " << round;
            }
            // The user's file moved aside is whole, and it is there once a guide replaced it.
            if (QFileInfo::exists(backup) || guideReadable) {
                EXPECT_EQ(fileBytes(backup), crash_writer::userFile(generation))
                    << backup.toStdString() << " after kill " << round;
            }
            if (generation <= reported) {
                EXPECT_TRUE(guideReadable) << guide.toStdString();
            }
        }
        // The interrupted project is left as it is; the next writer takes a fresh one.
        next = reported + 2;
    }
    reportStrayFiles(projects, {guideName, backupName});
}

// bridge_writer (the second process of the Bridge workbook's two-process test) saves numbered
// turns; it is killed after a random number of changes in the managed folder.
TEST_F(CrashSafeWritesTest, BridgeWorkbookAlwaysOpensWithEveryFinishedRow) {
    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    ExcelRepository repository;
    repository.ensureWorkbook();
    const QString managed = QDir(project).filePath(QStringLiteral("VexaAI"));
    const QString bridge = QDir(managed).filePath(ExcelRepository::kFileName);

    qint64 saved = 0;
    for (int round = 0; round < kKills; ++round) {
        QFileSystemWatcher watcher({managed});
        QSignalSpy changes(&watcher, &QFileSystemWatcher::directoryChanged);
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(tool(QStringLiteral("bridge_writer")),
                     {QStringLiteral("turns"), QStringLiteral("1000"), QString::number(saved + 1),
                      QStringLiteral("1"), QStringLiteral("kill%1").arg(round)});
        ASSERT_TRUE(writer.waitForReadyRead(kWaitMs));
        ASSERT_EQ(writer.readLine().trimmed(), QByteArray("ready"));
        writer.write("go\n");
        ASSERT_TRUE(writer.waitForBytesWritten(kWaitMs));
        // Each save takes the lock, writes a temporary file, renames it and frees the lock.
        const int events = random.bounded(1, 13);
        while (changes.size() < events)
            ASSERT_TRUE(changes.wait(kWaitMs)) << "bridge_writer made no progress";
        killWriter(writer);

        try {
            Workbook::openFile(bridge);
        } catch (const vexa::office::WorkbookError& e) {
            FAIL() << "Bridge.xlsx unreadable after kill " << round << ": " << e.what();
        }
        const QList<SavedTurn> turns = repository.readAll();
        ASSERT_GE(turns.size(), saved) << "rows lost after kill " << round;
        for (int i = 0; i < turns.size(); ++i)
            ASSERT_EQ(turns[i].threadNumber, i + 1) << "after kill " << round;
        saved = turns.size();
        EXPECT_TRUE(QDir(managed).entryList({QStringLiteral("Bridge_Backup*")}, QDir::Files).isEmpty())
            << "the workbook was taken for damaged after kill " << round;
    }
    EXPECT_GT(saved, 0);
    std::cout << "rows saved across " << kKills << " kills: " << saved << std::endl;
    reportStrayFiles(managed, {ExcelRepository::kFileName});
}

}  // namespace
