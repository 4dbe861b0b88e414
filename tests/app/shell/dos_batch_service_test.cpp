#include "app/shell/dos_batch_service.h"

#include "app/kit/service_error.h"
#include "platform/linux/linux_shell.h"
#include "tests/app/support/recording_shell.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

using namespace vexa::app;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::platform::Counterpart;
using vexa::test::k;
using vexa::test::RecordingShell;
using vexa::test::ScriptedRunner;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The background load's failure as text; waitFor of QCoro 0.8 would not pass an exception on.
QCoro::Task<QString> backgroundFailure(QString project) {
    QString failure;
    try {
        QCoro::Task<QList<DosBatchEntry>> loading = DosBatchService::loadEntriesInBackground(project);
        co_await loading;
    } catch (const FileSystemError& e) {
        failure = e.message();
    }
    co_return failure;
}

class DosBatchServiceTest : public ::testing::Test {
protected:
    template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

    QString slotFile(int slot) const { return DosBatchService::batchFile(project, slot); }

    vexa::test::TestHome home;
    QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    QString dos = project + QStringLiteral("/VexaAI/DOS");
    ScriptedRunner runner{QStringLiteral("vexa_ai/window")};
    RecordingShell shell;
    DosBatchService service{&runner.app, &shell};

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(project)); }
};

TEST_F(DosBatchServiceTest, PathsLieInTheManagedDosFolder) {
    EXPECT_EQ(DosBatchService::dosDirectory(project), dos);
    EXPECT_EQ(DosBatchService::dosDirectory(project + QStringLiteral("/")), dos);
    EXPECT_EQ(DosBatchService::batchFile(project, 7), dos + QStringLiteral("/BatchRun7.bat"));
    EXPECT_EQ(DosBatchService::exampleFile(project), dos + QStringLiteral("/Example.bat"));
    EXPECT_EQ(DosBatchService::defaultBatchName(16), QStringLiteral("BatchRun16"));
}

TEST_F(DosBatchServiceTest, WithoutDosFolderSixteenUnconfiguredSlotsAndNothingCreated) {
    const QList<DosBatchEntry> entries = DosBatchService::loadEntries(project);
    ASSERT_EQ(entries.size(), 16);
    for (int i = 0; i < 16; ++i) {
        const DosBatchEntry& e = entries[i];
        EXPECT_EQ(e, (DosBatchEntry{i + 1, QStringLiteral("BatchRun%1").arg(i + 1), QString(), project,
                                    QString()}));
        EXPECT_FALSE(e.isConfigured());
    }
    EXPECT_FALSE(QFileInfo::exists(dos));
}

TEST_F(DosBatchServiceTest, HeaderLinesAreReadWithTheirRules) {
    struct Case {
        const char* what;
        QByteArray content;
        QString name, function, workingDirectory;
    };
    const std::vector<Case> cases{
        {"lower-case key, blanks around the value", "@echo off\r\n  rem name:   Nightly copy  \r\n",
         "Nightly copy", "", ""},
        {"no name line", "@echo off\r\nREM Function: Copy\r\n", "BatchRun1", "Copy", ""},
        {"mixed-case key, first line wins, LF and CR endings",
         "Rem NAME: First\nREM Name: Second\rREM FUNCTION:  Backs up \rREM WorkingDirectory: /srv/data\n",
         "First", "Backs up", "/srv/data"},
        {"empty working directory gives the project folder", "REM Name: A\r\nREM WorkingDirectory:\r\n", "A",
         "", ""},
        {"a name without the colon is no header", "REM Name Nightly\r\n", "BatchRun1", "", ""},
        {"UTF-8 text and a byte order mark", "\xEF\xBB\xBFREM Name: Sichern \xC3\xA4\r\n", "Sichern \u00e4",
         "", ""},
    };
    for (const Case& c : cases) {
        writeBytes(slotFile(1), c.content);
        const DosBatchEntry entry = DosBatchService::loadEntries(project).first();
        EXPECT_EQ(entry.name, c.name) << c.what;
        EXPECT_EQ(entry.function(), c.function) << c.what;
        EXPECT_EQ(entry.workingDirectory, c.workingDirectory.isEmpty() ? project : c.workingDirectory)
            << c.what;
        EXPECT_EQ(entry.batchPath, slotFile(1)) << c.what;
        EXPECT_TRUE(entry.isConfigured()) << c.what;
        EXPECT_EQ(fileBytes(slotFile(1)), c.content) << c.what << ": reading never rewrites";
    }
}

