// The provider workbook reader on whatever is left in VexaAI/AI_Providers.xlsx: the
// providers, the selection, the last used provider and the window memory read or fail with
// FileSystemError, and recording a window keeps the providers that were read.

#include "app/kit/service_error.h"
#include "app/providers/ai_provider_store.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

using vexa::app::AiProvider;
using vexa::app::AiProviderStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vexa::platform::ManualClock clock;
    static const QString folder = QDir(vexa::fuzz::prepareProject()).filePath(QStringLiteral("VexaAI"));
    static const QString path = [] {
        // The first call writes the defaults and settles the one-time repair.
        (void)AiProviderStore(clock).readAll();
        return QDir(folder).filePath(AiProviderStore::kFileName);
    }();
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));

    AiProviderStore store(clock);
    (void)store.readSelectedProviderNames();
    (void)store.readLastProviderName();
    (void)store.readMemory(QStringLiteral("ChatGPT"));
    try {
        const QList<AiProvider> before = store.readAll();
        store.writeMemory(QStringLiteral("ChatGPT"), QStringLiteral("id"), QStringLiteral("firefox"),
                          QStringLiteral("1"), QStringLiteral("ChatGPT"), QStringLiteral("0x1"));
        // The workbook stores the company as shown: an empty one is written as its display form.
        QList<AiProvider> expected = before;
        for (AiProvider& provider : expected)
            provider.company = provider.displayCompany();
        if (store.readAll() != expected) {
            std::fprintf(stderr, "recording a window changed the providers\n");
            std::abort();
        }
    } catch (const vexa::app::ServiceError&) {
    }
    vexa::fuzz::keepOnly(folder, {AiProviderStore::kFileName});
    return 0;
}
