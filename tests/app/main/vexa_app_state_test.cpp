#include "app/kit/app_preferences.h"
#include "app/kit/ui_font_settings.h"
#include "app/kit/ui_language_settings.h"
#include "app/main/vexa_app.h"
#include "app/main/vexa_app_state.h"
#include "app/shell/home_page.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/session_profile_service.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/shared_file.h"
#include "tests/support/file_work.h"
#include "tests/support/gui_turn.h"
#include "tests/support/manual_timers.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::test::ManualTimers;
using vexa::test::spin;

namespace {

class AppState : public ::testing::Test {
protected:
    AppState() { AppPreferences::resetForTesting(); }
    ~AppState() override {
        AppPreferences::resetForTesting();
        // A window's scale is the whole program's font; the next test starts from the platform's.
        QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    }

    vexa::platform::PreferenceStore& prefs() { return AppPreferences::instance(); }

    // A project folder made current, as a previous run of the program left it.
    QString givenProject(const QString& name = QStringLiteral("Alpha")) {
        const QString path = QDir(home.path()).filePath(QStringLiteral("Projects/") + name);
        QDir().mkpath(path);
        VexaHomeService().setHomePath(path, name, false);
        return path;
    }

    QString settingOf(const QString& project, const QString& setting) {
        const auto book =
            vexa::office::Workbook::openFile(QDir(project).filePath(QStringLiteral("VexaAI/Settings.xlsx")));
        const vexa::office::Sheet* sheet = book.sheet(QStringLiteral("Settings"));
        if (!sheet)
            return QStringLiteral("<no sheet>");
        for (const auto& row : sheet->rows())
            if (row.value(0).toText() == setting)
                return row.value(1).toText();
        return QStringLiteral("<absent>");
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    ManualTimers timers;
};

}  // namespace

TEST_F(AppState, StartsLoadingWithDefaultsAndFillsThemWithoutAProject) {
    VexaAppState state(clock, timers.factory());
    state.setFileWork(FileWork::OnCallerThread);
    EXPECT_TRUE(state.loading());
    EXPECT_EQ(state.appearance(), QStringLiteral("Black"));
    EXPECT_EQ(state.assistantName(), QStringLiteral("Vexa"));
    EXPECT_DOUBLE_EQ(state.fontScale(), 1.0);
    EXPECT_EQ(state.language(), QStringLiteral("English"));
    EXPECT_FALSE(state.syncRunning());

    QSignalSpy changed(&state, &VexaAppState::changed);
    state.loadSettings();
    EXPECT_EQ(changed.count(), 1) << "one rebuild";
    EXPECT_FALSE(state.loading());
    EXPECT_FALSE(state.homePath());
    EXPECT_FALSE(state.loadError());
    EXPECT_EQ(state.appearance(), QStringLiteral("Black"));
    EXPECT_EQ(state.assistantName(), QStringLiteral("Vexa"));
    EXPECT_TRUE(state.syncRunning()) << "the sync also runs while the set-up page shows";
}

TEST_F(AppState, StoredValuesAndTheSharedFilesWin) {
    struct NameCase {
        const char* stored;
        const char* loaded;
    };
    for (const NameCase& c :
         {NameCase{"VexaAI", "Vexa"}, NameCase{"vexaai", "vexaai"}, NameCase{"Mia", "Mia"}}) {
        SCOPED_TRACE(c.stored);
        prefs().setString(QStringLiteral("assistantName"), QString::fromUtf8(c.stored));
        VexaAppState state(clock, timers.factory());
        state.setFileWork(FileWork::OnCallerThread);
        state.loadSettings();
        EXPECT_EQ(state.assistantName(), QString::fromUtf8(c.loaded));
    }

    prefs().setString(QStringLiteral("appearance"), QStringLiteral("Deep Blue"));
    prefs().setDouble(QStringLiteral("fontScale"), 1.0);
    prefs().setString(QStringLiteral("language"), QStringLiteral("Español"));
    {
        VexaAppState state(clock, timers.factory());
        state.setFileWork(FileWork::OnCallerThread);
        state.loadSettings();
        EXPECT_EQ(state.appearance(), QStringLiteral("Deep Blue"));
        EXPECT_DOUBLE_EQ(state.fontScale(), 1.0);
        EXPECT_EQ(state.language(), QStringLiteral("Español")) << "the preference when the file has none";
    }
    UiFontSettings::write(1.1);
    UiLanguageSettings::write(QStringLiteral("العربية"));
    {
        VexaAppState state(clock, timers.factory());
        state.setFileWork(FileWork::OnCallerThread);
        state.loadSettings();
        EXPECT_DOUBLE_EQ(state.fontScale(), 1.1) << "the shared file beats the preference";
        EXPECT_EQ(state.language(), QStringLiteral("العربية"));
    }
    UiFontSettings::write(1.5);  // out of range: no value
    {
        VexaAppState state(clock, timers.factory());
        state.setFileWork(FileWork::OnCallerThread);
        state.loadSettings();
        EXPECT_DOUBLE_EQ(state.fontScale(), 1.0);
    }
}

TEST_F(AppState, SyncAdoptsOnlyRealChangesFromOtherWindows) {
    UiFontSettings::write(1.0);
    VexaAppState state(clock, timers.factory());
    state.setFileWork(FileWork::OnCallerThread);
    state.loadSettings();
    QSignalSpy changed(&state, &VexaAppState::changed);

    EXPECT_EQ(timers.lastInterval(), 600ms);
    UiFontSettings::write(1.0005);
    timers.elapse();
    EXPECT_EQ(changed.count(), 0) << "differences of 0.001 or less are ignored";

    UiFontSettings::write(1.1);
    timers.elapse();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(state.fontScale(), 1.1);

    UiLanguageSettings::write(QStringLiteral("简体中文"));
    timers.elapse();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(state.language(), QStringLiteral("简体中文"));
    EXPECT_FALSE(prefs().getString(QStringLiteral("language"))) << "nothing is written back";

    state.dispose();
    EXPECT_FALSE(state.syncRunning());
    UiFontSettings::write(0.9);
    timers.elapse();
    EXPECT_EQ(changed.count(), 2) << "no sync after dispose";
    EXPECT_DOUBLE_EQ(state.fontScale(), 1.1);
}

namespace {
// The shared files the GUI thread looked at or read while `watching` was set.
std::atomic<bool> watching{false};
QStringList guiThreadFiles;
void noteGuiThreadFile(vexa::platform::SharedFileWork, const QString& path) {
    if (watching && QThread::currentThread() == QCoreApplication::instance()->thread())
        guiThreadFiles.append(QFileInfo(path).fileName());
}
}  // namespace

// As the program's windows run: the sync turn looks at and reads the font and language files as file
// work, never on the window's thread, and a choice this window makes meanwhile stands over the older
// read.
TEST_F(AppState, SyncReadsTheSharedFontAndLanguageAsFileWork) {
    const QString project = givenProject();
    UiFontSettings::write(1.0);
    VexaAppState state(clock, timers.factory());
    state.setFileWork(FileWork::OnCallerThread);
    state.loadSettings();
    state.setFileWork(FileWork::OnWorkerThread);
    UiFontSettings::write(1.1);
    UiLanguageSettings::write(QStringLiteral("简体中文"));
    guiThreadFiles.clear();
    vexa::platform::setSharedFileObserver(noteGuiThreadFile);
    watching = true;
    vexa::test::asGuiTurn([&] { timers.elapse(); });
    watching = false;
    vexa::platform::setSharedFileObserver(nullptr);
    EXPECT_EQ(guiThreadFiles, QStringList{}) << "looked at or read on the GUI thread";
    vexa::test::settleFileWork();
    spin();
    EXPECT_DOUBLE_EQ(state.fontScale(), 1.1);
    EXPECT_EQ(state.language(), QStringLiteral("简体中文"));

    // This window's own choice, made while a read is under way, is written as file work too (the
    // file's lock may be another window's) and stands over that read.
    UiFontSettings::write(0.9);
    vexa::test::asGuiTurn([&] { timers.elapse(); });
    AppPreferences::setFileWork(FileWork::OnWorkerThread);
    guiThreadFiles.clear();
    vexa::platform::setSharedFileObserver(noteGuiThreadFile);
    watching = true;
    vexa::test::asGuiTurn([&] {
        state.setFontScale(1.2);
        state.setLanguage(QStringLiteral("English"));
        state.setAppearance(QStringLiteral("Deep Green"));
        state.setAssistantName(QStringLiteral("Ada"));
    });
    watching = false;
    vexa::platform::setSharedFileObserver(nullptr);
    EXPECT_EQ(guiThreadFiles, QStringList{}) << "written on the GUI thread";
    vexa::test::settleFileWork();
    spin();
    EXPECT_DOUBLE_EQ(state.fontScale(), 1.2) << "the read from before the choice is not adopted";
    EXPECT_EQ(UiFontSettings::read(), 1.2);
    EXPECT_EQ(UiLanguageSettings::read(), QStringLiteral("English"));
    EXPECT_EQ(settingOf(project, QStringLiteral("Appearance")), QStringLiteral("Deep Green"));
    EXPECT_EQ(settingOf(project, QStringLiteral("VexaAI Name")), QStringLiteral("Ada"));
    EXPECT_EQ(settingOf(project, QStringLiteral("Font Scale")), QStringLiteral("1.2"));
}

// As the program's windows run, with the preferences' file work on workers: another window's choice
// is read there, and adopted at the sync turn after.
TEST_F(AppState, AnotherWindowsChoiceIsAdoptedOnceAWorkerHasReadIt) {
    givenProject();
    AppPreferences::setFileWork(FileWork::OnWorkerThread);
    VexaAppState state(clock, timers.factory());
    state.setFileWork(FileWork::OnCallerThread);
    state.loadSettings();
    spin();
    vexa::test::settleFileWork();
    ASSERT_NE(state.appearance(), QStringLiteral("Deep Green"));

    ASSERT_TRUE(vexa::platform::PreferenceStore(prefs().filePath())
                    .setString(QStringLiteral("appearance"), QStringLiteral("Deep Green")));
    for (int turn = 0; turn < 2; ++turn) {
        timers.elapse();
        vexa::test::settleFileWork();
        spin();
    }
    EXPECT_EQ(state.appearance(), QStringLiteral("Deep Green"));
}

TEST_F(AppState, SettersStoreAndOnlyLanguageLeavesSettingsWorkbookAlone) {
    const QString project = givenProject();
    VexaAppState state(clock, timers.factory());
    state.setFileWork(FileWork::OnCallerThread);
    state.loadSettings();
    ASSERT_EQ(state.homePath(), project);

    state.setAppearance(QStringLiteral("Deep Green"));
    EXPECT_EQ(state.appearance(), QStringLiteral("Deep Green"));
    EXPECT_EQ(prefs().getString(QStringLiteral("appearance")), QStringLiteral("Deep Green"));
    EXPECT_EQ(settingOf(project, QStringLiteral("Appearance")), QStringLiteral("Deep Green"));

    state.setFontScale(1.15);
    EXPECT_DOUBLE_EQ(state.fontScale(), 1.15);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("fontScale")), 1.15);
    EXPECT_EQ(UiFontSettings::read(), 1.15);
    EXPECT_EQ(settingOf(project, QStringLiteral("Font Scale")), QStringLiteral("1.15"));

    // Cleaned once, so preference, profile file and workbook agree.
    state.setAssistantName(QStringLiteral("  Ada:Lovelace  "));
    EXPECT_EQ(state.assistantName(), QStringLiteral("Ada-Lovelace"));
    EXPECT_EQ(prefs().getString(QStringLiteral("assistantName")), QStringLiteral("Ada-Lovelace"));
    EXPECT_TRUE(SessionProfileService().names().contains(QStringLiteral("Ada-Lovelace")));
    EXPECT_EQ(settingOf(project, QStringLiteral("VexaAI Name")), QStringLiteral("Ada-Lovelace"));
    state.setAssistantName(QString());
    EXPECT_EQ(state.assistantName(), QStringLiteral("Vexa"));

    const QString settingsFile = QDir(project).filePath(QStringLiteral("VexaAI/Settings.xlsx"));
    QFile::remove(settingsFile);
    QSignalSpy changed(&state, &VexaAppState::changed);
    state.setLanguage(QStringLiteral("Klingon"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(state.language(), QStringLiteral("English"));
    EXPECT_FALSE(prefs().getString(QStringLiteral("language")));
    state.setLanguage(QStringLiteral("اردو"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.language(), QStringLiteral("اردو"));
    EXPECT_EQ(prefs().getString(QStringLiteral("language")), QStringLiteral("اردو"));
    EXPECT_EQ(UiLanguageSettings::read(), QStringLiteral("اردو"));
    EXPECT_FALSE(QFileInfo::exists(settingsFile)) << "the language is not a project setting";
}

TEST_F(AppState, LoadPreparesTheProjectAndTellsWhatItDidOnce) {
    const QString project = givenProject();
    vexa::office::Workbook::create().saveFile(QDir(project).filePath(QStringLiteral("Bridge.xlsx")));
    {
        VexaAppState state(clock, timers.factory());
        state.setFileWork(FileWork::OnCallerThread);
        QSignalSpy notices(&state, &VexaAppState::noticeRequested);
        state.loadSettings();
        EXPECT_EQ(notices.count(), 0) << "shown after the next frame";
        spin();
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.at(0).at(0).toString(),
                  QStringLiteral("Existing Bridge.xlsx was moved into the project VexaAI folder. "
                                 "VexaAI Project Guide.docx was created in the project directory."));
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(project).filePath(QStringLiteral("VexaAI/AI_Providers.xlsx"))));
    {
        VexaAppState state(clock, timers.factory());
        state.setFileWork(FileWork::OnCallerThread);
        QSignalSpy notices(&state, &VexaAppState::noticeRequested);
        state.loadSettings();
        spin();
        EXPECT_EQ(notices.count(), 0) << "the next start shows nothing";
    }
    const QString fresh = givenProject(QStringLiteral("Beta"));
    VexaAppState state(clock, timers.factory());
    state.setFileWork(FileWork::OnCallerThread);
    QSignalSpy notices(&state, &VexaAppState::noticeRequested);
    state.loadSettings();
    state.dispose();
    spin();
    EXPECT_EQ(notices.count(), 0) << "no notice once the window is gone";
    EXPECT_TRUE(QFileInfo::exists(QDir(fresh).filePath(QStringLiteral("VexaAI/Bridge.xlsx"))));
}

