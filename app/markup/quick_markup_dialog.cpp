#include "app/markup/quick_markup_dialog.h"

#include "app/kit/app_language.h"
#include "app/markup/crop_dialog.h"
#include "app/markup/markup_choice_dialog.h"
#include "app/markup/markup_painter.h"
#include "app/markup/markup_workspace_view.h"
#include "app/markup/merge_dialog.h"
#include "app/markup/one_click_popup_menu_button.h"
#include "app/markup/text_entry_dialog.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/material_icons.h"
#include "app/ui/reading_view_route.h"
#include "app/ui/vexa_theme.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

constexpr int kButtonHeight = 44;
constexpr QRgb kChipSelected = 0xFFFFE3A3;
constexpr QRgb kInk = 0xFF22252A;
// The "Done" button of a text adjustment at the user's own scale 1.
constexpr QSize kDoneSize(64, 30);

QIcon markupIcon(const QString& name) {
    return MaterialIcons::shared().icon(name, 18, QColor::fromRgba(kInk), MaterialIcons::Form::outline);
}

QPixmap dotPixmap(QRgb color) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xFF9E9E9E), 1));
    if (qAlpha(color) == 0) {
        painter.drawRect(QRectF(0.5, 0.5, 11, 11));
        painter.drawLine(QPointF(6, 0.5), QPointF(6, 11.5));
        painter.drawLine(QPointF(0.5, 6), QPointF(11.5, 6));
    } else {
        painter.setBrush(QColor::fromRgba(color));
        painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    }
    return pixmap;
}

QPushButton* headerButton(const QString& objectName, const QString& text, const QString& icon, QSize size,
                          QWidget* parent) {
    auto* button = new QPushButton(markupIcon(icon), text, parent);
    button->setObjectName(objectName);
    button->setFixedSize(size);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QScrollArea* sidewaysScroller(QWidget* content, const QString& objectName, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(content);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

QString iconFor(MarkupChip chip) {
    switch (chip) {
    case MarkupChip::clearErase:
        return QStringLiteral("cleaning_services");
    case MarkupChip::undoRedo:
        return QStringLiteral("history");
    case MarkupChip::trim:
        return QStringLiteral("content_cut");
    case MarkupChip::crop:
        return QStringLiteral("crop");
    case MarkupChip::lineArrow:
        return QStringLiteral("north_east");
    case MarkupChip::shape:
        return QStringLiteral("category");
    case MarkupChip::textFont:
        return QStringLiteral("text_fields");
    case MarkupChip::style:
        return QStringLiteral("font_download");
    case MarkupChip::penBrush:
        return QStringLiteral("brush");
    default:
        return {};
    }
}

QString chipObjectName(MarkupChip chip) {
    switch (chip) {
    case MarkupChip::clearErase:
        return QStringLiteral("vmarkup-clear-erase");
    case MarkupChip::undoRedo:
        return QStringLiteral("vmarkup-undo-redo");
    case MarkupChip::canvasBackground:
        return QStringLiteral("vmarkup-canvas-bg");
    case MarkupChip::trim:
        return QStringLiteral("vmarkup-trim");
    case MarkupChip::crop:
        return QStringLiteral("vmarkup-crop");
    case MarkupChip::lineArrow:
        return QStringLiteral("vmarkup-line-arrow");
    case MarkupChip::shape:
        return QStringLiteral("vmarkup-shape");
    case MarkupChip::marker:
        return QStringLiteral("vmarkup-marker");
    case MarkupChip::thickness:
        return QStringLiteral("vmarkup-thickness");
    case MarkupChip::textFont:
        return QStringLiteral("vmarkup-text-font");
    case MarkupChip::style:
        return QStringLiteral("vmarkup-style");
    case MarkupChip::color:
        return QStringLiteral("vmarkup-color");
    case MarkupChip::size:
        return QStringLiteral("vmarkup-size");
    case MarkupChip::penBrush:
        return QStringLiteral("vmarkup-pen-brush");
    }
    return {};
}

constexpr MarkupChip kChipOrder[] = {
    MarkupChip::clearErase, MarkupChip::undoRedo, MarkupChip::canvasBackground,
    MarkupChip::trim,       MarkupChip::crop,     MarkupChip::lineArrow,
    MarkupChip::shape,      MarkupChip::marker,   MarkupChip::thickness,
    MarkupChip::textFont,   MarkupChip::style,    MarkupChip::color,
    MarkupChip::size,       MarkupChip::penBrush};

}  // namespace

QString QuickMarkupDialog::closeLabel(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Close"), QStringLiteral("關閉"), QStringLiteral("关闭"),
                          QStringLiteral("Cerrar"), QStringLiteral("बंद करें"), QStringLiteral("إغلاق"),
                          QStringLiteral("بند کریں"));
}

