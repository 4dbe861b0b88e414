// The arrangement grid and trim: cells, dividers, placing images, Fit and Fill, cell backgrounds
// and trims, checked on the saved PNG as Python's image reader sees it, with undo across them;
// and trim mode's guides as the real workspace draws them at two zoom levels.

#include "app/markup/markup_grid.h"
#include "app/markup/markup_workspace_view.h"
#include "app/markup/one_click_popup_menu_button.h"
#include "app/markup/quick_markup_dialog.h"
#include "app/markup/quick_markup_dialog_state.h"

#include "tests/app/markup/markup_test_images.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace vexa::app;
using vexa::test::encoded;
using vexa::test::hasPil;
using vexa::test::notices;
using vexa::test::readWithPil;
using vexa::test::spin;
using vexa::test::twoTone;

namespace {

QByteArray solidPng(QSize size, QRgb color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return encoded(image, "png");
}

// An editor whose dialogs answer from the fields below, saving into a temporary folder.
struct Editor {
    QTemporaryDir dir;
    ArrangementAspect aspect = ArrangementAspect::landscape16x9;
    std::optional<ArrangementChoice> choice = ArrangementChoice::twoByOne;
    std::optional<int> dividerStep;
    std::optional<bool> fitFill;
    bool replace = false;
    int replaceAsked = 0;
    QString savedAs;
    QuickMarkupDialogState state;

    Editor() {
        QuickMarkupDialogHooks hooks;
        hooks.chooseArrangementAspect = [this]() -> QCoro::Task<std::optional<ArrangementAspect>> {
            co_return aspect;
        };
        hooks.chooseArrangementChoice = [this]() -> QCoro::Task<std::optional<ArrangementChoice>> {
            co_return choice;
        };
        hooks.chooseDividerStep = [this]() -> QCoro::Task<std::optional<int>> { co_return dividerStep; };
        hooks.chooseFitFillValue = [this]() -> QCoro::Task<std::optional<bool>> { co_return fitFill; };
        hooks.confirmReplaceCellImage = [this]() -> QCoro::Task<bool> {
            ++replaceAsked;
            co_return replace;
        };
        // A copy: g++ 12 moves a member named alone in co_return.
        hooks.chooseSavePath = [this](QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(savedAs);
        };
        state.setHooks(hooks);
    }

