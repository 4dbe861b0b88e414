#include "app/files/files_page.h"

#include "app/workspace/selected_files_store.h"
#include "app/workspace/symbolic_variable_store.h"
#include "platform/shared_file.h"
#include "tests/app/support/recording_shell.h"
#include "tests/support/file_work.h"
#include "tests/support/gui_turn.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

using namespace vexa::app;
using vexa::test::spin;

namespace vexa::app {
static void PrintTo(const SymbolicVariable& v, std::ostream* os) {
    *os << "{" << v.name.toStdString() << " | " << v.path.toStdString() << " | " << v.kind.toStdString()
        << "}";
}
}  // namespace vexa::app

namespace {

QCoro::Task<std::optional<QString>> answerNow(std::optional<QString> answer) { co_return answer; }

SymbolicVariable var(const QString& name, const QString& path, const QString& kind) {
    return {name, path, kind};
}

class FilesPageTest : public ::testing::Test {
protected:
    FilesPageTest() { SelectedFilesStore::paths.clear(); }
    ~FilesPageTest() override {
        page.reset();
        SelectedFilesStore::paths.clear();
    }

    void givenShortcuts(const QList<SymbolicVariable>& variables) {
        SymbolicVariableStore().writeAll(variables);
    }
    // What the file holds once the page's queued saves ran and their outcome reached the page.
    QList<SymbolicVariable> stored() const {
        saved();
        return SymbolicVariableStore().readAll();
    }
    // The one worker of the file-work queue waits until the call handed back: jobs queued meanwhile
    // (the page's read) stay queued.
    static std::function<void()> holdFileWork() {
        const int threads = fileWorkPool().maxThreadCount();
        fileWorkPool().setMaxThreadCount(1);
        const auto held = std::make_shared<QSemaphore>();
        fileWorkPool().start([held] { held->acquire(); });
        return [held, threads] {
            held->release();
            fileWorkPool().setMaxThreadCount(threads);
        };
    }
    static void saved() {
        vexa::test::settleFileWork();
        spin();
    }
    QString folder(const QString& name) const {
        const QString path = QDir(home.path()).filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The real page with scripted dialogs: `answer` is what the next dialog returns.
    // `readBack`: once the page's first read of the shortcuts is back.
    void open(QString homePath = QString(), bool readBack = true) {
        FilesPageState::Seams seams;
        seams.chooseFolder = [this](const QString& title) {
            titles << title;
            return answerNow(answer);
        };
        seams.chooseFile = [this] {
            titles << QStringLiteral("(open file)");
            return answerNow(answer);
        };
        seams.shell = &shell;
        seams.copyText = [this](const QString& text) { clipboard = text; };
        FilesPageArgs args;
        args.language = QStringLiteral("English");
        args.homePath = std::move(homePath);
        args.onOpenHelp = [this](const QString& section) { help << section; };
        page = std::make_unique<FilesPage>(std::move(args), nullptr, std::move(seams));
        page->resize(1000, 800);
        page->show();
        // The shortcuts are read as file work.
        if (readBack)
            saved();
    }

    void view(const char* key) {
        button(key)->click();
        spin();
    }
    QPushButton* button(const char* key) const {
        return page->findChild<QPushButton*>(QString::fromLatin1(key));
    }
    QWidget* row(const QString& key) const { return page->findChild<QWidget*>(key); }
    QString rowText(const QString& key, const char* child) const {
        QWidget* r = row(key);
        return r ? r->findChild<QLabel*>(QString::fromLatin1(child))->text() : QStringLiteral("(no row)");
    }
    QString slotButton(const QString& key) const {
        return row(key)->findChild<QPushButton*>(QStringLiteral("files-slot-button"))->text();
    }
    void clickRow(const QString& key) {
        QTest::mouseClick(row(key), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        spin();
    }
    QString notice() const {
        return page->noticeLabel()->isVisible() ? page->noticeLabel()->text() : QString();
    }

    vexa::test::TestHome home;
    vexa::test::RecordingShell shell;
    std::unique_ptr<FilesPage> page;
    std::optional<QString> answer;
    QStringList titles;
    QStringList help;
    QString clipboard;
};

TEST_F(FilesPageTest, WithoutShortcutsEverySlotAsksAndADialogClosedWithoutAChoiceChangesNothing) {
    open();
    EXPECT_EQ(page->state().view(), FilesView::files);
    for (int n = 1; n <= 5; ++n) {
        const QString key = QStringLiteral("files-file-slot-%1").arg(n);
        EXPECT_EQ(slotButton(key), QStringLiteral("Specify"));
        EXPECT_EQ(rowText(key, "files-slot-label"), QStringLiteral("File %1").arg(n));
    }
    // The row itself asks like its button.
    clickRow(QStringLiteral("files-file-slot-2"));
    view("files-view-folders");
    clickRow(QStringLiteral("files-folder-slot-4"));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("(open file)"),
                                   QStringLiteral("Choose Folder 4 for browsing and drag-and-drop")}));
    EXPECT_TRUE(page->state().entries().isEmpty());
    EXPECT_FALSE(
        QFile::exists(QDir(home.documents()).filePath(QStringLiteral("VexaAI/SymbolicVariables.json"))));

