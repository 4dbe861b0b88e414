// Merging two to four images: the layout on the saved PNG's pixels, the dialog's texts and
// choices, the notices, and undo.

#include "app/markup/markup_merge.h"
#include "app/markup/merge_dialog.h"
#include "app/markup/quick_markup_dialog.h"
#include "app/markup/quick_markup_dialog_state.h"
#include "app/ui/vexa_theme.h"

#include "tests/app/markup/markup_test_images.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

using namespace vexa::app;
using vexa::test::encoded;
using vexa::test::hasPil;
using vexa::test::readWithPil;
using vexa::test::spin;
using vexa::test::writeFile;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

QStringList notices(const QSignalSpy& spy) {
    QStringList texts;
    for (const QList<QVariant>& call : spy)
        texts.append(call.first().toString());
    return texts;
}

QCoro::Task<std::optional<QString>> answerPath(std::optional<QString> path) { co_return path; }
QCoro::Task<std::optional<MergeOptions>> answerOptions(std::optional<MergeOptions> options) {
    co_return options;
}

struct Picture {
    QSize size;
    QRgb color;
};

// The editor with a merge dialog that answers `options` (none: cancelled) and a save dialog that
// writes into `dir`; `asked` records the file counts the dialog was shown for.
struct MergeFixture {
    QTemporaryDir dir;
    QuickMarkupDialogState state;
    std::optional<MergeOptions> options;
    QList<int> asked;

    MergeFixture() {
        QuickMarkupDialogHooks hooks;
        hooks.chooseMergeOptions = [this](int count) {
            asked.append(count);
            return answerOptions(options);
        };
        hooks.chooseSavePath = [this](QString, QString) {
            return answerPath(dir.filePath(QStringLiteral("out.png")));
        };
        state.setHooks(hooks);
    }

    QStringList files(const QList<Picture>& pictures) {
        QStringList paths;
        for (const Picture& p : pictures) {
            QImage image(p.size, QImage::Format_RGB32);
            image.fill(p.color);
            paths.append(writeFile(dir, QStringLiteral("in%1.png").arg(paths.size()), encoded(image, "png")));
        }
        return paths;
    }

    // Saves the document through Save PNG and reads the file back.
    QImage saved() {
        QCoro::waitFor(state.savePng());
        return QImage(dir.filePath(QStringLiteral("out.png")));
    }
};

