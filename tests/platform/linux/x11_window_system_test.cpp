#include "platform/linux/x11_window_system.h"
#include "tests/support/xvfb_session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace vexa::platform::linux_backend {
namespace {

// Polls a real X server: the one place where a test waits on another process.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// A raw xcb connection of the test's own, standing in for another program.
class Client {
public:
    explicit Client(const QString& display) {
        c = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(c))
            return;
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    ~Client() { xcb_disconnect(c); }

    xcb_atom_t atom(const char* name) {
        const auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    void setProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format,
                     uint32_t count, const void* data) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
        xcb_flush(c);
    }

    // A plain managed window at a position the window manager must respect.
    xcb_window_t createWindow(const QByteArray& title, const QRect& rect, xcb_window_t parent = 0) {
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t white = screen->white_pixel;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent ? parent : screen->root, int16_t(rect.x()),
                          int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &white);
        if (!parent) {
            setProperty(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, uint32_t(title.size()),
                        title.data());
            const char wmClass[] = "vexa-test\0VexaTest";
            setProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
            const uint32_t pid = uint32_t(getpid());
            setProperty(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
            // WM_NORMAL_HINTS with a user-given position and size.
            uint32_t hints[18] = {1 | 2, uint32_t(rect.x()), uint32_t(rect.y()), uint32_t(rect.width()),
                                  uint32_t(rect.height())};
            setProperty(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        }
        xcb_map_window(c, window);
        xcb_flush(c);
        return window;
    }

    // Asks the window manager to minimise a window, as its minimise button would.
    void iconify(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_CHANGE_STATE");
        event.data.data32[0] = 3;  // IconicState
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }

    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
};

// openbox announces itself before it manages new windows, and a window mapped in
// between stays unmanaged; so map a probe window until it shows in the stacking list.
bool windowManagerManagesNewWindows(const QString& display) {
    Client probe(display);
    if (xcb_connection_has_error(probe.c))
        return false;
    const xcb_atom_t stacking = probe.atom("_NET_CLIENT_LIST_STACKING");
    const xcb_window_t window = probe.createWindow("probe", QRect(0, 0, 10, 10));
    const auto listed = [&] {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            probe.c, xcb_get_property(probe.c, 0, probe.screen->root, stacking, XCB_ATOM_WINDOW, 0, 1024),
            nullptr);
        bool found = false;
        if (reply && reply->type == XCB_ATOM_WINDOW) {
            const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            found = std::count(windows, windows + xcb_get_property_value_length(reply) / 4, window) > 0;
        }
        std::free(reply);
        return found;
    };
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (waitUntil(listed, 500))
            break;
        xcb_unmap_window(probe.c, window);
        xcb_map_window(probe.c, window);
        xcb_flush(probe.c);
    }
    const bool managed = listed();
    xcb_destroy_window(probe.c, window);
    xcb_flush(probe.c);
    // The next client may get the same window id; openbox must be done with this one.
    return managed && waitUntil([&] { return !listed(); });
}

class X11WindowSystemTest : public ::testing::Test {
protected:
    // One server and one client connection for the suite: a new connection could be
    // handed the window ids of a closed one before the window manager let go of them.
    static void SetUpTestSuite() {
        server = new test::XvfbSession;
        if (!server->start())
            startError = server->error();
        else if (!windowManagerManagesNewWindows(server->display()))
            startError = QStringLiteral("openbox does not manage new windows");
        else
            client = new Client(server->display());
    }
    static void TearDownTestSuite() {
        delete client;
        client = nullptr;
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "Xvfb and openbox are needed for real windows";
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        ASSERT_FALSE(xcb_connection_has_error(client->c));
        windows = std::make_unique<X11WindowSystem>(server->display());
        ASSERT_TRUE(windows->isConnected()) << windows->connectionError().toStdString();
    }

    // Waits until the window manager manages the window.
    bool managed(WindowId window) {
        return waitUntil([&] { return windows->topLevelWindows().contains(window); });
    }

    static inline test::XvfbSession* server = nullptr;
    static inline QString startError;
    static inline Client* client = nullptr;
    std::unique_ptr<X11WindowSystem> windows;
};

