#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace vexa::app {

// A full-window route over the whole window: a black barrier at 54% opacity with an app
// screen on it. A tap (on release) on the barrier closes the route, unless the route is
// already closing, is not the topmost route of its window, or `isBlockedAt` holds for the
// tap's position; the action that `destinationAt` gave for that position, if any, runs once
// the closing transition has completed. Created only by showReadingViewRoute.
class ReadingViewRoute : public QWidget {
    Q_OBJECT
public:
    // Positions are in window coordinates.
    using BlockedTest = std::function<bool(QPoint)>;
    // Makes the app screen as a child of `parent`.
    using Builder = std::function<QWidget*(QWidget* parent)>;
    // The action for a position; an empty function means none.
    using DestinationLookup = std::function<std::function<void()>(QPoint)>;
    // Runs the closing transition of `route` and calls `done` once when it has ended.
    using ClosingTransition = std::function<void(QWidget* route, std::function<void()> done)>;

    static inline const QColor kBarrierColor = QColor::fromRgbF(0, 0, 0, 0.54);
    static constexpr std::chrono::milliseconds kClosingDuration{200};
    // A press that moves further than this before its release is no tap.
    static constexpr int kTapSlop = 18;
    // The band at the top of the window, where the home shell's page bar is, that app screens
    // leave uncovered; below it they take the window's whole width and the rest of its height.
    static constexpr int kTopBand = 58;

    // `context` is any widget of the window the route covers. An empty transition fades
    // the route out over kClosingDuration.
    ReadingViewRoute(BlockedTest isBlockedAt, Builder builder, QWidget* context,
                     DestinationLookup destinationAt, ClosingTransition closingTransition = {});
    ~ReadingViewRoute() override;

    // Shows the route on top of its window's routes and builds the app screen. Throws what
    // the builder throws (the route then stays unshown and is closed).
    void push();
    // Closes the route without an action (the app screen's own close). Ignored while closing.
    void pop();
    // The tap on the barrier at `windowPosition`, with the rules above.
    void handleBarrierTap(QPoint windowPosition);

    bool isClosing() const { return m_closing; }
    // The transition has ended; the route deletes itself later.
    bool isClosed() const { return m_closed; }
    // Whether this route is the topmost open route of its window.
    bool isCurrent() const;
    QWidget* appScreen() const { return m_content; }

    // The open routes of `window`, bottom first; popped routes are no longer among them.
    static QList<ReadingViewRoute*> routesOf(const QWidget* window);
    // The route that holds `widget`, if any (the app screen's way to close itself).
    static ReadingViewRoute* of(QWidget* widget);

    // Awaitable: completes once the route has been popped and its closing transition has
    // ended (or the route was destroyed).
    class Closed {
    public:
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        void await_resume() const noexcept {}

    private:
        friend class ReadingViewRoute;
        struct State;
        explicit Closed(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };
    Closed whenClosed() const { return Closed(m_closedState); }

signals:
    // The closing transition has ended.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close(std::function<void()> action);
    void finishClosing();
    void placeContent();
    bool onAppScreen(QPoint localPosition) const;
    void leaveHistory();

    BlockedTest m_isBlockedAt;
    Builder m_builder;
    QPointer<QWidget> m_context;
    DestinationLookup m_destinationAt;
    ClosingTransition m_closingTransition;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    bool m_pushed = false;
    bool m_closing = false;
    bool m_closed = false;
    std::optional<QPoint> m_pressPosition;
    std::function<void()> m_pendingAction;
    std::shared_ptr<Closed::State> m_closedState;
};

// What the app route needs of the home shell.
struct Level3AppsHooks {
    // Whether the shell is still mounted; absent means always.
    std::function<bool()> mounted;
    // The shell's `destinationAt`: the activation action of the page-bar tile at a window
    // position, or an empty function.
    std::function<std::function<void()>(QPoint)> destinationAt;
    // The ToolBox tile of the page bar in window coordinates; no value when it is not on
    // screen or not laid out.
    std::function<std::optional<QRect>()> toolBoxTileRect;
    // The closing transition of the routes; absent: the route's own fade.
    ReadingViewRoute::ClosingTransition closingTransition;
};

// The shell's record of which app screen is open under which parent menu, and the guard
// that allows one app per parent menu.
class Level3Apps : public QObject {
    Q_OBJECT
public:
    static inline const QString kChatCenterMenu = QStringLiteral("Chat Center");
    static inline const QString kToolBoxMenu = QStringLiteral("ToolBox");
    static inline const QString kDraftApp = QStringLiteral("Vdraft");
    static inline const QString kMarkupApp = QStringLiteral("Vmarkup");
    static inline const QString kNoticeTitle = QStringLiteral("App already open");
    static inline const QString kNoticeText = QStringLiteral(
        "Another app from this menu is already open. Please close it before opening a different app.");

    explicit Level3Apps(Level3AppsHooks hooks, QObject* parent = nullptr);
    ~Level3Apps() override;

    // Makes this record the one that showReadingViewRoute finds from any widget under
    // `shell`; the notice opens over `shell`'s window.
    void attachTo(QWidget* shell);
    // The record attached nearest above `context` (or to it), if any.
    static Level3Apps* nearest(const QWidget* context);

    // Parent menu name → the app screen open under it (the most recent one when several
    // routes of the ToolBox menu are stacked).
    QMap<QString, QString> openLevel3Apps() const;
    bool level3NoticeOpen() const { return m_level3NoticeOpen; }
    bool isMounted() const;

    // Whether a request for `app` under `parent` must be refused; a refused request for a
    // different app also shows the notice.
    bool level3Blocks(const QString& parent, const QString& app);
    // Shows the "App already open" notice unless one is on screen or the shell is gone.
    void showLevel3Notice();
    // Whether a click at `position` (window coordinates) on an app screen's barrier under
    // `parent` hits the ToolBox tile while a ToolBox app is open; shows the notice then.
    bool blockedLevel3MenuAt(QPoint position, const QString& parent);
    std::function<void()> destinationAt(QPoint position) const;
    const ReadingViewRoute::ClosingTransition& closingTransition() const { return m_hooks.closingTransition; }

    // Used by showReadingViewRoute only.
    void recordOpen(const QString& parent, const QString& app);
    void recordClosed(const QString& parent, const QString& app);

    // The notice dialog while it is on screen.
    QWidget* noticeDialog() const { return m_notice; }

private:
    Level3AppsHooks m_hooks;
    QPointer<QWidget> m_shell;
    // Per parent menu the apps of its open routes, oldest first.
    QMap<QString, QStringList> m_openApps;
    bool m_level3NoticeOpen = false;
    QPointer<QWidget> m_notice;
};

// Opens an app screen over the window of `context` as a ReadingViewRoute and completes when
// it has closed, or at once when the guard refused it. `home` defaults to the record nearest
// above `context`; without one the route opens unchecked and nothing is recorded. A failure
// to push the route removes the record and is rethrown. `closingTransition` overrides the
// home's (tests).
QCoro::Task<> showReadingViewRoute(ReadingViewRoute::Builder builder, QWidget* context,
                                   QString app = Level3Apps::kDraftApp, Level3Apps* home = nullptr,
                                   QString parent = Level3Apps::kChatCenterMenu,
                                   ReadingViewRoute::ClosingTransition closingTransition = {});

}  // namespace vexa::app
