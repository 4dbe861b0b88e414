#pragma once

// File work that nobody waits for (a measurement, a remembered window) runs on Qt's workers, one
// job at a time per file and in the order it was queued, so two writes of one file from this
// process never race for its lock and rows land in the order they were made. Other window
// processes are kept apart by the file's own lock, as before.
//
// A job must touch only files and the copies it was given. What it throws is logged, never
// carried across the event loop. Jobs still queued when a window closes run to their end: the
// program waits for Qt's workers before it exits.

#include "app/kit/worker_task.h"

#include <QString>

#include <functional>

namespace vexa::app {

// Runs `work` after the jobs queued before it for `file`, then `done` (when given) in a later turn
// of the main thread's event loop. With FileWork::OnCallerThread both run at once, in order, on the
// calling thread.
void queueFileWork(const QString& file, FileWork where, std::function<void()> work,
                   std::function<void()> done = {});

// Waits until every job queued so far, and those they queued, has run. Their `done` calls still
// wait for the event loop.
void waitForQueuedFileWork();

}  // namespace vexa::app
