#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class QThread;

namespace vexa::engine {

// The two ends of every channel: the runner serves most methods, the application
// module serves the few the runner calls back.
enum class Side { Runner, App };

// Where a handler runs. The worker is one serial thread shared by all channels of a
// messenger, so calls queued there run one at a time in arrival order.
enum class ServeOn { GuiThread, Worker };

// Called at most once, from any thread; the reply reaches the caller on its own thread.
using BinaryReply = std::function<void(const QByteArray& reply)>;
// Runs on the GUI thread; the channel layer decides whether the work moves to the worker.
using BinaryHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// Carries byte messages between the two sides of named channels in one process.
// Lives on the GUI thread. Messages are always delivered asynchronously (posted), so a
// caller never re-enters a handler from inside its own call.
class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject* parent = nullptr);
    ~BinaryMessenger() override;

    // Installs (or, with an empty handler, removes) the handler of `channel` on side `side`.
    void setHandler(Side side, const QString& channel, BinaryHandler handler);

    // Sends `message` to the handler of `channel` on side `to`. `onReply` runs on the
    // calling thread (which must run an event loop) with the reply bytes; an empty reply
    // means "not implemented" (also when no handler is installed).
    void send(Side to, const QString& channel, const QByteArray& message,
              std::function<void(const QByteArray&)> onReply);

    // Runs `work` on the serial worker thread (started on first use).
    void postToWorker(std::function<void()> work);
    // Runs `work` on the GUI thread.
    void postToGui(std::function<void()> work);

    QThread* workerThread() const;

private:
    void deliver(Side to, const QString& channel, const QByteArray& message, BinaryReply reply);

    std::map<std::pair<Side, QString>, std::shared_ptr<BinaryHandler>> m_handlers;
    QThread* m_worker = nullptr;
    QObject* m_workerContext = nullptr;
};

}  // namespace vexa::engine