TEST_F(DosBatchServiceTest, UntouchedBackupFilesInSlotThreeBecomesBatchRun3) {
    const QByteArray untouched =
        "@echo off\r\nREM Name: backupFILES\r\nREM Function:\r\n  rem NAME: again\r\n\r\n";
    struct Case {
        const char* what;
        int slot;
        QByteArray content;
        bool renamed;
    };
    const std::vector<Case> cases{
        {"slot 3, nothing but headers", 3, untouched, true},
        {"slot 3 with LF line ends", 3, QByteArray(untouched).replace("\r\n", "\n"), true},
        {"the same file in slot 4", 4, untouched, false},
        {"slot 3 with a command line", 3, untouched + "copy a b\r\n", false},
        {"slot 3 with a function", 3, "@echo off\r\nREM Name: BackupFiles\r\nREM Function: Backs up\r\n",
         false},
    };
    for (const Case& c : cases) {
        QDir(dos).removeRecursively();
        writeBytes(slotFile(c.slot), c.content);
        const DosBatchEntry entry = DosBatchService::loadEntries(project).at(c.slot - 1);
        if (c.renamed) {
            EXPECT_EQ(entry.name, QStringLiteral("BatchRun3")) << c.what;
            const QByteArray lineEnd = c.content.contains('\r') ? "\r\n" : "\n";
            EXPECT_EQ(
                fileBytes(slotFile(3)),
                QByteArray("@echo off\r\nREM Name: BatchRun3\r\nREM Function:\r\nREM Name: BatchRun3\r\n\r\n")
                    .replace("\r\n", lineEnd))
                << c.what << ": the file keeps its line ends";
        } else {
            EXPECT_NE(entry.name, QStringLiteral("BatchRun%1").arg(c.slot)) << c.what;
            EXPECT_EQ(fileBytes(slotFile(c.slot)), c.content) << c.what;
        }
    }
}

TEST_F(DosBatchServiceTest, InvalidUtf8FailsTheWholeLoadAlsoInTheBackground) {
    writeBytes(slotFile(9), "REM Name: caf\xE9\r\n");
    EXPECT_THROW(DosBatchService::loadEntries(project), FileSystemError);
    EXPECT_EQ(await(backgroundFailure(project)),
              QStringLiteral("Could not read %1: the file is not valid UTF-8").arg(slotFile(9)));
}

TEST_F(DosBatchServiceTest, BackgroundLoadGivesTheSameEntries) {
    writeBytes(slotFile(2), "REM Name: Two\r\nREM WorkingDirectory: /srv\r\n");
    writeBytes(slotFile(16), "REM Function: Last\r\n");
    const QList<DosBatchEntry> loaded = await(DosBatchService::loadEntriesInBackground(project));
    EXPECT_EQ(loaded, DosBatchService::loadEntries(project));
    EXPECT_EQ(loaded[1].name, QStringLiteral("Two"));
    EXPECT_EQ(loaded[15].function(), QStringLiteral("Last"));
}

TEST_F(DosBatchServiceTest, EditingAnEmptySlotWritesTheTemplateOnceAndOpensIt) {
    runner.replyWith(EncodableMap{{k("success"), true}, {k("errorCode"), std::int32_t{42}}});
    EXPECT_TRUE(await(service.editBatch(7, project)));
    const QByteArray expected =
        "@echo off\nREM Name: BatchRun7\nREM Function:\nREM WorkingDirectory: " + project.toUtf8() + "\n";
    EXPECT_EQ(fileBytes(slotFile(7)), expected);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("openTextFile"));
    EXPECT_EQ(runner.argumentsOf(0), (EncodableMap{{k("filePath"), slotFile(7)}}));

    writeBytes(slotFile(7), "REM Name: Mine\r\n");
    EXPECT_TRUE(await(service.editBatch(7, project)));
    EXPECT_EQ(fileBytes(slotFile(7)), QByteArray("REM Name: Mine\r\n"));

    runner.replyWith(EncodableMap{{k("success"), std::int32_t{1}}});
    EXPECT_FALSE(await(service.editBatch(7, project))) << "only the boolean true counts";
    runner.replyNotImplemented();
    EXPECT_FALSE(await(service.editBatch(8, project)));
    EXPECT_TRUE(QFileInfo(slotFile(8)).isFile()) << "the template is written before the editor is asked";
    EXPECT_FALSE(await(service.editBatch(17, project)));
    EXPECT_FALSE(QFileInfo::exists(dos + QStringLiteral("/BatchRun17.bat")));
}

