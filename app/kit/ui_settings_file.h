#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vexa::app {

// The tiny files through which all window processes share the UI font scale and language.
// They live in <local application data>/VexaAI (or its private temporary fallback), so
// every process of the user finds the same ones.
namespace ui_settings_file {

// Full path of `fileName` in the shared folder, creating the folder when missing. Empty
// when no folder can be had.
QString path(const QString& fileName);

// The file's whole text, decoded as strict UTF-8 and trimmed. No value when the file is
// missing, not a regular file, unreadable, not valid UTF-8 or far larger than any setting.
std::optional<QString> readTrimmedText(const QString& fileName);

// Replaces the file's content. Readers in other processes see either the old or the new
// content, never a torn one. Failures are swallowed: the file then stays as it was.
void replaceContent(const QString& fileName, const QByteArray& bytes);

}  // namespace ui_settings_file

}  // namespace vexa::app
