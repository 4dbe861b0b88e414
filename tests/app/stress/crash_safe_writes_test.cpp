// Window processes killed (SIGKILL) inside the writes of the files a user cannot afford to
// lose: whatever is left must open, with our own readers and with independent ones
// (python-docx, openpyxl), and hold exactly what the writes finished before the kill.
//
// The recovery, session and guide writers (crash_writer) die inside a seeded random
// replacement, at each of its steps in turn: before its temporary file, with it empty, written,
// synced, or just after the rename. The temporary files they leave confirm where each kill
// landed, and every case prints how many kills landed inside a write. The Bridge writer is
// killed from outside after a random number of changes in its folder.
//
// The other stress cases of the same kind live beside their areas:
// PreferenceStoreTest.ProcessesWritingAtOnceLoseNoKeys (several processes writing different
// preference keys) and ExcelRepositoryTest.TwoProcessesSavingAtOnceKeepEveryRow (two processes
// saving turns into one Bridge workbook).

#include "app/kit/app_preferences.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/docx_document.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/project_guide_document_service.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "platform/atomic_file.h"
#include "platform/stale_leftovers.h"
#include "tests/app/tools/crash_writer_content.h"
#include "tests/support/openpyxl_reader.h"
#include "tests/support/python_docx_reader.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <array>
#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include <signal.h>

using namespace vexa::app;
using vexa::office::Workbook;
using vexa::platform::ReplaceStep;

namespace {

constexpr int kKills = 20;
constexpr int kWaitMs = 120000;  // only a guard against a hung writer

constexpr int kSteps = static_cast<int>(ReplaceStep::Renamed) + 1;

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

// The temporary files of unfinished replacements under `folder`, recursively.
QStringList temporariesUnder(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*") + QLatin1String(vexa::platform::kTemporaryFileSuffix)},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found += QFileInfo(it.next()).absoluteFilePath();
    return found;
}

// Where a writer died: in `generation`, inside the replacement of `target`, at `step`.
struct Kill {
    qint64 generation = 0;
    ReplaceStep step = ReplaceStep::Starting;
    QString target;
};

// The generation each file holds, by its path under the test's root; a file not listed must
// not exist.
using Holdings = std::map<QString, qint64>;

// The replacements of one generation in the order the writer makes them: the file, and the
// generation it holds once replaced. Given what the files held before the generation.
using Replacements = std::function<QList<std::pair<QString, qint64>>(qint64 generation, const Holdings&)>;

// Plays the replacements of generations `first` to the killed one on `files`: all of them
// before the kill, and the killed one when the kill came after its rename.
void playUntil(const Kill& kill, qint64 first, const Replacements& replacements, Holdings& files) {
    for (qint64 generation = first; generation <= kill.generation; ++generation) {
        for (const auto& [path, held] : replacements(generation, files)) {
            if (generation == kill.generation && QFileInfo(path).absoluteFilePath() == kill.target) {
                if (kill.step == ReplaceStep::Renamed)
                    files[path] = held;
                return;
            }
            files[path] = held;
        }
    }
    ADD_FAILURE() << "the writer died in a replacement it does not make: " << kill.target.toStdString();
}

QStringList pathsIn(const std::map<QString, qint64>& files) {
    QStringList paths;
    for (const auto& [path, held] : files)
        paths += path;
    return paths;
}

std::optional<qint64> heldBy(const Holdings& files, const QString& path) {
    const auto it = files.find(path);
    return it == files.end() ? std::nullopt : std::optional<qint64>(it->second);
}

// How many kills landed where, for the closing line of each case.
struct KillTally {
    int kills = 0;
    int insideWrites = 0;
    std::array<int, kSteps> byStep{};

