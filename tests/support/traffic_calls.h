#pragma once

// The traffic workbook's writes as a test makes them in one call: the target found as a window
// finds it and the file work done at once, its lock's wait timed by the repository's clock.

#include "app/providers/traffic/traffic_repository.h"

#include <QList>
#include <QString>

#include <exception>

namespace vexa::test::traffic_calls {

using app::TrafficRepository;

inline void ensureWorkbook(TrafficRepository& repository) {
    TrafficRepository::ensureWorkbookAt(repository.target(), repository.clock());
}

// Nothing at all for an empty list, not even the period's file.
inline QString appendRecords(TrafficRepository& repository, const QList<app::TrafficRecord>& records) {
    return records.isEmpty() ? QString() : TrafficRepository::appendRecordsTo(repository.target(), records);
}
inline QString append(TrafficRepository& repository, const app::TrafficRecord& record) {
    return appendRecords(repository, {record});
}
inline QString append(TrafficRepository&& repository, const app::TrafficRecord& record) {
    return append(repository, record);
}

inline QString appendObservations(TrafficRepository& repository,
                                  const QList<app::TrafficTestObservation>& observations) {
    const TrafficRepository::Target target = repository.target();
    TrafficRepository::appendObservationsTo(target, observations, repository.clock());
    return target.path;
}
inline QString appendObservation(TrafficRepository& repository,
                                 const app::TrafficTestObservation& observation) {
    return appendObservations(repository, {observation});
}

// Nothing at all for an empty list, not even the period's file.
inline void appendEventsToWorkbook(TrafficRepository& repository, const QList<app::TrafficEvent>& events) {
    if (!events.isEmpty())
        TrafficRepository::appendEventsTo(repository.target(), events, repository.clock());
}

inline void appendEvent(TrafficRepository& repository, const app::TrafficEvent& event) {
    TrafficRepository::appendEventTo(repository.target(), event);
}
inline void appendEvent(TrafficRepository&& repository, const app::TrafficEvent& event) {
    appendEvent(repository, event);
}

inline void recordRun(TrafficRepository& repository, const QString& runId, const QString& status,
                      const QDateTime& at, const QString& detail) {
    TrafficRepository::recordRunTo(repository.target(), runId, status, at, detail, repository.clock());
}

// The workbook (made first when there is none: that failure passes through) or the export, opened
// with the shell as the Traffic dialog opens them; false when either cannot be had or opened.
inline bool openWorkbook(TrafficRepository& repository) {
    ensureWorkbook(repository);
    try {
        return repository.openWithShell(repository.file());
    } catch (const std::exception&) {
        return false;
    }
}
inline bool openResponseCpuExport(TrafficRepository& repository) {
    try {
        return repository.openWithShell(repository.exportResponseCpuWorkbook());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace vexa::test::traffic_calls

namespace traffic_calls = vexa::test::traffic_calls;
