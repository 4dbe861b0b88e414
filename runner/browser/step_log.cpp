#include "runner/browser/step_log.h"

namespace vexa::runner {

namespace {
const QString kStep = QStringLiteral("step");
const QString kResult = QStringLiteral("result");
}  // namespace

QList<LogEntry> ReadLogEntries(const StepLog& logs) {
    QList<LogEntry> entries;
    for (const engine::EncodableValue& value : logs) {
        const engine::EncodableValue* step = value.find(kStep);
        const engine::EncodableValue* result = value.find(kResult);
        if (step && result && step->asString() && result->asString())
            entries.append({*step->asString(), *result->asString()});
    }
    return entries;
}

void AppendLogEntry(StepLog& logs, const QString& step, const QString& result) {
    logs.push_back(engine::EncodableMap{{kStep, step}, {kResult, result}});
}

QString TimingText(qint64 milliseconds) { return QString::number(milliseconds) + QStringLiteral(" ms"); }

void AppendElapsedLogEntry(StepLog& logs, const platform::Clock& clock, qint64 startMs, const QString& step,
                           const QString& result) {
    // A tick count never runs backwards; an earlier start than the clock's reads as 0.
    const quint64 elapsed = quint64(qMax<qint64>(0, clock.elapsedMs() - startMs));
    AppendLogEntry(logs, QStringLiteral("Experimental ") + step,
                   result + QStringLiteral("; elapsed=") + QString::number(elapsed) + QStringLiteral(" ms"));
}

}  // namespace vexa::runner
