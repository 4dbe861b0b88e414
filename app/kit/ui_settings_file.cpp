#include "app/kit/ui_settings_file.h"

#include "app/kit/kept_change_retry.h"
#include "app/kit/utf8_text.h"
#include "platform/standard_folders.h"

#include <QDir>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace vexa::app::ui_settings_file {

namespace {

// A valid setting is a few bytes; a stray huge file must not be read into memory each time.
constexpr qint64 kMaxFileSize = 4096;
const QString kKeptKind = QStringLiteral("ui-setting");

// Each change is the whole setting; any window that reads one writes what another kept behind a
// lock now free.
[[maybe_unused]] const bool kKeptWriterRegistered =
    registerKeptMerge(kKeptKind, kMaxFileSize, [](const QString&) { return newestWhole; });

std::atomic<FileWork> fileWork{FileWork::OnWorkerThread};
std::atomic<platform::Clock*> fileClock{nullptr};

platform::Clock& clock() {
    platform::Clock* const set = fileClock.load();
    return set ? *set : platform::SystemClock::instance();
}

using TextCache = platform::SharedFileCache<std::optional<QString>>;

TextCache& cacheOf(const QString& canonicalPath) {
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<TextCache>> caches;
    const std::lock_guard guard(mutex);
    std::unique_ptr<TextCache>& cache = caches[canonicalPath];
    if (!cache)
        cache = std::make_unique<TextCache>();
    return *cache;
}

std::optional<QString> decodeText(const platform::FileContent& file) {
    if (!file.ok())
        return std::nullopt;
    // Stateless, so a sequence cut off at the end of a half-written file counts as invalid.
    const std::optional<QString> text = decodeUtf8(file.bytes, QStringConverter::Flag::Stateless);
    return text ? std::optional(text->trimmed()) : std::nullopt;
}

}  // namespace

QString path(const QString& fileName) {
    const QString folder = platform::StandardFolders::localAppDataOrTempFallback(QStringLiteral("VexaAI"));
    if (folder.isEmpty())
        return {};
    return QDir::toNativeSeparators(QDir(folder).filePath(fileName));
}

std::optional<QString> readTrimmedText(const QString& fileName) {
    const QString filePath = path(fileName);
    if (filePath.isEmpty())
        return std::nullopt;
    // A setting is a few bytes, read where it is polled (a window's sync turn) and only when the file
    // changed; only a regular file, as a FIFO planted at this path would block the poll.
    const platform::SharedFile file(filePath, kMaxFileSize);
    TextCache& cache = cacheOf(file.path());
    if (!cache.changedSince(file))
        return *cache.kept();
    const std::optional<platform::FileStamp> stamp = file.stamp();
    auto text = std::make_shared<const std::optional<QString>>(decodeText(file.read()));
    if (file.stamp() == stamp)
        cache.put(stamp, text);
    return *text;
}

platform::SharedFileResult replaceContent(const QString& fileName, const QByteArray& bytes) {
    const QString filePath = path(fileName);
    if (filePath.isEmpty())
        return {};
    platform::SharedFile file(filePath, kMaxFileSize, clock());
    const platform::SharedFileResult result =
        updateKeeping(file, kKeptKind, bytes, newestWhole, fileWork.load());
    platform::tellSharedFileResult(file, result);
    return result;
}

void setFileWork(FileWork where, platform::Clock* clock) {
    fileWork.store(where);
    fileClock.store(clock);
}

}  // namespace vexa::app::ui_settings_file
