#pragma once

#include "app/draft/vview_rich_text.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/periodic_timer.h"
#include "app/kit/preference_keys.h"
#include "platform/clock.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include "app/draft/vdraft_text_field.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace vexa::app {

class ReadingViewDialogState;

// What the draft editor is given, in its order.
struct ReadingViewDialogArgs {
    QString text;  // the initial text; kNothingToDisplay counts as empty
    QString language;
    bool writingAssist = false;
    std::optional<QString> homePath;  // the project folder
};

// The operations behind the toolbar and the editor that the editor's other concerns
// (formatting, clipboard, images, history and recovery, writing assistance, table editor)
// provide. An absent hook does nothing.
struct ReadingViewDialogHooks {
    using Action = std::function<void(ReadingViewDialogState&)>;
    using Builder = std::function<QWidget*(ReadingViewDialogState&, QWidget* parent)>;

    // Formatting menus, each opened at its own anchor.
    Action fontFamilyMenu;
    Action fontSizeMenu;
    Action textStyleMenu;
    Action colorMenu;
    Action backgroundMenu;
    // Enter in the Size box, with the box's text.
    std::function<void(ReadingViewDialogState&, const QString&)> applyFontSize;
    // The application paste; `plain` for "Paste Text".
    std::function<void(ReadingViewDialogState&, bool plain)> paste;
    Action openImage;
    Action undoVview;
    Action redoVview;
    Action selectAllVview;
    Action copyAllVview;
    Action showVviewMoreInfo;
    // History and recovery: called on every change of the text value, to restore the draft at
    // start-up, and to save it (lifecycle and tear-down).
    Action trackVviewHistory;
    Action scheduleVDraftRecoverySave;
    Action restoreVDraftRecovery;
    Action saveVDraftRecovery;
    // Writing assistance: wired at start-up and unwired at tear-down, only when it is on.
    Action startWritingAssist;
    Action stopWritingAssist;
    // The writing-assistance row below the editor (only when it is on).
    Builder writingAssistRow;
    // The table editor that fills the editor area in table mode. It registers itself with
    // ReadingViewDialogState::setTableEditorCommand.
    Builder tableEditor;
    // The text field's context menu at a global position; absent: the field's own.
    std::function<void(ReadingViewDialogState&, QPoint globalPosition)> contextMenu;
};

// One entry of a toolbar menu; one with neither label nor value is a divider.
struct VDraftMenuEntry {
    QString label;
    QString value;
    std::optional<QFont> font{};  // the label's own look (font families, text styles)
    QIcon icon{};                 // a colour swatch
};

// Where a toolbar menu opens: distances from the overlay's left, top, right and bottom edges.
struct VDraftMenuPosition {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const VDraftMenuPosition&) const = default;
};

// Shows a toolbar menu at a position of `overlay` with the toolbar's font scale and returns
// the chosen entry's value, or nothing when it is dismissed.
using VDraftMenuRunner = std::function<std::optional<QString>(
    QWidget* overlay, const QList<VDraftMenuEntry>& entries, VDraftMenuPosition position, double scale)>;

// What the window takes from its surroundings besides its arguments; tests inject them.
struct ReadingViewDialogEnvironment {
    PeriodicTimerFactory timers;  // empty: real timers
    ReadingViewDialogHooks hooks;
    VDraftMenuRunner menuRunner;       // empty: a popup menu
    platform::Clock* clock = nullptr;  // the time of the user's changes; none: the system's
    // Where the draft's saves and reads run: the file-work queue's workers, so that a window
    // hanging on the draft's lock never holds this one (tests: the caller's thread).
    FileWork fileWork = FileWork::OnWorkerThread;

    // Real timers and the editor's real operations (vdraft_hooks.h).
    static ReadingViewDialogEnvironment standard();
};

// The draft editor's data and operations, testable without painting. The widget renders it
// and forwards input; `changed` asks it to show the state again.
class ReadingViewDialogState : public QObject {
    Q_OBJECT
public:
    static inline const QString kNothingToDisplay = QStringLiteral("Nothing to display yet.");
    static constexpr std::chrono::milliseconds kUiSettingsInterval{1000};
    static constexpr double kToolbarTextSize = 12.5;
    static constexpr double kToolbarHeight = 32;
    static constexpr VDraftMenuPosition kFallbackMenuPosition{20, 80, 20, 20};

    // Anchor names of the menu controls.
    static inline const QString fontFamilyAnchor = QStringLiteral("fontFamilyAnchor");
    static inline const QString fontSizeAnchor = QStringLiteral("fontSizeAnchor");
    static inline const QString textStyleAnchor = QStringLiteral("textStyleAnchor");
    static inline const QString textColorAnchor = QStringLiteral("textColorAnchor");
    static inline const QString backgroundAnchor = QStringLiteral("backgroundAnchor");
    static inline const QString tableAnchor = QStringLiteral("tableAnchor");