QuickMarkupDialog::QuickMarkupDialog(QuickMarkupDialogArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)), m_state(new QuickMarkupDialogState({}, this)) {
    setObjectName(QStringLiteral("quick-markup-dialog"));
    setFocusPolicy(Qt::StrongFocus);

    QPointer<QuickMarkupDialog> self(this);
    QuickMarkupDialogHooks hooks;
    hooks.chooseCustomCanvasColor = [self]() -> QCoro::Task<std::optional<QRgb>> {
        if (!self)
            return []() -> QCoro::Task<std::optional<QRgb>> { co_return std::nullopt; }();
        return self->askCustomCanvasColor();
    };
    hooks.enterText = [self](QString initialText) {
        return TextEntryDialog::ask(self, std::move(initialText));
    };
    hooks.askClose = [self]() -> QCoro::Task<MarkupCloseChoice> {
        if (!self)
            return []() -> QCoro::Task<MarkupCloseChoice> { co_return MarkupCloseChoice::cancel; }();
        return self->askClose();
    };
    hooks.confirmClear = [self]() -> QCoro::Task<bool> {
        if (!self)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return self->askClearAll();
    };
    hooks.pop = [self] {
        if (self)
            self->pop();
    };
    hooks.askSaveBeforeOpen = [self]() -> QCoro::Task<MarkupCloseChoice> {
        if (!self)
            return []() -> QCoro::Task<MarkupCloseChoice> { co_return MarkupCloseChoice::cancel; }();
        return self->askSaveFirst(QStringLiteral("vmarkup-open-prompt"),
                                  QStringLiteral("Open another image?"),
                                  QStringLiteral("There may be unsaved image or markup changes. Save before "
                                                 "opening another image?"));
    };
    hooks.chooseImageFile = [self](QString startFolder) {
        QCoro::Task<std::optional<QString>> choosing = chooseExistingFile(
            self, QStringLiteral("Open Image"), QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.webp)"));
        // The picker is open by now, its first frame not yet drawn: it starts in the folder given
        // rather than the one the program was started from.
        const QList<QFileDialog*> pickers =
            self ? self->findChildren<QFileDialog*>(QString(), Qt::FindDirectChildrenOnly)
                 : QList<QFileDialog*>();
        if (!pickers.isEmpty())
            pickers.last()->setDirectory(startFolder);
        return choosing;
    };
    hooks.chooseSavePath = [self](QString proposedName, QString startFolder) {
        return chooseSaveFile(self, QStringLiteral("Save marked image"),
                              QDir(startFolder).filePath(proposedName), QStringLiteral("PNG images (*.png)"));
    };
    hooks.chooseCropFrame = [self](ImageLayer layer,
                                   CropPreset preset) -> QCoro::Task<std::optional<QRectF>> {
        QImage image;
        try {
            image = QuickMarkupDialogState::decodeImage(layer.bytes);
        } catch (const std::exception& error) {
            if (self)
                self->m_state->showImageError(error);
        }
        if (!self || image.isNull())
            return []() -> QCoro::Task<std::optional<QRectF>> { co_return std::nullopt; }();
        return CropDialog::ask(self, std::move(image), preset);
    };
    hooks.chooseMergeOptions = [self](int fileCount) { return MergeDialog::ask(self, fileCount); };
    addDesktopHooks(hooks);
    addArrangementHooks(hooks, this);
    m_state->setHooks(std::move(hooks));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(8);
    column->addWidget(buildHeader());
    column->addWidget(buildToolbar());

    m_trimBanner = new QFrame(this);
    m_trimBanner->setObjectName(QStringLiteral("vmarkup-trim-active-guidance"));
    auto* bannerRow = new QHBoxLayout(m_trimBanner);
    bannerRow->setContentsMargins(10, 6, 10, 6);
    auto* info = new QLabel(m_trimBanner);
    info->setPixmap(MaterialIcons::shared().pixmap(QStringLiteral("info"), 18, QColor::fromRgba(kInk)));
    bannerRow->addWidget(info);
    m_trimText = new QLabel(m_trimBanner);
    m_trimText->setTextFormat(Qt::PlainText);
    m_trimText->setWordWrap(true);
    bannerRow->addWidget(m_trimText, 1);
    // Light in every appearance, like the chips, so its text keeps dark ink.
    m_trimBanner->setStyleSheet(QStringLiteral("#vmarkup-trim-active-guidance { background: #fff4d6; "
                                               "border-radius: 8px; } "
                                               "#vmarkup-trim-active-guidance QLabel { color: #22252a; }"));
    column->addWidget(m_trimBanner);

    column->addWidget(buildWorkspaceFrame(), 1);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("vmarkup-notice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("QLabel { background: #323232; color: white; padding: 10px 16px; "
                                           "border-radius: 6px; }"));
    m_notice->hide();
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);

    connect(m_state, &QuickMarkupDialogState::changed, this, &QuickMarkupDialog::refresh);
    connect(m_state, &QuickMarkupDialogState::noticeRequested, this, &QuickMarkupDialog::showNotice);
    refresh();
    tintHeaderIcons();
}

