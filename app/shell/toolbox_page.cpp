#include "app/shell/toolbox_page.h"

#include "app/shell/home_kinds.h"
#include "app/ui/material_icons.h"
#include "app/ui/vexa_theme.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace vexa::app {

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

QLabel* passiveLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

constexpr int kCardIconSize = 24;
constexpr int kHeaderIconSize = 30;

// Text stand-ins for the icon glyphs, shown where the icon font is missing.
QString fallbackGlyph(const QString& iconName) {
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("terminal"), QStringLiteral(">_")},
        {QStringLiteral("desktop_windows"), u8("\U0001F5B5")},
        {QStringLiteral("visibility"), u8("\U0001F441")},
        {QStringLiteral("edit"), u8("\u270E")},
        {QStringLiteral("content_cut"), u8("\u2702")},
        {QStringLiteral("palette"), u8("\U0001F3A8")},
        {QStringLiteral("lightbulb"), u8("\U0001F4A1")},
        {QStringLiteral("keyboard_alt"), u8("\u2328")},
        {QStringLiteral("chevron_right"), u8("\u203A")},
        {QStringLiteral("chevron_left"), u8("\u2039")},
        {QStringLiteral("open_in_new"), u8("\u2197")},
        {QStringLiteral("handyman"), u8("\U0001F6E0")},
    };
    return glyphs.value(iconName, iconName);
}

// Puts the icon `iconName` on `label` in place of its text stand-in; leaves the text when the
// icon font is missing.
void showIcon(QLabel* label, const QString& iconName, int size, const QColor& color,
              MaterialIcons::Form form = MaterialIcons::Form::filled) {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QPixmap pixmap = MaterialIcons::shared().pixmap(iconName, size, color, form, ratio);
    if (pixmap.isNull())
        return;
    label->setPixmap(pixmap);
    label->setMinimumHeight(size);
}

QString trailingIconName(ToolBoxCard::Trailing trailing) {
    return trailing == ToolBoxCard::Trailing::chevron ? QStringLiteral("chevron_right")
                                                      : QStringLiteral("open_in_new");
}

}  // namespace

ToolBoxCard::ToolBoxCard(const QString& leadingIcon, const QString& title, const QString& subtitle,
                         Trailing trailing, QWidget* parent)
    : QPushButton(parent), m_title(title), m_subtitle(subtitle), m_trailing(trailing) {
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    // The page draws the icon once the theme is known.
    auto* leading = passiveLabel(fallbackGlyph(leadingIcon), this);
    leading->setObjectName(QStringLiteral("toolbox-card-leading"));
    QFont iconFont = leading->font();
    iconFont.setPointSizeF(iconFont.pointSizeF() * 1.5);
    leading->setFont(iconFont);
    leading->setFixedWidth(32);
    leading->setAlignment(Qt::AlignCenter);
    row->addWidget(leading);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = passiveLabel(title, this);
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    texts->addWidget(titleLabel);
    auto* subtitleLabel = passiveLabel(subtitle, this);
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);

    auto* end = passiveLabel(fallbackGlyph(trailingIconName(trailing)), this);
    end->setObjectName(QStringLiteral("toolbox-card-trailing"));
    row->addWidget(end);
    setMinimumHeight(row->sizeHint().height());
    pointTrailing();
}

void ToolBoxCard::setTrailingPicture(const QPixmap& picture) {
    m_trailingPicture = picture;
    pointTrailing();
}

void ToolBoxCard::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        pointTrailing();
}

void ToolBoxCard::pointTrailing() {
    auto* end = findChild<QLabel*>(QStringLiteral("toolbox-card-trailing"));
    if (!end)
        return;
    const bool mirrored = m_trailing == Trailing::chevron && layoutDirection() == Qt::RightToLeft;
    if (m_trailingPicture.isNull()) {
        end->setText(fallbackGlyph(mirrored ? QStringLiteral("chevron_left") : trailingIconName(m_trailing)));
        return;
    }
    QPixmap shown = m_trailingPicture;
    if (mirrored) {
        shown = QPixmap::fromImage(m_trailingPicture.toImage().mirrored(true, false));
        shown.setDevicePixelRatio(m_trailingPicture.devicePixelRatio());
    }
    end->setPixmap(shown);
    end->setMinimumHeight(qRound(shown.height() / shown.devicePixelRatio()));
}

