#pragma once

#include "app/draft/reading_view_dialog.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexa::app {

class VDraftImageLayerHost;

// Asks the user for one image file; none when cancelled.
using VDraftImageChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;

// The floating images of one draft editor: three parallel lists (a layer is shown for the
// indexes below the shortest), later layers above earlier ones, and the widgets that show them
// above the editor area. Lives as a child of the editor's state; the images never flow with
// the text and the files are never changed.
class VDraftImageLayers : public QObject {
    Q_OBJECT
public:
    static constexpr double kMargin = 8;
    static constexpr QPointF kFallbackPosition{18, 18};
    static constexpr double kCaretGap = 6;
    static constexpr QPointF kCascadeStep{28, 28};
    static constexpr QSizeF kFitBox{380, 320};
    static constexpr QSizeF kUnreadableSize{320, 260};
    static constexpr double kAutoMinWidth = 120, kAutoMinHeight = 90;
    static constexpr double kResizeMinWidth = 120, kResizeMaxWidth = 1000;
    static constexpr double kResizeMinHeight = 90, kResizeMaxHeight = 900;
    static constexpr double kRestoreMinWidth = 100, kRestoreMaxWidth = 1200;
    static constexpr double kRestoreMinHeight = 80, kRestoreMaxHeight = 1000;
    static constexpr QRgb kSelectedBorder = 0xFF35BFA0;
    static inline const QString kOpenTitle = QStringLiteral("Open PNG/JPG image in Vdraft");
    static inline const QString kOpenedNotice = QStringLiteral("Opened image near the Vdraft cursor.");
    static inline const QString kDropNotice =
        QStringLiteral("Vdraft drag-and-drop supports PNG, JPG, and JPEG images.");
    static inline const QString kUndisplayable = QStringLiteral("Vdraft could not display this image.");

    // The layers of `state`, made on first use (with their widgets, once the editor area is there).
    static VDraftImageLayers& of(ReadingViewDialogState& state);
    // The layers of `state` when it has any made.
    static VDraftImageLayers* find(const ReadingViewDialogState& state);

    const QStringList& imagePaths() const { return m_paths; }
    const QList<QPointF>& imageOffsets() const { return m_offsets; }
    const QList<QSizeF>& imageSizes() const { return m_sizes; }
    const std::optional<int>& selectedImage() const { return m_selected; }
    // How many layers are shown.
    int layerCount() const;

    // The first size of a layer: the image fitted into 380 × 320 (never enlarged), each side
    // clamped; 320 × 260 when the file cannot be read or decoded.
    static QSizeF vDraftAutoFitImageSize(const QString& path);
    // Keeps a layer of `size` 8 pixels inside the editor area; (18, 18) while the area is not
    // laid out. A layer larger than the area sits at 8, 8.
    QPointF clampVviewImageOffset(QPointF position, QSizeF size) const;
    // The caret's bottom-left corner in the editor area; none in table mode or before layout.
    std::optional<QPointF> captureVviewCaretOffset() const;

    // Adds a layer near `position`, else near the caret, else at (18, 18), 6 pixels lower; a
    // layer after the first cascades 28 pixels right of and below the last one.
    void showVviewImageAtCaret(const QString& path, std::optional<QPointF> position = std::nullopt);
    // The Image button: the caret's place first (the file dialog takes the focus), then the
    // chosen file near it.
    QCoro::Task<> openImage(VDraftImageChooser chooser);
    // Files dropped at `position` of the editor area: the first one, when it is a PNG or JPEG.
    void openDroppedVviewImage(const QStringList& files, QPointF position);

    void selectImage(int index);
    // A drag of the layer by `movement`, kept inside the area.
    void moveImage(int index, QPointF movement);
    // A drag of the resize handle: the width follows the horizontal movement, the height keeps
    // the aspect ratio until a clamp applies.
    void resizeImage(int index, double horizontalMovement);
    void closeImage(int index);

    // The layers as the recovery keeps them: a JSON array of {path, x, y, w, h}; empty text
    // when there is no layer.
    QString imageStateJson() const;
    // Replaces the layers with those of a saved state. Entries that are not objects, lack a
    // path, name a file that is gone or carry a value that is not a number are dropped one by
    // one; text that is not a JSON array restores none. The layers are clamped into the area
    // at its first layout, so each one can be grabbed.
    void restoreImageState(const QString& json);

signals:
    void layersChanged();

private:
    explicit VDraftImageLayers(ReadingViewDialogState& state);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void attachWidgets();
    void appendLayer(const QString& path, QPointF position, QSizeF size);
    void afterUserChange();
    bool clampRestoredIntoArea();

    ReadingViewDialogState& m_state;
    QStringList m_paths;
    QList<QPointF> m_offsets;
    QList<QSizeF> m_sizes;
    std::optional<int> m_selected;
    // Restored layers follow the area's layout until the user first touches a layer.
    bool m_clampAtLayout = false;
    QList<QPointF> m_restoredOffsets;
    QPointer<VDraftImageLayerHost> m_host;
};

// Adds the Image button's operation.
void addImageLayerHooks(ReadingViewDialogHooks& hooks, VDraftImageChooser chooser = {});

}  // namespace vexa::app