    // Runs the start-up up to the controller and its listeners: the first settings read, the
    // settings timer, the controller with the opening text. attachEditor finishes it.
    ReadingViewDialogState(ReadingViewDialogArgs args, ReadingViewDialogEnvironment environment,
                           QObject* parent = nullptr);
    ~ReadingViewDialogState() override;

    // The editor's widgets are built: remembers the text field and the editor area (what the
    // caret geometry, the image layers and the writing assistance use), then starts the draft's
    // recovery without waiting and, when it is on, wires the writing assistance. Once only.
    void attachEditor(VDraftTextField* field, QWidget* editorArea);
    VDraftTextField* editorField() const { return m_editorField; }
    QWidget* editorArea() const { return m_editorArea; }

    // The tear-down; later calls do nothing.
    void dispose();
    bool isShown() const { return m_shown; }
    // True from the start of the tear-down: what runs then is the window's last chance.
    bool isClosing() const { return m_closing; }

    const ReadingViewDialogArgs& args() const { return m_args; }
    void setArgs(ReadingViewDialogArgs args);
    ReadingViewDialogHooks& hooks() { return m_env.hooks; }
    platform::Clock& clock() const { return m_env.clock ? *m_env.clock : platform::SystemClock::instance(); }
    FileWork fileWork() const { return m_env.fileWork; }
    // Makes the editor's timers (real ones unless the environment gives others).
    std::unique_ptr<PeriodicTimer> makeTimer() const;

    VviewRichTextController& controller() { return *m_controller; }
    const VviewRichTextController& controller() const { return *m_controller; }

    // The default look and the backgrounds; setting one shows the state again.
    double defaultFontSize() const { return m_defaultFontSize; }
    const QString& defaultFontFamily() const { return m_defaultFontFamily; }
    QRgb defaultTextColor() const { return m_defaultTextColor; }
    QFont::Weight defaultFontWeight() const { return m_defaultFontWeight; }
    VviewFontStyle defaultFontStyle() const { return m_defaultFontStyle; }
    QRgb canvasColor() const { return m_canvasColor; }
    QRgb backgroundMenuColor() const { return m_backgroundMenuColor; }
    const QString& backgroundMode() const { return m_backgroundMode; }
    const QString& fontSizeText() const { return m_fontSizeText; }
    void setDefaultFontSize(double size);
    void setDefaultFontFamily(const QString& family);
    void setDefaultTextColor(QRgb color);
    void setDefaultFontWeight(QFont::Weight weight);
    void setDefaultFontStyle(VviewFontStyle style);
    void setCanvasColor(QRgb color);
    void setBackgroundMenuColor(QRgb color);
    void setBackgroundMode(const QString& mode);
    void setFontSizeText(const QString& text);
    // The default look as a format, without backgrounds.
    VviewTextFormat defaultFormat() const;
    // The Size box's text for a size: whole numbers without a decimal, others with one.
    static QString fontSizeLabel(double size);
    // The defaults, the typing format and the canvas colour as they are now, and putting them
    // back (Undo and Redo).
    VviewDraftLook currentLook() const;
    void restoreLook(const VviewDraftLook& look);
    // The base style of the text field and of the block background bars.
    VviewBaseTextStyle baseTextStyle() const;
    // The text style button's label: "Regular", "Regular Italic", "Bold" or "Bold Italic".
    QString textStyleLabel() const;
    // The BG button's tooltip for the current background mode.
    QString backgroundModeTooltip() const;

    // Table mode: present from the first table document until the window closes.
    const std::optional<QString>& tableHtml() const { return m_tableHtml; }
    bool tableMode() const { return m_tableHtml.has_value(); }
    const std::optional<QString>& tableBaselineHtml() const { return m_tableBaselineHtml; }
    // Enters table mode (or replaces the document); `baseline` is the document as HTML before.
    void setTableHtml(const QString& html, const std::optional<QString>& baseline = std::nullopt);
    // A new baseline for a document already in table mode (the recovery's Append or Replace).
    void setTableBaselineHtml(const std::optional<QString>& baseline) { m_tableBaselineHtml = baseline; }
    // Whether the table editor has the document (or has failed, and says so): until then the
    // text field keeps showing the draft, since the web engine may take seconds to start.
    bool tableEditorSettled() const { return m_tableEditorSettled; }
    void setTableEditorSettled(bool settled);
    bool tableCanUndo() const { return m_tableCanUndo; }
    bool tableCanRedo() const { return m_tableCanRedo; }
    // The mounted table editor's command operation; an empty function when it goes.
    using TableCommand = std::function<QCoro::Task<>(const QString& name, const QVariantList& arguments)>;
    void setTableEditorCommand(TableCommand command) { m_tableCommand = std::move(command); }
    // Forwards a command to the table editor and completes when it has run; does nothing
    // while no table editor is mounted.
    QCoro::Task<> richCommand(QString name, QVariantList arguments = {});
    // richCommand without waiting for it: its failure ends in the log.
    void postRichCommand(QString name, QVariantList arguments = {});
    // The table editor's change callback.
    void richChanged(const QString& html, const QString& plainText, bool canUndo, bool canRedo);

