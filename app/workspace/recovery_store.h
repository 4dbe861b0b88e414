#pragma once

#include <QString>

#include <optional>

namespace vexa::app {

// Keeps the text the user is typing, with its caret, in small per-user files outside
// the project, so a draft survives a crash. Each caller picks its own keys. No state in
// memory: everything lies in <localAppData>/VexaAI/Recovery (a private temporary folder
// when local application data cannot be used), one "<key>.txt" and one
// "<key>.cursor.txt" per key.
class RecoveryStore {
public:
    RecoveryStore() = delete;

    // Stores the text and, when given, the caret; an empty text removes the entry. Without
    // a caret an existing caret file stays and goes on belonging to the new text. Each file
    // is replaced whole through a temporary file, so a crash or failure leaves the previous
    // content readable. Throws FileSystemError.
    static void writeText(const QString& key, const QString& text,
                          std::optional<qint64> cursor = std::nullopt);
    // The stored text, or none when missing, unreadable or not valid UTF-8.
    static std::optional<QString> readText(const QString& key);
    // The stored caret (decimal digits with an optional sign, blanks around allowed), or
    // none. Whether it fits the text is the caller's check.
    static std::optional<qint64> readCursor(const QString& key);
    // Removes both files of the key; never fails.
    static void clear(const QString& key);
    // The file that holds the key's text: the name its writes queue under.
    static QString textFile(const QString& key);

private:
    static QString directory();
    static QString safeName(const QString& key);
    static QString cursorFile(const QString& key);
};

}  // namespace vexa::app
