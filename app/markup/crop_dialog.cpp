#include "app/markup/crop_dialog.h"

#include "app/markup/markup_crop.h"
#include "app/ui/dialog_finish.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace {

constexpr CropPreset kPresets[] = {CropPreset::free,    CropPreset::square,  CropPreset::wide2x1,
                                   CropPreset::tall1x2, CropPreset::wide3x1, CropPreset::tall1x3};

}  // namespace

// The image scaled as a whole into the area, with the frame over it; pointer positions map back
// to image pixels.
class CropFrameArea : public QWidget {
public:
    CropFrameArea(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image)) {
        setObjectName(QStringLiteral("vmarkup-crop-frame"));
        setFixedSize(520, 320);
    }

    QSizeF imageSize() const { return QSizeF(m_image.size()); }
    QRectF frame;
    CropPreset preset = CropPreset::free;
    std::function<void()> onChange;

    QRectF shownRect() const {
        QRectF shown(QPointF(), imageSize().scaled(QSizeF(size()), Qt::KeepAspectRatio));
        shown.moveCenter(QRectF(rect()).center());
        return shown;
    }
    QPointF toImage(QPointF position) const {
        const QRectF shown = shownRect();
        return (position - shown.topLeft()) * (imageSize().width() / shown.width());
    }
    void forgetDrag() {
        m_handle.reset();
        m_startFrame.reset();
        m_startPoint.reset();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF shown = shownRect();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(shown, m_image);
        painter.translate(shown.topLeft());
        CropBoundaryPainter(imageSize(), frame).paint(painter, shown.size());
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPointF point = toImage(event->position());
        m_handle = cropHandleAt(imageSize(), frame, point);
        m_startFrame = frame;
        m_startPoint = point;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_handle || !m_startFrame || !m_startPoint)
            return;
        const QPointF point = toImage(event->position());
        frame = *m_handle == CropDragHandle::move
                    ? cropMovedRect(imageSize(), *m_startFrame, point - *m_startPoint)
                    : cropResizedRect(imageSize(), preset, *m_startFrame, point, *m_handle);
        if (onChange)
            onChange();
    }
    void mouseReleaseEvent(QMouseEvent*) override { forgetDrag(); }

private:
    QImage m_image;
    std::optional<CropDragHandle> m_handle;
    std::optional<QRectF> m_startFrame;
    std::optional<QPointF> m_startPoint;
};

CropDialog::CropDialog(QImage image, CropPreset preset, QWidget* parent) : QDialog(parent), m_preset(preset) {
    setObjectName(QStringLiteral("vmarkup-crop-dialog"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    // The content scrolls when the window is too low for it; the actions stay in view.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("vmarkup-crop-content"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    auto* content = new QWidget(m_scroll);
    content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 0);
    m_presets = new QComboBox(content);
    m_presets->setObjectName(QStringLiteral("vmarkup-crop-presets"));
    for (CropPreset p : kPresets)
        m_presets->addItem(cropPresetLabel(p), int(p));
    column->addWidget(m_presets);
    m_area = new CropFrameArea(std::move(image), content);
    m_area->onChange = [this] { refresh(); };
    column->addWidget(m_area, 0, Qt::AlignHCenter);
    auto* hint =
        new QLabel(QStringLiteral("Drag a corner dot to resize. Drag inside the frame to move."), content);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    m_size = new QLabel(content);
    m_size->setObjectName(QStringLiteral("vmarkup-crop-size"));
    m_size->setAlignment(Qt::AlignCenter);
    column->addWidget(m_size);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(20, 0, 20, 0);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("vmarkup-crop-done"));
    done->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(done);
    outer->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_presets, &QComboBox::currentIndexChanged, this,
            [this](int index) { setPreset(CropPreset(m_presets->itemData(index).toInt())); });
    setPreset(preset);
    fitContentHeight();
}

void CropDialog::fitContentHeight() {
    const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    const int natural = m_scroll->widget()->sizeHint().height();
    const int cap = host ? int(host->height() * kMaxContentHeightShare) : natural;
    const int shown = std::min(natural, cap);
    const int bar = natural > cap ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    m_scroll->setFixedSize(kContentWidth + bar, std::max(shown, 1));
}

void CropDialog::showEvent(QShowEvent* event) {
    // The window may have changed its height since the dialog was made.
    fitContentHeight();
    QDialog::showEvent(event);
}

QRectF CropDialog::frame() const { return m_area->frame; }

void CropDialog::setPreset(CropPreset preset) {
    m_preset = preset;
    m_area->preset = preset;
    m_area->forgetDrag();
    m_area->frame = initialCropFrame(m_area->imageSize(), preset);
    const int index = m_presets->findData(int(preset));
    if (m_presets->currentIndex() != index)
        m_presets->setCurrentIndex(index);
    refresh();
}

QString CropDialog::sizeText() const {
    return QStringLiteral("%1 × %2 pixels")
        .arg(std::lround(m_area->frame.width()))
        .arg(std::lround(m_area->frame.height()));
}

void CropDialog::refresh() {
    setWindowTitle(QStringLiteral("Crop — ") + cropPresetLabel(m_preset));
    m_size->setText(sizeText());
    m_area->update();
}

QCoro::Task<std::optional<QRectF>> CropDialog::ask(QWidget* parent, QImage image, CropPreset preset) {
    return openForResult(new CropDialog(std::move(image), preset, parent));
}

}  // namespace vexa::app
