#include "runner/program_launch.h"

#include "runner/runner_utils.h"
#include "runner/channel_methods.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLaunch, "vexa.runner.launch")

namespace vexa::runner {

using engine::EncodableMap;
using platform::Counterpart;

namespace {

platform::Outcome Launch(platform::Shell& shell, Counterpart counterpart, const QString& file,
                         const QString& workingDirectory) {
    const platform::Outcome outcome = shell.startCounterpart(counterpart, file, workingDirectory);
    if (!outcome)
        qCWarning(lcLaunch).noquote() << outcome.error;
    return outcome;
}

// The module shows the shell's own words for a failure: they name what is missing.
EncodableMap LaunchReply(const platform::Outcome& outcome) {
    EncodableMap reply = SuccessReply(outcome.ok);
    if (!outcome.ok && !outcome.error.isEmpty())
        reply[QStringLiteral("message")] = outcome.error;
    return reply;
}

EncodableMap WithErrorCode(const platform::Outcome& outcome) {
    EncodableMap reply = LaunchReply(outcome);
    reply[QStringLiteral("errorCode")] = outcome.ok ? kLaunchStarted : kLaunchFileNotFound;
    return reply;
}

}  // namespace

EncodableMap OpenScreenCapture(platform::Shell& shell) {
    return LaunchReply(Launch(shell, Counterpart::ScreenSnip, {}, {}));
}

EncodableMap OpenTaskManager(platform::Shell& shell) {
    return LaunchReply(Launch(shell, Counterpart::TaskManager, {}, {}));
}

EncodableMap OpenCommandPromptAt(platform::Shell& shell, const EncodableMap* args) {
    return LaunchReply(
        Launch(shell, Counterpart::Terminal, {}, StringArg(args, QStringLiteral("workingDirectory"))));
}

EncodableMap OpenCommandWindow(platform::Shell& shell, const EncodableMap* args) {
    // A terminal in the folder that also opens the file manager on it. As with the
    // command processor, only the terminal's start decides the answer.
    const QString folder = StringArg(args, QStringLiteral("workingDirectory"));
    const platform::Outcome started = Launch(shell, Counterpart::Terminal, {}, folder);
    if (started)
        Launch(shell, Counterpart::FileManager, folder.isEmpty() ? QDir::currentPath() : folder, {});
    return LaunchReply(started);
}

EncodableMap RunBatchFile(platform::Shell& shell, const EncodableMap* args) {
    const QString batch = StringArg(args, QStringLiteral("batchPath"));
    if (batch.isEmpty())
        return WithErrorCode(platform::Outcome::failure({}));
    return WithErrorCode(Launch(shell, Counterpart::TerminalScript, batch,
                                StringArg(args, QStringLiteral("workingDirectory"))));
}

EncodableMap OpenTextFile(platform::Shell& shell, const EncodableMap* args) {
    const QString file = StringArg(args, QStringLiteral("filePath"));
    if (file.isEmpty())
        return WithErrorCode(platform::Outcome::failure({}));
    return WithErrorCode(Launch(shell, Counterpart::TextEditor, file, {}));
}

}  // namespace vexa::runner
