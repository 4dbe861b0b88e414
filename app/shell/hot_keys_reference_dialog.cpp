#include "app/shell/hot_keys_reference_dialog.h"

#include "app/ui/dialog_finish.h"
#include "app/ui/vexa_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <coroutine>
#include <memory>
#include <utility>

namespace vexa::app {

namespace {

HotKeyReferenceRow row(const char16_t* hotKey, const char16_t* action, const char16_t* appliesTo) {
    return {QString::fromUtf16(hotKey), QString::fromUtf16(action), QString::fromUtf16(appliesTo)};
}

constexpr int kHotKeyColumn = 140;
constexpr int kActionColumn = 260;
constexpr int kAppliesToColumn = 170;
constexpr QSize kContentSize{720, 520};
constexpr double kSectionTitleSize = 16;
const QColor kRunColour(0x22, 0xA4, 0x5D);
const QColor kSearchIconColour(0x8A, 0x93, 0x99);

// A font of `pixels` logical pixels, the way the rest of the shell sizes its type.
QFont pixelFont(const QFont& base, double pixels) {
    QFont font = base;
    font.setPointSizeF(pixels * 72.0 / 96.0);
    return font;
}

// The dialog's body asks for the size the dialog was designed at, yet may shrink with a
// small window (the dialog never grows past the window).
class ReferenceContent : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return kContentSize; }
};

// A row that runs its hot key: the whole row is the button.
class ReferenceRowButton : public QAbstractButton {
public:
    explicit ReferenceRowButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !hasFocus() && !isDown())
            return;
        QPainter painter(this);
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlpha(isDown() ? 70 : 35);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

QIcon searchIcon(const QColor& colour) {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QPointF(8.5, 8.5), 5, 5);
    painter.drawLine(QPointF(12.2, 12.2), QPointF(16.5, 16.5));
    painter.end();
    return QIcon(pixmap);
}

// Drawn here so it reads on light and dark appearances alike.
QIcon playIcon() {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRunColour);
    painter.drawPolygon(QPolygonF{QPointF(5, 3), QPointF(17, 10), QPointF(5, 17)});
    painter.end();
    return QIcon(pixmap);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* iconLabel(const QIcon& icon, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(16, 16));
    return label;
}

// An icon and a text side by side.
QWidget* iconAndText(const QIcon& icon, const QString& text, QWidget* parent,
                     const QColor* colour = nullptr) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(iconLabel(icon, box));
    QLabel* label = plainLabel(text, box);
    if (colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *colour);
        label->setPalette(palette);
    }
    layout->addWidget(label);
    layout->addStretch(1);
    return box;
}

QHBoxLayout* columnsLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);
    return layout;
}

void addColumn(QHBoxLayout* layout, QWidget* cell, int width) {
    if (width > 0)
        cell->setFixedWidth(width);
    layout->addWidget(cell, width > 0 ? 0 : 1);
}

// What the Use column says about a row.
enum class RowUse { run, confirm, reference };

RowUse useOf(const HotKeyReferenceRow& row) {
    if (!referenceHotKeyAction(row.hotKey))
        return RowUse::reference;
    return row.hotKey == HotKeysReferenceDialog::kConfirmHotKey ? RowUse::confirm : RowUse::run;
}

