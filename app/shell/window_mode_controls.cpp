// The controls of the window modes: the H/V switch, the vertical header and the vertical panel.
#include "app/shell/window_modes.h"

#include "app/ui/packaged_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace {

constexpr int kToggleHeight = 27;
constexpr int kTitleStripHeight = 30;
constexpr int kSecondRowHeight = 43;
constexpr int kHeaderHeight = 84;

// A packaged logo at a fixed size; a "V" when it is missing.
QToolButton* verticalLogo(const QString& asset, QSize size, const QString& key, QWidget* parent) {
    QToolButton* button = logoButton(QPixmap(packagedAssetPath(QStringLiteral("assets/") + asset)), size,
                                     size, QStringLiteral("V"), parent);
    button->setObjectName(key);
    return button;
}

// The drag area of the vertical header: pressing a pointer on it starts a window drag.
class DragArea final : public QWidget {
public:
    DragArea(std::function<void()> press, QWidget* parent) : QWidget(parent), m_press(std::move(press)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_press)
            m_press();
        QWidget::mousePressEvent(event);
    }

private:
    std::function<void()> m_press;
};

// The vertical header's rows begin where the centred panel begins, whatever the window's width.
class IndentedHeader final : public QWidget {
public:
    IndentedHeader(double panelWidth, QWidget* parent) : QWidget(parent), m_panelWidth(panelWidth) {}
    int indent() const { return std::max(6, int((width() - m_panelWidth) / 2 + 2)); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (layout()) {
            const QMargins margins = layout()->contentsMargins();
            layout()->setContentsMargins(indent(), margins.top(), indent(), margins.bottom());
        }
    }

private:
    double m_panelWidth;
};

// The vertical panel, centred over its content area at the offset's height.
class PanelHost final : public QWidget {
public:
    PanelHost(double panelHeight, double offsetY, QWidget* parent)
        : QWidget(parent), m_panelHeight(panelHeight), m_offsetY(offsetY) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setPanel(QWidget* panel) {
        m_panel = panel;
        place();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        place();
    }

private:
    void place() {
        if (!m_panel)
            return;
        const int panelWidth = m_panel->width();
        const int left = std::max(0, (width() - panelWidth) / 2);
        const double room = std::max(0.0, height() - m_panelHeight);
        const int top = int(std::clamp(m_offsetY, 0.0, room));
        m_panel->move(left, top);
    }

    QWidget* m_panel = nullptr;
    double m_panelHeight;
    double m_offsetY;
};

}  // namespace

QWidget* WindowModes::layoutToggleLetter(const QString& letter, bool selected, QWidget* parent) const {
    auto* label = new QLabel(letter, parent);
    label->setObjectName(QStringLiteral("layout-hv-letter-") + letter);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(selected
                             ? QStringLiteral("QLabel { background: #E8F0EE; color: #0D1113; font-weight: "
                                              "bold; border-radius: 3px; }")
                             : QStringLiteral("QLabel { background: transparent; color: #C9D6D2; }"));
    return label;
}

QWidget* WindowModes::layoutToggle(QWidget* parent) {
    if (!isLauncher())
        return nullptr;
    const bool vertical = m_verticalNavigation;
    auto* toggle = new QPushButton(parent);
    toggle->setObjectName(QStringLiteral("layout-hv-toggle"));
    toggle->setFixedSize(vertical ? 28 : 42, kToggleHeight);
    toggle->setFlat(true);
    toggle->setStyleSheet(
        QStringLiteral("QPushButton#layout-hv-toggle { background: #1B2528; border: 1px solid "
                       "#3A4A4E; border-radius: 4px; padding: 0; }"));
    const QString language = m_hooks.language ? m_hooks.language() : QStringLiteral("English");
    const QString text = layoutToggleText(language, vertical);
    toggle->setToolTip(text);
    toggle->setAccessibleName(text);
    // The accessible value: the form shown now.
    toggle->setAccessibleDescription(vertical ? QStringLiteral("V") : QStringLiteral("H"));
    auto* row = new QHBoxLayout(toggle);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    row->addWidget(layoutToggleLetter(QStringLiteral("H"), !vertical, toggle));
    auto* gap = new QWidget(toggle);
    gap->setObjectName(QStringLiteral("layout-hv-gap"));
    gap->setFixedWidth(2);
    gap->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(gap);
    row->addWidget(layoutToggleLetter(QStringLiteral("V"), vertical, toggle));
    QPointer<WindowModes> self(this);
    connect(toggle, &QPushButton::clicked, this, [self] {
        if (self) [[maybe_unused]]
            QCoro::Task<> switching = self->setVerticalNavigation(!self->m_verticalNavigation);
    });
    return toggle;
}

