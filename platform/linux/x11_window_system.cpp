#include "platform/linux/x11_window_system.h"

#include "platform/linux/procfs.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace vexa::platform::linux_backend {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Takes the reply and frees the error the same call may have left in `error`
// (read here, after the call has run, not when the arguments are evaluated).
template <typename T> Reply<T> own(T* reply, xcb_generic_error_t*& error) {
    std::free(error);
    error = nullptr;
    return Reply<T>(reply);
}

using PropertyReply = Reply<xcb_get_property_reply_t>;

// The 32-bit items of a property of the given type; empty for any other type.
QList<quint32> values32(const PropertyReply& r, xcb_atom_t type) {
    if (!r || r->type != type || r->format != 32)
        return {};
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(r.get()));
    return QList<quint32>(data, data + xcb_get_property_value_length(r.get()) / 4);
}

// The bytes of an 8-bit property, without trailing NULs.
QByteArray bytes8(const PropertyReply& r) {
    if (!r || r->format != 8)
        return {};
    QByteArray bytes(static_cast<const char*>(xcb_get_property_value(r.get())),
                     xcb_get_property_value_length(r.get()));
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

// The Motif window-manager hints: which functions and decorations a window wants. A
// compact window asks for the border alone (no title bar, no handle) and keeps the
// resize function; window managers that know only "decorated or not" drop the whole
// frame for it.
constexpr quint32 kMwmHintsFunctions = 1u << 0;
constexpr quint32 kMwmHintsDecorations = 1u << 1;
constexpr quint32 kMwmFunctionResize = 1u << 1;
constexpr quint32 kMwmFunctionMove = 1u << 2;
constexpr quint32 kMwmFunctionMinimize = 1u << 3;
constexpr quint32 kMwmFunctionMaximize = 1u << 4;
constexpr quint32 kMwmFunctionClose = 1u << 5;
constexpr quint32 kMwmDecorBorder = 1u << 1;
constexpr quint32 kMwmDecorResize = 1u << 2;
constexpr quint32 kMwmDecorTitle = 1u << 3;
constexpr quint32 kMwmDecorMenu = 1u << 4;
constexpr quint32 kMwmDecorMinimize = 1u << 5;
constexpr quint32 kMwmDecorMaximize = 1u << 6;

// The client message type of the messages between our instances, and the codes of
// the two messages in its first data item.
constexpr char kInstanceMessageAtom[] = "_VEXA_AI_INSTANCE_MESSAGE";
constexpr quint32 kShowToolBoxMenuCode = 1;
constexpr quint32 kRestoreCleanBackgroundCode = 2;

constexpr uint32_t kIconicState = 3;  // ICCCM WM_STATE

}  // namespace

struct X11WindowSystem::Connection {
    xcb_connection_t* c = nullptr;
    xcb_ewmh_connection_t ewmh{};
    int screenNumber = 0;
    xcb_screen_t* screen = nullptr;
    xcb_atom_t instanceMessage = XCB_ATOM_NONE;

    ~Connection() {
        xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(c);
    }

    xcb_window_t root() const { return screen->root; }

    xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t atom, uint32_t longs) const {
        return xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
    }
    PropertyReply property(xcb_get_property_cookie_t cookie) const {
        xcb_generic_error_t* error = nullptr;
        return own(xcb_get_property_reply(c, cookie, &error), error);
    }
    PropertyReply property(xcb_window_t window, xcb_atom_t atom, uint32_t longs) const {
        return property(requestProperty(window, atom, longs));
    }

    // Managed top-level windows, bottom first; nullopt without a window manager.
    std::optional<QList<quint32>> clientsBottomFirst() const {
        const PropertyReply r = property(root(), ewmh._NET_CLIENT_LIST_STACKING, 16384);
        if (!r || r->type != XCB_ATOM_WINDOW)
            return std::nullopt;
        return values32(r, XCB_ATOM_WINDOW);
    }

    xcb_atom_t existingAtom(const QString& name) const { return atom(name, true); }

    xcb_atom_t atom(const QString& name, bool onlyIfExists = false) const {
        const QByteArray bytes = name.toUtf8();
        xcb_generic_error_t* error = nullptr;
        const auto r =
            own(xcb_intern_atom_reply(
                    c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, uint16_t(bytes.size()), bytes.constData()),
                    &error),
                error);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // A client message to the window manager about `window` (the root receives it).
    void sendToWindowManager(xcb_window_t window, xcb_atom_t type,
                             std::initializer_list<uint32_t> data) const {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        int i = 0;
        for (uint32_t value : data)
            event.data.data32[i++] = value;
        xcb_send_event(c, 0, root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
};

// Passes the toolkit's X events to the window system. Installed while anyone observes.
class X11WindowSystem::EventFilter final : public QAbstractNativeEventFilter {
public:
    explicit EventFilter(X11WindowSystem& owner) : m_owner(owner) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        return eventType == "xcb_generic_event_t" && m_owner.handleToolkitEvent(message);
    }

private:
    X11WindowSystem& m_owner;
};

X11WindowSystem::X11WindowSystem(const QString& display) {
    const QByteArray name = display.toLocal8Bit();
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        if (display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
            m_error = QStringLiteral("No X11 display: DISPLAY is not set");
        else
            m_error = QStringLiteral("Cannot connect to the X11 display %1")
                          .arg(display.isEmpty() ? qEnvironmentVariable("DISPLAY") : display);
        return;
    }
    auto x = std::make_unique<Connection>();
    x->c = c;
    x->screenNumber = screenNumber;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    x->screen = it.rem ? it.data : nullptr;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &x->ewmh);
    xcb_generic_error_t* error = nullptr;
    const bool atoms = xcb_ewmh_init_atoms_replies(&x->ewmh, cookies, &error);
    std::free(error);
    if (!x->screen || !atoms) {
        m_error = QStringLiteral("The X11 display did not answer as expected");
        if (!atoms)
            x->ewmh = {};  // nothing to wipe
        return;
    }
    x->instanceMessage = x->atom(QLatin1String(kInstanceMessageAtom));
    m_x = std::move(x);
}