    // History: the stacks of earlier and undone steps, oldest first. Each step keeps the
    // stretch of text that differs from the value above it (the current one for the top), the
    // selection and the formatting.
    static constexpr int kHistoryLimit = 100;
    QList<VviewHistoryStep>& undoStack() { return m_undoStack; }
    QList<VviewHistoryStep>& redoStack() { return m_redoStack; }
    // The value as of the last step: the next step goes back to it.
    VviewTextValue lastHistoryValue() const;
    // The controller's value and runs as they are now.
    VviewHistoryEntry currentHistoryEntry() const;
    // The controller's value and runs as they are now become the last step's.
    void markHistory();
    // Whether the text or the formatting changed since the last step.
    bool changedSinceHistoryMark() const;
    // The way back from the current value to the last step's; none when the text changed more
    // than once since, so that the way back is not known.
    std::optional<VviewHistoryStep> stepBackToHistoryMark() const;
    // One step that changed `before`, with `look`, into what the editor holds now: the way back
    // to it goes onto the undo stack, which keeps the latest kHistoryLimit, Redo is cleared and
    // the current value and runs become the last step.
    void recordHistoryStep(const VviewHistoryEntry& before, const VviewDraftLook& look);
    void recordHistoryStep(VviewHistoryStep back);
    // Runs `command` (a paste, a background command) as one step, or as none when it changes
    // neither the text, the runs nor the look: Undo puts back all of them and the selection
    // from before it.
    void runAsOneHistoryStep(const std::function<void()>& command);
    // The text changed without a step (the recovery's restore, the table editor's report): the
    // top steps, which lead from the text as it was, are given their whole texts.
    void noteTextChangedOutsideHistory();
    // Set while Undo or Redo puts a step back.
    bool steppingHistory() const { return m_steppingHistory; }
    void setSteppingHistory(bool stepping) { m_steppingHistory = stepping; }
    // Set while a value that must not become a history step is being applied.
    bool applyingHistory() const { return m_applyingHistory; }
    void setApplyingHistory(bool applying) { m_applyingHistory = applying; }
    // Whether Undo and Redo are enabled: the local history in plain mode, the table
    // editor's flags in table mode.
    bool canUndo() const;
    bool canRedo() const;

    // Toolbar font scale: absent until the first settings read.
    const std::optional<double>& toolbarFontScale() const { return m_toolbarFontScale; }
    // Re-reads the shared font scale (the file, else the clamped preference) into
    // toolbarFontScale; skipped while one runs, a failed read keeps the old value.
    void refreshVDraftUiSettings();
    bool uiSettingsBusy() const { return m_uiSettingsBusy; }
    double vDraftToolbarTextScale() const { return m_toolbarFontScale.value_or(1.0); }
    double vDraftToolbarHeight() const { return kToolbarHeight * vDraftToolbarTextScale(); }

    // Toolbar menus. Controls register their anchors; the overlay is the window.
    void setMenuOverlay(QWidget* overlay) { m_overlay = overlay; }
    void setAnchor(const QString& name, QWidget* control) { m_anchors.insert(name, control); }
    VDraftMenuPosition vviewMenuPosition(const QString& anchor) const;
    std::optional<QString> showVDraftToolbarMenu(const QList<VDraftMenuEntry>& entries,
                                                 VDraftMenuPosition position);
    static QList<VDraftMenuEntry> tableMenuEntries();
    // The Table button: the table menu; the chosen value goes to the table editor.
    void tableMenu();

    // Toolbar actions.
    void clearAll();

    // Shows a transient notice at the bottom of the window, while the state is shown.
    void showUrlMessage(const QString& text);
    // Shows the state again while block background runs exist (edits and scrolling move them).
    void refreshBlockBackgrounds();

signals:
    // Show the state again.
    void changed();
    // The toolbar's font scale changed.
    void toolbarScaleChanged();
    void noticeRequested(const QString& text);
    // The text field should take the focus.
    void focusEditorRequested();

private:
    void onControllerChanged();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void run(const ReadingViewDialogHooks::Action& hook);

    ReadingViewDialogArgs m_args;
    ReadingViewDialogEnvironment m_env;
    bool m_shown = true;
    bool m_closing = false;
    VviewRichTextController* m_controller = nullptr;

