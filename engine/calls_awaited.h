#pragma once

#include "engine/messenger.h"

#include <QList>
#include <QMutex>
#include <QObject>

#include <chrono>
#include <map>
#include <utility>

namespace vexa::engine {

// How long a closing window, already hidden, waits for the answers to the calls in flight as it
// closes (a browser step pasting a prompt), so that what they answer is recorded. A step that takes
// longer is left, and recorded as cut by the close. Beside the file work's own close bounds
// (app/kit/file_work_queue.h), and within the grace a window told to end is given before it is
// killed.
inline constexpr std::chrono::milliseconds kBrowserCallCloseWait{3000};

// The calls whose callers have not heard their replies yet, by number, for every messenger of the
// process: a closing window waits for those sent to its runner side.
class CallsAwaited : public QObject {
    Q_OBJECT
public:
    static CallsAwaited& instance();

    QList<quint64> calls(const BinaryMessenger* messenger, Side to) const;

    // Called by the messenger as a call goes out and once its caller has heard the reply.
    quint64 start(const BinaryMessenger* messenger, Side to);
    void end(quint64 call);

signals:
    // The caller of `call` has heard its reply: its reply handler has run.
    void heard(quint64 call);

private:
    mutable QMutex m_lock;
    std::map<quint64, std::pair<const BinaryMessenger*, Side>> m_calls;
    quint64 m_last = 0;
};

}  // namespace vexa::engine