// Another window holds the project's provider workbook while it writes: the window's start and a
// project switch go back to the event loop at once, without waiting for that lock on the GUI
// thread, and say what they made once the holder lets go.
TEST_F(AppState, ProjectFilesArePreparedAsFileWorkWhileAnotherWindowHoldsAWorkbook) {
    const QString alpha = givenProject();
    const QString beta = QDir(home.path()).filePath(QStringLiteral("Projects/Beta"));
    QDir().mkpath(beta);
    const auto providerWorkbookOf = [](const QString& project) {
        QDir(project).mkpath(QStringLiteral("VexaAI"));
        return QDir(project).filePath(QStringLiteral("VexaAI/AI_Providers.xlsx"));
    };
    AppPreferences::setFileWork(FileWork::OnWorkerThread);
    VexaAppState state(clock, timers.factory());
    QSignalSpy notices(&state, &VexaAppState::noticeRequested);
    const auto toldOnceWorkHasRun = [&notices] {
        for (int round = 0; round < 3 && notices.isEmpty(); ++round) {
            vexa::test::settleFileWork();
            spin();
        }
        return notices.size() == 1;
    };
    const QString madeNotice = QStringLiteral("Bridge.xlsx was created for this project. VexaAI Project "
                                              "Guide.docx was created in the project directory.");

    struct Step {
        const char* name;
        QString project;
        std::function<void()> start;
    };
    const Step steps[] = {
        {"window start", alpha, [&state] { state.loadSettings(); }},
        {"project switch", beta, [&state, beta] { state.setVexaHomePath(beta); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        notices.clear();
        vexa::test::OtherWindowHoldingLock holder(providerWorkbookOf(step.project));
        ASSERT_TRUE(holder.holding());
        {
            const vexa::test::FileWorkOnThisThread gui;
            step.start();
            spin();
            EXPECT_EQ(gui.done(), 0) << "the GUI thread did file work: " << qPrintable(gui.files());
            EXPECT_TRUE(notices.isEmpty()) << "nothing is said before the work has run";
        }
        holder.release();
        ASSERT_TRUE(toldOnceWorkHasRun());
        EXPECT_EQ(notices.at(0).at(0).toString(), madeNotice);
        EXPECT_FALSE(state.loading());
        EXPECT_EQ(state.homePath(), step.project);
        EXPECT_TRUE(QFileInfo::exists(providerWorkbookOf(step.project)));
    }
    AppPreferences::setFileWork(FileWork::OnCallerThread);
}

TEST_F(AppState, AProjectThatCannotBePreparedShowsWhyAndAWayOn) {
    QFile blocker(QDir(home.path()).filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    VexaHomeService().setHomePath(QDir(home.path()).filePath(QStringLiteral("blocker/Project")), QString(),
                                  false);

    VexaApp app(WindowSwitches{}, clock, nullptr, true, timers.factory());
    app.state().setFileWork(FileWork::OnCallerThread);
    spin();
    EXPECT_EQ(app.view(), VexaApp::View::loadError);
    ASSERT_TRUE(app.state().loadError());
    EXPECT_FALSE(app.state().loadError()->isEmpty());
    auto* reason = app.findChild<QLabel*>(QStringLiteral("vexa-load-error-reason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->text().contains(*app.state().loadError()));

    // Retry fails the same way while the problem stays.
    app.findChild<QPushButton*>(QStringLiteral("vexa-load-error-retry"))->click();
    EXPECT_EQ(app.view(), VexaApp::View::loading);
    spin();
    EXPECT_EQ(app.view(), VexaApp::View::loadError);

    const QString other = QDir(home.path()).filePath(QStringLiteral("Projects/Gamma"));
    QDir().mkpath(other);
    app.setFolderChooser([other](QWidget*) { return other; });
    app.findChild<QPushButton*>(QStringLiteral("vexa-load-error-choose"))->click();
    spin();
    EXPECT_EQ(app.view(), VexaApp::View::home);
    EXPECT_EQ(app.state().homePath(), other);
    EXPECT_TRUE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("VexaAI/Bridge.xlsx"))));
}

TEST_F(AppState, ProjectSwitchAndFirstProjectReachTheHomeView) {
    VexaApp app(WindowSwitches{}, clock, nullptr, true, timers.factory());
    app.state().setFileWork(FileWork::OnCallerThread);
    EXPECT_EQ(app.view(), VexaApp::View::loading);
    spin();
    EXPECT_EQ(app.view(), VexaApp::View::projectSetup);

    const QString first = QDir(home.path()).filePath(QStringLiteral("Projects/First"));
    QDir().mkpath(first);
    app.state().createFirstProject(first, QStringLiteral("First"), QStringLiteral("Bob/Smith"));
    EXPECT_EQ(app.view(), VexaApp::View::home);
    EXPECT_EQ(app.state().assistantName(), QStringLiteral("Bob-Smith"));
    EXPECT_EQ(prefs().getString(QStringLiteral("assistantName")), QStringLiteral("Bob-Smith"));
    spin();
    EXPECT_EQ(app.noticeLabel()->text(),
              QStringLiteral("VexaAI Project Guide.docx was created in the project directory."));

    const QString second = QDir(home.path()).filePath(QStringLiteral("Projects/Second"));
    QDir().mkpath(second);
    vexa::office::Workbook::create().saveFile(QDir(second).filePath(QStringLiteral("Bridge.xlsx")));
    app.state().setVexaHomePath(second + QStringLiteral("/"));
    EXPECT_EQ(app.state().homePath(), second) << "switched at once";
    EXPECT_EQ(VexaHomeService().loadProjectName(), QStringLiteral("Second"));
    spin();
    EXPECT_TRUE(app.noticeLabel()->text().startsWith(
        QStringLiteral("Existing Bridge.xlsx was moved into the project VexaAI folder.")));
    EXPECT_EQ(settingOf(second, QStringLiteral("VexaAI Name")), QStringLiteral("Bob-Smith"));
}

TEST_F(AppState, RootFollowsAppearanceScaleAndDirection) {
    givenProject();
    // A page window, so the home shell shows its pages.
    VexaApp app(WindowSwitches{0, true, false, std::nullopt}, clock, nullptr, true, timers.factory());
    app.state().setFileWork(FileWork::OnCallerThread);
    spin();
    ASSERT_EQ(app.view(), VexaApp::View::home);
    ASSERT_NE(app.homePage(), nullptr);
    EXPECT_NE(app.findChild<QLabel*>(QStringLiteral("chat-center-title")), nullptr);
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor::fromRgba(0xFF0F1113));
    app.show();
    spin();
    auto* details = app.findChild<QLabel*>(QStringLiteral("chat-center-project"));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->palette().color(QPalette::WindowText), QColor(Qt::white)) << "labels inside cards";
    EXPECT_EQ(details->palette().color(QPalette::Highlight),
              vexaThemeFor(QStringLiteral("Black")).scheme.primary);
    EXPECT_EQ(details->palette().color(QPalette::Base), QColor::fromRgba(0xFF191C1F));

    app.state().setAppearance(QStringLiteral("White"));
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor::fromRgba(0xFFF8FAF8));
    EXPECT_EQ(vexaThemeOf(app.findChild<QLabel*>(QStringLiteral("chat-center-title"))).appearance,
              QStringLiteral("White"));
    app.state().setAppearance(QStringLiteral("Deep Blue"));
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor::fromRgba(0xFF020B18)) << "and back to dark";

    const double base = app.font().pointSizeF();
    app.state().setFontScale(1.2);
    EXPECT_NEAR(app.font().pointSizeF(), base * 1.2, 0.01);
    EXPECT_EQ(app.layoutDirection(), Qt::LeftToRight);
    app.state().setLanguage(QStringLiteral("العربية"));
    EXPECT_EQ(app.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(app.window()->windowTitle(), QStringLiteral("VexaAI: The AI-Powered Work Center"));
}

