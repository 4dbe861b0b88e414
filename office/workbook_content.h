#pragma once

#include "office/regular_file.h"
#include "office/xlsx_workbook.h"

namespace vexa::office {

// The workbook in a file read elsewhere (a shared file's read) at `path`, with the sentences
// Workbook::openFile says for a file missing or unreadable. Throws WorkbookError.
Workbook workbookFromContent(const FileContent& file, const QString& path,
                             Workbook::CellReading reading = Workbook::CellReading::AtOpen);

}  // namespace vexa::office
