#pragma once

#include "app/kit/window_switches.h"
#include "app/main/vexa_app_state.h"
#include "app/shell/home_page_state.h"
#include "platform/clock.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace vexa::app {

class HomePage;

// The root control of a window process: the window switches it was started with, and the
// app state it renders. What it shows follows the state: a loading indicator, the reason
// a load failed with a way on, the first-run project set-up, or the home view.
class VexaApp : public QWidget {
    Q_OBJECT
public:
    static inline const QString kApplicationTitle = QStringLiteral("VexaAI: The AI-Powered Work Center");
    static inline const QString kObjectName = QStringLiteral("vexa-app");
    static constexpr int kNoticeMs = 4000;

    enum class View { loading, loadError, projectSetup, home };

    // Starts loading at once unless `autoLoad` is false (tests then call initState).
    explicit VexaApp(WindowSwitches switches, platform::Clock& clock = platform::SystemClock::instance(),
                     QWidget* parent = nullptr, bool autoLoad = true, PeriodicTimerFactory timerFactory = {});
    ~VexaApp() override;

    // The four window-switch values, fixed for the life of the process.
    int contentPage() const { return m_switches.contentPage; }
    bool isChildWindow() const { return m_switches.isChildWindow; }
    bool openToolbox() const { return m_switches.openToolbox; }
    const std::optional<QString>& toolboxChild() const { return m_switches.toolboxChild; }
    const WindowSwitches& switches() const { return m_switches; }

    VexaAppState& state() { return *m_state; }
    View view() const { return m_view; }
    QWidget* currentView() const { return m_current; }
    // The home shell while the home view shows; null otherwise.
    HomePage* homePage() const;
    // The transient notice line (hidden when there is none).
    QLabel* noticeLabel() const { return m_notice; }

    // Picks the folder for "Choose Another Project…" on the load-failure view; the native
    // folder dialog by default.
    using FolderChooser = std::function<QString(QWidget* parent)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void showNotice(const QString& text,
                    std::chrono::milliseconds duration = std::chrono::milliseconds(kNoticeMs));
    void placeNotice();
    QWidget* buildLoadingView();
    QWidget* buildLoadErrorView();
    QWidget* buildProjectSetupView();
    QWidget* buildHomeView();
    HomePageArgs homePageArgs();
    void showView(View view, QWidget* widget);
    void refreshHomeView();
    void refreshLoadErrorView();

    WindowSwitches m_switches;
    VexaAppState* m_state;
    QStackedLayout* m_stack = nullptr;
    View m_view = View::loading;
    QPointer<QWidget> m_current;
    QLabel* m_notice = nullptr;
    QTimer m_noticeTimer;
    FolderChooser m_chooseFolder;
    PeriodicTimerFactory m_timerFactory;
    // Parts of the views that follow the state without being rebuilt.
    QPointer<QLabel> m_errorReason;
    QPointer<HomePage> m_home;
};

}  // namespace vexa::app
