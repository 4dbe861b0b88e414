#pragma once

#include "platform/platform_types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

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

// One running process.
struct ProcessEntry {
    ProcessId pid = 0;
    QString imagePath;      // empty when it cannot be read
    QStringList arguments;  // without the program itself
};

// Addresses that may go to the desktop's opener: http and https with a host, and
// mailto (also without a recipient, "mailto:?subject=..."). Everything else
// (file:, a .desktop file, custom schemes, a bare path) can start programs there,
// so it is refused.
inline bool isOpenableAddress(const QString& address) {
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme();  // QUrl lower-cases the scheme
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

// Opening things and starting programs. Programs always get an argument list,
// never a command line that a shell would parse.
class Shell {
public:
    virtual ~Shell() = default;

    // An http, https or mailto address in the user's default program; other
    // schemes fail without starting anything (see isOpenableAddress).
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
    // read (our own window processes always can).
    virtual QList<ProcessEntry> processes() const = 0;
};

}  // namespace vexa::platform
