#include "app/draft/vdraft_paste.h"

#include "app/draft/vdraft_html_export.h"
#include "app/draft/vdraft_text_field.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/font_names.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <exception>

namespace vexa::app {

namespace {

void scheduleSave(ReadingViewDialogState& state) {
    if (const auto& save = state.hooks().scheduleVDraftRecoverySave)
        save(state);
}

bool isBlank(QChar c) { return c.isSpace() || c == QChar::LineSeparator || c == QChar::ParagraphSeparator; }

// The attributes of an HTML character format that a paste keeps.
VviewTextFormat pastedFormat(const QTextCharFormat& html) {
    VviewTextFormat format;
    if (html.hasProperty(QTextFormat::FontWeight) && html.fontWeight() >= QFont::DemiBold)
        format.fontWeight = QFont::Bold;
    if (html.hasProperty(QTextFormat::FontItalic) && html.fontItalic())
        format.fontStyle = VviewFontStyle::Italic;
    // A colour the page wrote in a form the parser does not know (CSS variables) is no colour.
    auto colour = [&html](QTextFormat::Property property) -> std::optional<QRgb> {
        if (!html.hasProperty(property))
            return std::nullopt;
        const QBrush brush = html.brushProperty(property);
        if (brush.style() == Qt::NoBrush || !brush.color().isValid() || brush.color().alpha() == 0)
            return std::nullopt;
        return brush.color().rgba();
    };
    format.textColor = colour(QTextFormat::ForegroundBrush);
    format.backgroundColor = colour(QTextFormat::BackgroundBrush);
    return format;
}

// How far ahead in the plain text a character of the HTML's text is looked for before it
// counts as one the plain text lacks.
constexpr int kLookAhead = 8;

QWidget* hostWidget(ReadingViewDialogState& state) {
    if (QWidget* field = state.editorField())
        return field;
    return state.editorArea();
}

}  // namespace

QString VDraftPaste::preserveClipboardStructure(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

VDraftHtmlDefaults VDraftPaste::htmlDefaults(const ReadingViewDialogState& state) {
    return {state.defaultFontSize(), state.defaultFontFamily(), state.defaultTextColor(),
            state.defaultFontWeight(), state.defaultFontStyle()};
}

QString VDraftPaste::htmlRange(const ReadingViewDialogState& state, int start, int end) {
    return VDraftHtmlExport::htmlRange(state.controller(), htmlDefaults(state), start, end);
}

QList<VviewFormatRun> VDraftPaste::htmlFormatsForText(const QString& html, const QString& text) {
    QTextDocument document;
    document.setHtml(html);
    // The document's text with the formatted pieces of it.
    QString rendered;
    QList<VviewFormatRun> pieces;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            rendered += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int start = int(rendered.size());
            rendered += fragment.text();
            VviewTextFormat format = pastedFormat(fragment.charFormat());
            if (!format.isEmpty())
                pieces.append({start, int(rendered.size()), std::move(format)});
        }
    }
    if (pieces.isEmpty())
        return {};

    // Where each character of the document's text lies in the plain text (-1: nowhere).
    QList<int> at(rendered.size(), -1);
    const int n = int(rendered.size());
    const int m = int(text.size());
    int i = 0;
    int j = 0;
    while (i < n && j < m) {
        const QChar d = rendered[i];
        const QChar t = text[j];
        if (d == t || (isBlank(d) && isBlank(t))) {
            at[i++] = j++;
        } else if (isBlank(d)) {
            ++i;
        } else if (isBlank(t)) {
            ++j;
        } else {
            int found = -1;
            for (int k = j + 1; k < std::min(m, j + 1 + kLookAhead); ++k) {
                if (text[k] == d) {
                    found = k;
                    break;
                }
            }
            if (found >= 0)
                j = found;  // text the HTML does not show, such as list markers
            else
                ++i;  // the HTML shows what the plain text lacks
        }
    }

    QList<VviewFormatRun> runs;
    for (const VviewFormatRun& piece : pieces) {
        for (int k = piece.start; k < piece.end; ++k) {
            if (at[k] < 0)
                continue;
            VviewRichTextController::appendMerged(runs, {at[k], at[k] + 1, piece.format});
        }
    }
    return runs;
}

