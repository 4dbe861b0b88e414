#include "engine/messenger.h"

#include "engine/calls_awaited.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <climits>

namespace vexa::engine {

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() {
    if (m_worker) {
        // Work still queued is dropped; a running step finishes first. A running step may
        // be blocked on a call it queued to this (GUI) thread, so keep delivering queued
        // calls while waiting instead of deadlocking.
        m_worker->quit();
        const bool onGuiThread = QThread::currentThread() == thread();
        while (!m_worker->wait(onGuiThread ? 10 : ULONG_MAX)) {
            if (onGuiThread)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
        delete m_workerContext;
        delete m_worker;
    }
}

void BinaryMessenger::setHandler(Side side, const QString& channel, BinaryHandler handler) {
    const auto key = std::make_pair(side, channel);
    if (handler)
        m_handlers[key] = std::make_shared<BinaryHandler>(std::move(handler));
    else
        m_handlers.erase(key);
}

void BinaryMessenger::send(Side to, const QString& channel, const QByteArray& message,
                           std::function<void(const QByteArray&)> onReply) {
    // The reply goes back to the thread that sent the message, exactly once.
    auto replied = std::make_shared<std::atomic_bool>(false);
    auto callback = std::make_shared<std::function<void(const QByteArray&)>>(std::move(onReply));
    // One context object per thread that ever sends; it dies with its thread.
    static thread_local std::unique_ptr<QObject> callerContext = std::make_unique<QObject>();
    QPointer<QObject> context = callerContext.get();
    // A call is awaited until its caller has heard the reply: a closing window waits for that.
    const quint64 call = *callback ? CallsAwaited::instance().start(this, to) : 0;
    BinaryReply reply = [replied, callback, context, call](const QByteArray& bytes) {
        if (replied->exchange(true) || !*callback)
            return;
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context.data(),
            [callback, bytes, call] {
                (*callback)(bytes);
                CallsAwaited::instance().end(call);
            },
            Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        this, [this, to, channel, message, reply] { deliver(to, channel, message, reply); },
        Qt::QueuedConnection);
}

void BinaryMessenger::deliver(Side to, const QString& channel, const QByteArray& message, BinaryReply reply) {
    auto it = m_handlers.find(std::make_pair(to, channel));
    if (it == m_handlers.end()) {
        reply(QByteArray());
        return;
    }
    // Keep the handler alive even if it removes itself while running.
    std::shared_ptr<BinaryHandler> handler = it->second;
    (*handler)(message, reply);
}

void BinaryMessenger::postToWorker(std::function<void()> work) {
    if (!m_worker) {
        m_worker = new QThread();
        m_worker->setObjectName(QStringLiteral("vexa-worker"));
        m_workerContext = new QObject();
        m_workerContext->moveToThread(m_worker);
        m_worker->start();
    }
    QMetaObject::invokeMethod(m_workerContext, std::move(work), Qt::QueuedConnection);
}

void BinaryMessenger::postToGui(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

QThread* BinaryMessenger::workerThread() const { return m_worker; }

}  // namespace vexa::engine
