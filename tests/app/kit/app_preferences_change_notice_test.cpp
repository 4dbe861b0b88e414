#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "tests/support/file_work.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QFile>
#include <future>
#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vexa::app::AppPreferences;

namespace {

const QString kAppearance = QStringLiteral("appearance");

struct stat statOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info;
}

// Rewrites the file in place, as an editor or a sync tool may, and puts its modification time
// back: only the change time tells it from the file as it was.
void rewriteKeepingSizeAndTimes(const QString& path, const QByteArray& from, const QByteArray& to) {
    const struct stat before = statOf(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes.replace(from, to);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    // The change time moves on with the kernel's coarse clock: written again until it has.
    do {
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
        ASSERT_EQ(::futimens(file.handle(), times), 0);
    } while (statOf(path).st_ctim.tv_sec == before.st_ctim.tv_sec &&
             statOf(path).st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    const struct stat after = statOf(path);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

}  // namespace

// The change notice reads the file again only when another writer changed it, and then this
// process sees what was written.
TEST(AppPreferencesChangeNotice, ReadsAgainOnlyWhatAnotherWriterChanged) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    AppPreferences::instance().setString(kAppearance, QStringLiteral("Black"));
    EXPECT_FALSE(AppPreferences::instance().reloadIfChanged()) << "the file this process just wrote";

    vexa::platform::PreferenceStore other(AppPreferences::instance().filePath());
    ASSERT_TRUE(other.setString(kAppearance, QStringLiteral("White")));
    EXPECT_EQ(AppPreferences::instance().getString(kAppearance), QStringLiteral("Black"));
    EXPECT_TRUE(AppPreferences::instance().reloadIfChanged());
    EXPECT_EQ(AppPreferences::instance().getString(kAppearance), QStringLiteral("White"));
    EXPECT_FALSE(AppPreferences::instance().reloadIfChanged());

    // Same inode, size and modification time: the change time still gives it away.
    rewriteKeepingSizeAndTimes(AppPreferences::instance().filePath(), "White", "Black");
    EXPECT_TRUE(AppPreferences::instance().reloadIfChanged());
    EXPECT_EQ(AppPreferences::instance().getString(kAppearance), QStringLiteral("Black"));
    AppPreferences::resetForTesting();
}

// In the program the store's file work runs on workers: a reload asked for on the GUI thread (every
// sync turn, send and dialog) leaves the read of a changed file to a worker, and the view follows
// once it has run; a caller that must know the file as it is now awaits the read.
TEST(AppPreferencesChangeNotice, TheGuiThreadNeverReadsTheFileItself) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    AppPreferences::setFileWork(vexa::app::FileWork::OnWorkerThread);
    AppPreferences::instance().setString(kAppearance, QStringLiteral("Black"));
    vexa::test::settleFileWork();
    vexa::platform::PreferenceStore other(AppPreferences::instance().filePath());
    ASSERT_TRUE(other.setString(kAppearance, QStringLiteral("White")));

    const QString path = AppPreferences::instance().filePath();
    // The file's queue held until the checks below: a read queued there cannot have run yet.
    std::promise<void> release;
    vexa::app::queueFileWork(path, vexa::app::FileWork::OnWorkerThread,
                             [held = release.get_future().share()] { held.wait(); });
    EXPECT_TRUE(AppPreferences::reload());
    AppPreferences::instance().refreshIfChanged();
    EXPECT_EQ(AppPreferences::instance().getString(kAppearance), QStringLiteral("Black"))
        << "read on this thread";
    release.set_value();
    vexa::test::settleFileWork();
    EXPECT_EQ(AppPreferences::instance().getString(kAppearance), QStringLiteral("White"));

    ASSERT_TRUE(other.setString(kAppearance, QStringLiteral("Grey")));
    QCoro::Task<bool> reading = AppPreferences::reloadCurrent();
    EXPECT_TRUE(QCoro::waitFor(std::move(reading)));
    EXPECT_EQ(AppPreferences::instance().getString(kAppearance), QStringLiteral("Grey"));
    EXPECT_EQ(path, AppPreferences::instance().filePath());
    AppPreferences::resetForTesting();
}
