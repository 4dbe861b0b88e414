// The application module's entry routine, called by the runner's module host.
#include "app/draft/vdraft_window_surface.h"
#include "app/kit/app_desktop.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/window_switches.h"
#include "app/main/ai_ranking_command.h"
#include "app/main/answer_find_command.h"
#include "app/main/vexa_app.h"
#include "app/shell/home_kinds.h"
#include "engine/module_host.h"
#include "platform/linux/linux_shell.h"
#include "platform/linux/x11_window_system.h"
#include "platform/shared_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

vexa::platform::linux_backend::LinuxShell& desktopShell() {
    static vexa::platform::linux_backend::LinuxShell shell;
    return shell;
}

// Runs as the process exits, after its window and everything in it are gone: the saves they
// queued are finished within a bound, and the ToolBox apps this window told to end are given the
// rest of their grace. Work left running past the bound is not waited for: the toolkit would wait
// for its workers without end, and every save replaces its file in one rename. The last
// preference changes keep a slice of the bound of their own: a save of another file hung on its
// lock must not leave them unwritten.
void finishAtExit() {
    const QDeadlineTimer deadline(vexa::app::kFileWorkExitWait);
    const bool finished = vexa::app::finishFileWorkAtExit(QDeadlineTimer(std::max<qint64>(
        0, deadline.remainingTime() - vexa::platform::PreferenceStore::kDestroyWait.count())));
    vexa::app::AppPreferences::finishAtExit(deadline);
    desktopShell().finishEndingProcesses();
    if (!finished) {
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
}

// A debug build stops where the GUI thread, inside its event loop, waits for a file's lock or reads a
// file whole: that work belongs on the file-work queue, and on a busy or hung share it freezes the
// window. What runs before the loop (the window's start) is not a turn.
[[maybe_unused]] void refuseGuiThreadFileWork(vexa::platform::SharedFileWork work, const QString& path) {
    if (work != vexa::platform::SharedFileWork::LockWait && work != vexa::platform::SharedFileWork::Read)
        return;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || QThread::currentThread()->loopLevel() == 0)
        return;
    const QByteArray what = (work == vexa::platform::SharedFileWork::LockWait ? "waited for the lock of "
                                                                              : "read the whole of ") +
                            QFile::encodeName(path);
    Q_ASSERT_X(false, "the GUI thread in a turn", what.constData());
}

}  // namespace

extern "C" Q_DECL_EXPORT bool vexa_app_main(const vexa::engine::AppModuleContext* context) {
    if (!context || !context->window)
        return false;
    // Nothing thrown here may reach the runner's event loop.
    try {
        vexa::app::AppDesktop::install(context->browserChannel, context->windowChannel);
        vexa::app::AppDesktop::installShell(&desktopShell());
        qAddPostRoutine(finishAtExit);
        // Every window writes preferences (its place, its choices); none may wait on the GUI thread
        // for another window's lock or read the shared file there.
        vexa::app::AppPreferences::setFileWork(vexa::app::FileWork::OnWorkerThread);
        // Opened here, before the event loop: no window's turn reads the store to open it.
        vexa::app::AppPreferences::instance();
#ifndef QT_NO_DEBUG
        vexa::platform::setSharedFileGuard(&refuseGuiThreadFileWork);
#endif
        // A connection of its own, used only to place new windows: it observes nothing, so
        // it installs no event filter on the toolkit's connection.
        static vexa::platform::linux_backend::X11WindowSystem windows;
        if (windows.isConnected())
            vexa::app::AppDesktop::installWindowSystem(&windows);

        // Dates and numbers are formatted by the program itself; the toolkit's own locale
        // stays English (United States) whatever the UI language.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

        const vexa::app::WindowSwitches switches = vexa::app::parseWindowSwitches(context->arguments);
        // The ToolBox's draft editor window: made ready for tables while it is still unseen.
        if (switches.toolboxChild == vexa::app::ToolBoxApps::draft)
            vexa::app::prepareWindowForTables(context->window);
        auto* layout = new QVBoxLayout(context->window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* app =
            new vexa::app::VexaApp(switches, vexa::platform::SystemClock::instance(), context->window);
        layout->addWidget(app);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// `vexa_ai --find WORDS`: the search from a terminal; the runner calls it with no window and no
// display. Returns the process's exit code.
extern "C" Q_DECL_EXPORT int vexa_app_find(const QStringList* words) {
    try {
        return vexa::app::runAnswerFind(words ? *words : QStringList(), stdout, stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

// `vexa_ai --ranking ...`: the ranking of the user's AIs from a terminal, as the search above.
extern "C" Q_DECL_EXPORT int vexa_app_ranking(const QStringList* arguments) {
    try {
        return vexa::app::runAiRanking(arguments ? *arguments : QStringList(), stdout, stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
