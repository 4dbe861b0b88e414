#pragma once

#include "platform/registry.h"

namespace vexa::platform::linux_backend {

// The desktop's light/dark preference. Not wired up yet: the desktop "does not say".
class LinuxRegistry final : public Registry {
public:
    std::optional<bool> appsUseLightTheme() const override;
};

}  // namespace vexa::platform::linux_backend