    view("files-view-save");
    EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("files-no-save-folders")), nullptr);
    EXPECT_TRUE(SelectedFilesStore::paths.isEmpty());
    button("files-more")->click();
    EXPECT_EQ(help, QStringList{QStringLiteral("files")});
}

// The shortcut files the GUI thread looked at or read while `watching` was set.
std::atomic<bool> watching{false};
QStringList guiThreadFiles;
void noteGuiThreadFile(vexa::platform::SharedFileWork, const QString& path) {
    if (watching && QThread::currentThread() == QCoreApplication::instance()->thread())
        guiThreadFiles.append(QFileInfo(path).fileName());
}

// The page's first read of its shortcuts is file work: the turn that opens it reads no file (another
// window may be saving it, on a share that answers slowly), and they show once the read is back.
TEST_F(FilesPageTest, TheShortcutsAreReadAsFileWork) {
    givenShortcuts({var(QStringLiteral("File1"), QStringLiteral("/files/a.txt"), SymbolicVariable::kFile)});
    guiThreadFiles.clear();
    vexa::platform::setSharedFileObserver(noteGuiThreadFile);
    vexa::test::asGuiTurn([&] {
        watching = true;
        open(QString(), false);
        page->state().clearEntry(0);
        watching = false;
    });
    vexa::platform::setSharedFileObserver(nullptr);
    EXPECT_EQ(guiThreadFiles, QStringList{}) << "looked at or read on the GUI thread";
    saved();
    EXPECT_EQ(rowText(QStringLiteral("files-file-slot-1"), "files-slot-path"),
              QStringLiteral("/files/a.txt"));
    EXPECT_EQ(SelectedFilesStore::paths, QStringList{QStringLiteral("/files/a.txt")});
    EXPECT_EQ(stored().size(), 1);
}

// What the user picks before the first read is back shows at once, and is made again on the list
// read: the file then holds it with what it held, each shortcut once, saved without another pick.
TEST_F(FilesPageTest, APickMadeWhileTheShortcutsAreReadJoinsThem) {
    givenShortcuts({var(QStringLiteral("Folder1"), QStringLiteral("/old/one"), SymbolicVariable::kBrowse),
                    var(QStringLiteral("File1"), QStringLiteral("/files/a.txt"), SymbolicVariable::kFile),
                    var(QStringLiteral("SaveFolder1"), QStringLiteral("/s/one"), SymbolicVariable::kSave)});
    const std::function<void()> release = holdFileWork();
    open(QString(), false);
    answer = QStringLiteral("/files/picked.txt");
    QCoro::waitFor(page->state().assignFile(2));
    answer = QStringLiteral("/new/one");
    QCoro::waitFor(page->state().assignFolder(1));
    for (const char* path : {"/s/one", "/s/two", "/s/two", "/s/gone"}) {
        answer = QString::fromLatin1(path);
        QCoro::waitFor(page->state().addSaveFolder());
    }
    page->state().clearEntry(page->state().entries().size() - 1);
    spin();
    EXPECT_EQ(rowText(QStringLiteral("files-file-slot-2"), "files-slot-path"),
              QStringLiteral("/files/picked.txt"))
        << "a pick shows while the shortcuts are read";
    release();

    const QList<SymbolicVariable> expected{
        var(QStringLiteral("File1"), QStringLiteral("/files/a.txt"), SymbolicVariable::kFile),
        var(QStringLiteral("SaveFolder1"), QStringLiteral("/s/one"), SymbolicVariable::kSave),
        var(QStringLiteral("File2"), QStringLiteral("/files/picked.txt"), SymbolicVariable::kFile),
        var(QStringLiteral("Folder1"), QStringLiteral("/new/one"), SymbolicVariable::kBrowse),
        var(QStringLiteral("SaveFolder2"), QStringLiteral("/s/two"), SymbolicVariable::kSave)};
    EXPECT_EQ(stored(), expected);
    spin();
    EXPECT_EQ(page->state().entries(), expected);
    EXPECT_EQ(SelectedFilesStore::paths, (QStringList{"/files/a.txt", "/files/picked.txt"}));
    EXPECT_EQ(rowText(QStringLiteral("files-file-slot-2"), "files-slot-path"),
              QStringLiteral("/files/picked.txt"));
}

