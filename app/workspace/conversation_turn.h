#pragma once

#include "app/workspace/turn_answer.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// An element of a turn's rich content. Nothing fills it yet; the type exists so that the
// turn's content list has its own element type.
struct ChatContentItem {
    bool operator==(const ChatContentItem&) const = default;
};

// The recorded turn an open turn was opened from, as it was read: a send from the open turn is a
// follow-up, a turn of its own that continues this one, never a change of it.
struct ContinuedTurn {
    qint64 threadNumber = 0;
    QString sessionId{};  // the save that wrote its row
    QString prompt{};

    bool operator==(const ContinuedTurn&) const = default;
};

// The named options of constructing a ConversationTurn, with their defaults.
// (Every member has an initializer so that designated initialisation may leave any out.)
struct ConversationTurnOptions {
    std::optional<qint64> threadNumber{};
    QString chatTag{};
    QString recordType = QStringLiteral("AI Chat");
    QString sessionFileName{};
    QString sessionFilePath{};
};

// One open exchange of the Chat Center. Mutable: the Chat Center owns and edits it; the Bridge
// workbook and the session documents read it.
struct ConversationTurn {
    static inline const QString kAiChat = QStringLiteral("AI Chat");
    static inline const QString kNote = QStringLiteral("Note");

    // ConversationTurn(prompt, provider, response, {.threadNumber = 3, .chatTag = "x"})
    using Options = ConversationTurnOptions;

    ConversationTurn(const QString& prompt, const QString& provider, const QString& response,
                     const Options& options = {})
        : prompt(prompt), response(response), provider(provider), threadNumber(options.threadNumber),
          chatTag(options.chatTag), recordType(options.recordType), sessionFileName(options.sessionFileName),
          sessionFilePath(options.sessionFilePath) {}

    QString prompt;
    QString response;
    QString provider;
    // A turn without a number is never written to the Bridge workbook.
    std::optional<qint64> threadNumber;
    QString chatTag;
    QString recordType;  // kAiChat or kNote
    QString sessionFileName;
    QString sessionFilePath;
    // Set for a turn opened from the workbook.
    std::optional<ContinuedTurn> continues;
    QList<ChatContentItem> contentItems;
    // The AIs' answers read from their pages, one per AI, in the order they were read.
    QList<TurnAnswer> answers;

    // Prompt and response blank after trimming, and no content items.
    bool isEmpty() const {
        return prompt.trimmed().isEmpty() && response.trimmed().isEmpty() && contentItems.isEmpty();
    }

    bool operator==(const ConversationTurn&) const = default;
};

}  // namespace vexa::app
