#include "app/shell/dos_mode.h"

#include "app/kit/service_error.h"
#include "app/pages/help_page.h"
#include "tests/app/support/recording_shell.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <vector>

using namespace vexa::app;
using vexa::engine::EncodableMap;
using vexa::test::k;
using vexa::test::RecordingShell;
using vexa::test::ScriptedRunner;

namespace {

// A slot load that the test finishes by hand.
struct GatedLoads {
    // Loads still running when the test ends fail, so that no coroutine waits on a
    // future without a result.
    ~GatedLoads() {
        for (const auto& promise : pending) {
            if (!promise->future().isFinished()) {
                promise->setException(std::make_exception_ptr(FileSystemError(QStringLiteral("test ended"))));
                promise->finish();
            }
        }
        settle();
    }

    std::vector<std::shared_ptr<QPromise<QList<DosBatchEntry>>>> pending;
    QStringList folders;

    static QCoro::Task<QList<DosBatchEntry>> await(QFuture<QList<DosBatchEntry>> future) {
        QList<DosBatchEntry> list = co_await future;
        co_return list;
    }

    std::function<QCoro::Task<QList<DosBatchEntry>>(QString)> hook() {
        return [this](QString folder) {
            folders.append(folder);
            auto promise = std::make_shared<QPromise<QList<DosBatchEntry>>>();
            promise->start();
            pending.push_back(promise);
            return await(promise->future());
        };
    }

    void succeed(std::size_t index, const QList<DosBatchEntry>& list) {
        pending.at(index)->addResult(list);
        pending.at(index)->finish();
        settle();
    }
    void fail(std::size_t index, const QString& text) {
        pending.at(index)->setException(std::make_exception_ptr(FileSystemError(text)));
        pending.at(index)->finish();
        settle();
    }
    // The awaiting coroutine resumes from a posted event.
    static void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

QList<DosBatchEntry> withSlot(QList<DosBatchEntry> entries, const DosBatchEntry& entry) {
    entries[entry.slot - 1] = entry;
    return entries;
}

void writeText(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class DosModeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(project)); }

    std::unique_ptr<DosMode> make(std::function<QCoro::Task<QList<DosBatchEntry>>(QString)> loader = {}) {
        DosModeHooks hooks;
        hooks.homePath = [this] { return homePath; };
        hooks.mounted = [this] { return mounted; };
        hooks.rebuild = [this] { ++shellRebuilds; };
        hooks.showNotice = [this](const QString& text) { notices.append(text); };
        hooks.showHorizontalToolBoxWindow = [this] { ++toolBoxShown; };
        hooks.loadEntries = std::move(loader);
        return std::make_unique<DosMode>(hooks, dosService, windowService, timers.factory());
    }

    template <typename T> static T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