// A save folder added and removed before the read is back is named again on the list read (here
// after the file's own): it is removed by its path, not by the name it showed under.
TEST_F(FilesPageTest, ASaveFolderAddedAndRemovedWhileTheShortcutsAreReadStaysRemoved) {
    const QList<SymbolicVariable> given{
        var(QStringLiteral("SaveFolder1"), QStringLiteral("/s/one"), SymbolicVariable::kSave)};
    givenShortcuts(given);
    const std::function<void()> release = holdFileWork();
    open(QString(), false);
    answer = QStringLiteral("/x");
    QCoro::waitFor(page->state().addSaveFolder());
    ASSERT_EQ(page->state().entries().size(), 1);
    page->state().clearEntry(0);
    release();
    saved();
    EXPECT_EQ(page->state().entries(), given);
    EXPECT_EQ(stored(), given);
}

TEST_F(FilesPageTest, SpecifyOpensItsDialogsInTheProjectFolder) {
    const QString project = folder(QStringLiteral("Projects/Alpha"));
    FilesPageArgs args;
    args.language = QStringLiteral("English");
    args.homePath = project;
    FilesPageState::Seams real;
    real.shell = &shell;
    page = std::make_unique<FilesPage>(std::move(args), nullptr, std::move(real));
    page->show();
    spin();
    for (const char* slot : {"files-file-slot-1", "files-folder-slot-1"}) {
        if (QString::fromLatin1(slot).contains(QStringLiteral("folder")))
            view("files-view-folders");
        clickRow(QString::fromLatin1(slot));
        auto* dialog = page->findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr) << slot;
        EXPECT_EQ(dialog->directory().canonicalPath(), QDir(project).canonicalPath()) << slot;
        dialog->reject();
        spin();
    }
}

// A new or replaced shortcut goes to the end of the file; names fill slots first, then
// position; shortcuts the page does not make are written back as they were.
TEST_F(FilesPageTest, AssigningASlotReplacesItsShortcutAndPutsTheNewOneLast) {
    const QString other = folder(QStringLiteral("other"));
    const QString chosen = folder(QStringLiteral("chosen"));
    givenShortcuts({var(QStringLiteral("folder3"), QStringLiteral("/old/three"), SymbolicVariable::kBrowse),
                    var(QStringLiteral("A"), QStringLiteral("/files/a.txt"), SymbolicVariable::kFile),
                    var(QStringLiteral("Report"), QStringLiteral("/keep/me"), QStringLiteral("custom")),
                    var(QStringLiteral("B"), QStringLiteral("/files/b.txt"), SymbolicVariable::kFile),
                    var(QStringLiteral("Folder1"), other, SymbolicVariable::kBrowse)});
    open();
    EXPECT_EQ(rowText(QStringLiteral("files-file-slot-1"), "files-slot-path"),
              QStringLiteral("/files/a.txt"));
    EXPECT_EQ(rowText(QStringLiteral("files-file-slot-2"), "files-slot-path"),
              QStringLiteral("/files/b.txt"));
    EXPECT_EQ(slotButton(QStringLiteral("files-file-slot-3")), QStringLiteral("Specify"));

    view("files-view-folders");
    EXPECT_EQ(rowText(QStringLiteral("files-folder-slot-3"), "files-slot-path"),
              QStringLiteral("/old/three"));
    // Slot 2 has no entry of its name: the second folder shortcut fills it by position.
    EXPECT_EQ(rowText(QStringLiteral("files-folder-slot-2"), "files-slot-path"), other);
    answer = chosen;
    row(QStringLiteral("files-folder-slot-3"))
        ->findChild<QPushButton*>(QStringLiteral("files-slot-button"))
        ->click();
    spin();
    // A set slot opens instead of asking.
    EXPECT_TRUE(titles.isEmpty());
    EXPECT_EQ(shell.openedPaths, QStringList{}) << "the old folder does not exist: nothing opens";
    EXPECT_EQ(notice(), QStringLiteral("This location is unavailable: /old/three"));

    // Replacing goes through the state (a set slot offers no way to change it on the page).
    QCoro::waitFor(page->state().assignFolder(3));
    const QList<SymbolicVariable> expected{
        var(QStringLiteral("A"), QStringLiteral("/files/a.txt"), SymbolicVariable::kFile),
        var(QStringLiteral("Report"), QStringLiteral("/keep/me"), QStringLiteral("custom")),
        var(QStringLiteral("B"), QStringLiteral("/files/b.txt"), SymbolicVariable::kFile),
        var(QStringLiteral("Folder1"), other, SymbolicVariable::kBrowse),
        var(QStringLiteral("Folder3"), chosen, SymbolicVariable::kBrowse)};
    EXPECT_EQ(stored(), expected);
    spin();
    EXPECT_EQ(rowText(QStringLiteral("files-folder-slot-3"), "files-slot-path"), chosen);
    clickRow(QStringLiteral("files-folder-slot-3"));
    EXPECT_EQ(shell.openedPaths, QStringList{chosen});
}

