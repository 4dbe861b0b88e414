#pragma once

#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_web_surface.h"
#include "app/kit/periodic_timer.h"

#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QStackedLayout;

namespace vexa::app {

// What the table editor is given by the draft editor, again on every change of the editor.
struct VDraftTableEditorInputs {
    QString html;                         // the document the page loads when it reports ready
    std::optional<QString> baselineHtml;  // the document before table mode, given with it
    std::function<void(const QString& html, const QString& text, bool canUndo, bool canRedo)> onChanged;
    std::function<void(const QString& text)> onMessage;  // a transient notice
    std::function<void(QRgb color)> onCanvasBackground;  // the page changed the canvas colour
    QRgb backgroundColor = 0xFFD0D4D8;
    QRgb textColor = 0xFF000000;
    QString fontFamily = QStringLiteral("Segoe UI");
    double fontSize = 20;
};

// Where the table editor gets its web view, the clipboard and its timers; tests replace them.
struct VDraftTableEditorEnvironment {
    // A new web view for `parent`; throws StateError when there is no web engine. Empty: the
    // module vdraft_web.so.
    std::function<VDraftWebSurface*(QWidget* parent)> createSurface;
    // The HTML and text of a "copy" message onto the clipboard; empty: VDraftClipboard::write.
    std::function<QCoro::Task<bool>(QString html, QString text)> writeClipboard;
    PeriodicTimerFactory timers;  // empty: real timers
};

// The table editor's data and operations: the web view, the page's messages, the ready signal
// and the commands. One per shown table editor; its widget renders it.
class VDraftTableEditorState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kReadyTimeout{15};
    // How long after ready the editor waits for the page to say it has drawn the document.
    static constexpr std::chrono::seconds kPaintTimeout{3};
    static inline const QString kPagePath = QStringLiteral("assets/vdraft/editor.html");
    // The page's placeholder for the content security policy's nonce, new on every load.
    static inline const QString kNoncePlaceholder = QStringLiteral("VDRAFT_NONCE");
    static inline const QString kRuntimeMissing =
        QStringLiteral("Editable tables require Qt WebEngine. Your draft is retained.");
    static inline const QString kPageMissing =
        QStringLiteral("The table editor page is missing from the installation. Your draft is retained.");
    static inline const QString kTimedOut = QStringLiteral("Timed out after 15 seconds.");
    static inline const QString kCommandFailed = QStringLiteral("Table editor: ");
    static inline const QString kCopied = QStringLiteral("Vdraft copied with table formatting.");
    static inline const QString kCopyBusy = QStringLiteral("Clipboard busy; please copy again.");

    VDraftTableEditorState(VDraftTableEditorInputs inputs, VDraftTableEditorEnvironment environment,
                           QWidget* host);
    ~VDraftTableEditorState() override;

    // Makes the web view and loads the page; failures become the error text. Once.
    void initialize();
    // The control goes: late messages and completions do nothing from now on.
    void dispose();
    bool isShown() const { return m_shown; }

    // New inputs from a rebuild of the draft editor: the theme is sent again when the
    // background changed after the page was ready.
    void setInputs(VDraftTableEditorInputs inputs);
    const VDraftTableEditorInputs& inputs() const { return m_inputs; }

    // Waits for the page (at most kReadyTimeout), then runs vdraft[name](...arguments) in it.
    // A failure is shown as a notice and does not reach the caller.
    QCoro::Task<> command(QString name, QVariantList arguments = {});

    bool isLoaded() const { return m_loaded; }
    bool isReady() const { return m_ready; }
    // The page has drawn the document it was given (or did not say so within kPaintTimeout of
    // being ready): the editor may take the draft's place.
    bool hasPainted() const { return m_painted; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    VDraftWebSurface* surface() const { return m_surfaceWidget ? m_surface : nullptr; }

    // One message of the page, as JSON text.
    void handleMessage(const QString& json);

    // The scripts that the program runs in the page.
    static QString loadScript(const QString& html, const QString& baseline);
    static QString themeScript(QRgb background, QRgb text, const QString& fontFamily, double fontSize);
    static QString contrastScript(QRgb text);
    static QString commandScript(const QString& name, const QVariantList& arguments);

signals:
    // Show the state again.
    void changed();
    // The page became ready, or the control went: every waiting command may go on.
    void readySettled();

private:
    enum class Readiness { Ready, TimedOut, Failed };
    QCoro::Task<> start();
    QCoro::Task<Readiness> waitForReady();
    QCoro::Task<> onReady();
    QCoro::Task<> copy(QString html, QString text);
    QCoro::Task<> runScript(QString script);
    void runDetached(QString script);
    void fail(const QString& text);
    void notify(const QString& text);
    void markPainted();

    VDraftTableEditorInputs m_inputs;
    VDraftTableEditorEnvironment m_env;
    QPointer<QWidget> m_host;
    bool m_shown = true;
    bool m_started = false;
    bool m_loaded = false;
    bool m_ready = false;
    bool m_painted = false;
    std::unique_ptr<PeriodicTimer> m_paintTimer;
    bool m_themePending = false;
    std::optional<QString> m_errorText;
    VDraftWebSurface* m_surface = nullptr;
    QPointer<QWidget> m_surfaceWidget;
};

// The table editor of table mode: the error text, a progress indicator until the page is
// loaded, then the web view.
class VDraftTableEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kErrorMargin = 24;

    VDraftTableEditor(VDraftTableEditorInputs inputs, VDraftTableEditorEnvironment environment,
                      QWidget* parent = nullptr);
    ~VDraftTableEditor() override;

    VDraftTableEditorState& state() const { return *m_state; }

private:
    void rebuild();

    VDraftTableEditorState* m_state;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_progress = nullptr;
};

// The draft editor's table editor, wired to its state: inputs, callbacks and commands.
void addTableEditorHooks(ReadingViewDialogHooks& hooks, VDraftTableEditorEnvironment environment = {});

}  // namespace vexa::app
