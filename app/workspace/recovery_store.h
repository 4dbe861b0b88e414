#pragma once

#include "platform/clock.h"

#include <QString>

#include <functional>
#include <optional>

namespace vexa::app {

// Keeps the text the user is typing, with its caret, in small per-user files outside
// the project, so a draft survives a crash. Each caller picks its own keys. No state in
// memory: everything lies in <localAppData>/VexaAI/Recovery (a private temporary folder
// when local application data cannot be used), one "<key>.txt" (the UTF-8 text) and one
// "<key>.cursor.txt" (the caret's digits) per key, as other programs read them, and a
// "<key>.stamp.txt" for the keys that are written with a time stamp.
//
// A stamped draft is one record over three files, kept on platform::SharedFile's lock of the
// text file. The stamp file is written first and names the new stamp with a hash of the new
// text, and the previous stamp with a hash of the text it replaces; then the text, then the
// caret. A reader takes the stamp whose hash matches the text on disk, so a crash between the
// files leaves either the old record or the new one, never an old text that looks new or a new
// one that looks old. A text that matches neither (written by hand, or by writeText) counts as
// the oldest, and is kept until a stamped text replaces it. A stamp file of the older kind, a
// bare number, is still read.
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
    // For a text that several window processes write. Stores `text` with `caret` (none: the
    // caret goes to the end) and `stamp`, the time its writer last changed it in milliseconds
    // since the epoch, unless the stored text is newer: a stamp above `stamp` keeps it, so an
    // older text never replaces a newer one. A stored stamp later than `clock`'s time, read
    // with the lock held (a save queued long ago compares with the time it runs), counts for
    // nothing: the clock was set back since. An empty text removes text and caret but keeps
    // the stamp, so that an older text cannot come back. The key's lock is held meanwhile
    // (platform::SharedFile). False when the stored text was newer and stays. Throws
    // FileSystemError, with nothing written, when the lock cannot be had or something other
    // than a regular file lies at one of the key's paths. `whenBusy`, when given, runs once as soon
    // as the lock is found taken, before the wait for it: where the text goes meanwhile.
    static bool writeTextIfNewer(const QString& key, const QString& text, std::optional<qint64> caret,
                                 qint64 stamp, platform::Clock& clock = platform::SystemClock::instance(),
                                 const std::function<void()>& whenBusy = {});
    // The stamp writeTextIfNewer keeps with the key's text as it is on disk, or none.
    static std::optional<qint64> readStamp(const QString& key);
    // The key's text with its caret and stamp, read together; none without a text.
    struct Record {
        QString text;
        std::optional<qint64> caret;
        std::optional<qint64> stamp;
    };
    static std::optional<Record> readRecord(const QString& key);
    // Removes the files of the key; never fails.
    static void clear(const QString& key);
    // The file that holds the key's text: the name its writes queue under.
    static QString textFile(const QString& key);
};

}  // namespace vexa::app
