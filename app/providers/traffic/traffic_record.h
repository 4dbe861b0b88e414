#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vexa::app {

// One measurement of one send to one AI, built by the Chat Center for every recipient
// that yields a record. Written as one "Dispatch Traffic" row of the traffic workbook.
struct TrafficRecord {
    QDateTime dispatchedAt{};  // local time at which the dispatch to this AI began
    QString provider{};
    QString company{};
    QString accountTier = QStringLiteral("Not classified");
    QString mode = QStringLiteral("Native web");
    bool isPrimaryAi = false;
    qint64 promptCharacters = 0;  // UTF-16 code units
    qint64 activationMs = 0;
    qint64 submissionMs = 0;
    qint64 totalDispatchMs = 0;
    QString result{};        // "Delivered", "Unverified" or "Failed"
    QString failureStage{};  // "", "Paste / Submit" or "Locate / Activate"
    QString monitoringLocation = QStringLiteral("Corvanta PC \u2014 U.S. Central");
    QString trafficSource = QStringLiteral("Normal chat");  // or "Probe"
    QString version = QStringLiteral("1.0 RC478");

    bool operator==(const TrafficRecord&) const = default;
};

// One event of a traffic test cycle; `provider` is empty for events of the whole cycle.
struct TrafficEvent {
    QDateTime at{};  // local time of the event
    QString runId{};
    QString cycleId{};
    QString provider{};
    QString stage{};
    QString result{};
    QString detail{};

    bool operator==(const TrafficEvent&) const = default;
};

// The outcome of testing one AI in one cycle; one "Traffic" row of the workbook.
// Absent times are written as empty cells.
struct TrafficTestObservation {
    QString runId{};
    QString cycleId{};
    QDateTime scheduledTime{};
    QDateTime cycleStart{};
    QString provider{};
    QString company{};
    QString accountTier = QStringLiteral("Free");
    QDateTime wakeRequested{};
    std::optional<QDateTime> aiFound{};
    std::optional<QDateTime> foregroundConfirmed{};
    std::optional<QDateTime> composerReady{};
    QString wakeCondition{};
    std::optional<QDateTime> test1Dispatch{};
    std::optional<QDateTime> test1ResponseStart{};
    std::optional<QDateTime> test1ResponseComplete{};
    QString test1Result{};
    std::optional<QDateTime> test2Dispatch{};
    std::optional<QDateTime> test2ResponseStart{};
    std::optional<QDateTime> test2ResponseComplete{};
    QString test2Result{};
    QString outcome{};
    QString errorOrMissingReason{};
    QString version = QStringLiteral("1.0 RC478");
    QString computerId{};

    bool operator==(const TrafficTestObservation&) const = default;
};

// One entry of the Traffic dialog's list of recent automated observations.
struct RecentTrafficObservation {
    QString detail{};    // "Error / Missing Reason"
    QString outcome{};   // "Outcome"
    QString provider{};  // "Provider", trimmed, never empty
    QDateTime recordedAt{};
    std::optional<qint64> wakeMilliseconds{};

    bool operator==(const RecentTrafficObservation&) const = default;
};

}  // namespace vexa::app
