#pragma once

// Things that are not regular files, put where a reader expects a user's document, and a
// guard that turns a reader blocking on them into a failed test instead of a hung one.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vexa::test {

enum class SpecialFile { NamedPipe, PipeLink, DanglingLink, EmptyFolder, FolderWithContent, HugeSparseFile };

// Big enough that reading it whole fails or takes minutes; sparse, so it costs no disk.
inline constexpr off_t kHugeSparseFileSize = off_t(4) << 30;

struct SpecialFileCase {
    const char* name;
    SpecialFile kind;
};

// A pipe blocks whoever opens it for reading, and so does one reached through a link. Tests plant
// links only to files of their own, never to a device.
inline constexpr SpecialFileCase kSpecialFiles[] = {{"named pipe", SpecialFile::NamedPipe},
                                                    {"link to a named pipe", SpecialFile::PipeLink}};

// What a project unpacked from someone else's archive may carry where VexaAI keeps a lock file.
inline constexpr SpecialFileCase kLockPathIntruders[] = {
    {"named pipe", SpecialFile::NamedPipe},
    {"link to a named pipe", SpecialFile::PipeLink},
    {"dangling link", SpecialFile::DanglingLink},
    {"empty folder", SpecialFile::EmptyFolder},
    {"folder with a file in it", SpecialFile::FolderWithContent},
    {"4 GB file of zeros", SpecialFile::HugeSparseFile}};

inline bool plantSpecialFile(const QString& path, SpecialFile kind);

// The named pipe of this test process that its pipe links point to, kept outside every folder a
// test looks into: a reader that follows the link meets a pipe, which blocks whoever opens it for
// reading. Empty when it could not be made.
inline QString linkedPipe() {
    static const QTemporaryDir folder;
    static const QString path = [] {
        const QString pipe = folder.filePath(QStringLiteral("pipe"));
        return folder.isValid() && plantSpecialFile(pipe, SpecialFile::NamedPipe) ? pipe : QString();
    }();
    return path;
}

// Replaces whatever is at `path` (a folder only when empty).
inline bool plantSpecialFile(const QString& path, SpecialFile kind) {
    QFile::remove(path);
    QDir().rmdir(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (kind) {
    case SpecialFile::NamedPipe:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case SpecialFile::PipeLink:
        return !linkedPipe().isEmpty() && QFile::link(linkedPipe(), path);
    case SpecialFile::DanglingLink:
        return QFile::link(path + QStringLiteral(".nowhere"), path);
    case SpecialFile::EmptyFolder:
        return QDir().mkdir(path);
    case SpecialFile::FolderWithContent:
        return QDir().mkdir(path) && QFile(path + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
    case SpecialFile::HugeSparseFile: {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool made = fd >= 0 && ::ftruncate(fd, kHugeSparseFileSize) == 0;
        if (fd >= 0)
            ::close(fd);
        return made;
    }
    }
    return false;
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

// For code that must run on the test's own thread (QObjects, widgets): while one lives, a
// watcher thread ends the test process with a failure once `limit` has passed, instead of the
// test hanging. Gone in time, it stops the watcher at once.
class HangGuard {
public:
    explicit HangGuard(const char* what, std::chrono::seconds limit = std::chrono::seconds(60))
        : m_watcher([this, what, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "[  FAILED  ] %s did not return within %lld s\n", what,
                               static_cast<long long>(limit.count()));
                  std::fflush(nullptr);
                  std::_Exit(1);
              }
          }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_watcher.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watcher;  // last: starts once the rest exists
};

}  // namespace vexa::test
