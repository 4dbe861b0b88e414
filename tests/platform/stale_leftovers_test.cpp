#include "platform/stale_leftovers.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <chrono>

using vexa::platform::kTemporaryFileSuffix;
using vexa::platform::ManualClock;
using vexa::platform::removeStaleLeftovers;

namespace {

const QByteArray kDeadOwner = "2147480000\nvexa\n" + QSysInfo::machineHostName().toUtf8() + "\n";

class StaleLeftoversTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    void plant(const QString& name, const QByteArray& content, const QDateTime& modified) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
        ASSERT_TRUE(file.flush());  // else the write at close would stamp it now
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    QTemporaryDir dir;
    ManualClock clock{QDateTime::currentDateTime()};
};

TEST_F(StaleLeftoversTest, OnlyWhatKilledWritersLeftGoes) {
    const QString tmp = QString::fromLatin1(kTemporaryFileSuffix);
    const QDateTime hourAndMinuteAgo = clock.now().addSecs(-3660);
    const QDateTime minuteAgo = clock.now().addSecs(-60);
    struct Case {
        QString name;
        QByteArray content;
        QDateTime modified;
        bool removed;
    } const cases[] = {
        {QStringLiteral("Bridge.xlsx.1k3z9q") + tmp, "half a workbook", hourAndMinuteAgo, true},
        {QStringLiteral("Notes.docx.7f") + tmp, "being written", minuteAgo, false},
        {QStringLiteral("Bridge.xlsx.lock"), kDeadOwner, minuteAgo, true},
        {QStringLiteral("Gone.xlsx.lock.rmlock.rmlock"), kDeadOwner, minuteAgo, true},
        {QStringLiteral("Drafts.xlsx"), "workbook", hourAndMinuteAgo, false},
        {QStringLiteral("Drafts.xlsx.lock"), {}, minuteAgo, true},  // killed as it took the lock
        // Not ours, or not recognisably a leftover: the user's files stay whatever their age.
        {QStringLiteral("Report.docx.old"), "kept copy", hourAndMinuteAgo, false},
        {QStringLiteral("build.lock"), "user text", hourAndMinuteAgo, false},
        {QStringLiteral("marker.lock"), {}, hourAndMinuteAgo, false},
    };
    for (const Case& c : cases)
        plant(c.name, c.content, c.modified);
    // A live writer's lock, even one made to look abandoned.
    QLockFile live(path(QStringLiteral("Live.xlsx.lock")));
    ASSERT_TRUE(live.tryLock(0));

    EXPECT_TRUE(removeStaleLeftovers(dir.path(), clock));
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(path(c.name)), !c.removed) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Live.xlsx.lock"))));

    // The writer that was still at work a minute ago is gone once the clock says an hour passed.
    clock.advance(std::chrono::hours(1));
    EXPECT_TRUE(removeStaleLeftovers(dir.path(), clock));
    EXPECT_FALSE(QFileInfo::exists(path(cases[1].name)));
    EXPECT_FALSE(removeStaleLeftovers(dir.path(), clock));
}

TEST_F(StaleLeftoversTest, WritingAFileClearsItsFolder) {
    const QString leftover = QStringLiteral("Settings.xlsx.q0") + QString::fromLatin1(kTemporaryFileSuffix);
    plant(leftover, "cut short", QDateTime::currentDateTime().addSecs(-2 * 3600));
    plant(QStringLiteral("Settings.xlsx.lock"), kDeadOwner, QDateTime::currentDateTime());

    ASSERT_EQ(vexa::platform::replaceFileAtomically(path(QStringLiteral("Settings.xlsx")), "new"), QString());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("Settings.xlsx")});
}

}  // namespace
