#pragma once

#include "app/markup/quick_markup_dialog_state.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QFrame;

namespace vexa::app {

class MarkupWorkspaceView;
class OneClickPopupMenuButton;

struct QuickMarkupDialogArgs {
    QString language;
};

// The image markup editor: header bar, toolbar of chips, trim banner and the workspace. The
// whole content of a `vmarkup` ToolBox app window, or of an app route over the home shell.
class QuickMarkupDialog : public QWidget {
    Q_OBJECT
public:
    // Room left at the top of the window for the home shell's page bar when the editor is
    // shown over it.
    static constexpr int kPageBarBand = 58;

    explicit QuickMarkupDialog(QuickMarkupDialogArgs args, QWidget* parent = nullptr);
    ~QuickMarkupDialog() override;

    const QuickMarkupDialogArgs& args() const { return m_args; }
    void setArgs(QuickMarkupDialogArgs args);

    QuickMarkupDialogState& state() { return *m_state; }
    // The chip of the toolbar.
    OneClickPopupMenuButton* chip(MarkupChip chip) const { return m_chips.value(chip); }
    QPushButton* closeButton() const { return m_close; }
    MarkupWorkspaceView* workspace() const { return m_workspace; }
    QLabel* noticeLabel() const { return m_notice; }
    QWidget* trimBanner() const { return m_trimBanner; }

    // The translated Close label.
    static QString closeLabel(const QString& language);

    // For an editor that is its window's only page: closing the window (its frame's button
    // included) asks before unsaved work is lost, as Close does.
    void guardWindowClose();

signals:
    // The editor asks to leave (after Close and its prompt); a route hosting it is popped.
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildToolbar();
    QWidget* buildWorkspaceFrame();
    void refresh();
    void showNotice(const QString& text, std::chrono::milliseconds duration);
    void placeNotice();
    void pop();
    // True when a close of the window must wait for the close question, which it then asks.
    bool holdWindowClose();
    void watchWindowClose();
    // Header icons in the ink of the appearance in force.
    void tintHeaderIcons();
    // The hooks' dialogs.
    QCoro::Task<std::optional<QRgb>> askCustomCanvasColor();
    QCoro::Task<MarkupCloseChoice> askClose();
    // "Cancel", "Don't Save" or "Save" before work that may not have been saved is lost.
    QCoro::Task<MarkupCloseChoice> askSaveFirst(QString objectName, QString title, QString text);
    QCoro::Task<bool> askClearAll();

    QuickMarkupDialogArgs m_args;
    QuickMarkupDialogState* m_state;
    QList<QPushButton*> m_headerButtons;
    QPushButton* m_divider = nullptr;
    QPushButton* m_fitFill = nullptr;
    QPushButton* m_close = nullptr;
    QHash<MarkupChip, OneClickPopupMenuButton*> m_chips;
    QHash<MarkupChip, QLabel*> m_chipTexts;
    QWidget* m_trimBanner = nullptr;
    QLabel* m_trimText = nullptr;
    QFrame* m_workspaceFrame = nullptr;
    MarkupWorkspaceView* m_workspace = nullptr;
    QPushButton* m_done = nullptr;
    QLabel* m_notice = nullptr;
    QTimer m_noticeTimer;
    QLabel* m_titleIcon = nullptr;
    QHash<QPushButton*, QString> m_headerIcons;  // each header button's icon name
    bool m_guardsWindowClose = false;
    QPointer<QWidget> m_guardedWindow;
    bool m_closeAsking = false;
};

}  // namespace vexa::app