TEST(MarkupMerge, PlacesEachImageCentredInItsSlotOnWhite) {
    struct Probe {
        QPoint at;
        QRgb color;
    };
    struct Case {
        const char* name;
        QList<Picture> pictures;
        MergeOptions options;
        QSize canvas;
        QList<QRectF> rects;
        QList<Probe> probes;
    };
    const QList<Picture> three = {{{800, 600}, kRed}, {{400, 400}, kGreen}, {{1000, 500}, kBlue}};
    const Case cases[] = {
        // Gap 0: the slots meet; the wide image fills its slot, the square one is enlarged to the
        // slot's height and centred, with white beside it; the margin stays around both.
        {"two across, gap 0",
         {{{60, 40}, kRed}, {{30, 30}, kGreen}},
         {MergeLayout::across, 8, 0},
         {136, 56},
         {{8, 8, 60, 40}, {78, 8, 40, 40}},
         {{{4, 28}, kWhite},
          {{67, 28}, kRed},
          {{72, 28}, kWhite},
          {{98, 28}, kGreen},
          {{131, 28}, kWhite},
          {{98, 52}, kWhite}}},
        // Slots of 1000 × 600: the second image is drawn 600 × 600 in the middle of its slot.
        {"three across",
         three,
         {MergeLayout::across, 16, 12},
         {3056, 632},
         {{116, 16, 800, 600}, {1228, 16, 600, 600}, {2040, 66, 1000, 500}},
         {{{8, 300}, kWhite},
          {{60, 300}, kWhite},
          {{500, 300}, kRed},
          {{1022, 300}, kWhite},
          {{1100, 300}, kWhite},
          {{1528, 300}, kGreen},
          {{2500, 40}, kWhite},
          {{2500, 300}, kBlue},
          {{3050, 300}, kWhite}}},
        {"three down",
         three,
         {MergeLayout::down, 16, 12},
         {1032, 1856},
         {{116, 16, 800, 600}, {216, 628, 600, 600}, {16, 1290, 1000, 500}},
         {{{516, 300}, kRed},
          {{516, 622}, kWhite},
          {{100, 900}, kWhite},
          {{516, 900}, kGreen},
          {{516, 1260}, kWhite},
          {{20, 1500}, kBlue},
          {{516, 1850}, kWhite}}},
        // The fourth, small image is enlarged to fill its whole 100 × 100 slot.
        {"four in a grid",
         {{{50, 50}, kRed}, {{100, 50}, kGreen}, {{50, 100}, kBlue}, {{20, 20}, kBlack}},
         MergeOptions::initialFor(4),
         {244, 244},
         {{16, 16, 100, 100}, {128, 41, 100, 50}, {41, 128, 50, 100}, {128, 128, 100, 100}},
         {{{66, 66}, kRed},
          {{122, 66}, kWhite},
          {{178, 30}, kWhite},
          {{178, 66}, kGreen},
          {{30, 178}, kWhite},
          {{66, 178}, kBlue},
          {{130, 130}, kBlack},
          {{226, 226}, kBlack},
          {{238, 238}, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeFixture f;
        f.options = c.options;
        QSignalSpy spy(&f.state, &QuickMarkupDialogState::noticeRequested);
        QCoro::waitFor(f.state.mergePngFiles(f.files(c.pictures)));
        EXPECT_TRUE(spy.isEmpty()) << notices(spy).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(f.asked, QList<int>{int(c.pictures.size())});

        QList<QSize> sizes;
        for (const Picture& p : c.pictures)
            sizes.append(p.size);
        EXPECT_EQ(mergePlacement(sizes, c.options).imageRects, c.rects);

        ASSERT_EQ(f.state.imageLayers.size(), 1);
        const ImageLayer& layer = f.state.imageLayers.first();
        EXPECT_EQ(f.state.canvasSize, QSizeF(c.canvas));
        EXPECT_EQ(layer.pixelSize, c.canvas);
        EXPECT_EQ(layer.canvasRect, QRectF(QPointF(), QSizeF(c.canvas)));
        const QString name = QStringLiteral("Merged_%1.png").arg(c.pictures.size());
        EXPECT_EQ(f.state.documentName, name);
        EXPECT_EQ(layer.name, name);
        EXPECT_EQ(f.state.selectedLayerId, layer.id);
        EXPECT_FALSE(f.state.busy);

        const QImage image = f.saved();
        ASSERT_EQ(image.size(), c.canvas);
        for (const Probe& probe : c.probes)
            EXPECT_EQ(image.pixel(probe.at), probe.color) << probe.at.x() << "," << probe.at.y();
    }
}

TEST(MarkupMerge, SavedMergeReadsTheSameInPython) {
    if (!hasPil())
        GTEST_SKIP() << "/usr/bin/python3 lacks PIL (python3-pil)";
    MergeFixture f;
    f.options = MergeOptions{MergeLayout::down, 24, 8};
    QCoro::waitFor(f.state.mergePngFiles(f.files({{{40, 20}, kRed}, {{10, 10}, kBlue}})));
    f.saved();
    // Slots of 40 × 20: the blue square grows to 20 × 20 in the middle of the second slot.
    EXPECT_EQ(readWithPil(f.dir.filePath(QStringLiteral("out.png")), {{2, 2}, {44, 34}, {44, 62}, {30, 62}}),
              QStringLiteral("88 96 ffffffff ff0000ff 0000ffff ffffffff"));
}

TEST(MarkupMerge, UndoBringsBackTheDocumentBeforeTheMerge) {
    MergeFixture f;
    f.options = MergeOptions::initialFor(2);
    // An opened image (with its one-cell grid) and a marker on it.
    f.state.replaceImage(encoded(vexa::test::twoTone({64, 36}), "png"), QStringLiteral("photo.png"));
    f.state.markupItems.append(MarkupItem::number(kRed, MarkerStyle::number, {100, 100}, 1, 18, 2, 1));
    f.state.trimMode = true;
    const MarkupSnapshot before = f.state.snapshot();
    const qsizetype depth = f.state.undoStack.size();

    QCoro::waitFor(f.state.mergePngFiles(f.files({{{30, 20}, kRed}, {{20, 30}, kBlue}})));
    ASSERT_EQ(f.state.imageLayers.size(), 1);
    EXPECT_EQ(f.state.undoStack.size(), depth + 1);
    EXPECT_TRUE(f.state.arrangementCells.isEmpty());
    EXPECT_TRUE(f.state.cellBackgrounds.isEmpty());
    EXPECT_FALSE(f.state.activeCell);
    EXPECT_TRUE(f.state.markupItems.isEmpty());
    EXPECT_EQ(f.state.canvasBackground, CanvasBackground::white);
    EXPECT_FALSE(f.state.trimMode);
    EXPECT_EQ(f.state.imageLayers.first().canvasRect, QRectF(QPointF(), f.state.canvasSize));

    f.state.undo();
    EXPECT_EQ(f.state.snapshot(), before);
    EXPECT_EQ(f.state.documentName, QStringLiteral("photo.png"));
    EXPECT_EQ(f.state.arrangementCells.size(), 1);
    EXPECT_EQ(f.state.markupItems.size(), 1);
}

TEST(MarkupMerge, RefusalsAndFailuresLeaveTheDocumentAsItWas) {
    const QString prefix = QuickMarkupDialogState::kImageErrorPrefix;
    struct Case {
        const char* name;
        QList<Picture> pictures;
        QStringList extraPaths;  // after the pictures
        bool dialogShown;
        QString notice;  // empty: none
    };
    const Case cases[] = {
        {"five files",
         {{{4, 4}, kRed}, {{4, 4}, kRed}, {{4, 4}, kRed}, {{4, 4}, kRed}, {{4, 4}, kRed}},
         {},
         false,
         prefix + kMergeTooMany},
        {"one file", {{{4, 4}, kRed}}, {}, false, prefix + kMergeTooFew},
        // A file that is not there at all counts as no file: one image is not enough.
        {"one readable image", {{{4, 4}, kRed}}, {QString()}, true, prefix + kMergeTooFew},
        {"an unreadable file",
         {{{4, 4}, kRed}},
         {QStringLiteral("/nonexistent/x.png")},
         true,
         prefix + QStringLiteral("Cannot read x.png")},
        // Four images of 4,100 pixels side by side make a picture the editor could not open again.
        {"too large a result",
         {{{4100, 2}, kRed}, {{4100, 2}, kRed}, {{4100, 2}, kRed}, {{4100, 2}, kRed}},
         {},
         true,
         prefix + QStringLiteral("The merged image would be 16468 × 34 pixels")},
        {"cancelled", {{{4, 4}, kRed}, {{4, 4}, kRed}}, {}, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeFixture f;
        if (QString(c.name) != QLatin1String("cancelled"))
            f.options = MergeOptions{MergeLayout::across, 16, 12};
        f.state.replaceImage(encoded(vexa::test::twoTone({8, 8}), "png"), QStringLiteral("kept.png"));
        const MarkupSnapshot before = f.state.snapshot();
        const qsizetype depth = f.state.undoStack.size();
        QSignalSpy spy(&f.state, &QuickMarkupDialogState::noticeRequested);

        QCoro::waitFor(f.state.mergePngFiles(f.files(c.pictures) + c.extraPaths));
        EXPECT_EQ(f.asked.size(), c.dialogShown ? 1 : 0);
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(spy.isEmpty());
        } else {
            ASSERT_EQ(spy.size(), 1);
            EXPECT_TRUE(notices(spy).first().startsWith(c.notice)) << notices(spy).first().toStdString();
        }
        EXPECT_EQ(f.state.snapshot(), before);
        EXPECT_EQ(f.state.undoStack.size(), depth);
        EXPECT_FALSE(f.state.busy);
    }
}

TEST(MarkupMergeDialog, OffersTheLayoutsOfItsFileCountAndTakesChoicesAtOnce) {
    for (int count : {2, 3, 4}) {
        SCOPED_TRACE(count);
        MergeDialog dialog(nullptr, count);
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("vmarkup-merge-title"))->text(),
                  QStringLiteral("Arrange %1 Images").arg(count));
        auto* layout = dialog.findChild<QComboBox*>(QStringLiteral("vmarkup-merge-layout"));
        QStringList labels;
        for (int i = 0; i < layout->count(); ++i)
            labels.append(layout->itemText(i));
        const QStringList expected = count == 4
                                         ? QStringList{QStringLiteral("2 × 2 Grid")}
                                         : QStringList{QStringLiteral("%1 Columns (1 Row)").arg(count),
                                                       QStringLiteral("%1 Rows (1 Column)").arg(count)};
        EXPECT_EQ(labels, expected);
        EXPECT_EQ(layout->currentText(), labels.first());
        EXPECT_EQ(dialog.options(), MergeOptions::initialFor(count));
    }

    MergeDialog dialog(nullptr, 3);
    auto* margin = dialog.findChild<QComboBox*>(QStringLiteral("vmarkup-merge-margin"));
    auto* gap = dialog.findChild<QComboBox*>(QStringLiteral("vmarkup-merge-gap"));
    QStringList margins;
    for (int i = 0; i < margin->count(); ++i)
        margins.append(margin->itemText(i));
    EXPECT_EQ(margins, (QStringList{"8 px", "12 px", "16 px", "24 px", "32 px"}));
    EXPECT_EQ(margin->currentText(), QStringLiteral("16 px"));
    EXPECT_EQ(gap->itemText(0), QStringLiteral("0 px"));
    EXPECT_EQ(gap->currentText(), QStringLiteral("12 px"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("vmarkup-merge-note"))->text(), kMergeNote);
    // A choice takes effect in the dialog at once.
    dialog.findChild<QComboBox*>(QStringLiteral("vmarkup-merge-layout"))->setCurrentIndex(1);
    margin->setCurrentIndex(4);
    gap->setCurrentIndex(0);
    EXPECT_EQ(dialog.options(), (MergeOptions{MergeLayout::down, 32, 0}));
}

// The real dialog over the editor: files dropped without a grid open it in the editor's
// appearance; Cancel changes nothing, Arrange merges with the choices made in it.
TEST(MarkupMergeDialog, DroppedFilesMergeThroughTheDialogOverTheEditor) {
    QTemporaryDir dir;
    QStringList paths;
    for (const QRgb color : {kRed, kBlue}) {
        QImage image(QSize(20, 10), QImage::Format_RGB32);
        image.fill(color);
        paths.append(writeFile(dir, QStringLiteral("p%1.png").arg(paths.size()), encoded(image, "png")));
    }
    QuickMarkupDialog editor({QStringLiteral("English")});
    applyVexaTheme(&editor, vexaThemeFor(QStringLiteral("White")));
    editor.resize(1200, 800);
    editor.show();

    const auto openDialog = [&]() -> MergeDialog* {
        editor.state().dropFiles(paths);
        spin();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<MergeDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    };

    MergeDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(vexaThemeOf(dialog).appearance, QStringLiteral("White"));
    EXPECT_TRUE(editor.state().busy);
    dialog->findChild<QPushButton*>(QStringLiteral("vmarkup-merge-cancel"))->click();
    spin();
    EXPECT_TRUE(editor.state().imageLayers.isEmpty());
    EXPECT_TRUE(editor.state().undoStack.isEmpty());
    EXPECT_FALSE(editor.state().busy);

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QComboBox*>(QStringLiteral("vmarkup-merge-layout"))->setCurrentIndex(1);
    dialog->findChild<QComboBox*>(QStringLiteral("vmarkup-merge-gap"))->setCurrentIndex(0);
    dialog->findChild<QPushButton*>(QStringLiteral("vmarkup-merge-arrange"))->click();
    spin();
    // Down, margin 16, gap 0: 20 + 32 wide, 2 × 10 + 32 high.
    EXPECT_EQ(editor.state().canvasSize, QSizeF(52, 52));
    EXPECT_EQ(editor.state().documentName, QStringLiteral("Merged_2.png"));
    EXPECT_FALSE(editor.state().busy);
}

}  // namespace
