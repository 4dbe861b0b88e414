#pragma once

// The quick markup editor's document: markup items, image layers, trim insets, the undo
// snapshots and the enumerations the whole editor shares. All geometry is in canvas pixels
// (origin top-left, y downwards); only the view scales it.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vexa::app {

// The active tool of the editor.
enum class QuickMarkupTool { select, pen, highlight, line, arrow, box, text, number, eraser };
// What a markup item is.
enum class MarkupType { pen, highlight, line, arrow, box, text, number };
// The enumerations below are declared in menu order: menus list them and pick them by position.
enum class ShapeKind { roundedRectangle, rectangle, oval };
enum class MarkerStyle { number, alphaLower, alphaUpper };
enum class ConnectorMode { numbered, plain };
enum class TextStyleChoice { regular, regularItalic, bold, boldItalic };
enum class CanvasBackground { transparent, white, black, custom };
enum class MergeLayout { across, down, grid2x2 };
enum class CropPreset { free, square, wide2x1, tall1x2, wide3x1, tall1x3 };
enum class CropDragHandle { topLeft, topRight, bottomRight, bottomLeft, move };
enum class ArrangementChoice { oneByOne, twoByOne, oneByTwo, threeByOne, oneByThree, twoByTwo };
enum class ArrangementAspect { landscape16x9, portrait9x16, portrait4x5, square1x1 };
enum class TrimEdge { left, right, top, bottom };
enum class TrimMenuAction { activate, notShared, shared, resetSelected, resetAll, applyAll, cancel };
enum class MarkupEditHandle { move, start, end, topRight, bottomLeft };
// Slant of a text item.
enum class MarkupFontStyle { normal, italic };

// Menu labels and the values behind them.
QString textStyleChoiceLabel(TextStyleChoice choice);  // "Regular", "Regular Italic", ...
int textStyleFontWeight(TextStyleChoice choice);       // 700 for the bold choices, else 400
MarkupFontStyle textStyleFontStyle(TextStyleChoice choice);
QString cropPresetLabel(CropPreset preset);                // "Free", "Square", "2 × 1 Wide", ...
QString arrangementChoiceLabel(ArrangementChoice choice);  // "1 × 1", "2 × 1", ...
QSize arrangementAspectSize(ArrangementAspect aspect);     // output canvas size in pixels

inline constexpr QSizeF kDefaultMarkupCanvasSize{1920, 1080};
inline constexpr QRgb kDefaultCustomCanvasColor = 0xFFDDEBFF;
// The most undo steps the editor keeps; the oldest goes first.
inline constexpr int kMarkupUndoLimit = 100;

// One piece of markup. Plain value: copying an item copies its point list (Qt shares it until
// either side writes), so an item changed in place never reaches a copy taken before.
struct MarkupItem {
    std::optional<QString> text;  // text items only
    MarkupType kind = MarkupType::pen;
    // pen/highlight: the polyline as drawn; line/arrow: start, end; box: drag start corner,
    // opposite corner; text: top-left corner; number: marker centre.
    QList<QPointF> points;
    QRgb color = 0xFF000000;
    double strokeWidth = 1;
    // Text items: the font size. Items with a marker: base size of letter-style labels.
    double fontSize = 18;
    std::optional<QString> fontFamily;  // absent: the platform's default UI font
    int fontWeight = 400;
    MarkupFontStyle fontStyle = MarkupFontStyle::normal;
    // Text items: the box the text is wrapped in and clipped to; absent: the text's own size.
    std::optional<QSizeF> textBoxSize;
    // Multiplier of every fixed marker and decoration size (1 / zoom at creation for drawn items
    // and markers), so that an item keeps its on-screen look from the zoom it was made at.
    double sizeScale = 1;
    std::optional<int> markerNumber;         // present: the item carries a marker
    std::optional<MarkerStyle> markerStyle;  // absent: number
    std::optional<ShapeKind> shapeKind;      // box items; absent: roundedRectangle

    // A pen, highlight, line, arrow or box item at its press point.
    static MarkupItem drawn(MarkupType kind, QPointF pressPoint, QRgb color, double strokeWidth,
                            double fontSize, double sizeScale, std::optional<int> markerNumber,
                            std::optional<MarkerStyle> markerStyle, std::optional<ShapeKind> shapeKind);
    // A text item with its top-left corner at `anchor`.
    static MarkupItem textItem(QPointF anchor, QRgb color, QString text, double fontSize, int fontWeight,
                               MarkupFontStyle fontStyle, std::optional<QString> fontFamily);
    // A numbered (or lettered) marker centred on `centre`.
    static MarkupItem number(QRgb color, MarkerStyle markerStyle, QPointF centre, int number, double fontSize,
                             double strokeWidth, double sizeScale);

    MarkupItem copy() const { return *this; }

    // Text and number items: distance to the anchor. Other kinds: distance to the nearest stored
    // point, not to the segments between them. Infinity without points.
    double distanceTo(QPointF point) const;

    bool operator==(const MarkupItem&) const = default;
};

