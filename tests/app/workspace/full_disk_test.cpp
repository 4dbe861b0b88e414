// What each kind of file the program saves does when the disk is nearly full: the save fails
// with a plain message and the file on disk keeps its old content (never an empty file).

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/project_guide_document_service.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace vexa::app;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kNoSpace = qt_error_string(ENOSPC);

// The message of a save that failed, or nothing when it succeeded.
std::optional<QString> failureOf(const std::function<void()>& save) {
    try {
        save();
    } catch (const ServiceError& e) {
        return e.message();
    }
    return std::nullopt;
}

class FullDiskTest : public ::testing::Test {
protected:
    FullDiskTest() { AppPreferences::resetForTesting(); }
    ~FullDiskTest() override { AppPreferences::resetForTesting(); }

    // Selects a project whose folder is on the small disk, lets `ensure` make `fileName` in it
    // and answers its path.
    QString makeInProjectOnDisk(const QString& fileName, const std::function<void()>& ensure) {
        VexaHomeService().setHomePath(disk.filePath(QStringLiteral("Alpha")), QStringLiteral("Alpha"));
        ensure();
        return disk.filePath(QStringLiteral("Alpha/VexaAI/") + fileName);
    }

    vexa::test::TestHome home;
    vexa::test::SmallDisk disk;
    vexa::platform::ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(15, 16, 17))};
    const QString large = vexa::test::incompressibleText(8 * 1024);
};

TEST_F(FullDiskTest, EachSavedFileKeepsItsContentWhenTheDiskIsFull) {
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();

    struct Case {
        const char* name;
        std::function<QString()> prepare;              // makes the file while there is room; returns its path
        std::function<std::optional<QString>()> save;  // a larger save; its message when it fails
        const char* messageStart;                      // "" when the save fails without a message
        qint64 freeBytes = 4096;                       // room for lock files, not for the new content
    };
    ExcelRepository bridge(clock);
    AiProviderStore providers(clock);
    const AiSessionDocumentService sessions(clock);
    const ProjectGuideDocumentService guide(clock);
    QTemporaryDir elsewhere;
    const QString sessionDocument = QDir(elsewhere.path()).filePath(QStringLiteral("ChatGPT_review.docx"));
    const QString indexFolder = disk.filePath(QStringLiteral("Sessions"));
    const QString preferencesFile = disk.filePath(QStringLiteral("VexaAI/preferences.json"));
    const QList<ConversationTurn> turns{ConversationTurn(QStringLiteral("p"), QStringLiteral("ChatGPT"), {})};
    const auto saveSession = [&](const QString& chatName) {
        sessions.save({}, indexFolder, chatName, 7, QStringLiteral("ChatGPT"), sessionDocument, turns);
    };

    const Case cases[] = {
        {"Bridge workbook",
         [&] { return makeInProjectOnDisk(ExcelRepository::kFileName, [&] { bridge.ensureWorkbook(); }); },
         [&] {
             return failureOf([&] {
                 ConversationTurn note(large, QString(), QString());
                 bridge_calls::appendNewNote(bridge, {}, note, QStringLiteral("s1"));
             });
         },
         "Could not write"},
        {"provider workbook",
         [&] { return makeInProjectOnDisk(AiProviderStore::kFileName, [&] { providers.ensureWorkbook(); }); },
         [&] {
             return failureOf([&] {
                 providers.recordMemory(QStringLiteral("ChatGPT"), large, QStringLiteral("Chromium"), {}, {},
                                        {});
             });
         },
         "Could not write"},
        {"saved conversations index",
         [&] {
             saveSession(QStringLiteral("Weekly review"));
             return QDir(indexFolder).filePath(QStringLiteral("ChatGPT_Bridge.xlsx"));
         },
         [&] { return failureOf([&] { saveSession(large); }); }, "Could not write"},
        {"project guide",
         [&] {
             QDir().mkpath(disk.filePath(QStringLiteral("Beta")));
             return disk.filePath(QStringLiteral("Beta/") + ProjectGuideDocumentService::kGuideFileName);
         },
         [&] { return failureOf([&] { guide.ensure(disk.filePath(QStringLiteral("Beta"))); }); },
         "Could not write", 0},  // a new guide is smaller than one page of the disk
        {"preferences",
         [&] {
             vexa::platform::PreferenceStore(preferencesFile, clock)
                 .setString(QStringLiteral("home"), QStringLiteral("/projects/alpha"));
             return preferencesFile;
         },
         [&]() -> std::optional<QString> {
             vexa::platform::PreferenceStore store(preferencesFile, clock);
             if (store.setString(QStringLiteral("large"), large))
                 return std::nullopt;
             return QString();
         },
         ""},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Free what the earlier case filled, so this one prepares with room to spare.
        QFile::remove(disk.filePath(QStringLiteral(".filler")));
        const QString path = c.prepare();
        const QByteArray before = fileBytes(path);
        const QStringList folderBefore = QDir(QFileInfo(path).path()).entryList(QDir::Files);
        ASSERT_GE(disk.fillLeaving(c.freeBytes), 0);

        const std::optional<QString> message = c.save();
        EXPECT_TRUE(message) << "the save reported success";
        if (message && *c.messageStart) {  // the preference store answers false, without a message
            EXPECT_TRUE(message->startsWith(QLatin1String(c.messageStart))) << message->toStdString();
            EXPECT_TRUE(message->contains(kNoSpace)) << message->toStdString();
        }
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(QFileInfo::exists(path), !before.isEmpty());
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), folderBefore);
    }
    // A store that reads the preferences afresh still finds the project.
    EXPECT_EQ(vexa::platform::PreferenceStore(preferencesFile, clock).getString(QStringLiteral("home")),
              QStringLiteral("/projects/alpha"));
}

}  // namespace
