#include "tests/app/draft/vdraft_editor_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>

using namespace vexa::app;

namespace {

class VDraftImageLayersTest : public vexa::test::VDraftEditorTest {
protected:
    QList<QWidget*> layerWidgets() {
        QList<QWidget*> found;
        for (QWidget* w : dialog->findChildren<QWidget*>(QStringLiteral("vdraft-image-layer")))
            if (w->isVisible())
                found << w;
        return found;
    }
    // A left-button drag of `widget` by `movement`, as the pointer does it.
    static void drag(QWidget* widget, QPoint movement) {
        const QPoint from = widget->rect().center();
        const QPointF global = widget->mapToGlobal(QPointF(from));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + movement), global + QPointF(movement),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + movement), global + QPointF(movement),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }
    QWidget* area() { return state().editorArea(); }
};

TEST_F(VDraftImageLayersTest, AutomaticSizeFitsTheBoxWithinItsClamps) {
    QFile broken(QDir(home.path()).filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const struct {
        QString path;
        QSizeF size;
    } cases[] = {
        {image(1920, 1080, QStringLiteral("wide.png")), {380, 213.75}},
        {image(100, 50, QStringLiteral("small.png")), {120, 90}},
        {image(4000, 100, QStringLiteral("strip.png")), {380, 90}},
        {broken.fileName(), {320, 260}},
        {QDir(home.path()).filePath(QStringLiteral("missing.jpg")), {320, 260}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VDraftImageLayers::vDraftAutoFitImageSize(c.path), c.size) << c.path.toStdString();
}

// The Image button places a layer 6 pixels below the caret and the next one 28 pixels on; a
// layer is dragged against the edge, resized by its handle with its aspect kept, and closed.
TEST_F(VDraftImageLayersTest, ImageButtonPlacesLayersThatMoveResizeAndClose) {
    open();
    type(QStringLiteral("line one"));
    QTest::keyClick(dialog->textField(), Qt::Key_Return);
    type(QStringLiteral("line two"));
    const std::optional<QPointF> caret = layers().captureVviewCaretOffset();
    ASSERT_TRUE(caret);
    chosenImage = image(380, 190);
    qobject_cast<QToolButton*>(dialog->toolbarControl(QStringLiteral("vdraft-image")))->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(layers().layerCount(), 1);
    EXPECT_EQ(layers().imageOffsets().at(0),
              layers().clampVviewImageOffset(*caret + QPointF(0, 6), {380, 190}));
    EXPECT_GT(layers().imageOffsets().at(0).y(), 8 + 6);
    EXPECT_EQ(layers().imageSizes().at(0), QSizeF(380, 190));
    EXPECT_EQ(layers().selectedImage(), 0);
    auto* notice = dialog->findChild<QLabel*>(QStringLiteral("vdraft-notice"));
    EXPECT_EQ(notice->text(), QStringLiteral("Opened image near the Vdraft cursor."));

    layers().showVviewImageAtCaret(image(100, 100, QStringLiteral("square.png")));
    ASSERT_EQ(layers().layerCount(), 2);
    EXPECT_EQ(layers().imageOffsets().at(1), layers().imageOffsets().at(0) + QPointF(28, 28));
    EXPECT_EQ(layers().selectedImage(), 1);

    // The first layer, grabbed and pulled far to the right, stops 8 pixels from the edge.
    QList<QWidget*> widgets = layerWidgets();
    ASSERT_EQ(widgets.size(), 2);
    drag(widgets.at(0), QPoint(5000, 0));
    EXPECT_EQ(layers().selectedImage(), 0);
    EXPECT_EQ(layers().imageOffsets().at(0).x(), area()->width() - 380 - 8);
    EXPECT_EQ(widgets.at(0)->geometry().right() + 1, area()->width() - 8);

    QWidget* handle = widgets.at(0)->findChild<QWidget*>(QStringLiteral("vdraft-image-resize"));
    ASSERT_TRUE(handle && handle->isVisible());
    layers().moveImage(0, {-5000, 0});
    drag(handle, QPoint(100, 37));
    EXPECT_EQ(layers().imageSizes().at(0), QSizeF(480, 240));
    drag(handle, QPoint(-500, 0));
    EXPECT_EQ(layers().imageSizes().at(0), QSizeF(120, 90));

    saveDelayPasses();
    widgets.at(0)->findChild<QToolButton*>(QStringLiteral("vdraft-image-close"))->click();
    EXPECT_EQ(layers().imagePaths(), QStringList{QDir(home.path()).filePath(QStringLiteral("square.png"))});
    EXPECT_FALSE(layers().selectedImage());
    EXPECT_EQ(layerWidgets().size(), 1);
    EXPECT_TRUE(VDraftRecovery::of(state()).savePending());
    layers().closeImage(5);
    EXPECT_EQ(layers().layerCount(), 1);
}

TEST_F(VDraftImageLayersTest, DropsPlaceTheFirstImageFileAtThePointer) {
    open();
    const QString first = image(200, 100, QStringLiteral("first.png"));
    const QString second = image(200, 100, QStringLiteral("second.jpg"));
    auto drop = [&](const QStringList& files, QPoint at) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        QWidget* target = dialog->textField()->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    };
    drop({first, second, first}, QPoint(100, 120));
    ASSERT_EQ(layers().imagePaths(), QStringList{first});
    const QPoint inArea = dialog->textField()->viewport()->mapTo(area(), QPoint(100, 120));
    EXPECT_EQ(layers().imageOffsets().at(0), QPointF(inArea));
    EXPECT_EQ(layers().imageSizes().at(0), QSizeF(200, 100));
    EXPECT_TRUE(controller().text().isEmpty()) << "no file name typed into the draft";

    drop({QDir(home.path()).filePath(QStringLiteral("moving.gif"))}, QPoint(10, 10));
    EXPECT_EQ(layers().layerCount(), 1);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("vdraft-notice"))->text(),
              QStringLiteral("Vdraft drag-and-drop supports PNG, JPG, and JPEG images."));
}