TEST_F(AppState, EveryWindowStartsWithTheSharedScaleAndKeepsItThroughALanguageChange) {
    givenProject();
    // Chosen in another window: only the shared files know it.
    UiFontSettings::write(1.2);
    UiLanguageSettings::write(QStringLiteral("English"));
    const double base = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    const auto scaleOf = [base](const QWidget* widget) {
        return widget ? widget->font().pointSizeF() / base : 0.0;
    };
    // The launcher bar and a page window with its page bar: built after the scale was read,
    // and built again for the new language.
    for (const WindowSwitches& switches : {WindowSwitches{}, WindowSwitches{2, true, false, std::nullopt}}) {
        VexaApp app(switches, clock, nullptr, true, timers.factory());
        app.state().setFileWork(FileWork::OnCallerThread);
        app.resize(1400, 700);
        app.show();
        spin();
        ASSERT_EQ(app.view(), VexaApp::View::home);
        const auto tile = [&app] {
            return app.findChild<QToolButton*>(QStringLiteral("home-destination-3"));
        };
        ASSERT_NE(tile(), nullptr);
        EXPECT_NEAR(scaleOf(tile()), 1.2, 0.01) << switches.isChildWindow << ": at start";

        for (const char* language : {"简体中文", "English"}) {
            app.state().setLanguage(QString::fromUtf8(language));
            spin();
            ASSERT_NE(tile(), nullptr);
            EXPECT_EQ(tile()->text(), HomePageState::destinationLabel(3, QString::fromUtf8(language)));
            EXPECT_NEAR(scaleOf(tile()), 1.2, 0.01) << switches.isChildWindow << " after " << language;
        }
        // Dialogs are windows of their own: they follow the scale as well.
        QWidget dialog;
        EXPECT_NEAR(scaleOf(&dialog), 1.2, 0.01) << switches.isChildWindow;
    }
}

