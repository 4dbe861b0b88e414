#pragma once

// Calls one window-channel method straight through a method table, with a created main
// window (the real application module behind it) on a fresh simulated desktop, and
// hands back the decoded reply.
#include "engine/standard_codec.h"
#include "platform/sim/sim_desktop.h"
#include "runner/runner_window.h"
#include "runner/spell_checking.h"
#include "runner/window_channel.h"

#include <memory>

namespace vexa::test {

struct WindowMethodHarness {
    platform::ManualClock clock;
    platform::sim::SimDesktop desktop{clock};
    runner::RunnerWindow window{engine::EngineProject::fromDataFolder(QStringLiteral(VEXA_DATA_DIR)),
                                desktop.platform()};
    runner::ChannelMethodTable table;
    platform::WindowId mainId = 0;

    WindowMethodHarness() {
        if (!window.Create(runner::kRunnerTitle, runner::kOnScreenOrigin, runner::kRunnerSize))
            return;
        platform::sim::SimWindow main;
        main.id = platform::WindowId(window.WindowHandle());
        main.processId = desktop.ownProcess();
        main.title = runner::kRunnerTitle;
        mainId = desktop.addWindow(main);
    }

    // The main window is gone by the time a queued call runs.
    void loseMainWindow() { desktop.removeWindow(mainId); }

    engine::MethodReply call(const QString& method,
                             engine::EncodableValue arguments = engine::EncodableMap{}) {
        engine::MethodReply reply;
        table.dispatch(window, {method, std::move(arguments)},
                       std::make_unique<engine::MethodResult>([&reply](const QByteArray& bytes) {
                           if (auto decoded = engine::codec::decodeReply(bytes))
                               reply = *decoded;
                       }));
        // Spelling answers from a thread of its own.
        runner::WaitForSpellingCalls();
        return reply;
    }

    // The reply's map; empty when the reply is not a map.
    engine::EncodableMap callMap(const QString& method,
                                 engine::EncodableValue arguments = engine::EncodableMap{}) {
        const engine::MethodReply reply = call(method, std::move(arguments));
        const engine::EncodableMap* map = reply.value().asMap();
        return map ? *map : engine::EncodableMap{};
    }
};

}  // namespace vexa::test
