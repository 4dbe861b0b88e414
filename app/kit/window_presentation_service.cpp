#include "app/kit/window_presentation_service.h"

#include "app/kit/channel_reply.h"

#include <QDebug>

#include <exception>

namespace vexa::app {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodChannel;
using engine::MethodReply;

namespace {

const QString kSuccess = QStringLiteral("success");

QString key(const char* name) { return QString::fromLatin1(name); }

// The operations below are free coroutines that take the channel by value, so a service
// destroyed while a call is out is never touched again.

QCoro::Task<bool> succeeded(MethodChannel* channel, QString method, EncodableValue arguments = {}) {
    QCoro::Task<MethodReply> pending = callRunner(channel, method, arguments);
    const MethodReply reply = co_await pending;
    co_return RunnerReply(reply, method, engine::kWindowChannel).isTrue(kSuccess);
}

QCoro::Task<platform::Outcome> started(MethodChannel* channel, QString method,
                                       EncodableValue arguments = {}) {
    QCoro::Task<MethodReply> pending = callRunner(channel, method, arguments);
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kWindowChannel);
    if (read.isTrue(kSuccess))
        co_return platform::Outcome::success();
    co_return platform::Outcome::failure(read.text(key("message")));
}

QCoro::Task<std::optional<VexaWindowBounds>> rectangle(MethodChannel* channel, QString method) {
    QCoro::Task<MethodReply> pending = callRunner(channel, method);
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kWindowChannel);
    try {
        co_return VexaWindowBounds::fromMap(read.isMap() ? &read.map() : nullptr);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> chosenAction(MethodChannel* channel, EncodableValue arguments) {
    const QString method = QStringLiteral("showNativeHotKeysMenu");
    QCoro::Task<MethodReply> pending = callRunner(channel, method, arguments);
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kWindowChannel);
    const EncodableValue* action = read.value(key("action"));
    const QString* text = action ? action->asString() : nullptr;
    if (!read.isTrue(kSuccess) || !text || text->isEmpty())
        co_return std::nullopt;
    co_return *text;
}

QCoro::Task<EncodableMap> cleanBackgroundReply(MethodChannel* channel, EncodableValue arguments) {
    const QString method = QStringLiteral("syncCleanBackground");
    QCoro::Task<MethodReply> pending = callRunner(channel, method, arguments);
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kWindowChannel);
    switch (read.kind()) {
    case RunnerReply::Kind::Map:
        co_return read.map();
    case RunnerReply::Kind::NoValue:
        co_return EncodableMap{{kSuccess, false}, {key("errorCode"), std::int32_t{-2}}};
    case RunnerReply::Kind::MissingHandler:
    case RunnerReply::Kind::Failure:
        break;
    }
    co_return EncodableMap{{kSuccess, false}, {key("errorCode"), read.failureText()}};
}

EncodableMap rectangleArguments(const VexaWindowBounds& bounds) {
    return EncodableMap{{key("x"), bounds.x},
                        {key("y"), bounds.y},
                        {key("width"), bounds.width},
                        {key("height"), bounds.height}};
}

}  // namespace

WindowPresentationService::WindowPresentationService(MethodChannel* channel, platform::Shell* shell)
    : m_channel(channel), m_shell(shell) {}

QCoro::Task<std::optional<VexaWindowBounds>> WindowPresentationService::bounds() {
    return rectangle(m_channel, QStringLiteral("getBounds"));
}

QCoro::Task<std::optional<VexaWindowBounds>> WindowPresentationService::workArea() {
    return rectangle(m_channel, QStringLiteral("getWorkArea"));
}

QCoro::Task<bool> WindowPresentationService::setBounds(VexaWindowBounds bounds,
                                                       std::optional<double> clientHeight) {
    EncodableMap arguments = rectangleArguments(bounds);
    if (clientHeight)
        arguments[key("clientHeight")] = *clientHeight;
    return succeeded(m_channel, QStringLiteral("setBounds"), std::move(arguments));
}

QCoro::Task<bool> WindowPresentationService::activateContentProcess(qint64 processId, bool showToolBoxMenu) {
    // Below 1 there is no process to look for; the runner is not asked.
    MethodChannel* channel = processId < 1 ? nullptr : m_channel;
    return succeeded(channel, QStringLiteral("activateContentProcess"),
                     EncodableMap{{key("processId"), integerValue(processId)},
                                  {key("showToolBoxMenu"), flagValue(showToolBoxMenu)}});
}

QCoro::Task<bool> WindowPresentationService::emergencyRestore() {
    return succeeded(m_channel, QStringLiteral("emergencyRestore"));
}

