#include "app/ui/reading_view_route.h"

#include "app/ui/draggable_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVariant>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace vexa::app {

namespace {

// The open routes of each window, bottom first: the window's route history.
QHash<const QWidget*, QList<ReadingViewRoute*>>& histories() {
    static QHash<const QWidget*, QList<ReadingViewRoute*>> routes;
    return routes;
}

constexpr char kLevel3AppsProperty[] = "vexaLevel3Apps";

}  // namespace

// ---- ReadingViewRoute::Closed

struct ReadingViewRoute::Closed::State {
    bool done = false;
    std::coroutine_handle<> waiter;

    void complete() {
        done = true;
        if (std::coroutine_handle<> resumed = std::exchange(waiter, {}))
            resumed.resume();
    }
};

bool ReadingViewRoute::Closed::await_ready() const noexcept { return m_state->done; }

void ReadingViewRoute::Closed::await_suspend(std::coroutine_handle<> waiter) noexcept {
    m_state->waiter = waiter;
}

// ---- ReadingViewRoute

ReadingViewRoute::ReadingViewRoute(BlockedTest isBlockedAt, Builder builder, QWidget* context,
                                   DestinationLookup destinationAt, ClosingTransition closingTransition)
    : m_isBlockedAt(std::move(isBlockedAt)), m_builder(std::move(builder)), m_context(context),
      m_destinationAt(std::move(destinationAt)), m_closingTransition(std::move(closingTransition)),
      m_closedState(std::make_shared<Closed::State>()) {
    setObjectName(QStringLiteral("reading-view-route"));
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

ReadingViewRoute::~ReadingViewRoute() {
    // The app screen dies with this widget; its end is no pop any more.
    if (m_content)
        disconnect(m_content, nullptr, this, nullptr);
    leaveHistory();
    if (m_window)
        m_window->removeEventFilter(this);
    if (!m_closedState->done) {
        // Destroyed with its window before it closed: the waiting caller goes on later, not
        // from inside this destructor.
        std::shared_ptr<Closed::State> state = m_closedState;
        state->done = true;
        if (state->waiter)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state] {
                    if (std::coroutine_handle<> resumed = std::exchange(state->waiter, {}))
                        resumed.resume();
                },
                Qt::QueuedConnection);
    }
}

void ReadingViewRoute::push() {
    if (m_pushed)
        return;
    QWidget* window = m_context ? m_context->window() : nullptr;
    if (!window)
        throw std::runtime_error("The app screen has no window to open in.");
    m_window = window;
    setParent(window);
    setGeometry(window->rect());
    window->installEventFilter(this);

    QWidget* content = m_builder ? m_builder(this) : nullptr;
    if (content) {
        // A dialog-style screen is embedded instead of getting a window of its own.
        if (content->parentWidget() != this || content->isWindow()) {
            content->setParent(this);
            content->setWindowFlags(Qt::Widget);
        }
        m_content = content;
        if (auto* dialog = qobject_cast<QDialog*>(content))
            connect(dialog, &QDialog::finished, this, [this] { pop(); });
        connect(content, &QObject::destroyed, this, [this] { pop(); });
        content->show();
    }
    m_pushed = true;
    histories()[window].append(this);
    show();
    raise();
    placeContent();
    if (m_content)
        m_content->setFocus();
    else
        setFocus();
}

bool ReadingViewRoute::isCurrent() const {
    if (!m_window)
        return false;
    const auto found = histories().constFind(m_window.data());
    return found != histories().constEnd() && !found->isEmpty() && found->last() == this;
}

QList<ReadingViewRoute*> ReadingViewRoute::routesOf(const QWidget* window) {
    return histories().value(window);
}

ReadingViewRoute* ReadingViewRoute::of(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* route = qobject_cast<ReadingViewRoute*>(w))
            return route;
    }
    return nullptr;
}

void ReadingViewRoute::leaveHistory() {
    auto& all = histories();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->removeAll(this) > 0) {
            if (it->isEmpty())
                all.erase(it);
            return;
        }
    }
}

void ReadingViewRoute::pop() {
    if (!m_pushed || m_closing)
        return;
    close({});
}

void ReadingViewRoute::handleBarrierTap(QPoint windowPosition) {
    if (!m_pushed || m_closing || !isCurrent())
        return;
    if (m_isBlockedAt && m_isBlockedAt(windowPosition))
        return;
    m_closing = true;
    std::function<void()> action =
        m_destinationAt ? m_destinationAt(windowPosition) : std::function<void()>();
    close(std::move(action));
}

