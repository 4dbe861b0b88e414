#pragma once

#include "engine/encodable_value.h"
#include "engine/messenger.h"
#include "engine/standard_codec.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexa::engine {

inline const QString kBrowserChannel = QStringLiteral("vexa_ai/browser");
inline const QString kWindowChannel = QStringLiteral("vexa_ai/window");

// The reply object handed to a handler; it owns the duty to answer once, from any
// thread. A result destroyed without an answer replies with an error rather than
// leaving the caller waiting forever.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(EncodableValue value = {});
    void error(const QString& code, const QString& message = {}, EncodableValue details = {});
    void notImplemented();
    bool answered() const { return m_answered; }

private:
    void send(const MethodReply& reply);
    BinaryReply m_reply;
    bool m_answered = false;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
// Chooses the thread of one method; the default serves everything on the GUI thread.
using MethodPlacement = std::function<ServeOn(const QString& method)>;

// One named channel as seen from one side. Calls go to the handler of the same name on
// the other side; replies come back on the calling thread.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, QString name, Side side);
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const QString& name() const { return m_name; }
    Side side() const { return m_side; }

    // Serves calls from the other side. Handlers run outside any exception's reach of
    // the event loop: an exception becomes an error reply.
    void setMethodCallHandler(MethodCallHandler handler, MethodPlacement placement = {});

    // Calls a method on the other side and waits for its reply without blocking.
    QCoro::Task<MethodReply> invokeMethod(QString method, EncodableValue arguments = {});
    // Calls a method without waiting for or reading its reply.
    void invokeMethodNoReply(const QString& method, const EncodableValue& arguments = {});
    // Callback form, for code that is not a coroutine.
    void invokeMethod(const QString& method, const EncodableValue& arguments,
                      std::function<void(const MethodReply&)> onReply);

private:
    BinaryMessenger* m_messenger;
    QString m_name;
    Side m_side;
    bool m_hasHandler = false;
};

}  // namespace vexa::engine
