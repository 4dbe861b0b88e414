#pragma once

#include "app/workspace/symbolic_variable.h"
#include "platform/shared_file.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace vexa::app {

// The user's symbolic variables in <Documents>/VexaAI/SymbolicVariables.json, and their
// expansion in prompts ("&name" becomes the variable's path). A shared file
// (platform/shared_file.h): every window's Files page writes it.
class SymbolicVariableStore {
public:
    static inline const QString kFileName = QStringLiteral("SymbolicVariables.json");

    // What the file holds, and what is wrong with it.
    struct Contents {
        QList<SymbolicVariable> variables;
        // Empty when the file is missing or fine. Otherwise a sentence for the user saying
        // why the file could not be read; `variables` is then empty and the file is left
        // as it is: writeAll refuses to write over it.
        QString problem;
    };

    // The clock paces the wait for another window's lock.
    explicit SymbolicVariableStore(platform::Clock& clock = platform::SystemClock::instance())
        : m_clock(&clock) {}

    // The variables in file order, leaving out those whose name or path is empty. Never
    // fails: a missing, unreadable or damaged file gives an empty list.
    QList<SymbolicVariable> readAll() const { return inspect().variables; }
    // readAll, together with the reason when the file could not be read.
    Contents inspect() const;

    // Saves the list as this store's change from the list it last read or saved: under the file's
    // lock, onto the file as it is then, so what another window saved meanwhile stays (the variables
    // this one removed go, those it added or edited come after the others). Behind another window's
    // lock held past the bound the change is kept beside the file and saved when it is free (the
    // shared files' notices say so). A file there that cannot be read (damaged, not a regular file)
    // is never written over: FileSystemError says so, naming it. Throws FileSystemError when the
    // file cannot be written (then nothing was replaced).
    void writeAll(const QList<SymbolicVariable>& variables) const;

    // The text with every "&" + word (an ASCII letter, then ASCII letters, digits and
    // underscores, taken whole) replaced by the path of the variable of that name in `variables`
    // (taken as given, not filtered; readAll gives the file's), compared without regard to case; a
    // later variable wins over an earlier one of the same name. Words that name no variable stay
    // as they are.
    static QString expand(const QString& text, const QList<SymbolicVariable>& variables);

    // The file's content for a list: a JSON array of objects with "name", "path" and "kind"
    // in that order, two spaces per level, LF between lines, no final LF; "[]" when empty.
    static QByteArray encode(const QList<SymbolicVariable>& variables);

    // <Documents>/VexaAI/SymbolicVariables.json, the key of its file-work queue: a name only, so a
    // window's thread may ask (the folder is made, and its links followed, by the queued write).
    static QString path();

private:
    platform::SharedFile file() const { return platform::SharedFile(path(), kMaxFileSize, *m_clock); }

    // Far above any list a user keeps; a larger file is not read.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
    // How any window writes the edits another kept behind a lock now free (registered at start).
    static const bool kKeptWriterRegistered;

    // Shared by the copies of a store: a page reads on its thread and saves on the file's queue.
    struct Seen {
        std::mutex mutex;
        QList<SymbolicVariable> base;  // the list last read or saved: what a save is a change from
        QList<SymbolicVariable> baseNow() {
            const std::lock_guard guard(mutex);
            return base;
        }
        void setBase(const QList<SymbolicVariable>& list) {
            const std::lock_guard guard(mutex);
            base = list;
        }
    };
    platform::Clock* m_clock;
    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();
};

}  // namespace vexa::app
