#pragma once

#include "engine/encodable_value.h"
#include "platform/clock.h"

#include <QString>

namespace vexa::runner {

// A step log: the reply key `logs`, a list of {step, result, time} maps in the order the
// steps ran. Entries are only ever appended. `time` (milliseconds since the epoch) is when the
// step was logged; the application shows it in place of the time the reply arrived.
using StepLog = engine::EncodableList;

// One entry of a step log; `timeMs` is 0 when the entry carries no time.
struct LogEntry {
    QString step;
    QString result;
    qint64 timeMs = 0;
};

// While one lives, entries appended on this thread carry the time of `clock`. A browser call
// opens one around its steps, so the ~50 places that log need no clock of their own.
class StepTimeScope {
public:
    explicit StepTimeScope(const platform::Clock& clock);
    ~StepTimeScope();
    StepTimeScope(const StepTimeScope&) = delete;
    StepTimeScope& operator=(const StepTimeScope&) = delete;

private:
    const platform::Clock* m_outer;
};

// The entries of a step log that are {step, result} maps with two strings, in order;
// anything else in the list is skipped.
QList<LogEntry> ReadLogEntries(const StepLog& logs);

void AppendLogEntry(StepLog& logs, const QString& step, const QString& result);

// The duration text of a timing entry: whole milliseconds and " ms".
QString TimingText(qint64 milliseconds);

// The experimental providers' entries: the step gets "Experimental " in front, the
// result "; elapsed=<ms> ms" behind, counted from `startMs` on `clock`.
void AppendElapsedLogEntry(StepLog& logs, const platform::Clock& clock, qint64 startMs, const QString& step,
                           const QString& result);

}  // namespace vexa::runner
