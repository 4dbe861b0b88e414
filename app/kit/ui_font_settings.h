#pragma once

#include <QString>

#include <optional>

namespace vexa::app {

// The UI font scale shared by all window processes through `ui_font_scale.dat`: the scale
// as decimal text with a fractional part ("1.0", "0.85"), UTF-8, no line break.
class UiFontSettings {
public:
    static constexpr double minimumScale = 0.85;
    static constexpr double maximumScale = 1.2;

    // Path of ui_font_scale.dat (the folder is created when missing).
    static QString filePath();

    // The stored scale, or no value when the file is missing, unreadable, not a decimal
    // number, not finite or outside minimumScale..maximumScale. Never a clamped value.
    static std::optional<double> read();

    // Stores `scale` as given, without a range check. Failures are swallowed. A value that
    // is not finite is not a scale and leaves the file as it was.
    static void write(double scale);

    // The file text for `scale`: the shortest decimal that reads back to the same value,
    // never with an exponent and always with a fractional part (1.0, 0.85, 1.5).
    static QString formatScale(double scale);
};

}  // namespace vexa::app