TEST_F(DosBatchServiceTest, TheExampleIsWrittenByteForByteAndNeverRewritten) {
    runner.replyWith(EncodableMap{{k("success"), true}});
    EXPECT_TRUE(await(service.openExample(project)));
    EXPECT_EQ(fileBytes(DosBatchService::exampleFile(project)),
              DosBatchService::exampleBytes(QDir::homePath()));
    EXPECT_EQ(runner.argumentsOf(0), (EncodableMap{{k("filePath"), DosBatchService::exampleFile(project)}}));

    writeBytes(DosBatchService::exampleFile(project), "edited");
    runner.replyWith(EncodableValue());
    EXPECT_FALSE(await(service.openExample(project))) << "no reply is no success";
    EXPECT_EQ(fileBytes(DosBatchService::exampleFile(project)), QByteArray("edited"));
}

// The terminal's sh runs a slot's command lines: what we write must run there as the headers say.
TEST_F(DosBatchServiceTest, TheExampleAndANewSlotAreScriptsThatShRuns) {
    const QString homeFolder = home.path();
    const QByteArray example = DosBatchService::exampleBytes(homeFolder);
    EXPECT_FALSE(example.contains('\r'));
    EXPECT_EQ(example, "@echo off\n"
                       "REM File: Example.bat\n"
                       "REM Name: DailyBackup\n"
                       "REM Function: Back up two important files\n"
                       "REM WorkingDirectory: " +
                           QDir(homeFolder).filePath(QStringLiteral("MyProject")).toUtf8() +
                           "\n"
                           "REM Edit the folders, file names and backup location as needed.\n"
                           "REM The destination directory must already exist.\n"
                           "REM Remove this example information after creating your own BAT file.\n"
                           "cd \"$HOME/MyProject\" || exit 1\n"
                           "cp ImportantFile1.docx \"$HOME/Backup/\"\n"
                           "cp ImportantFile2.xlsx \"$HOME/Backup/\"\n");
    const QByteArray slot = DosBatchService::templateBytes(project, 2);
    EXPECT_FALSE(slot.contains('\r'));

    // Both parse with their headers, and sh runs both without an error.
    writeBytes(slotFile(1), example);
    writeBytes(slotFile(2), slot);
    const QList<DosBatchEntry> entries = DosBatchService::loadEntries(project);
    EXPECT_EQ(entries[0].name, QStringLiteral("DailyBackup"));
    EXPECT_EQ(entries[0].function(), QStringLiteral("Back up two important files"));
    EXPECT_EQ(entries[1].name, QStringLiteral("BatchRun2"));
    EXPECT_EQ(entries[1].workingDirectory, project);

    QDir(homeFolder).mkpath(QStringLiteral("MyProject"));
    QDir(homeFolder).mkpath(QStringLiteral("Backup"));
    for (const char* name : {"ImportantFile1.docx", "ImportantFile2.xlsx"})
        writeBytes(QDir(homeFolder).filePath(QStringLiteral("MyProject/") + QLatin1String(name)), name);
    for (const QString& script : {slotFile(1), slotFile(2)}) {
        QProcess sh;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), homeFolder);
        sh.setProcessEnvironment(environment);
        sh.setWorkingDirectory(project);
        // What the terminal runs, without the interactive shell it stays open with.
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/true"));
        sh.setProcessEnvironment(environment);
        const auto run = vexa::platform::linux_backend::resolveCounterpart(
            vexa::platform::Counterpart::TerminalScript, script,
            [](const QString& program) { return program == QStringLiteral("xterm"); });
        ASSERT_TRUE(run);
        const QStringList command = run->arguments.mid(1);  // after xterm's -e
        sh.start(command.first(), command.mid(1));
        ASSERT_TRUE(sh.waitForFinished(30000)) << script.toStdString();
        EXPECT_EQ(sh.exitCode(), 0) << script.toStdString();
        EXPECT_EQ(sh.readAllStandardError(), QByteArray()) << script.toStdString();
    }
    EXPECT_EQ(fileBytes(QDir(homeFolder).filePath(QStringLiteral("Backup/ImportantFile2.xlsx"))),
              QByteArray("ImportantFile2.xlsx"));
}

