#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vexa::app {

// One record of the Bridge workbook. A value: set whole at construction (aggregate
// initialisation in field order) and copied, not edited.
struct SavedTurn {
    QString sessionId;        // the save that wrote the row
    qint64 threadNumber = 0;  // Chat#, the workbook's key
    QDateTime savedAt;        // local
    QString provider;         // empty for a note
    QString prompt;           // the prompt, or the note's text
    QString response;         // only from a "Response" column
    QString source;           // "VexaAI Send to AI", "VexaAI Clipboard Bridge", "VexaAI \Note Command", ...
    QString chatTag;
    QString attachment;  // file paths joined by line feeds
    QString recordType;  // "AI Chat" or "Note"
    QString sessionFileName;
    QString sessionFilePath;
    // The Chat# of the turn this one follows up (sent from that turn opened again); from the
    // "Continues Chat#" column.
    std::optional<qint64> continuesThread{};

    // A copy that differs only in its tag.
    SavedTurn withChatTag(const QString& tag) const {
        SavedTurn copy = *this;
        copy.chatTag = tag;
        return copy;
    }

    bool operator==(const SavedTurn&) const = default;
};

}  // namespace vexa::app
