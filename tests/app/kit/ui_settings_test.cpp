#include "app/kit/kept_change_retry.h"
#include "app/kit/ui_font_settings.h"
#include "app/kit/ui_language_settings.h"
#include "app/kit/ui_settings_file.h"
#include "platform/clock.h"
#include "platform/standard_folders.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace vexa::app;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void putBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class UiSettings : public ::testing::Test {
protected:
    vexa::test::TestHome home;
    QString folder() const { return QDir(home.dataHome()).filePath(QStringLiteral("VexaAI")); }
};

}  // namespace

TEST_F(UiSettings, FilesLiveInTheLocalApplicationDataFolder) {
    EXPECT_EQ(UiFontSettings::filePath(), QDir(folder()).filePath(QStringLiteral("ui_font_scale.dat")));
    EXPECT_EQ(UiLanguageSettings::filePath(), QDir(folder()).filePath(QStringLiteral("ui_language.dat")));
    EXPECT_FALSE(UiFontSettings::read().has_value()) << "missing file";
    EXPECT_FALSE(UiLanguageSettings::read().has_value()) << "missing file";
}

TEST_F(UiSettings, FontScaleReadsOnlyAnInRangeDecimal) {
    struct Case {
        QByteArray content;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"1.15\n", 1.15},
        {"1.15\r\n", 1.15},
        {"  1.0\t", 1.0},
        {"0.85", 0.85},
        {"1.2", 1.2},
        {"1", 1.0},
        {"+0.9", 0.9},
        {"1e0", 1.0},
        {"\xEF\xBB\xBF"
         "1.1",
         1.1},  // a byte-order mark from a hand edit
        {"1.25", std::nullopt},
        {"0.8", std::nullopt},
        {"0.8499999", std::nullopt},
        {"1.2000001", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" \n", std::nullopt},
        {"1,0", std::nullopt},
        {"1.0 1.1", std::nullopt},
        {"1.0\n1.1", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"0x1", std::nullopt},
        {"1e400", std::nullopt},
        {QByteArray("1.0\0", 4), std::nullopt},
        {"1.0\xFF", std::nullopt},     // not UTF-8
        {"\xC0\xB1.0", std::nullopt},  // overlong encoding of "1"
        {"1.0" + QByteArray(8192, ' '), std::nullopt},
    };
    for (const Case& c : cases) {
        putBytes(UiFontSettings::filePath(), c.content);
        EXPECT_EQ(UiFontSettings::read(), c.expected) << c.content.toStdString();
    }
}

TEST_F(UiSettings, FontScaleWritesShortestDecimalWithFraction) {
    struct Case {
        double scale;
        const char* text;
        bool readsBack;
    };
    const Case cases[] = {
        {1.0, "1.0", true},
        {0.85, "0.85", true},
        {1.2, "1.2", true},
        {1.15, "1.15", true},
        {0.9, "0.9", true},
        {1.1, "1.1", true},
        {1.5, "1.5", false},
        {2.0, "2.0", false},
        {0.0, "0.0", false},
        {-1.0, "-1.0", false},
        {0.1 + 0.2, "0.30000000000000004", false},
        {1e21, "1000000000000000000000.0", false},
        {1e-7, "0.0000001", false},
    };
    for (const Case& c : cases) {
        UiFontSettings::write(c.scale);
        EXPECT_EQ(fileBytes(UiFontSettings::filePath()), QByteArray(c.text)) << c.text;
        EXPECT_EQ(UiFontSettings::read(), c.readsBack ? std::optional<double>(c.scale) : std::nullopt)
            << c.text;
    }
}

TEST_F(UiSettings, FontScaleWriteCreatesTheFolderAndSkipsNonNumbers) {
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    UiFontSettings::write(0.85);
    EXPECT_EQ(fileBytes(QDir(folder()).filePath(QStringLiteral("ui_font_scale.dat"))), QByteArray("0.85"));

    UiFontSettings::write(std::numeric_limits<double>::quiet_NaN());
    UiFontSettings::write(std::numeric_limits<double>::infinity());
    EXPECT_EQ(fileBytes(UiFontSettings::filePath()), QByteArray("0.85")) << "the last real scale stays";
}

TEST_F(UiSettings, LanguageReadsOnlyAnExactName) {
    struct Case {
        QByteArray content;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"  Espa\xC3\xB1ol  ", QStringLiteral("Español")},
        {"\xD8\xA7\xD8\xB1\xD8\xAF\xD9\x88\n", QStringLiteral("اردو")},
        {"\xEF\xBB\xBF"
         "English",
         QStringLiteral("English")},
        {"ESPA\xC3\x91OL", std::nullopt},
        {"english", std::nullopt},
        {"Deutsch", std::nullopt},
        {"", std::nullopt},
        {"English\nEspa\xC3\xB1ol", std::nullopt},
        {"Espa\xF1ol", std::nullopt},                        // Latin-1, not UTF-8
        {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4", std::nullopt},  // cut off inside a character
        {QByteArray("English\0", 8), std::nullopt},
    };
    for (const Case& c : cases) {
        putBytes(UiLanguageSettings::filePath(), c.content);
        EXPECT_EQ(UiLanguageSettings::read(), c.expected) << c.content.toStdString();
    }
}