// The saved state keeps offsets and sizes as doubles; restoring drops only what is damaged or
// gone, clamps the sizes, and brings every layer into the visible area at the first layout.
TEST_F(VDraftImageLayersTest, SavedLayersComeBackWithTheirOffsetsAndDamagedEntriesAlone) {
    open();
    const QString kept = image(300, 150, QStringLiteral("kept.png"));
    layers().showVviewImageAtCaret(kept, QPointF(30, 40));
    layers().moveImage(0, {0.5, 0.25});
    const QString saved = layers().imageStateJson();
    EXPECT_EQ(saved,
              QStringLiteral("[{\"path\":%1,\"x\":30.5,\"y\":46.25,\"w\":300.0,\"h\":150.0}]")
                  .arg(QString::fromUtf8(QJsonDocument(QJsonArray{kept}).toJson(QJsonDocument::Compact))
                           .mid(1)
                           .chopped(1)));
    layers().closeImage(0);
    EXPECT_TRUE(layers().imageStateJson().isEmpty());

    const QString gone = QDir(home.path()).filePath(QStringLiteral("gone.png"));
    const QString json = QStringLiteral("[{\"path\":%1,\"x\":30.5,\"y\":46.25,\"w\":300.0,\"h\":150.0},"
                                        " {\"path\":%1,\"x\":\"twelve\",\"y\":1,\"w\":300,\"h\":150},"
                                        " {\"path\":%2,\"x\":1,\"y\":1,\"w\":300,\"h\":150},"
                                        " 7, {\"x\":1},"
                                        " {\"path\":%1,\"w\":50,\"h\":2000},"
                                        " {\"path\":%1,\"x\":5000,\"y\":-300,\"w\":200,\"h\":100}]")
                             .arg(QStringLiteral("\"") + kept + QStringLiteral("\""),
                                  QStringLiteral("\"") + gone + QStringLiteral("\""));
    layers().restoreImageState(json);
    ASSERT_EQ(layers().layerCount(), 3);
    EXPECT_EQ(layers().imageOffsets().at(0), QPointF(30.5, 46.25));
    EXPECT_EQ(layers().imageSizes().at(0), QSizeF(300, 150));
    // Without a position at (18, 18); taller than the area, so at its top margin.
    EXPECT_EQ(layers().imageOffsets().at(1), QPointF(18, 8));
    EXPECT_EQ(layers().imageSizes().at(1), QSizeF(100, 1000));
    EXPECT_EQ(layers().imageOffsets().at(2), QPointF(area()->width() - 200 - 8, 8));
    EXPECT_FALSE(layers().selectedImage());
    EXPECT_EQ(layerWidgets().size(), 3);

    for (const QString& bad : {QStringLiteral("not json"), QStringLiteral("{\"path\":1}")}) {
        layers().restoreImageState(bad);
        EXPECT_EQ(layers().layerCount(), 3) << "left as it was: " << bad.toStdString();
    }
}

// A layer restored before the editor area has its size waits for the first layout to be
// clamped into view.
TEST_F(VDraftImageLayersTest, LayersRestoredBeforeLayoutAreClampedAtTheFirstLayout) {
    const QString kept = image(300, 150, QStringLiteral("kept.png"));
    ReadingViewDialog hidden({QString(), QStringLiteral("English"), false, std::nullopt}, nullptr,
                             environment());
    VDraftImageLayers& restored = VDraftImageLayers::of(hidden.state());
    restored.restoreImageState(
        QStringLiteral("[{\"path\":\"%1\",\"x\":1500.0,\"y\":900.0,\"w\":300.0,\"h\":150.0}]").arg(kept));
    EXPECT_EQ(restored.imageOffsets().at(0), QPointF(1500, 900));
    hidden.resize(800, 600);
    hidden.show();
    QCoreApplication::processEvents();
    const QWidget* shownArea = hidden.state().editorArea();
    EXPECT_EQ(restored.imageOffsets().at(0),
              QPointF(shownArea->width() - 300 - 8, shownArea->height() - 150 - 8));
}

}  // namespace