TEST_F(X11WindowSystemTest, EnumerationFindsOurWindowWithItsFacts) {
    const QRect requested(200, 150, 420, 300);
    const WindowId window = client->createWindow("Prompt – VexaAI test", requested);
    ASSERT_TRUE(managed(window));
    ASSERT_TRUE(waitUntil([&] {
        const auto info = windows->windowInfo(window);
        return info && !info->frameExtents.isNull();
    }));

    const auto info = windows->windowInfo(window);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, QStringLiteral("Prompt – VexaAI test"));
    EXPECT_EQ(info->className, QStringLiteral("VexaTest"));
    EXPECT_EQ(info->processId, getpid());
    EXPECT_TRUE(info->visible);
    EXPECT_FALSE(info->minimized);
    // The frame goes where we asked; the client area keeps our size inside it.
    EXPECT_EQ(info->rect.topLeft(), requested.topLeft());
    EXPECT_EQ(info->clientRect().size(), requested.size());
    EXPECT_GT(info->frameExtents.top(), 0);
    EXPECT_TRUE(windows->isWindow(window));
    EXPECT_EQ(windows->rootWindow(window), window);

    // A child window belongs to its top-level window.
    const WindowId child = client->createWindow({}, QRect(10, 10, 50, 20), xcb_window_t(window));
    ASSERT_TRUE(waitUntil([&] { return windows->isWindow(child); }));
    EXPECT_EQ(windows->rootWindow(child), window);
    EXPECT_FALSE(windows->topLevelWindows().contains(child));

    xcb_destroy_window(client->c, xcb_window_t(window));
    xcb_flush(client->c);
    ASSERT_TRUE(waitUntil([&] { return !windows->isWindow(window); }));
    EXPECT_FALSE(windows->windowInfo(window));
    EXPECT_EQ(windows->rootWindow(window), 0);
}

TEST_F(X11WindowSystemTest, ActivationBringsAWindowToTheFront) {
    const WindowId first = client->createWindow("First", QRect(100, 100, 300, 200));
    const WindowId second = client->createWindow("Second", QRect(500, 100, 300, 200));
    ASSERT_TRUE(managed(first));
    ASSERT_TRUE(managed(second));

    for (const WindowId target : {first, second, first}) {
        EXPECT_TRUE(windows->activate(target));
        EXPECT_TRUE(waitUntil([&] { return windows->foregroundWindow() == target; }))
            << "active: " << windows->foregroundWindow();
        EXPECT_TRUE(waitUntil([&] { return windows->topLevelWindows().value(0) == target; }));
    }
    EXPECT_FALSE(windows->activate(0));
}

TEST_F(X11WindowSystemTest, MinimisedWindowStillCountsAsShown) {
    const WindowId window = client->createWindow("Minimised", QRect(100, 100, 300, 200));
    ASSERT_TRUE(managed(window));
    client->iconify(xcb_window_t(window));
    ASSERT_TRUE(waitUntil([&] {
        const auto info = windows->windowInfo(window);
        return info && info->minimized;
    }));
    EXPECT_TRUE(windows->windowInfo(window)->visible);
}

TEST_F(X11WindowSystemTest, WorkAreaDpiAndProperties) {
    const WindowId window = client->createWindow("Clean Background", QRect(100, 100, 300, 200));
    ASSERT_TRUE(managed(window));

    // openbox without panels: the whole screen is usable.
    EXPECT_EQ(windows->workArea(QRect(100, 100, 300, 200)), QRect(0, 0, 1600, 1000));

    EXPECT_EQ(windows->dpi(window), 96);
    const QByteArray resources = "Xft.antialias:\t1\nXft.dpi:\t144\n";
    client->setProperty(client->screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        uint32_t(resources.size()), resources.constData());
    EXPECT_TRUE(waitUntil([&] { return windows->dpi(window) == 144; }));
    EXPECT_EQ(windows->dpi(0), 0);

    const QString name = QStringLiteral("VexaAI.CleanBackground");
    EXPECT_FALSE(windows->windowProperty(window, name));
    const uint32_t one = 1;
    client->setProperty(xcb_window_t(window), client->atom("VexaAI.CleanBackground"), XCB_ATOM_CARDINAL, 32,
                        1, &one);
    EXPECT_TRUE(waitUntil([&] { return windows->windowProperty(window, name) == 1; }));
    EXPECT_FALSE(windows->windowProperty(window, QStringLiteral("VexaAI.NoSuchProperty")));
}

// Restores an environment variable when it goes out of scope.
class ScopedUnset {
public:
    explicit ScopedUnset(const char* name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_value = qgetenv(name);
        qunsetenv(name);
    }
    ~ScopedUnset() {
        if (m_had)
            qputenv(m_name, m_value);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

TEST(X11WindowSystemWithoutDisplay, FailsCleanly) {
    // A display number with no server behind it.
    int number = 4700;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    const QString display = QStringLiteral(":%1").arg(number);

    for (const QString& target : {display, QString()}) {
        ScopedUnset noDisplay("DISPLAY");
        X11WindowSystem windows(target);
        EXPECT_FALSE(windows.isConnected());
        EXPECT_FALSE(windows.connectionError().isEmpty());
        EXPECT_TRUE(windows.topLevelWindows().isEmpty());
        EXPECT_FALSE(windows.windowInfo(1));
        EXPECT_EQ(windows.foregroundWindow(), 0);
        EXPECT_FALSE(windows.activate(1));
        EXPECT_FALSE(windows.workArea(QRect(0, 0, 10, 10)));
        EXPECT_EQ(windows.dpi(1), 0);
        // /proc needs no display.
        EXPECT_EQ(windows.currentImagePath(), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        EXPECT_EQ(windows.processImagePath(windows.currentProcessId()), windows.currentImagePath());
    }
}

}  // namespace
}  // namespace vexa::platform::linux_backend