QuickMarkupDialog::~QuickMarkupDialog() {
    // Answers that arrive after this are dropped.
    m_state->markClosed();
}

void QuickMarkupDialog::setArgs(QuickMarkupDialogArgs args) {
    m_args = std::move(args);
    if (m_close)
        m_close->setText(closeLabel(m_args.language));
}

QWidget* QuickMarkupDialog::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("vmarkup-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* buttons = new QWidget(header);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    m_titleIcon = new QLabel(buttons);
    m_titleIcon->setObjectName(QStringLiteral("vmarkup-title-icon"));
    buttonRow->addWidget(m_titleIcon);
    auto* title = new QLabel(QuickMarkupDialogState::kTitle, buttons);
    title->setObjectName(QStringLiteral("vmarkup-title"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title->setFont(titleFont);
    buttonRow->addWidget(title);
    buttonRow->addSpacing(8);

    const QSize regular(144, kButtonHeight);
    QPushButton* arrange =
        headerButton(QStringLiteral("vmarkup-arrange-images"), QStringLiteral("Arrange Images"),
                     QStringLiteral("grid_view"), QSize(166, kButtonHeight), buttons);
    QPushButton* open = headerButton(QStringLiteral("vmarkup-open-images"), QStringLiteral("Open Image"),
                                     QStringLiteral("image"), regular, buttons);
    QPushButton* snip = headerButton(QStringLiteral("vmarkup-snip-image"), QStringLiteral("Snip Image"),
                                     QStringLiteral("content_cut"), regular, buttons);
    m_divider = headerButton(QStringLiteral("vmarkup-divider-thickness"), QString(),
                             QStringLiteral("line_weight"), regular, buttons);
    m_fitFill = headerButton(QuickMarkupDialogState::fitFillButtonKey, QString(),
                             QStringLiteral("fit_screen"), QSize(88, kButtonHeight), buttons);
    QPushButton* save = headerButton(QStringLiteral("vmarkup-save-png"), QStringLiteral("Save PNG"),
                                     QStringLiteral("save"), regular, buttons);
    save->setDefault(true);
    save->setStyleSheet(
        QStringLiteral("QPushButton { background: #ffb000; color: #22252a; border-radius: 6px; "
                       "font-weight: bold; } QPushButton:disabled { background: #e0e0e0; "
                       "color: #9e9e9e; }"));
    for (QPushButton* button : {arrange, open, snip, m_divider, m_fitFill, save}) {
        buttonRow->addWidget(button);
        m_headerButtons.append(button);
    }
    m_headerIcons = {{arrange, QStringLiteral("grid_view")},
                     {open, QStringLiteral("image")},
                     {snip, QStringLiteral("content_cut")},
                     {m_divider, QStringLiteral("line_weight")},
                     {m_fitFill, QStringLiteral("fit_screen")}};
    buttonRow->addStretch(1);

    QuickMarkupDialogState* state = m_state;
    connect(arrange, &QPushButton::clicked, state, [state] {
        if (!state->busy) [[maybe_unused]]
            QCoro::Task<> arranging = state->startEmptyArrangement();
    });
    connect(open, &QPushButton::clicked, state, [state] {
        if (!state->busy) [[maybe_unused]]
            QCoro::Task<> opening = state->openImage();
    });
    connect(snip, &QPushButton::clicked, state, [state] {
        if (!state->busy) [[maybe_unused]]
            QCoro::Task<> snipping = state->snipImage();
    });
    connect(m_divider, &QPushButton::clicked, state, [state] { state->pressDivider(); });
    connect(m_fitFill, &QPushButton::clicked, state, [state] { state->pressFitFill(); });
    connect(save, &QPushButton::clicked, state, [state] {
        if (!state->busy) [[maybe_unused]]
            QCoro::Task<> saving = state->savePng();
    });

    row->addWidget(sidewaysScroller(buttons, QStringLiteral("vmarkup-header-scroll"), header), 1);

    // Close stays at the right end whatever the width.
    m_close = new QPushButton(markupIcon(QStringLiteral("close")), closeLabel(m_args.language), header);
    m_close->setObjectName(QStringLiteral("vmarkup-close"));
    m_close->setFixedHeight(kButtonHeight);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setLayoutDirection(Qt::RightToLeft);  // the label, then the icon
    m_headerIcons.insert(m_close, QStringLiteral("close"));
    connect(m_close, &QPushButton::clicked, state,
            [state] { [[maybe_unused]] QCoro::Task<> closing = state->requestClose(); });
    row->addWidget(m_close);
    m_headerButtons.append(m_close);
    header->setFixedHeight(kButtonHeight + 16);
    return header;
}

QWidget* QuickMarkupDialog::buildToolbar() {
    auto* chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("vmarkup-toolbar"));
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const int height = int(QuickMarkupDialogState::compactToolHeight(1.0));
    QuickMarkupDialogState* state = m_state;
    for (MarkupChip chip : kChipOrder) {
        auto* face = new QFrame();
        face->setObjectName(QStringLiteral("vmarkup-chip-face"));
        auto* faceRow = new QHBoxLayout(face);
        faceRow->setContentsMargins(8, 0, 10, 0);
        faceRow->setSpacing(4);
        const QString iconName = iconFor(chip);
        if (!iconName.isEmpty()) {
            auto* icon = new QLabel(face);
            icon->setPixmap(MaterialIcons::shared().pixmap(iconName, 16, QColor::fromRgba(kInk)));
            faceRow->addWidget(icon);
        }
        auto* text = new QLabel(face);
        text->setObjectName(QStringLiteral("vmarkup-chip-text"));
        text->setTextFormat(Qt::PlainText);
        faceRow->addWidget(text);
        m_chipTexts.insert(chip, text);
        face->setFixedHeight(height);

        const bool padded = chip == MarkupChip::thickness || chip == MarkupChip::size;
        auto* button = new OneClickPopupMenuButton(
            [state, chip] { return state->menuEntries(chip); }, face,
            [state, chip](const QVariant& value) { state->chipSelected(chip, value); }, chips,
            [state, chip] { state->chipMenuOpened(chip); }, padded ? std::optional<int>(6) : std::nullopt);
        button->setObjectName(chipObjectName(chip));
        m_chips.insert(chip, button);
        row->addWidget(button);
    }
    row->addStretch(1);
    auto* scroll = sidewaysScroller(chips, QStringLiteral("vmarkup-toolbar-scroll"), this);
    scroll->setFixedHeight(height + 16);
    return scroll;
}

QWidget* QuickMarkupDialog::buildWorkspaceFrame() {
    m_workspaceFrame = new QFrame(this);
    m_workspaceFrame->setObjectName(QStringLiteral("vmarkup-workspace-frame"));
    m_workspaceFrame->setStyleSheet(QStringLiteral("#vmarkup-workspace-frame { border: 1px solid #c4c8ce; "
                                                   "border-radius: 12px; background: #f3f4f6; }"));
    m_workspaceFrame->setAcceptDrops(true);
    m_workspaceFrame->installEventFilter(this);
    auto* layout = new QVBoxLayout(m_workspaceFrame);
    layout->setContentsMargins(1, 1, 1, 1);
    m_workspace = new MarkupWorkspaceView(*m_state, m_workspaceFrame);
    layout->addWidget(m_workspace);

    m_done = new QPushButton(QStringLiteral("Done"), m_workspace);
    m_done->setObjectName(QStringLiteral("vmarkup-text-done"));
    m_done->setFocusPolicy(Qt::NoFocus);
    m_done->resize(kDoneSize);
    m_done->hide();
    QuickMarkupDialogState* state = m_state;
    connect(m_done, &QPushButton::clicked, state, [state] { state->acceptMarkupAdjustment(); });
    return m_workspaceFrame;
}

void QuickMarkupDialog::refresh() {
    const QuickMarkupDialogState& s = *m_state;
    for (QPushButton* button : m_headerButtons)
        button->setEnabled(!s.busy);
    m_divider->setText(QStringLiteral("Divider: ") + QString::number(s.dividerThickness));
    m_fitFill->setText(s.fillCells ? QStringLiteral("Fill") : QStringLiteral("Fit"));
    const QString fitFillIcon = s.fillCells ? QStringLiteral("crop") : QStringLiteral("fit_screen");
    if (m_headerIcons.value(m_fitFill) != fitFillIcon) {
        m_headerIcons.insert(m_fitFill, fitFillIcon);
        tintHeaderIcons();
    }

    for (MarkupChip chip : kChipOrder) {
        OneClickPopupMenuButton* button = m_chips.value(chip);
        QString text = s.chipLabel(chip);
        const QString preview = s.chipPreview(chip);
        if (chip == MarkupChip::marker)
            text = preview + QStringLiteral(" ") + text;
        else if (!preview.isEmpty())
            text += QStringLiteral(" ") + preview;
        QLabel* label = m_chipTexts.value(chip);
        label->setText(text);
        if (chip == MarkupChip::color) {
            // The colour dot follows the label.
            label->setText(text + QStringLiteral(" "));
            QLabel* dot = button->face()->findChild<QLabel*>(QStringLiteral("vmarkup-color-dot"));
            if (!dot) {
                dot = new QLabel(button->face());
                dot->setObjectName(QStringLiteral("vmarkup-color-dot"));
                button->face()->layout()->addWidget(dot);
                dot->installEventFilter(button);
            }
            // Every change of state refreshes; a drag changes the state on each mouse move.
            if (dot->property("color").toUInt() != s.currentColor || dot->pixmap().isNull()) {
                dot->setProperty("color", s.currentColor);
                dot->setPixmap(dotPixmap(s.currentColor));
            }
        }
        button->setEnabled(s.chipEnabled(chip));
        const bool highlighted = s.chipHighlighted(chip);
        const QVariant wasHighlighted = button->property("selected");
        if (wasHighlighted.isValid() && wasHighlighted.toBool() == highlighted)
            continue;
        button->setProperty("selected", highlighted);
        button->face()->setStyleSheet(
            QStringLiteral(
                "#vmarkup-chip-face { border: 1px solid #c4c8ce; border-radius: 8px; background: %1; } "
                // The chips stay light in every appearance, so their labels keep dark ink.
                "#vmarkup-chip-face QLabel { color: #22252a; background: transparent; }")
                .arg(highlighted ? QColor::fromRgba(kChipSelected).name() : QStringLiteral("white")));
    }

    m_trimBanner->setVisible(s.trimMode);
    m_trimText->setText(s.trimGuidance());
    m_workspaceFrame->setAcceptDrops(!s.busy);
    m_workspace->setAttribute(Qt::WA_TransparentForMouseEvents, s.busy);

    // The "Done" button over a text item that is being adjusted.
    bool showDone = false;
    if (s.adjusting && s.selectedIndex && *s.selectedIndex >= 0 && *s.selectedIndex < s.markupItems.size() &&
        s.markupItems[*s.selectedIndex].kind == MarkupType::text) {
        m_workspace->layoutCanvas();
        WorkspaceFit fit;
        fit.zoom = s.zoom;
        fit.origin = s.canvasOrigin;
        const QRectF bounds =
            fit.displayRect(MarkupSelectionPainter::itemBounds(s.markupItems[*s.selectedIndex]));
        // The button lies in the workspace's content like the text it belongs to, so the user's
        // pan and zoom move and scale it with the text.
        const QRectF content(doneButtonPosition(bounds, m_workspace->size()), QSizeF(kDoneSize));
        m_done->setGeometry(s.viewTransform.mapRect(content).toRect());
        QFont font = m_workspace->font();
        font.setPointSizeF(font.pointSizeF() * std::max(s.viewTransform.m11(), 0.01));
        m_done->setFont(font);
        showDone = true;
    }
    m_done->setVisible(showDone);
}

void QuickMarkupDialog::showNotice(const QString& text, std::chrono::milliseconds duration) {
    m_notice->setText(text);
    m_notice->show();
    m_notice->raise();
    placeNotice();
    m_noticeTimer.start(duration);
}

void QuickMarkupDialog::placeNotice() {
    if (!m_notice->isVisible())
        return;
    const int noticeWidth = std::min(560, std::max(width() - 48, 120));
    m_notice->setFixedWidth(noticeWidth);
    m_notice->adjustSize();
    m_notice->move((width() - noticeWidth) / 2, height() - m_notice->height() - 24);
}

void QuickMarkupDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNotice();
    if (m_done->isVisible())
        refresh();
}

void QuickMarkupDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Over the home shell the page bar stays visible above the editor.
    if (ReadingViewRoute::of(this) && window()) {
        const int top = mapTo(window(), QPoint(0, 0)).y();
        QMargins margins = layout()->contentsMargins();
        margins.setTop(std::max(8, kPageBarBand - top + 8));
        layout()->setContentsMargins(margins);
    }
    setFocus();
    watchWindowClose();
}

void QuickMarkupDialog::tintHeaderIcons() {
    // The header's buttons are drawn in the appearance's own button colours, so their icons take
    // its ink; Save keeps dark ink on its amber fill.
    if (!m_titleIcon)
        return;  // still being built
    const VexaTheme theme = vexaThemeOf(this);
    const MaterialIcons& icons = MaterialIcons::shared();
    m_titleIcon->setPixmap(icons.pixmap(QStringLiteral("edit"), 22, theme.textColor));
    for (auto it = m_headerIcons.cbegin(); it != m_headerIcons.cend(); ++it) {
        QIcon icon = icons.icon(it.value(), 18, theme.buttonForeground, MaterialIcons::Form::outline);
        if (!icon.isNull())
            icon.addPixmap(icons.pixmap(it.value(), 18, theme.buttonDisabledForeground,
                                        MaterialIcons::Form::outline, devicePixelRatioF()),
                           QIcon::Disabled);
        it.key()->setIcon(icon);
    }
}

void QuickMarkupDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        tintHeaderIcons();
}

void QuickMarkupDialog::guardWindowClose() {
    m_guardsWindowClose = true;
    watchWindowClose();
}

void QuickMarkupDialog::watchWindowClose() {
    // The window is known for sure only once shown: the page may be moved into another first.
    QWidget* host = window();
    if (!m_guardsWindowClose || host == m_guardedWindow)
        return;
    if (m_guardedWindow)
        m_guardedWindow->removeEventFilter(this);
    m_guardedWindow = host;
    if (host != this)
        host->installEventFilter(this);
}

bool QuickMarkupDialog::holdWindowClose() {
    // Once the editor has agreed to go (Close, or this very question) the window may close.
    if (!m_guardsWindowClose || !m_state->isOpen() || !m_state->hasWorkToLose())
        return false;
    // A second close while the question is up waits for the same answer.
    if (m_closeAsking)
        return true;
    m_closeAsking = true;
    [[maybe_unused]] QCoro::Task<> asking = [](QPointer<QuickMarkupDialog> self) -> QCoro::Task<> {
        QPointer<QuickMarkupDialogState> state(self->m_state);
        co_await state->requestClose();
        if (self)
            self->m_closeAsking = false;
    }(QPointer<QuickMarkupDialog>(this));
    return true;
}

