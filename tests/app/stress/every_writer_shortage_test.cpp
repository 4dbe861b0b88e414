// Every writer of a user's file, once on a nearly full disk and once under a file-size limit
// (which makes writes fail as a full disk does, without a mount): the save is reported as a
// failure in words the user can read, and the file keeps its old bytes; where there was no
// file, none appears.

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/markup/quick_markup_dialog_state.h"
#include "app/shell/dos_batch_service.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/session_profile_service.h"
#include "app/workspace/symbolic_variable_store.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/standard_folders.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

using namespace vexa::app;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePlain(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Without the filler that takes the disk's room.
QStringList filesBeside(const QString& path) {
    QStringList files = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
    files.removeOne(QStringLiteral(".filler"));
    return files;
}

// The message of a save that failed, or none when it reported success.
std::optional<QString> failureOf(const std::function<void()>& save) {
    try {
        save();
    } catch (const ServiceError& e) {
        return e.message();
    } catch (const vexa::office::WorkbookError& e) {
        return e.message();
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> answer(QString path) { co_return path; }

enum class Shortage { FullDisk, FileSizeLimit };

struct Writer {
    const char* name;
    std::function<QString()> prepare;              // the old content, written with room; the file's path
    std::function<std::optional<QString>()> save;  // the failure's message; none on success
    QString messageStart;                          // empty for a writer that fails without a message
    qint64 freeBytes = 4096;  // room left on the full disk (lock files fit, new content does not)
    rlim_t sizeLimit = 1024;
};

class EveryWriterTest : public ::testing::TestWithParam<Shortage> {
protected:
    EveryWriterTest() { AppPreferences::resetForTesting(); }
    ~EveryWriterTest() override { AppPreferences::resetForTesting(); }

    bool fullDisk() const { return GetParam() == Shortage::FullDisk; }
    QString root() const { return fullDisk() ? disk.path() : elsewhere.path(); }
    QString at(const QString& relative) const { return QDir(root()).filePath(relative); }

    std::vector<Writer> writers();
    std::optional<QString> savePng(const QString& target);

    vexa::test::TestHome home;
    vexa::test::SmallDisk disk{256 * 1024};
    QTemporaryDir elsewhere;
    QTemporaryDir indexes;  // where the saved conversations' index goes, never short of room
    vexa::platform::ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(15, 16, 17))};
    const QString large = vexa::test::incompressibleText(16 * 1024);
    const QByteArray largeBytes = large.toLatin1();
};

// Save PNG as the user does it; its answer is the notice the editor shows.
std::optional<QString> EveryWriterTest::savePng(const QString& target) {
    QuickMarkupDialogState state;
    QuickMarkupDialogHooks hooks;
    hooks.chooseSavePath = [target](QString, QString) { return answer(target); };
    state.setHooks(hooks);
    QSignalSpy notices(&state, &QuickMarkupDialogState::noticeRequested);
    QCoro::waitFor(state.savePng());
    if (notices.size() != 1)
        return QStringLiteral("%1 notices").arg(notices.size());
    const QString notice = notices.first().first().toString();
    if (notice.startsWith(QStringLiteral("Saved ")))
        return std::nullopt;
    return notice;
}

std::vector<Writer> EveryWriterTest::writers() {
    const QString project = at(QStringLiteral("Alpha"));
    const QString png = at(QStringLiteral("photo_Marked.png"));
    const QString batch = DosBatchService::batchFile(project, 3);
    const QString workbook = at(QStringLiteral("Numbers.xlsx"));
    const QString preferences = at(QStringLiteral("config/preferences.json"));
    const QString document = at(QStringLiteral("Sessions/ChatGPT_review.docx"));
    const auto bigWorkbook = [this] {
        vexa::office::Workbook book = vexa::office::Workbook::create();
        book.createSheet(QStringLiteral("Sheet1")).appendRow({vexa::office::CellValue::text(large)});
        return book;
    };
    const auto saveSession = [this, document](const QString& prompt) {
        AiSessionDocumentService(clock).save(
            {}, indexes.path(), QStringLiteral("Review"), 7, QStringLiteral("ChatGPT"), document,
            {ConversationTurn(prompt, QStringLiteral("ChatGPT"), QStringLiteral("Noted."))});
    };
    const QString couldNotWrite = QStringLiteral("Could not write ");
    return {
        {"Save PNG of the markup editor",
         [=] {
             writePlain(png, QByteArray(50'000, 'p'));
             return png;
         },
         [=, this] { return savePng(png); }, QuickMarkupDialogState::kImageErrorPrefix + couldNotWrite},
        {"DOS batch slot rewritten under its default name",
         [=, this] {
             writePlain(batch,
                        "@echo off\r\nREM Name: BackupFiles\r\nREM Function:\r\nREM " + largeBytes + "\r\n");
             return batch;
         },
         [=] { return failureOf([&] { DosBatchService::loadEntries(project); }); }, couldNotWrite},
        {"session profile",
         [] {
             const QDir profiles(vexa::platform::StandardFolders::documents() +
                                 QStringLiteral("/VexaAI/Profiles"));
             profiles.mkpath(QStringLiteral("."));
             return profiles.filePath(QStringLiteral("Nova.txt"));
         },
         [] { return failureOf([] { SessionProfileService().save(QStringLiteral("Nova")); }); },
         couldNotWrite, 0, 8},  // the profile is a few bytes long
        {"workbook",
         [=] {
             vexa::office::Workbook::create().saveFile(workbook);
             return workbook;
         },
         [=] { return failureOf([&] { bigWorkbook().saveFile(workbook); }); },
         QStringLiteral("The workbook could not be written: ")},
        {"Bridge workbook",
         [this, project] {
             VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
             ExcelRepository(clock).ensureWorkbook();
             return QDir(project).filePath(QStringLiteral("VexaAI/") + ExcelRepository::kFileName);
         },
         [this] {
             return failureOf([this] {
                 ConversationTurn note(large, QString(), QString());
                 bridge_calls::appendNewNote(ExcelRepository(clock), {}, note, QStringLiteral("s1"));
             });
         },
         couldNotWrite},
        {"preferences",
         [this, preferences] {
             vexa::platform::PreferenceStore(preferences, clock)
                 .setString(QStringLiteral("home"), QStringLiteral("/projects/alpha"));
             return preferences;
         },
         [this, preferences]() -> std::optional<QString> {
             if (vexa::platform::PreferenceStore(preferences, clock)
                     .setString(QStringLiteral("large"), large))
                 return std::nullopt;
             return QString();  // the store answers false; its callers word the notice
         },
         QString()},
        {"JSON store (symbolic variables)",
         [] {
             SymbolicVariableStore().writeAll(
                 {{QStringLiteral("docs"), QStringLiteral("/home/docs"), SymbolicVariable::kBrowse}});
             return QDir(vexa::platform::StandardFolders::documents())
                 .filePath(QStringLiteral("VexaAI/") + SymbolicVariableStore::kFileName);
         },
         [this] {
             return failureOf([this] {
                 SymbolicVariableStore().writeAll({{QStringLiteral("big"), large, SymbolicVariable::kFile}});
             });
         },
         couldNotWrite},
        {"saved conversation (DOCX)",
         [=, this] {
             saveSession(large);
             return document;
         },
         [=, this] { return failureOf([&] { saveSession(large + large); }); }, couldNotWrite},
        {"recovery",
         [] {
             RecoveryStore::writeText(QStringLiteral("chat-draft"), QStringLiteral("the unsent draft"), 3);
             return QDir(vexa::platform::StandardFolders::localAppData())
                 .filePath(QStringLiteral("VexaAI/Recovery/chat-draft.txt"));
         },
         [this] {
             return failureOf([this] { RecoveryStore::writeText(QStringLiteral("chat-draft"), large, 5); });
         },
         couldNotWrite},
    };
}

TEST_P(EveryWriterTest, KeepsTheOldFileAndSaysWhyTheSaveFailed) {
    if (fullDisk() && !disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    // The user's folders on the short disk too: the session profile, the symbolic variables
    // and the recovery files live there.
    qputenv("HOME", QFile::encodeName(at(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(at(QStringLiteral("data"))));
    QDir().mkpath(at(QStringLiteral("home/Documents")));
    const QString reason = qt_error_string(fullDisk() ? ENOSPC : EFBIG);

    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        // Free what the earlier case filled, so this one prepares with room to spare.
        QFile::remove(disk.filePath(QStringLiteral(".filler")));
        const QString path = w.prepare();
        const QByteArray before = fileBytes(path);
        const bool existed = QFileInfo::exists(path);
        const QStringList besideBefore = filesBeside(path);

        std::optional<QString> message;
        if (fullDisk()) {
            ASSERT_GE(disk.fillLeaving(w.freeBytes), 0);
            message = w.save();
        } else {
            const vexa::test::FileSizeLimit limit(w.sizeLimit);
            message = w.save();
        }
        EXPECT_TRUE(message) << "the save reported success";
        if (message && !w.messageStart.isEmpty()) {
            EXPECT_TRUE(message->startsWith(w.messageStart)) << message->toStdString();
            EXPECT_TRUE(message->contains(reason)) << message->toStdString();
        }
        const QByteArray after = fileBytes(path);
        EXPECT_TRUE(after == before) << "the file changed from " << before.size() << " to " << after.size()
                                     << " bytes";
        EXPECT_EQ(QFileInfo::exists(path), existed);
        EXPECT_EQ(filesBeside(path), besideBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Shortages, EveryWriterTest,
                         ::testing::Values(Shortage::FullDisk, Shortage::FileSizeLimit),
                         [](const ::testing::TestParamInfo<Shortage>& info) {
                             return info.param == Shortage::FullDisk ? "FullDisk" : "FileSizeLimit";
                         });

}  // namespace
