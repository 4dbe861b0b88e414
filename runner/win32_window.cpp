#include "runner/win32_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace vexa::runner {

namespace {
int g_liveWindows = 0;
}

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window() {
    --g_liveWindows;
    // Subclass parts are gone by now; only the base's share of the teardown is left.
    m_created = false;
}

int Win32Window::LiveWindowCount() { return g_liveWindows; }

bool Win32Window::Create(const QString& title, const QPoint& origin, const QSize& size) {
    Destroy();
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Positions are logical pixels; the toolkit applies the monitor's scale.
    move(origin);
    resize(size);
    setAttribute(Qt::WA_DontShowOnScreen, false);
    m_handle = winId();  // the native window exists from here on, still hidden
    m_created = true;
    if (!OnCreate()) {
        Destroy();
        return false;
    }
    return true;
}

bool Win32Window::Show() {
    const bool wasVisible = isVisible();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    return wasVisible;
}

void Win32Window::Destroy() {
    if (!m_created)
        return;
    m_created = false;
    m_handle = 0;
    OnDestroy();
    hide();
}

QRect Win32Window::ClientArea() const { return rect(); }

void Win32Window::EmbedContent(QWidget* content) {
    m_content = content;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    content->setFocus();
}

bool Win32Window::event(QEvent* event) {
    // The toolkit replaces the native window when content first needs another kind of surface
    // (the draft editor's web view): every later call must name the new one, or the window
    // cannot be closed, placed or told apart from others' any more. Read where the toolkit
    // keeps it, on every event of the window: a replaced window is exposed and painted anew.
    if (m_created) {
        const QWindow* handle = windowHandle();
        if (const WId id = handle && handle->handle() ? handle->winId() : internalWinId(); id != 0)
            m_handle = id;
    }
    return QWidget::event(event);
}

void Win32Window::CloseAfterWorkInFlight(std::function<void()> then) {
    if (then)
        m_afterClose.push_back(std::move(then));
    // The user is done with the window: it goes from the screen now, whatever still has to end.
    hide();
    if (m_closing)
        return;
    m_closing = true;
    WhenWorkInFlightEnded([self = QPointer<Win32Window>(this)] {
        if (!self)
            return;
        self->m_closing = false;
        self->Destroy();
        for (const std::function<void()>& after : std::exchange(self->m_afterClose, {}))
            after();
    });
}

void Win32Window::closeEvent(QCloseEvent* event) {
    event->accept();
    std::function<void()> quit;
    if (m_quitWhenClosed)
        quit = [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); }); };
    CloseAfterWorkInFlight(std::move(quit));
}

void Win32Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void Win32Window::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // On activation the keyboard goes back to where the content last had it, so its
    // shortcuts keep working; only a content without a focused child takes it itself.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_content) {
        QWidget* last = m_content->focusWidget();
        if (last && last != m_content && last->isVisible())
            last->setFocus(Qt::ActiveWindowFocusReason);
        else
            m_content->setFocus(Qt::ActiveWindowFocusReason);
    }
}

}  // namespace vexa::runner
