#pragma once

#include "app/kit/file_work_queue.h"
#include "platform/preference_store.h"

#include <QDeadlineTimer>

#include <memory>
#include <qcoro/qcorotask.h>

namespace vexa::app {

// The per-user preference store as this process holds it. Every service of the
// module reads and writes this one instance, so a value stays as the process last saw
// it until something calls `reload()` (another window process may have written).
class AppPreferences {
public:
    static platform::PreferenceStore& instance();
    // The same store, for queued work: held by the job, it outlives a reset of this one.
    static std::shared_ptr<platform::PreferenceStore> shared();
    // Re-reads the file; returns false when it could not be read. On the GUI thread of the program
    // (file work on workers) the read of a changed file is queued instead, as refreshIfChanged():
    // no GUI turn reads or parses the file, and the view follows once the work has run.
    static bool reload();
    // For a caller that must know the file as it is now (the send's check that the project is
    // still the one shown): the store's reloadCurrent() run as file work after this process's
    // queued writes, awaited. False when the file could not be read or the wait ran out.
    static QCoro::Task<bool> reloadCurrent();
    // The last preference changes of a process about to end, written within `deadline`: after the
    // queued file work, which may have used up the exit's bound, and never waiting past it.
    // True when nothing is left unsaved.
    static bool finishAtExit(QDeadlineTimer deadline);
    // Where the store's writes do their file work. The program's windows use the file-work queue,
    // so a write never holds the GUI thread on another window's lock or a read of the file; tests
    // that step a manual clock keep it on the caller's thread (the default).
    static void setFileWork(FileWork where);
    // Forgets the instance so the next use opens the store in the current per-user
    // folders again (tests that point those folders somewhere new), writing on the caller's thread.
    static void resetForTesting();
};

}  // namespace vexa::app
