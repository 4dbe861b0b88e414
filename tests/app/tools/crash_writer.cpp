// A window process that dies while it saves. For each line "<first generation> <kill at>" on
// standard input it starts a copy of itself (fork) that writes one kind of file again and
// again, each generation complete and recognisable, and ends itself with SIGKILL at a chosen
// step of a chosen replacement, as a crash at that very moment would. The crash-safety tests
// then check what is left on disk. A fresh copy per kill spares them starting a program each
// time; every copy is a process of its own, and nothing is written before the fork.
//
//   crash_writer recovery <key>
//   crash_writer session <document path> <index folder>
//   crash_writer guide <projects folder>
//
// <kill at> is "<replacement>:<step>": the replacement is counted from 1 over the copy's run
// (only those the service makes; the guide writer's setup of the user's file is not one), the
// step is a platform::ReplaceStep. Just before it dies the copy prints
// "killed <generation> <step> <target path>"; once it has ended the writer prints "ended <how>".
//
// The contents of each generation are given by the functions in crash_writer_content.h, which
// the tests use to recognise them.

#include "app/kit/file_io.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/project_guide_document_service.h"
#include "app/workspace/recovery_store.h"
#include "platform/atomic_file.h"
#include "tests/app/tools/crash_writer_content.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace vexa::app;
using vexa::platform::ReplaceStep;

namespace {

// Plain globals: the observer is a bare function and a copy has one thread.
qint64 killAtReplacement = 0;
int killAtStep = 0;
qint64 replacements = 0;
qint64 generation = 0;
bool counting = true;

void dieAtTheChosenStep(ReplaceStep step, const QByteArray& target) {
    if (!counting)
        return;
    if (step == ReplaceStep::Starting)
        ++replacements;
    if (replacements != killAtReplacement || static_cast<int>(step) != killAtStep)
        return;
    std::printf("killed %lld %d %s\n", static_cast<long long>(generation), killAtStep, target.constData());
    std::fflush(stdout);
    std::raise(SIGKILL);
}

// Writes generations from `first` on until the observer ends the process.
[[noreturn]] void writeUntilKilled(const QStringList& args, qint64 first) {
    const QString kind = args[0];
    try {
        const AiSessionDocumentService sessions;
        const ProjectGuideDocumentService guides;
        // The bound only keeps a copy that never reaches its step from running forever.
        for (generation = first; generation < first + 1000; ++generation) {
            if (kind == QLatin1String("recovery")) {
                RecoveryStore::writeText(args[1], crash_writer::recoveryText(generation), generation);
            } else if (kind == QLatin1String("session")) {
                const QString prompt = crash_writer::sessionPrompt(generation);
                sessions.save({}, args[2], QStringLiteral("Stress"), generation, QStringLiteral("ChatGPT"),
                              args[1],
                              {ConversationTurn(prompt, QStringLiteral("ChatGPT"),
                                                crash_writer::sessionResponse(generation))});
            } else {
                // The user's own file where the guide belongs, which the guide service must keep.
                const QString project = crash_writer::guideProject(args[1], generation);
                QDir().mkpath(project);
                counting = false;
                writeFileAtomically(QDir(project).filePath(ProjectGuideDocumentService::kGuideFileName),
                                    crash_writer::userFile(generation));
                counting = true;
                guides.ensure(project);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crash_writer: %s\n", error.what());
        std::fflush(stderr);
        ::_exit(2);
    }
    ::_exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString kind = args.value(0);
    if (!(kind == QLatin1String("recovery") && args.size() == 2) &&
        !(kind == QLatin1String("session") && args.size() == 3) &&
        !(kind == QLatin1String("guide") && args.size() == 2)) {
        std::fprintf(stderr, "usage: crash_writer recovery <key> | session <docx> <index folder> | "
                             "guide <projects folder>, then lines \"<first> <replacement>:<step>\"\n");
        return 64;
    }
    vexa::platform::setReplaceStepObserver(dieAtTheChosenStep);
    // Nothing here may draw a random number before the fork: each copy seeds its own generator
    // on first use, so copies pick different names for their temporary files, as separate
    // programs do.

    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream fields(line);
        long long first = 0;
        char colon = 0;
        if (!(fields >> first >> killAtReplacement >> colon >> killAtStep) || colon != ':') {
            std::fprintf(stderr, "crash_writer: expected \"<first> <replacement>:<step>\", got \"%s\"\n",
                         line.c_str());
            return 64;
        }
        std::fflush(stdout);
        const pid_t copy = ::fork();
        if (copy < 0) {
            std::perror("crash_writer: fork");
            return 2;
        }
        if (copy == 0)
            writeUntilKilled(args, first);
        int status = 0;
        while (::waitpid(copy, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status))
            std::printf("ended by signal %d\n", WTERMSIG(status));
        else
            std::printf("ended with exit code %d\n", WEXITSTATUS(status));
        std::fflush(stdout);
    }
    return 0;
}
