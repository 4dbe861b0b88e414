#include "app/pages/help_page.h"

#include "app/ui/material_icons.h"
#include "app/ui/placeholder_page.h"
#include "app/ui/vexa_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace {

// The ease-in-out curve of the scroll: slow start and end, quick middle.
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// A wrapped label that keeps its height for each width it was asked about. The page's nested
// layouts ask each of its hundreds of labels again for the same widths, and a selectable label
// lays out its whole text anew for every answer.
class HelpTextLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override {
        if (m_text != text() || m_font != font()) {
            m_heights.clear();
            m_text = text();
            m_font = font();
        }
        const auto known = m_heights.constFind(width);
        if (known != m_heights.constEnd())
            return *known;
        const int height = QLabel::heightForWidth(width);
        m_heights.insert(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent* event) override {
        // A new style may pad or indent the text otherwise.
        if (event->type() == QEvent::StyleChange)
            m_heights.clear();
        QLabel::changeEvent(event);
    }

private:
    mutable QHash<int, int> m_heights;
    mutable QString m_text;
    mutable QFont m_font;
};

// Body text: plain, wrapped, and selectable so it can be copied.
QLabel* bodyLabel(const QString& text, QWidget* parent, const QString& objectName = {}) {
    auto* label = new HelpTextLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

QLabel* headingLabel(const QString& text, double factor, QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(objectName);
    label->setProperty("vexaHelpHeading", factor);
    return label;
}

QFrame* card(QWidget* parent, const QString& objectName) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setProperty("vexaCard", true);
    return frame;
}

QPushButton* textButton(const QString& text, QWidget* parent, const QString& objectName) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("vexaTextButton", true);
    return button;
}

}  // namespace

// ---- State.

HelpPageState::HelpPageState(QScrollArea* view, QObject* parent) : QObject(parent), m_view(view) {}

void HelpPageState::setAnchor(const QString& anchor, QWidget* box) { m_anchorKeys.insert(anchor, box); }

QScrollBar* HelpPageState::scrollController() const { return m_view ? m_view->verticalScrollBar() : nullptr; }

std::optional<int> HelpPageState::targetFor(const QString& anchor) const {
    if (!m_view || !m_view->widget())
        return std::nullopt;
    if (anchor == QLatin1String("top"))
        return 0;
    const auto it = m_anchorKeys.constFind(anchor);
    if (it == m_anchorKeys.constEnd() || !it.value())
        return std::nullopt;
    QWidget* content = m_view->widget();
    // Positions are read from the laid-out page, even when no paint has happened yet.
    if (content->layout())
        content->layout()->activate();
    const int top = it.value()->mapTo(content, QPoint(0, 0)).y();
    const int visible = m_view->viewport()->height();
    QScrollBar* bar = m_view->verticalScrollBar();
    const int wanted = top - int(std::lround(kAlignment * visible));
    return std::clamp(wanted, bar->minimum(), bar->maximum());
}

void HelpPageState::goTo(const QString& anchor) {
    // A page that is gone or not yet built has nothing to scroll.
    const std::optional<int> target = targetFor(anchor);
    if (!target)
        return;
    animateTo(*target, anchor == QLatin1String("top") ? kTopDuration : kSectionDuration);
}

void HelpPageState::animateTo(int value, int duration) {
    QScrollBar* bar = scrollController();
    if (!bar)
        return;
    if (!m_animation) {
        m_animation = new QPropertyAnimation(bar, "value", this);
        m_animation->setEasingCurve(easeInOut());
    }
    m_animation->stop();
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(value);
    m_animation->setDuration(duration);
    m_animation->start();
}

// ---- Page.

