#include "app/shell/clean_background_sync.h"
#include "app/kit/preference_keys.h"

#include "app/kit/channel_reply.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vexa::app {

using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// The launcher's height when the runner cannot tell it.
constexpr double kDefaultLauncherHeight = 82;
constexpr double kMinimumSide = 160;
// The window starts a little above the launcher's bottom edge, under its frame.
constexpr double kOverlap = 32;

// Clamps into lo..hi; when the range is empty (a work area smaller than the minimum) the
// upper end wins, so the rectangle still fits the work area.
double clampTo(double value, double lo, double hi) { return std::min(std::max(value, lo), hi); }

std::optional<double> finite(std::optional<double> value) {
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

const EncodableValue* entry(const EncodableMap& map, const QString& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// Only the boolean true counts.
bool isTrue(const EncodableMap& map, const QString& key) {
    const EncodableValue* value = entry(map, key);
    const bool* flag = value ? value->getIf<bool>() : nullptr;
    return flag && *flag;
}

std::optional<double> number(const EncodableMap& map, const QString& key) {
    const EncodableValue* value = entry(map, key);
    if (!value)
        return std::nullopt;
    if (const double* real = value->getIf<double>())
        return finite(*real);
    if (const std::int32_t* small = value->getIf<std::int32_t>())
        return double(*small);
    if (const std::int64_t* large = value->getIf<std::int64_t>())
        return double(*large);
    return std::nullopt;
}

}  // namespace

CleanBackgroundSync::CleanBackgroundSync(CleanBackgroundSyncHooks hooks, WindowPresentationService& windows,
                                         platform::Clock& clock, PeriodicTimerFactory timerFactory,
                                         platform::PreferenceStore& preferences, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_windows(windows), m_clock(clock),
      m_timerFactory(std::move(timerFactory)), m_preferences(preferences) {
    if (!m_timerFactory)
        m_timerFactory = [] { return std::make_unique<QtPeriodicTimer>(); };
}

CleanBackgroundSync::~CleanBackgroundSync() { dispose(); }

VexaWindowBounds
CleanBackgroundSync::proposedCleanBackgroundRect(const VexaWindowBounds& workArea,
                                                 const std::optional<VexaWindowBounds>& launcher,
                                                 const CleanBackgroundStoredRect& stored, bool ignoreSaved) {
    const double launcherX = launcher ? launcher->x : workArea.x;
    const double launcherY = launcher ? launcher->y : workArea.y;
    const double launcherWidth = launcher ? launcher->width : workArea.width;
    const double launcherHeight = launcher ? launcher->height : kDefaultLauncherHeight;

    const double bottom = launcherY + launcherHeight;
    const double defaultHeight =
        clampTo(((workArea.y + workArea.height - bottom) * 0.2 + 40) * 1.08, kMinimumSide, workArea.height);

    const std::optional<double> storedX = finite(stored.x);
    const std::optional<double> storedY = finite(stored.y);
    const std::optional<double> storedWidth = finite(stored.width);
    const std::optional<double> storedHeight = finite(stored.height);

    VexaWindowBounds rect;
    rect.width =
        clampTo(storedWidth && !ignoreSaved ? *storedWidth : launcherWidth, kMinimumSide, workArea.width);
    // A stored height counts even when the position is ignored, but never below the default.
    rect.height =
        clampTo(std::max(storedHeight.value_or(defaultHeight), defaultHeight), kMinimumSide, workArea.height);
    rect.x = clampTo(storedX && !ignoreSaved ? *storedX : launcherX, workArea.x,
                     workArea.x + workArea.width - rect.width);
    rect.y = clampTo(storedY && !ignoreSaved ? *storedY : bottom - kOverlap, workArea.y,
                     workArea.y + workArea.height - rect.height);
    return rect;
}

bool CleanBackgroundSync::isMounted() const { return !m_hooks.mounted || m_hooks.mounted(); }

void CleanBackgroundSync::notify(const QString& text, std::chrono::milliseconds duration) {
    if (isMounted() && m_hooks.showNotice)
        m_hooks.showNotice(text, duration);
}

QCoro::Task<> CleanBackgroundSync::initializeCleanBackground() {
    if (m_hooks.kind != HomeWindowKind::launcher)
        co_return;
    const QPointer<CleanBackgroundSync> self(this);
    // Off after every launcher start, whatever an earlier run or another window left.
    m_preferences.refreshIfChanged();
    m_preferences.setBool(kEnabledKey, false);
    m_preferences.setBool(kTemporarilyClosedKey, false);

    QCoro::Task<> first = syncCleanBackground();
    co_await first;
    if (!self)
        co_return;
    startTimer();
}

void CleanBackgroundSync::startTimer() {
    if (m_timer)
        m_timer->stop();
    m_timer = m_timerFactory();
    const QPointer<CleanBackgroundSync> self(this);
    // Not awaited: a pass that is still running makes the next tick skip.
    m_timer->start(kSyncInterval, [self] {
        if (self)
            self->syncCleanBackground();
    });
}

void CleanBackgroundSync::dispose() {
    if (m_timer)
        m_timer->stop();
    m_timer.reset();
}

QCoro::Task<> CleanBackgroundSync::syncCleanBackground() {
    if (m_hooks.kind != HomeWindowKind::launcher || !isMounted() || m_syncBusy)
        co_return;
    m_syncBusy = true;
    const QPointer<CleanBackgroundSync> self(this);

    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<QString>> pass = runPass();
        failure = co_await pass;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unexpected error");
    }
    if (!self)
        co_return;
    m_syncBusy = false;
    // One notice per run of failures; lastReopenRequest stays, so a pending reopen is repeated.
    if (failure && isMounted() && !m_errorShown) {
        m_errorShown = true;
        notify(kFailureNoticePrefix + *failure, kFailureNoticeDuration);
    }
}

QCoro::Task<std::optional<QString>> CleanBackgroundSync::runPass() {
    const QPointer<CleanBackgroundSync> self(this);

    // Other windows write their requests into the store; take them in.
    m_preferences.refreshIfChanged();
    const bool enabled = m_preferences.getBool(kEnabledKey).value_or(false);
    const qint64 request = m_preferences.getInt(kReopenRequestKey).value_or(0);
    // No request passed on yet counts as different, so the first pass always reopens.
    const bool reopen = m_lastReopenRequest != request;

    QCoro::Task<std::optional<VexaWindowBounds>> workAreaCall = m_windows.workArea();
    const std::optional<VexaWindowBounds> workArea = co_await workAreaCall;
    if (!self)
        co_return std::nullopt;
    if (!workArea)
        co_return kNoWorkArea;
    QCoro::Task<std::optional<VexaWindowBounds>> boundsCall = m_windows.bounds();
    const std::optional<VexaWindowBounds> launcher = co_await boundsCall;
    if (!self)
        co_return std::nullopt;

    const bool visibleWasSet = m_preferences.getBool(kVisibleKey) == true;
    const bool ignoreSaved = !visibleWasSet || reopen;
    bool resetHeight = false;
    for (const QString& flag : kHeightFlagKeys)
        resetHeight = resetHeight || m_preferences.getBool(flag) != true;

    const CleanBackgroundStoredRect stored{m_preferences.getDouble(kXKey), m_preferences.getDouble(kYKey),
                                           m_preferences.getDouble(kWidthKey),
                                           m_preferences.getDouble(kHeightKey)};
    const VexaWindowBounds rect = proposedCleanBackgroundRect(*workArea, launcher, stored, ignoreSaved);
    const std::optional<QString> storedAppearance = m_preferences.getString(preference_keys::kAppearance);
    const QString appearance =
        storedAppearance ? *storedAppearance : (m_hooks.appearance ? m_hooks.appearance() : QString());

    QCoro::Task<EncodableMap> syncCall =
        m_windows.syncCleanBackground(appearance, rect, enabled, reopen, resetHeight);
    const EncodableMap reply = co_await syncCall;
    if (!self)
        co_return std::nullopt;
    if (!isTrue(reply, QStringLiteral("success"))) {
        QString code = valueText(entry(reply, QStringLiteral("errorCode")));
        if (code.isEmpty())
            code = QStringLiteral("unknown");
        co_return QStringLiteral("Window system error: ") + code;
    }

    recordReply(reply, visibleWasSet, resetHeight);
    m_lastReopenRequest = request;
    m_errorShown = false;
    co_return std::nullopt;
}

void CleanBackgroundSync::recordReply(const EncodableMap& reply, bool visibleWasSet, bool resetHeight) {
    const std::optional<double> x = number(reply, QStringLiteral("x"));
    const std::optional<double> y = number(reply, QStringLiteral("y"));
    const std::optional<double> width = number(reply, QStringLiteral("width"));
    const std::optional<double> height = number(reply, QStringLiteral("height"));

    // The stored position is used only once the runner has placed the window itself.
    if (!visibleWasSet && y)
        m_preferences.setBool(kVisibleKey, true);

    // The computed height is asked for until the window has been seen with a height.
    if (resetHeight && isTrue(reply, QStringLiteral("visible")) && height) {
        m_preferences.setDouble(kHeightKey, *height);
        for (const QString& flag : kHeightFlagKeys)
            m_preferences.setBool(flag, true);
    }

    // Write only what changed: every window process shares the store and writes it often.
    const bool closed = isTrue(reply, QStringLiteral("temporarilyClosed"));
    if (m_preferences.getBool(kTemporarilyClosedKey) != closed)
        m_preferences.setBool(kTemporarilyClosedKey, closed);

    const std::pair<const QString&, std::optional<double>> sides[] = {
        {kXKey, x}, {kYKey, y}, {kWidthKey, width}, {kHeightKey, height}};
    for (const auto& [key, value] : sides)
        if (value && m_preferences.getDouble(key) != *value)
            m_preferences.setDouble(key, *value);
}

QCoro::Task<> CleanBackgroundSync::openCleanBackground() {
    const QPointer<CleanBackgroundSync> self(this);
    m_preferences.refreshIfChanged();
    const qint64 requestMicros = m_clock.now().toMSecsSinceEpoch() * 1000;
    // Every write is attempted; the store retries one that failed with its next write.
    bool written = m_preferences.setBool(kEnabledKey, true);
    written = m_preferences.setBool(kTemporarilyClosedKey, false) && written;
    written = m_preferences.setInt(kReopenRequestKey, requestMicros) && written;
    if (!written) {
        notify(kRequestFailurePrefix + QStringLiteral("the preferences could not be saved."),
               kRequestFailureNoticeDuration);
        co_return;
    }

    QCoro::Task<bool> restoreCall = m_windows.restoreCleanBackground();
    const bool restored = co_await restoreCall;
    if (!self)
        co_return;
    // Without a launcher nothing is restored now; a running launcher shows it at its next pass.
    notify(restored ? kOpenedNotice : kRequestedNotice, kOpenNoticeDuration);
}

}  // namespace vexa::app
