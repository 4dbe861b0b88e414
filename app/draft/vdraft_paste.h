#pragma once

#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_clipboard.h"
#include "app/draft/vdraft_html_export.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QMenu;

namespace vexa::app {

// Where the paste and the clipboard commands reach the clipboard; tests replace them.
struct VDraftPasteEnvironment {
    // The native clipboard's HTML and text together; empty: VDraftClipboard::read.
    std::function<QCoro::Task<VDraftClipboardContent>()> read;
    // Plain text onto the system clipboard; empty: the application clipboard.
    std::function<void(const QString&)> writeText;
};

// The draft editor's own paste, which routes clipboard content into the table editor, into a
// new table document or into the text, and its other clipboard commands.
class VDraftPaste {
public:
    // Pasted HTML, pasted text and a table document built by a paste may be this long.
    static constexpr qsizetype kSizeLimit = 1'000'000;
    static inline const QString kFailed = QStringLiteral("Paste failed: ");
    static inline const QString kTooLarge = QStringLiteral("Paste is too large (1 MB limit).");
    static inline const QString kTableTooLarge =
        QStringLiteral("Document exceeds the 1 MB editable-table limit.");
    static inline const QString kAllSelected = QStringLiteral("All Vdraft text selected.");
    static inline const QString kCopied = QStringLiteral("Vdraft text copied.");
    static inline const QString kMoreInfoTitle = QStringLiteral("Vdraft — More Info");

    // Every CR LF, then every remaining CR, becomes one LF.
    static QString preserveClipboardStructure(QString text);

    // The editor's default look as the HTML export fills it in.
    static VDraftHtmlDefaults htmlDefaults(const ReadingViewDialogState& state);
    static QString htmlRange(const ReadingViewDialogState& state, int start, int end);

    // The character formats of `html` (bold, italic, text and background colours) laid onto
    // `text`, the same content as the clipboard's plain text: characters are matched in order,
    // white space and characters only one side has are passed over. Sizes and families stay
    // the editor's, so a pasted page does not change the draft's look.
    static QList<VviewFormatRun> htmlFormatsForText(const QString& html, const QString& text);

    // The application paste: `plain` for "Paste Text". Notices go through the state.
    static QCoro::Task<> paste(QPointer<ReadingViewDialogState> state, bool plain,
                               VDraftPasteEnvironment environment);
    static void selectAllVview(ReadingViewDialogState& state);
    static void copyAllVview(ReadingViewDialogState& state, const VDraftPasteEnvironment& environment);
    // The text field's plain context menu: "Copy" while text is selected, then "Paste".
    static QMenu* vDraftClipboardToolbar(ReadingViewDialogState& state, QPoint globalPosition,
                                         VDraftPasteEnvironment environment);
    // The help dialog of "More…"; completes when it closes.
    static QCoro::Task<> showVviewMoreInfo(QPointer<ReadingViewDialogState> state);
    static QString moreInfoText();
};

// Fills the paste, Select All, Copy All, the context menu and More….
void addPasteHooks(ReadingViewDialogHooks& hooks, VDraftPasteEnvironment environment = {});

}  // namespace vexa::app
