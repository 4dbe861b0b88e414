#pragma once

#include "app/chat/chat_center_context.h"
#include "app/chat/chat_timer.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vexa::app {

// Starts an operation without waiting for it; it finishes on the event loop.
inline void startWithoutWaiting(QCoro::Task<> task) { Q_UNUSED(task); }

// One concern of the Chat Center. It works on the screen's values through its context, owns
// its timers and its listeners on the text controls, and drops them all when disposed.
class ChatCenterController : public QObject {
    Q_OBJECT
public:
    explicit ChatCenterController(ChatCenterContext& context, QObject* parent = nullptr);
    ~ChatCenterController() override;

    // Stops this concern's timers and listeners; none of them runs afterwards.
    virtual void dispose();

protected:
    ChatCenterContext& context() const { return m_context; }
    ChatCenterFields& fields() const { return m_context.fields(); }
    // A timer of this concern, cancelled when it is disposed.
    ChatTimer& addTimer();
    // Keeps a listener of this concern until it is disposed.
    void listen(QMetaObject::Connection connection) { m_listeners << connection; }
    // The body of a hook whose work comes with a later piece: it announces itself and changes
    // nothing yet.
    QCoro::Task<> announced(QString operation);

private:
    ChatCenterContext& m_context;
    std::vector<std::unique_ptr<ChatTimer>> m_timers;
    QList<QMetaObject::Connection> m_listeners;
};

}  // namespace vexa::app
