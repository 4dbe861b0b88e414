// vexa_ai: one window process of VexaAI.
#include "platform/linux/linux_desktop.h"
#include "runner/runner_utils.h"
#include "runner/runner_window.h"

#include <QApplication>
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

}  // namespace

int main(int argc, char** argv) {
    if (!ChooseDisplay())
        return 2;
    const QStringList arguments = vexa::runner::ReadCommandLineUtf8(argc, argv);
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
