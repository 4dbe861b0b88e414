#include "engine/method_channel.h"

#include <QPointer>

#include <coroutine>
#include <exception>
#include <optional>

namespace vexa::engine {

namespace {

Side otherSide(Side side) { return side == Side::Runner ? Side::App : Side::Runner; }

MethodReply replyFromBytes(const QByteArray& bytes) {
    QString why;
    std::optional<MethodReply> reply = codec::decodeReply(bytes, &why);
    if (!reply)
        return MethodReply::error(QStringLiteral("bad_reply"), QStringLiteral("Malformed reply: ") + why);
    return *reply;
}

// Suspends a coroutine until the messenger's reply callback runs on the same thread.
struct ReplyState {
    std::optional<MethodReply> reply;
    std::coroutine_handle<> waiter;
    bool frameAlive = true;
};

// Trivially destructible on purpose: g++ 12 may destroy co_await temporaries twice.
struct ReplyAwaitable {
    ReplyState* state;
    bool await_ready() const noexcept { return state->reply.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    MethodReply await_resume() { return std::move(*state->reply); }
};

}  // namespace

MethodResult::MethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}

MethodResult::~MethodResult() {
    // During unwinding the channel answers with the exception's text instead.
    if (!m_answered && std::uncaught_exceptions() == 0)
        send(MethodReply::error(QStringLiteral("no_reply"),
                                QStringLiteral("The handler ended without a reply.")));
}

void MethodResult::success(EncodableValue value) { send(MethodReply::success(std::move(value))); }

void MethodResult::error(const QString& code, const QString& message, EncodableValue details) {
    send(MethodReply::error(code, message, std::move(details)));
}

void MethodResult::notImplemented() { send(MethodReply::notImplemented()); }

void MethodResult::send(const MethodReply& reply) {
    if (m_answered)
        return;
    m_answered = true;
    if (m_reply)
        m_reply(codec::encodeReply(reply));
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name, Side side)
    : m_messenger(&messenger), m_name(std::move(name)), m_side(side) {}

MethodChannel::~MethodChannel() {
    if (m_hasHandler)
        m_messenger->setHandler(m_side, m_name, {});
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler, MethodPlacement placement) {
    m_hasHandler = static_cast<bool>(handler);
    if (!handler) {
        m_messenger->setHandler(m_side, m_name, {});
        return;
    }
    auto shared = std::make_shared<MethodCallHandler>(std::move(handler));
    BinaryMessenger* messenger = m_messenger;
    m_messenger->setHandler(
        m_side, m_name, [shared, placement, messenger](const QByteArray& message, BinaryReply reply) {
            QString why;
            std::optional<MethodCall> call = codec::decodeMethodCall(message, &why);
            if (!call) {
                reply(codec::encodeReply(MethodReply::error(QStringLiteral("bad_message"),
                                                            QStringLiteral("Malformed call: ") + why)));
                return;
            }
            auto run = [shared, call = std::move(*call), reply]() {
                try {
                    (*shared)(call, std::make_unique<MethodResult>(reply));
                } catch (const std::exception& e) {
                    // An answer already given stands; the reply function answers only once.
                    reply(codec::encodeReply(
                        MethodReply::error(QStringLiteral("exception"), QString::fromUtf8(e.what()))));
                } catch (...) {
                    reply(codec::encodeReply(MethodReply::error(QStringLiteral("exception"))));
                }
            };
            const ServeOn where = placement ? placement(call->method) : ServeOn::GuiThread;
            if (where == ServeOn::Worker)
                messenger->postToWorker(std::move(run));
            else
                run();
        });
}

void MethodChannel::invokeMethod(const QString& method, const EncodableValue& arguments,
                                 std::function<void(const MethodReply&)> onReply) {
    m_messenger->send(otherSide(m_side), m_name, codec::encodeMethodCall(MethodCall{method, arguments}),
                      [onReply = std::move(onReply)](const QByteArray& bytes) {
                          if (onReply)
                              onReply(replyFromBytes(bytes));
                      });
}

void MethodChannel::invokeMethodNoReply(const QString& method, const EncodableValue& arguments) {
    m_messenger->send(otherSide(m_side), m_name, codec::encodeMethodCall(MethodCall{method, arguments}), {});
}

// Sends the call from a plain function: g++ 12 mishandles lambda temporaries with
// captures inside coroutine bodies, so the coroutine itself only awaits.
static std::shared_ptr<ReplyState> startCall(MethodChannel& channel, const QString& method,
                                             const EncodableValue& arguments) {
    auto state = std::make_shared<ReplyState>();
    channel.invokeMethod(method, arguments, [state](const MethodReply& reply) {
        state->reply = reply;
        if (state->waiter && state->frameAlive)
            state->waiter.resume();
    });
    return state;
}

QCoro::Task<MethodReply> MethodChannel::invokeMethod(QString method, EncodableValue arguments) {
    std::shared_ptr<ReplyState> state = startCall(*this, method, arguments);
    // A dropped task destroys this frame while suspended; the late reply must not resume it.
    struct FrameGuard {
        ReplyState* state;
        ~FrameGuard() { state->frameAlive = false; }
    } guard{state.get()};
    MethodReply reply = co_await ReplyAwaitable{state.get()};
    co_return reply;
}

}  // namespace vexa::engine
