#pragma once

#include "app/kit/window_presentation_service.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QString>

#include <functional>

class QWidget;

namespace vexa::app {

// What the ToolBox page needs of the home shell and of its other components.
struct ToolBoxPageHooks {
    // Brings forward or starts the window process of a ToolBox app ("dos", "vdraft",
    // "vmarkup"); the shell's `openToolBoxChildWindow`, not awaited.
    std::function<void(const QString& appId)> openToolBoxChildWindow;
    // The Clean Background request of the ToolBox window (`openCleanBackground`), not awaited.
    std::function<void()> openCleanBackground;
    // The Hot Keys reference (`showHotKeysReference`), not awaited.
    std::function<void()> showHotKeysReference;
    // Tells the user why an outside tool did not open.
    std::function<void(const QString& text)> showNotice;
};

// One card of the ToolBox page: a list tile with a leading icon (a Material icon name), the
// title, the subtitle and a trailing chevron (or an open-in-new-window arrow for outside tools).
class ToolBoxCard : public QPushButton {
    Q_OBJECT
public:
    enum class Trailing { chevron, openInNewWindow };

    ToolBoxCard(const QString& leadingIcon, const QString& title, const QString& subtitle, Trailing trailing,
                QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    Trailing trailing() const { return m_trailing; }
    // The trailing mark drawn as a picture (it keeps its text stand-in without one). A chevron
    // points the way the card's row reads: to the left in a right-to-left language.
    void setTrailingPicture(const QPixmap& picture);

protected:
    void changeEvent(QEvent* event) override;

private:
    void pointTrailing();

    QString m_title;
    QString m_subtitle;
    Trailing m_trailing;
    QPixmap m_trailingPicture;
};

// The first page of the ToolBox window: a menu of cards for the three ToolBox apps, Clean
// Background, three outside drawing and capture tools and the Hot Key Tools. Its texts are
// English in every UI language. It holds no state of its own.
class ToolBoxPage : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;

    ToolBoxPage(ToolBoxPageHooks hooks, WindowPresentationService& windowService, QObject* parent = nullptr);

    // Card actions, each run on a tap and none awaited. An outside tool that does not start
    // shows a notice that says what is missing.
    void showDosMode();
    void openCleanBackground();
    void showToolboxReadingView();
    void showToolboxMarkup();
    QCoro::Task<> openSnippingTool();
    void openPaint();
    void openGoogleDrawings();
    void showHotKeysReference();

    // The page: a scrolling column at most 720 wide, aligned to the top left.
    QWidget* toolBoxPage(QWidget* parent);

private:
    void notifyUnlessStarted(const platform::Outcome& outcome, const QString& fallback);

    ToolBoxPageHooks m_hooks;
    WindowPresentationService& m_windowService;
};

}  // namespace vexa::app
