#pragma once

// Real browsers on a private X display and accessibility bus, showing the chat pages of
// tests/support/chat_page_server, with the Linux desktop backends pointed at them: what
// the end-to-end tests of browser automation share.
//
// There is one such desktop per test process, because libatspi connects to one
// accessibility bus for the life of a process. It starts when a test first needs it;
// the browsers that tests open stay until the last test has run, and then everything it
// started ends. A test holds a RealBrowserDesktop for the browser it drives.
#include "platform/linux/linux_desktop.h"
#include "tests/support/a11y_session.h"
#include "tests/support/chat_page_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vexa::test {

// The shown top-level window of process `pid` titled `title`; 0 while there is none.
inline platform::WindowId shownWindowOf(platform::WindowSystem& windows, qint64 pid, const QString& title) {
    for (platform::WindowId id : windows.topLevelWindows()) {
        const auto info = windows.windowInfo(id);
        if (info && info->processId == pid && info->visible && info->title == title)
            return id;
    }
    return 0;
}

// The desktop of this process.
class SharedBrowserDesktop {
public:
    static SharedBrowserDesktop& instance() {
        if (!s_desktop)
            s_desktop = new SharedBrowserDesktop;
        return *s_desktop;
    }
    // The desktop if a test has asked for it, else null (so the end of a run builds none).
    static SharedBrowserDesktop* existing() { return s_desktop; }

    // Display, page server and accessibility bus, and the desktop backends on them, on
    // first use. Empty on success, else why not; `skip` tells a missing tool from a failure.
    QString start(bool& skip) {
        if (!m_started) {
            m_started = true;
            m_skip = true;
            if (!xvfb.start()) {
                m_problem = xvfb.error();
            } else {
                m_skip = false;
                if (!server.start())
                    m_problem = server.error();
                else if (!a11y.start())
                    m_problem = a11y.error();
            }
            if (m_problem.isEmpty()) {
                a11y.exportToThisProcess();
                desktop = std::make_unique<platform::linux_backend::LinuxDesktop>(xvfb.display());
                if (!desktop->platform().automation.isAvailable())
                    m_problem = QStringLiteral("the accessibility bus does not answer: ") +
                                desktop->platform().automation.lastErrorText();
            }
        }
        skip = m_skip;
        return m_problem;
    }

    void stop() {
        // The browsers go before their profile folders are removed (the desktop itself is
        // never destroyed, so its folder would stay behind).
        a11y.stop();
        m_profiles.remove();
        desktop.reset();
        server.stop();
        xvfb.stop();
        a11y.removeRuntimeFolder();
        xvfb.removeHome();
    }

    QString newProfile() {
        const QString profile = m_profiles.filePath(QString::number(++m_windows));
        QDir().mkpath(profile);
        return profile;
    }

    XvfbSession xvfb;
    ChatPageServer server;
    A11ySession a11y{xvfb};
    std::unique_ptr<platform::linux_backend::LinuxDesktop> desktop;

private:
    SharedBrowserDesktop() = default;
    static inline SharedBrowserDesktop* s_desktop = nullptr;

    QString m_problem;
    bool m_started = false;
    bool m_skip = false;
    QTemporaryDir m_profiles;
    int m_windows = 0;
};

// Ends the shared desktop once every test has run, while the test program's
// application object still exists.
class SharedBrowserDesktopEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        if (auto* desktop = SharedBrowserDesktop::existing())
            desktop->stop();
    }
};

inline ::testing::Environment* const kSharedBrowserDesktopEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedBrowserDesktopEnvironment);

// One test's hold on the shared desktop, for one browser.
class RealBrowserDesktop {
public:
    explicit RealBrowserDesktop(TestBrowser browser) : browser(browser) {}

    // The shared desktop, then whether the browser is installed. Empty on success, else
    // why not; `skip` tells a missing tool from a failure.
    QString start(bool& skip) {
        const QString problem = m_shared.start(skip);
        if (!problem.isEmpty())
            return problem;
        if (browserProgram(browser).isEmpty()) {
            skip = true;
            return browserLabel(browser) + QStringLiteral(" is not installed");
        }
        return {};
    }

    platform::Platform platform() { return m_shared.desktop->platform(); }
    platform::WindowSystem& windows() { return m_shared.desktop->windowSystem(); }
    QString titleSuffix() const { return browserTitleSuffix(browser); }

    // Starts the browser (its own process and profile) with `urls` in tabs of one window
    // and waits until that window is titled `title` plus the browser's suffix and its
    // accessibility tree holds an element that `ready` matches. The window, or 0 with
    // `problem` set. Each call opens another window.
    platform::WindowId openWindow(const QStringList& urls, const QString& title,
                                  const platform::AutomationCondition& ready, QString& problem) {
        const qint64 pid = a11y.startBrowser(browser, m_shared.newProfile(), urls);
        if (!pid) {
            problem = a11y.error();
            return 0;
        }
        const QString wanted = title + titleSuffix();
        platform::WindowId window = 0;
        const bool shown = waitUntil(
            [&] {
                for (platform::WindowId id : windows().topLevelWindows()) {
                    const auto info = windows().windowInfo(id);
                    if (info && info->processId == pid && info->title == wanted) {
                        window = id;
                        return true;
                    }
                }
                return false;
            },
            kDeadlineMs, 50);
        if (!shown) {
            problem =
                QStringLiteral("no %1 window titled \"%2\" appeared").arg(browserLabel(browser), wanted);
            return 0;
        }
        platform::Automation& automation = m_shared.desktop->platform().automation;
        const bool loaded = waitUntil(
            [&] {
                const auto frame = automation.elementFromWindow(window);
                if (!frame.ok())
                    return false;
                const auto found = frame.value->findFirst(ready);
                return found.ok() && found.value;
            },
            kDeadlineMs, 50);
        if (!loaded) {
            problem = QStringLiteral("the page never showed in the accessibility tree: ") +
                      automation.lastErrorText();
            return 0;
        }
        return window;
    }

    // Brings `window` to the front and waits until the window manager agrees.
    bool bringToFront(platform::WindowId window) {
        windows().activate(window, {.forceInput = true, .raise = true, .setActive = true, .setFocus = true});
        return waitUntil([&] { return windows().foregroundWindow() == window; }, 10000);
    }

    const TestBrowser browser;

private:
    SharedBrowserDesktop& m_shared = SharedBrowserDesktop::instance();

public:
    XvfbSession& xvfb = m_shared.xvfb;
    ChatPageServer& server = m_shared.server;
    A11ySession& a11y = m_shared.a11y;
};

}  // namespace vexa::test
