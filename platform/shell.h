#pragma once

#include "platform/platform_types.h"
#include "platform/process_session.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace vexa::platform {

// The Windows programs that VexaAI starts, by what they are for. Each backend
// maps them to the nearest program of its own desktop.
enum class Counterpart {
    FileManager,     // explorer.exe with a folder or file
    Terminal,        // cmd.exe /k in a folder
    TerminalScript,  // cmd.exe /d /k call "<batch file>": run a script, keep the window open
    TextEditor,      // notepad.exe "<file>"
    TaskManager,     // taskmgr.exe
    Paint,           // mspaint.exe
    ScreenSnip,      // the screen snip (ms-screenclip:), leaving the snip on the clipboard
};

// What the user reads when nothing stands in for `counterpart` on this desktop, naming the
// programs that were looked for: "No terminal program is installed (x-terminal-emulator)."
// Every backend words it here, so that screens can show it as it is.
inline QString counterpartMissingText(Counterpart counterpart, const QStringList& lookedFor) {
    const char* what = "program";
    switch (counterpart) {
    case Counterpart::FileManager:
        what = "file manager";
        break;
    case Counterpart::Terminal:
    case Counterpart::TerminalScript:
        what = "terminal program";
        break;
    case Counterpart::TextEditor:
        what = "text editor";
        break;
    case Counterpart::TaskManager:
        what = "task manager";
        break;
    case Counterpart::Paint:
        what = "paint program";
        break;
    case Counterpart::ScreenSnip:
        what = "screenshot tool";
        break;
    }
    QString text = QStringLiteral("No %1 is installed").arg(QLatin1String(what));
    if (!lookedFor.isEmpty())
        text += QStringLiteral(" (%1)").arg(lookedFor.join(QStringLiteral(", ")));
    return text + QLatin1Char('.');
}

// One running process.
struct ProcessEntry {
    ProcessId pid = 0;
    QString imagePath;      // empty when it cannot be read
    QStringList arguments;  // without the program itself
    // Read only for this user's processes whose executable can be read; none otherwise.
    std::optional<ProcessSession> session;
};

// What startProcess gives: a process id above 0, or why the program did not start.
struct StartedProcess {
    ProcessId pid = 0;
    QString error;

    bool started() const { return pid > 0; }
};

// The address exactly as it goes to the desktop's opener, when it may go there: http and
// https with a host, and mailto (also without a recipient, "mailto:?subject=..."). Surrounding
// white space (no-break spaces too) is dropped first, and callers hand on this text rather than
// their own, so the opener gets exactly what was checked. Everything else (file:, a .desktop
// file, custom schemes, a bare path) can start programs there, so it is refused; so is a mailto
// query that sets anything but subject, body, cc and bcc, since mail programs honour fields such
// as "attach=" that would send the user's files. A mailto address has no fragment, and mail
// programs read a "#" as part of the text around it, so every "#" goes out as "%23" and what
// follows it is checked as the query it is to them: "?subject=x#&attach=..." is refused.
inline std::optional<QString> openableAddress(const QString& address) {
    QString text = address.trimmed();
    QUrl url(text);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme();  // QUrl lower-cases the scheme
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
    if (scheme != QLatin1String("mailto"))
        return std::nullopt;
    if (text.contains(u'#')) {
        text.replace(u'#', QLatin1String("%23"));
        url = QUrl(text);
        if (!url.isValid())
            return std::nullopt;
    }
    static const QStringList mailFields{QStringLiteral("subject"), QStringLiteral("body"),
                                        QStringLiteral("cc"), QStringLiteral("bcc")};
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        // Decoded, so "att%61ch" is read as the mail program will read it.
        const QString field = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toUtf8());
        if (!mailFields.contains(field, Qt::CaseInsensitive))
            return std::nullopt;
    }
    return text;
}

inline bool isOpenableAddress(const QString& address) { return openableAddress(address).has_value(); }

// Opening things and starting programs. Programs always get an argument list,
// never a command line that a shell would parse.
class Shell {
public:
    virtual ~Shell() = default;

    // An http, https or mailto address in the user's default program; other
    // addresses fail without starting anything (see openableAddress).
    virtual Outcome openAddress(const QString& address) = 0;
    // A file or folder in its default program.
    virtual Outcome openPath(const QString& path) = 0;
    // The file manager on the folder that holds `file`, with the file selected where it can.
    virtual Outcome showInFileManager(const QString& file) = 0;
    // A program with its arguments; an empty working directory keeps ours.
    virtual Outcome startProgram(const QString& program, const QStringList& arguments,
                                 const QString& workingDirectory = {}) = 0;
    // The desktop's counterpart of a Windows program. `file` is the file or folder
    // it works on, where it takes one.
    virtual Outcome startCounterpart(Counterpart counterpart, const QString& file = {},
                                     const QString& workingDirectory = {}) = 0;

    // Running processes with their executables and arguments, as far as they can be
    // read (our own window processes always can). Ascending by process id.
    virtual QList<ProcessEntry> processes() const = 0;

    // A program that we keep track of, started detached from us so that it outlives us,
    // with its arguments as they are; an empty working directory keeps ours. Its standard
    // input is the null device, its output and error are ours. Unless forgetProcess()
    // comes first, `ended` (when given) runs once on the event loop after it has ended,
    // never from inside a call of this shell. A backend that cannot keep track of
    // processes starts nothing and says so.
    virtual StartedProcess startProcess(const QString& program, const QStringList& arguments,
                                        const QString& workingDirectory,
                                        std::function<void(ProcessId)> ended) = 0;
    // Stops keeping track of a process that startProcess started: it runs on, `ended` is
    // not called and it can no longer be killed from here.
    virtual void forgetProcess(ProcessId pid) = 0;
    // Ends, without asking, a process that startProcess started and that is still kept
    // track of. False for any other id: once ours has ended, the id may belong to another
    // process.
    virtual bool killProcess(ProcessId pid) = 0;
    // Asks a process that startProcess started, and that is still kept track of, to end (our own
    // window processes then finish their file work and exit), and ends it without asking once
    // `grace` has passed. False for any other id. A backend that cannot ask ends it at once.
    virtual bool endProcess(ProcessId pid, std::chrono::milliseconds grace) {
        (void)grace;
        return killProcess(pid);
    }
};

}  // namespace vexa::platform