QCoro::Task<std::optional<QString>>
WindowPresentationService::showNativeHotKeysMenu(QString appearance, QList<NativeMenuItem> items, bool rtl,
                                                 double anchorX, double anchorY, double fontScale) {
    EncodableList list;
    for (const NativeMenuItem& item : items)
        list.push_back(EncodableMap{
            {key("action"), item.action}, {key("label"), item.label}, {key("shortcut"), item.shortcut}});
    return chosenAction(m_channel, EncodableMap{{key("fontScale"), fontScale},
                                                {key("rtl"), flagValue(rtl)},
                                                {key("appearance"), appearance},
                                                {key("anchorX"), anchorX},
                                                {key("anchorY"), anchorY},
                                                {key("items"), std::move(list)}});
}

QCoro::Task<platform::Outcome> WindowPresentationService::sendWindowsHotKey(QString keys) {
    return started(m_channel, QStringLiteral("sendWindowsHotKey"), EncodableMap{{key("keys"), keys}});
}

QCoro::Task<platform::Outcome> WindowPresentationService::openTaskManager() {
    return started(m_channel, QStringLiteral("openTaskManager"));
}

QCoro::Task<platform::Outcome> WindowPresentationService::openScreenCapture() {
    return started(m_channel, QStringLiteral("openScreenCapture"));
}

QCoro::Task<platform::Outcome> WindowPresentationService::openCommandWindow(QString workingDirectory) {
    return started(m_channel, QStringLiteral("openCommandWindow"),
                   EncodableMap{{key("workingDirectory"), workingDirectory}});
}

QCoro::Task<platform::Outcome> WindowPresentationService::openCommandPromptAt(QString workingDirectory) {
    return started(m_channel, QStringLiteral("openCommandPromptAt"),
                   EncodableMap{{key("workingDirectory"), workingDirectory}});
}

QCoro::Task<bool> WindowPresentationService::sendNewLineToPreviousWindow() {
    return succeeded(m_channel, QStringLiteral("sendNewLineToPreviousWindow"));
}

QCoro::Task<bool> WindowPresentationService::closeWindow() {
    return succeeded(m_channel, QStringLiteral("closeWindow"));
}

QCoro::Task<bool> WindowPresentationService::minimizeWindow() {
    return succeeded(m_channel, QStringLiteral("minimizeWindow"));
}

QCoro::Task<bool> WindowPresentationService::beginWindowDrag() {
    return succeeded(m_channel, QStringLiteral("beginWindowDrag"));
}

QCoro::Task<EncodableMap> WindowPresentationService::syncCleanBackground(QString appearance,
                                                                         VexaWindowBounds bounds,
                                                                         bool enabled, bool reopen,
                                                                         bool resetHeight) {
    EncodableMap arguments = rectangleArguments(bounds);
    arguments[key("enabled")] = flagValue(enabled);
    arguments[key("reopen")] = flagValue(reopen);
    arguments[key("resetHeight")] = flagValue(resetHeight);
    arguments[key("appearance")] = appearance;
    return cleanBackgroundReply(m_channel, std::move(arguments));
}

QCoro::Task<bool> WindowPresentationService::restoreCleanBackground() {
    return succeeded(m_channel, QStringLiteral("restoreCleanBackground"));
}

platform::Outcome WindowPresentationService::openCommandPrompt() {
    // A new terminal in our own current folder.
    return m_shell ? m_shell->startCounterpart(platform::Counterpart::Terminal)
                   : platform::Outcome::failure({});
}

platform::Outcome WindowPresentationService::openPaint() {
    return m_shell ? m_shell->startCounterpart(platform::Counterpart::Paint) : platform::Outcome::failure({});
}

platform::Outcome WindowPresentationService::openGoogleDrawings() {
    return m_shell ? m_shell->openAddress(kGoogleDrawingsAddress) : platform::Outcome::failure({});
}

void WindowPresentationService::setToolBoxMenuHandler(std::function<void()> callback) {
    if (!m_channel)
        return;
    if (!callback) {
        m_channel->setMethodCallHandler({});
        return;
    }
    m_channel->setMethodCallHandler(
        [callback = std::move(callback)](const engine::MethodCall& call,
                                         std::unique_ptr<engine::MethodResult> result) {
            result->success();
            if (call.method != QLatin1String("showToolBoxMenu"))
                return;
            // Nothing thrown by the shell's handler may reach the event loop.
            try {
                callback();
            } catch (const std::exception& e) {
                qWarning() << "ToolBox menu handler failed:" << e.what();
            } catch (...) {
                qWarning() << "ToolBox menu handler failed";
            }
        });
}

}  // namespace vexa::app
