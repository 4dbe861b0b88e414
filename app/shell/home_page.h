#pragma once

#include "app/kit/periodic_timer.h"
#include "app/shell/home_page_state.h"
#include "platform/clock.h"

#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <array>

class QStackedLayout;
class QVBoxLayout;

namespace vexa::app {

// The home shell of a window process: what it shows depends on the kind of window. A
// ToolBox app window shows only its app; every other window shows the page bar over a body:
// the launcher's plain fill, DOS mode, the ToolBox page, or the eight pages. The widget
// renders HomePageState and refreshes from it on every change; a page is built when first
// shown (the Chat Center, if not shown first, right after the window's first frame) and stays
// alive while hidden, so its own state and timers go on.
class HomePage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kLogoAsset = QStringLiteral("assets/vexaai_handshake_logo.png");
    static inline const QString kLogoLabel = QStringLiteral("About VexaAI");
    static inline const QString kUnknownToolBoxApp = QStringLiteral("Unknown ToolBox app.");
    static constexpr QRgb kLauncherFill = 0xFF0D1113;
    static constexpr QRgb kVerticalBorder = 0xFF789A92;
    static constexpr int kBarHeight = 52;
    static constexpr int kTitleSpacing = 10;
    static constexpr int kLogoWidth = 62;
    static constexpr int kLogoHeight = 44;

    explicit HomePage(HomePageArgs args, platform::Clock& clock = platform::SystemClock::instance(),
                      PeriodicTimerFactory timerFactory = {}, QWidget* parent = nullptr,
                      HomeShellEnvironment environment = {});
    ~HomePage() override;

    HomePageState& state() { return *m_state; }
    // The app state rebuilt: new values and setters, the same shell and history.
    void setArgs(HomePageArgs args);

    // Where the logo picture is looked for: beside the program's data, then beside the module.
    static QString logoAssetPath();

    // What is shown, for tests and the window-mode code.
    QWidget* pageBar() const { return m_bar; }
    QWidget* bodyWidget() const;
    // The eight pages, or null while the window shows none.
    QStackedWidget* pageStack() const { return m_pageStack; }
    // Null for a page not shown yet.
    QWidget* page(int index) const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The launcher's and the ToolBox window's own close also closes the windows they answer for.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Body { none, fill, dos, toolBox, pages };

    void refresh();
    // `newAppearance`: the DOS pages, drawn in the old one, are built anew.
    void refreshApp(bool newAppearance);
    void ensureBar();
    QWidget* buildHorizontalBar();
    void showBody(Body body);
    void discard(QPointer<QWidget>& widget);
    void ensurePages();
    void refreshPages();
    void replacePage(int index, QWidget* page);
    // The page of that index, new; null for no page.
    QWidget* buildPage(int index);
    QWidget* buildChatCenter();
    ChatCenterEnvironment chatCenterEnvironment() const;
    QWidget* buildHelp();

    HomePageState* m_state;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_bar;
    bool m_barVertical = false;
    // The Hot Keys button reads its label when built, so the bar follows the language.
    QString m_barLanguage;
    QWidget* m_body = nullptr;
    QStackedLayout* m_bodyStack = nullptr;
    Body m_shownBody = Body::none;
    QPointer<QWidget> m_fill;
    QPointer<QWidget> m_verticalPanel;
    QPointer<QWidget> m_verticalBorder;
    QPointer<QWidget> m_dos;
    bool m_dosShowsGuide = false;
    QPointer<QWidget> m_toolBox;
    QPointer<QWidget> m_app;
    // The appearance the ToolBox page and the DOS pages were drawn in: they take their colours
    // when built, so a new appearance builds them anew.
    QString m_builtAppearance;
    // The window whose close is watched (the launcher and the ToolBox window).
    QPointer<QWidget> m_closeWatched;
    QPointer<QStackedWidget> m_pageStack;
    std::array<QPointer<QWidget>, HomePages::count> m_pages{};
    int m_builtChatCenterKey = -1;
    // The Chat Center waits for the window's first frame (a window started on another page).
    bool m_chatCenterAfterFirstFrame = false;
    QString m_builtHelpIdentity;
};

}  // namespace vexa::app