    void arrange() { QCoro::waitFor(state.startEmptyArrangement()); }
    void place(const QByteArray& bytes, const QString& name, QPointF point) {
        QCoro::waitFor(state.placeImageInArrangement(bytes, name, point));
    }
    void placeNext(const QByteArray& bytes, const QString& name) {
        QCoro::waitFor(state.placeImageInNextArrangementCell(bytes, name));
    }
    // Saves through Save PNG and reads the file back with PIL: "W H rrggbbaa …".
    QString saved(const QString& name, const QList<QPoint>& points) {
        savedAs = dir.filePath(name);
        QCoro::waitFor(state.savePng());
        return readWithPil(savedAs, points);
    }
};

constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kRed = 0xFFFF0000;

TEST(MarkupGrid, CellsNamesAndFitFillGeometry) {
    struct Case {
        ArrangementAspect aspect;
        ArrangementChoice choice;
        int step;
        QList<QRectF> cells;
        QString name;
    };
    const Case cases[] = {
        {ArrangementAspect::portrait4x5,
         ArrangementChoice::twoByTwo,
         0,
         {{0, 0, 540, 675}, {540, 0, 540, 675}, {0, 675, 540, 675}, {540, 675, 540, 675}},
         QStringLiteral("Arrangement_4x5_2x2_Divider0.png")},
        {ArrangementAspect::landscape16x9,
         ArrangementChoice::twoByTwo,
         3,
         {QRectF(QPointF(0, 0), QPointF(951, 531)), QRectF(QPointF(969, 0), QPointF(1920, 531)),
          QRectF(QPointF(0, 549), QPointF(951, 1080)), QRectF(QPointF(969, 549), QPointF(1920, 1080))},
         QStringLiteral("Arrangement_16x9_2x2_Divider3.png")},
        {ArrangementAspect::portrait9x16,
         ArrangementChoice::oneByThree,
         9,
         {{0, 0, 1080, 604}, {0, 658, 1080, 604}, {0, 1316, 1080, 604}},
         QStringLiteral("Arrangement_9x16_1x3_Divider9.png")},
        {ArrangementAspect::square1x1,
         ArrangementChoice::threeByOne,
         0,
         {{0, 0, 360, 1080}, {360, 0, 360, 1080}, {720, 0, 360, 1080}},
         QStringLiteral("Arrangement_1x1_3x1_Divider0.png")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arrangementCellRects(c.aspect, c.choice, c.step), c.cells) << c.name.toStdString();
        EXPECT_EQ(arrangementDocumentName(c.aspect, c.choice, c.step), c.name);
    }

    // A 1000 × 500 image in a 600 × 600 cell: Fit shows it 600 × 300, 150 from the top; Fill
    // shows its middle 500 × 500 over the whole cell.
    const QRectF cell(100, 100, 600, 600);
    EXPECT_EQ(arrangementImageRects({1000, 500}, cell, false),
              std::pair(QRectF(0, 0, 1000, 500), QRectF(100, 250, 600, 300)));
    EXPECT_EQ(arrangementImageRects({1000, 500}, cell, true), std::pair(QRectF(250, 0, 500, 500), cell));
    EXPECT_EQ(arrangementImageRects({300, 900}, cell, true), std::pair(QRectF(0, 300, 300, 300), cell));
}

TEST(MarkupGrid, ArrangeImagesStartsAnEmptyGridAndCancelChangesNothing) {
    Editor e;
    e.state.replaceImage(solidPng({40, 20}, kRed), QStringLiteral("photo.png"));
    e.state.cellBackgrounds = {CanvasBackground::black};
    const qsizetype steps = e.state.undoStack.size();

    e.choice.reset();  // Cancel in the second dialog
    e.arrange();
    EXPECT_EQ(e.state.undoStack.size(), steps);
    EXPECT_EQ(e.state.imageLayers.size(), 1);

    e.aspect = ArrangementAspect::portrait4x5;
    e.choice = ArrangementChoice::twoByTwo;
    e.state.fillCells = true;
    e.arrange();
    EXPECT_EQ(e.state.undoStack.size(), steps + 1);
    EXPECT_EQ(e.state.canvasSize, QSizeF(1080, 1350));
    EXPECT_EQ(e.state.arrangementCells.size(), 4);
    EXPECT_EQ(e.state.documentName, QStringLiteral("Arrangement_4x5_2x2_Divider0.png"));
    EXPECT_EQ(e.state.activeCell, 0);
    EXPECT_FALSE(e.state.fillCells);
    EXPECT_EQ(e.state.dividerThickness, 0);
    EXPECT_TRUE(e.state.imageLayers.isEmpty());
    EXPECT_EQ(e.state.canvasBackground, CanvasBackground::white);
    // Cell 0 keeps its black; the new cells take the canvas background.
    EXPECT_EQ(e.state.cellBackgrounds, (QList{CanvasBackground::black, CanvasBackground::white,
                                              CanvasBackground::white, CanvasBackground::white}));
}

TEST(MarkupGrid, ImagesDividersFitFillAndCellColoursInTheSavedPngWithUndo) {
    if (!hasPil())
        GTEST_SKIP() << "/usr/bin/python3 lacks PIL (python3-pil)";
    Editor e;
    QSignalSpy spy(&e.state, &QuickMarkupDialogState::noticeRequested);
    e.arrange();  // 16:9, 2 × 1: cells 960 × 1080

    // A drop in the right half goes to cell 1; Open Image then fills the first empty cell.
    e.place(solidPng({400, 200}, kGreen), QStringLiteral("green.png"), {1500, 500});
    e.placeNext(solidPng({100, 100}, kRed), QStringLiteral("red.png"));
    ASSERT_EQ(e.state.imageLayers.size(), 2);
    EXPECT_EQ(e.state.imageLayers[0].canvasRect, QRectF(960, 0, 960, 1080));
    EXPECT_EQ(e.state.imageLayers[1].canvasRect, QRectF(0, 0, 960, 1080));
    EXPECT_EQ(e.state.activeCell, 0);
    EXPECT_EQ(e.state.selectedLayerId, e.state.imageLayers[1].id);

    e.placeNext(solidPng({10, 10}, kRed), QStringLiteral("more.png"));
    EXPECT_EQ(notices(spy),
              QStringList{QStringLiteral(
                  "The 2 × 1 arrangement is full. Choose a cell to replace or select another arrangement.")});

    // An occupied cell asks first; Cancel keeps its image, Replace swaps it.
    const QList<ImageLayer> before = e.state.imageLayers;
    e.place(solidPng({100, 100}, kGreen), QStringLiteral("other.png"), {100, 100});
    EXPECT_EQ(e.replaceAsked, 1);
    EXPECT_EQ(e.state.imageLayers, before);
    e.replace = true;
    e.place(solidPng({100, 100}, kRed), QStringLiteral("red2.png"), {100, 100});
    ASSERT_EQ(e.state.imageLayers.size(), 2);
    EXPECT_EQ(e.state.imageLayers[1].name, QStringLiteral("red2.png"));

    // Divider 5: a 30-pixel gap, and images follow their order, so the first placed (green)
    // moves into cell 0.
    e.dividerStep = 5;
    QCoro::waitFor(e.state.chooseDividerThickness());
    EXPECT_EQ(e.state.documentName, QStringLiteral("Arrangement_16x9_2x1_Divider5.png"));
    EXPECT_EQ(e.state.imageLayers[0].canvasRect, QRectF(0, 0, 945, 1080));
    EXPECT_EQ(e.state.imageLayers[1].canvasRect, QRectF(975, 0, 945, 1080));

    // Cell 1 black through Canvas BG.
    e.state.activeCell = 1;
    QCoro::waitFor(
        e.state.chooseCanvasBackground({CanvasBackgroundChoice::Kind::background, CanvasBackground::black}));

    // Fit: green 945 × 472.5 centred in cell 0, red 945 × 945 in cell 1; the gap shows the white
    // canvas.
    EXPECT_EQ(
        e.saved(QStringLiteral("fit.png"), {{400, 540}, {400, 100}, {960, 540}, {1400, 540}, {1400, 30}}),
        QStringLiteral("1920 1080 00ff00ff ffffffff ffffffff ff0000ff 000000ff"));

    // Fill covers each cell; choosing Fill again changes nothing.
    e.fitFill = true;
    QCoro::waitFor(e.state.chooseFitFill());
    const qsizetype steps = e.state.undoStack.size();
    QCoro::waitFor(e.state.chooseFitFill());
    EXPECT_EQ(e.state.undoStack.size(), steps);
    EXPECT_EQ(e.saved(QStringLiteral("fill.png"), {{400, 100}, {960, 540}, {1400, 30}}),
              QStringLiteral("1920 1080 00ff00ff ffffffff ff0000ff"));

    // Undo: the Fill step leaves Fill on; then the black cell goes; then the divider.
    e.state.undo();
    EXPECT_TRUE(e.state.fillCells);
    e.state.undo();
    e.fitFill = false;
    QCoro::waitFor(e.state.chooseFitFill());
    EXPECT_EQ(e.saved(QStringLiteral("undone.png"), {{1400, 30}}), QStringLiteral("1920 1080 ffffffff"));
    e.state.undo();  // the Fit step just made
    e.state.undo();  // the divider
    EXPECT_EQ(e.state.imageLayers[0].canvasRect, QRectF(960, 0, 960, 1080));
    EXPECT_EQ(e.state.documentName, QStringLiteral("Arrangement_16x9_2x1_Divider0.png"));
    e.state.redo();
    EXPECT_EQ(e.state.imageLayers[0].canvasRect, QRectF(0, 0, 945, 1080));
}

// The header's buttons open the real dialogs; a test presses their buttons as a user would.
QPushButton* dialogButton(const QString& dialogName, const QString& buttonName) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog && dialog->isVisible() && dialog->objectName() == dialogName)
            return dialog->findChild<QPushButton*>(buttonName);
    }
    return nullptr;
}

