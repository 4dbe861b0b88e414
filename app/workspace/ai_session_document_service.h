#pragma once

#include "app/workspace/conversation_turn.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::app {

struct AiSessionSaveResult {
    QString docxPath;   // the document as written, at its normalised path
    QString indexPath;  // the <Provider>_Bridge.xlsx index that now lists it
    QDateTime savedAt;  // local; the same instant is in the document and the index
};

// A saved session document as read back: the turns with their prompts, responses and answers.
struct SavedSessionDocument {
    QString chatName;
    std::optional<qint64> chatNumber;
    QString provider;
    QDateTime savedAt;
    QList<ConversationTurn> turns;
    QStringList attachments;
};

// Keeps complete sessions with one Primary AI as Word documents, one backup generation each,
// listed in a per-provider index workbook; reads any DOCX back as plain text.
class AiSessionDocumentService {
public:
    static inline const QStringList primaryAiNames{QStringLiteral("ChatGPT"), QStringLiteral("Gemini"),
                                                   QStringLiteral("Claude")};
    static inline const QString kIndexSheetName = QStringLiteral("Saved Conversations");
    static inline const QString kNotPrimaryMessage =
        QStringLiteral("Save supports ChatGPT, Gemini, and Claude only.");
    static inline const QString kNothingToSaveMessage =
        QStringLiteral("There is no Chat or Response to save.");
    static inline const QString kBadPathMessage =
        QStringLiteral("The file name contains a character that file names cannot use.");

    explicit AiSessionDocumentService(platform::Clock& clock = platform::SystemClock::instance());

    // Writes the session's prompts and responses (notes and empty turns left out) at the
    // normalised target path and records it in `indexDirectory`/<Provider>_Bridge.xlsx (the
    // document's own folder when `indexDirectory` is blank). The version it replaces becomes the
    // document's one "_Backup.docx" copy; the document itself is replaced in one rename, so it
    // is never missing or torn. Throws StateError for a provider other than the Primary AIs or
    // when nothing is left to save (nothing is written then), FileSystemError when a file or
    // folder cannot be written, and ServiceError when the index cannot be read or written — the
    // document has been saved by then.
    AiSessionSaveResult save(const QStringList& attachments, const QString& indexDirectory,
                             const QString& chatName, std::optional<qint64> chatNumber,
                             const QString& provider, const QString& targetPath,
                             const QList<ConversationTurn>& turns) const;

    // The plain text of any DOCX body, one paragraph per line. Throws FileSystemError when the
    // file cannot be read, DocxFormatError when it is not a DOCX or has no body.
    // Touches only the file: for the file-work queue.
    static QString readDocumentText(const QString& docxPath);
    // The session a document holds, by its headings: each turn with its prompt, response and the
    // AIs' answers under it (with their Thread# and times). A document written before answers were
    // kept reads as turns without answers. Throws as readDocumentText.
    SavedSessionDocument readSession(const QString& docxPath) const;
    // The heading over one AI's answer to the chat'th prompt.
    static QString answerHeading(int chat, const QString& provider);

    // Adds ".docx" when missing and the "<provider>_" prefix to the file name when missing
    // (both compared without regard to case). Folders are split at "\" and "/".
    static QString normalizedTargetPath(const QString& path, const QString& provider);

    // "<provider>_<yyyy-MM-dd>_<safe chat name>.docx" for today.
    QString proposedFileName(const QString& provider, const QString& chatName) const;

    // "ChatGPT", "Gemini" or "Claude" when the trimmed name is one of them in any case.
    static std::optional<QString> canonicalProvider(const QString& name);

private:
    // The chat name as a file-name part: characters Windows forbids become "_", every run of
    // white space one "_"; at most 70 characters; "Saved_Conversation" when nothing is left.
    static QString safeFilePart(const QString& chatName);

    // The document path with "_Backup.docx" in place of its ".docx".
    static QString backupPath(const QString& docxPath);
    // The versions of a session document, written with its lock held: the backup is taken first and
    // the newest version then replaces the document in one rename. Registered at start, so that any
    // window that reads the document writes those another kept behind a lock now free.
    static void writeVersions(const QString& path, const QList<QByteArray>& versions);
    static const bool kKeptWriterRegistered;

    // The document package, as save() writes it.
    QByteArray buildDocx(const QString& chatName, std::optional<qint64> chatNumber, const QString& provider,
                         const QDateTime& savedAt, const QList<ConversationTurn>& turns,
                         const QStringList& attachments) const;

    void updateIndex(const QString& chatName, std::optional<qint64> chatNumber, const QString& docxPath,
                     const QString& provider, const QDateTime& savedAt, const QString& indexPath) const;

    platform::Clock* m_clock;
};

}  // namespace vexa::app
