#pragma once

// The live state of one open quick markup editor: the document and its history (from
// MarkupDocumentState), the grid, trim, selection and tool settings, the view fit and the
// activity flags, with the toolbar's and the keyboard's operations. Testable without painting:
// the dialogs it opens come in through QuickMarkupDialogHooks.

#include "app/markup/markup_image_limits.h"
#include "app/markup/markup_merge.h"
#include "app/markup/markup_model.h"
#include "app/markup/one_click_popup_menu_button.h"
#include "app/markup/trim_guide_painter.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace vexa::app {

// The toolbar chips, left to right.
enum class MarkupChip {
    clearErase,
    undoRedo,
    canvasBackground,
    trim,
    crop,
    lineArrow,
    shape,
    marker,
    thickness,
    textFont,
    style,
    color,
    size,
    penBrush
};

// The answer of the close prompt.
enum class MarkupCloseChoice { cancel, dontSave, save };

// What the state needs of the screen around it. Each dialog completes with its answer; an
// absent hook answers as a dismissed dialog would.
struct QuickMarkupDialogHooks {
    // "Custom Canvas Color": a colour of the list, or none on Cancel.
    std::function<QCoro::Task<std::optional<QRgb>>()> chooseCustomCanvasColor;
    // The Add Text dialog with its initial text: the text as typed, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString initialText)> enterText;
    // "Clear Entire Image?": true when the user chose to clear.
    std::function<QCoro::Task<bool>()> confirmClear;
    // "Close Quick Markup (Vmarkup)?"
    std::function<QCoro::Task<MarkupCloseChoice>()> askClose;
    // The same question before Open Image replaces a drawing that may not have been saved.
    std::function<QCoro::Task<MarkupCloseChoice>()> askSaveBeforeOpen;
    // Pops the navigation entry that shows the editor (no result).
    std::function<void()> pop;
    // The file dialog of Open Image, starting in a folder: the chosen path, or none when
    // cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString startFolder)> chooseImageFile;
    // The "Save marked image" dialog with the proposed file name in a folder: the chosen path,
    // or none.
    std::function<QCoro::Task<std::optional<QString>>(QString proposedName, QString startFolder)>
        chooseSavePath;
    // The crop dialog for a layer, starting with a preset: the frame in image pixels on Done.
    std::function<QCoro::Task<std::optional<QRectF>>(ImageLayer layer, CropPreset preset)> chooseCropFrame;
    // The merge dialog for a number of files: the chosen layout, margin and gap on Arrange.
    std::function<QCoro::Task<std::optional<MergeOptions>>(int fileCount)> chooseMergeOptions;
    // The desktop's screen snip and clipboard (the window channel's methods): whether the snip
    // program started, the clipboard's change counter, its image as PNG or BMP bytes.
    std::function<QCoro::Task<bool>()> openScreenCapture;
    std::function<QCoro::Task<std::optional<qint64>>()> clipboardSequenceNumber;
    std::function<QCoro::Task<std::optional<QByteArray>>()> readClipboardImage;
    // Waits between clipboard polls; tests answer at once.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
    // Arrange Images: "1. Choose Output Ratio", then "2. Choose Image Arrangement"; none when
    // cancelled.
    std::function<QCoro::Task<std::optional<ArrangementAspect>>()> chooseArrangementAspect;
    std::function<QCoro::Task<std::optional<ArrangementChoice>>()> chooseArrangementChoice;
    // "Divider Thickness": the step 0 … 9, or none.
    std::function<QCoro::Task<std::optional<int>>()> chooseDividerStep;
    // The Fit/Fill menu below its button: true for Fill, false for Fit, none when dismissed.
    std::function<QCoro::Task<std::optional<bool>>()> chooseFitFillValue;
    // "Replace image in this cell?": true on Replace.
    std::function<QCoro::Task<bool>()> confirmReplaceCellImage;
};