TEST(MarkupGrid, HeaderDialogsArrangeAndSetTheDivider) {
    QuickMarkupDialog editor({QStringLiteral("English")});
    editor.resize(1200, 800);
    editor.show();
    QuickMarkupDialogState& state = editor.state();
    editor.findChild<QPushButton*>(QStringLiteral("vmarkup-arrange-images"))->click();
    spin();
    QPushButton* ratio =
        dialogButton(QStringLiteral("vmarkup-arrange-ratio"), QStringLiteral("vmarkup-ratio-portrait4x5"));
    ASSERT_NE(ratio, nullptr);
    ratio->click();
    spin();
    QPushButton* grid =
        dialogButton(QStringLiteral("vmarkup-arrange-grid"), QStringLiteral("vmarkup-grid-twoByTwo"));
    ASSERT_NE(grid, nullptr);
    grid->click();
    spin();
    EXPECT_EQ(state.canvasSize, QSizeF(1080, 1350));
    EXPECT_EQ(state.arrangementCells.size(), 4);

    editor.findChild<QPushButton*>(QStringLiteral("vmarkup-divider-thickness"))->click();
    spin();
    QPushButton* step =
        dialogButton(QStringLiteral("vmarkup-divider-dialog"), QStringLiteral("vmarkup-divider-3"));
    ASSERT_NE(step, nullptr);
    step->click();
    spin();
    EXPECT_EQ(state.dividerThickness, 3);
    EXPECT_EQ(editor.findChild<QPushButton*>(QStringLiteral("vmarkup-divider-thickness"))->text(),
              QStringLiteral("Divider: 3"));
    EXPECT_EQ(state.undoStack.size(), 2);

    // With no image the Trim chip's Activate entry explains what is missing.
    QSignalSpy spy(&state, &QuickMarkupDialogState::noticeRequested);
    EXPECT_TRUE(editor.chip(MarkupChip::trim)->choose(int(TrimMenuAction::activate)));
    spin();
    EXPECT_FALSE(state.trimMode);
    EXPECT_EQ(spy.size(), 1);
}

