#include "app/chat/chat_send_records.h"
#include "app/chat/chat_trace_controller.h"

#include "app/kit/file_work_queue.h"
#include "app/writing/vsmart_input_service.h"
#include "platform/clock.h"
#include "platform/shared_file.h"
#include "tests/support/caller_thread_file_work.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <optional>

using namespace vexa::app;

// A screen gone before its prompt was delivered still has the prompt's phrases learned, and the
// GUI thread that hands them over never waits for another window's lock on the phrase workbook.
TEST(ChatSendRecordsTest, PhrasesLearnedWithoutAScreenNeverHoldTheCaller) {
    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    const std::optional<QString> workbook = VSmartInputService(clock).frequencyFile();
    ASSERT_TRUE(workbook);
    const vexa::platform::SharedFile shared(*workbook, 1 << 20);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(shared.path()).absolutePath()));
    vexa::platform::SharedFileLock otherWindow(shared.lockPath());
    ASSERT_EQ(otherWindow.tryOnce(), vexa::platform::SharedFileLock::Try::Locked);

    const ChatSendRecords::Phrases phrases{QStringLiteral("Please review the attached draft"),
                                           QStringLiteral("English")};
    ChatSendRecords records(QStringLiteral("no traffic"), FileWork::OnWorkerThread, clock, nullptr, phrases);
    {
        const vexa::test::CallerThreadFileWork guiThread;
        records.learnWithoutScreen(phrases);
        EXPECT_EQ(guiThread.done(), 0) << "the GUI thread waited for the held lock or read the workbook";
    }
    EXPECT_FALSE(QFileInfo::exists(*workbook));

    otherWindow.release();
    ASSERT_TRUE(waitForQueuedFileWork(QDeadlineTimer(30000)));
    QStringList learned;
    for (const PhraseFrequency& phrase : VSmartInputService(clock).learnedPhrases())
        learned.append(phrase.phrase);
    EXPECT_TRUE(learned.contains(QStringLiteral("review the attached"))) << learned.join(u'|').toStdString();
}