TEST_F(AppState, AClickOnTheNoticeReachesTheLauncherBarButtonItCovers) {
    givenProject();  // a fresh project: the notice tells what its preparation made
    VexaApp app(WindowSwitches{}, clock, nullptr, true, timers.factory());
    app.state().setFileWork(FileWork::OnCallerThread);
    app.resize(1500, HomePage::kBarHeight);  // the launcher: its bar is all of the window
    app.show();
    spin();
    ASSERT_EQ(app.view(), VexaApp::View::home);
    const QLabel* notice = app.noticeLabel();
    ASSERT_TRUE(notice->isVisible());

    // The button the notice covers most.
    QAbstractButton* covered = nullptr;
    QRect overlap;
    for (QAbstractButton* button : app.homePage()->findChildren<QAbstractButton*>()) {
        const QRect part = QRect(button->mapTo(&app, QPoint(0, 0)), button->size()) & notice->geometry();
        if (button->isVisible() && button->isEnabled() &&
            part.width() * part.height() > overlap.width() * overlap.height()) {
            covered = button;
            overlap = part;
        }
    }
    ASSERT_NE(covered, nullptr) << "the notice lies over no button of the bar";
    // The button's own action would start a window process: only the click is looked at.
    QObject::disconnect(covered, &QAbstractButton::clicked, nullptr, nullptr);
    QSignalSpy clicked(covered, &QAbstractButton::clicked);
    QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {}, overlap.center());
    EXPECT_EQ(clicked.count(), 1) << covered->objectName().toStdString();
}