TEST(MarkupGrid, NearestCellAndFrameLookups) {
    QuickMarkupDialogState state;
    state.arrangementCells =
        arrangementCellRects(ArrangementAspect::landscape16x9, ArrangementChoice::twoByOne, 9);
    // Cells (0, 0)–(933, 1080) and (987, 0)–(1920, 1080): a point in the gap goes to the nearer
    // centre, a point on the shared edge to the cell that owns it.
    EXPECT_EQ(state.arrangementCellAt({950, 500}), std::nullopt);
    EXPECT_EQ(state.nearestArrangementCell({950, 500}), 0);
    EXPECT_EQ(state.nearestArrangementCell({970, 500}), 1);
    EXPECT_EQ(state.nearestArrangementCell({987, 0}), 1);
    EXPECT_EQ(state.nearestArrangementCell({5000, 5000}), 1);
    state.imageLayers = {ImageLayer{3, {}, {}, {10, 10}, state.arrangementCells[1]},
                         ImageLayer{4, {}, {}, {10, 10}, state.arrangementCells[1]}};
    state.activateArrangementCell(1);
    EXPECT_EQ(state.selectedLayerId, 4);  // the topmost
    state.activateArrangementCell(0);
    EXPECT_EQ(state.selectedLayerId, std::nullopt);
    state.activateArrangementCell(7);
    EXPECT_EQ(state.activeCell, 0);
}

// ---- Trim.

// A grid of two cells of 1000 × 500, each holding a 1000 × 500 picture, at zoom 1: displayed
// rectangles equal the cells, so fractions read as pixels.
struct TrimFixture {
    QuickMarkupDialogState state;

    TrimFixture() {
        state.canvasSize = {1000, 1000};
        state.arrangementCells = {QRectF(0, 0, 1000, 500), QRectF(0, 500, 1000, 500)};
        state.imageLayers = {ImageLayer{1,
                                        QStringLiteral("a.png"),
                                        solidPng({1000, 500}, kRed),
                                        {1000, 500},
                                        state.arrangementCells[0]},
                             ImageLayer{2,
                                        QStringLiteral("b.png"),
                                        solidPng({1000, 500}, kGreen),
                                        {1000, 500},
                                        state.arrangementCells[1]}};
        state.nextLayerId = 3;
        state.zoom = 1;
        state.startTrimMode();
    }
    void drag(QPointF from, QPointF to) {
        state.workspacePanDown(from);
        state.workspacePanStart(from);
        state.workspacePanUpdate(to);
        state.workspacePanEnd();
    }
};