QCoro::Task<> VDraftPaste::paste(QPointer<ReadingViewDialogState> state, bool plain,
                                 VDraftPasteEnvironment environment) {
    if (!state)
        co_return;
    VDraftClipboardContent content;
    try {
        if (environment.read) {
            content = co_await environment.read();
        } else {
            const VDraftClipboard clipboard;
            content = co_await clipboard.read();
        }
    } catch (const std::exception& error) {
        if (state)
            state->showUrlMessage(kFailed + VDraftClipboard::failureText(error));
        co_return;
    }
    if (!state || !state->isShown())
        co_return;

    const QString& html = content.html;
    const QString& text = content.text;
    VviewRichTextController& controller = state->controller();
    const int length = int(controller.text().size());
    if (html.size() > kSizeLimit || text.size() > kSizeLimit) {
        state->showUrlMessage(kTooLarge);
        co_return;
    }

    if (state->tableMode()) {
        const QString command = plain ? QStringLiteral("insertText") : QStringLiteral("insert");
        const QVariantList arguments = plain ? QVariantList{text} : QVariantList{html, text};
        QCoro::Task<> inserting = state->richCommand(command, arguments);
        try {
            co_await inserting;
        } catch (const std::exception& error) {
            // The table page reports its own failures; nothing may cross the event loop.
            qWarning("Draft editor: table paste failed: %s", error.what());
        }
        co_return;
    }

    const VviewTextSelection selection = controller.selection();
    if (!plain && VDraftClipboard::containsTable(html, text)) {
        int a = length;
        int b = length;
        if (selection.isValid()) {
            a = std::clamp(selection.start(), 0, length);
            b = std::clamp(selection.end(), 0, length);
        }
        const QString table = html.isEmpty() ? VDraftClipboard::markdownHtml(text) : html;
        const QString baseline = htmlRange(*state, 0, length);
        const QString document = htmlRange(*state, 0, a) + table + htmlRange(*state, b, length);
        if (document.size() > kSizeLimit) {
            state->showUrlMessage(kTableTooLarge);
            co_return;
        }
        state->setTableHtml(document, baseline);
        co_return;
    }

    if (text.isEmpty())
        co_return;
    const QString inserted = preserveClipboardStructure(text);
    int a = length;
    int b = length;
    if (selection.isValid()) {
        a = std::clamp(selection.start(), 0, length);
        b = std::clamp(selection.end(), 0, length);
    }
    QString next = controller.text();
    next.replace(a, b - a, inserted);
    const int caret = a + int(inserted.size());
    // A formatted paste keeps the HTML's character formats over the typing format.
    QList<VviewFormatRun> formats;
    if (!plain && !html.isEmpty()) {
        formats = htmlFormatsForText(html, inserted);
        for (VviewFormatRun& run : formats) {
            run.start += a;
            run.end += a;
        }
    }
    // One step of the history that Undo takes back to the text and selection of this moment.
    state->runAsOneHistoryStep([&] {
        controller.setValue({next, VviewTextSelection::collapsed(caret), {-1, -1}}, formats);
    });
    scheduleSave(*state);
    emit state->focusEditorRequested();
    emit state->changed();
}

void VDraftPaste::selectAllVview(ReadingViewDialogState& state) {
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("selectAll"));
        return;
    }
    VviewRichTextController& controller = state.controller();
    controller.setSelection({0, int(controller.text().size())});
    emit state.focusEditorRequested();
    state.showUrlMessage(kAllSelected);
}

void VDraftPaste::copyAllVview(ReadingViewDialogState& state, const VDraftPasteEnvironment& environment) {
    if (state.tableMode()) {
        state.postRichCommand(QStringLiteral("copyAll"));
        return;
    }
    const QString& text = state.controller().text();
    if (environment.writeText)
        environment.writeText(text);
    else
        QGuiApplication::clipboard()->setText(text);
    emit state.focusEditorRequested();
    state.showUrlMessage(kCopied);
}

