// A window process that is killed while it saves: writes one kind of file again and again,
// each generation complete and recognisable, and prints the number of every generation it
// finished. The crash-safety tests kill it (SIGKILL) after a few generations, at whatever
// point of the next write it has reached, and then check what is left on disk.
//
//   crash_writer recovery <first generation> <key>
//   crash_writer session <first generation> <document path> <index folder>
//   crash_writer guide <first generation> <projects folder>
//
// The contents of each generation are given by the functions in crash_writer_content.h, which
// the tests use to recognise them.

#include "app/workspace/ai_session_document_service.h"
#include "app/kit/file_io.h"
#include "app/workspace/project_guide_document_service.h"
#include "app/workspace/recovery_store.h"
#include "tests/app/tools/crash_writer_content.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>

using namespace vexa::app;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString kind = args.value(0);
    const bool valid = (kind == QLatin1String("recovery") && args.size() == 3) ||
                       (kind == QLatin1String("session") && args.size() == 4) ||
                       (kind == QLatin1String("guide") && args.size() == 3);
    if (!valid) {
        std::fprintf(stderr,
                     "usage: crash_writer recovery <first> <key> | session <first> <docx> <index folder> | "
                     "guide <first> <projects folder>\n");
        return 64;
    }

    try {
        const AiSessionDocumentService sessions;
        const ProjectGuideDocumentService guides;
        // Runs until it is killed; the bound only keeps a forgotten one from running forever.
        for (qint64 generation = args[1].toLongLong(); generation < args[1].toLongLong() + 100000;
             ++generation) {
            if (kind == QLatin1String("recovery")) {
                RecoveryStore::writeText(args[2], crash_writer::recoveryText(generation), generation);
            } else if (kind == QLatin1String("session")) {
                const QString prompt = crash_writer::sessionPrompt(generation);
                sessions.save({}, args[3], QStringLiteral("Stress"), generation, QStringLiteral("ChatGPT"),
                              args[2],
                              {ConversationTurn(prompt, QStringLiteral("ChatGPT"),
                                                crash_writer::sessionResponse(generation))});
            } else {
                // The user's own file where the guide belongs, which the guide service must keep.
                const QString project = crash_writer::guideProject(args[2], generation);
                QDir().mkpath(project);
                writeFileAtomically(QDir(project).filePath(ProjectGuideDocumentService::kGuideFileName),
                                    crash_writer::userFile(generation));
                guides.ensure(project);
            }
            std::printf("%lld\n", static_cast<long long>(generation));
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crash_writer: %s\n", error.what());
        return 2;
    }
    return 0;
}
