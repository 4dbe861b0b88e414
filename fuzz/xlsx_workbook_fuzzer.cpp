// The workbook reader on whole .xlsx files, as users edit and copy them: whatever the bytes,
// reading either yields a workbook or throws WorkbookError, and a workbook that was read can
// be listed and written back.

#include "fuzz/fuzz_support.h"
#include "office/xlsx_workbook.h"

using vexa::office::Workbook;
using vexa::office::WorkbookError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Workbook workbook = Workbook::fromBytes(vexa::fuzz::bytes(data, size));
        for (int i = 0; i < workbook.sheetCount(); ++i) {
            vexa::office::Sheet* sheet = workbook.sheetAt(i);
            for (const auto& row : sheet->rows())
                for (const auto& cell : row)
                    (void)cell.toText();
            // A changed sheet is re-encoded from its cells, an unchanged one is kept as read.
            if (i == 0)
                sheet->setCell(0, sheet->rowCount(), vexa::office::CellValue::text(QStringLiteral("x")));
        }
        (void)workbook.encode();
    } catch (const WorkbookError&) {
    }
    return 0;
}
