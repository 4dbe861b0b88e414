#pragma once

#include "app/kit/app_preferences.h"
#include "app/kit/periodic_timer.h"
#include "app/kit/preference_keys.h"
#include "app/kit/vexa_window_bounds.h"
#include "app/kit/window_presentation_service.h"
#include "app/shell/home_kinds.h"
#include "platform/clock.h"
#include "platform/preference_store.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexa::app {

// What the Clean Background sync needs of the home shell.
struct CleanBackgroundSyncHooks {
    // The kind of this window process; only the launcher owns and syncs the window.
    HomeWindowKind kind = HomeWindowKind::launcher;
    // The shell is still mounted (empty: always).
    std::function<bool()> mounted;
    // The shell's own appearance, used when the preference store holds none.
    std::function<QString()> appearance;
    // Shows a transient notice for `duration`.
    std::function<void(const QString& text, std::chrono::milliseconds duration)> showNotice;
};

// The last rectangle of the Clean Background window as the store holds it.
struct CleanBackgroundStoredRect {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
};

// The plain window of the appearance's colour that covers the desktop's upper band under
// the launcher. The runner of the launcher draws it; the launcher's shell keeps it in step
// with the preference store once a second. Every other window only writes requests into
// the store (and the ToolBox card asks the runner to restore the window at once), because
// the store is the only channel the window processes share for it.
class CleanBackgroundSync : public QObject {
    Q_OBJECT
public:
    static inline const QString kEnabledKey = preference_keys::kCleanBackgroundEnabled;
    static inline const QString kTemporarilyClosedKey = preference_keys::kCleanBackgroundTemporarilyClosed;
    static inline const QString kReopenRequestKey = preference_keys::kCleanBackgroundReopenRequest;
    static inline const QString kXKey = QStringLiteral("cleanBackgroundX");
    static inline const QString kYKey = QStringLiteral("cleanBackgroundY");
    static inline const QString kWidthKey = QStringLiteral("cleanBackgroundWidth");
    static inline const QString kHeightKey = QStringLiteral("cleanBackgroundHeight");
    static inline const QString kVisibleKey = QStringLiteral("cleanBackgroundVisibleRC333");
    // One-time height flags: until all three are true every pass asks for the computed height.
    static inline const QString kHeightFlagKeys[3] = {
        QStringLiteral("cleanBackgroundHeightRC355"), QStringLiteral("cleanBackgroundHeightRC355Taller"),
        QStringLiteral("cleanBackgroundHeightRC358EightPercent")};

    static constexpr std::chrono::milliseconds kSyncInterval{1000};
    static constexpr std::chrono::milliseconds kFailureNoticeDuration{10000};
    static constexpr std::chrono::milliseconds kOpenNoticeDuration{2000};
    static constexpr std::chrono::milliseconds kRequestFailureNoticeDuration{4000};

    static inline const QString kNoWorkArea = QStringLiteral("The desktop work area is unavailable");
    static inline const QString kFailureNoticePrefix = QStringLiteral("Clean Background could not open: ");
    static inline const QString kOpenedNotice = QStringLiteral("Clean Background opened.");
    static inline const QString kRequestedNotice =
        QStringLiteral("Clean Background requested from the main VexaAI window.");
    static inline const QString kRequestFailurePrefix =
        QStringLiteral("Could not request Clean Background: ");

    // The store defaults to the process's shared one; the clock stamps the requests; the
    // factory makes the 1 s timer (a QTimer when none is given).
    CleanBackgroundSync(CleanBackgroundSyncHooks hooks, WindowPresentationService& windows,
                        platform::Clock& clock = platform::SystemClock::instance(),
                        PeriodicTimerFactory timerFactory = {},
                        platform::PreferenceStore& preferences = AppPreferences::instance(),
                        QObject* parent = nullptr);
    ~CleanBackgroundSync() override;

    // The rectangle proposed to the runner, in logical pixels. `launcher` absent: a launcher
    // 82 high at the top left of the work area, as wide as it. Pure.
    static VexaWindowBounds proposedCleanBackgroundRect(const VexaWindowBounds& workArea,
                                                        const std::optional<VexaWindowBounds>& launcher,
                                                        const CleanBackgroundStoredRect& stored,
                                                        bool ignoreSaved);

    // Launcher only, once after its first frame: Clean Background is off after every
    // launcher start; one pass, then a pass every second.
    QCoro::Task<> initializeCleanBackground();
    // One pass: the runner's window follows the store, and the store records what the
    // runner reports. Skipped outside the launcher, when unmounted, or while a pass runs.
    QCoro::Task<> syncCleanBackground();
    // The ToolBox card: asks for the window through the store and the runner's restore message.
    QCoro::Task<> openCleanBackground();
    // The shell is going away: stops the timer.
    void dispose();

    bool cleanBackgroundSyncBusy() const { return m_syncBusy; }
    bool cleanBackgroundErrorShown() const { return m_errorShown; }
    std::optional<qint64> lastReopenRequest() const { return m_lastReopenRequest; }
    bool timerRunning() const { return m_timer && m_timer->isActive(); }

private:
    QCoro::Task<std::optional<QString>> runPass();
    bool isMounted() const;
    void notify(const QString& text, std::chrono::milliseconds duration);
    void startTimer();
    void recordReply(const engine::EncodableMap& reply, bool visibleWasSet, bool resetHeight);

    CleanBackgroundSyncHooks m_hooks;
    WindowPresentationService& m_windows;
    platform::Clock& m_clock;
    PeriodicTimerFactory m_timerFactory;
    platform::PreferenceStore& m_preferences;
    std::unique_ptr<PeriodicTimer> m_timer;
    bool m_syncBusy = false;
    bool m_errorShown = false;
    std::optional<qint64> m_lastReopenRequest;
};

}  // namespace vexa::app
