#pragma once

#include "platform/input.h"

namespace vexa::platform::linux_backend {

// Key injection through the XTest extension. Not wired up yet: nothing is
// injected, and every call says so by inserting no events.
class XTestInput final : public Input {
public:
    int sendKeys(const QList<KeyEvent>& events) override;
    bool typeText(const QString& text) override;
    Qt::KeyboardModifiers modifiers() const override;
};

}  // namespace vexa::platform::linux_backend