void ReadingViewRoute::close(std::function<void()> action) {
    m_closing = true;
    m_pendingAction = std::move(action);
    leaveHistory();
    QPointer<ReadingViewRoute> self(this);
    auto done = [self] {
        if (self)
            self->finishClosing();
    };
    if (m_closingTransition) {
        m_closingTransition(this, done);
        return;
    }
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(1.0);
    setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", this);
    animation->setDuration(static_cast<int>(kClosingDuration.count()));
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QAbstractAnimation::finished, this, done);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ReadingViewRoute::finishClosing() {
    if (m_closed)
        return;
    m_closed = true;
    hide();
    QPointer<ReadingViewRoute> self(this);
    std::function<void()> action = std::move(m_pendingAction);
    emit closed();
    // The caller's record goes first, so that the action may open an app under the same menu.
    std::shared_ptr<Closed::State> state = m_closedState;
    state->complete();
    if (action)
        action();
    if (self)
        self->deleteLater();
}

bool ReadingViewRoute::onAppScreen(QPoint localPosition) const {
    return m_content && m_content->isVisible() && m_content->geometry().contains(localPosition);
}

void ReadingViewRoute::placeContent() {
    if (!m_content)
        return;
    const QRect available = rect().adjusted(0, std::min(kTopBand, height()), 0, 0);
    QSize size = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
    const QSizePolicy policy = m_content->sizePolicy();
    if (policy.horizontalPolicy() & QSizePolicy::ExpandFlag)
        size.setWidth(available.width());
    if (policy.verticalPolicy() & QSizePolicy::ExpandFlag)
        size.setHeight(available.height());
    size = size.boundedTo(available.size()).expandedTo(QSize(1, 1));
    // Aligned to the top, under the page bar's band.
    QRect placed(QPoint(0, available.top()), size);
    placed.moveLeft(available.left() + (available.width() - size.width()) / 2);
    m_content->setGeometry(placed);
}

void ReadingViewRoute::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBarrierColor);
}

void ReadingViewRoute::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPoint local = event->position().toPoint();
    if (event->button() != Qt::LeftButton || onAppScreen(local)) {
        m_pressPosition.reset();
        return;
    }
    m_pressPosition = local;
}

void ReadingViewRoute::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const QPoint local = event->position().toPoint();
    const std::optional<QPoint> pressed = std::exchange(m_pressPosition, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressed || onAppScreen(local) ||
        (local - *pressed).manhattanLength() > kTapSlop)
        return;
    handleBarrierTap(m_window ? mapTo(m_window, local) : local);
}

void ReadingViewRoute::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isCurrent() && !m_closing) {
        pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReadingViewRoute::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

bool ReadingViewRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        setGeometry(m_window->rect());
    return QWidget::eventFilter(watched, event);
}

// ---- Level3Apps

Level3Apps::Level3Apps(Level3AppsHooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {}

Level3Apps::~Level3Apps() {
    if (m_shell && qvariant_cast<QObject*>(m_shell->property(kLevel3AppsProperty)) == this)
        m_shell->setProperty(kLevel3AppsProperty, QVariant());
    if (m_notice)
        m_notice->deleteLater();
}

void Level3Apps::attachTo(QWidget* shell) {
    if (m_shell && qvariant_cast<QObject*>(m_shell->property(kLevel3AppsProperty)) == this)
        m_shell->setProperty(kLevel3AppsProperty, QVariant());
    m_shell = shell;
    if (shell)
        shell->setProperty(kLevel3AppsProperty, QVariant::fromValue<QObject*>(this));
}

Level3Apps* Level3Apps::nearest(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        const QVariant value = w->property(kLevel3AppsProperty);
        if (value.isValid()) {
            if (auto* home = qobject_cast<Level3Apps*>(qvariant_cast<QObject*>(value)))
                return home;
        }
    }
    return nullptr;
}

QMap<QString, QString> Level3Apps::openLevel3Apps() const {
    QMap<QString, QString> open;
    for (auto it = m_openApps.constBegin(); it != m_openApps.constEnd(); ++it) {
        if (!it->isEmpty())
            open.insert(it.key(), it->last());
    }
    return open;
}