X11WindowSystem::~X11WindowSystem() {
    if (m_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
}

bool X11WindowSystem::managed() const { return m_x && m_x->clientsBottomFirst().has_value(); }

bool X11WindowSystem::isWindow(WindowId window) const {
    if (!m_x || window <= 0 || window > 0xFFFFFFFF)
        return false;
    xcb_generic_error_t* error = nullptr;
    const auto r = own(xcb_get_window_attributes_reply(
                           m_x->c, xcb_get_window_attributes(m_x->c, xcb_window_t(window)), &error),
                       error);
    return r != nullptr;
}

QList<WindowId> X11WindowSystem::topLevelWindows() const {
    if (!m_x)
        return {};
    QList<WindowId> windows;
    if (const auto clients = m_x->clientsBottomFirst()) {
        for (auto it = clients->crbegin(); it != clients->crend(); ++it)
            windows.append(*it);
        return windows;
    }
    // No window manager: the root's children, which X keeps bottom first as well.
    xcb_generic_error_t* error = nullptr;
    const auto tree = own(xcb_query_tree_reply(m_x->c, xcb_query_tree(m_x->c, m_x->root()), &error), error);
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        windows.append(children[i]);
    return windows;
}

std::optional<WindowInfo> X11WindowSystem::windowInfo(WindowId window) const {
    if (!m_x || window <= 0 || window > 0xFFFFFFFF)
        return std::nullopt;
    xcb_connection_t* c = m_x->c;
    const auto& ewmh = m_x->ewmh;
    const auto w = xcb_window_t(window);

    // Ask for everything at once, then collect the answers (every cookie is consumed).
    const auto geometryCookie = xcb_get_geometry(c, w);
    const auto originCookie = xcb_translate_coordinates(c, w, m_x->root(), 0, 0);
    const auto attributesCookie = xcb_get_window_attributes(c, w);
    const auto netNameCookie = m_x->requestProperty(w, ewmh._NET_WM_NAME, 4096);
    const auto wmNameCookie = m_x->requestProperty(w, XCB_ATOM_WM_NAME, 4096);
    const auto classCookie = m_x->requestProperty(w, XCB_ATOM_WM_CLASS, 1024);
    const auto pidCookie = m_x->requestProperty(w, ewmh._NET_WM_PID, 1);
    const auto stateCookie = m_x->requestProperty(w, ewmh._NET_WM_STATE, 64);
    const auto extentsCookie = m_x->requestProperty(w, ewmh._NET_FRAME_EXTENTS, 4);

    xcb_generic_error_t* error = nullptr;
    const auto geometry = own(xcb_get_geometry_reply(c, geometryCookie, &error), error);
    const auto origin = own(xcb_translate_coordinates_reply(c, originCookie, &error), error);
    const auto attributes = own(xcb_get_window_attributes_reply(c, attributesCookie, &error), error);
    const PropertyReply netName = m_x->property(netNameCookie);
    const PropertyReply wmName = m_x->property(wmNameCookie);
    const PropertyReply wmClass = m_x->property(classCookie);
    const PropertyReply pid = m_x->property(pidCookie);
    const PropertyReply state = m_x->property(stateCookie);
    const PropertyReply extents = m_x->property(extentsCookie);
    if (!geometry || !origin || !attributes)
        return std::nullopt;

    WindowInfo info;
    info.id = window;
    if (netName && netName->type == ewmh.UTF8_STRING)
        info.title = QString::fromUtf8(bytes8(netName));
    else if (wmName && wmName->type == XCB_ATOM_STRING)
        info.title = QString::fromLatin1(bytes8(wmName));
    else
        info.title = QString::fromUtf8(bytes8(wmName));

    // WM_CLASS holds the instance name and then the class name.
    const QList<QByteArray> classParts = bytes8(wmClass).split('\0');
    info.className = QString::fromLocal8Bit(classParts.size() > 1 ? classParts.at(1) : classParts.value(0));
    info.resourceName = classParts.size() > 1 ? QString::fromLocal8Bit(classParts.at(0)) : QString();

    const QList<quint32> pids = values32(pid, XCB_ATOM_CARDINAL);
    info.processId = pids.isEmpty() ? 0 : pids.first();

    const QList<quint32> states = values32(state, XCB_ATOM_ATOM);
    info.minimized = states.contains(ewmh._NET_WM_STATE_HIDDEN);
    info.topmost = states.contains(ewmh._NET_WM_STATE_ABOVE);
    // A minimised window is unmapped by the window manager but still counts as shown.
    info.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE || info.minimized;

    const QList<quint32> frame = values32(extents, XCB_ATOM_CARDINAL);  // left, right, top, bottom
    if (frame.size() == 4)
        info.frameExtents = QMargins(int(frame.at(0)), int(frame.at(2)), int(frame.at(1)), int(frame.at(3)));
    const QRect client(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    info.rect = client.marginsAdded(info.frameExtents);
    return info;
}

WindowId X11WindowSystem::rootWindow(WindowId window) const {
    if (!isWindow(window))
        return 0;
    const QList<quint32> clients = m_x->clientsBottomFirst().value_or(QList<quint32>());
    auto current = xcb_window_t(window);
    // Up the tree to the managed window that holds it (the window manager's frame
    // sits between a client and the root).
    for (;;) {
        if (clients.contains(current))
            return current;
        xcb_generic_error_t* error = nullptr;
        const auto tree = own(xcb_query_tree_reply(m_x->c, xcb_query_tree(m_x->c, current), &error), error);
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == m_x->root())
            return current;
        current = tree->parent;
    }
}

WindowId X11WindowSystem::foregroundWindow() const {
    if (!m_x)
        return 0;
    const QList<quint32> active =
        values32(m_x->property(m_x->root(), m_x->ewmh._NET_ACTIVE_WINDOW, 1), XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

bool X11WindowSystem::activate(WindowId window, ActivationSteps) {
    if (!isWindow(window))
        return false;
    // Source indication 2 ("a pager"): the window manager honours the request as the
    // user's own choice instead of treating it as focus stealing.
    xcb_ewmh_request_change_active_window(&m_x->ewmh, m_x->screenNumber, xcb_window_t(window),
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          xcb_window_t(foregroundWindow()));
    return xcb_flush(m_x->c) > 0;
}

bool X11WindowSystem::raise(WindowId window) {
    if (!isWindow(window))
        return false;
    if (managed()) {
        xcb_ewmh_request_restack_window(&m_x->ewmh, m_x->screenNumber, xcb_window_t(window), XCB_WINDOW_NONE,
                                        XCB_STACK_MODE_ABOVE);
    } else {
        const uint32_t mode = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_x->c, xcb_window_t(window), XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    }
    return xcb_flush(m_x->c) > 0;
}

bool X11WindowSystem::placeBelow(WindowId window, WindowId sibling) {
    if (window == sibling || !isWindow(window) || !isWindow(sibling))
        return false;
    if (!managed()) {
        const uint32_t values[] = {uint32_t(sibling), XCB_STACK_MODE_BELOW};
        xcb_configure_window(m_x->c, xcb_window_t(window),
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        return xcb_flush(m_x->c) > 0;
    }
    const auto directlyBelow = [&](const QList<WindowId>& order) {
        const qsizetype at = order.indexOf(sibling);
        return at >= 0 && order.value(at + 1) == window;
    };
    const QList<WindowId> before = topLevelWindows();
    if (directlyBelow(before))
        return true;
    xcb_ewmh_request_restack_window(&m_x->ewmh, m_x->screenNumber, xcb_window_t(window),
                                    xcb_window_t(sibling), XCB_STACK_MODE_BELOW);
    xcb_flush(m_x->c);
    QDeadlineTimer deadline(200);
    QList<WindowId> order = before;
    while (order == before && !deadline.hasExpired()) {
        QThread::msleep(5);
        order = topLevelWindows();
    }
    if (directlyBelow(order))
        return true;
    // Some window managers (openbox) ignore the sibling and lower the window to the
    // bottom. Raising the window, the sibling and then everything that was above the
    // sibling, bottom up and each once the one before has gone up, gives the same order.
    order.removeAll(window);
    const qsizetype at = order.indexOf(sibling);
    if (at < 0)
        return false;
    QList<WindowId> raises{window, sibling};
    for (qsizetype i = at - 1; i >= 0; --i)
        raises.append(order.at(i));
    for (qsizetype i = 0; i < raises.size(); ++i) {
        if (!raise(raises.at(i)))
            continue;  // gone in the meantime
        if (i == 0)
            continue;
        QDeadlineTimer raised(200);
        while (!raised.hasExpired()) {
            const QList<WindowId> now = topLevelWindows();
            if (now.indexOf(raises.at(i)) < now.indexOf(raises.at(i - 1)))
                break;
            QThread::msleep(5);
        }
    }
    return directlyBelow(topLevelWindows());
}

bool X11WindowSystem::setGeometry(WindowId window, const QRect& rect) {
    auto info = windowInfo(window);
    if (!info)
        return false;
    // A window that has just been shown may not be managed and framed yet (its map
    // request is still with the window manager); its size must not be measured without
    // the frame.
    if (managed() && !info->minimized) {
        QDeadlineTimer deadline(1000);
        while (!deadline.hasExpired()) {
            const bool framed = values32(m_x->property(xcb_window_t(window), m_x->ewmh._NET_FRAME_EXTENTS, 4),
                                         XCB_ATOM_CARDINAL)
                                    .size() == 4;
            if (framed && topLevelWindows().contains(window))
                break;
            QThread::msleep(10);
        }
        info = windowInfo(window);
        if (!info)
            return false;
    }
    // The request names the client size; the frame the window manager draws now is
    // around it, and the north-west gravity puts the frame's corner at the position.
    const QMargins& frame = info->frameExtents;
    const int width = std::max(1, rect.width() - frame.left() - frame.right());
    const int height = std::max(1, rect.height() - frame.top() - frame.bottom());
    if (managed()) {
        const auto flags = xcb_ewmh_moveresize_window_opt_flags_t(
            XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y | XCB_EWMH_MOVERESIZE_WINDOW_WIDTH |
            XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
        xcb_ewmh_request_moveresize_window(&m_x->ewmh, m_x->screenNumber, xcb_window_t(window),
                                           XCB_GRAVITY_NORTH_WEST, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, flags,
                                           uint32_t(rect.x()), uint32_t(rect.y()), uint32_t(width),
                                           uint32_t(height));
    } else {
        const uint32_t values[] = {uint32_t(rect.x()), uint32_t(rect.y()), uint32_t(width), uint32_t(height)};
        xcb_configure_window(m_x->c, xcb_window_t(window),
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }
    return xcb_flush(m_x->c) > 0;
}

bool X11WindowSystem::show(WindowId window, ShowCommand command) {
    const auto info = windowInfo(window);
    if (!info)
        return false;
    const auto w = xcb_window_t(window);
    switch (command) {
    case ShowCommand::Show:
        xcb_map_window(m_x->c, w);
        if (!info->visible)
            activate(window);
        break;
    case ShowCommand::ShowNoActivate:
        xcb_map_window(m_x->c, w);
        break;
    case ShowCommand::Hide: {
        xcb_unmap_window(m_x->c, w);
        // ICCCM: a synthetic UnmapNotify tells the window manager to withdraw it.
        xcb_unmap_notify_event_t event{};
        event.response_type = XCB_UNMAP_NOTIFY;
        event.event = m_x->root();
        event.window = w;
        xcb_send_event(m_x->c, 0, m_x->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        break;
    }
    case ShowCommand::Minimize:
        m_x->sendToWindowManager(w, m_x->atom(QStringLiteral("WM_CHANGE_STATE")), {kIconicState});
        break;
    case ShowCommand::Restore:
        // Back from the task bar or from maximised to the normal size, and in front.
        xcb_ewmh_request_change_wm_state(&m_x->ewmh, m_x->screenNumber, w, XCB_EWMH_WM_STATE_REMOVE,
                                         m_x->ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                         m_x->ewmh._NET_WM_STATE_MAXIMIZED_HORZ,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        xcb_map_window(m_x->c, w);
        activate(window);
        break;
    }
    return xcb_flush(m_x->c) > 0;
}

bool X11WindowSystem::setFrameStyle(WindowId window, FrameStyle style) {
    const auto before = windowInfo(window);
    if (!before)
        return false;
    const xcb_atom_t hintsAtom = m_x->atom(QStringLiteral("_MOTIF_WM_HINTS"));
    const quint32 decorations = style == FrameStyle::Full
                                    ? kMwmDecorBorder | kMwmDecorResize | kMwmDecorTitle | kMwmDecorMenu |
                                          kMwmDecorMinimize | kMwmDecorMaximize
                                    : kMwmDecorBorder;
    const quint32 hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations,
                              kMwmFunctionResize | kMwmFunctionMove | kMwmFunctionMinimize |
                                  kMwmFunctionMaximize | kMwmFunctionClose,
                              decorations, 0, 0};
    const QList<quint32> current = values32(m_x->property(xcb_window_t(window), hintsAtom, 5), hintsAtom);
    if (current == QList<quint32>(hints, hints + 5))
        return true;
    xcb_change_property(m_x->c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), hintsAtom, hintsAtom, 32, 5,
                        hints);
    xcb_flush(m_x->c);
    // The window manager redraws the frame in its own time; callers place the window
    // next and need the new frame's size for that. Only a managed window gets one (also
    // one whose frame is still being mapped).
    if (!managed() || before->minimized || !topLevelWindows().contains(window))
        return true;
    // A window being taken on has no frame extents until the frame is drawn.
    const auto frameChanged = [&] {
        const QList<quint32> extents =
            values32(m_x->property(xcb_window_t(window), m_x->ewmh._NET_FRAME_EXTENTS, 4), XCB_ATOM_CARDINAL);
        if (!isWindow(window))
            return true;
        return extents.size() == 4 && QMargins(int(extents.at(0)), int(extents.at(2)), int(extents.at(1)),
                                               int(extents.at(3))) != before->frameExtents;
    };
    const auto waitFor = [](const std::function<bool()>& condition, int ms) {
        QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    };
    if (waitFor(frameChanged, 1000))
        return isWindow(window);
    // Some window managers read the hints only when they take a window on: hand it back
    // and let it be taken on again, as a toolkit does when its window flags change.
    xcb_unmap_window(m_x->c, xcb_window_t(window));
    xcb_flush(m_x->c);
    waitFor([&] { return !topLevelWindows().contains(window); }, 2000);
    xcb_map_window(m_x->c, xcb_window_t(window));
    xcb_flush(m_x->c);
    waitFor([&] { return topLevelWindows().contains(window) && frameChanged(); }, 3000);
    return isWindow(window);
}

bool X11WindowSystem::close(WindowId window) {
    if (!isWindow(window))
        return false;
    xcb_ewmh_request_close_window(&m_x->ewmh, m_x->screenNumber, xcb_window_t(window), XCB_CURRENT_TIME,
                                  XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    return xcb_flush(m_x->c) > 0;
}

std::optional<QRect> X11WindowSystem::workArea(const QRect&) const {
    if (!m_x)
        return std::nullopt;
    // One screen for now; the work area of the current desktop, within it.
    const QRect screen(0, 0, m_x->screen->width_in_pixels, m_x->screen->height_in_pixels);
    const auto areaCookie = m_x->requestProperty(m_x->root(), m_x->ewmh._NET_WORKAREA, 4 * 64);
    const auto desktopCookie = m_x->requestProperty(m_x->root(), m_x->ewmh._NET_CURRENT_DESKTOP, 1);
    const QList<quint32> areas = values32(m_x->property(areaCookie), XCB_ATOM_CARDINAL);
    const QList<quint32> desktop = values32(m_x->property(desktopCookie), XCB_ATOM_CARDINAL);
    const qsizetype index = desktop.isEmpty() ? 0 : desktop.first();
    if (areas.size() < 4 * (index + 1))
        return screen;
    const QRect area(int(areas.at(4 * index)), int(areas.at(4 * index + 1)), int(areas.at(4 * index + 2)),
                     int(areas.at(4 * index + 3)));
    const QRect usable = area.intersected(screen);
    return usable.isEmpty() ? screen : usable;
}

int X11WindowSystem::dpi(WindowId window) const {
    if (!isWindow(window))
        return 0;
    // The desktop's font DPI ("Xft.dpi" in the X resources) is the scale the user
    // chose; without it the desktop runs at 96.
    const QByteArray resources = bytes8(m_x->property(m_x->root(), XCB_ATOM_RESOURCE_MANAGER, 65536));
    for (const QByteArray& line : resources.split('\n')) {
        if (!line.startsWith("Xft.dpi:"))
            continue;
        bool ok = false;
        const double value = line.mid(8).trimmed().toDouble(&ok);
        if (ok && value > 0)
            return int(std::lround(value));
    }
    return 96;
}

std::optional<qint64> X11WindowSystem::windowProperty(WindowId window, const QString& name) const {
    if (!isWindow(window))
        return std::nullopt;
    const xcb_atom_t atom = m_x->existingAtom(name);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    const PropertyReply r = m_x->property(xcb_window_t(window), atom, 1);
    if (const QList<quint32> values = values32(r, XCB_ATOM_CARDINAL); !values.isEmpty())
        return values.first();
    if (const QList<quint32> values = values32(r, XCB_ATOM_INTEGER); !values.isEmpty())
        return qint32(values.first());
    return std::nullopt;
}

bool X11WindowSystem::setWindowProperty(WindowId window, const QString& name, qint64 value) {
    if (!isWindow(window))
        return false;
    const xcb_atom_t atom = m_x->atom(name);
    if (atom == XCB_ATOM_NONE)
        return false;
    const auto item = quint32(value);
    xcb_change_property(m_x->c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom, XCB_ATOM_CARDINAL, 32, 1,
                        &item);
    return xcb_flush(m_x->c) > 0;
}

bool X11WindowSystem::removeWindowProperty(WindowId window, const QString& name) {
    if (!isWindow(window))
        return false;
    const xcb_atom_t atom = m_x->existingAtom(name);
    if (atom != XCB_ATOM_NONE)
        xcb_delete_property(m_x->c, xcb_window_t(window), atom);
    return xcb_flush(m_x->c) > 0;
}

bool X11WindowSystem::postInstanceMessage(WindowId target, InstanceMessage message) {
    if (!isWindow(target))
        return false;
    // Sent with no event mask, the message goes to the program that created the
    // window: the other instance's toolkit, whose event filter hands it on.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(target);
    event.type = m_x->instanceMessage;
    event.data.data32[0] =
        message == InstanceMessage::ShowToolBoxMenu ? kShowToolBoxMenuCode : kRestoreCleanBackgroundCode;
    xcb_send_event(m_x->c, 0, xcb_window_t(target), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    return xcb_flush(m_x->c) > 0;
}

QString X11WindowSystem::processImagePath(ProcessId process) const {
    return linux_backend::processImagePath(process);
}

ProcessId X11WindowSystem::currentProcessId() const { return QCoreApplication::applicationPid(); }

QString X11WindowSystem::currentImagePath() const {
    return linux_backend::processImagePath(currentProcessId());
}

std::optional<ProcessSession> X11WindowSystem::processSession(ProcessId process) const {
    return linux_backend::processSession(process);
}

ProcessSession X11WindowSystem::currentSession() const { return ProcessSession::current(); }

void X11WindowSystem::addObserver(WindowObserver* observer) {
    if (!m_observers.contains(observer))
        m_observers.append(observer);
    startListening();
}

void X11WindowSystem::startListening() {
    if (m_filter || !m_x)
        return;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;  // the toolkit is not on X11 (offscreen tests): nothing arrives
    // The toolkit's connection must hear the root's property changes to see the
    // active window change; add that to what it already listens to.
    xcb_connection_t* qt = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(qt)).data->root;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, root), nullptr);
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(qt, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(qt);
    m_lastForeground = foregroundWindow();
    m_filter = std::make_unique<EventFilter>(*this);
    app->installNativeEventFilter(m_filter.get());
}

void X11WindowSystem::notifyForeground() {
    const WindowId active = foregroundWindow();
    if (active == m_lastForeground)
        return;
    m_lastForeground = active;
    const auto observers = m_observers;
    for (WindowObserver* observer : observers)
        observer->foregroundChanged(active);
}

bool X11WindowSystem::handleToolkitEvent(const void* xcbEvent) {
    if (!m_x || !xcbEvent)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The high bit marks events that a client sent.
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(xcbEvent);
        if (notify->window == m_x->root() && notify->atom == m_x->ewmh._NET_ACTIVE_WINDOW)
            notifyForeground();
        return false;  // the toolkit follows root properties too
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* message = static_cast<const xcb_client_message_event_t*>(xcbEvent);
        if (message->format != 32 || message->type != m_x->instanceMessage)
            return false;
        const quint32 code = message->data.data32[0];
        if (code != kShowToolBoxMenuCode && code != kRestoreCleanBackgroundCode)
            return true;  // ours, but from a newer or broken sender: ignored
        const InstanceMessage kind = code == kShowToolBoxMenuCode ? InstanceMessage::ShowToolBoxMenu
                                                                  : InstanceMessage::RestoreCleanBackground;
        const auto observers = m_observers;
        for (WindowObserver* observer : observers)
            observer->instanceMessageReceived(message->window, kind);
        return true;
    }
    default:
        return false;
    }
}

void X11WindowSystem::removeObserver(WindowObserver* observer) { m_observers.removeAll(observer); }

}  // namespace vexa::platform::linux_backend
