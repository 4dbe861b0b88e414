// A window process of the runner for the end-to-end tests of window placement and of
// other instances: the real main window, channels and X11 desktop, driven line by line
// on stdin as the application module would drive the window channel. Each command is
// answered by one line on stdout.
//
//   call <method> [<key>=<number> ...]  -> reply <key>=<value> ... (the reply map, keys sorted)
//   previous                            -> previous <window id> (PreviousWindow, 0 when none)
//
// When another instance asks this one for its ToolBox menu, the line "menu" appears.
#include "runner/instances.h"
#include "runner/runner_window.h"
#include "runner/window_channel.h"
#include "tests/e2e/tools/probe_support.h"

#include <QApplication>

using namespace vexa;
using namespace vexa::runner;
using vexa::test_probe::Answer;

namespace {

QString Text(const engine::EncodableValue& value) {
    if (const bool* b = value.getIf<bool>())
        return *b ? QStringLiteral("1") : QStringLiteral("0");
    if (const double* d = value.getIf<double>())
        return QString::number(*d, 'g', 17);
    if (const std::int32_t* i = value.getIf<std::int32_t>())
        return QString::number(*i);
    if (const std::int64_t* i = value.getIf<std::int64_t>())
        return QString::number(*i);
    if (const QString* s = value.asString())
        return *s;
    return QStringLiteral("?");
}

}  // namespace

int main(int argc, char** argv) {
    test_probe::PrepareProbeProcess(true);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        Answer(QStringLiteral("usage: window_channel_probe <data folder>"));
        return 2;
    }
    test_probe::ProbeRunner probe;
    if (!probe.create(argv[1], QSize(640, 360)))
        return 1;
    RunnerWindow& window = *probe.window;
    engine::MethodChannel& channel = window.Host()->appWindowChannel();
    channel.setMethodCallHandler(
        [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            if (call.method == QLatin1String("showToolBoxMenu"))
                Answer(QStringLiteral("menu"));
            result->success();
        });

    const auto input = test_probe::ReadCommands([&](const QStringList& words) {
        if (words.first() == QLatin1String("call") && words.size() >= 2) {
            engine::EncodableMap args;
            for (const QString& pair : words.mid(2))
                args[pair.section(QLatin1Char('='), 0, 0)] = pair.section(QLatin1Char('='), 1).toDouble();
            channel.invokeMethod(words.at(1), args, [](const engine::MethodReply& reply) {
                QStringList parts{QStringLiteral("reply")};
                if (const engine::EncodableMap* map = reply.value().asMap())
                    for (const auto& [key, value] : *map)
                        parts.append(key + QLatin1Char('=') + Text(value));
                Answer(parts.join(QLatin1Char(' ')));
            });
        } else if (words.first() == QLatin1String("previous")) {
            Answer(QStringLiteral("previous %1").arg(PreviousWindow()));
        } else {
            Answer(QStringLiteral("unknown ") + words.join(QLatin1Char(' ')));
        }
    });

    const auto ready = test_probe::AnswerWhenShown(window, [&] {
        return QStringLiteral("ready main=%1 pid=%2")
            .arg(qint64(window.WindowHandle()))
            .arg(QCoreApplication::applicationPid());
    });
    return app.exec();
}