TEST_F(DosBatchServiceTest, RunSendsTheFileAndFolderAndLeavesTheStatus) {
    writeBytes(slotFile(4),
               "REM Name: Nightly copy\r\nREM WorkingDirectory: " + home.path().toUtf8() + "\r\n");
    const DosBatchEntry nightly = DosBatchService::loadEntries(project).at(3);
    const QString path = slotFile(4);
    const QString bat = QStringLiteral(". BAT: ") + path;
    const QString couldNot = QStringLiteral("Linux could not start Nightly copy");

    struct Case {
        const char* what;
        std::function<void()> script;
        bool started;
        QString status;
    };
    const std::vector<Case> cases{
        {"started",
         [&] {
             runner.replyWith(EncodableMap{{k("success"), true}, {k("errorCode"), std::int32_t{42}}});
         },
         true,
         QStringLiteral("Started Nightly copy. BAT: ") + path + QStringLiteral(" | Working directory: ") +
             home.path()},
        {"shell error 2",
         [&] {
             runner.replyWith(EncodableMap{{k("success"), false}, {k("errorCode"), std::int32_t{2}}});
         },
         false, couldNot + QStringLiteral(" (start error 2)") + bat},
        {"integer 1 is not success",
         [&] {
             runner.replyWith(
                 EncodableMap{{k("success"), std::int32_t{1}}, {k("errorCode"), std::int64_t{42}}});
         },
         false, couldNot + QStringLiteral(" (start error 42)") + bat},
        {"no error code",
         [&] {
             runner.replyWith(EncodableMap{{k("success"), false}});
         },
         false, couldNot + QStringLiteral(" (start error null)") + bat},
        {"no reply", [&] { runner.replyWith(EncodableValue()); }, false,
         couldNot + QStringLiteral(" (start error null)") + bat},
        {"platform error with a message", [&] { runner.replyError("denied", "Access is denied."); }, false,
         couldNot + QStringLiteral(": Access is denied.") + bat},
        {"platform error without a message", [&] { runner.replyError("denied", ""); }, false,
         couldNot + QStringLiteral(": denied") + bat},
        {"runner without the method", [&] { runner.replyNotImplemented(); }, false,
         couldNot +
             QStringLiteral(": No implementation found for method runBatchFile on channel vexa_ai/window") +
             bat},
    };
    for (const Case& c : cases) {
        runner.calls.clear();
        c.script();
        EXPECT_EQ(await(service.run(nightly, project)), c.started) << c.what;
        EXPECT_EQ(service.statusMessage(), c.status) << c.what;
        ASSERT_EQ(runner.calls.size(), 1u) << c.what;
        EXPECT_EQ(runner.calls[0].method, QStringLiteral("runBatchFile"));
        EXPECT_EQ(runner.argumentsOf(0),
                  (EncodableMap{{k("batchPath"), path}, {k("workingDirectory"), home.path()}}))
            << c.what;
    }
}

TEST_F(DosBatchServiceTest, RunRefusesWhatCannotRunWithoutCallingTheRunner) {
    runner.replyWith(EncodableMap{{k("success"), true}});
    const DosBatchEntry unconfigured = DosBatchService::loadEntries(project).at(4);
    EXPECT_FALSE(await(service.run(unconfigured, project)));
    EXPECT_EQ(service.statusMessage(), QStringLiteral("BatchRun5 is not configured."));

    writeBytes(slotFile(6), "REM Name: Gone\r\n");
    const DosBatchEntry gone = DosBatchService::loadEntries(project).at(5);
    QFile::remove(slotFile(6));
    EXPECT_FALSE(await(service.run(gone, project)));
    EXPECT_EQ(service.statusMessage(), QStringLiteral("BAT file not found: ") + slotFile(6));
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(DosBatchServiceTest, WorkingDirectoryFallsBackToProjectThenToTheCreatedDosFolder) {
    runner.replyWith(EncodableMap{{k("success"), true}});
    writeBytes(slotFile(1), "REM WorkingDirectory: /no/such/folder\r\n");
    const DosBatchEntry entry = DosBatchService::loadEntries(project).first();
    EXPECT_EQ(entry.workingDirectory, QStringLiteral("/no/such/folder"));
    EXPECT_TRUE(await(service.run(entry, project)));
    EXPECT_EQ(runner.argumentsOf(0).at(k("workingDirectory")), EncodableValue(project));

    const QString missingProject = home.path() + QStringLiteral("/Projects/Gone");
    EXPECT_EQ(DosBatchService::resolveWorkingDirectory(entry, missingProject),
              missingProject + QStringLiteral("/VexaAI/DOS"));
    EXPECT_TRUE(QFileInfo(missingProject + QStringLiteral("/VexaAI/DOS")).isDir());
}

TEST_F(DosBatchServiceTest, ExplorerStartsTheFileManagerOnTheFolder) {
    EXPECT_TRUE(service.openExplorer(project));
    ASSERT_EQ(shell.starts.size(), 1);
    EXPECT_EQ(shell.starts[0].counterpart, Counterpart::FileManager);
    EXPECT_EQ(shell.starts[0].file, project);
    shell.succeeds = false;
    EXPECT_FALSE(service.openExplorer(project));
    EXPECT_FALSE(DosBatchService(nullptr).openExplorer(project));
}

}  // namespace