TEST(MarkupTrim, GuidesTakeHoldWithinReachAndDragsKeepATenth) {
    TrimFixture f;
    const ImageLayer a = f.state.imageLayers[0];
    EXPECT_EQ(f.state.selectedLayerId, 1);
    // Guides lie 8 pixels inside: left at x 8, top at y 8.
    EXPECT_EQ(f.state.trimEdgeAt(a, {8 + 18, 250}), TrimEdge::left);
    EXPECT_EQ(f.state.trimEdgeAt(a, {8 + 19, 250}), std::nullopt);
    EXPECT_EQ(f.state.trimEdgeAt(a, {18, 18}), TrimEdge::left);  // as near the top: left wins
    EXPECT_EQ(f.state.trimEdgeAt(a, {500, 490}), TrimEdge::bottom);

    f.drag({8, 250}, {308, 250});
    EXPECT_DOUBLE_EQ(f.state.trimInsetsOf(1).left(), 0.3);
    f.drag({992, 250}, {0, 250});
    EXPECT_DOUBLE_EQ(f.state.trimInsetsOf(1).right(), 0.6);
    // Outward past the edge stays at zero; the other image is untouched.
    f.drag({500, 8}, {500, -200});
    EXPECT_EQ(f.state.trimInsetsOf(1).top(), 0);
    EXPECT_TRUE(f.state.trimInsetsOf(2).isZero());
    EXPECT_FALSE(f.state.trimDragEdge.has_value());
    EXPECT_TRUE(f.state.undoStack.isEmpty());
}

TEST(MarkupTrim, MenuSharingResettingAndLeaving) {
    QuickMarkupDialogState empty;
    QSignalSpy emptySpy(&empty, &QuickMarkupDialogState::noticeRequested);
    QCoro::waitFor(empty.handleTrimMenuAction(TrimMenuAction::activate));
    EXPECT_FALSE(empty.trimMode);
    EXPECT_EQ(notices(emptySpy), QStringList{QuickMarkupDialogState::kImageErrorPrefix +
                                             QStringLiteral("Arrange images in a grid before using Trim.")});

    TrimFixture f;
    const auto enabled = [&f] {
        QStringList on;
        for (const OneClickMenuEntry& entry : f.state.trimMenuEntries())
            if (entry.enabled)
                on.append(entry.label + (entry.checked ? QStringLiteral(" ✓") : QString()));
        return on;
    };
    EXPECT_EQ(enabled(), (QStringList{QStringLiteral("Trim Not Shared ✓"), QStringLiteral("Trim Shared"),
                                      QStringLiteral("Reset Selected"), QStringLiteral("Reset All"),
                                      QStringLiteral("Cancel Trim")}));
    EXPECT_TRUE(f.state.chipEnabled(MarkupChip::trim));

    // A click on the second image selects it; sharing copies its insets to every image.
    f.state.workspaceTapDown({500, 700});
    QCoro::waitFor(f.state.workspaceTap({500, 700}));
    EXPECT_EQ(f.state.selectedLayerId, 2);
    EXPECT_EQ(f.state.activeCell, 1);
    f.drag({500, 508}, {500, 608});  // top 0.2
    f.state.chooseTrim(int(TrimMenuAction::shared));
    EXPECT_EQ(f.state.trimInsetsOf(1), TrimInsets(0, 0.2, 0, 0));
    EXPECT_FALSE(enabled().contains(QStringLiteral("Reset Selected")));
    EXPECT_TRUE(enabled().contains(QStringLiteral("Done — Apply & Refit All")));
    f.drag({500, 992}, {500, 892});  // bottom 0.2, for both
    f.state.chooseTrim(int(TrimMenuAction::notShared));
    EXPECT_EQ(f.state.trimInsetsOf(1), TrimInsets(0, 0.2, 0, 0.2));
    f.state.chooseTrim(int(TrimMenuAction::resetSelected));
    EXPECT_TRUE(f.state.trimInsetsOf(2).isZero());
    EXPECT_FALSE(f.state.trimInsetsOf(1).isZero());

    // Escape leaves trim mode untouched and unrecorded; an undo in trim mode ends it too.
    f.state.handleKeyPress(Qt::Key_Escape, false);
    EXPECT_FALSE(f.state.trimMode);
    EXPECT_TRUE(f.state.trimInsets.isEmpty());
    EXPECT_EQ(f.state.currentTool, QuickMarkupTool::select);
    EXPECT_TRUE(f.state.undoStack.isEmpty());
    f.state.recordEdit();
    f.state.startTrimMode();
    f.drag({8, 250}, {108, 250});
    f.state.undo();
    EXPECT_FALSE(f.state.trimMode);
    EXPECT_TRUE(f.state.trimInsets.isEmpty());
}

