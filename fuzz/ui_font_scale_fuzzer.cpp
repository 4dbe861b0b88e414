// The reader of ui_font_scale.dat, which every window polls: any content gives a scale
// in range or none.

#include "app/kit/ui_font_settings.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>

using vexa::app::UiFontSettings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString path = (vexa::fuzz::prepareHome(), UiFontSettings::filePath());
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));
    if (const auto scale = UiFontSettings::read()) {
        if (!(*scale >= UiFontSettings::minimumScale && *scale <= UiFontSettings::maximumScale))
            std::abort();
    }
    return 0;
}
