// A due reminder with three page windows open, each its own process with its own Chat Center
// that checks the schedules: the reminder is shown in one window only, and the answer given
// there shows in the Communication Center of another.
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/shell/home_page_state.h"
#include "app/workspace/scheduled_share_service.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/tools/page_window_process.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <array>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vexa::app;
using vexa::test::PageWindowProcess;

namespace {

// Long enough for any load; only a window that never gets there runs into it.
constexpr int kNeverMs = 300000;

std::unique_ptr<PageWindowProcess> reminderWindow(int page) {
    return std::make_unique<PageWindowProcess>(QCoreApplication::applicationDirPath() +
                                                   QStringLiteral("/reminder_window"),
                                               QStringList{QString::number(page)});
}

class ReminderWindows : public ::testing::Test {
protected:
    ReminderWindows() {
        AppPreferences::resetForTesting();
        const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
        QDir().mkpath(project);
        VexaHomeService().setHomePath(project, QStringLiteral("Alpha"), true);
        AiProviderStore().setSelectedProviderNames({QStringLiteral("ChatGPT")});
    }
    ~ReminderWindows() override { AppPreferences::resetForTesting(); }

    std::optional<ScheduledShare> stored(const QString& id) const {
        for (const ScheduledShare& entry : ScheduledShareService().load())
            if (entry.id == id)
                return entry;
        return std::nullopt;
    }

    vexa::test::TestHome home;
};

TEST_F(ReminderWindows, ADueReminderShowsInOneWindowAndEveryListFollowsTheAnswer) {
    // One after the other, so the three do not prepare the project's files at the same time.
    const std::array pages{HomePages::chatCenter, HomePages::settings, HomePages::communicationCenter};
    std::array<std::unique_ptr<PageWindowProcess>, 3> windows;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        windows[i] = reminderWindow(pages[i]);
        ASSERT_TRUE(windows[i]->waitFor("ready", kNeverMs)) << "window " << i << " did not start";
    }
    ScheduledShare reminder{ScheduledShare::newId(),
                            QStringLiteral("Call the dentist"),
                            QDateTime::currentDateTime().addSecs(-60),
                            QStringLiteral("Once"),
                            true,
                            true};
    ScheduledShareService().saveAll({reminder});

    // The three checks race for real: each window blocks opening the same named pipe, and the one
    // open for writing here lets them all go at once.
    const QByteArray barrier = QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("start")));
    ASSERT_EQ(::mkfifo(barrier.constData(), 0600), 0);
    for (const auto& window : windows) {
        window->say("check " + barrier);
        ASSERT_TRUE(window->waitFor("waiting", kNeverMs));
    }
    const int start = ::open(barrier.constData(), O_WRONLY);
    ASSERT_GE(start, 0);
    int showing = 0;
    std::optional<std::size_t> shower;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const std::optional<qint64> shown = windows[i]->waitFor("checked", kNeverMs);
        ASSERT_TRUE(shown) << "window " << i << " never checked";
        if (*shown == 1) {
            ++showing;
            shower = i;
        }
    }
    ::close(start);
    ASSERT_EQ(showing, 1) << "the reminder must pop up in exactly one window";
    ASSERT_TRUE(stored(reminder.id));
    EXPECT_TRUE(stored(reminder.id)->isActive) << "claimed, not switched off while its dialog is open";

    PageWindowProcess& communication = *windows[2];
    windows[*shower]->say("answer");
    ASSERT_TRUE(windows[*shower]->waitFor("answered", kNeverMs));
    communication.say("watch " + reminder.id.toUtf8() + " off");
    EXPECT_TRUE(communication.waitFor("seen", kNeverMs)) << "the Communication Center kept the reminder on";
    EXPECT_FALSE(stored(reminder.id)->isActive);
}

}  // namespace
