#pragma once

#include "engine/encodable_value.h"
#include "platform/clock.h"

#include <QString>

namespace vexa::runner {

// A step log: the reply key `logs`, a list of {step, result} maps in the order the
// steps ran. Entries are only ever appended.
using StepLog = engine::EncodableList;

// One entry of a step log.
struct LogEntry {
    QString step;
    QString result;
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
