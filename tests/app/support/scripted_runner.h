#pragma once

// The runner's end of one channel, scripted by a test: records every call and answers
// with whatever the test set, or holds the reply until the test releases it.

#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vexa::test {

class ScriptedRunner {
public:
    using Answer = std::function<void(const engine::MethodCall&, engine::MethodResult&)>;

    explicit ScriptedRunner(const QString& channelName)
        : runner(messenger, channelName, engine::Side::Runner),
          app(messenger, channelName, engine::Side::App) {
        runner.setMethodCallHandler(
            [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                calls.push_back(call);
                if (holdReplies) {
                    held.push_back(std::move(result));
                    return;
                }
                answer(call, *result);
            });
    }

    // Every call answers with `value` (a map, a text, nothing …).
    void replyWith(engine::EncodableValue value) {
        answer = [value](const engine::MethodCall&, engine::MethodResult& r) { r.success(value); };
    }
    void replyError(const QString& code, const QString& message) {
        answer = [code, message](const engine::MethodCall&, engine::MethodResult& r) {
            r.error(code, message);
        };
    }
    // The runner knows no such method.
    void replyNotImplemented() {
        answer = [](const engine::MethodCall&, engine::MethodResult& r) { r.notImplemented(); };
    }
    // No handler at all on the runner's side.
    void removeHandler() { runner.setMethodCallHandler({}); }

    // Processes events until `count` calls have arrived (the messenger posts them).
    void waitForCalls(std::size_t count) {
        for (int i = 0; i < 100 && calls.size() < count; ++i)
            QCoreApplication::processEvents();
    }

    const engine::EncodableMap& argumentsOf(std::size_t index) const {
        static const engine::EncodableMap none;
        const engine::EncodableMap* map = calls.at(index).arguments.asMap();
        return map ? *map : none;
    }

    engine::BinaryMessenger messenger;
    engine::MethodChannel runner;
    engine::MethodChannel app;
    std::vector<engine::MethodCall> calls;
    Answer answer = [](const engine::MethodCall&, engine::MethodResult& r) { r.success(); };
    bool holdReplies = false;
    std::vector<std::unique_ptr<engine::MethodResult>> held;
};

}  // namespace vexa::test
