#pragma once

#include "engine/encodable_value.h"

#include <optional>

namespace vexa::app {

// A window's outer rectangle (or a monitor's work area) in logical pixels: device pixels
// × 96 / the window's DPI.
struct VexaWindowBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const VexaWindowBounds&) const = default;

    // The rectangle of a runner reply. No value when the map is absent or its `success` is
    // not the boolean true. Numbers of either kind read as reals, absent or null entries
    // as 0; an entry of any other kind throws std::invalid_argument.
    static std::optional<VexaWindowBounds> fromMap(const engine::EncodableMap* map);
};

}  // namespace vexa::app
