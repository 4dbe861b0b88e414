#pragma once

#include "app/workspace/turn_answer.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vexa::app {

// An answer longer than a workbook cell takes is kept whole in a text file of its own in a
// folder beside the workbook; the cell keeps its beginning and a note that names the file,
// relative to the workbook's folder, so a project folder that moves keeps its answers.
namespace whole_answer_files {

inline const QString kFolderName = QStringLiteral("Bridge answers");

// Writes the answer's text (UTF-8) beside the workbook at `workbookPath` under a name of its
// own (turn, AI and the time given) and returns that name relative to the workbook's folder.
// Throws FileSystemError when it cannot be written.
QString write(const QString& workbookPath, const TurnAnswer& answer, const QDateTime& at);
// The same for the answer's sources, one to a line as their cell lists them, when more of them
// than a cell holds were read.
QString writeSources(const QString& workbookPath, const TurnAnswer& answer, const QDateTime& at);

// The text of the file a note names; none when it is gone or cannot be read.
std::optional<QString> read(const QString& workbookPath, const QString& relativePath);

// Removes the file a note names, if it is there; what cannot be removed stays.
void remove(const QString& workbookPath, const QString& relativePath);

}  // namespace whole_answer_files
}  // namespace vexa::app