    // Each action, alone, gives exactly its notice.
    struct NoticeCase {
        const char* what;
        std::function<void()> act;
        QString notice;
    };
    void expectNotices(const std::vector<NoticeCase>& cases) {
        for (const NoticeCase& c : cases) {
            notices.clear();
            c.act();
            for (int i = 0; i < 50 && notices.isEmpty(); ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(notices, QStringList{c.notice}) << c.what;
        }
    }
    static void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

    vexa::test::TestHome home;
    QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    QString homePath = QStringLiteral("  ") + project + QStringLiteral(" ");  // the shell's value is trimmed
    ScriptedRunner runner{vexa::engine::kWindowChannel};
    RecordingShell shell;
    DosBatchService dosService{&runner.app, &shell};
    WindowPresentationService windowService{&runner.app, &shell};
    vexa::test::ManualTimers timers;
    GatedLoads loads;
    QStringList notices;
    int shellRebuilds = 0;
    int toolBoxShown = 0;
    bool mounted = true;
};

TEST_F(DosModeTest, SlotsStartEmptyAndTheirTextsFollowTheNames) {
    const QList<DosBatchEntry> initial = DosMode::initialDosEntries();
    ASSERT_EQ(initial.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(initial[i], (DosBatchEntry{i + 1, QStringLiteral("BatchRun%1").arg(i + 1), {}, {}, {}}));

    struct Case {
        DosBatchEntry entry;
        QString title, function, menuItem;
    };
    const std::vector<Case> cases{
        {{7, k("BatchRun7"), k("/p/BatchRun7.bat"), {}, k("Copy")},
         k("BatchRun7"),
         k("Function: Copy"),
         k("BatchRun7.bat")},
        {{3, k("Nightly copy"), {}, {}, {}},
         k("BatchRun3: Nightly copy"),
         k("Function: "),
         QString::fromUtf8("BatchRun3.bat \u2014 Nightly copy")},
        {{12, k("  "), {}, {}, k("  Backs up ")},
         k("BatchRun12"),
         k("Function: Backs up"),
         k("BatchRun12.bat")},
        {{5, k("BatchRun6"), {}, {}, {}},
         k("BatchRun5: BatchRun6"),
         k("Function: "),
         QString::fromUtf8("BatchRun5.bat \u2014 BatchRun6")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosMode::slotTitle(c.entry), c.title);
        EXPECT_EQ(DosMode::slotFunctionLine(c.entry), c.function);
        EXPECT_EQ(DosMode::editMenuItemText(c.entry), c.menuItem);
    }
}

TEST_F(DosModeTest, SameDosEntriesComparesEveryShownField) {
    const QList<DosBatchEntry> base = DosMode::initialDosEntries();
    EXPECT_TRUE(DosMode::sameDosEntries(base, DosMode::initialDosEntries()));
    EXPECT_FALSE(DosMode::sameDosEntries(base, base.mid(0, 15)));
    DosBatchEntry changed = base[4];
    for (auto edit : std::vector<std::function<void(DosBatchEntry&)>>{
             [](DosBatchEntry& e) { e.name = k("Other"); },
             [](DosBatchEntry& e) { e.batchPath = k("/x.bat"); },
             [](DosBatchEntry& e) { e.workingDirectory = k("/w"); },
             [](DosBatchEntry& e) { e.functionText = k("f"); }, [](DosBatchEntry& e) { e.slot = 6; }}) {
        DosBatchEntry entry = base[4];
        edit(entry);
        QList<DosBatchEntry> list = base;
        list[4] = entry;
        EXPECT_FALSE(DosMode::sameDosEntries(base, list));
    }
}

TEST_F(DosModeTest, StartShowsProgressOnceThenReloadsSilentlyEverySecond) {
    auto dos = make(loads.hook());
    QWidget host;
    QWidget* page = dos->dosModePage(&host);
    auto* progress = page->findChild<QProgressBar*>(k("dos-loading-bar"));
    ASSERT_NE(progress, nullptr);

    dos->startDosApp();
    EXPECT_TRUE(dos->dosMode());
    EXPECT_TRUE(dos->loadIndicatorShown());
    EXPECT_FALSE(progress->isHidden());
    ASSERT_EQ(loads.folders, QStringList{project});
    EXPECT_FALSE(dos->refreshTimerRunning()) << "the reload starts after the first load";

    const QList<DosBatchEntry> named =
        withSlot(DosMode::initialDosEntries(), {3, k("Nightly"), k("/b3.bat"), project, k("Copies")});
    loads.succeed(0, named);
    EXPECT_FALSE(dos->dosLoading());
    EXPECT_TRUE(progress->isHidden());
    EXPECT_EQ(dos->dosEntries(), named);
    ASSERT_TRUE(dos->refreshTimerRunning());
    EXPECT_EQ(timers.last().interval, std::chrono::milliseconds(1000));
    auto* slot3 = page->findChild<QPushButton*>(k("dos-batch-3"));
    ASSERT_NE(slot3, nullptr);
    EXPECT_EQ(slot3->accessibleName(), k("BatchRun3: Nightly"));

    // A silent reload of the same slots: no progress, no rebuild.
    const int rebuilds = dos->rebuildCount();
    const int shellRebuildsBefore = shellRebuilds;
    timers.last().tick();
    EXPECT_TRUE(dos->dosLoading());
    EXPECT_FALSE(dos->loadIndicatorShown());
    EXPECT_TRUE(progress->isHidden());
    // A tick while that load runs starts nothing.
    timers.last().tick();
    EXPECT_EQ(loads.folders.size(), 2);
    loads.succeed(1, named);
    EXPECT_FALSE(dos->dosLoading());
    EXPECT_EQ(dos->rebuildCount(), rebuilds);
    EXPECT_EQ(shellRebuilds, shellRebuildsBefore);

    // A changed slot shows up on the next tick, in one rebuild.
    const QList<DosBatchEntry> renamed =
        withSlot(named, {3, k("Weekly"), k("/b3.bat"), project, k("Copies")});
    timers.last().tick();
    loads.succeed(2, renamed);
    EXPECT_EQ(dos->rebuildCount(), rebuilds + 1);
    EXPECT_EQ(slot3->accessibleName(), k("BatchRun3: Weekly"));

    // A silent failure leaves no trace.
    timers.last().tick();
    loads.fail(3, k("Disk gone"));
    EXPECT_FALSE(dos->dosLoadError().has_value());
    EXPECT_EQ(dos->dosEntries(), renamed);
    EXPECT_EQ(dos->rebuildCount(), rebuilds + 1);
    EXPECT_FALSE(dos->dosLoading());
}

TEST_F(DosModeTest, VisibleLoadFailureShowsTheErrorAndKeepsTheSlots) {
    auto dos = make(loads.hook());
    QWidget host;
    QWidget* page = dos->dosModePage(&host);
    auto* error = page->findChild<QLabel*>(k("dos-load-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isHidden());

    dos->loadDosList();
    loads.fail(0, k("BatchRun2.bat is not valid UTF-8."));
    EXPECT_EQ(dos->dosLoadError(), k("BatchRun2.bat is not valid UTF-8."));
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), k("Could not load the DOS BAT files: BatchRun2.bat is not valid UTF-8."));
    EXPECT_EQ(dos->dosEntries(), DosMode::initialDosEntries());
    EXPECT_FALSE(dos->dosLoading());

    // The next visible load clears the error when it starts.
    dos->loadDosList();
    EXPECT_FALSE(dos->dosLoadError().has_value());
    EXPECT_TRUE(error->isHidden());
    loads.succeed(1, DosMode::initialDosEntries());
}

TEST_F(DosModeTest, NoLoadWithoutProjectAndNoResultsAfterDispose) {
    homePath = k("   ");
    auto dos = make(loads.hook());
    dos->loadDosList();
    EXPECT_TRUE(loads.folders.isEmpty());
    EXPECT_FALSE(dos->dosLoading());

    homePath = project;
    dos->startDosApp();
    const int rebuilds = dos->rebuildCount();
    dos->dispose();
    loads.succeed(0, withSlot(DosMode::initialDosEntries(), {1, k("Late"), k("/b1.bat"), project, {}}));
    EXPECT_EQ(dos->dosEntries(), DosMode::initialDosEntries());
    EXPECT_EQ(dos->rebuildCount(), rebuilds);
    EXPECT_FALSE(dos->refreshTimerRunning());

    // Destroyed while a load runs: the late answer finds nobody.
    auto gone = make(loads.hook());
    gone->loadDosList();
    gone.reset();
    loads.succeed(1, DosMode::initialDosEntries());
}

TEST_F(DosModeTest, RenamingASlotOnDiskReachesItsButtonWithoutAClick) {
    runner.replyWith(EncodableMap{{k("success"), true}});
    auto dos = make();  // the real background load
    QWidget host;
    QWidget* page = dos->dosModePage(&host);
    const QString slot3File = DosBatchService::batchFile(project, 3);
    writeText(slot3File, "@echo off\r\nREM Name: Nightly\r\nREM Function: Copies\r\n");
    await(dos->loadDosList());
    auto* slot3 = page->findChild<QPushButton*>(k("dos-batch-3"));
    EXPECT_EQ(slot3->accessibleName(), k("BatchRun3: Nightly"));

    const int rebuilds = dos->rebuildCount();
    await(dos->loadDosList(true));
    EXPECT_EQ(dos->rebuildCount(), rebuilds) << "nothing changed on disk";

    writeText(slot3File, "@echo off\r\nREM Name: Weekly\r\nREM Function: Copies\r\n");
    await(dos->loadDosList(true));
    EXPECT_EQ(slot3->accessibleName(), k("BatchRun3: Weekly"));
    EXPECT_EQ(dos->rebuildCount(), rebuilds + 1);
}

TEST_F(DosModeTest, EmptySlotGetsItsTemplateThenRunsWithStatusUnderTheGrid) {
    runner.replyWith(EncodableMap{{k("success"), true}});
    auto dos = make();
    QWidget host;
    QWidget* page = dos->dosModePage(&host);
    auto* status = page->findChild<QLabel*>(k("dos-status-message"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isHidden());

    await(dos->pressSlot(5));  // the same as a click on dos-batch-5, awaited
    const QString slot5File = DosBatchService::batchFile(project, 5);
    EXPECT_TRUE(QFileInfo(slot5File).isFile());
    ASSERT_GE(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].method, k("openTextFile"));
    EXPECT_TRUE(dos->dosEntries()[4].isConfigured());
    EXPECT_FALSE(dos->dosStatusMessage().has_value()) << "only a run sets the status";

    await(dos->pressSlot(5));
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[1].method, k("runBatchFile"));
    EXPECT_TRUE(dos->dosStatusMessage()->startsWith(k("Started BatchRun5.")));
    EXPECT_FALSE(status->isHidden());
    EXPECT_EQ(status->text(), *dos->dosStatusMessage());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(DosModeTest, EveryFailedActionGivesItsNotice) {
    runner.replyWith(EncodableMap{{k("success"), false}});
    shell.succeeds = false;
    auto dos = make(loads.hook());
    dos->loadDosList();
    loads.succeed(0, withSlot(DosMode::initialDosEntries(),
                              {2, k("Nightly"), k("/missing/BatchRun2.bat"), project, {}}));

    expectNotices({
        {"configured slot", [&] { await(dos->pressSlot(2)); }, k("Linux could not run Nightly.")},
        {"empty slot", [&] { dos->pressSlot(4); },
         k("BatchRun4.bat was created, but could not be opened in a text editor.")},
        {"Native DOS", [&] { await(dos->openNativeDos()); }, k("Could not open a terminal for Native DOS.")},
        {"Explorer", [&] { dos->openDosExplorer(); }, k("Linux could not open the file manager.")},
        {"example", [&] { await(dos->openDosExample()); },
         k("Linux could not open Example.bat in the text editor.")},
        {"edit item", [&] { dos->editDosBatch(9); },
         k("Linux could not open BatchRun9.bat in the text editor.")},
    });
    // A failed run still shows its detail under the grid.
    EXPECT_TRUE(dos->dosStatusMessage().has_value());
    EXPECT_FALSE(dos->dosStatusMessage()->isEmpty());

    // Once the shell is gone, failures are silent.
    mounted = false;
    notices.clear();
    dos->openDosExplorer();
    await(dos->openDosExample());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(DosModeTest, NativeDosSaysWhichProgramIsMissing) {
    const QString missing = k("No terminal program is installed (x-terminal-emulator).");
    runner.replyWith(EncodableMap{{k("success"), false}, {k("message"), missing}});
    auto dos = make(loads.hook());
    await(dos->openNativeDos());
    EXPECT_EQ(notices, QStringList{missing}) << "not blamed on Windows";
}

TEST_F(DosModeTest, TheTextEditorActionsSayThatNoEditorIsInstalled) {
    const QString missing = k("No text editor is installed (gedit, mousepad).");
    runner.replyWith(EncodableMap{{k("success"), false}, {k("message"), missing}});
    auto dos = make(loads.hook());
    dos->loadDosList();
    loads.succeed(0, DosMode::initialDosEntries());
    expectNotices({
        {"example", [&] { await(dos->openDosExample()); },
         k("Linux could not open Example.bat in the text editor. ") + missing},
        {"edit item", [&] { dos->editDosBatch(3); },
         k("Linux could not open BatchRun3.bat in the text editor. ") + missing},
        {"empty slot", [&] { dos->pressSlot(6); },
         k("BatchRun6.bat was created, but could not be opened in a text editor. ") + missing},
    });
}

TEST_F(DosModeTest, GuideStopsTheReloadAndBackStartsANewOne) {
    auto dos = make(loads.hook());
    dos->startDosApp();
    loads.succeed(0, DosMode::initialDosEntries());
    ASSERT_TRUE(dos->refreshTimerRunning());

    const int shellRebuildsBefore = shellRebuilds;
    dos->openDosCommandGuide();
    EXPECT_TRUE(dos->dosGuideOpen());
    EXPECT_FALSE(dos->refreshTimerRunning());
    EXPECT_EQ(shellRebuilds, shellRebuildsBefore + 1);

    QWidget host;
    QWidget* guide = dos->dosCommandGuidePage(&host);
    guide->findChild<QPushButton*>(k("dos-guide-back-button"))->click();
    EXPECT_FALSE(dos->dosGuideOpen());
    ASSERT_TRUE(dos->refreshTimerRunning());
    EXPECT_EQ(timers.made.size(), 2u);
    timers.last().tick();
    EXPECT_EQ(loads.folders.size(), 2);
    loads.succeed(1, DosMode::initialDosEntries());

    // The guide opened while the first load runs keeps the reload off when that load ends.
    auto early = make(loads.hook());
    early->startDosApp();
    early->openDosCommandGuide();
    loads.succeed(2, DosMode::initialDosEntries());
    EXPECT_FALSE(early->refreshTimerRunning());
}

TEST_F(DosModeTest, BackToToolBoxLeavesDosModeAndShowsTheToolBoxAfterTheFrame) {
    auto dos = make(loads.hook());
    dos->startDosApp();
    loads.succeed(0, DosMode::initialDosEntries());
    QWidget host;
    QWidget* page = dos->dosModePage(&host);

    page->findChild<QPushButton*>(k("dos-back-button"))->click();
    EXPECT_FALSE(dos->dosMode());
    EXPECT_FALSE(dos->dosGuideOpen());
    EXPECT_FALSE(dos->refreshTimerRunning());
    EXPECT_EQ(toolBoxShown, 0) << "only after the next frame";
    QCoreApplication::processEvents();
    EXPECT_EQ(toolBoxShown, 1);

    // Not while the shell is gone.
    mounted = false;
    dos->backToToolBox();
    QCoreApplication::processEvents();
    EXPECT_EQ(toolBoxShown, 1);
}

// Help names the DOS page's buttons as the page shows them, and names no button it lacks.
TEST_F(DosModeTest, HelpNamesTheButtonsThePageHas) {
    auto dos = make(loads.hook());
    QWidget host;
    QWidget* page = dos->dosModePage(&host);
    QStringList onPage;
    for (const char* identity :
         {"dos-native-button", "dos-explorer-button", "dos-notepad-button", "dos-list-button"})
        onPage << page->findChild<QPushButton*>(k(identity))->accessibleName();

    QString toolbox;
    for (const HelpSection& section : HelpTexts::sections(k("English")))
        if (section.anchor == k("toolbox"))
            toolbox = section.bullets.join(u'\n');
    ASSERT_FALSE(toolbox.isEmpty());
    QStringList named;
    static const QRegularExpression quoted(QStringLiteral("\u201C([^\u201D]+)\u201D"));
    for (auto it = quoted.globalMatch(toolbox); it.hasNext();)
        named << it.next().captured(1);
    EXPECT_EQ(named, onPage);
}

TEST_F(DosModeTest, PageHasItsControlsAndTheEditMenuListsSixteenSlots) {
    auto dos = make(loads.hook());
    dos->loadDosList();
    loads.succeed(0, withSlot(withSlot(DosMode::initialDosEntries(), {7, k("BatchRun7"), k("/b7"), {}, {}}),
                              {3, k("Nightly"), k("/b3"), {}, k("Copies")}));
    QWidget host;
    QWidget* page = dos->dosModePage(&host);
    for (const char* identity : {"dos-back-button", "dos-native-button", "dos-explorer-button",
                                 "dos-notepad-button", "dos-list-button", "dos-command-guide-button"})
        EXPECT_NE(page->findChild<QPushButton*>(k(identity)), nullptr) << identity;
    EXPECT_NE(page->findChild<QWidget*>(k("dos-batch-grid")), nullptr);
    for (int slot = 1; slot <= 16; ++slot)
        EXPECT_NE(page->findChild<QPushButton*>(QStringLiteral("dos-batch-%1").arg(slot)), nullptr) << slot;
    QStringList labels;
    for (const QLabel* label : page->findChildren<QLabel*>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(DosMode::kFolderText));
    EXPECT_EQ(DosMode::kFolderText,
              k("The 16 commands are stored separately as VexaAI/DOS/BatchRun1.bat through BatchRun16.bat."));
    EXPECT_TRUE(labels.contains(DosMode::kFootnote));

    auto* edit = page->findChild<QPushButton*>(k("dos-list-button"));
    // On a narrow window the left buttons wrap onto a second row; on a wide one they share one.
    auto* native = page->findChild<QPushButton*>(k("dos-native-button"));
    page->setGeometry(0, 0, 1400, 700);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->mapTo(page, QPoint()).y(), native->mapTo(page, QPoint()).y());
    page->setGeometry(0, 0, 420, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(edit->mapTo(page, QPoint()).y(), native->mapTo(page, QPoint()).y());
    EXPECT_EQ(edit->toolTip(), k("Select a BAT file to edit in the text editor"));
    ASSERT_NE(edit->menu(), nullptr);
    const QList<QAction*> items = edit->menu()->actions();
    ASSERT_EQ(items.size(), 16);
    EXPECT_EQ(items[0]->text(), k("BatchRun1.bat"));
    EXPECT_EQ(items[2]->text(), QString::fromUtf8("BatchRun3.bat \u2014 Nightly"));
    EXPECT_EQ(items[6]->text(), k("BatchRun7.bat"));

    // An edit item opens that slot in the editor.
    runner.replyWith(EncodableMap{{k("success"), true}});
    items[10]->trigger();
    runner.waitForCalls(1);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].method, k("openTextFile"));
    EXPECT_TRUE(runner.argumentsOf(0).at(k("filePath")).asString()->endsWith(k("BatchRun11.bat")));
}

}  // namespace