TEST_F(AppState, DamagedSettingsKeepWhatReadsAndAreToldOnceWithTheCopy) {
    const QString file = home.configHome() + QStringLiteral("/VexaAI/preferences.json");
    const struct {
        const char* name;
        bool projectKept;
    } cases[] = {{"one bad byte in the first entry", true}, {"not JSON at all", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppPreferences::resetForTesting();
        QFile::remove(file);
        // Sorted first, so the damage sits in the first entry and the project comes after it.
        ASSERT_TRUE(prefs().setString(QStringLiteral("aaa"), QStringLiteral("first")));
        const QString project = givenProject();
        AppPreferences::resetForTesting();
        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        QByteArray damaged = stored.readAll();
        stored.close();
        if (c.projectKept)
            damaged[damaged.indexOf("\"aaa\"") + 5] = '#';
        else
            damaged = "{ not json";
        ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stored.write(damaged);
        stored.close();

        VexaAppState state(clock, timers.factory());
        state.setFileWork(FileWork::OnCallerThread);
        QSignalSpy notices(&state, &VexaAppState::noticeRequested);
        state.loadSettings();
        spin();
        EXPECT_EQ(state.homePath().has_value(), c.projectKept);
        EXPECT_FALSE(prefs().containsKey(QStringLiteral("aaa")));
        const QStringList copies =
            QDir(QFileInfo(file).absolutePath())
                .entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        const QString copy = QFileInfo(file).absolutePath() + QLatin1Char('/') + copies.first();
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damaged);
        const QString told = VexaAppState::kDamagedSettingsNotice.arg(QDir::toNativeSeparators(copy));
        // Shown with what else the start did, in one notice.
        const auto timesTold = [&] {
            return std::count_if(notices.cbegin(), notices.cend(), [&](const QList<QVariant>& args) {
                return args.at(0).toString().contains(told);
            });
        };
        EXPECT_EQ(timesTold(), 1);

        // Once: the file is sound again and the next load says nothing more about it.
        state.loadSettings();
        spin();
        EXPECT_EQ(timesTold(), 1);
        QFile::remove(copy);
    }
}