// The row's cells; mouse input goes to the row itself.
void fillRow(QWidget* rowWidget, const HotKeyReferenceRow& row, RowUse use, const QColor& muted) {
    QHBoxLayout* layout = columnsLayout(rowWidget);
    QLabel* hotKey = plainLabel(row.hotKey, rowWidget);
    QFont bold = hotKey->font();
    bold.setBold(true);
    hotKey->setFont(bold);
    addColumn(layout, hotKey, kHotKeyColumn);
    QLabel* action = plainLabel(row.action, rowWidget);
    action->setWordWrap(true);
    addColumn(layout, action, kActionColumn);
    QLabel* appliesTo = plainLabel(row.appliesTo, rowWidget);
    appliesTo->setWordWrap(true);
    addColumn(layout, appliesTo, kAppliesToColumn);

    QStyle* style = rowWidget->style();
    QWidget* useCell = nullptr;
    switch (use) {
    case RowUse::run:
        useCell = iconAndText(playIcon(), QStringLiteral("Run"), rowWidget);
        break;
    case RowUse::confirm:
        useCell = iconAndText(style->standardIcon(QStyle::SP_MessageBoxWarning), QStringLiteral("Confirm"),
                              rowWidget);
        break;
    case RowUse::reference:
        useCell = iconAndText(style->standardIcon(QStyle::SP_MessageBoxInformation),
                              QStringLiteral("Reference"), rowWidget, &muted);
        break;
    }
    addColumn(layout, useCell, 0);
    for (QWidget* child : rowWidget->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowWidget->setAccessibleName(row.hotKey + QStringLiteral(" — ") + row.action);
}

}  // namespace

const QList<HotKeyReferenceSection>& hotKeyReferenceSections() {
    static const QList<HotKeyReferenceSection> sections{
        {QString(),
         {row(u"Alt+Super+S", u"Capture part of screen", u"Desktop"),
          row(u"Win+Shift+R", u"Screen recording", u"Desktop"),
          row(u"Alt+PrtSc", u"Active window screenshot", u"Desktop"),
          row(u"Win+PrtSc", u"Save full-screen screenshot", u"Desktop")}},
        {QStringLiteral("FUNCTION KEYS"),
         {row(u"F1", u"Help", u"Varies by application"), row(u"F2", u"Rename", u"File manager"),
          row(u"F3", u"Search", u"Varies by application"),
          row(u"F4", u"Application-specific command", u"Varies"),
          row(u"F5", u"Refresh", u"Browser/File manager"),
          row(u"F6", u"Move between screen elements", u"Varies"),
          row(u"F7", u"Spelling/grammar", u"Office programs"),
          row(u"F8", u"Startup/selection function", u"Varies"),
          row(u"F9", u"Refresh fields/recalculate", u"Varies"),
          row(u"F10", u"Menu bar", u"Active application"), row(u"F11", u"Full screen", u"Browser"),
          row(u"F12", u"Developer tools/Save As", u"Varies")}},
        {QStringLiteral("ALT KEYS"), {row(u"Alt+Tab", u"Switch applications", u"Desktop")}},
        {QStringLiteral("CTRL KEYS"),
         {row(u"Ctrl+A", u"Select all", u"VexaAI / active application"),
          row(u"Ctrl+Alt+Del", u"Security options", u"Manual only"),
          row(u"Ctrl+C", u"Copy", u"VexaAI / active application"),
          row(u"Ctrl+F", u"Find", u"VexaAI / active application"), row(u"Ctrl+L", u"Address bar", u"Browser"),
          row(u"Ctrl+P", u"Print", u"Active application"), row(u"Ctrl+S", u"Save", u"Active application"),
          row(u"Ctrl+Shift+Esc", u"System monitor", u"Desktop"),
          row(u"Ctrl+Shift+T", u"Reopen closed tab", u"Browser"), row(u"Ctrl+T", u"New tab", u"Browser"),
          row(u"Ctrl+Tab", u"Next tab", u"Browser"), row(u"Ctrl+V", u"Paste", u"VexaAI / active application"),
          row(u"Ctrl+W", u"Close tab", u"Browser"), row(u"Ctrl+X", u"Cut", u"Active application"),
          row(u"Ctrl+Y", u"Redo", u"Active application"), row(u"Ctrl+Z", u"Undo", u"Active application")}},
        {QStringLiteral("WINDOWS KEYS"),
         {row(u"Win+Alt+R", u"Start/stop recording current app", u"Desktop"),
          row(u"Win+D", u"Show/restore desktop", u"Desktop"), row(u"Win+E", u"File manager", u"Desktop"),
          row(u"Win+H", u"Voice typing", u"Desktop"), row(u"Win+V", u"Clipboard history", u"Desktop")}},
        {QStringLiteral("ACTIVE APPLICATION"),
         {row(u"Shift+Enter", u"New line", u"Previously active application")}},
    };
    return sections;
}