// The first five file shortcuts, in the order they were assigned, are the selected files.
TEST_F(FilesPageTest, SixFilesGiveFiveSelectedInTheOrderOfAssignment) {
    QList<SymbolicVariable> six;
    for (int n = 1; n <= 6; ++n)
        six.append(var(QStringLiteral("File%1").arg(n), QStringLiteral("/f/%1.txt").arg(n),
                       SymbolicVariable::kFile));
    givenShortcuts(six);
    ASSERT_TRUE(SelectedFilesStore::paths.isEmpty());
    open();
    EXPECT_EQ(SelectedFilesStore::paths,
              (QStringList{"/f/1.txt", "/f/2.txt", "/f/3.txt", "/f/4.txt", "/f/5.txt"}));
    EXPECT_EQ(rowText(QStringLiteral("files-file-slot-5"), "files-slot-path"), QStringLiteral("/f/5.txt"));

    answer = QStringLiteral("/f/new.txt");
    QCoro::waitFor(page->state().assignFile(2));
    saved();
    EXPECT_EQ(SelectedFilesStore::paths,
              (QStringList{"/f/1.txt", "/f/3.txt", "/f/4.txt", "/f/5.txt", "/f/6.txt"}));
    spin();
    EXPECT_EQ(rowText(QStringLiteral("files-file-slot-2"), "files-slot-path"), QStringLiteral("/f/new.txt"));
}

// Removing a save folder never leads to two shortcuts of one name: a prompt's
// "&SaveFolder2" keeps meaning one folder.
TEST_F(FilesPageTest, SaveFoldersTakeTheNextNameNotInUseAndSkipAPathAlreadyListed) {
    open();
    view("files-view-save");
    for (const char* path : {"/s/one", "/s/two", "/s/two", "/s/TWO"}) {
        answer = QString::fromLatin1(path);
        button("files-add-save-folder")->click();
        spin();
    }
    EXPECT_EQ(titles.first(), FilesPageState::kSaveFolderTitle);
    EXPECT_EQ(stored(), (QList<SymbolicVariable>{var("SaveFolder1", "/s/one", SymbolicVariable::kSave),
                                                 var("SaveFolder2", "/s/two", SymbolicVariable::kSave),
                                                 var("SaveFolder3", "/s/TWO", SymbolicVariable::kSave)}));

    row(QStringLiteral("files-save-1"))
        ->findChild<QPushButton*>(QStringLiteral("files-save-remove"))
        ->click();
    spin();
    answer = QStringLiteral("/s/three");
    button("files-add-save-folder")->click();
    spin();
    EXPECT_EQ(stored(), (QList<SymbolicVariable>{var("SaveFolder2", "/s/two", SymbolicVariable::kSave),
                                                 var("SaveFolder3", "/s/TWO", SymbolicVariable::kSave),
                                                 var("SaveFolder4", "/s/three", SymbolicVariable::kSave)}));
    // Labels count positions, not names.
    EXPECT_EQ(rowText(QStringLiteral("files-save-3"), "files-slot-label"), QStringLiteral("Save Folder 3"));
    EXPECT_EQ(rowText(QStringLiteral("files-save-3"), "files-slot-path"), QStringLiteral("/s/three"));

    QPushButton* copy =
        row(QStringLiteral("files-save-2"))->findChild<QPushButton*>(QStringLiteral("files-save-copy"));
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copy path"));
    copy->click();
    spin();
    EXPECT_EQ(clipboard, QStringLiteral("/s/TWO"));
    EXPECT_EQ(notice(), FilesPageState::kPathCopied);
}

