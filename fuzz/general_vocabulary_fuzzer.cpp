// The general vocabulary asset's reader ("word<TAB>score" lines) on any bytes: a damaged or
// replaced asset loads what parses and answers look-ups without failing.

#include "app/kit/service_error.h"
#include "app/writing/general_vocabulary_service.h"
#include "fuzz/fuzz_support.h"

#include <QDir>

using vexa::app::GeneralVocabularyService;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString path = vexa::fuzz::prepareHome() + QStringLiteral("/en_general.tsv");
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));
    GeneralVocabularyService vocabulary(path);
    try {
        vocabulary.load();
    } catch (const vexa::app::ServiceError&) {
        return 0;
    }
    for (const QString& word : {QStringLiteral("the"), QStringLiteral(""), QStringLiteral("zz")})
        (void)vocabulary.containsExact(word);
    for (const QString& prefix : {QStringLiteral("th"), QStringLiteral("a"), QStringLiteral("\uffff\uffff")})
        (void)vocabulary.suggest(prefix, 8);
    return 0;
}
