#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <vector>

namespace vexa::runner {

// The runner's base window: a top-level widget created hidden at a given place and
// size (logical pixels; the toolkit scales them to the monitor's DPI), which hosts one
// child content widget filling its client area.
class Win32Window : public QWidget {
    Q_OBJECT
public:
    Win32Window();
    ~Win32Window() override;

    // Creates (or re-creates) the window, hidden. False when it could not be created.
    bool Create(const QString& title, const QPoint& origin, const QSize& size);
    // Shows the window; true when it was already visible.
    bool Show();
    void Destroy();
    // Safe to read from the worker thread: the handle is cached when the window is made, and
    // again whenever the toolkit makes it anew.
    WId WindowHandle() const { return m_handle.load(); }
    QRect ClientArea() const;
    void SetQuitWhenClosed(bool quitWhenClosed) { m_quitWhenClosed = quitWhenClosed; }
    void EmbedContent(QWidget* content);
    // Closes the window as its close button does: hidden at once, destroyed once the work its
    // content has in flight has ended, then `then` (when given). A close already waiting takes
    // `then` along.
    void CloseAfterWorkInFlight(std::function<void()> then = {});
    QWidget* Content() const { return m_content; }

    static int LiveWindowCount();

protected:
    virtual bool OnCreate() { return true; }
    virtual void OnDestroy() {}
    // Calls `then` once the work the content has in flight has ended; at once by default.
    virtual void WhenWorkInFlightEnded(std::function<void()> then) { then(); }

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool m_created = false;
    std::atomic<WId> m_handle{0};
    bool m_quitWhenClosed = false;
    bool m_closing = false;
    std::vector<std::function<void()>> m_afterClose;
    QPointer<QWidget> m_content;  // the embedded view, which the runner deletes before its channels
};

}  // namespace vexa::runner
