#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace vexa::app {

// Resumes the awaiting coroutine from the event loop, so that whatever waits there (typing,
// painting) runs first: long scans of the writing assistance take their work in slices.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

}  // namespace vexa::app