// A pipe at the settings file, or reached through a link there, blocked the window before it ever
// showed. Neither is read nor replaced: the window starts with the defaults and says why.
TEST_F(AppState, SettingsFileThatIsNoFileIsToldAndLeftAsItIs) {
    const QString file = home.configHome() + QStringLiteral("/VexaAI/preferences.json");
    for (const auto& c : vexa::test::kSpecialFiles) {
        SCOPED_TRACE(c.name);
        AppPreferences::resetForTesting();
        ASSERT_TRUE(vexa::test::plantSpecialFile(file, c.kind));
        const vexa::test::HangGuard guard("loading the settings");
        VexaAppState state(clock, timers.factory());
        state.setFileWork(FileWork::OnCallerThread);
        QSignalSpy notices(&state, &VexaAppState::noticeRequested);
        state.loadSettings();
        spin();
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.at(0).at(0).toString(),
                  VexaAppState::kUnreadableSettingsNotice.arg(QDir::toNativeSeparators(file),
                                                              QStringLiteral("it is not a regular file")));
        EXPECT_EQ(state.appearance(), VexaAppState::kDefaultAppearance);
        EXPECT_FALSE(QFileInfo(file).isFile()) << "left as it was";
        EXPECT_TRUE(QFileInfo(file).isSymLink() || QFileInfo(file).exists());
        QFile::remove(file);
    }
}