bool hotKeyReferenceRowMatches(const HotKeyReferenceRow& row, const QString& search) {
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return true;
    const QString text = row.hotKey + QLatin1Char(' ') + row.action + QLatin1Char(' ') + row.appliesTo;
    return text.toLower().contains(query);
}

QList<HotKeyReferenceSection> filteredHotKeyReference(const QString& search) {
    QList<HotKeyReferenceSection> shown;
    for (const HotKeyReferenceSection& section : hotKeyReferenceSections()) {
        HotKeyReferenceSection kept{section.title, {}};
        for (const HotKeyReferenceRow& row : section.rows)
            if (hotKeyReferenceRowMatches(row, search))
                kept.rows.append(row);
        if (!kept.rows.isEmpty())
            shown.append(kept);
    }
    return shown;
}

struct HotKeysReferenceDialog::Parts {
    QWidget* title = nullptr;
    QWidget* content = nullptr;
    QLineEdit* search = nullptr;
    QScrollArea* scroll = nullptr;
    QPushButton* close = nullptr;

    static Parts build() {
        Parts parts;
        parts.title = DraggableDialog::titleLabel(kTitle);

        auto* content = new ReferenceContent();
        content->setObjectName(QStringLiteral("hot-keys-reference-content"));
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);

        parts.search = new QLineEdit(content);
        parts.search->setObjectName(QStringLiteral("hot-keys-search"));
        parts.search->setPlaceholderText(QStringLiteral("Find a hot key or action"));
        parts.search->setAccessibleName(QStringLiteral("Find a hot key or action"));
        parts.search->setClearButtonEnabled(true);
        parts.search->addAction(searchIcon(kSearchIconColour), QLineEdit::LeadingPosition);
        layout->addWidget(parts.search);

        QStyle* style = content->style();
        auto* legend = new QWidget(content);
        legend->setObjectName(QStringLiteral("hot-keys-legend"));
        auto* legendLayout = new QHBoxLayout(legend);
        legendLayout->setContentsMargins(0, 0, 0, 0);
        legendLayout->setSpacing(18);
        legendLayout->addWidget(iconAndText(playIcon(), QStringLiteral("Run"), legend));
        legendLayout->addWidget(iconAndText(style->standardIcon(QStyle::SP_MessageBoxInformation),
                                            QStringLiteral("Reference"), legend));
        legendLayout->addWidget(iconAndText(style->standardIcon(QStyle::SP_MessageBoxWarning),
                                            QStringLiteral("Confirm"), legend));
        legendLayout->addStretch(1);
        layout->addWidget(legend);

        auto* heading = new QWidget(content);
        heading->setObjectName(QStringLiteral("hot-keys-heading"));
        QHBoxLayout* headingLayout = columnsLayout(heading);
        const std::pair<const char*, int> columns[] = {{"Hot key", kHotKeyColumn},
                                                       {"Action", kActionColumn},
                                                       {"Applies to", kAppliesToColumn},
                                                       {"Use", 0}};
        for (const auto& [text, width] : columns) {
            QLabel* label = plainLabel(QString::fromLatin1(text), heading);
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
            addColumn(headingLayout, label, width);
        }
        layout->addWidget(heading);

        parts.scroll = new QScrollArea(content);
        parts.scroll->setObjectName(QStringLiteral("hot-keys-list"));
        parts.scroll->setFrameShape(QFrame::NoFrame);
        parts.scroll->setWidgetResizable(true);
        layout->addWidget(parts.scroll, 1);
        parts.content = content;

        parts.close = new QPushButton(QStringLiteral("Close"));
        parts.close->setObjectName(QStringLiteral("hot-keys-reference-close"));
        markFilledButton(parts.close);
        return parts;
    }

    DraggableDialogOptions options() const {
        DraggableDialogOptions options;
        options.title = title;
        options.content = content;
        options.actions = {close};
        return options;
    }
};

