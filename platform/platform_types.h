#pragma once

#include <QString>
#include <QtGlobal>

namespace vexa::platform {

// A top-level (or child) window of any program, as the window system names it.
// 0 means "no window". The value travels to the application as a 64-bit integer
// and comes back in later calls, so it must stay stable while the window lives.
using WindowId = qint64;

// An operating-system process id; 0 means "none".
using ProcessId = qint64;

// The result of a platform call that can fail for a reason worth showing: a
// program that is not installed, an address that is refused, a service that is
// not available on this desktop. Calls whose callers only need yes or no return bool.
struct Outcome {
    bool ok = false;
    QString error;  // plain words for the step log or the user; empty on success

    static Outcome success() { return {true, {}}; }
    static Outcome failure(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

}  // namespace vexa::platform
