// What a project unpacked from someone else's archive (or a hostile user) may leave where
// VexaAI keeps the lock of a shared file: a pipe, a link to a named pipe, a dangling link, a
// folder, a file of gigabytes. No save may hang on one or spin on one: every store is kept
// through the shared file (platform/shared_file.h), which refuses each at once with a message
// that says what is in the way and leaves it where it is.

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace vexa::app;
using vexa::test::SpecialFile;

namespace {

const QString kNotSaved = QStringLiteral("<not saved>");

QString refusal(const QString& lockPath, const QString& what = QStringLiteral("a folder")) {
    return QStringLiteral("%1 is %2 where VexaAI keeps a lock file. Move it away and try again.")
        .arg(QDir::toNativeSeparators(lockPath), what);
}

// How the shared file names what it found at a lock path.
QString whatIsAt(SpecialFile kind) {
    switch (kind) {
    case SpecialFile::NamedPipe:
        return QStringLiteral("a named pipe");
    case SpecialFile::PipeLink:
    case SpecialFile::DanglingLink:
        return QStringLiteral("a link");
    case SpecialFile::EmptyFolder:
    case SpecialFile::FolderWithContent:
        return QStringLiteral("a folder");
    case SpecialFile::HugeSparseFile:
        return QStringLiteral("a file far larger than a lock file");
    }
    return {};
}

// "" when it saved, else what the user is told.
QString outcome(const std::function<void()>& save) {
    try {
        save();
        return {};
    } catch (const std::exception& error) {
        return serviceErrorText(error);
    }
}

class LockPathsTest : public ::testing::Test {
protected:
    LockPathsTest() {
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    }
    ~LockPathsTest() override { AppPreferences::resetForTesting(); }

    struct LockedFile {
        const char* name;
        QString lockPath;
        std::function<QString()> save;
        // What the user is told when the lock path holds what `refusal` names.
        std::function<QString(const QString& refusal)> told;
    };

    QList<LockedFile> lockedFiles() {
        const QString managed = project + QStringLiteral("/VexaAI");
        const QString bridgeLock = managed + QStringLiteral("/Bridge.xlsx.lock");
        const QString sessions = project + QStringLiteral("/SessionQ&A");
        const QString indexLock = sessions + QStringLiteral("/ChatGPT_Bridge.xlsx.lock");
        const QString prefsLock = AppPreferences::instance().filePath() + QStringLiteral(".lock");
        return {
            {"Bridge.xlsx", bridgeLock,
             [this] {
                 return outcome([this] {
                     ConversationTurn turn(QStringLiteral("p"), QStringLiteral("ChatGPT"),
                                           QStringLiteral("r"), {.threadNumber = 1});
                     bridge_calls::saveSession(ExcelRepository(clock), {}, {}, {}, {turn});
                 });
             },
             [](const QString& why) { return why; }},
            {"the session index", indexLock,
             [this, sessions] {
                 return outcome([this, sessions] {
                     AiSessionDocumentService(clock).save(
                         {}, sessions, QStringLiteral("Weekly review"), 7, QStringLiteral("ChatGPT"),
                         sessions + QStringLiteral("/review.docx"),
                         {ConversationTurn(QStringLiteral("p"), QStringLiteral("ChatGPT"),
                                           QStringLiteral("r"))});
                 });
             },
             [sessions](const QString& why) {
                 return QStringLiteral("The session was saved, but its index %1 could not be written: %2")
                     .arg(QDir::toNativeSeparators(sessions + QStringLiteral("/ChatGPT_Bridge.xlsx")), why);
             }},
            {"AI_Providers.xlsx", managed + QStringLiteral("/AI_Providers.xlsx.lock"),
             [this] {
                 return outcome(
                     [this] { AiProviderStore(clock).setLastProviderName(QStringLiteral("Claude")); });
             },
             [](const QString& why) { return why; }},
            {"preferences.json", prefsLock,
             [] {
                 // A value the store already holds is not written at all: each save is a change.
                 static int saves = 0;
                 return AppPreferences::instance().setString(QStringLiteral("k"), QString::number(++saves))
                            ? QString()
                            : kNotSaved;
             },
             [](const QString&) { return kNotSaved; }},
        };
    }

    vexa::test::TestHome home;
    const QString project = home.path() + QStringLiteral("/Projects/Alpha");
    vexa::platform::ManualClock clock;
};

}  // namespace

TEST_F(LockPathsTest, WhatIsNoLockFileIsRefusedAtOnceAndLeftWhereItIs) {
    for (const LockedFile& file : lockedFiles()) {
        for (const auto& c : vexa::test::kLockPathIntruders) {
            SCOPED_TRACE(std::string(file.name) + ", " + c.name);
            ASSERT_TRUE(vexa::test::plantSpecialFile(file.lockPath, c.kind));
            const QString told = vexa::test::returnsPromptly(file.save);
            const QFileInfo lock(file.lockPath);
            const QStringList asides = QDir(lock.absolutePath())
                                           .entryList({lock.fileName() + QStringLiteral(".moved-aside-*")},
                                                      QDir::AllEntries | QDir::System);
            EXPECT_EQ(told, file.told(refusal(file.lockPath, whatIsAt(c.kind))));
            EXPECT_TRUE(asides.isEmpty());
            EXPECT_TRUE(lock.exists() || lock.isSymLink()) << "left where it is";
            if (!QFile::remove(file.lockPath))
                QDir(file.lockPath).removeRecursively();
        }
    }
}
