// The prompt workbook reader on any file a user picks for a prompt slot: it gives prompts
// (each with a name and a text) or throws WorkbookError.

#include "app/kit/service_error.h"
#include "app/workspace/prompt_file_service.h"
#include "fuzz/fuzz_support.h"
#include "office/xlsx_workbook.h"

#include <cstdio>
#include <cstdlib>

using vexa::app::PromptFileService;
using vexa::app::PromptTemplate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString path = vexa::fuzz::prepareHome() + QStringLiteral("/prompts.xlsx");
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));
    try {
        for (const PromptTemplate& prompt : PromptFileService().read(path)) {
            if (prompt.name.isEmpty() || prompt.text.isEmpty()) {
                std::fprintf(stderr, "a prompt without a name or a text was read\n");
                std::abort();
            }
        }
    } catch (const vexa::office::WorkbookError&) {
    } catch (const vexa::app::ServiceError&) {
    }
    return 0;
}
