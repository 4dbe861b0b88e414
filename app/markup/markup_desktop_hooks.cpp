// The editor's way to the screen snip and the clipboard: the runner's window channel.

#include "app/markup/quick_markup_dialog_state.h"

#include "app/kit/app_desktop.h"
#include "app/kit/channel_reply.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace vexa::app {

namespace {

QCoro::Task<RunnerReply> callWindow(QString method) {
    engine::MethodChannel* channel = AppDesktop::window();
    const engine::MethodReply reply = co_await callRunner(channel, method);
    co_return RunnerReply(reply, method, channel ? channel->name() : QString());
}

}  // namespace

void addDesktopHooks(QuickMarkupDialogHooks& hooks) {
    hooks.openScreenCapture = []() -> QCoro::Task<bool> {
        const RunnerReply reply = co_await callWindow(QStringLiteral("openScreenCapture"));
        co_return reply.isTrue(QStringLiteral("success"));
    };
    hooks.clipboardSequenceNumber = []() -> QCoro::Task<std::optional<qint64>> {
        const RunnerReply reply = co_await callWindow(QStringLiteral("clipboardSequenceNumber"));
        const engine::EncodableValue* value = reply.value(QStringLiteral("sequence"));
        if (value && value->getIf<std::int64_t>())
            co_return *value->getIf<std::int64_t>();
        if (value && value->getIf<std::int32_t>())
            co_return *value->getIf<std::int32_t>();
        co_return std::nullopt;
    };
    hooks.readClipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> {
        const RunnerReply reply = co_await callWindow(QStringLiteral("readClipboardImage"));
        const engine::EncodableValue* value = reply.value(QStringLiteral("bytes"));
        if (!reply.isTrue(QStringLiteral("success")) || !value)
            co_return std::nullopt;
        if (const QByteArray* bytes = value->getIf<QByteArray>())
            co_return *bytes;
        if (const engine::EncodableList* list = value->getIf<engine::EncodableList>()) {
            QByteArray bytes;
            for (const engine::EncodableValue& item : *list) {
                const std::int32_t* byte = item.getIf<std::int32_t>();
                if (!byte)
                    co_return std::nullopt;
                bytes.append(char(*byte));
            }
            co_return bytes;
        }
        co_return std::nullopt;
    };
    hooks.wait = [](std::chrono::milliseconds interval) -> QCoro::Task<> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(interval);
        co_await timer;
    };
}

}  // namespace vexa::app
