// The provider workbook reader on whatever is left in VexaAI/AI_Providers.xlsx: the
// providers, the selection, the last used provider and the window memory read or fail with
// FileSystemError, and recording a window keeps the providers that were read. A rewrite that
// leaves out rows of the user's Providers sheet (a heading renamed, say) keeps their workbook as
// a copy beside it first.

#include "app/kit/service_error.h"
#include "app/providers/ai_provider_store.h"
#include "fuzz/fuzz_support.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <optional>

using vexa::app::AiProvider;
using vexa::app::AiProviderStore;

namespace {

// The rows of the Providers sheet that hold any text; none when the bytes are no workbook.
int providerRowsWithText(const QByteArray& bytes) {
    try {
        const vexa::office::Workbook workbook = vexa::office::Workbook::fromBytes(bytes);
        const vexa::office::Sheet* sheet = workbook.sheet(AiProviderStore::kProvidersSheet);
        int count = 0;
        const auto rows = sheet ? sheet->rows() : QList<QList<vexa::office::CellValue>>{};
        for (qsizetype i = 1; i < rows.size(); ++i)
            for (const vexa::office::CellValue& cell : rows.at(i))
                if (!cell.toText().trimmed().isEmpty()) {
                    ++count;
                    break;
                }
        return count;
    } catch (const std::exception&) {
        return 0;
    }
}

bool keptAsACopy(const QString& folder, const QByteArray& bytes) {
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("AI_Providers_Backup*.xlsx")}, QDir::Files)) {
        QFile copy(QDir(folder).filePath(name));
        if (copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vexa::platform::ManualClock clock;
    static const QString folder = QDir(vexa::fuzz::prepareProject()).filePath(QStringLiteral("VexaAI"));
    static const QString path = [] {
        // The first call writes the defaults and settles the one-time repair.
        (void)AiProviderStore(clock).readAll();
        return QDir(folder).filePath(AiProviderStore::kFileName);
    }();
    const QByteArray input = vexa::fuzz::bytes(data, size);
    vexa::fuzz::writeInput(path, input);
    const int userRows = providerRowsWithText(input);

    AiProviderStore store(clock);
    (void)store.readSelectedProviderNames();
    (void)store.readLastProviderName();
    (void)store.readMemory(QStringLiteral("ChatGPT"));
    std::optional<QList<AiProvider>> before;
    try {
        before = store.readAll();
    } catch (const vexa::app::ServiceError&) {
    }
    // Recorded also when the providers cannot be read: that is when a rewrite may lose the most.
    try {
        store.recordMemory(QStringLiteral("ChatGPT"), QStringLiteral("id"), QStringLiteral("firefox"),
                           QStringLiteral("1"), QStringLiteral("ChatGPT"), QStringLiteral("0x1"));
        // The workbook stores the company as shown: an empty one is written as its display form.
        if (before) {
            QList<AiProvider> expected = *before;
            for (AiProvider& provider : expected)
                provider.company = provider.displayCompany();
            if (store.readAll() != expected) {
                std::fprintf(stderr, "recording a window changed the providers\n");
                std::abort();
            }
        }
    } catch (const vexa::app::ServiceError&) {
    }
    QFile written(path);
    if (written.open(QIODevice::ReadOnly) && providerRowsWithText(written.readAll()) < userRows &&
        !keptAsACopy(folder, input)) {
        std::fprintf(stderr, "a rewrite left out the user's provider rows and kept no copy\n");
        std::abort();
    }
    vexa::fuzz::keepOnly(folder, {AiProviderStore::kFileName});
    return 0;
}