// The arrangement dialogs and the Fit/Fill menu of the running editor (arrangement_dialogs.cpp).
void addArrangementHooks(QuickMarkupDialogHooks& hooks, QWidget* editor);

// The snip, clipboard and poll wait of the running app (markup_desktop_hooks.cpp).
void addDesktopHooks(QuickMarkupDialogHooks& hooks);

// A canvas background menu value: one of the three backgrounds, a palette colour, or the
// custom colour dialog.
struct CanvasBackgroundChoice {
    enum class Kind { background, color, custom };
    Kind kind = Kind::background;
    CanvasBackground background = CanvasBackground::white;
    QRgb color = 0;
};

struct NamedColor {
    QString name;
    QRgb color;
};

class QuickMarkupDialogState : public QObject, public MarkupDocumentState {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Quick Markup (Vmarkup)");
    static inline const QString kArrangeFirst = QStringLiteral("Choose Arrange Images first.");
    static inline const QString kImageErrorPrefix = QStringLiteral("VMarkup image operation failed: ");
    static inline const QString kTrimSharedGuidance =
        QStringLiteral("Trim Shared — adjustments apply to all grid images. Click another image to inspect. "
                       "Select Apply or Cancel to leave Trim and use other tools.");
    static inline const QString kTrimNotSharedGuidance =
        QStringLiteral("Trim Not Shared — adjust the selected image. Click another image to adjust it. "
                       "Select Apply or Cancel to leave Trim and use other tools.");
    static constexpr QRgb kOrangeGold = 0xFFFFB000;
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};

    // The colour chip's palette and the canvas background colours, in menu order.
    static const QList<NamedColor>& markupColors();
    static const QList<NamedColor>& canvasColors();
    static const QList<double>& thicknessValues();
    static const QList<double>& fontSizeValues();
    // The Text Font menu's families; the first (no family) is the platform default.
    static const QList<std::pair<QString, std::optional<QString>>>& fontFamilies();

    explicit QuickMarkupDialogState(QuickMarkupDialogHooks hooks = {}, QObject* parent = nullptr);
    ~QuickMarkupDialogState() override;

    void setHooks(QuickMarkupDialogHooks hooks) { m_hooks = std::move(hooks); }
    // The editor is no longer shown: late dialog answers and notices are dropped.
    void markClosed() { m_open = false; }
    bool isOpen() const { return m_open; }

    // ---- Fields beyond the document (see MarkupDocumentState for the document itself).

    // Arrangement grid choices (not part of a snapshot).
    ArrangementAspect arrangementAspect = ArrangementAspect::landscape16x9;
    ArrangementChoice arrangementChoice = ArrangementChoice::oneByOne;
    int dividerThickness = 0;
    bool fillCells = false;
    // Identity of the header's Fit/Fill button, below which its menu opens.
    static inline const QString fitFillButtonKey = QStringLiteral("vmarkup-fit-fill");

    bool trimShared = false;

    // Adjustment of one item after placing or re-editing it.
    bool adjusting = false;
    std::optional<MarkupItem> adjustOriginal;
    std::optional<QuickMarkupTool> adjustReturnTool;
    int adjustUndoDepth = 0;

    // Moving and resizing an image after a crop.
    bool imageAdjustMode = false;
    std::optional<int> layerDragId;
    std::optional<QPointF> layerDragStart;
    std::optional<QRectF> layerDragOriginalRect;
    bool layerResizing = false;

    // The Add Text dialog is open; canvas clicks do not open a second one.
    bool textEntryOpen = false;

    // Tool settings. Stroke width and font size are in view pixels.
    QuickMarkupTool currentTool = QuickMarkupTool::arrow;
    ConnectorMode lineConnectorMode = ConnectorMode::numbered;
    ConnectorMode arrowConnectorMode = ConnectorMode::numbered;
    ConnectorMode shapeConnectorMode = ConnectorMode::numbered;
    ShapeKind currentShapeKind = ShapeKind::roundedRectangle;
    MarkerStyle currentMarkerStyle = MarkerStyle::number;
    QRgb currentColor = kOrangeGold;
    double currentStrokeWidth = 2;
    double currentFontSize = 18;
    TextStyleChoice currentTextStyle = TextStyleChoice::regular;
    std::optional<QString> currentFontFamily;  // none: the platform default

    // View: placeholders until the workspace's first layout.
    double zoom = 1;
    QPointF canvasOrigin{48, 48};
    QTransform viewTransform;

    // Files dragged over the workspace.
    bool dropHovering = false;
    std::optional<QPointF> dropPoint;

    // ---- One state update: runs `change` and announces one change.
    void update(const std::function<void()>& change);
    // The workspace has drawn a frame. Work held back until then runs from the event loop.
    void frameDrawn();

    // ---- Header bar.
    // Divider and Fit/Fill need a grid cell; without one they show "Choose Arrange Images first.".
    void pressDivider();
    void pressFitFill();

    // ---- Toolbar chips. Each takes the value of the menu entry chosen.
    QList<OneClickMenuEntry> menuEntries(MarkupChip chip) const;
    // Runs when a chip's menu opens (Text Font and Style enter text mode then).
    void chipMenuOpened(MarkupChip chip);
    void chipSelected(MarkupChip chip, const QVariant& value);
    bool chipEnabled(MarkupChip chip) const;
    bool chipHighlighted(MarkupChip chip) const;
    // The chip's face: its label and the preview after it ("2" for Thickness, "①" for Marker).
    QString chipLabel(MarkupChip chip) const;
    QString chipPreview(MarkupChip chip) const;

    void chooseClearErase(const QString& value);
    void chooseUndoRedo(const QString& value);
    // Applies a background to the whole canvas, or to the active cell of a grid of two or more.
    QCoro::Task<> chooseCanvasBackground(CanvasBackgroundChoice choice);
    void chooseLineArrow(const QString& value);
    void chooseShape(const QString& value);
    void chooseMarker(const QVariant& value);  // a MarkerStyle (as int) or "renumber"
    void chooseThickness(double value);
    void chooseTextFont(const QVariant& value);  // a family, an empty family (default) or a reminder value
    void chooseStyle(const QVariant& value);     // a TextStyleChoice (as int) or a reminder value
    void chooseColor(QRgb color);
    void chooseSize(double value);
    void choosePenBrush(const QString& value);

    // Enabled entries of the menus.
    bool canClearAll() const;
    bool canRenumber() const;

    // "①", "(a)" or "[A]".
    static QString markerSymbol(MarkerStyle style);
    // "Line" → "Line + ① Marker" with the current marker style.
    QString withMarkerLabel(const QString& first) const;
    // The trim banner's text.
    QString trimGuidance() const { return trimShared ? kTrimSharedGuidance : kTrimNotSharedGuidance; }

    // ---- Keyboard: a key press (not a repeat); the key is never consumed.
    void handleKeyPress(int key, bool autoRepeat);
    // The host's back or dismiss request: the editor stays open and takes back one step.
    void handleBackRequest();

    // ---- File drops on the workspace frame.
    void dropEntered();
    void dropMoved(QPointF framePosition);
    void dropLeft();
    void dropFiles(const QStringList& paths);

    // ---- Services of the other operations.
    // The chip height for the window's text scale.
    static double compactToolHeight(double textScale);
    // The image notice; nothing once the editor has closed.
    void showImageError(const QString& text);
    void showImageError(const std::exception& error);
    static QString errorText(const std::exception& error);

    // Close: asks first when there is work to lose, then pops the editor.
    QCoro::Task<> requestClose();
    QCoro::Task<bool> confirmClose();
    bool hasWorkToLose() const;
    // Where Open Image and Save PNG start: the folder last used in either, else the project's
    // folder, else the user's home folder.
    QString fileDialogFolder() const;

    // ---- Text mode and the adjustment of one item.
    void activateTextMode();
    void deactivateTextMode();
    void acceptMarkupAdjustment();
    void cancelMarkupAdjustment();
    // Undo and redo as state updates.
    void undo();
    void redo();

    // ---- Editing (markup_editing.cpp). Reach distances are in view pixels, divided by zoom.
    static constexpr double kHitSlop = 14;
    static constexpr double kHandleReach = 16;
    static constexpr double kEraserReach = 44;
    static constexpr double kResizeCornerReach = 14;
    bool markupEditingEnabled() const;
    bool matchesActiveMarkupTool(const MarkupItem& item) const;
    static bool supportsAdjustment(const MarkupItem& item);
    static QRectF markupBounds(const MarkupItem& item);
    bool markupHit(const MarkupItem& item, QPointF point) const;
    static double distanceToSegment(QPointF point, QPointF a, QPointF b);
    std::optional<MarkupEditHandle> markupHandleAt(const MarkupItem& item, QPointF point) const;
    std::optional<int> editableMarkupAt(QPointF point) const;
    std::optional<int> textMarkupAt(QPointF point) const;
    std::optional<int> adjustableMarkupAt(QPointF point) const;
    std::optional<ImageLayer> imageAt(QPointF point) const;
    std::optional<ImageLayer> selectedLayer() const;
    // The item at selectedIndex when that index is inside the list.
    const MarkupItem* selectedItem() const;
    void pointerDown(QPointF point);
    void pointerMove(QPointF point);
    void pointerUp();
    bool tryBeginMarkupEdit(QPointF point);
    void beginMarkupEdit(int index, QPointF point);
    void updateMarkupEdit(QPointF point);
    // Makes no state update of its own: callers run it inside theirs.
    void beginMarkupAdjustment(int index);
    void eraseNear(QPointF point);

    // ---- Text, markers and clearing (markup_text_markers.cpp).
    QCoro::Task<> addTextAt(QPointF point);
    QCoro::Task<> editTextAt(int index);
    int nextNumberValue() const;
    void addNumberAt(QPointF point);
    void clearAll();

    // ---- Image input (markup_image_input.cpp).
    // The largest image accepted, on a side and decoded (an 8K screenshot fits).
    static constexpr int kMaxImageSide = kMarkupMaxImageSide;
    static constexpr qint64 kMaxDecodedBytes = kMarkupMaxDecodedBytes;
    static bool isSupportedImageName(const QString& name);
    // The first frame; throws with a message naming the size when it is too large or unreadable.
    static QImage decodeImage(const QByteArray& bytes);
    static QSizeF readImageSize(const QByteArray& bytes);
    // Replaces the whole document by one image fitted into a fresh canvas; throws on bad bytes.
    void replaceImage(const QByteArray& bytes, const QString& name);
    // What replacing the whole document leaves behind: no markup, no item being drawn or
    // selected, no trim or image adjust mode, the view's own pan and zoom undone.
    void clearForNewDocument();
    // A file's bytes; throws with a message naming the file when it cannot be read.
    static QByteArray readImageFile(const QString& path);
    // Two to four files merged into one image: the dialog, then mergeImages.
    QCoro::Task<> mergePngFiles(QStringList paths);
    // Reads, lays out and renders the files as one image that becomes the whole document, as one
    // undo step; an empty path is no file. Failures show the image notice.
    void mergeImages(const QStringList& paths, const MergeOptions& options);
    static constexpr int kSnipPolls = 240;
    static constexpr std::chrono::milliseconds kSnipPollInterval{250};

    // ---- PNG output (markup_png_output.cpp).
    // The document in canvas pixels, encoded as PNG; throws when it cannot be drawn or encoded.
    QByteArray renderPng() const;
    // PNG bytes of an image; empty when the encoder gives nothing.
    static QByteArray encodePng(const QImage& image);
    // `part` of `source` (image pixels) drawn into a new image of `size` with smooth filtering;
    // throws, naming the size, when that image cannot be allocated.
    static QImage cutImage(const QImage& source, const QRectF& part, QSize size);
    // "photo.jpeg" → "photo_Marked.png"; no document name → "VexaAI_Markup_Marked.png".
    QString proposedSaveName() const;
    // The colour of the canvas background, or of one cell; none where it is transparent.
    std::optional<QColor> canvasBackgroundColor() const;
    std::optional<QColor> cellCanvasColor(int index) const;
    // Fill scales a grid image to cover its cell, cut at the cell; otherwise it is fitted.
    bool layerFillsCell(const ImageLayer& layer) const;

    // ---- Crop (markup_crop.cpp).
    QCoro::Task<> showCropDialog(CropPreset preset);
    static QRectF cropRect(QSizeF imageSize, CropPreset preset);
    // Cuts the layer to the frame (image pixels) as one undo step.
    void applyCrop(int layerId, const QRectF& frame);

    // ---- Arrangement grid (markup_grid.cpp).
    // Arrange Images: a new, empty grid document after the two choices; nothing when cancelled.
    QCoro::Task<> startEmptyArrangement();
    // Rebuilds the cells for a divider step, renames the document after the grid and moves the
    // k-th image into the k-th cell; `record` makes it one undo step.
    void applyArrangementDivider(int step, bool record = true);
    QCoro::Task<> chooseDividerThickness();
    QCoro::Task<> chooseFitFill();
    // Fit (false) or Fill (true); a change is one undo step, the same value changes nothing.
    void setFillCells(bool fill);
    // How an image shows in its rectangle with the current Fit or Fill.
    std::pair<QRectF, QRectF> arrangementImageRects(QSizeF imageSize, const QRectF& cellRect) const;
    // Puts an image into the cell nearest to the point, asking before it replaces the cell's
    // image; without cells it replaces the document. Throws when the bytes cannot be read.
    QCoro::Task<> placeImageInArrangement(QByteArray bytes, QString name, QPointF canvasPoint);
    // Puts an image into the first empty cell; a full grid gets a notice.
    QCoro::Task<> placeImageInNextArrangementCell(QByteArray bytes, QString name);
    // The first cell holding the point, else the one whose centre is nearest; none without cells.
    std::optional<int> nearestArrangementCell(QPointF point) const;
    std::optional<int> arrangementCellAt(QPointF point) const;
    // Makes no state update of its own: callers run it inside theirs.
    void activateArrangementCell(int index);
    // The topmost image whose rectangle's centre lies in the cell.
    std::optional<ImageLayer> imageInArrangementCell(int index) const;
    // Whether the layer's centre lies in some cell (a grid image).
    bool layerInArrangementCell(const ImageLayer& layer) const;
    static QString gridFullNotice(ArrangementChoice choice);

    // ---- Trim (markup_trim.cpp).
    static inline const QString kTrimNeedsGrid =
        QStringLiteral("Arrange images in a grid before using Trim.");
    QList<OneClickMenuEntry> trimMenuEntries() const;
    void chooseTrim(const QVariant& value);  // a TrimMenuAction as int
    QCoro::Task<> handleTrimMenuAction(TrimMenuAction action);
    void startTrimMode();
    void cancelTrimMode();
    void setTrimSharing(bool shared);
    void resetSelectedTrim();
    void resetAllTrims();
    // Cuts every image with pending insets and applies them all as one undo step.
    QCoro::Task<> applyAllTrims();
    bool hasPendingTrimChanges() const;
    // The layer's pending insets, zero when it has none.
    TrimInsets trimInsetsOf(int layerId) const;
    // The kept part as a PNG and its size; throws when it cannot be decoded or encoded.
    static std::pair<QByteArray, QSizeF> trimLayerBytes(const ImageLayer& layer, const TrimInsets& insets);
    static QRectF trimSourceRect(const ImageLayer& layer, const TrimInsets& insets);
    // Where the image shows on the canvas: fitted or filling its cell, else its rectangle.
    QRectF trimDisplayRect(const ImageLayer& layer) const;
    // 8 view pixels between a kept edge and its guide, at most a quarter of the kept part.
    double trimGuideInset(const QRectF& displayed, const TrimInsets& insets) const;
    // The side whose guide is within 18 view pixels of the point, the nearest first.
    std::optional<TrimEdge> trimEdgeAt(const ImageLayer& layer, QPointF point) const;
    // The shading and guides of the selected image in trim mode, mapped to view pixels.
    std::optional<TrimOverlay> trimOverlayWidgets(const ImageLayer& layer,
                                                  const std::function<QRectF(const QRectF&)>& toView) const;
    // The workspace's gestures while trim mode is on.
    void trimTap(QPointF point);
    void trimPanDown(QPointF point);
    void trimPanStart(QPointF point);
    void trimPanUpdate(QPointF point);
    void trimPanEnd();

    // ---- What the toolbar, header and workspace call: editing, text and markers, image input,
    // saving and crop, each in the file of its own behaviour.
    void reeditSelectedMarkup();
    QCoro::Task<> confirmClearAll();
    void renumber();
    void setMarkerStyle(MarkerStyle style);
    void setMarkupColor(QRgb color);
    void setTextStyle(TextStyleChoice choice);
    void setFontFamily(std::optional<QString> family);
    void setFontSize(double size);
    QCoro::Task<> openImage();
    QCoro::Task<> snipImage();
    QCoro::Task<> handleDroppedFiles(QStringList paths);
    QCoro::Task<> savePng();
    // Workspace gestures, each with a point in canvas pixels.
    void workspaceTapDown(QPointF point);
    QCoro::Task<> workspaceTap(QPointF point);
    void workspaceDoubleTap(QPointF point);
    void workspacePanDown(QPointF point);
    void workspacePanStart(QPointF point);
    void workspacePanUpdate(QPointF point);
    void workspacePanEnd();
    QList<OneClickMenuEntry> cropMenuEntries() const;
    void chooseCrop(const QVariant& value);

