// The personal vocabulary reader on whatever is left in VexaAI_Custom_Words.xlsx: look-ups
// answer without throwing, and a word that was added is then in the vocabulary.

#include "app/writing/custom_word_service.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

using vexa::app::CustomWordService;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vexa::platform::ManualClock clock;
    static const QString project = vexa::fuzz::prepareProject();
    static const QString path = *CustomWordService(clock).ensureFile(project);
    static const QString folder = QFileInfo(path).path();
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));

    {
        CustomWordService words(clock);
        (void)words.contains(project, QStringLiteral("colour"));
        (void)words.rankSuggestions(project, QStringLiteral("colr"), {QStringLiteral("color")});
        (void)words.prefixCompletions(project, QStringLiteral("co"));
        (void)words.personalPrefixCompletions(project, QStringLiteral("co"));
        if (words.add(project, QStringLiteral("Fuzzword")) && !words.contains(project, QStringLiteral("fuzzword"))) {
            std::fprintf(stderr, "an added word is not in the vocabulary\n");
            std::abort();
        }
        (void)words.remove(project, QStringLiteral("fuzzword"));
    }
    vexa::fuzz::keepOnly(folder, {QFileInfo(path).fileName()});
    return 0;
}
