#include "app/markup/crop_dialog.h"
#include "app/markup/markup_crop.h"
#include "app/markup/quick_markup_dialog_state.h"

#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace vexa::app;
using vexa::test::spin;

namespace {

void expectNear(const QRectF& actual, const QRectF& expected, const char* what) {
    EXPECT_NEAR(actual.left(), expected.left(), 0.05) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 0.05) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 0.05) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 0.05) << what;
}

// Four quadrants: red, green / blue, white, so that a crop shows which part it kept.
QByteArray quadrants(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

TEST(MarkupCropGeometry, InitialFramesDragsAndGrabs) {
    expectNear(initialCropFrame({2000, 1000}, CropPreset::free), {180, 90, 1640, 820}, "free");
    expectNear(initialCropFrame({2000, 1000}, CropPreset::square), {590, 90, 820, 820}, "square");
    expectNear(initialCropFrame({1000, 1000}, CropPreset::wide3x1), {90, 500 - 820.0 / 6, 820, 820.0 / 3}, "3x1");

    const QSizeF image(2000, 1000);
    const QRectF frame(180, 90, 1640, 820);
    // A free corner dragged across the opposite one stops 12 pixels short of it.
    expectNear(cropResizedRect(image, CropPreset::free, frame, {1900, 950}, CropDragHandle::topLeft),
               {1808, 898, 12, 12}, "free across");
    // A 2 × 1 frame dragged to the image's corner grows until it touches an edge, keeping 2 : 1.
    const QRectF wide = cropResizedRect(image, CropPreset::wide2x1, {180, 90, 800, 400}, {2000, 1000},
                                        CropDragHandle::bottomRight);
    EXPECT_NEAR(wide.width() / wide.height(), 2, 1e-9);
    EXPECT_TRUE(std::abs(wide.right() - 2000) < 1e-6 || std::abs(wide.bottom() - 1000) < 1e-6) << wide.right();
    EXPECT_LE(wide.right(), 2000 + 1e-6);
    EXPECT_LE(wide.bottom(), 1000 + 1e-6);
    // A move far beyond the image stops at its edge, unchanged in size.
    expectNear(cropMovedRect(image, frame, {5000, -5000}), {360, 0, 1640, 820}, "move");

    EXPECT_EQ(cropHandleAt(image, frame, {185, 95}), CropDragHandle::topLeft);
    EXPECT_EQ(cropHandleAt(image, frame, {1000, 500}), CropDragHandle::move);
    EXPECT_EQ(cropHandleAt(image, frame, {20, 20}), std::nullopt);
}

TEST(MarkupCrop, ApplyingCutsTheLayerAndShowsInTheSavedPng) {
    QuickMarkupDialogState state;
    state.replaceImage(quadrants({1920, 1080}), QStringLiteral("shot.png"));
    // The image fills the canvas exactly: the canvas becomes the crop.
    state.applyCrop(state.imageLayers.first().id, QRectF(960, 0, 960, 540));
    EXPECT_EQ(state.canvasSize, QSizeF(960, 540));
    EXPECT_EQ(state.imageLayers.first().canvasRect, QRectF(0, 0, 960, 540));
    EXPECT_EQ(state.imageLayers.first().name, QStringLiteral("Cropped_shot.png"));
    EXPECT_EQ(state.documentName, QStringLiteral("Cropped_shot.png"));
    EXPECT_TRUE(state.imageAdjustMode);
    EXPECT_FALSE(state.busy);
    const QImage saved = QImage::fromData(state.renderPng());
    ASSERT_EQ(saved.size(), QSize(960, 540));
    EXPECT_EQ(saved.pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(saved.pixel(950, 530), 0xFF00FF00u);

    // Cropping again keeps prefixing; undo brings back the previous layer in one step.
    state.applyCrop(state.imageLayers.first().id, QRectF(0, 0, 480, 540));
    EXPECT_EQ(state.imageLayers.first().name, QStringLiteral("Cropped_Cropped_shot.png"));
    state.undo();
    EXPECT_EQ(state.imageLayers.first().pixelSize, QSize(960, 540));
    EXPECT_EQ(state.documentName, QStringLiteral("Cropped_shot.png"));

    // A frame under one pixel or an unknown layer changes nothing.
    const qsizetype steps = state.undoStack.size();
    state.applyCrop(state.imageLayers.first().id, QRectF(0, 0, 0.5, 100));
    state.applyCrop(999, QRectF(0, 0, 100, 100));
    EXPECT_EQ(state.undoStack.size(), steps);
}

TEST(MarkupCrop, AFittedImageIsCroppedIntoItsOldPlace) {
    QuickMarkupDialogState state;
    state.replaceImage(quadrants({1000, 2000}), QStringLiteral("tall.png"));  // at 690, 0, 540 × 1080
    state.applyCrop(state.imageLayers.first().id, QRectF(0, 1000, 1000, 1000));
    EXPECT_EQ(state.canvasSize, QSizeF(1920, 1080));
    EXPECT_EQ(state.imageLayers.first().canvasRect, QRectF(690, 270, 540, 540));
    const QImage saved = QImage::fromData(state.renderPng());
    EXPECT_EQ(saved.pixel(700, 500), 0xFF0000FFu);
    EXPECT_EQ(saved.pixel(1220, 500), 0xFFFFFFFFu);
    EXPECT_EQ(qAlpha(saved.pixel(700, 100)), 0);
}

TEST(MarkupCrop, TheChipOpensTheDialogOnlyForOneClearLayer) {
    QuickMarkupDialogState state;
    QSignalSpy spy(&state, &QuickMarkupDialogState::noticeRequested);
    std::optional<CropPreset> asked;
    QuickMarkupDialogHooks hooks;
    hooks.chooseCropFrame = [&](ImageLayer, CropPreset preset) -> QCoro::Task<std::optional<QRectF>> {
        asked = preset;
        co_return std::nullopt;
    };
    state.setHooks(hooks);
    state.chooseCrop(int(CropPreset::square));
    EXPECT_FALSE(asked);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.first().first().toString(),
              QuickMarkupDialogState::kImageErrorPrefix + QStringLiteral("Open or select an image before cropping."));

    state.replaceImage(quadrants({40, 20}), QStringLiteral("a.png"));
    state.selectedLayerId.reset();
    state.chooseCrop(QStringLiteral("activate"));
    spin();
    EXPECT_EQ(asked, CropPreset::free);
    // Cancelled: nothing recorded beyond the open.
    EXPECT_EQ(state.undoStack.size(), 1);

    asked.reset();
    state.trimMode = true;
    state.chooseCrop(int(CropPreset::square));
    EXPECT_FALSE(asked);
}

TEST(MarkupCropDialog, PresetsResetTheFrameAndDoneAnswersIt) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::gray);
    CropDialog dialog(image, CropPreset::free);
    auto* size = dialog.findChild<QLabel*>(QStringLiteral("vmarkup-crop-size"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->text(), QStringLiteral("1574 × 886 pixels"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Crop — Free"));

    // A move drag on the frame area, then a preset change forgets it.
    auto* area = dialog.findChild<QWidget*>(QStringLiteral("vmarkup-crop-frame"));
    ASSERT_NE(area, nullptr);
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(260, 160));
    QTest::mouseMove(area, QPoint(300, 160));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(300, 160));
    EXPECT_GT(dialog.frame().left(), initialCropFrame({1920, 1080}, CropPreset::free).left());
    dialog.findChild<QComboBox*>(QStringLiteral("vmarkup-crop-presets"))->setCurrentIndex(1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Crop — Square"));
    EXPECT_EQ(dialog.frame(), initialCropFrame({1920, 1080}, CropPreset::square));
}

TEST(MarkupCropDialog, ContentKeepsWithinTwoThirdsOfTheWindowAndScrollsBeyond) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::gray);
    for (const int windowHeight : {500, 1000}) {
        QWidget window;
        window.resize(900, windowHeight);
        CropDialog dialog(image, CropPreset::free, &window);
        dialog.show();
        spin();
        auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("vmarkup-crop-content"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_LE(scroll->height(), int(windowHeight * 0.68)) << windowHeight;
        EXPECT_EQ(scroll->widget()->width(), 560) << windowHeight;
        const bool scrolls = scroll->verticalScrollBar()->maximum() > 0;
        EXPECT_EQ(scrolls, windowHeight == 500) << windowHeight << ": only a low window makes it scroll";
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("vmarkup-crop-done"))->isVisible());
    }
}

}  // namespace
