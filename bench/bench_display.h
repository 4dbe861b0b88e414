#pragma once

#include "platform/linux/linux_desktop.h"
#include "tests/support/xvfb_session.h"

#include <QByteArray>
#include <QString>

// Starts the bench's private X display and points this process at it, ready for the application
// object, which must come next: it connects to the display it finds. Empty, or why it failed.
inline QString useBenchDisplay(vexa::test::XvfbSession& xvfb) {
    if (!xvfb.start())
        return xvfb.error();
    qputenv("DISPLAY", xvfb.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    vexa::platform::linux_backend::LinuxDesktop::prepareProcess();
    return {};
}
