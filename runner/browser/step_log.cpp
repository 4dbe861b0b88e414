#include "runner/browser/step_log.h"

namespace vexa::runner {

namespace {
const QString kStep = QStringLiteral("step");
const QString kResult = QStringLiteral("result");
const QString kTime = QStringLiteral("time");

thread_local const platform::Clock* t_stepClock = nullptr;
}  // namespace

StepTimeScope::StepTimeScope(const platform::Clock& clock) : m_outer(t_stepClock) { t_stepClock = &clock; }

StepTimeScope::~StepTimeScope() { t_stepClock = m_outer; }

QList<LogEntry> ReadLogEntries(const StepLog& logs) {
    QList<LogEntry> entries;
    for (const engine::EncodableValue& value : logs) {
        const engine::EncodableValue* step = value.find(kStep);
        const engine::EncodableValue* result = value.find(kResult);
        if (!step || !result || !step->asString() || !result->asString())
            continue;
        const engine::EncodableValue* time = value.find(kTime);
        const std::int64_t* ms = time ? time->getIf<std::int64_t>() : nullptr;
        entries.append({*step->asString(), *result->asString(), ms ? qint64(*ms) : 0});
    }
    return entries;
}

void AppendLogEntry(StepLog& logs, const QString& step, const QString& result) {
    engine::EncodableMap entry{{kStep, step}, {kResult, result}};
    if (t_stepClock)
        entry[kTime] = std::int64_t{t_stepClock->now().toMSecsSinceEpoch()};
    logs.push_back(std::move(entry));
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