// One image placed on the canvas.
struct ImageLayer {
    int id = 0;  // unique while the editor is open
    std::optional<QString> name;
    // The encoded file. Never changed in place: a pixel operation gives the layer a new array,
    // so snapshots that share the old one keep the old picture.
    QByteArray bytes;
    QSize pixelSize;    // decoded size
    QRectF canvasRect;  // where the image is drawn

    ImageLayer copy() const { return *this; }

    bool operator==(const ImageLayer&) const = default;
};

// Pending trim of one image: the fraction of its displayed width (left, right) or height (top,
// bottom) cut away from each side. Immutable; all zero means untrimmed.
class TrimInsets {
public:
    // The sides to replace in copyWith; the others are kept.
    struct Sides {
        std::optional<double> left = std::nullopt;
        std::optional<double> top = std::nullopt;
        std::optional<double> right = std::nullopt;
        std::optional<double> bottom = std::nullopt;
    };

    constexpr TrimInsets() = default;
    constexpr TrimInsets(double left, double top, double right, double bottom)
        : m_left(left), m_top(top), m_right(right), m_bottom(bottom) {}

    constexpr double left() const { return m_left; }
    constexpr double top() const { return m_top; }
    constexpr double right() const { return m_right; }
    constexpr double bottom() const { return m_bottom; }
    constexpr bool isZero() const { return m_left == 0 && m_top == 0 && m_right == 0 && m_bottom == 0; }

    // e.g. insets.copyWith({.right = 0.25})
    TrimInsets copyWith(const Sides& sides) const;

    bool operator==(const TrimInsets&) const = default;

private:
    double m_left = 0;
    double m_top = 0;
    double m_right = 0;
    double m_bottom = 0;
};

// The one untrimmed value the editor uses as its default.
inline constexpr TrimInsets kNoTrim{};

// One undo or redo entry: a copy of the document, never changed after it is taken.
struct MarkupSnapshot {
    QList<MarkupItem> markupItems;
    QList<ImageLayer> imageLayers;
    QSizeF canvasSize;
    std::optional<QString> documentName;
    std::optional<int> selectedLayerId;
    CanvasBackground canvasBackground = CanvasBackground::white;
    QRgb customCanvasColor = kDefaultCustomCanvasColor;
    QList<QRectF> arrangementCells;
    std::optional<int> activeCell;
    QList<CanvasBackground> cellBackgrounds;
    QList<QRgb> cellColors;

    bool operator==(const MarkupSnapshot&) const = default;
};

// The editor state that the document and its history live in: the fields a snapshot captures,
// the transient editing fields that an undo must reset, and the two stacks. The editor's full
// state builds on it and wraps each operation in one state update of its own.
struct MarkupDocumentState {
    // Document.
    QList<MarkupItem> markupItems;         // painting order, last on top
    std::optional<MarkupItem> activeItem;  // being drawn, not yet in markupItems
    QList<ImageLayer> imageLayers;         // painting order, last on top
    QSizeF canvasSize = kDefaultMarkupCanvasSize;
    CanvasBackground canvasBackground = CanvasBackground::white;
    QRgb customCanvasColor = kDefaultCustomCanvasColor;
    std::optional<QString> documentName;
    int nextLayerId = 1;  // only grows
    std::optional<int> selectedLayerId;

    // Arrangement grid.
    QList<QRectF> arrangementCells;
    std::optional<int> activeCell;
    QList<CanvasBackground> cellBackgrounds;
    QList<QRgb> cellColors;

    // Trim.
    bool trimMode = false;
    QMap<int, TrimInsets> trimInsets;  // by layer id
    std::optional<TrimEdge> trimDragEdge;

    // Selection and handle drags.
    std::optional<int> selectedIndex;
    std::optional<MarkupEditHandle> editHandle;
    std::optional<QPointF> editStart;
    std::optional<QList<QPointF>> editOriginalPoints;
    std::optional<QRectF> editOriginalBounds;

    // An image operation is running; undo and redo wait for it.
    bool busy = false;

    // Oldest first.
    QList<MarkupSnapshot> undoStack;
    QList<MarkupSnapshot> redoStack;

    MarkupSnapshot snapshot() const;
    QList<MarkupItem> snapshotItems() const;
    // Call once before a change of the document: the pushed snapshot is the state before it.
    void recordEdit();
    void restore(const MarkupSnapshot& saved);
    // Discards the item being drawn, or steps back one snapshot.
    void undoLast();
    void redoLast();
    // Whether the Undo and Redo entries are offered.
    bool canUndo() const { return !undoStack.isEmpty() || activeItem.has_value(); }
    bool canRedo() const { return !redoStack.isEmpty(); }

    // Makes cellBackgrounds and cellColors exactly as long as arrangementCells: existing entries
    // stay, new cells take the canvas background and custom colour, extra entries are dropped.
    void syncCellBackgroundsToArrangement();

    // The id for a new image layer.
    int takeNextLayerId() { return nextLayerId++; }
};

}  // namespace vexa::app
