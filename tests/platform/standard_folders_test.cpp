#include "platform/preference_store.h"
#include "platform/standard_folders.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::platform {
namespace {

// Points TMPDIR at a fresh folder for the lifetime of the object.
class TestTemp {
public:
    TestTemp() : m_saved(qgetenv("TMPDIR")), m_wasSet(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    ~TestTemp() {
        if (m_wasSet)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }
    QString path() const { return QDir(m_dir.path()).canonicalPath(); }
    QString preferred() const { return path() + QStringLiteral("/VexaAI-%1").arg(::geteuid()); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet;
};

struct Stat {
    bool exists = false, isDir = false, isLink = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

Stat lstatOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), st.st_uid, mode_t(st.st_mode & 07777)};
}

void expectPrivateFolder(const QString& path) {
    const Stat st = lstatOf(path);
    EXPECT_TRUE(st.exists && st.isDir && !st.isLink) << qPrintable(path);
    EXPECT_EQ(st.owner, ::geteuid());
    EXPECT_EQ(st.mode, mode_t(0700));
}

TEST(StandardFoldersTest, FoldersFollowTheUserEnvironment) {
    test::TestHome home;
    TestTemp temp;
    EXPECT_EQ(StandardFolders::documents(), home.documents());
    EXPECT_EQ(StandardFolders::localAppData(), home.dataHome());
    EXPECT_EQ(StandardFolders::roamingAppData(), home.configHome());
    EXPECT_EQ(StandardFolders::temp(), temp.path());
    EXPECT_EQ(PreferenceStore::defaultFilePath(),
              home.configHome() + QStringLiteral("/VexaAI/preferences.json"));

    const QString local = StandardFolders::localAppDataOrTempFallback();
    EXPECT_EQ(local, home.dataHome() + QStringLiteral("/VexaAI"));
    EXPECT_TRUE(QFileInfo(local).isDir());
}

TEST(StandardFoldersTest, UnusableLocalDataFallsBackToAPrivateTempFolder) {
    test::TestHome home;
    TestTemp temp;
    // A file where the data folder should be: nothing can be created under it.
    QDir().mkpath(QFileInfo(home.dataHome()).absolutePath());
    QFile blocker(home.dataHome());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString folder = StandardFolders::localAppDataOrTempFallback();
    EXPECT_EQ(folder, temp.preferred());
    expectPrivateFolder(folder);
    EXPECT_EQ(StandardFolders::localAppDataOrTempFallback(), folder); // reused once it is ours
}

TEST(StandardFoldersTest, PrivateTempFolderRefusesWhatOthersCouldHavePlanted) {
    enum Planted { Symlink, OpenDirectory, RegularFile, ForeignDirectory };
    for (Planted planted : {Symlink, OpenDirectory, RegularFile, ForeignDirectory}) {
        SCOPED_TRACE(planted);
        if (planted == ForeignDirectory && ::geteuid() != 0)
            continue; // only root can give a folder away
        TestTemp temp;
        const QString path = temp.preferred();
        const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkdir(elsewhere));
        ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
        switch (planted) {
        case Symlink:
            ASSERT_TRUE(QFile::link(elsewhere, path));
            break;
        case OpenDirectory:
            ASSERT_TRUE(QDir().mkdir(path));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
            break;
        case RegularFile: {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            break;
        }
        case ForeignDirectory:
            ASSERT_TRUE(QDir().mkdir(path));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            break;
        }
        const Stat before = lstatOf(path);

        const QString folder = StandardFolders::privateTempFolder(QStringLiteral("VexaAI"));
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_NE(folder, path);
        EXPECT_TRUE(folder.startsWith(path + QLatin1Char('-'))) << qPrintable(folder);
        expectPrivateFolder(folder);
        // What was planted is left as it was.
        const Stat after = lstatOf(path);
        EXPECT_EQ(after.isLink, before.isLink);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }
}

} // namespace
} // namespace vexa::platform
