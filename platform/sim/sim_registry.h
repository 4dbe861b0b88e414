#pragma once

#include "platform/registry.h"

namespace vexa::platform::sim {

// The theme preference as a test sets it; unset at first.
class SimRegistry final : public Registry {
public:
    void setAppsUseLightTheme(std::optional<bool> light) { m_light = light; }

    std::optional<bool> appsUseLightTheme() const override { return m_light; }

private:
    std::optional<bool> m_light;
};

}  // namespace vexa::platform::sim
