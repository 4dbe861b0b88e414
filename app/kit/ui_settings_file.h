#pragma once

#include "app/kit/file_work_queue.h"
#include "platform/shared_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vexa::app {

// The tiny files through which all window processes share the UI font scale and language.
// They live in <local application data>/VexaAI (or its private temporary fallback), so
// every process of the user finds the same ones. Each is a shared file (platform/shared_file.h):
// read by its stamp, written under its lock, a change behind a hung holder kept beside it.
namespace ui_settings_file {

// Full path of `fileName` in the shared folder, creating the folder when missing. Empty
// when no folder can be had.
QString path(const QString& fileName);

// The file's whole text, decoded as strict UTF-8 and trimmed. No value when the file is
// missing, not a regular file, unreadable, not valid UTF-8 or far larger than any setting.
// Decoded again only when the file changed (the files are polled several times a second).
std::optional<QString> readTrimmedText(const QString& fileName);

// Replaces the file's content: the newest change of any window wins. A failure is told with the
// shared files' notices (takeSharedFileNotices), once for a run of failures.
platform::SharedFileResult replaceContent(const QString& fileName, const QByteArray& bytes);

// Where the retry of a change kept behind a hung holder runs, and the clock that paces the waits
// (none: the system's). Tests step a manual clock and want the work done on their thread.
void setFileWork(FileWork where, platform::Clock* clock = nullptr);

}  // namespace ui_settings_file

}  // namespace vexa::app
