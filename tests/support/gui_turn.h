#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <functional>

namespace vexa::test {

// Whether the GUI thread is delivering an event now (the test main counts them). Every test runs
// with the guard that fails a lock wait or a whole read of a shared file on the GUI thread in a turn.
bool inGuiTurn();

// The longest turn of the GUI thread since the last reset: what a user would feel as a frozen window.
void resetLongestGuiTurn();
std::chrono::milliseconds longestGuiTurn();

// Runs `action` as the event loop would run a click's handler: in a turn of the GUI thread, where
// the guard is on. For a handler that a test calls directly rather than through a widget.
inline void asGuiTurn(const std::function<void()>& action) {
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            action();
            ran = true;
        },
        Qt::QueuedConnection);
    while (!ran)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace vexa::test