    void print(const char* writer, const char* readers) const {
        std::cout << writer << ": " << kills << " kills, " << insideWrites
                  << " inside a write (before the temporary file " << byStep[0] << ", with it empty "
                  << byStep[1] << ", written " << byStep[2] << ", synced " << byStep[3]
                  << ", just after the rename " << byStep[4] << "); survivors read with " << readers
                  << std::endl;
    }
};

class CrashSafeWritesTest : public ::testing::Test {
protected:
    CrashSafeWritesTest() { AppPreferences::resetForTesting(); }
    ~CrashSafeWritesTest() override {
        // Standard input closed, the writer ends.
        if (crashWriter.state() != QProcess::NotRunning) {
            crashWriter.closeWriteChannel();
            EXPECT_TRUE(crashWriter.waitForFinished(kWaitMs));
        }
        AppPreferences::resetForTesting();
    }

    // Starts crash_writer for one kind of file (its arguments); it stays until the test ends.
    void startWriter(const QStringList& args) {
        crashWriter.start(tool(QStringLiteral("crash_writer")), args);
        ASSERT_TRUE(crashWriter.waitForStarted(kWaitMs)) << crashWriter.errorString().toStdString();
    }

    // Has a copy of the writer write from generation `first` until it dies at `step` of its
    // `replacement`-th replacement, and returns where it died. Checks with the temporary files
    // under `root` that the kill landed where the copy says: one new temporary file beside the
    // target between its creation and the rename, none otherwise.
    std::optional<Kill> runUntilKilled(qint64 first, int replacement, ReplaceStep step, const QString& root) {
        const QStringList before = temporariesUnder(root);
        crashWriter.write(
            QStringLiteral("%1 %2:%3\n").arg(first).arg(replacement).arg(static_cast<int>(step)).toUtf8());
        QString output;
        while (!output.contains(QLatin1String("ended "))) {
            if (!crashWriter.canReadLine() && !crashWriter.waitForReadyRead(kWaitMs)) {
                ADD_FAILURE() << "crash_writer stopped: " << output.toStdString()
                              << crashWriter.readAllStandardError().toStdString();
                return std::nullopt;
            }
            while (crashWriter.canReadLine())
                output += QString::fromUtf8(crashWriter.readLine());
        }
        const QRegularExpressionMatch marker =
            QRegularExpression(QStringLiteral("^killed ([0-9]+) ([0-9]+) (.+)$"),
                               QRegularExpression::MultilineOption)
                .match(output);
        if (!output.contains(QStringLiteral("ended by signal %1").arg(SIGKILL)) || !marker.hasMatch()) {
            ADD_FAILURE() << "crash_writer did not die inside a write: " << output.toStdString()
                          << crashWriter.readAllStandardError().toStdString();
            return std::nullopt;
        }
        const Kill kill{marker.captured(1).toLongLong(), static_cast<ReplaceStep>(marker.captured(2).toInt()),
                        marker.captured(3)};
        EXPECT_EQ(kill.step, step);
        ++tally.kills;
        ++tally.byStep[static_cast<int>(kill.step)];

        QStringList added = temporariesUnder(root);
        for (const QString& old : before)
            added.removeOne(old);
        const bool temporaryLeft = kill.step != ReplaceStep::Starting && kill.step != ReplaceStep::Renamed;
        const bool confirmed =
            temporaryLeft ? added.size() == 1 && added[0].startsWith(kill.target + u'.') : added.isEmpty();
        EXPECT_TRUE(confirmed) << "killed at step " << static_cast<int>(kill.step) << " of "
                               << kill.target.toStdString()
                               << ", new temporary files: " << added.join(QStringLiteral(", ")).toStdString();
        if (confirmed)
            ++tally.insideWrites;
        return kill;
    }

    // A replacement number that falls within the first two generations of a writer making
    // `perGeneration` replacements in each, and the steps in turn, so that every step is hit.
    int anyReplacement(int perGeneration) { return random.bounded(1, 2 * perGeneration + 1); }
    static ReplaceStep stepOfRound(int round) { return static_cast<ReplaceStep>(round % kSteps); }

    static void killWriter(QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        EXPECT_TRUE(process.waitForFinished(kWaitMs));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << process.readAllStandardError().toStdString();
    }

