// vexa_ai: one window process of VexaAI.
#include "engine/module_host.h"
#include "platform/linux/linux_desktop.h"
#include "runner/runner_utils.h"
#include "runner/runner_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Foreign windows, key injection and activation need X11: on a Wayland desktop ask the
// toolkit for XWayland; with no display at all say so instead of failing obscurely.
bool ChooseDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("VexaAI needs an X11 display, and none is available (DISPLAY is not set).\n"
                   "Start VexaAI from an X11 or XWayland desktop session.\n",
                   stderr);
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

// `vexa_ai --find WORDS`: the search over the kept turns, for a terminal: needs no display.
int RunFind(int argc, char** argv, const QStringList& arguments) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VexaAI"));
    const QString module =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    QString error;
    const int code = vexa::engine::runAppFind(module, arguments.mid(1), &error);
    if (code < 0) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return code;
}

// `vexa_ai --ranking ...`: the ranking of the user's AIs, for a terminal: needs no display either.
int RunRanking(int argc, char** argv, const QStringList& arguments) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VexaAI"));
    const QString module =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    QString error;
    const int code = vexa::engine::runAppTerminalCommand(module, vexa::engine::kAppRankingSymbol,
                                                         arguments.mid(1), &error);
    if (code < 0) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const QStringList arguments = vexa::runner::ReadCommandLineUtf8(argc, argv);
    if (arguments.value(0) == QStringLiteral("--find"))
        return RunFind(argc, argv, arguments);
    if (arguments.value(0) == QStringLiteral("--ranking"))
        return RunRanking(argc, argv, arguments);
    if (!ChooseDisplay())
        return 2;
    // Other instances recognise our main windows by WM_CLASS, whose instance part
    // would otherwise follow the executable's file name.
    qputenv("RESOURCE_NAME", "vexa_ai");
    QApplication::setApplicationName(QStringLiteral("VexaAI"));
    QApplication::setDesktopFileName(QStringLiteral("vexa_ai"));
    vexa::platform::linux_backend::LinuxDesktop::prepareProcess();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString dataFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    vexa::platform::linux_backend::LinuxDesktop desktop;
    return vexa::runner::RunnerMain(arguments, dataFolder, desktop.platform());
}