TEST(MarkupTrim, ApplyCutsFitAndFillImagesAsOneStepInTheSavedPng) {
    if (!hasPil())
        GTEST_SKIP() << "/usr/bin/python3 lacks PIL (python3-pil)";
    // A 200 × 100 picture, red on the left and blue on the right, in the left cell of a 2 × 1
    // grid; its right half is trimmed away by dragging the right guide to the middle.
    struct Case {
        bool fill;
        QString beforeTrim;  // pixels (500, 540), (900, 540), (500, 40)
        QString afterTrim;
    };
    const Case cases[] = {
        // Fit: 960 × 480 at y 300; after the trim the red 100 × 100 shows 960 × 960 at y 60.
        {false, QStringLiteral("1920 1080 0000ffff 0000ffff ffffffff"),
         QStringLiteral("1920 1080 ff0000ff ff0000ff ffffffff")},
        // Fill: the middle of the picture covers the cell, blue on its right; the cut follows
        // the whole picture's fractions, leaving red over the whole cell.
        {true, QStringLiteral("1920 1080 0000ffff 0000ffff 0000ffff"),
         QStringLiteral("1920 1080 ff0000ff ff0000ff ff0000ff")},
    };
    for (const Case& c : cases) {
        Editor e;
        e.arrange();
        e.state.fillCells = c.fill;
        e.placeNext(encoded(twoTone({200, 100}), "png"), QStringLiteral("tone.png"));
        e.placeNext(solidPng({50, 50}, kGreen), QStringLiteral("green.png"));
        const QList<QPoint> probes{{500, 540}, {900, 540}, {500, 40}};
        EXPECT_EQ(e.saved(QStringLiteral("before.png"), probes), c.beforeTrim) << c.fill;

        e.state.zoom = 1;
        QCoro::waitFor(e.state.handleTrimMenuAction(TrimMenuAction::activate));
        const ImageLayer tone = e.state.imageLayers[0];
        const QRectF shown = e.state.trimDisplayRect(tone);
        const QPointF grab(shown.right() - 8, shown.center().y());
        e.state.workspacePanDown(grab);
        e.state.workspacePanStart(grab);
        e.state.workspacePanUpdate({shown.center().x() - 8, grab.y()});
        e.state.workspacePanEnd();
        EXPECT_DOUBLE_EQ(e.state.trimInsetsOf(tone.id).right(), 0.5) << c.fill;

        const qsizetype steps = e.state.undoStack.size();
        QCoro::waitFor(e.state.handleTrimMenuAction(TrimMenuAction::applyAll));
        EXPECT_FALSE(e.state.trimMode);
        EXPECT_FALSE(e.state.busy);
        EXPECT_EQ(e.state.currentTool, QuickMarkupTool::select);
        EXPECT_EQ(e.state.undoStack.size(), steps + 1);
        ASSERT_EQ(e.state.imageLayers.size(), 2);
        EXPECT_EQ(e.state.imageLayers[0].name, QStringLiteral("Trimmed_tone.png"));
        EXPECT_EQ(e.state.imageLayers[0].pixelSize, QSize(100, 100));
        EXPECT_EQ(e.state.imageLayers[0].canvasRect, tone.canvasRect);
        EXPECT_EQ(e.state.imageLayers[1].name, QStringLiteral("green.png"));  // no insets: untouched
        EXPECT_EQ(e.state.documentName, QStringLiteral("Trimmed_Arrangement_16x9_2x1_Divider0.png"));
        EXPECT_EQ(e.saved(QStringLiteral("after.png"), probes), c.afterTrim) << c.fill;

        // Applying again keeps the name; undo brings back the untrimmed picture and name.
        e.state.startTrimMode();
        e.state.trimInsets[tone.id] = TrimInsets(0.1, 0, 0, 0);
        QCoro::waitFor(e.state.applyAllTrims());
        EXPECT_EQ(e.state.documentName, QStringLiteral("Trimmed_Arrangement_16x9_2x1_Divider0.png"));
        e.state.undo();
        e.state.undo();
        EXPECT_EQ(e.state.imageLayers[0], tone);
        EXPECT_EQ(e.state.documentName, QStringLiteral("Arrangement_16x9_2x1_Divider0.png"));
        EXPECT_EQ(e.saved(QStringLiteral("undone.png"), probes), c.beforeTrim) << c.fill;
    }
}