HelpPage::HelpPage(HelpPageArgs args, QWidget* parent) : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("help-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("help-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    m_state = new HelpPageState(m_scroll, this);

    // The whole page is built at once, so every anchor exists when the first scroll runs. The
    // column is in the scroll view before it is filled: its labels are then laid out once the
    // view has its width, not first for the narrow view of a page not yet shown.
    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("help-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kBottomRoom);
    column->setSpacing(16);
    m_scroll->setWidget(content);
    column->addWidget(header(content));
    column->addWidget(contents(content));
    column->addWidget(interfaceOverview(content));
    for (const HelpSection& s : HelpTexts::sections(m_args.language))
        column->addWidget(section(s, content));
    column->addStretch(1);

    m_floatingTop = new QToolButton(this);
    m_floatingTop->setObjectName(QStringLiteral("help-floating-top"));
    m_floatingTop->setToolTip(kBackToContents);
    m_floatingTop->setFixedSize(40, 40);
    m_floatingTop->setCursor(Qt::PointingHandCursor);
    connect(m_floatingTop, &QToolButton::clicked, this, [this] { m_state->goTo(QStringLiteral("top")); });

    applyLook();
    setArgs(m_args);
}

QWidget* HelpPage::header(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("help-header"));
    m_state->setAnchor(QStringLiteral("top"), box);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* row = new QHBoxLayout;
    m_title = headingLabel(QString(), 1.8, box, QStringLiteral("help-title"));
    row->addWidget(m_title, 1);
    m_return = new QPushButton(box);
    m_return->setObjectName(QStringLiteral("help-return"));
    connect(m_return, &QPushButton::clicked, this, [this] { runCallback(m_args.onReturn); });
    row->addWidget(m_return, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    layout->addWidget(bodyLabel(HelpTexts::versionLine(), box, QStringLiteral("help-version")));
    return box;
}

QWidget* HelpPage::contents(QWidget* parent) {
    QFrame* frame = card(parent, QStringLiteral("help-contents"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(2);
    layout->addWidget(
        headingLabel(QStringLiteral("Help Contents"), 1.25, frame, QStringLiteral("help-contents-title")));
    for (const HelpContentsEntry& entry : HelpTexts::contents()) {
        QPushButton* button = textButton(QString::number(entry.number) + QStringLiteral(".  ") + entry.title,
                                         frame, QStringLiteral("help-contents-") + entry.anchor);
        const QString anchor = entry.anchor;
        connect(button, &QPushButton::clicked, this, [this, anchor] { m_state->goTo(anchor); });
        layout->addWidget(button, 0, Qt::AlignLeading);
    }
    return frame;
}

QWidget* HelpPage::interfaceOverview(QWidget* parent) {
    QFrame* frame = card(parent, QStringLiteral("help-section-interface-overview"));
    m_state->setAnchor(QStringLiteral("interface-overview"), frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(
        headingLabel(HelpTexts::contents().first().title, 1.25, frame, QStringLiteral("help-section-title")));
    int number = 1;
    for (const HelpOverviewRow& row : HelpTexts::overviewRows())
        layout->addWidget(interfaceRow(row, number++, frame));
    return frame;
}

QWidget* HelpPage::interfaceRow(const HelpOverviewRow& row, int number, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("help-overview-row-%1").arg(number));
    frame->setProperty("vexaOutlined", true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    layout->addWidget(headingLabel(QString::number(number) + QStringLiteral(". ") + row.title, 1.05, frame,
                                   QStringLiteral("help-overview-title")));
    layout->addWidget(bodyLabel(row.controls, frame, QStringLiteral("help-overview-controls")));
    layout->addWidget(bodyLabel(row.description, frame, QStringLiteral("help-overview-description")));
    QPushButton* more =
        textButton(QStringLiteral("More Info…"), frame, QStringLiteral("help-more-info-%1").arg(number));
    const QString anchor = row.anchor;
    connect(more, &QPushButton::clicked, this, [this, anchor] { m_state->goTo(anchor); });
    layout->addWidget(more, 0, Qt::AlignLeading);
    return frame;
}

QWidget* HelpPage::section(const HelpSection& s, QWidget* parent) {
    QFrame* frame = card(parent, QStringLiteral("help-section-") + s.anchor);
    m_state->setAnchor(s.anchor, frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel(frame);
    icon->setObjectName(QStringLiteral("help-section-icon"));
    icon->setProperty("vexaGlyph", s.icon);
    m_sectionIcons.append(icon);
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* title = headingLabel(s.title, 1.25, frame, QStringLiteral("help-section-title"));
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    const bool sharing = s.anchor == QLatin1String("sharing");
    if (sharing)
        m_sharingTitle = title;
    for (const QString& paragraph : s.paragraphs)
        layout->addWidget(bodyLabel(paragraph, frame, QStringLiteral("help-paragraph")));
    for (const QString& bullet : s.bullets) {
        QWidget* item = listItem(bullet, std::nullopt, frame);
        if (sharing)
            m_sharingItems.append(item->findChild<QLabel*>(QStringLiteral("help-item-text")));
        layout->addWidget(item);
    }
    int number = 1;
    for (const QString& step : s.numbered)
        layout->addWidget(listItem(step, number++, frame));
    layout->addWidget(backToContentsButton(QStringLiteral("help-back-") + s.anchor, frame), 0,
                      Qt::AlignLeading);
    return frame;
}

QWidget* HelpPage::listItem(const QString& text, std::optional<int> number, QWidget* parent) {
    auto* item = new QWidget(parent);
    item->setObjectName(number ? QStringLiteral("help-numbered") : QStringLiteral("help-bullet"));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(8);
    auto* marker =
        new QLabel(number ? QString::number(*number) + QStringLiteral(".") : QStringLiteral("•"), item);
    marker->setObjectName(QStringLiteral("help-item-marker"));
    marker->setTextFormat(Qt::PlainText);
    marker->setMinimumWidth(marker->fontMetrics().horizontalAdvance(QStringLiteral("10.")));
    row->addWidget(marker, 0, Qt::AlignTop);
    row->addWidget(bodyLabel(text, item, QStringLiteral("help-item-text")), 1);
    return item;
}

QPushButton* HelpPage::backToContentsButton(const QString& objectName, QWidget* parent) {
    QPushButton* button = textButton(kBackToContents, parent, objectName);
    button->setProperty("vexaHelpBack", true);
    connect(button, &QPushButton::clicked, this, [this] { m_state->goTo(QStringLiteral("top")); });
    return button;
}

void HelpPage::setArgs(HelpPageArgs args) {
    const bool languageChanged = args.language != m_args.language || !m_title || m_title->text().isEmpty();
    const bool sectionChanged = args.section != m_args.section;
    m_args = std::move(args);
    m_return->setText(m_args.returnLabel.value_or(kDefaultReturnLabel));
    m_return->setVisible(static_cast<bool>(m_args.onReturn));
    if (languageChanged)
        applyLanguage();
    if (sectionChanged)
        scheduleGoTo(m_args.section);
}

QPushButton* HelpPage::returnButton() const { return m_args.onReturn ? m_return : nullptr; }

void HelpPage::applyLanguage() {
    m_title->setText(HelpTexts::title(m_args.language));
    const QList<HelpSection> sections = HelpTexts::sections(m_args.language);
    for (const HelpSection& s : sections) {
        if (s.anchor != QLatin1String("sharing"))
            continue;
        if (m_sharingTitle)
            m_sharingTitle->setText(s.title);
        for (qsizetype i = 0; i < m_sharingItems.size() && i < s.bullets.size(); ++i)
            if (m_sharingItems.at(i))
                m_sharingItems.at(i)->setText(s.bullets.at(i));
    }
}

void HelpPage::applyLook() {
    // Cards, rows and text buttons take their look from the theme's sheet (the properties set
    // where they are made): a sheet set here would style every label of the page again.
    const VexaTheme theme = vexaThemeOf(this);
    const QColor accent = theme.scheme.primary;

    // Headings follow the page's text size.
    for (QLabel* label : findChildren<QLabel*>()) {
        const QVariant factor = label->property("vexaHelpHeading");
        if (!factor.isValid())
            continue;
        QFont f = font();
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * factor.toDouble());
        f.setBold(true);
        label->setFont(f);
    }
    const int iconSize = std::max(18, int(std::lround(QFontMetricsF(font()).height() * 1.4)));
    for (QLabel* icon : m_sectionIcons) {
        const QIcon glyph = materialIconOr(this, icon->property("vexaGlyph").toString(), iconSize, accent);
        icon->setPixmap(glyph.isNull() ? QPixmap() : glyph.pixmap(iconSize, iconSize));
        icon->setVisible(!glyph.isNull());
    }
    m_return->setIcon(
        materialIconOr(this, QStringLiteral("arrow_back"), 18, theme.buttonForeground, QStyle::SP_ArrowBack));
    for (QPushButton* back : findChildren<QPushButton*>())
        if (back->property("vexaHelpBack").toBool())
            back->setIcon(
                materialIconOr(this, QStringLiteral("arrow_upward"), 16, accent, QStyle::SP_ArrowUp));
    m_floatingTop->setIcon(materialIconOr(this, QStringLiteral("vertical_align_top"), 22,
                                          theme.filledButtonForeground, QStyle::SP_ArrowUp));
    m_floatingTop->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }")
            .arg(theme.filledButtonBackground.name(QColor::HexArgb)));
}

void HelpPage::scheduleGoTo(const QString& anchor) {
    // Scrolling waits for the first frame: before it the cards have no positions.
    m_pendingAnchor = anchor;
    if (!m_shownOnce)
        return;
    QPointer<HelpPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_pendingAnchor)
            return;
        const QString next = *std::exchange(self->m_pendingAnchor, std::nullopt);
        self->m_state->goTo(next);
    });
}

void HelpPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeFloatingButton();
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The header is where a new page starts anyway.
    if (m_args.section != QLatin1String("top"))
        scheduleGoTo(m_args.section);
    else
        m_pendingAnchor.reset();
}

void HelpPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

void HelpPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange)
        applyLook();
}

void HelpPage::placeFloatingButton() {
    // Lower right corner over the scroll view, clear of its scroll bar.
    const int bar = m_scroll->verticalScrollBar()->isVisible() ? m_scroll->verticalScrollBar()->width() : 0;
    const QRect area = m_scroll->geometry();
    const int x = layoutDirection() == Qt::RightToLeft ? area.left() + 16 + bar
                                                       : area.right() - 16 - bar - m_floatingTop->width();
    m_floatingTop->move(x, area.bottom() - 16 - m_floatingTop->height());
    m_floatingTop->raise();
}

}  // namespace vexa::app