    vexa::test::TestHome home;
    QRandomGenerator random{20261214};
    KillTally tally;
    QProcess crashWriter;
};

TEST_F(CrashSafeWritesTest, RecoveryFileAlwaysHoldsAWholeDraft) {
    const QString key = QStringLiteral("chat-center");
    const QString folder = QDir(home.dataHome()).filePath(QStringLiteral("VexaAI/Recovery"));
    const QString text = QDir(folder).filePath(key + QStringLiteral(".txt"));
    const QString caret = QDir(folder).filePath(key + QStringLiteral(".cursor.txt"));
    // The draft is replaced first, then its caret.
    const Replacements replacements = [&](qint64 generation, const Holdings&) {
        return QList<std::pair<QString, qint64>>{{text, generation}, {caret, generation}};
    };

    ASSERT_NO_FATAL_FAILURE(startWriter({QStringLiteral("recovery"), key}));
    Holdings files;
    qint64 next = 1;
    for (int round = 0; round < kKills; ++round) {
        const std::optional<Kill> kill =
            runUntilKilled(next, anyReplacement(2), stepOfRound(round), home.path());
        ASSERT_TRUE(kill) << "round " << round;
        playUntil(*kill, next, replacements, files);

        const std::optional<qint64> draft = heldBy(files, text);
        const std::optional<QString> read = RecoveryStore::readText(key);
        EXPECT_TRUE(read == (draft ? std::optional(crash_writer::recoveryText(*draft)) : std::nullopt))
            << "after kill " << round << " the draft should be generation " << draft.value_or(0)
            << " (0: none); it begins \"" << read.value_or(QStringLiteral("<none>")).left(20).toStdString()
            << "\"";
        EXPECT_EQ(RecoveryStore::readCursor(key), heldBy(files, caret)) << "after kill " << round;
        next = kill->generation + 1;
    }
    EXPECT_EQ(tally.insideWrites, kKills);
    // Plain text: there is no other reader to ask.
    tally.print("recovery writer", "RecoveryStore");
    reportStrayFiles(home.dataHome(), {QFileInfo(text).fileName(), QFileInfo(caret).fileName()});
}

TEST_F(CrashSafeWritesTest, SessionDocumentAndItsBackupAlwaysOpenWhole) {
    const QString folder = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha/VexaAI/SessionQ&A"));
    const QString document = QDir(folder).filePath(QStringLiteral("ChatGPT_Stress.docx"));
    const QString backup = QDir(folder).filePath(QStringLiteral("ChatGPT_Stress_Backup.docx"));
    const QString index = QDir(folder).filePath(QStringLiteral("ChatGPT_Bridge.xlsx"));
    const QString survivors = QDir(home.path()).filePath(QStringLiteral("survivors"));
    ASSERT_TRUE(QDir().mkpath(survivors));
    const AiSessionDocumentService service;
    // The previous document becomes the backup, then the new one replaces it, then the index
    // lists it.
    const Replacements replacements = [&](qint64 generation, const Holdings& files) {
        QList<std::pair<QString, qint64>> order;
        if (const std::optional<qint64> previous = heldBy(files, document))
            order.append({backup, *previous});
        order.append({document, generation});
        order.append({index, generation});
        return order;
    };

    // Copies of what each kill left, with the generation each holds, for the independent readers.
    std::map<QString, qint64> documentCopies;
    std::map<QString, qint64> indexCopies;
    const auto keepCopy = [&](const QString& path, qint64 held, int round,
                              std::map<QString, qint64>& copies) {
        const QString copy =
            QDir(survivors).filePath(QStringLiteral("%1-%2").arg(round).arg(QFileInfo(path).fileName()));
        ASSERT_TRUE(QFile::copy(path, copy));
        copies[copy] = held;
    };

    ASSERT_NO_FATAL_FAILURE(startWriter({QStringLiteral("session"), document, folder}));
    Holdings files;
    qint64 next = 1;
    for (int round = 0; round < kKills; ++round) {
        const std::optional<Kill> kill =
            runUntilKilled(next, anyReplacement(3), stepOfRound(round), home.path());
        ASSERT_TRUE(kill) << "round " << round;
        playUntil(*kill, next, replacements, files);

        for (const QString& path : {document, backup}) {
            const std::optional<qint64> held = heldBy(files, path);
            ASSERT_EQ(QFileInfo::exists(path), held.has_value())
                << path.toStdString() << " after kill " << round;
            if (!held)
                continue;
            QString text;
            try {
                text = service.readDocumentText(path);
            } catch (const std::exception& e) {
                FAIL() << path.toStdString() << " does not open after kill " << round << ": " << e.what();
            }
            EXPECT_EQ(generationIn(text, QStringLiteral("prompt of generation")), held) << path.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("end of generation %1").arg(*held)))
                << path.toStdString() << " is not one whole version after kill " << round;
            keepCopy(path, *held, round, documentCopies);
        }
        const std::optional<qint64> listed = heldBy(files, index);
        ASSERT_EQ(QFileInfo::exists(index), listed.has_value()) << "after kill " << round;
        if (listed) {
            try {
                const Workbook workbook = Workbook::openFile(index);
                const vexa::office::Sheet* sheet = workbook.sheet(AiSessionDocumentService::kIndexSheetName);
                ASSERT_TRUE(sheet);
                ASSERT_EQ(sheet->rowCount(), 2);
                EXPECT_EQ(sheet->cell(0, 1).toInteger(), *listed) << "after kill " << round;
            } catch (const vexa::office::WorkbookError& e) {
                FAIL() << "index unreadable after kill " << round << ": " << e.what();
            }
            keepCopy(index, *listed, round, indexCopies);
        }
        next = kill->generation + 1;
    }
    EXPECT_EQ(tally.insideWrites, kKills);
    reportStrayFiles(
        folder, {QFileInfo(document).fileName(), QFileInfo(backup).fileName(), QFileInfo(index).fileName()});

    if (!vexa::test::pythonCanImport(QStringLiteral("docx, openpyxl"))) {
        tally.print("session writer", "AiSessionDocumentService and our workbook reader");
        GTEST_SKIP() << "/usr/bin/python3 lacks python-docx or openpyxl (python3-docx, python3-openpyxl)";
    }
    const std::optional<QJsonObject> documents =
        vexa::test::readDocumentsWithPythonDocx(pathsIn(documentCopies));
    ASSERT_TRUE(documents);
    for (const auto& [copy, held] : documentCopies) {
        const QJsonObject read = documents->value(copy).toObject();
        QStringList paragraphs;
        for (const QJsonValue& paragraph : read.value(QStringLiteral("paragraphs")).toArray())
            paragraphs += paragraph.toString();
        const QString text = paragraphs.join(u'\n');
        EXPECT_TRUE(text.contains(crash_writer::sessionPrompt(held)) &&
                    text.contains(QStringLiteral("end of generation %1").arg(held)))
            << "python-docx: " << copy.toStdString() << " "
            << read.value(QStringLiteral("error")).toString().toStdString();
    }
    const std::optional<QJsonObject> indexes = vexa::test::readWorkbooksWithOpenpyxl(pathsIn(indexCopies));
    ASSERT_TRUE(indexes);
    for (const auto& [copy, held] : indexCopies) {
        const QJsonObject read = indexes->value(copy).toObject();
        const QJsonArray rows = read.value(AiSessionDocumentService::kIndexSheetName).toArray();
        EXPECT_TRUE(rows.size() == 2 &&
                    rows[1].toArray().first().toObject().value(QStringLiteral("i")) == held)
            << "openpyxl: " << copy.toStdString() << " "
            << QJsonDocument(read).toJson().left(400).toStdString();
    }
    tally.print("session writer", "AiSessionDocumentService, our workbook reader, python-docx and openpyxl");
}

