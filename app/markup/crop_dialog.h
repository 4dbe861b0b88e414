#pragma once

// The crop dialog: a preset list, the image with its frame (drag a corner dot to resize, inside
// the frame to move), the frame's size, Cancel and Done.

#include "app/markup/markup_model.h"

#include <QDialog>
#include <QImage>
#include <QRectF>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;

namespace vexa::app {

class CropFrameArea;

class CropDialog : public QDialog {
    Q_OBJECT
public:
    CropDialog(QImage image, CropPreset preset, QWidget* parent = nullptr);

    // Shows the dialog over `parent` and waits: the frame in image pixels on Done, else none.
    static QCoro::Task<std::optional<QRectF>> ask(QWidget* parent, QImage image, CropPreset preset);

    CropPreset preset() const { return m_preset; }
    QRectF frame() const;
    std::optional<QRectF> dialogResult() const { return frame(); }
    void setPreset(CropPreset preset);
    // The size line: "1574 × 886 pixels".
    QString sizeText() const;

private:
    void refresh();

    CropPreset m_preset;
    QComboBox* m_presets = nullptr;
    CropFrameArea* m_area = nullptr;
    QLabel* m_size = nullptr;
};

}  // namespace vexa::app
