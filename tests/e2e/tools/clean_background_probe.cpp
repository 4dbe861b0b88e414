// A window process of the runner for the end-to-end tests of the Clean Background
// window: the real main window, channels and X11 desktop, driven line by line on stdin
// by the test as the application module would drive it, each command answered by one
// line on stdout.
//
//   sync <enabled> <reopen> <resetHeight> <height>   -> reply ... cb=<id> (syncCleanBackground)
//   restore                                           -> reply success=<0|1> (restoreCleanBackground)
//   second                                            -> second=<id>: another window of the program
//   minimize-main                                     -> ok
//   close-cb                                          -> ok: the user closes the Clean Background window
//   minimize-cb                                       -> ok: the user minimises it
//   state                                             -> state temporarilyClosed=<0|1> visible=<0|1>
#include "runner/clean_background.h"
#include "runner/runner_window.h"
#include "runner/window_channel.h"
#include "tests/e2e/tools/probe_support.h"

#include <QApplication>

using namespace vexa;
using namespace vexa::runner;
using vexa::test_probe::Answer;

namespace {

QString Flag(const engine::EncodableMap& map, const char* key) {
    const auto it = map.find(QString::fromUtf8(key));
    const bool* value = it == map.end() ? nullptr : it->second.getIf<bool>();
    return value && *value ? QStringLiteral("1") : QStringLiteral("0");
}

QString Number(const engine::EncodableMap& map, const char* key) {
    const auto it = map.find(QString::fromUtf8(key));
    const double* value = it == map.end() ? nullptr : it->second.getIf<double>();
    return value ? QString::number(*value) : QStringLiteral("-");
}

}  // namespace

int main(int argc, char** argv) {
    test_probe::PrepareProbeProcess(false);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        Answer(QStringLiteral("usage: clean_background_probe <data folder>"));
        return 2;
    }
    test_probe::ProbeRunner probe;
    if (!probe.create(argv[1], QSize(640, 360)))
        return 1;
    RunnerWindow& window = *probe.window;
    engine::MethodChannel& channel = window.Host()->appWindowChannel();
    QWidget second;
    second.setWindowTitle(QStringLiteral("Probe second window"));

    const auto input = test_probe::ReadCommands([&](const QStringList& words) {
        const QString line = words.join(QLatin1Char(' '));
        const QString& command = words.first();
        if (command == QLatin1String("sync") && words.size() == 5) {
            const engine::EncodableMap args{
                {QStringLiteral("enabled"), std::int32_t(words[1].toInt())},
                {QStringLiteral("reopen"), std::int32_t(words[2].toInt())},
                {QStringLiteral("resetHeight"), std::int32_t(words[3].toInt())},
                {QStringLiteral("height"), words[4].toDouble()},
                {QStringLiteral("appearance"), "Deep Green"},
            };
            channel.invokeMethod(
                QStringLiteral("syncCleanBackground"), args, [](const engine::MethodReply& r) {
                    const engine::EncodableMap* map = r.value().asMap();
                    const engine::EncodableMap empty;
                    const engine::EncodableMap& m = map ? *map : empty;
                    CleanBackgroundWindow* cb = CleanBackgroundState::Process().window;
                    Answer(QStringLiteral("reply success=%1 visible=%2 cb=%3 x=%4 y=%5 width=%6 height=%7")
                               .arg(Flag(m, "success"), Flag(m, "visible"))
                               .arg(cb ? qint64(cb->DesktopId()) : 0)
                               .arg(Number(m, "x"), Number(m, "y"), Number(m, "width"), Number(m, "height")));
                });
        } else if (command == QLatin1String("restore")) {
            channel.invokeMethod(QStringLiteral("restoreCleanBackground"), {},
                                 [](const engine::MethodReply& r) {
                                     const engine::EncodableMap* map = r.value().asMap();
                                     Answer(QStringLiteral("reply success=") +
                                            (map ? Flag(*map, "success") : QStringLiteral("0")));
                                 });
        } else if (command == QLatin1String("second")) {
            second.setGeometry(700, 120, 320, 200);
            second.show();
            Answer(QStringLiteral("second=%1").arg(qint64(second.winId())));
        } else if (command == QLatin1String("minimize-main")) {
            window.showMinimized();
            Answer(QStringLiteral("ok"));
        } else if (command == QLatin1String("close-cb")) {
            if (CleanBackgroundWindow* cb = CleanBackgroundState::Process().window)
                cb->close();
            Answer(QStringLiteral("ok"));
        } else if (command == QLatin1String("minimize-cb")) {
            if (CleanBackgroundWindow* cb = CleanBackgroundState::Process().window)
                cb->showMinimized();
            Answer(QStringLiteral("ok"));
        } else if (command == QLatin1String("state")) {
            const CleanBackgroundState& state = CleanBackgroundState::Process();
            Answer(QStringLiteral("state temporarilyClosed=%1 visible=%2 minimized=%3")
                       .arg(int(state.temporarilyClosed))
                       .arg(int(state.window && state.window->isVisible()))
                       .arg(int(state.window && state.window->isMinimized())));
        } else {
            Answer(QStringLiteral("unknown ") + line);
        }
    });

    const auto ready = test_probe::AnswerWhenShown(
        window, [&] { return QStringLiteral("ready main=%1").arg(qint64(window.WindowHandle())); });
    const int code = app.exec();
    DestroyOwnedCleanBackground(window);
    return code;
}
