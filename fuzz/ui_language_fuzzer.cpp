// The reader of ui_language.dat, which every window polls: any content gives one of the
// seven language names or none.

#include "app/kit/app_language.h"
#include "app/kit/ui_language_settings.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>

using vexa::app::UiLanguageSettings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString path = (vexa::fuzz::prepareHome(), UiLanguageSettings::filePath());
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));
    if (const auto language = UiLanguageSettings::read()) {
        if (!vexa::app::appLanguageNames().contains(*language))
            std::abort();
    }
    return 0;
}
