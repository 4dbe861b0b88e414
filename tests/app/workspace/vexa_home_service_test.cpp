#include "app/workspace/vexa_home_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/shared_file.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>

using namespace vexa::app;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

template <typename Fn> QString errorMessage(Fn&& fn) {
    try {
        fn();
    } catch (const ServiceError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

class VexaHomeServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPreferences::resetForTesting();
        QDir().mkpath(base);
    }
    void TearDown() override { AppPreferences::resetForTesting(); }

    vexa::platform::PreferenceStore& prefs() { return AppPreferences::instance(); }
    void setHome(const QString& path) { prefs().setString(QStringLiteral("vexaHomePath"), path); }

    vexa::test::TestHome testHome;
    const QString base = testHome.path() + QStringLiteral("/p");
    VexaHomeService service;
};

TEST_F(VexaHomeServiceTest, PathRules) {
    const struct {
        const char* base;
        const char* name;
        const char* joined;
    } joins[] = {{"/p", "x", "/p/x"},    {"/p/", "x", "/p/x"}, {"/p\\", "x", "/p/x"},
                 {"/p//", "x", "/p//x"}, {"/", "x", "/x"},     {"/p", "", "/p"}};
    for (const auto& c : joins)
        EXPECT_EQ(VexaHomeService::join(QString::fromUtf8(c.base), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.joined))
            << c.base << " + " << c.name;

    const struct {
        const char* path;
        const char* segment;
    } segments[] = {{"/Work/Alpha/", "Alpha"},
                    {"C:\\Work\\Alpha\\", "Alpha"},
                    {"C:\\", "C:"},
                    {"a\\b/c//", "c"},
                    {"/", ""},
                    {"", ""}};
    for (const auto& c : segments)
        EXPECT_EQ(VexaHomeService::lastNonEmptySegment(QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.segment))
            << c.path;
}

TEST_F(VexaHomeServiceTest, HomePathAndProjectName) {
    EXPECT_EQ(service.loadHomePath(), std::nullopt);
    EXPECT_EQ(service.loadProjectName(), std::nullopt);

    setHome(QStringLiteral("   "));
    EXPECT_EQ(service.loadHomePath(), std::nullopt) << "blank means no project";

    setHome(QStringLiteral("  /p/Alpha  "));
    EXPECT_EQ(service.loadHomePath(), QStringLiteral("/p/Alpha"));

    setHome(QStringLiteral("/Work/Alpha/"));
    EXPECT_EQ(service.loadProjectName(), QStringLiteral("Alpha")) << "last segment without a stored name";

    const QString alpha = base + QStringLiteral("/Alpha");
    service.setHomePath(alpha, QStringLiteral("  Project A "), false);
    EXPECT_FALSE(QFileInfo::exists(alpha)) << "ensureStructure false creates nothing";
    EXPECT_EQ(service.loadHomePath(), alpha);
    EXPECT_EQ(service.loadProjectName(), QStringLiteral("Project A"));

    const QString beta = base + QStringLiteral("/Beta");
    service.setHomePath(beta, QStringLiteral("  "));
    EXPECT_TRUE(QFileInfo(beta).isDir());
    EXPECT_EQ(service.loadHomePath(), beta);
    EXPECT_EQ(service.loadProjectName(), QStringLiteral("Project A")) << "a blank name keeps the stored one";

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base));
    service.setHomePath(QStringLiteral("rel/Gamma"), QString(), false);
    QDir::setCurrent(previous);
    EXPECT_EQ(service.loadHomePath(), base + QStringLiteral("/rel/Gamma"))
        << "a relative path is made absolute";

    prefs().remove(QStringLiteral("vexaHomePath"));
    EXPECT_EQ(service.loadProjectName(), std::nullopt) << "no name without a home";
}