TEST_F(CrashSafeWritesTest, ProjectGuideRepairNeverLosesTheUsersFileOrLeavesATornGuide) {
    const QString projects = QDir(home.path()).filePath(QStringLiteral("Projects"));
    const QString guideName = ProjectGuideDocumentService::kGuideFileName;
    const QString backupName = QStringLiteral("VexaAI Project Guide (Unreadable Backup).docx");
    const auto guideOf = [&](qint64 generation) {
        return QDir(crash_writer::guideProject(projects, generation)).filePath(guideName);
    };
    // Each generation is a new project holding the user's file where the guide belongs: the
    // file is moved aside, then the guide is written (the only replacement of the service).
    const Replacements replacements = [&](qint64 generation, const Holdings&) {
        return QList<std::pair<QString, qint64>>{{guideOf(generation), generation}};
    };

    ASSERT_NO_FATAL_FAILURE(startWriter({QStringLiteral("guide"), projects}));
    Holdings files;
    qint64 next = 1;
    for (int round = 0; round < kKills; ++round) {
        const std::optional<Kill> kill =
            runUntilKilled(next, anyReplacement(1), stepOfRound(round), home.path());
        ASSERT_TRUE(kill) << "round " << round;
        playUntil(*kill, next, replacements, files);

        for (qint64 generation = next; generation <= kill->generation; ++generation) {
            const QString guide = guideOf(generation);
            // The guide is whole where it was written, and nothing where the kill came first.
            const bool written = heldBy(files, guide).has_value();
            EXPECT_EQ(QFileInfo::exists(guide), written) << guide.toStdString() << " after kill " << round;
            if (written) {
                EXPECT_TRUE(ProjectGuideDocumentService::isReadablePackage(guide)) << guide.toStdString();
                EXPECT_TRUE(DocxDocument::readText(guide).startsWith(
                    QStringLiteral("p%1 \u2014 VexaAI Project Guide").arg(generation)))
                    << guide.toStdString();
            }
            // The user's file moved aside whole, before the guide's write began.
            const QString backup =
                QDir(crash_writer::guideProject(projects, generation)).filePath(backupName);
            EXPECT_EQ(fileBytes(backup), crash_writer::userFile(generation))
                << backup.toStdString() << " after kill " << round;
        }
        // The interrupted project is left as it is; the next writer takes a fresh one.
        next = kill->generation + 1;
    }
    EXPECT_EQ(tally.insideWrites, kKills);
    reportStrayFiles(projects, {guideName, backupName});

    if (!vexa::test::havePythonDocx()) {
        tally.print("guide writer", "ProjectGuideDocumentService and DocxDocument");
        GTEST_SKIP() << "/usr/bin/python3 has no python-docx (Debian package python3-docx)";
    }
    const std::optional<QJsonObject> read = vexa::test::readDocumentsWithPythonDocx(pathsIn(files));
    ASSERT_TRUE(read);
    for (const auto& [guide, generation] : files) {
        const QJsonObject document = read->value(guide).toObject();
        EXPECT_EQ(document.value(QStringLiteral("paragraphs")).toArray().first().toString(),
                  QStringLiteral("p%1 \u2014 VexaAI Project Guide").arg(generation))
            << "python-docx: " << guide.toStdString() << " "
            << document.value(QStringLiteral("error")).toString().toStdString();
    }
    tally.print("guide writer", "ProjectGuideDocumentService, DocxDocument and python-docx");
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
        const QStringList before = temporariesUnder(managed);
        while (changes.size() < events)
            ASSERT_TRUE(changes.wait(kWaitMs)) << "bridge_writer made no progress";
        const qint64 pid = writer.processId();
        killWriter(writer);
        // Inside a save when the lock still names the killed writer or its temporary file is left.
        QStringList added = temporariesUnder(managed);
        for (const QString& old : before)
            added.removeOne(old);
        const bool lockHeld =
            fileBytes(bridge + QStringLiteral(".lock")).split('\n').value(0).toLongLong() == pid;
        ++tally.kills;
        if (lockHeld || !added.isEmpty())
            ++tally.insideWrites;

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
    std::cout << "rows saved across " << kKills << " kills: " << saved << "; Bridge writer: " << tally.kills
              << " kills, " << tally.insideWrites << " inside a save" << std::endl;
    reportStrayFiles(managed, {ExcelRepository::kFileName});
}

}  // namespace
