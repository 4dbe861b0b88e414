// The learned-phrase workbook reader on whatever is left in VexaAI_Phrase_Frequency.xlsx:
// suggestions answer from what can be read, and learning a prompt rewrites the file (keeping
// an unreadable one aside) into one that reads back.

#include "app/kit/service_error.h"
#include "app/writing/vsmart_input_service.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

using vexa::app::VSmartInputService;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vexa::platform::ManualClock clock;
    static const QString folder = vexa::fuzz::prepareHome() + QStringLiteral("/phrases");
    static const QString path = [] {
        QDir().mkpath(folder);
        return QDir(folder).filePath(VSmartInputService::kFileName);
    }();
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));

    VSmartInputService service(path, clock);
    (void)service.learnedPhrases();
    (void)service.personalSuggestions(QStringLiteral("please explain the"), QStringLiteral("English"));
    (void)service.wordPrefixSuggestions(QStringLiteral("ex"), QStringLiteral("English"));
    try {
        service.learnPrompt(QStringLiteral("Please explain the main idea"), QStringLiteral("English"));
        // A full list may keep older phrases that were used more often.
        const auto phrases = VSmartInputService(path, clock).learnedPhrases();
        bool learned = phrases.size() >= VSmartInputService::kMaxPhrases;
        for (const auto& phrase : phrases)
            learned = learned || phrase.phrase.compare(QStringLiteral("main idea"), Qt::CaseInsensitive) == 0;
        if (!learned) {
            std::fprintf(stderr, "a learned phrase did not read back\n");
            std::abort();
        }
    } catch (const vexa::app::ServiceError&) {
    }
    vexa::fuzz::keepOnly(folder, {VSmartInputService::kFileName});
    return 0;
}
