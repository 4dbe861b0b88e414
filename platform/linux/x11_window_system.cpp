#include "platform/linux/x11_window_system.h"

#include "platform/linux/procfs.h"

#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cmath>
#include <cstdlib>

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

}  // namespace

struct X11WindowSystem::Connection {
    xcb_connection_t* c = nullptr;
    xcb_ewmh_connection_t ewmh{};
    int screenNumber = 0;
    xcb_screen_t* screen = nullptr;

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

    xcb_atom_t existingAtom(const QString& name) const {
        const QByteArray bytes = name.toUtf8();
        xcb_generic_error_t* error = nullptr;
        const auto r = own(xcb_intern_atom_reply(
                               c, xcb_intern_atom(c, 1, uint16_t(bytes.size()), bytes.constData()), &error),
                           error);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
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
    m_x = std::move(x);
}

X11WindowSystem::~X11WindowSystem() = default;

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

bool X11WindowSystem::raise(WindowId) { return false; }

bool X11WindowSystem::placeBelow(WindowId, WindowId) { return false; }

bool X11WindowSystem::setGeometry(WindowId, const QRect&) { return false; }

bool X11WindowSystem::show(WindowId, ShowCommand) { return false; }

bool X11WindowSystem::close(WindowId) { return false; }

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

bool X11WindowSystem::setWindowProperty(WindowId, const QString&, qint64) { return false; }

bool X11WindowSystem::removeWindowProperty(WindowId, const QString&) { return false; }

bool X11WindowSystem::postInstanceMessage(WindowId, InstanceMessage) { return false; }

QString X11WindowSystem::processImagePath(ProcessId process) const {
    return linux_backend::processImagePath(process);
}

ProcessId X11WindowSystem::currentProcessId() const { return QCoreApplication::applicationPid(); }

QString X11WindowSystem::currentImagePath() const {
    return linux_backend::processImagePath(currentProcessId());
}

void X11WindowSystem::addObserver(WindowObserver* observer) {
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void X11WindowSystem::removeObserver(WindowObserver* observer) { m_observers.removeAll(observer); }

}  // namespace vexa::platform::linux_backend