void Level3Apps::recordOpen(const QString& parent, const QString& app) { m_openApps[parent].append(app); }

void Level3Apps::recordClosed(const QString& parent, const QString& app) {
    auto found = m_openApps.find(parent);
    if (found == m_openApps.end())
        return;
    const qsizetype at = found->lastIndexOf(app);
    if (at >= 0)
        found->removeAt(at);
    if (found->isEmpty())
        m_openApps.erase(found);
}

bool Level3Apps::isMounted() const { return !m_hooks.mounted || m_hooks.mounted(); }

bool Level3Apps::level3Blocks(const QString& parent, const QString& app) {
    // The ToolBox menu's tile is guarded by blockedLevel3MenuAt instead.
    if (parent == kToolBoxMenu)
        return false;
    const QMap<QString, QString> open = openLevel3Apps();
    const auto found = open.constFind(parent);
    if (found == open.constEnd())
        return false;
    if (*found != app)
        showLevel3Notice();
    return true;
}

void Level3Apps::showLevel3Notice() {
    if (!isMounted() || m_level3NoticeOpen || !m_shell)
        return;
    m_level3NoticeOpen = true;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(kNoticeTitle);
    options.content = DraggableDialog::textContent(kNoticeText);
    options.actions = {ok};
    auto* dialog = new DraggableDialog(m_shell, options);
    dialog->setObjectName(QStringLiteral("level3-notice"));
    dialog->setWindowTitle(kNoticeTitle);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // However it ends (closed, or destroyed with its window), the next notice may show.
    QPointer<Level3Apps> self(this);
    auto cleared = [self] {
        if (self)
            self->m_level3NoticeOpen = false;
    };
    connect(dialog, &QDialog::finished, this, cleared);
    connect(dialog, &QObject::destroyed, this, cleared);
    m_notice = dialog;
    dialog->open();
}

bool Level3Apps::blockedLevel3MenuAt(QPoint position, const QString& parent) {
    if (parent != kToolBoxMenu || !openLevel3Apps().contains(kToolBoxMenu))
        return false;
    const std::optional<QRect> tile = m_hooks.toolBoxTileRect ? m_hooks.toolBoxTileRect() : std::nullopt;
    if (!tile || !tile->isValid() || !tile->contains(position))
        return false;
    showLevel3Notice();
    return true;
}

std::function<void()> Level3Apps::destinationAt(QPoint position) const {
    return m_hooks.destinationAt ? m_hooks.destinationAt(position) : std::function<void()>();
}

// ---- showReadingViewRoute

namespace {

ReadingViewRoute* makeRoute(QPointer<Level3Apps> home, const QString& parent,
                            ReadingViewRoute::Builder builder, QWidget* context,
                            ReadingViewRoute::ClosingTransition transition) {
    auto isBlockedAt = [home, parent](QPoint position) {
        return home && home->isMounted() && home->blockedLevel3MenuAt(position, parent);
    };
    auto destinationAt = [home](QPoint position) -> std::function<void()> {
        if (home && home->isMounted())
            return home->destinationAt(position);
        return {};
    };
    return new ReadingViewRoute(isBlockedAt, std::move(builder), context, destinationAt,
                                std::move(transition));
}

// Pushes the route; on failure the route is gone and the failure is returned.
std::exception_ptr pushRoute(ReadingViewRoute* route) {
    try {
        route->push();
        return {};
    } catch (...) {
        delete route;
        return std::current_exception();
    }
}

}  // namespace

QCoro::Task<> showReadingViewRoute(ReadingViewRoute::Builder builder, QWidget* context, QString app,
                                   Level3Apps* home, QString parent,
                                   ReadingViewRoute::ClosingTransition closingTransition) {
    QPointer<Level3Apps> shell = home ? home : Level3Apps::nearest(context);
    if (shell && shell->level3Blocks(parent, app))
        co_return;
    // Nothing runs between the check and the record: both happen on the event loop.
    if (shell)
        shell->recordOpen(parent, app);
    if (!closingTransition && shell)
        closingTransition = shell->closingTransition();
    ReadingViewRoute* route =
        makeRoute(shell, parent, std::move(builder), context, std::move(closingTransition));
    const std::exception_ptr failure = pushRoute(route);
    if (!failure) {
        ReadingViewRoute::Closed closed = route->whenClosed();
        co_await closed;
    }
    if (shell)
        shell->recordClosed(parent, app);
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace vexa::app
