#include "app/shell/dos_mode.h"

#include "app/kit/service_error.h"
#include "app/shell/dos_command_guide.h"
#include "app/ui/vexa_theme.h"

#include <QAction>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace vexa::app {

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// A notice and, when the desktop gave one, its reason ("No text editor is installed (…).").
QString withReason(const QString& notice, const platform::Outcome& outcome) {
    return outcome.error.isEmpty() ? notice : notice + QLatin1Char(' ') + outcome.error;
}

// An outlined slot button with two lines, each cut with an ellipsis.
class DosSlotButton final : public QPushButton {
public:
    explicit DosSlotButton(QWidget* parent) : QPushButton(parent) {}

    void setLines(const QString& first, const QString& second) {
        if (first == m_first && second == m_second)
            return;
        m_first = first;
        m_second = second;
        setToolTip(first + QLatin1Char('\n') + second);
        setAccessibleName(first);
        update();
    }
    const QString& firstLine() const { return m_first; }
    const QString& secondLine() const { return m_second; }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect area = rect().adjusted(12, 4, -12, -4);
        const QFontMetrics metrics(font());
        const int lineHeight = metrics.height();
        const int top = area.top() + (area.height() - 2 * lineHeight) / 2;
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_first, Qt::ElideRight, area.width()));
        painter.drawText(QRect(area.left(), top + lineHeight, area.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_second, Qt::ElideRight, area.width()));
    }

private:
    QString m_first;
    QString m_second;
};

// Four columns of cells 4.2 times as wide as high; the grid is as high as its rows need, so
// the page's column does the scrolling.
class DosSlotGrid final : public QWidget {
public:
    static constexpr int kColumns = 4;
    static constexpr double kAspect = 4.2;
    static constexpr int kSpacing = 10;

    explicit DosSlotGrid(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void addButton(DosSlotButton* button) { m_buttons.append(button); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int rows = (static_cast<int>(m_buttons.size()) + kColumns - 1) / kColumns;
        return rows * cellHeight(width) + std::max(0, rows - 1) * kSpacing;
    }
    QSize sizeHint() const override { return {800, heightForWidth(800)}; }
    QSize minimumSizeHint() const override { return {kColumns * 60, heightForWidth(kColumns * 60)}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int width = cellWidth(this->width());
        const int height = cellHeight(this->width());
        for (int i = 0; i < m_buttons.size(); ++i) {
            const int row = i / kColumns;
            const int column = i % kColumns;
            m_buttons[i]->setGeometry(column * (width + kSpacing), row * (height + kSpacing), width, height);
        }
    }

private:
    static int cellWidth(int width) { return std::max(1, (width - (kColumns - 1) * kSpacing) / kColumns); }
    static int cellHeight(int width) { return std::max(1, static_cast<int>(cellWidth(width) / kAspect)); }

    QList<DosSlotButton*> m_buttons;
};

// Lays its buttons out left to right and wraps them onto further rows when the width runs
// out.
class WrappingRow final : public QWidget {
public:
    static constexpr int kSpacing = 8;

