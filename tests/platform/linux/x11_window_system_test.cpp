#include "platform/linux/x11_window_system.h"
#include "tests/support/wait_until.h"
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

using vexa::test::waitUntil;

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

class X11WindowSystemTest : public ::testing::Test {
protected:
    // One server and one client connection for the suite: a new connection could be
    // handed the window ids of a closed one before the window manager let go of them.
    static void SetUpTestSuite() {
        server = new test::XvfbSession;
        if (!server->start())
            startError = server->error();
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

    // Waits until the window manager manages the window and has shown it.
    bool managed(WindowId window) {
        return waitUntil([&] {
            const auto info = windows->windowInfo(window);
            return info && info->visible && windows->topLevelWindows().contains(window);
        });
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

std::string describe(const std::optional<WindowInfo>& info) {
    if (!info)
        return "gone";
    const QRect& r = info->rect;
    return QStringLiteral("(%1, %2, %3 x %4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// Waits for a client message to `window` on a test client's connection.
std::optional<xcb_client_message_event_t> receiveClientMessage(Client& receiver, xcb_window_t window) {
    std::optional<xcb_client_message_event_t> received;
    waitUntil([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(receiver.c)) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->window == window)
                received = *message;
            std::free(event);
        }
        return received.has_value();
    });
    return received;
}

class RecordingObserver final : public WindowObserver {
public:
    void foregroundChanged(WindowId window) override { foreground.append(window); }
    void instanceMessageReceived(WindowId target, InstanceMessage message) override {
        messages.append({target, message});
    }
    QList<WindowId> foreground;
    QList<std::pair<WindowId, InstanceMessage>> messages;
};

// The stacking order of `named` windows, top first, as letters.
std::string orderOf(const WindowSystem& windows, const QList<WindowId>& named) {
    std::string text;
    for (const WindowId w : windows.topLevelWindows())
        if (named.contains(w))
            text += char('a' + named.indexOf(w));
    return text;
}

TEST_F(X11WindowSystemTest, RaiseAndPlaceBelowRestack) {
    const WindowId a = client->createWindow("A", QRect(100, 100, 200, 150));
    const WindowId b = client->createWindow("B", QRect(150, 150, 200, 150));
    const WindowId c = client->createWindow("C", QRect(200, 200, 200, 150));
    for (const WindowId w : {a, b, c})
        ASSERT_TRUE(managed(w));

    EXPECT_TRUE(windows->raise(a));
    EXPECT_TRUE(waitUntil([&] { return windows->topLevelWindows().value(0) == a; }));
    EXPECT_TRUE(windows->placeBelow(c, a));
    EXPECT_TRUE(waitUntil([&] {
        const QList<WindowId> order = windows->topLevelWindows();
        return order.indexOf(c) == order.indexOf(a) + 1;
    })) << orderOf(*windows, {a, b, c});
    EXPECT_TRUE(windows->placeBelow(a, b));
    EXPECT_TRUE(waitUntil([&] {
        const QList<WindowId> order = windows->topLevelWindows();
        return order.indexOf(a) == order.indexOf(b) + 1;
    })) << orderOf(*windows, {a, b, c});
    EXPECT_FALSE(windows->placeBelow(a, a));
    EXPECT_FALSE(windows->raise(0));
}

TEST_F(X11WindowSystemTest, SetGeometryPlacesTheWholeFrame) {
    const WindowId window = client->createWindow("Placed", QRect(100, 100, 300, 200));
    ASSERT_TRUE(managed(window));
    ASSERT_TRUE(waitUntil([&] { return !windows->windowInfo(window)->frameExtents.isNull(); }));
    for (const QRect& target : {QRect(250, 180, 640, 480), QRect(-100, 700, 500, 400)}) {
        EXPECT_TRUE(windows->setGeometry(window, target));
        EXPECT_TRUE(waitUntil([&] { return windows->windowInfo(window)->rect == target; }))
            << describe(windows->windowInfo(window));
    }
    EXPECT_FALSE(windows->setGeometry(0, QRect(0, 0, 10, 10)));
}

TEST_F(X11WindowSystemTest, CompactFrameDropsTheTitleBarAndFullBringsItBack) {
    const WindowId window = client->createWindow("Framed", QRect(100, 100, 300, 200));
    ASSERT_TRUE(managed(window));
    ASSERT_TRUE(waitUntil([&] { return !windows->windowInfo(window)->frameExtents.isNull(); }));
    const QMargins full = windows->windowInfo(window)->frameExtents;

    // Each call returns once the window manager has drawn the new frame.
    ASSERT_TRUE(windows->setFrameStyle(window, FrameStyle::Compact));
    const QMargins compact = windows->windowInfo(window)->frameExtents;
    EXPECT_LT(compact.top(), full.top());
    EXPECT_EQ(compact.top(), compact.bottom()) << "a border all round, no title bar";
    ASSERT_TRUE(windows->setFrameStyle(window, FrameStyle::Full));
    EXPECT_EQ(windows->windowInfo(window)->frameExtents, full);
    EXPECT_TRUE(windows->setFrameStyle(window, FrameStyle::Full)) << "unchanged: at once";
    EXPECT_FALSE(windows->setFrameStyle(0, FrameStyle::Full));
}

TEST_F(X11WindowSystemTest, ShowCommandsMinimiseRestoreHideAndShow) {
    const WindowId window = client->createWindow("Shown", QRect(100, 100, 300, 200));
    ASSERT_TRUE(managed(window));
    const auto info = [&] { return windows->windowInfo(window).value_or(WindowInfo{}); };

    EXPECT_TRUE(windows->show(window, ShowCommand::Minimize));
    EXPECT_TRUE(waitUntil([&] { return info().minimized; }));
    EXPECT_TRUE(windows->show(window, ShowCommand::Restore));
    EXPECT_TRUE(waitUntil([&] { return !info().minimized && windows->foregroundWindow() == window; }));
    EXPECT_TRUE(windows->show(window, ShowCommand::Hide));
    EXPECT_TRUE(waitUntil([&] { return !info().visible && !windows->topLevelWindows().contains(window); }));
    EXPECT_TRUE(windows->show(window, ShowCommand::Show));
    EXPECT_TRUE(waitUntil([&] { return info().visible && windows->topLevelWindows().contains(window); }));
    EXPECT_FALSE(windows->show(0, ShowCommand::Show));
}

TEST_F(X11WindowSystemTest, CloseAsksTheWindowToClose) {
    const WindowId window = client->createWindow("Closable", QRect(100, 100, 300, 200));
    const xcb_atom_t deleteWindow = client->atom("WM_DELETE_WINDOW");
    client->setProperty(xcb_window_t(window), client->atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                        &deleteWindow);
    ASSERT_TRUE(managed(window));
    ASSERT_TRUE(windows->close(window));
    const auto request = receiveClientMessage(*client, xcb_window_t(window));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->type, client->atom("WM_PROTOCOLS"));
    EXPECT_EQ(request->data.data32[0], deleteWindow);
    EXPECT_TRUE(windows->isWindow(window)) << "the window decides";
}

TEST_F(X11WindowSystemTest, PropertiesOfOurWindows) {
    const WindowId window = client->createWindow("Marked", QRect(100, 100, 300, 200));
    ASSERT_TRUE(managed(window));
    const QString name = QStringLiteral("VexaAI.TestMarker");
    EXPECT_TRUE(windows->setWindowProperty(window, name, 1));
    EXPECT_EQ(windows->windowProperty(window, name), 1);
    EXPECT_TRUE(windows->removeWindowProperty(window, name));
    EXPECT_FALSE(windows->windowProperty(window, name));
    EXPECT_FALSE(windows->setWindowProperty(0, name, 1));
}

TEST_F(X11WindowSystemTest, InstanceMessagesTravelAsOurClientMessage) {
    const WindowId window = client->createWindow("Other instance", QRect(100, 100, 300, 200));
    ASSERT_TRUE(managed(window));
    RecordingObserver observer;
    windows->addObserver(&observer);

    const struct {
        InstanceMessage message;
        quint32 code;
    } cases[] = {{InstanceMessage::ShowToolBoxMenu, 1}, {InstanceMessage::RestoreCleanBackground, 2}};
    for (const auto& c : cases) {
        ASSERT_TRUE(windows->postInstanceMessage(window, c.message));
        const auto received = receiveClientMessage(*client, xcb_window_t(window));
        ASSERT_TRUE(received);
        EXPECT_EQ(received->type, client->atom("_VEXA_AI_INSTANCE_MESSAGE"));
        EXPECT_EQ(received->data.data32[0], c.code);
        // What the receiving program's event filter does with it.
        EXPECT_TRUE(windows->handleToolkitEvent(&*received));
    }
    ASSERT_EQ(observer.messages.size(), 2);
    EXPECT_EQ(observer.messages.at(0), std::make_pair(window, InstanceMessage::ShowToolBoxMenu));
    EXPECT_EQ(observer.messages.at(1), std::make_pair(window, InstanceMessage::RestoreCleanBackground));

    xcb_client_message_event_t foreign{};
    foreign.response_type = XCB_CLIENT_MESSAGE;
    foreign.format = 32;
    foreign.window = xcb_window_t(window);
    foreign.type = client->atom("WM_PROTOCOLS");
    EXPECT_FALSE(windows->handleToolkitEvent(&foreign)) << "other client messages are the toolkit's";
    EXPECT_FALSE(windows->postInstanceMessage(0, InstanceMessage::ShowToolBoxMenu));
    windows->removeObserver(&observer);
}

TEST_F(X11WindowSystemTest, ActiveWindowChangesReachObservers) {
    const WindowId first = client->createWindow("First", QRect(100, 100, 300, 200));
    const WindowId second = client->createWindow("Second", QRect(500, 100, 300, 200));
    ASSERT_TRUE(managed(first));
    ASSERT_TRUE(managed(second));
    // openbox hands the focus to a new window a moment after showing it; let that pass.
    waitUntil([&] { return windows->foregroundWindow() == second; }, 1000);
    RecordingObserver observer;
    windows->addObserver(&observer);
    xcb_property_notify_event_t changed{};
    changed.response_type = XCB_PROPERTY_NOTIFY;
    changed.window = client->screen->root;
    changed.atom = client->atom("_NET_ACTIVE_WINDOW");
    for (const WindowId target : {first, second}) {
        ASSERT_TRUE(windows->activate(target));
        ASSERT_TRUE(waitUntil([&] { return windows->foregroundWindow() == target; }));
        EXPECT_FALSE(windows->handleToolkitEvent(&changed)) << "the toolkit sees it as well";
        EXPECT_FALSE(windows->handleToolkitEvent(&changed));
    }
    EXPECT_EQ(observer.foreground, (QList<WindowId>{first, second})) << "each change once";
    windows->removeObserver(&observer);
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