TEST_F(UiSettings, LanguageWritesKnownNamesOnly) {
    const QStringList names{QStringLiteral("English"), QStringLiteral("简体中文"), QStringLiteral("繁體中文"),
                            QStringLiteral("Español"), QStringLiteral("हिन्दी"),    QStringLiteral("العربية"),
                            QStringLiteral("اردو")};
    for (const QString& name : names) {
        UiLanguageSettings::write(name);
        EXPECT_EQ(fileBytes(UiLanguageSettings::filePath()), name.toUtf8());
        EXPECT_EQ(UiLanguageSettings::read(), name);
    }
    for (const char* other : {"Deutsch", "english", " English", ""}) {
        UiLanguageSettings::write(QString::fromUtf8(other));
        EXPECT_EQ(fileBytes(UiLanguageSettings::filePath()), QStringLiteral("اردو").toUtf8()) << other;
    }
}

TEST_F(UiSettings, UnusableFileReadsAsNoValueAndWritesDoNothingButSaySoOnce) {
    // A folder where the file should be: reads give nothing, writes fail and say so once.
    ASSERT_TRUE(QDir().mkpath(UiFontSettings::filePath()));
    ASSERT_TRUE(QDir().mkpath(UiLanguageSettings::filePath()));
    EXPECT_FALSE(UiFontSettings::read().has_value());
    EXPECT_FALSE(UiLanguageSettings::read().has_value());
    vexa::platform::takeSharedFileNotices();
    UiFontSettings::write(1.0);
    UiFontSettings::write(1.1);
    UiLanguageSettings::write(QStringLiteral("English"));
    EXPECT_TRUE(QFileInfo(UiFontSettings::filePath()).isDir());
    EXPECT_TRUE(QFileInfo(UiLanguageSettings::filePath()).isDir());
    const QStringList told = vexa::platform::takeSharedFileNotices();
    EXPECT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
    EXPECT_EQ(told.filter(QStringLiteral("ui_font_scale.dat")).size(), 1) << told.join(u'\n').toStdString();
}

// Another window holds a setting's lock and hangs: the change is kept beside the file, told once,
// and written when the lock is free, with nobody writing again.
TEST_F(UiSettings, AChangeBehindAHungHolderIsKeptAndWrittenWhenTheLockFrees) {
    vexa::platform::ManualClock clock;
    ui_settings_file::setFileWork(FileWork::OnCallerThread, &clock);
    UiLanguageSettings::write(QStringLiteral("English"));
    vexa::platform::takeSharedFileNotices();
    auto holder = std::make_unique<vexa::platform::SharedFileLock>(UiLanguageSettings::filePath() +
                                                                   QStringLiteral(".lock"));
    ASSERT_EQ(holder->tryOnce(), vexa::platform::SharedFileLock::Try::Locked);

    UiLanguageSettings::write(QStringLiteral("Español"));
    EXPECT_EQ(fileBytes(UiLanguageSettings::filePath()), QByteArray("English")) << "written behind the lock";
    EXPECT_EQ(vexa::platform::takeSharedFileNotices().filter(QStringLiteral("your change is kept")).size(),
              1);

    holder.reset();
    clock.advance(kKeptRetryLongestPause);
    QCoreApplication::processEvents();
    EXPECT_EQ(UiLanguageSettings::read(), QStringLiteral("Español"));
    ui_settings_file::setFileWork(FileWork::OnWorkerThread);
}

TEST_F(UiSettings, WithoutUsableLocalDataBothFilesLiveInThePrivateTemporaryFolder) {
    QTemporaryDir temp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // Local application data below a plain file cannot be created.
    putBytes(QDir(temp.path()).filePath(QStringLiteral("plain-file")), "x");
    qputenv("XDG_DATA_HOME",
            QFile::encodeName(QDir(temp.path()).filePath(QStringLiteral("plain-file/share"))));

    UiFontSettings::write(1.1);
    UiLanguageSettings::write(QStringLiteral("العربية"));
    const QString fallback = vexa::platform::StandardFolders::privateTempFolder(QStringLiteral("VexaAI"));
    EXPECT_TRUE(fallback.startsWith(temp.path()));
    EXPECT_EQ(fileBytes(QDir(fallback).filePath(QStringLiteral("ui_font_scale.dat"))), QByteArray("1.1"));
    EXPECT_EQ(fileBytes(QDir(fallback).filePath(QStringLiteral("ui_language.dat"))),
              QStringLiteral("العربية").toUtf8());
    EXPECT_EQ(UiFontSettings::read(), 1.1);
    EXPECT_EQ(UiLanguageSettings::read(), QStringLiteral("العربية"));

    if (hadTmp)
        qputenv("TMPDIR", oldTmp);
    else
        qunsetenv("TMPDIR");
}