void QuickMarkupDialog::closeEvent(QCloseEvent* event) {
    if (window() == this && holdWindowClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void QuickMarkupDialog::keyPressEvent(QKeyEvent* event) {
    m_state->handleKeyPress(event->key(), event->isAutoRepeat());
    // Escape must not reach the route around the editor: a back request never closes it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool QuickMarkupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_guardedWindow && event->type() == QEvent::Close && holdWindowClose()) {
        event->ignore();
        return true;
    }
    if (watched == m_workspaceFrame) {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (m_state->busy || !drag->mimeData()->hasUrls())
                return false;
            drag->acceptProposedAction();
            m_state->dropEntered();
            m_state->dropMoved(drag->position());
            return true;
        }
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            drag->acceptProposedAction();
            m_state->dropMoved(m_workspace->mapFrom(m_workspaceFrame, drag->position().toPoint()));
            return true;
        }
        case QEvent::DragLeave:
            m_state->dropLeft();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    paths.append(url.toLocalFile());
            drop->acceptProposedAction();
            m_state->dropFiles(paths);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickMarkupDialog::pop() {
    m_state->markClosed();
    emit closeRequested();
    if (ReadingViewRoute* route = ReadingViewRoute::of(this))
        route->pop();
}

QCoro::Task<std::optional<QRgb>> QuickMarkupDialog::askCustomCanvasColor() {
    QList<QPushButton*> choices;
    for (const NamedColor& color : QuickMarkupDialogState::canvasColors()) {
        auto* button = new QPushButton(QIcon(dotPixmap(color.color)), color.name);
        button->setObjectName(QStringLiteral("vmarkup-custom-color-") + color.name);
        choices.append(button);
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    QPointer<QDialog> dialog =
        choiceDialog(this, QStringLiteral("vmarkup-custom-canvas-color"),
                     QStringLiteral("Custom Canvas Color"), QString(), choices, {cancel});
    const int index = co_await choiceMade(dialog);
    if (index < 0 || index >= QuickMarkupDialogState::canvasColors().size())
        co_return std::nullopt;
    co_return QuickMarkupDialogState::canvasColors()[index].color;
}

QCoro::Task<bool> QuickMarkupDialog::askClearAll() {
    // In English whatever the UI language.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* clear = new QPushButton(QStringLiteral("Clear Entire Image"));
    clear->setObjectName(QStringLiteral("vmarkup-clear-confirm"));
    clear->setStyleSheet(
        QStringLiteral("QPushButton { background: #c62828; color: white; border-radius: 6px; "
                       "padding: 6px 14px; font-weight: bold; }"));
    QPointer<QDialog> dialog =
        choiceDialog(this, QStringLiteral("vmarkup-clear-prompt"), QStringLiteral("Clear Entire Image?"),
                     QStringLiteral("This removes the imported images and all annotations from Vmarkup."), {},
                     {cancel, clear});
    co_return co_await choiceMade(dialog) == 1;
}

QCoro::Task<MarkupCloseChoice> QuickMarkupDialog::askClose() {
    return askSaveFirst(QStringLiteral("vmarkup-close-prompt"),
                        QStringLiteral("Close Quick Markup (Vmarkup)?"),
                        QStringLiteral("There may be unsaved image or markup changes. Save "
                                       "before closing?"));
}

QCoro::Task<MarkupCloseChoice> QuickMarkupDialog::askSaveFirst(QString objectName, QString title,
                                                               QString text) {
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* dontSave = new QPushButton(QStringLiteral("Don't Save"));
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setDefault(true);
    QPointer<QDialog> dialog = choiceDialog(this, objectName, title, text, {}, {cancel, dontSave, save});
    const int choice = co_await choiceMade(dialog);
    switch (choice) {
    case 1:
        co_return MarkupCloseChoice::dontSave;
    case 2:
        co_return MarkupCloseChoice::save;
    default:
        co_return MarkupCloseChoice::cancel;
    }
}

}  // namespace vexa::app