TEST(MarkupTrim, FailureKeepsTheImagesAndThePendingTrims) {
    TrimFixture f;
    f.state.imageLayers[1].bytes = "not an image";
    f.state.trimInsets[2] = TrimInsets(0, 0, 0.5, 0);
    f.state.trimInsets[1] = TrimInsets(0.5, 0, 0, 0);
    const QList<ImageLayer> before = f.state.imageLayers;
    QSignalSpy spy(&f.state, &QuickMarkupDialogState::noticeRequested);
    QCoro::waitFor(f.state.applyAllTrims());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(
        notices(spy).first().startsWith(QuickMarkupDialogState::kImageErrorPrefix +
                                        QStringLiteral("Trim failed: The image could not be decoded")));
    EXPECT_EQ(f.state.imageLayers, before);
    EXPECT_TRUE(f.state.trimMode);
    EXPECT_EQ(f.state.trimInsetsOf(2).right(), 0.5);
    EXPECT_TRUE(f.state.undoStack.isEmpty());
    EXPECT_FALSE(f.state.busy);
}

// The real workspace in trim mode, with one white picture covering the default canvas.
struct TrimView {
    vexa::test::ManualTimers timers;
    QuickMarkupDialogState state;
    std::unique_ptr<MarkupWorkspaceView> view;

    explicit TrimView(QSize size) {
        state.replaceImage(solidPng({192, 108}, 0xFFFFFFFF), QStringLiteral("white.png"));
        view = std::make_unique<MarkupWorkspaceView>(state, nullptr, timers.factory());
        view->resize(size);
        view->layoutCanvas();
        state.startTrimMode();
    }
    QPoint at(QPointF canvas) const { return (state.canvasOrigin + canvas * state.zoom).toPoint(); }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
    }
};

TEST(MarkupTrim, WorkspaceDrawsShadingAndGuidesAtBothZoomLevels) {
    constexpr QRgb kGuide = 0xFF00D9FF;
    // Zoom 0.5 with the canvas at (20, 30), and zoom 0.25 with it at (20, 20).
    for (const QSize size : {QSize(1000, 600), QSize(520, 310)}) {
        TrimView w(size);
        const double zoom = w.state.zoom;
        // The left guide lies 8 view pixels inside the picture's edge; dragging it a quarter of
        // the way in trims a quarter at either zoom.
        const QPoint guide = w.at({0, 270}) + QPoint(8, 0);
        w.drag(guide, w.at({480, 270}) + QPoint(8, 0));
        EXPECT_NEAR(w.state.trimInsetsOf(w.state.imageLayers[0].id).left(), 0.25, 0.5 / 1920 / zoom) << zoom;

        QImage shot(w.view->size(), QImage::Format_ARGB32);
        w.view->render(&shot);
        // The cut strip is shaded (0x88 black over white), the kept part is not.
        const QRgb shaded = shot.pixel(w.at({240, 540}));
        EXPECT_NEAR(qRed(shaded), 0x77, 2) << zoom;
        EXPECT_EQ(shot.pixel(w.at({1200, 540})), 0xFFFFFFFFu) << zoom;
        // The guide: 3 pixels wide, 8 view pixels inside the kept part, at a quarter of the height.
        const QPoint keptLeft = w.at({480, 270});
        EXPECT_EQ(shot.pixel(keptLeft + QPoint(8, 0)), kGuide) << zoom;
        EXPECT_EQ(shot.pixel(keptLeft + QPoint(3, 0)), 0xFFFFFFFFu) << zoom;
        // The top guide, 8 view pixels below the top edge.
        EXPECT_EQ(shot.pixel(w.at({1200, 0}) + QPoint(0, 8)), kGuide) << zoom;
        // A dot in the middle of the left guide.
        EXPECT_EQ(shot.pixel(keptLeft + QPoint(8, int(std::lround(270 * zoom)))), kGuide) << zoom;
    }
}

}  // namespace
