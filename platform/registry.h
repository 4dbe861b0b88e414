#pragma once

#include <optional>

namespace vexa::platform {

// The one system setting the runner reads: whether the user wants applications
// drawn light or dark.
class Registry {
public:
    virtual ~Registry() = default;

    // True for light, false for dark; nullopt when the desktop does not say.
    virtual std::optional<bool> appsUseLightTheme() const = 0;
};

}  // namespace vexa::platform
