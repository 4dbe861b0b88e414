#include "runner/program_launch.h"

#include "runner/runner_utils.h"
#include "runner/window_channel.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLaunch, "vexa.runner.launch")

namespace vexa::runner {

using engine::EncodableMap;
using platform::Counterpart;

namespace {

bool Launch(platform::Shell& shell, Counterpart counterpart, const QString& file,
            const QString& workingDirectory) {
    const platform::Outcome outcome = shell.startCounterpart(counterpart, file, workingDirectory);
    if (!outcome)
        qCWarning(lcLaunch).noquote() << outcome.error;
    return outcome.ok;
}

EncodableMap WithErrorCode(bool started) {
    EncodableMap reply = SuccessReply(started);
    reply[QStringLiteral("errorCode")] = started ? kLaunchStarted : kLaunchFileNotFound;
    return reply;
}

}  // namespace

EncodableMap OpenScreenCapture(platform::Shell& shell) {
    return SuccessReply(Launch(shell, Counterpart::ScreenSnip, {}, {}));
}

EncodableMap OpenTaskManager(platform::Shell& shell) {
    return SuccessReply(Launch(shell, Counterpart::TaskManager, {}, {}));
}

EncodableMap OpenCommandPromptAt(platform::Shell& shell, const EncodableMap* args) {
    return SuccessReply(
        Launch(shell, Counterpart::Terminal, {}, StringArg(args, QStringLiteral("workingDirectory"))));
}

EncodableMap OpenCommandWindow(platform::Shell& shell, const EncodableMap* args) {
    // A terminal in the folder that also opens the file manager on it. As with the
    // command processor, only the terminal's start decides the answer.
    const QString folder = StringArg(args, QStringLiteral("workingDirectory"));
    const bool started = Launch(shell, Counterpart::Terminal, {}, folder);
    if (started)
        Launch(shell, Counterpart::FileManager, folder.isEmpty() ? QDir::currentPath() : folder, {});
    return SuccessReply(started);
}

EncodableMap RunBatchFile(platform::Shell& shell, const EncodableMap* args) {
    const QString batch = StringArg(args, QStringLiteral("batchPath"));
    if (batch.isEmpty())
        return WithErrorCode(false);
    return WithErrorCode(Launch(shell, Counterpart::TerminalScript, batch,
                                StringArg(args, QStringLiteral("workingDirectory"))));
}

EncodableMap OpenTextFile(platform::Shell& shell, const EncodableMap* args) {
    const QString file = StringArg(args, QStringLiteral("filePath"));
    if (file.isEmpty())
        return WithErrorCode(false);
    return WithErrorCode(Launch(shell, Counterpart::TextEditor, file, {}));
}

}  // namespace vexa::runner