    double m_defaultFontSize = 20;
    QString m_defaultFontFamily = QStringLiteral("Segoe UI");
    QRgb m_defaultTextColor = 0xFF000000;
    QFont::Weight m_defaultFontWeight = QFont::Normal;
    VviewFontStyle m_defaultFontStyle = VviewFontStyle::Normal;
    QRgb m_canvasColor = 0xFFD0D4D8;
    QRgb m_backgroundMenuColor = 0xFFD0D4D8;
    QString m_backgroundMode = QStringLiteral("block");
    QString m_fontSizeText = QStringLiteral("20");

    std::optional<QString> m_tableHtml;
    std::optional<QString> m_tableBaselineHtml;
    bool m_tableCanUndo = false;
    bool m_tableCanRedo = false;
    bool m_tableEditorSettled = false;
    TableCommand m_tableCommand;

    QList<VviewHistoryStep> m_undoStack;
    QList<VviewHistoryStep> m_redoStack;
    // The last step's value and runs; its text is the controller's as of m_historyRevision.
    quint64 m_historyRevision = 0;
    VviewTextSelection m_historySelection;
    TextRange m_historyComposing{-1, -1};
    QList<VviewFormatRun> m_historyRuns;
    bool m_applyingHistory = false;
    bool m_steppingHistory = false;

    std::optional<double> m_toolbarFontScale;
    bool m_uiSettingsBusy = false;
    std::unique_ptr<PeriodicTimer> m_uiSettingsTimer;

    QPointer<VDraftTextField> m_editorField;
    QPointer<QWidget> m_editorArea;
    bool m_attached = false;
    QPointer<QWidget> m_overlay;
    QHash<QString, QPointer<QWidget>> m_anchors;
};

// The draft editor window "Vdraft": the toolbar row, a divider, the editor area and, with the
// writing assistance on, its row. Shown over the home shell by showReadingViewRoute, or as the
// whole content of a `vdraft` ToolBox app window.
class ReadingViewDialog : public QWidget {
    Q_OBJECT
public:
    // The band at the top of the window that the editor leaves free.
    static constexpr int kTopBand = 58;
    static constexpr int kEditorInset = 18;
    static constexpr int kControlSpacing = 3;
    static constexpr int kLineSpacing = 4;
    static inline const QString kHint = QStringLiteral("Paste text here from any application or website…");
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};

    explicit ReadingViewDialog(
        ReadingViewDialogArgs args, QWidget* parent = nullptr,
        ReadingViewDialogEnvironment environment = ReadingViewDialogEnvironment::standard());
    ~ReadingViewDialog() override;

    const ReadingViewDialogArgs& args() const { return m_state->args(); }
    void setArgs(ReadingViewDialogArgs args);
    ReadingViewDialogState& state() const { return *m_state; }

    VDraftTextField* textField() const { return m_field; }
    // The toolbar control for an object name (tests, and the editor's other concerns).
    QWidget* toolbarControl(const QString& objectName) const;
    // The close label in `language`.
    static QString closeLabel(const QString& language);
    // The wrapped toolbar block's highest height for a window `height` pixels high.
    static int toolbarMaximumHeight(int height);

signals:
    // The Close button where the editor is not on a route: the host closes its screen.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape closes the editor as its Close button does, and goes no further: it never
    // closes a window or dialog around the editor.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildToolbar();
    void buildFormattingControls();
    void buildFontSizeBox();
    void buildEditingButtons();
    // A button at the end of the wrapping block, registered as a control (and an anchor when given).
    QToolButton* addToolbarButton(const QString& name, const QString& text, std::function<void()> action,
                                  const QString& anchor = {});
    QToolButton* addSwatchButton(const QString& name, const QString& word,
                                 ReadingViewDialogHooks::Action ReadingViewDialogHooks::*menu,
                                 const QString& anchor);
    std::function<void()> hookAction(ReadingViewDialogHooks::Action ReadingViewDialogHooks::*member);
    void buildEditorArea();
    void refresh();
    void applyToolbarScale();
    void applyFieldStyle();
    void applyHintColour();
    void fitToolbar();
    void closeEditor();
    // Table mode: makes the table editor, and puts it in the field's place once it has the document.
    void showTableEditor();
    // The text field in plain mode, the table editor in table mode.
    void focusEditor();
    void showNotice(const QString& text);
    void placeNotice();

    ReadingViewDialogState* m_state;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_toolbarRow = nullptr;
    QScrollArea* m_toolbarScroll = nullptr;
    QWidget* m_toolbarFlow = nullptr;
    QToolButton* m_closeButton = nullptr;
    QWidget* m_editorArea = nullptr;
    QWidget* m_canvas = nullptr;
    VDraftTextField* m_field = nullptr;
    QPointer<QWidget> m_tableEditor;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
    QHash<QString, QWidget*> m_controls;
};

}  // namespace vexa::app
