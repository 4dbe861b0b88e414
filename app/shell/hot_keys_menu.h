#pragma once

#include "app/kit/app_preferences.h"
#include "app/kit/window_presentation_service.h"
#include "app/shell/home_kinds.h"
#include "app/shell/hot_key_actions.h"
#include "platform/clock.h"
#include "platform/preference_store.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace vexa::app {

class HotKeysReferenceDialog;

// What the Hot Keys button, its menu and the reference need of the home shell.
struct HotKeysMenuHooks {
    // The kind of this window process (More... opens the ToolBox window from the launcher).
    HomeWindowKind kind = HomeWindowKind::pageWindow;
    // The shell is still mounted (empty: always).
    std::function<bool()> mounted;
    // The shell's own appearance, UI language and font scale, used where the store has none.
    std::function<QString()> appearance;
    std::function<QString()> language;
    std::function<double()> fontScale;
    // The current project folder (may be empty).
    std::function<QString()> homePath;
    // The page this window shows.
    std::function<int()> currentPage;
    // Shows a page of this window (history kept by the shell).
    std::function<void(int page)> navigateTo;
    // Brings forward or starts a window process; HomePages::toolBoxWindow names the ToolBox window.
    std::function<QCoro::Task<bool>(int page)> openFirstLevelWindow;
    // Runs an action so that the vertical panel keeps its place on the desktop (empty: just runs it).
    std::function<QCoro::Task<>(std::function<QCoro::Task<>()> action)> preserveVerticalMenuPosition;
    // The Chat Center of this window; each does nothing when the window has no live Chat Center.
    std::function<QCoro::Task<>()> findFromHotKeys;
    std::function<void()> selectAllFromHotKeys;
    std::function<QCoro::Task<>()> copyFromHotKeys;
    std::function<QCoro::Task<>()> pasteFromHotKeys;
    // Completes once the Chat Center shows the current working draft (empty: at once).
    std::function<QCoro::Task<>()> chatDraftShown;
    // Shows a transient notice for `duration`.
    std::function<void(const QString& text, std::chrono::milliseconds duration)> showNotice;
    // A widget of this window that the reference dialog centres on (empty or null: the button's window).
    std::function<QWidget*()> dialogHost;
};

// The Hot Keys button of the page bar and the vertical header, the runner's owner-drawn
// menu it opens, the actions behind the menu, and the searchable reference of Windows
// shortcuts. The menu is drawn by the runner, so its texts travel translated; the
// reference stays in English in every UI language.
class HotKeysMenu : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    static constexpr std::chrono::milliseconds kReferenceRunDelay{180};
    static constexpr std::chrono::milliseconds kReferenceReleaseDelay{350};
    static constexpr double kMinimumFontScale = 0.85;
    static constexpr double kMaximumFontScale = 1.2;

    static inline const QString kNewLineFailed =
        QStringLiteral("Could not send New Line. Select a field in the active app and try again.");
    static inline const QString kCommandPromptFailed = QStringLiteral("Could not open a terminal.");
    static inline const QString kCommandWindowFailed =
        QStringLiteral("Could not open a terminal in the project folder.");
    // Only where the runner gave no reason of its own.
    static inline const QString kScreenCaptureFailed = QStringLiteral("Could not start a screenshot tool.");
    static inline const QString kTaskManagerFailed = QStringLiteral("Could not start a task manager.");
    // The editing keys in a window without a Chat Center, in the UI language; the English forms
    // are kept here for the reader. %1 is the action's label.
    static inline const QString kNoTextFieldNotice =
        QStringLiteral("%1 needs a text field: click into one in this window, then choose %1 again.");
    static inline const QString kLauncherNoFieldNotice = QStringLiteral(
        "%1 works in a text field of a VexaAI page, such as the Chat Center's input: open the Chat Center, "
        "click into its input, then choose %1 again.");
    static inline const QString kFindOnlyInChatCenter =
        QStringLiteral("Find searches the Chat Center's editor. Open the Chat Center, then choose Find.");
    static inline const QString kReadOnlyFieldNotice = QStringLiteral("This field cannot be edited.");
    // The notice for `action` when no text field has the focus, in `language`: the launcher has
    // none at all, so it names where the key works.
    static QString noTextFieldText(HotKeyAction action, HomeWindowKind kind, const QString& language);
    static QString readOnlyFieldText(const QString& language);

    // The store defaults to the process's shared one; the clock paces the short waits.
    HotKeysMenu(HotKeysMenuHooks hooks, WindowPresentationService& windows,
                platform::Clock& clock = platform::SystemClock::instance(),
                platform::PreferenceStore& preferences = AppPreferences::instance(),
                QObject* parent = nullptr);
    ~HotKeysMenu() override;

    // The button, labelled in the shell's UI language. `verticalFirstRow` gives the compact
    // two-line form of the vertical header. A press opens the menu at once (not on release).
    QWidget* hotKeysButton(QWidget* parent, bool verticalFirstRow = false);
    // The button most recently built, while it exists (its place anchors the menu).
    QWidget* hotKeysButtonKey() const { return m_button; }

    // The button's texts in a UI language.
    static QString hotKeysButtonLabel(const QString& language, bool verticalFirstRow);
    static QString hotKeysButtonTooltip(const QString& language);

    // Shows the runner's menu and runs the chosen action; a press while a menu or its action
    // is still running is ignored.
    QCoro::Task<> showNativeHotKeysMenu();
    // The ten menu items in a UI language, in menu order.
    static QList<NativeMenuItem> nativeHotKeysMenuItems(const QString& language);
    // The action of a menu item's `action` text; none for any other text.
    static std::optional<HotKeyAction> menuHotKeyAction(const QString& action);
    // The bottom-left corner of the button in its window; (0, 0) when it is not on screen.
    QPointF hotKeysMenuAnchor() const;

    // Carries out one hot key; failures become notices, never errors.
    QCoro::Task<> runHotKey(HotKeyAction action);

    // Shows "Hot Keys — More…"; completes once the dialog has closed.
    QCoro::Task<> showHotKeysReference();
    // The reference dialog while it is open, else null.
    HotKeysReferenceDialog* referenceDialog() const;

    bool hotKeysMenuOpen() const { return m_menuOpen; }

private:
    // The UI language as stored now (another window may have changed it).
    QString currentLanguage();
    QCoro::Task<> runMenu();
    QCoro::Task<> runChatCenterHotKey(HotKeyAction action);
    QCoro::Task<> runOnChatInput(HotKeyAction action);
    // The text field that has this window's focus, if any.
    QWidget* focusedTextField() const;
    static QString hotKeyActionLabel(HotKeyAction action, const QString& language = {});
    QCoro::Task<> runWindowsHotKey(HotKeyAction action);
    QCoro::Task<> runMore();
    QCoro::Task<> runFromReference(HotKeyAction action);
    std::function<QCoro::Task<>()> hotKeyRunner(HotKeyAction action);
    HotKeysReferenceDialog* createReferenceDialog();
    bool isMounted() const;
    void notify(const QString& text);

    HotKeysMenuHooks m_hooks;
    WindowPresentationService& m_windows;
    platform::Clock& m_clock;
    platform::PreferenceStore& m_preferences;
    QPointer<QWidget> m_button;
    QPointer<HotKeysReferenceDialog> m_referenceDialog;
    bool m_menuOpen = false;
};

}  // namespace vexa::app