TEST_F(VexaHomeServiceTest, ValidateProjectName) {
    const QString empty = QStringLiteral("Please specify a project name.");
    const QString character =
        QStringLiteral("The project name contains a character that file names cannot use.");
    const QString ending = QStringLiteral("The project name cannot end with a period or a space.");
    const std::pair<const char*, QString> cases[] = {
        {"   ", empty},     {"a/b", character}, {"a:b", character}, {"a\\b", character}, {"a*", character},
        {"Alpha.", ending}, {"  Alpha  ", {}},  {"Al pha", {}},     {"é.x", {}}};
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(VexaHomeService::validateProjectName(QString::fromUtf8(name)).value_or(QString()), expected)
            << name;

    // Control characters inside the name; a NUL would cut the folder name short.
    // Bidirectional embeddings, overrides and isolates show the name other than it is, and line
    // and paragraph separators break it: refused like them.
    for (const char16_t control :
         {u'\n', u'\0', u'\x01', u'\x7F', u'\x85', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E',
          u'\u2066', u'\u2067', u'\u2068', u'\u2069', u'\u2028', u'\u2029',
          // Marks that show nothing: "Alpha" and "Al<mark>pha" look alike.
          u'\u061C', u'\u200E', u'\u200F', u'\u200B', u'\u200C', u'\u200D', u'\u2060', u'\uFEFF'}) {
        const QString name = QStringLiteral("Al") + QChar(control) + QStringLiteral("pha");
        EXPECT_EQ(VexaHomeService::validateProjectName(name).value_or(QString()), character) << int(control);
    }
    EXPECT_EQ(VexaHomeService::validateProjectName(QStringLiteral("\tAlpha\n")), std::nullopt)
        << "surrounding white space is trimmed away";
}

TEST_F(VexaHomeServiceTest, CreateProject) {
    const QString created = service.createProject(base, QStringLiteral("  alpha "));
    EXPECT_EQ(created, base + QStringLiteral("/alpha"));
    EXPECT_TRUE(QFileInfo(created).isDir());
    EXPECT_EQ(service.loadHomePath(), created);
    EXPECT_EQ(service.loadProjectName(), QStringLiteral("alpha"));
    EXPECT_EQ(prefs().getStringList(QStringLiteral("vexaProjectNames")),
              QStringList{QStringLiteral("alpha")});

    // The name stays taken after its folder is gone; the root given is stored all the same.
    ASSERT_TRUE(QDir(created).removeRecursively());
    const QString otherRoot = testHome.path() + QStringLiteral("/other");
    const QString duplicate =
        QStringLiteral("Project name already exists. Please specify a different project name.");
    EXPECT_EQ(errorMessage([&] { service.createProject(otherRoot, QStringLiteral("ALPHA")); }), duplicate);
    EXPECT_EQ(service.loadProjectRootPath(), otherRoot);

    QDir().mkpath(base + QStringLiteral("/Existing"));
    EXPECT_EQ(errorMessage([&] { service.createProject(base, QStringLiteral("Existing")); }), duplicate);
    EXPECT_EQ(errorMessage([&] { service.createProject(base, QStringLiteral("a?")); }),
              QStringLiteral("The project name contains a character that file names cannot use."));
    EXPECT_THROW(service.createProject(base, QStringLiteral(" ")), FileSystemError);
    EXPECT_EQ(service.loadHomePath(), created) << "failed creations leave the current project";
}

