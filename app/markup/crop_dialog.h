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
class QScrollArea;

namespace vexa::app {

class CropFrameArea;

class CropDialog : public QDialog {
    Q_OBJECT
public:
    // The content is this wide and at most this share of the window's height; it scrolls when
    // taller.
    static constexpr int kContentWidth = 560;
    static constexpr double kMaxContentHeightShare = 0.68;

    CropDialog(QImage image, CropPreset preset, QWidget* parent = nullptr);

    // Shows the dialog over `parent` and waits: the frame in image pixels on Done, else none.
    static QCoro::Task<std::optional<QRectF>> ask(QWidget* parent, QImage image, CropPreset preset);

    CropPreset preset() const { return m_preset; }
    QRectF frame() const;
    std::optional<QRectF> dialogResult() const { return frame(); }
    void setPreset(CropPreset preset);
    // The size line: "1574 × 886 pixels".
    QString sizeText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void fitContentHeight();

    CropPreset m_preset;
    QScrollArea* m_scroll = nullptr;
    QComboBox* m_presets = nullptr;
    CropFrameArea* m_area = nullptr;
    QLabel* m_size = nullptr;
};

}  // namespace vexa::app
