#pragma once

#include <QString>

namespace vexa::app {

// One of the project's sixteen DOS batch slots, as read from its BatchRun<n>.bat.
struct DosBatchEntry {
    int slot = 0;  // 1 to 16
    // The "REM Name:" value; "BatchRun" + slot when the file has none or does not exist.
    QString name{};
    // The slot file's path; empty when the file does not exist.
    QString batchPath{};
    // The "REM WorkingDirectory:" value; the project folder when the file has none.
    QString workingDirectory{};
    // The "REM Function:" value; empty when none.
    QString functionText{};

    bool operator==(const DosBatchEntry&) const = default;

    QString displayName() const {
        const QString trimmed = name.trimmed();
        return trimmed.isEmpty() ? QStringLiteral("BatchRun") + QString::number(slot) : trimmed;
    }
    bool isConfigured() const { return !batchPath.trimmed().isEmpty(); }
    QString function() const { return functionText.trimmed(); }
};

}  // namespace vexa::app
