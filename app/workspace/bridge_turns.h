#pragma once

#include "app/workspace/saved_turn.h"

#include <QList>
#include <QString>

namespace vexa::app::bridge_turns {

// The records of the Bridge workbook at `path` (any project's), as ExcelRepository::readAll reads
// the current one's, read afresh and kept nowhere: for a worker that reads many projects once.
// Throws FileSystemError when it cannot be read. (Defined beside the workbook's reader.)
QList<SavedTurn> readFrom(const QString& path);

}  // namespace vexa::app::bridge_turns