signals:
    // One state update has happened; the screen redraws.
    void changed();
    // A transient notice for the user.
    void noticeRequested(const QString& text, std::chrono::milliseconds duration);

private:
    // The start shared by the line/arrow and shape chips: nothing in trim mode, "place" and
    // "re-edit" are handled here; otherwise text mode ends, any adjustment is accepted, and
    // true tells the caller to switch the tool.
    bool beginDrawingToolChoice(const QString& value);
    // The cell a background choice goes to; none: the whole canvas.
    std::optional<int> backgroundTargetCell() const;
    void applyCanvasColor(QRgb color);
    void applyCanvasBackground(CanvasBackground background);
    void resetAdjustment();
    // No item is active, selected or being adjusted: for changes that replace the items.
    void dropItemEditing();
    // Save PNG: whether a file was written.
    QCoro::Task<bool> saveToChosenFile();
    // Before Open Image replaces the drawing: true when it may go on (asked only when there is
    // work to lose; Save must have written the file).
    QCoro::Task<bool> confirmReplaceDrawing();
    // The Add Text dialog with textEntryOpen set while it is open; none when cancelled.
    QCoro::Task<std::optional<QString>> askText(QString initialText);

    QuickMarkupDialogHooks m_hooks;
    bool m_open = true;
    QString m_lastFileFolder;  // of the last file opened or saved
    // The drawing as Save PNG last wrote it: while it is still the drawing, nothing is unsaved.
    std::optional<MarkupSnapshot> m_savedDrawing;
    // A new image resets the user's pan and zoom once more after the next frame, so a wheel
    // turn that arrived in between does not leave the new image zoomed.
    bool m_resetViewAfterFrame = false;
};

}  // namespace vexa::app