    explicit WrappingRow(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void addButton(QWidget* button) {
        button->setParent(this);
        m_items.append(button);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override {
        int width = 0;
        int height = 0;
        for (const QWidget* item : m_items) {
            width += item->sizeHint().width() + (width ? kSpacing : 0);
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSizeHint() const override {
        QSize size;
        for (const QWidget* item : m_items)
            size = size.expandedTo(item->sizeHint());
        return size;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange(width(), true);
    }

private:
    int arrange(int width, bool place) const {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget* item : m_items) {
            const QSize size = item->sizeHint();
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + kSpacing;
                rowHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + kSpacing;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QWidget*> m_items;
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QPushButton* iconButton(const QString& glyph, const QString& text, const QString& identity, QWidget* parent) {
    auto* button = new QPushButton(glyph + QLatin1Char(' ') + text, parent);
    button->setObjectName(identity);
    button->setAccessibleName(text);
    return button;
}

}  // namespace

QCoro::Task<QList<DosBatchEntry>> loadDosEntriesInBackground(QString projectFolder) {
    return DosBatchService::loadEntriesInBackground(std::move(projectFolder));
}

DosMode::DosMode(DosModeHooks hooks, DosBatchService& dosService, WindowPresentationService& windowService,
                 PeriodicTimerFactory timerFactory, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_dosService(dosService), m_windowService(windowService),
      m_timerFactory(std::move(timerFactory)) {
    if (!m_timerFactory)
        m_timerFactory = [] { return std::make_unique<QtPeriodicTimer>(); };
    if (!m_hooks.loadEntries)
        m_hooks.loadEntries = loadDosEntriesInBackground;
}

DosMode::~DosMode() = default;

QList<DosBatchEntry> DosMode::initialDosEntries() {
    QList<DosBatchEntry> entries;
    for (int slot = 1; slot <= DosBatchService::kSlotCount; ++slot)
        entries.append(DosBatchEntry{slot, DosBatchService::defaultBatchName(slot), {}, {}, {}});
    return entries;
}

bool DosMode::sameDosEntries(const QList<DosBatchEntry>& a, const QList<DosBatchEntry>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].slot != b[i].slot || a[i].name != b[i].name || a[i].batchPath != b[i].batchPath ||
            a[i].workingDirectory != b[i].workingDirectory || a[i].functionText != b[i].functionText)
            return false;
    }
    return true;
}

QString DosMode::slotTitle(const DosBatchEntry& entry) {
    const QString base = DosBatchService::defaultBatchName(entry.slot);
    const QString name = entry.displayName();
    return name == base ? base : base + QStringLiteral(": ") + name;
}

QString DosMode::slotFunctionLine(const DosBatchEntry& entry) {
    return QStringLiteral("Function: ") + entry.function();
}

QString DosMode::editMenuItemText(const DosBatchEntry& entry) {
    const QString base = DosBatchService::defaultBatchName(entry.slot);
    const QString file = base + QStringLiteral(".bat");
    const QString name = entry.displayName();
    return name == base ? file : file + u8(" \u2014 ") + name;
}

bool DosMode::isMounted() const { return !m_disposed && (!m_hooks.mounted || m_hooks.mounted()); }

QString DosMode::projectFolder() const { return m_hooks.homePath ? m_hooks.homePath().trimmed() : QString(); }

void DosMode::rebuild() {
    ++m_rebuildCount;
    emit changed();
    if (m_hooks.rebuild)
        m_hooks.rebuild();
}

void DosMode::notify(const QString& text) {
    if (isMounted() && m_hooks.showNotice)
        m_hooks.showNotice(text);
}

void DosMode::runAfterNextFrame(std::function<void()> callback) {
    if (m_hooks.afterNextFrame) {
        m_hooks.afterNextFrame(std::move(callback));
        return;
    }
    QTimer::singleShot(0, this, std::move(callback));
}

// ---- Loading.

void DosMode::markLoadStarted(bool silent) {
    m_dosLoading = true;
    m_loadShown = !silent;
    if (!silent) {
        m_dosLoadError.reset();
        rebuild();
    }
}

void DosMode::applyLoadedEntries(const QList<DosBatchEntry>& list) {
    if (sameDosEntries(m_dosEntries, list))
        return;
    m_dosEntries = list;
    rebuild();
}

void DosMode::applyLoadError(const QString& text, bool silent) {
    if (silent || !isMounted())
        return;
    m_dosLoadError = text;
    rebuild();
}

void DosMode::markLoadEnded(bool silent) {
    m_dosLoading = false;
    const bool wasShown = m_loadShown;
    m_loadShown = false;
    if (!silent && wasShown && isMounted())
        rebuild();
}

QCoro::Task<> DosMode::loadDosList(bool silent) {
    const QString folder = projectFolder();
    if (folder.isEmpty() || m_dosLoading || m_disposed)
        co_return;
    QPointer<DosMode> self(this);
    markLoadStarted(silent);
    QList<DosBatchEntry> list;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<DosBatchEntry>> loading = m_hooks.loadEntries(folder);
        list = co_await loading;
    } catch (const std::exception& error) {
        failure = serviceErrorText(error);
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (!self)
        co_return;
    if (!failure && isMounted())
        applyLoadedEntries(list);
    if (failure)
        applyLoadError(*failure, silent);
    markLoadEnded(silent);
}

QCoro::Task<> DosMode::startDosApp() {
    QPointer<DosMode> self(this);
    m_dosMode = true;
    rebuild();
    QCoro::Task<> loading = loadDosList(false);
    co_await loading;
    // The guide or Back to ToolBox may have been pressed while the first load ran; they
    // stopped the reload on purpose.
    if (!self || !isMounted() || !m_dosMode || m_dosGuideOpen)
        co_return;
    startRefreshTimer();
}

void DosMode::cancelRefreshTimer() {
    if (m_dosRefreshTimer)
        m_dosRefreshTimer->stop();
    m_dosRefreshTimer.reset();
}

void DosMode::startRefreshTimer() {
    cancelRefreshTimer();
    if (m_disposed)
        return;
    m_dosRefreshTimer = m_timerFactory();
    QPointer<DosMode> self(this);
    m_dosRefreshTimer->start(kRefreshInterval, [self] {
        if (self)
            self->loadDosList(true);  // not awaited: a tick during a load does nothing
    });
}

void DosMode::leaveDosMode() {
    cancelRefreshTimer();
    m_dosMode = false;
    m_dosGuideOpen = false;
    emit changed();
}

void DosMode::dispose() {
    cancelRefreshTimer();
    m_disposed = true;
}

// ---- Actions.

void DosMode::applyRunStatus() {
    const QString& status = m_dosService.statusMessage();
    m_dosStatusMessage = status;
    rebuild();
}

QCoro::Task<> DosMode::pressSlot(int slot) {
    if (slot < 1 || slot > m_dosEntries.size())
        co_return;
    QPointer<DosMode> self(this);
    const DosBatchEntry entry = m_dosEntries.at(slot - 1);
    const QString folder = projectFolder();
    if (entry.isConfigured()) {
        QCoro::Task<bool> running = m_dosService.run(entry, folder);
        const bool ran = co_await running;
        if (!self || !isMounted())
            co_return;
        applyRunStatus();
        if (!ran)
            notify(QStringLiteral("Linux could not run ") + entry.displayName() + QStringLiteral("."));
        co_return;
    }
    QCoro::Task<platform::Outcome> editing = m_dosService.editBatch(slot, folder);
    const platform::Outcome opened = co_await editing;
    if (!self)
        co_return;
    if (!opened) {
        // Only the editor may have failed: the new slot file is there, and saying otherwise would
        // send the user looking for a fault that is not.
        const QString file = DosBatchService::defaultBatchName(slot) + QStringLiteral(".bat");
        if (QFileInfo(DosBatchService::batchFile(folder, slot)).isFile())
            notify(withReason(
                file + QStringLiteral(" was created, but could not be opened in a text editor."), opened));
        else
            notify(QStringLiteral("Could not create ") + file + QLatin1Char('.'));
    }
    QCoro::Task<> reloading = loadDosList(true);
    co_await reloading;
}

QCoro::Task<> DosMode::editDosBatch(int slot) {
    QPointer<DosMode> self(this);
    QCoro::Task<platform::Outcome> editing = m_dosService.editBatch(slot, projectFolder());
    const platform::Outcome opened = co_await editing;
    if (!self)
        co_return;
    if (!opened)
        notify(withReason(QStringLiteral("Linux could not open BatchRun") + QString::number(slot) +
                              QStringLiteral(".bat in the text editor."),
                          opened));
    QCoro::Task<> reloading = loadDosList(true);
    co_await reloading;
}

QCoro::Task<> DosMode::openNativeDos() {
    QPointer<DosMode> self(this);
    QCoro::Task<platform::Outcome> opening = m_windowService.openCommandPromptAt(projectFolder());
    const platform::Outcome opened = co_await opening;
    if (self && !opened)
        notify(failureText(opened, QStringLiteral("Could not open a terminal for Native DOS.")));
}

void DosMode::openDosExplorer() {
    if (!m_dosService.openExplorer(projectFolder()))
        notify(QStringLiteral("Linux could not open the file manager."));
}

QCoro::Task<> DosMode::openDosExample() {
    QPointer<DosMode> self(this);
    QCoro::Task<platform::Outcome> opening = m_dosService.openExample(projectFolder());
    const platform::Outcome opened = co_await opening;
    if (self && !opened)
        notify(withReason(QStringLiteral("Linux could not open Example.bat in the text editor."), opened));
}

void DosMode::openDosCommandGuide() {
    cancelRefreshTimer();
    m_dosGuideOpen = true;
    rebuild();
}

void DosMode::backToToolBox() {
    cancelRefreshTimer();
    m_dosMode = false;
    m_dosGuideOpen = false;
    rebuild();
    QPointer<DosMode> self(this);
    runAfterNextFrame([self] {
        if (self && self->isMounted())
            self->showToolBox();
    });
}

void DosMode::backToDosMode() {
    m_dosGuideOpen = false;
    rebuild();
    cancelRefreshTimer();
    startRefreshTimer();
}

void DosMode::showToolBox() {
    if (m_hooks.showHorizontalToolBoxWindow)
        m_hooks.showHorizontalToolBoxWindow();
}

// ---- Widgets.

QWidget* DosMode::dosModePage(QWidget* parent) {
    const VexaTheme theme = vexaThemeOf(parent);
    const DosScrollPage frame = dosScrollPage(parent, QStringLiteral("dos-mode-page"), 14);
    QScrollArea* page = frame.page;
    QWidget* body = frame.body;
    QVBoxLayout* column = frame.column;

    // 1. Header.
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral(">_"), body));
    auto* title = new QLabel(QStringLiteral("DOS Mode"), body);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto* back =
        iconButton(u8("\u2190"), QStringLiteral("Back to ToolBox"), QStringLiteral("dos-back-button"), body);
    header->addWidget(back);
    column->addLayout(header);

    // 2. Where the files live.
    column->addWidget(plainLabel(kFolderText, body));

    // 3. Buttons.
    auto* buttons = new QHBoxLayout;
    auto* leftButtons = new WrappingRow(body);
    auto* native = iconButton(QStringLiteral(">_"), QStringLiteral("Native DOS"),
                              QStringLiteral("dos-native-button"), body);
    auto* explorer = iconButton(u8("\U0001F4C1"), QStringLiteral("File Manager"),
                                QStringLiteral("dos-explorer-button"), body);
    auto* example = iconButton(u8("\U0001F4DD"), QStringLiteral("Open Example BAT"),
                               QStringLiteral("dos-notepad-button"), body);
    auto* edit =
        iconButton(u8("\u270E"), QStringLiteral("Edit BAT File..."), QStringLiteral("dos-list-button"), body);
    edit->setToolTip(kEditMenuTooltip);
    auto* editMenu = new QMenu(edit);
    editMenu->setObjectName(QStringLiteral("dos-list-menu"));
    editMenu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    edit->setMenu(editMenu);
    auto* guide = iconButton(u8("\U0001F4D6"), QStringLiteral("DOS Command Guide"),
                             QStringLiteral("dos-command-guide-button"), body);
    guide->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #FFC107; }"));
    for (QPushButton* button : {native, explorer, example, edit})
        leftButtons->addButton(button);
    buttons->addWidget(leftButtons, 1);
    buttons->addWidget(guide, 0, Qt::AlignTop);
    column->addLayout(buttons);

    // 4. Progress of a visible load.
    auto* progress = new QProgressBar(body);
    progress->setObjectName(QStringLiteral("dos-loading-bar"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    column->addWidget(progress);

    // 5. Failure of a visible load.
    auto* error = plainLabel(QString(), body);
    error->setObjectName(QStringLiteral("dos-load-error"));
    error->setStyleSheet(QStringLiteral("color: %1;").arg(theme.scheme.error.name()));
    column->addWidget(error);

    // 6. The slots.
    auto* grid = new DosSlotGrid(body);
    grid->setObjectName(QStringLiteral("dos-batch-grid"));
    QList<DosSlotButton*> slotButtons;
    for (int slot = 1; slot <= DosBatchService::kSlotCount; ++slot) {
        auto* button = new DosSlotButton(grid);
        button->setObjectName(QStringLiteral("dos-batch-") + QString::number(slot));
        grid->addButton(button);
        slotButtons.append(button);
        QObject::connect(button, &QPushButton::clicked, this, [this, slot] { pressSlot(slot); });
    }
    column->addWidget(grid);

    // 7. How the commands run.
    column->addWidget(plainLabel(kFootnote, body));

    // 8. The last run's status.
    auto* status = plainLabel(QString(), body);
    status->setObjectName(QStringLiteral("dos-status-message"));
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(status);
    column->addStretch(1);
    page->setWidget(body);

    QObject::connect(back, &QPushButton::clicked, this, [this] { backToToolBox(); });
    QObject::connect(native, &QPushButton::clicked, this, [this] { openNativeDos(); });
    QObject::connect(explorer, &QPushButton::clicked, this, [this] { openDosExplorer(); });
    QObject::connect(example, &QPushButton::clicked, this, [this] { openDosExample(); });
    QObject::connect(guide, &QPushButton::clicked, this, [this] { openDosCommandGuide(); });

    auto refresh = [this, progress, error, slotButtons, editMenu, status] {
        progress->setVisible(loadIndicatorShown());
        error->setVisible(m_dosLoadError.has_value());
        error->setText(m_dosLoadError ? kLoadErrorPrefix + *m_dosLoadError : QString());
        const bool hasStatus = m_dosStatusMessage && !m_dosStatusMessage->isEmpty();
        status->setVisible(hasStatus);
        status->setText(hasStatus ? *m_dosStatusMessage : QString());
        for (int i = 0; i < slotButtons.size() && i < m_dosEntries.size(); ++i)
            slotButtons[i]->setLines(slotTitle(m_dosEntries[i]), slotFunctionLine(m_dosEntries[i]));
        editMenu->clear();
        for (const DosBatchEntry& entry : m_dosEntries) {
            const int slot = entry.slot;
            QAction* item = editMenu->addAction(editMenuItemText(entry));
            QObject::connect(item, &QAction::triggered, this, [this, slot] { editDosBatch(slot); });
        }
    };
    refresh();
    QObject::connect(this, &DosMode::changed, page, refresh);
    return page;
}

QWidget* DosMode::dosCommandGuidePage(QWidget* parent) {
    QPointer<DosMode> self(this);
    return buildDosCommandGuidePage(parent, [self] {
        if (self)
            self->backToDosMode();
    });
}

}  // namespace vexa::app
