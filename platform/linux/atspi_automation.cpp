#include "platform/linux/atspi_automation.h"

namespace vexa::platform::linux_backend {

bool AtspiAutomation::isAvailable() const { return false; }

AutomationResult<ElementPtr> AtspiAutomation::elementFromWindow(WindowId) {
    return {AutomationStatus::Failed, nullptr};
}

AutomationResult<ElementPtr> AtspiAutomation::focusedElement() { return {AutomationStatus::Failed, nullptr}; }

bool AtspiAutomation::sameElement(const AutomationElement& a, const AutomationElement& b) const {
    return &a == &b;
}

}  // namespace vexa::platform::linux_backend
