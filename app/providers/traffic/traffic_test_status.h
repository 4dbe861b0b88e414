#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace vexa::app {

// What the traffic test is doing, as the Traffic dialog shows it. Every change makes a
// new value.
struct TrafficTestStatus {
    static inline const QString kStopped = QStringLiteral("Traffic is stopped.");
    static constexpr int kTotalProviders = 17;

    bool running = false;  // the service's isRunning when this status was made
    QString message = kStopped;
    QString currentProvider{};  // empty at the start and end of a cycle and when idle
    // During a cycle the position of the AI being tested; after it, how many were tested.
    int completedProviders = 0;
    int totalProviders = kTotalProviders;
    std::optional<QDateTime> cycleStartedAt{};  // the current or last cycle's start
    std::optional<QDateTime> nextCycleAt{};     // the next quarter-hour boundary

    bool operator==(const TrafficTestStatus&) const = default;
};

}  // namespace vexa::app

Q_DECLARE_METATYPE(vexa::app::TrafficTestStatus)