TEST_F(AppState, AWindowStartsWhenTheSettingsLockIsAPipe) {
    givenProject();
    AppPreferences::resetForTesting();
    ASSERT_TRUE(
        vexa::test::plantSpecialFile(home.configHome() + QStringLiteral("/VexaAI/preferences.json.lock"),
                                     vexa::test::SpecialFile::NamedPipe));
    const vexa::test::HangGuard guard("starting the window");
    VexaApp app(WindowSwitches{}, clock, nullptr, true, timers.factory());
    app.state().setFileWork(FileWork::OnCallerThread);
    spin();
    EXPECT_EQ(app.view(), VexaApp::View::home);
    // Refused with a word, never opened nor moved aside: the user's pipe stays where it is.
    EXPECT_FALSE(AppPreferences::instance().setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(AppPreferences::instance().writeFailure().value_or(QString()).contains(
        QStringLiteral("a named pipe")));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(home.configHome() + QStringLiteral("/VexaAI/preferences.json.lock"))
                          .constData(),
                      &info),
              0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A folder with content at the settings lock makes every preference write fail until the user
// moves it. The window goes on with the choice, says once that it was not saved and what is in
// the way, and saves it with the next change once the folder is gone.
TEST_F(AppState, SettingsThatCannotBeSavedAreToldOnceWithWhatIsInTheWay) {
    const QString alpha = givenProject();
    const QString beta = QDir(home.path()).filePath(QStringLiteral("Projects/Beta"));
    QDir().mkpath(beta);
    const QString file = home.configHome() + QStringLiteral("/VexaAI/preferences.json");
    const QString lock = file + QStringLiteral(".lock");
    const QString told = VexaAppState::kUnsavedSettingsNotice.arg(
        QStringLiteral("%1 is a folder where VexaAI keeps a lock file. Move it away and try again.")
            .arg(QDir::toNativeSeparators(lock)));
    const auto stored = [&](const QString& key) {
        const auto value = vexa::platform::PreferenceStore(file).value(key);
        return value ? std::optional(std::get<QString>(*value)) : std::nullopt;
    };
    const struct {
        const char* name;
        std::function<void(VexaAppState&, bool)> choose;
        std::function<bool(const VexaAppState&)> shown;
        std::function<bool()> saved;
    } cases[] = {
        {"the look",
         [](VexaAppState& state, bool white) {
             state.setAppearance(white ? QStringLiteral("White") : QStringLiteral("Black"));
         },
         [](const VexaAppState& state) { return state.appearance() == QStringLiteral("White"); },
         [&] { return stored(QStringLiteral("appearance")) == QStringLiteral("White"); }},
        {"the project",
         [&](VexaAppState& state, bool toBeta) { state.setVexaHomePath(toBeta ? beta : alpha); },
         [&](const VexaAppState& state) { return state.homePath() == beta; },
         [&] { return stored(QStringLiteral("vexaHomePath")) == beta; }},
    };
    // On the caller's thread the failing write says so at once; on a worker, as the program's windows
    // write, the next sync turn says it.
    const auto settle = [&] {
        vexa::test::settleFileWork();
        timers.elapse();
        spin();
    };
    for (const FileWork where : {FileWork::OnCallerThread, FileWork::OnWorkerThread}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(where == FileWork::OnWorkerThread ? "writes on a worker"
                                                           : "writes on the caller's thread");
            AppPreferences::resetForTesting();
            QDir(lock).removeRecursively();
            ASSERT_TRUE(VexaHomeService().setHomePath(alpha, QStringLiteral("Alpha"), false));
            ASSERT_TRUE(prefs().setString(QStringLiteral("appearance"), QStringLiteral("Black")));
            {
                // The project prepared, so that loading writes nothing.
                VexaAppState earlier(clock, timers.factory());
                earlier.setFileWork(FileWork::OnCallerThread);
                earlier.loadSettings();
                spin();
            }
            AppPreferences::setFileWork(where);
            ASSERT_TRUE(vexa::test::plantSpecialFile(lock, vexa::test::SpecialFile::FolderWithContent));
            VexaAppState state(clock, timers.factory());
            state.setFileWork(FileWork::OnCallerThread);
            QSignalSpy notices(&state, &VexaAppState::noticeRequested);
            const auto timesTold = [&] {
                return std::count_if(notices.cbegin(), notices.cend(), [&](const QList<QVariant>& args) {
                    return args.at(0).toString() == told;
                });
            };
            state.loadSettings();
            spin();
            ASSERT_EQ(timesTold(), 0);

            c.choose(state, true);
            EXPECT_TRUE(c.shown(state));
            settle();
            EXPECT_TRUE(c.shown(state));
            EXPECT_FALSE(c.saved());
            EXPECT_EQ(timesTold(), 1);
            // Every later failing write, and the sync, stay quiet about it.
            c.choose(state, false);
            c.choose(state, true);
            settle();
            EXPECT_EQ(timesTold(), 1);

            QDir(lock).removeRecursively();
            c.choose(state, true);
            settle();
            EXPECT_TRUE(c.saved());
            EXPECT_EQ(timesTold(), 1);
        }
    }
}