TEST_F(VexaHomeServiceTest, CreateProjectOnly) {
    // The drive stands for a base folder: `d:\` here is `<base>/`.
    const QString made = service.createProjectOnly(QStringLiteral("\\Work//Projects\\"),
                                                   base + QStringLiteral("/"), QStringLiteral(" Alpha "));
    EXPECT_EQ(made, base + QStringLiteral("/Work/Projects/Alpha"));
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(service.loadProjectRootPath(), base + QStringLiteral("/Work/Projects"));
    EXPECT_EQ(service.loadHomePath(), std::nullopt) << "the current project is not switched";
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("vexaProjectNames")));

    EXPECT_EQ(service.createProjectOnly(QString(), base, QStringLiteral("Beta")),
              base + QStringLiteral("/Beta"));
    // The file system root as the base, the directory spelling out the rest of the way.
    EXPECT_EQ(service.createProjectOnly(base.mid(1) + QStringLiteral("/Sub"), QStringLiteral("/"),
                                        QStringLiteral("Gamma")),
              base + QStringLiteral("/Sub/Gamma"));

    const QString invalidDrive = QStringLiteral("Please specify a valid location.");
    for (const QString& drive :
         {QString(), QStringLiteral("CD:"), QStringLiteral("1:"), QStringLiteral("d:\\"),
          QStringLiteral("relative"), base + QStringLiteral("/missing")})
        EXPECT_EQ(errorMessage([&] { service.createProjectOnly(QString(), drive, QStringLiteral("X")); }),
                  invalidDrive)
            << drive.toStdString();

    for (const QString& directory :
         {QStringLiteral("a:b"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")})
        EXPECT_EQ(errorMessage([&] { service.createProjectOnly(directory, base, QStringLiteral("X")); }),
                  QStringLiteral("The directory name contains a character that file names cannot use."));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/a"))) << "nothing made for a refused directory";
    EXPECT_EQ(errorMessage([&] { service.createProjectOnly(QString(), base, QStringLiteral("Beta")); }),
              QStringLiteral("This project folder already exists. Choose another project name or use "
                             "\u201COpen Existing Project.\u201D"));
    EXPECT_EQ(errorMessage([&] { service.createProjectOnly(QString(), QString(), QStringLiteral("")); }),
              QStringLiteral("Please specify a project name."))
        << "the name is checked first";
}

TEST_F(VexaHomeServiceTest, ResolveProjectRootPath) {
    const QString selected = QStringLiteral("/p/Alpha/VexaAI/Traffic");
    const struct {
        std::optional<QString> stored;
        std::optional<QString> selected;
        std::optional<QString> root;
    } cases[] = {
        {std::nullopt, selected, QStringLiteral("/p")},
        {QStringLiteral("/Other"), selected, QStringLiteral("/Other")},
        {QStringLiteral("/p/Alpha/Temp"), selected, QStringLiteral("/p")},
        {QStringLiteral("/P/ALPHA/Docs"), selected, QStringLiteral("/p")},
        {QStringLiteral("/p/Alpha/Backup"), std::nullopt, QStringLiteral("/p/Alpha")},
        {std::nullopt, QStringLiteral("  "), std::nullopt},
    };
    for (const auto& c : cases) {
        AppPreferences::instance().remove(QStringLiteral("vexaProjectRootPath"));
        if (c.stored)
            AppPreferences::instance().setString(QStringLiteral("vexaProjectRootPath"), *c.stored);
        EXPECT_EQ(service.resolveProjectRootPath(c.selected), c.root) << c.stored.value_or("-").toStdString();
        EXPECT_EQ(service.loadProjectRootPath(), c.root) << "stored as returned";
    }
}

TEST_F(VexaHomeServiceTest, WithoutProjectTheManagedFolderIsRefused) {
    const QString expected = QStringLiteral("No VexaAI project has been selected.");
    const auto stateMessage = [](auto&& fn) -> QString {
        try {
            fn();
        } catch (const StateError& error) {
            return error.message();
        }
        return QStringLiteral("<no state error>");
    };
    EXPECT_EQ(stateMessage([&] { service.managedFile(QStringLiteral("Bridge.xlsx")); }), expected);
    EXPECT_EQ(stateMessage([&] { service.managedDirectory(QStringLiteral("Traffic")); }), expected);
    EXPECT_EQ(stateMessage([&] { service.migrateLegacyDirectory(); }), expected);
    EXPECT_EQ(stateMessage([&] { service.migrateRootFilesToDirectory([](const QString&) { return true; }); }),
              expected);
    EXPECT_NO_THROW(service.writeSettings(QStringLiteral("White"), QStringLiteral("Vexa"), 1.0));
}

TEST_F(VexaHomeServiceTest, ManagedFileMovesOlderCopiesIn) {
    const QString home = base + QStringLiteral("/Alpha");
    setHome(home);
    const QString managed = home + QStringLiteral("/VexaAI/PromptGeneral.xlsx");
    const QString legacy = home + QStringLiteral("/VexaAI_Standard_Prompts.xlsx");
    const QStringList legacyNames{QStringLiteral("VexaAI_Standard_Prompts.xlsx")};

    writeFile(legacy, "legacy");
    EXPECT_EQ(service.managedFile(QStringLiteral("PromptGeneral.xlsx"), legacyNames), managed);
    EXPECT_EQ(readFile(managed), "legacy");
    EXPECT_FALSE(QFileInfo::exists(legacy));

    // Both older copies present: the one under the current name wins, the legacy one stays.
    QFile::remove(managed);
    writeFile(home + QStringLiteral("/PromptGeneral.xlsx"), "current");
    writeFile(legacy, "legacy");
    service.managedFile(QStringLiteral("PromptGeneral.xlsx"), legacyNames);
    EXPECT_EQ(readFile(managed), "current");
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/PromptGeneral.xlsx")));
    EXPECT_EQ(readFile(legacy), "legacy");

    // The managed file exists: a root copy of the same name is left alone.
    writeFile(home + QStringLiteral("/PromptGeneral.xlsx"), "stray");
    service.managedFile(QStringLiteral("PromptGeneral.xlsx"));
    EXPECT_EQ(readFile(managed), "current");
    EXPECT_EQ(readFile(home + QStringLiteral("/PromptGeneral.xlsx")), "stray");

    // Nothing anywhere: the folder is made, the file is not.
    const QString bridge = service.managedFile(QStringLiteral("Bridge.xlsx"));
    EXPECT_EQ(bridge, home + QStringLiteral("/VexaAI/Bridge.xlsx"));
    EXPECT_FALSE(QFileInfo::exists(bridge));
    EXPECT_EQ(service.managedDirectory(QStringLiteral("DOS")), home + QStringLiteral("/VexaAI/DOS"));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/VexaAI/DOS")).isDir());
}

// The managed folder on another file system: a rename cannot work, so the file is copied
// and the original stays where it was.
TEST_F(VexaHomeServiceTest, FileThatCannotBeRenamedIsCopied) {
    const QString home = base + QStringLiteral("/Alpha");
    const QString managed = home + QStringLiteral("/VexaAI");
    QDir().mkpath(managed);
    const QByteArray mountPoint = QFile::encodeName(managed);
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs as the managed folder (needs root): " << std::strerror(errno);
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    setHome(home);
    writeFile(home + QStringLiteral("/Bridge.xlsx"), "turns");
    writeFile(home + QStringLiteral("/Sessions/s.docx"), "session");

    EXPECT_EQ(readFile(service.managedFile(QStringLiteral("Bridge.xlsx"))), "turns");
    EXPECT_EQ(readFile(home + QStringLiteral("/Bridge.xlsx")), "turns");
    EXPECT_EQ(readFile(service.migrateLegacyDirectory() + QStringLiteral("/s.docx")), "session");
    EXPECT_EQ(readFile(home + QStringLiteral("/Sessions/s.docx")), "session");
}

// A project unpacked from someone else's archive may carry links in its managed folder: they are
// refused with a message naming the link, and whatever they point to stays as it was.
TEST_F(VexaHomeServiceTest, ManagedLinksAreRefusedNeverWrittenThrough) {
    const QString home = base + QStringLiteral("/Alpha");
    const QString outside = testHome.path() + QStringLiteral("/outside");
    const QString victim = outside + QStringLiteral("/victim.xlsx");
    setHome(home);
    const struct {
        const char* link;  // inside the project
        QString target;
        std::function<void()> write;
    } cases[] = {
        {"VexaAI", outside,
         [&] { service.writeSettings(QStringLiteral("White"), QStringLiteral("Vexa"), 1.0); }},
        {"VexaAI/Settings.xlsx", victim,
         [&] { service.writeSettings(QStringLiteral("White"), QStringLiteral("Vexa"), 1.0); }},
        {"VexaAI/Bridge.xlsx", outside + QStringLiteral("/new.xlsx"),
         [&] { service.managedFile(QStringLiteral("Bridge.xlsx")); }},
        {"VexaAI/Traffic", outside,
         [&] { service.migrateRootFilesToDirectory([](const QString&) { return true; }); }},
        {"VexaAI/SessionQ&A", outside, [&] { service.migrateLegacyDirectory(); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QDir(home).removeRecursively() && QDir(outside).removeRecursively());
        writeFile(victim, "precious");
        writeFile(home + QStringLiteral("/Sessions/s.docx"), "session");
        writeFile(home + QStringLiteral("/Traffic_2026.xlsx"), "traffic");
        const QString link = home + QLatin1Char('/') + QLatin1String(c.link);
        QDir().mkpath(QFileInfo(link).path());
        ASSERT_TRUE(QFile::link(c.target, link)) << c.link;

        EXPECT_EQ(errorMessage(c.write),
                  QStringLiteral("VexaAI does not write through the symbolic link %1. Replace it with a "
                                 "regular file or folder.")
                      .arg(link))
            << c.link;
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("victim.xlsx")})
            << c.link;
        EXPECT_EQ(readFile(victim), "precious") << c.link;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << c.link;
    }
}

// An older copy in the project folder that is a link is not moved in: in the managed folder it
// would only be refused from then on.
TEST_F(VexaHomeServiceTest, OlderCopiesThatAreLinksStayWhereTheyAre) {
    const QString home = base + QStringLiteral("/Alpha");
    const QString outside = testHome.path() + QStringLiteral("/outside");
    setHome(home);
    writeFile(outside + QStringLiteral("/Bridge.xlsx"), "theirs");
    writeFile(outside + QStringLiteral("/s.docx"), "theirs");
    QDir().mkpath(home + QStringLiteral("/SessionQ&A"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/Bridge.xlsx"), home + QStringLiteral("/Bridge.xlsx")));
    ASSERT_TRUE(QFile::link(outside, home + QStringLiteral("/Sessions")));
    ASSERT_TRUE(
        QFile::link(outside + QStringLiteral("/s.docx"), home + QStringLiteral("/SessionQ&A/t.docx")));

    EXPECT_FALSE(QFileInfo::exists(service.managedFile(QStringLiteral("Bridge.xlsx"))));
    const QString sessions = service.migrateLegacyDirectory();
    EXPECT_TRUE(QDir(sessions).isEmpty());
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Bridge.xlsx")).isSymLink());
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/SessionQ&A/t.docx")).isSymLink());
    EXPECT_EQ(readFile(outside + QStringLiteral("/s.docx")), "theirs");
}

TEST_F(VexaHomeServiceTest, MigratesSessionAndTrafficFiles) {
    const QString home = base + QStringLiteral("/Alpha");
    setHome(home);
    const QString sessions = home + QStringLiteral("/VexaAI/SessionQ&A");
    writeFile(home + QStringLiteral("/Sessions/a.docx"), "a-old");
    writeFile(home + QStringLiteral("/Sessions/b.docx"), "b-old");
    writeFile(home + QStringLiteral("/Sessions/nested/c.docx"), "c");
    writeFile(home + QStringLiteral("/SessionQ&A/d.docx"), "d");
    writeFile(sessions + QStringLiteral("/b.docx"), "b-managed");

    EXPECT_EQ(service.migrateLegacyDirectory(), sessions);
    EXPECT_EQ(readFile(sessions + QStringLiteral("/a.docx")), "a-old");
    EXPECT_EQ(readFile(sessions + QStringLiteral("/d.docx")), "d");
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Sessions/a.docx")));
    EXPECT_EQ(readFile(sessions + QStringLiteral("/b.docx")), "b-managed")
        << "a name already there is not replaced";
    EXPECT_EQ(readFile(home + QStringLiteral("/Sessions/b.docx")), "b-old");
    EXPECT_EQ(readFile(home + QStringLiteral("/Sessions/nested/c.docx")), "c")
        << "subfolders are not entered";
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Sessions")).isDir()) << "older folders are kept";

    writeFile(home + QStringLiteral("/VexaAI_Traffic_20260105_to_20260111.xlsx"), "t");
    writeFile(home + QStringLiteral("/VexaAI_Traffic_20260105_to_20260111_Events.CSV"), "e");
    writeFile(home + QStringLiteral("/Notes.xlsx"), "n");
    const auto isTraffic = [](const QString& name) {
        const QString lower = name.toLower();
        return name.startsWith(QStringLiteral("VexaAI_Traffic_")) &&
               (lower.endsWith(QStringLiteral(".xlsx")) || lower.endsWith(QStringLiteral(".csv")));
    };
    const QString traffic = service.migrateRootFilesToDirectory(isTraffic);
    EXPECT_EQ(traffic, home + QStringLiteral("/VexaAI/Traffic"));
    EXPECT_EQ(QDir(traffic).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("VexaAI_Traffic_20260105_to_20260111.xlsx"),
                           QStringLiteral("VexaAI_Traffic_20260105_to_20260111_Events.CSV")}));
    EXPECT_EQ(readFile(home + QStringLiteral("/Notes.xlsx")), "n");
}

TEST_F(VexaHomeServiceTest, SettingsTextForms) {
    const std::pair<double, const char*> decimals[] = {
        {1.0, "1.0"},   {0.85, "0.85"}, {1.2, "1.2"}, {1.15, "1.15"},    {0.1 + 0.2, "0.30000000000000004"},
        {100, "100.0"}, {-0.5, "-0.5"}, {0, "0.0"},   {1e21, "1.0e+21"}, {1.5e-7, "1.5e-7"}};
    for (const auto& [value, text] : decimals)
        EXPECT_EQ(VexaHomeService::formatDecimal(value), QString::fromLatin1(text)) << text;

    const QDateTime time(QDate(2026, 1, 5), QTime(9, 3, 7, 42));
    EXPECT_EQ(VexaHomeService::formatLocalTimestamp(time), QStringLiteral("2026-01-05T09:03:07.042"));
    EXPECT_EQ(VexaHomeService::formatLocalTimestamp(time, 5), QStringLiteral("2026-01-05T09:03:07.042005"));
}

// Every window rewrites Settings.xlsx: under its lock, and behind a window that hangs holding it the
// record is kept and written by the next one once it is free.
TEST_F(VexaHomeServiceTest, ASettingsRecordBehindAHungHolderIsKeptAndWrittenNext) {
    const QString home = base + QStringLiteral("/Alpha");
    setHome(home);
    vexa::platform::ManualClock clock;
    VexaHomeService service(clock);
    service.writeSettings(QStringLiteral("White"), QStringLiteral("Vexa"), 1.0);
    const QString file = home + QStringLiteral("/VexaAI/Settings.xlsx");
    const QByteArray before = readFile(file);
    auto other = std::make_unique<vexa::platform::SharedFileLock>(file + QStringLiteral(".lock"));
    ASSERT_EQ(other->tryOnce(), vexa::platform::SharedFileLock::Try::Locked);
    vexa::platform::takeSharedFileNotices();
    EXPECT_NO_THROW(service.writeSettings(QStringLiteral("Deep Green"), QStringLiteral("Vexa"), 1.0));
    EXPECT_EQ(readFile(file), before) << "written behind the other window's lock";
    EXPECT_EQ(vexa::platform::takeSharedFileNotices().filter(QStringLiteral("your change is kept")).size(),
              1);
    other.reset();
    service.writeSettings(QStringLiteral("Deep Green"), QStringLiteral("Nova"), 1.0);
    const vexa::office::Workbook record = vexa::office::Workbook::openFile(file);
    EXPECT_EQ(record.sheet(QStringLiteral("Settings"))->cell(1, 4).toText(), QStringLiteral("Nova"));
}

// Settings.xlsx as an independent reader sees it: one sheet, text cells only, the rows in order.
TEST_F(VexaHomeServiceTest, SettingsRecordReadByOpenpyxl) {
    const QString home = base + QStringLiteral("/Alpha");
    setHome(home);
    prefs().setString(QStringLiteral("currentProjectName"), QStringLiteral("Alpha"));
    writeFile(home + QStringLiteral("/Settings.xlsx"), "an older record in the project folder");

    vexa::platform::ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0, 250)));
    VexaHomeService(clock).writeSettings(QStringLiteral("Deep Green"), QStringLiteral("Nova"), 0.85);
    const QString file = home + QStringLiteral("/VexaAI/Settings.xlsx");
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Settings.xlsx")))
        << "the older record is moved in";

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, openpyxl\n"
                                 "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                 "ws = wb['Settings']\n"
                                 "print(json.dumps({'sheets': wb.sheetnames, 'rows': "
                                 "[[[c.data_type, c.value] for c in r] for r in "
                                 "ws.iter_rows()]}))\n"),
                  file});
    ASSERT_TRUE(python.waitForFinished(120000));
    if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named 'openpyxl'"))
        GTEST_SKIP() << "python3-openpyxl is not installed";
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

    EXPECT_EQ(result[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("Settings")});
    const QStringList expected{QStringLiteral("Setting"),          QStringLiteral("Value"),
                               QStringLiteral("Format Version"),   QStringLiteral("1.0"),
                               QStringLiteral("Project Name"),     QStringLiteral("Alpha"),
                               QStringLiteral("Project Location"), home,
                               QStringLiteral("VexaAI Name"),      QStringLiteral("Nova"),
                               QStringLiteral("Appearance"),       QStringLiteral("Deep Green"),
                               QStringLiteral("Font Scale"),       QStringLiteral("0.85"),
                               QStringLiteral("Last Updated"),     QStringLiteral("2026-01-05T09:00:00.250")};
    QStringList cells;
    for (const auto& row : result[QStringLiteral("rows")].toArray()) {
        EXPECT_EQ(row.toArray().size(), 2);
        for (const auto& cell : row.toArray()) {
            EXPECT_EQ(cell.toArray()[0].toString(), QStringLiteral("s")) << "every cell is text";
            cells.append(cell.toArray()[1].toString());
        }
    }
    EXPECT_EQ(cells, expected);
}

}  // namespace
