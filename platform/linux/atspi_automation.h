#pragma once

#include "platform/automation.h"

namespace vexa::platform::linux_backend {

// The accessibility trees of the desktop through AT-SPI. Not wired up yet: the
// service reports itself unavailable and every entry point fails.
class AtspiAutomation final : public Automation {
public:
    bool isAvailable() const override;
    AutomationResult<ElementPtr> elementFromWindow(WindowId window) override;
    AutomationResult<ElementPtr> focusedElement() override;
    bool sameElement(const AutomationElement& a, const AutomationElement& b) const override;
};

}  // namespace vexa::platform::linux_backend