// A project's first start with something in the way of the settings lock: what the start did and
// that the settings are not saved are shown together, neither replacing the other, and the
// failure is told once in all.
TEST_F(AppState, AFailedSaveAtAProjectsFirstStartIsShownWithWhatTheStartDid) {
    givenProject();
    AppPreferences::resetForTesting();
    const QString lock = home.configHome() + QStringLiteral("/VexaAI/preferences.json.lock");
    ASSERT_TRUE(vexa::test::plantSpecialFile(lock, vexa::test::SpecialFile::FolderWithContent));
    VexaAppState state(clock, timers.factory());
    state.setFileWork(FileWork::OnCallerThread);
    QSignalSpy notices(&state, &VexaAppState::noticeRequested);
    state.loadSettings();
    for (const char* look : {"White", "Black", "White"})
        state.setAppearance(QString::fromLatin1(look));
    timers.elapse();
    spin();
    const auto told = std::count_if(notices.cbegin(), notices.cend(), [](const QList<QVariant>& args) {
        return args.at(0).toString().contains(QStringLiteral("is a folder where VexaAI keeps a lock file"));
    });
    EXPECT_EQ(told, 1);
    // One notice for the start: a second one in the same turn replaced the first on the screen.
    ASSERT_FALSE(notices.isEmpty());
    const QString first = notices.constFirst().at(0).toString();
    EXPECT_TRUE(first.contains(QStringLiteral("is a folder where VexaAI keeps a lock file")) &&
                first.contains(QStringLiteral("Bridge.xlsx")))
        << qPrintable(first);
}
