// The DOS slot files BatchRun<n>.bat, which the user edits in any text editor: any content
// loads as sixteen slots or fails with FileSystemError, and loading again (after the one-time
// repair of slot 3) gives the same slots.

#include "app/kit/service_error.h"
#include "app/shell/dos_batch_service.h"
#include "fuzz/fuzz_support.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

using vexa::app::DosBatchEntry;
using vexa::app::DosBatchService;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString project = [] {
        const QString folder = vexa::fuzz::prepareProject();
        QDir().mkpath(DosBatchService::dosDirectory(folder));
        return folder;
    }();
    const QByteArray input = vexa::fuzz::bytes(data, size);
    // Slot 3 is the one a load may rewrite.
    for (const int slot : {1, 3})
        vexa::fuzz::writeInput(DosBatchService::batchFile(project, slot), input);

    try {
        const QList<DosBatchEntry> entries = DosBatchService::loadEntries(project);
        bool sound = entries.size() == DosBatchService::kSlotCount;
        for (qsizetype i = 0; sound && i < entries.size(); ++i)
            sound = entries[i].slot == i + 1 && !entries[i].displayName().isEmpty();
        if (!sound || DosBatchService::loadEntries(project) != entries) {
            std::fprintf(stderr, "the slots are not sixteen, or a second load differs\n");
            std::abort();
        }
        (void)DosBatchService::resolveWorkingDirectory(entries[0], project);
    } catch (const vexa::app::ServiceError&) {
    }
    return 0;
}