HotKeysReferenceDialog::HotKeysReferenceDialog(QWidget* parent, std::function<void(HotKeyAction)> onRun)
    : HotKeysReferenceDialog(parent, std::move(onRun), Parts::build()) {}

HotKeysReferenceDialog::HotKeysReferenceDialog(QWidget* parent, std::function<void(HotKeyAction)> onRun,
                                               const Parts& parts)
    : DraggableDialog(parent, parts.options()), m_onRun(std::move(onRun)), m_search(parts.search),
      m_scroll(parts.scroll) {
    setObjectName(QStringLiteral("hot-keys-reference"));
    setWindowTitle(kTitle);
    connect(parts.close, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    rebuildList();
}

void HotKeysReferenceDialog::showEvent(QShowEvent* event) {
    DraggableDialog::showEvent(event);
    m_search->setFocus(Qt::OtherFocusReason);
}

QStringList HotKeysReferenceDialog::shownHotKeys() const { return m_shownHotKeys; }

QStringList HotKeysReferenceDialog::shownSectionTitles() const { return m_shownSections; }

void HotKeysReferenceDialog::rebuildList() {
    m_shownHotKeys.clear();
    m_shownSections.clear();
    const QColor muted = vexaThemeOf(this).scheme.onSurfaceVariant;

    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("hot-keys-sections"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (const HotKeyReferenceSection& section : filteredHotKeyReference(m_search->text())) {
        m_shownSections.append(section.title);
        if (!section.title.isEmpty()) {
            QLabel* title = plainLabel(section.title, list);
            title->setFont(pixelFont(title->font(), kSectionTitleSize));
            title->setContentsMargins(0, 10, 0, 2);
            layout->addWidget(title);
        }
        for (const HotKeyReferenceRow& row : section.rows) {
            const RowUse use = useOf(row);
            QWidget* rowWidget = nullptr;
            if (use == RowUse::reference) {
                rowWidget = new QWidget(list);
            } else {
                auto* button = new ReferenceRowButton(list);
                const QString hotKey = row.hotKey;
                connect(button, &QAbstractButton::clicked, this, [this, hotKey] { tapRow(hotKey); });
                rowWidget = button;
            }
            rowWidget->setObjectName(QStringLiteral("hot-key-row-") + row.hotKey);
            fillRow(rowWidget, row, use, muted);
            layout->addWidget(rowWidget);
            m_shownHotKeys.append(row.hotKey);
        }
    }
    layout->addStretch(1);
    // The old list goes with the rows it held; nothing of it is in use while typing.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(list);
}

void HotKeysReferenceDialog::tapRow(const QString& hotKey) {
    const std::optional<HotKeyAction> action = referenceHotKeyAction(hotKey);
    if (!action || !isVisible())
        return;
    if (hotKey != kConfirmHotKey) {
        run(*action);
        return;
    }
    if (m_confirmation)
        return;

    // Show Desktop hides every window of the user's, this one included: ask first.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* confirm = new QPushButton(QStringLiteral("Run"));
    markFilledButton(confirm);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(kConfirmTitle);
    options.content = DraggableDialog::textContent(kConfirmText);
    options.actions = {cancel, confirm};
    auto* alert = new DraggableDialog(this, options);
    alert->setObjectName(QStringLiteral("run-show-desktop-confirm"));
    connect(cancel, &QAbstractButton::clicked, alert, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, alert, &QDialog::accept);
    const HotKeyAction chosen = *action;
    // Bound to this dialog: when the reference has gone meanwhile, the answer runs nothing.
    connect(alert, &QDialog::finished, this, [this, alert, chosen](int result) {
        alert->deleteLater();
        m_confirmation = nullptr;
        if (result == QDialog::Accepted && isVisible())
            run(chosen);
    });
    m_confirmation = alert;
    alert->open();
}

void HotKeysReferenceDialog::run(HotKeyAction action) {
    // Closed first, so the hot key acts on the desktop and not on this dialog.
    done(QDialog::Accepted);
    if (m_onRun)
        m_onRun(action);
}

}  // namespace vexa::app
