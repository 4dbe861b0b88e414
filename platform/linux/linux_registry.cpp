#include "platform/linux/linux_registry.h"

namespace vexa::platform::linux_backend {

std::optional<bool> LinuxRegistry::appsUseLightTheme() const { return std::nullopt; }

}  // namespace vexa::platform::linux_backend
