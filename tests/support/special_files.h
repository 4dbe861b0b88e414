#pragma once

// Things that are not regular files, put where a reader expects a user's document, and a
// guard that turns a reader blocking on them into a failed test instead of a hung one.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace vexa::test {

enum class SpecialFile { NamedPipe, EndlessDevice };

struct SpecialFileCase {
    const char* name;
    SpecialFile kind;
};

// A pipe blocks whoever opens it for reading; /dev/zero never ends.
inline constexpr SpecialFileCase kSpecialFiles[] = {{"named pipe", SpecialFile::NamedPipe},
                                                    {"link to /dev/zero", SpecialFile::EndlessDevice}};

// Replaces whatever is at `path`.
inline bool plantSpecialFile(const QString& path, SpecialFile kind) {
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == SpecialFile::NamedPipe)
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    return QFile::link(QStringLiteral("/dev/zero"), path);
}

// Runs `read` on its own thread and waits at most `limit` (generous: the readers under test
// answer at once). A reader still busy by then would hang the test or fill memory, so the
// failure is reported and the test process ends on the spot.
template <typename Read>
auto returnsPromptly(Read read, std::chrono::seconds limit = std::chrono::seconds(60)) -> decltype(read()) {
    std::packaged_task<decltype(read())()> task(std::move(read));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the read did not return within " << limit.count() << " s";
        std::fprintf(stderr, "[  FAILED  ] a reader blocked on a file that is not a regular file\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return result.get();
}

}  // namespace vexa::test
