#pragma once

// File work that would hold the GUI thread too long (whole workbooks read or written) is awaited
// by the coroutine that needs its result, so the event loop goes on meanwhile: onWorkerThread,
// runFileWork and whenDone. They run through the one file work queue; see file_work_queue.h.

#include "app/kit/file_work_queue.h"