TEST_F(FilesPageTest, OpeningSaysWhenALocationIsUnavailable) {
    const QString project = folder(QStringLiteral("Projects/Alpha"));
    const QString gone = folder(QStringLiteral("gone"));
    givenShortcuts({var(QStringLiteral("SaveFolder1"), gone, SymbolicVariable::kSave),
                    var(QStringLiteral("File1"), project, SymbolicVariable::kFile)});
    ASSERT_TRUE(QDir(gone).removeRecursively());

    struct Case {
        const char* what;
        std::function<void(FilesPageState&)> act;
        bool shellSucceeds;
        QString notice;
        QStringList opened;
    };
    const QList<Case> cases = {
        {"the project folder",
         [&](FilesPageState& s) { s.exploreProject(project); },
         true,
         QString(),
         {project}},
        {"a failed start",
         [&](FilesPageState& s) { s.exploreProject(project); },
         false,
         FilesPageState::kUnavailablePrefix + project,
         {project}},
        {"a blank project",
         [](FilesPageState& s) { s.exploreProject(QStringLiteral("  ")); },
         true,
         QStringLiteral("This location is unavailable: Project Directory not specified"),
         {}},
        {"a deleted folder",
         [](FilesPageState& s) { s.openFolder(0); },
         true,
         FilesPageState::kUnavailablePrefix + gone,
         {}},
        {"a folder given as a file",
         [](FilesPageState& s) { s.showFile(1); },
         true,
         FilesPageState::kUnavailablePrefix + project,
         {}},
    };
    for (const Case& c : cases) {
        open(project);
        shell.openedPaths.clear();
        shell.succeeds = c.shellSucceeds;
        c.act(page->state());
        EXPECT_EQ(notice(), c.notice) << c.what;
        EXPECT_EQ(shell.openedPaths, c.opened) << c.what;
    }

    // "Browse…" is there only with a project.
    open(project);
    EXPECT_TRUE(button("files-project-browse")->isEnabled());
    open();
    EXPECT_FALSE(button("files-project-browse")->isEnabled());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("files-project-path"))->text(),
              QStringLiteral("Not selected"));
}

// The page keeps working on its list when the file cannot be written, and says so.
TEST_F(FilesPageTest, AShortcutThatCannotBeWrittenIsSaidAndStaysOnThePage) {
    open();
    const QString vexaFolder = QDir(home.documents()).filePath(QStringLiteral("VexaAI"));
    ASSERT_TRUE(QDir(vexaFolder).removeRecursively() || !QDir(vexaFolder).exists());
    QFile blocker(vexaFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    answer = QStringLiteral("/f/a.txt");
    QCoro::waitFor(page->state().assignFile(1));
    saved();
    EXPECT_FALSE(notice().isEmpty());
    EXPECT_EQ(page->state().entries().size(), 1);
    EXPECT_TRUE(SelectedFilesStore::paths.isEmpty());
}

TEST(FilesPageLayoutTest, CardsAreThreeQuartersWideWithinTheirBounds) {
    const QList<std::pair<int, int>> cases = {{500, 620}, {1000, 780}, {1100, 858}, {1101, 860}, {3000, 860}};
    for (const auto& [available, width] : cases)
        EXPECT_EQ(FilesPage::cardWidth(available), width) << available;
}

TEST(FilesPageLayoutTest, TitleFollowsTheLanguage) {
    EXPECT_EQ(FilesPage::titleText(QStringLiteral("English")), QStringLiteral("Files"));
    EXPECT_EQ(FilesPage::titleText(QStringLiteral("繁體中文")), QStringLiteral("檔案"));
    EXPECT_EQ(FilesPage::titleText(QStringLiteral("简体中文")), QStringLiteral("文件"));
    EXPECT_EQ(FilesPage::titleText(QStringLiteral("Español")), QStringLiteral("Archivos"));
}

}  // namespace