QWidget* WindowModes::compactVerticalHeader(QWidget* parent) {
    QPointer<WindowModes> self(this);
    auto* header = new IndentedHeader(verticalPanelWidth(), parent);
    header->setObjectName(QStringLiteral("compact-vertical-header"));
    header->setFixedHeight(kHeaderHeight);
    auto* rows = new QVBoxLayout(header);
    // The three rows (30 + 1 + 43) centred in the header's height.
    const int padding = (kHeaderHeight - kTitleStripHeight - 1 - kSecondRowHeight) / 2;
    rows->setContentsMargins(6, padding, 6, padding);
    rows->setSpacing(0);

    // Row 1: the title strip.
    auto* strip = new QWidget(header);
    strip->setFixedHeight(kTitleStripHeight);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 2, 0, 2);
    stripRow->setSpacing(2);
    QToolButton* brand = verticalLogo(QStringLiteral("corvanta_v_window_logo.png"), QSize(26, 26),
                                      QStringLiteral("compact-window-v"), strip);
    brand->setToolTip(QStringLiteral("VexaAI"));
    connect(brand, &QToolButton::clicked, this, [self] {
        if (self) [[maybe_unused]]
            QCoro::Task<> opening = self->showVerticalLogoDestination();
    });
    stripRow->addWidget(brand);
    auto* drag = new DragArea(
        [self] {
            if (self) [[maybe_unused]]
                QCoro::Task<bool> dragging = self->m_presentation.beginWindowDrag();
        },
        strip);
    drag->setObjectName(QStringLiteral("compact-window-title-drag"));
    drag->setCursor(Qt::SizeAllCursor);
    stripRow->addWidget(drag, 1);
    auto* minimize = new QToolButton(strip);
    minimize->setObjectName(QStringLiteral("compact-window-minimize"));
    minimize->setText(QStringLiteral("–"));
    minimize->setToolTip(QStringLiteral("Minimize"));
    minimize->setAccessibleName(QStringLiteral("Minimize"));
    minimize->setAutoRaise(true);
    connect(minimize, &QToolButton::clicked, this, [self] {
        if (self) [[maybe_unused]]
            QCoro::Task<bool> minimizing = self->m_presentation.minimizeWindow();
    });
    stripRow->addWidget(minimize);
    auto* close = new QToolButton(strip);
    close->setObjectName(QStringLiteral("compact-window-close"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [self] {
        if (self) [[maybe_unused]]
            QCoro::Task<bool> closing = self->m_presentation.closeWindow();
    });
    stripRow->addWidget(close);
    rows->addWidget(strip);

    // Row 2: the dividing line.
    auto* line = new QFrame(header);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #3A4A4E;"));
    rows->addWidget(line);

    // Row 3: Hot Keys, the H/V switch and the main logo.
    auto* second = new QWidget(header);
    second->setFixedHeight(kSecondRowHeight);
    auto* secondRow = new QHBoxLayout(second);
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->setSpacing(4);
    if (m_hooks.hotKeysButton) {
        if (QWidget* hotKeys = m_hooks.hotKeysButton(second))
            secondRow->addWidget(hotKeys);
    }
    if (QWidget* toggle = layoutToggle(second))
        secondRow->addWidget(toggle);
    secondRow->addStretch(1);
    QToolButton* logo = verticalLogo(QStringLiteral("vexaai_handshake_logo.png"), QSize(30, 32),
                                     QStringLiteral("vexaai-logo-home"), second);
    logo->setToolTip(QStringLiteral("About VexaAI"));
    logo->setAccessibleName(QStringLiteral("About VexaAI"));
    connect(logo, &QToolButton::clicked, this, [self] {
        if (self) [[maybe_unused]]
            QCoro::Task<> opening = self->showVerticalLogoDestination();
    });
    secondRow->addWidget(logo);
    rows->addWidget(second);
    return header;
}

QWidget* WindowModes::verticalNavigationPanel(QWidget* parent, QSize constraints) {
    const double panelWidth = verticalPanelWidth();
    const double panelHeight = verticalPanelHeight();
    auto* host = new PanelHost(panelHeight, m_verticalNavigationOffset.y(), parent);
    host->resize(constraints);

    auto* panel = new QFrame(host);
    panel->setObjectName(verticalPanelKey);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setStyleSheet(
        QStringLiteral("QFrame#experimental-vertical-navigation { background: #11191C; border: "
                       "1px solid #2C3A3E; border-radius: 10px; }"));
    panel->setFixedWidth(int(std::ceil(panelWidth)));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    constexpr int order[] = {HomePages::chatCenter, HomePages::settings,  HomePages::communicationCenter,
                             HomePages::files,      HomePages::exploreAi, HomePages::toolBoxWindow,
                             HomePages::help};
    for (const int page : order) {
        if (!m_hooks.verticalDestination)
            break;
        if (QWidget* tile = m_hooks.verticalDestination(page, panel))
            column->addWidget(tile);
    }
    panel->adjustSize();
    m_panel = panel;
    host->setPanel(panel);
    return host;
}

}  // namespace vexa::app