QMenu* VDraftPaste::vDraftClipboardToolbar(ReadingViewDialogState& state, QPoint globalPosition,
                                           VDraftPasteEnvironment environment) {
    auto* menu = new QMenu(hostWidget(state));
    menu->setObjectName(QStringLiteral("vdraft-context-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    VDraftTextField* field = state.editorField();
    if (field && field->textCursor().hasSelection()) {
        QAction* copy = menu->addAction(QStringLiteral("Copy"));
        copy->setObjectName(QStringLiteral("vdraft-context-copy"));
        QObject::connect(copy, &QAction::triggered, field, &QTextEdit::copy);
    }
    QAction* paste = menu->addAction(QStringLiteral("Paste"));
    paste->setObjectName(QStringLiteral("vdraft-context-paste"));
    QPointer<ReadingViewDialogState> self(&state);
    QObject::connect(paste, &QAction::triggered, menu, [menu, self, environment] {
        menu->close();
        if (self) [[maybe_unused]]
            QCoro::Task<> pasting = VDraftPaste::paste(self, false, environment);
    });
    menu->popup(globalPosition);
    return menu;
}

QString VDraftPaste::moreInfoText() {
    const QString text = QString::fromUtf8(
        "Text formatting\n"
        "• Font, Size, Style, and Text color format a selection or subsequent typing.\n"
        "Editable tables\n"
        "• Paste a table copied from a browser to edit its cells; use Table to add or delete rows and "
        "columns.\n"
        "• Copy All keeps the table as HTML and also supplies plain text; Paste Text removes formatting.\n"
        "• Rich documents are recovered when Vdraft opens again; the table mode needs the embedded web view, "
        "and "
        "writing suggestions stay in the ordinary text editor.\n"
        "• Merged cells keep their layout; adding or deleting rows and columns needs a table without merged "
        "cells.\n"
        "• Default text is %1, 20 pt Regular in Dark Black on a Gray background.\n"
        "• Regular and Regular Italic use weight 400; Bold and Bold Italic use weight 700 for a clear visual "
        "difference.\n"
        "• BG is one two-step menu: choose Block BG, Text BG, or Complete Canvas BG, then choose a color. "
        "Remove BG "
        "needs no color step.\n"
        "• Block BG covers whole selected visual rows without seams and keeps the text selectable; Text BG "
        "follows "
        "only the selected characters.\n"
        "• Complete Canvas BG changes the whole canvas and needs no selection.\n"
        "• Background controls the default text contrast: dark backgrounds automatically use White; light "
        "backgrounds automatically use Dark Black.\n"
        "• You may change Text color afterward. Text color never changes Background.\n"
        "• Black, Deep Green, and Deep Blue match the dark choices of Settings.\n"
        "• Select All plus Block BG covers all existing content; Complete Canvas BG is the direct shortcut.\n"
        "\n"
        "Portability\n"
        "• Paste keeps the paragraphs, line feeds, blank lines, bullets, Markdown table rows and Markdown "
        "characters "
        "of AI responses.\n"
        "• Copy All copies plain text.\n"
        "• Formatting is kept with the recovery data, and rich tables reopen in the rich-document editor.\n"
        "• The chosen background stays active while the window is open.\n"
        "\n"
        "Web pages\n"
        "• Load URL shows a web page's text; Open Original opens the page itself.\n"
        "\n"
        "PDF files\n"
        "• Open PDF shows the text of a PDF file.\n"
        "• The layout is simplified; use Open Original for the exact layout.\n"
        "• Scanned PDFs need OCR: open them in Acrobat or the default PDF application.\n"
        "\n"
        "Writing behavior\n"
        "• Open Image displays local PNG, JPG, and JPEG files near the current Vdraft cursor while keeping "
        "the text "
        "visible. The original image is not changed.\n"
        "\n"
        "• Enter always creates a new line in Vdraft. It does not send text to AI.\n"
        "• Smart Input supports Off, General, and General + Personal. General is the default.\n"
        "• Tab accepts the highlighted suggestion; Esc dismisses suggestions.\n"
        "• Use Review for another grammar or clarity pass.\n"
        "\n"
        "For cropping, image grids, video aspect ratios, and markup, open Quick Markup (Vmarkup) from "
        "ToolBox.");
    // The family the desktop draws for the draft's default font, which the draft names "Segoe UI".
    return text.arg(drawnFontFamily(VDraftHtmlDefaults{}.fontFamily));
}

QCoro::Task<> VDraftPaste::showVviewMoreInfo(QPointer<ReadingViewDialogState> state) {
    if (!state || !state->isShown())
        co_return;
    auto* text = new QLabel(moreInfoText());
    text->setObjectName(QStringLiteral("vdraft-more-info-text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("vdraft-more-info-scroll"));
    scroll->setWidget(text);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(560);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("vdraft-more-info-close"));
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(kMoreInfoTitle);
    options.content = scroll;
    options.actions = {close};
    QPointer<DraggableDialog> dialog = new DraggableDialog(hostWidget(*state), options);
    dialog->setObjectName(QStringLiteral("vdraft-more-info"));
    dialog->setWindowTitle(kMoreInfoTitle);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(close, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    dialog->open();
    co_await dialogFinished(dialog);
}

void addPasteHooks(ReadingViewDialogHooks& hooks, VDraftPasteEnvironment environment) {
    hooks.paste = [environment](ReadingViewDialogState& state, bool plain) {
        [[maybe_unused]] QCoro::Task<> pasting = VDraftPaste::paste(&state, plain, environment);
    };
    hooks.selectAllVview = &VDraftPaste::selectAllVview;
    hooks.copyAllVview = [environment](ReadingViewDialogState& state) {
        VDraftPaste::copyAllVview(state, environment);
    };
    hooks.contextMenu = [environment](ReadingViewDialogState& state, QPoint globalPosition) {
        VDraftPaste::vDraftClipboardToolbar(state, globalPosition, environment);
    };
    hooks.showVviewMoreInfo = [](ReadingViewDialogState& state) {
        [[maybe_unused]] QCoro::Task<> showing = VDraftPaste::showVviewMoreInfo(&state);
    };
}

}  // namespace vexa::app
