#include "platform/linux/xtest_input.h"

namespace vexa::platform::linux_backend {

int XTestInput::sendKeys(const QList<KeyEvent>&) { return 0; }

bool XTestInput::typeText(const QString&) { return false; }

Qt::KeyboardModifiers XTestInput::modifiers() const { return Qt::NoModifier; }

}  // namespace vexa::platform::linux_backend