ToolBoxPage::ToolBoxPage(ToolBoxPageHooks hooks, WindowPresentationService& windowService, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_windowService(windowService) {}

void ToolBoxPage::showDosMode() {
    if (m_hooks.openToolBoxChildWindow)
        m_hooks.openToolBoxChildWindow(ToolBoxApps::dos);
}

void ToolBoxPage::openCleanBackground() {
    if (m_hooks.openCleanBackground)
        m_hooks.openCleanBackground();
}

void ToolBoxPage::showToolboxReadingView() {
    if (m_hooks.openToolBoxChildWindow)
        m_hooks.openToolBoxChildWindow(ToolBoxApps::draft);
}

void ToolBoxPage::showToolboxMarkup() {
    if (m_hooks.openToolBoxChildWindow)
        m_hooks.openToolBoxChildWindow(ToolBoxApps::markup);
}

QCoro::Task<> ToolBoxPage::openSnippingTool() {
    QPointer<ToolBoxPage> self(this);
    QCoro::Task<platform::Outcome> opening = m_windowService.openScreenCapture();
    const platform::Outcome opened = co_await opening;
    if (self)
        self->notifyUnlessStarted(opened, QStringLiteral("Could not start a screenshot tool."));
}

void ToolBoxPage::openPaint() {
    notifyUnlessStarted(m_windowService.openPaint(), QStringLiteral("Could not start a paint program."));
}

void ToolBoxPage::openGoogleDrawings() {
    notifyUnlessStarted(m_windowService.openGoogleDrawings(),
                        QStringLiteral("Could not open Google Drawings."));
}

void ToolBoxPage::notifyUnlessStarted(const platform::Outcome& outcome, const QString& fallback) {
    if (!outcome && m_hooks.showNotice)
        m_hooks.showNotice(failureText(outcome, fallback));
}

void ToolBoxPage::showHotKeysReference() {
    if (m_hooks.showHotKeysReference)
        m_hooks.showHotKeysReference();
}

QWidget* ToolBoxPage::toolBoxPage(QWidget* parent) {
    const VexaTheme theme = vexaThemeOf(parent);
    auto* page = new QScrollArea(parent);
    page->setObjectName(QStringLiteral("toolbox-page"));
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* body = new QWidget;
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, theme.background);
    body->setPalette(palette);
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* columnHost = new QWidget(body);
    columnHost->setObjectName(QStringLiteral("toolbox-column"));
    columnHost->setMaximumWidth(kMaxWidth);
    // Only aligned to the top: a horizontal alignment would hold the column to its smallest
    // width instead of letting it grow to the maximum.
    outer->addWidget(columnHost, 1, Qt::AlignTop);
    outer->addStretch(0);
    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(fallbackGlyph(QStringLiteral("handyman")), columnHost);
    icon->setObjectName(QStringLiteral("toolbox-header-icon"));
    QFont iconFont = icon->font();
    iconFont.setPixelSize(kHeaderIconSize);
    icon->setFont(iconFont);
    showIcon(icon, QStringLiteral("handyman"), kHeaderIconSize, theme.textColor);
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("ToolBox"), columnHost);
    title->setObjectName(QStringLiteral("toolbox-title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.0);
    title->setFont(titleFont);
    title->setStyleSheet(
        QStringLiteral("color: %1;").arg(theme.dark ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000")));
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(new QLabel(QStringLiteral("Useful V tools in one place."), columnHost));

    using Form = MaterialIcons::Form;
    const QColor iconColor = theme.textColor;
    auto card = [this, columnHost, column, iconColor](
                    const char* iconName, Form form, const QString& cardTitle, const QString& subtitle,
                    ToolBoxCard::Trailing trailing, const QString& identity, std::function<void()> action) {
        auto* tile =
            new ToolBoxCard(QString::fromLatin1(iconName), cardTitle, subtitle, trailing, columnHost);
        showIcon(tile->findChild<QLabel*>(QStringLiteral("toolbox-card-leading")),
                 QString::fromLatin1(iconName), kCardIconSize, iconColor, form);
        const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        tile->setTrailingPicture(MaterialIcons::shared().pixmap(trailingIconName(trailing), kCardIconSize,
                                                                iconColor, Form::filled, ratio));
        if (!identity.isEmpty())
            tile->setObjectName(identity);
        connect(tile, &QPushButton::clicked, this, std::move(action));
        column->addWidget(tile);
    };
    using T = ToolBoxCard::Trailing;
    card("terminal", Form::filled, QStringLiteral("DOS Mode"),
         QStringLiteral("Terminal, file manager, text editor, and sixteen batch commands."), T::chevron,
         QStringLiteral("toolbox-dos-mode"), [this] { showDosMode(); });
    card("desktop_windows", Form::outline, QStringLiteral("Clean Background"),
         QStringLiteral(
             "Open or restore the clean workspace background. Move or close it using its title bar."),
         T::chevron, QStringLiteral("toolbox-clean-background"), [this] { openCleanBackground(); });
    card("visibility", Form::outline, QStringLiteral("Quick Draft (Vdraft)"),
         QStringLiteral(
             "Paste or edit text in a large reading area, or load readable text from a webpage URL."),
         T::chevron, {}, [this] { showToolboxReadingView(); });
    card("edit", Form::outline, QStringLiteral("Quick Markup (Vmarkup)"),
         QStringLiteral(
             "Open an image or blank canvas, add arrows, shapes, text, and numbered/(a)/[A] markers, "
             "then save as PNG."),
         T::chevron, {}, [this] { showToolboxMarkup(); });

    auto* more = new QLabel(QStringLiteral("More Tools"), columnHost);
    QFont moreFont = more->font();
    moreFont.setPixelSize(18);
    more->setFont(moreFont);
    column->addWidget(more);

    card("content_cut", Form::filled, QStringLiteral("Screenshot Tool"),
         u8("Desktop \u2022 Capture and quickly mark up part of the screen."), T::openInNewWindow, {},
         [this] { [[maybe_unused]] QCoro::Task<> opening = openSnippingTool(); });
    card("palette", Form::outline, QStringLiteral("Image Editor"),
         u8("Desktop \u2022 Draw, add text and shapes, and edit images."), T::openInNewWindow, {},
         [this] { openPaint(); });
    card("lightbulb", Form::outline, QStringLiteral("Google Drawings"),
         u8("Google \u2022 Simple shapes, arrows, text, images, and diagrams."), T::openInNewWindow, {},
         [this] { openGoogleDrawings(); });
    card("keyboard_alt", Form::outline, QStringLiteral("Hot Key Tools"),
         QStringLiteral("Open the existing Hot Keys reference and utilities."), T::chevron, {},
         [this] { showHotKeysReference(); });
    column->addStretch(1);
    page->setWidget(body);
    return page;
}

}  // namespace vexa::app
