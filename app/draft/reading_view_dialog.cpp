#include "app/draft/reading_view_dialog.h"
#include "app/kit/preference_keys.h"

#include "app/draft/vdraft_block_background_painter.h"
#include "app/draft/vdraft_text_field.h"
#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/ui_font_settings.h"
#include "app/ui/flow_layout.h"
#include "app/ui/font_names.h"
#include "app/ui/material_icons.h"
#include "app/ui/reading_view_route.h"
#include "app/ui/vexa_theme.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexa::app {

// ---- ReadingViewDialogState

ReadingViewDialogState::ReadingViewDialogState(ReadingViewDialogArgs args,
                                               ReadingViewDialogEnvironment environment, QObject* parent)
    : QObject(parent), m_args(std::move(args)), m_env(std::move(environment)) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &ReadingViewDialogState::onApplicationStateChanged);

    refreshVDraftUiSettings();
    m_uiSettingsTimer = makeTimer();
    QPointer<ReadingViewDialogState> self(this);
    m_uiSettingsTimer->start(kUiSettingsInterval, [self] {
        if (self)
            self->refreshVDraftUiSettings();
    });

    m_controller =
        new VviewRichTextController(m_args.text == kNothingToDisplay ? QString() : m_args.text, this);
    markHistory();
    // The controller rebases its runs before this runs, so every hook sees runs that fit.
    connect(m_controller, &VviewRichTextController::changed, this,
            &ReadingViewDialogState::onControllerChanged);
}

std::unique_ptr<PeriodicTimer> ReadingViewDialogState::makeTimer() const {
    return m_env.timers ? m_env.timers()
                        : std::unique_ptr<PeriodicTimer>(std::make_unique<QtPeriodicTimer>());
}

void ReadingViewDialogState::attachEditor(VDraftTextField* field, QWidget* editorArea) {
    if (m_attached || !m_shown)
        return;
    m_attached = true;
    m_editorField = field;
    m_editorArea = editorArea;
    // The first frame shows the opening text; the restored draft follows when it is read.
    run(m_env.hooks.restoreVDraftRecovery);
    if (m_args.writingAssist)
        run(m_env.hooks.startWritingAssist);
}

ReadingViewDialogState::~ReadingViewDialogState() { dispose(); }

void ReadingViewDialogState::dispose() {
    if (!m_shown)
        return;
    if (m_uiSettingsTimer)
        m_uiSettingsTimer->stop();
    m_closing = true;
    // The last save keeps the text, caret, table and images as they are now, when this editor
    // changed them (the recovery writes nothing that it only loaded).
    run(m_env.hooks.saveVDraftRecovery);
    if (m_args.writingAssist && m_attached)
        run(m_env.hooks.stopWritingAssist);
    m_shown = false;
    disconnect(m_controller, nullptr, this, nullptr);
    if (auto* app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
    m_tableCommand = {};
}

void ReadingViewDialogState::run(const ReadingViewDialogHooks::Action& hook) {
    // Exceptions never cross the event loop: a failing hook reports through its own notices.
    if (!hook)
        return;
    try {
        hook(*this);
    } catch (const std::exception& error) {
        qWarning("Draft editor: %s", error.what());
    } catch (...) {
        qWarning("Draft editor: unknown failure");
    }
}

void ReadingViewDialogState::setArgs(ReadingViewDialogArgs args) {
    // The opening text and the writing-assistance wiring belong to start-up; the rest follows.
    m_args.language = std::move(args.language);
    m_args.homePath = std::move(args.homePath);
    if (m_shown)
        emit changed();
}

void ReadingViewDialogState::onControllerChanged() {
    if (!m_shown)
        return;
    run(m_env.hooks.trackVviewHistory);
    run(m_env.hooks.scheduleVDraftRecoverySave);
    refreshBlockBackgrounds();
}

void ReadingViewDialogState::onApplicationStateChanged(Qt::ApplicationState state) {
    if (!m_shown)
        return;
    // Leaving the foreground may be the last chance to keep the draft.
    if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden ||
        state == Qt::ApplicationSuspended)
        run(m_env.hooks.saveVDraftRecovery);
}

// -- default style

void ReadingViewDialogState::setDefaultFontSize(double size) {
    m_defaultFontSize = size;
    emit changed();
}
void ReadingViewDialogState::setDefaultFontFamily(const QString& family) {
    m_defaultFontFamily = family;
    emit changed();
}
void ReadingViewDialogState::setDefaultTextColor(QRgb color) {
    m_defaultTextColor = color;
    emit changed();
}
void ReadingViewDialogState::setDefaultFontWeight(QFont::Weight weight) {
    m_defaultFontWeight = weight;
    emit changed();
}
void ReadingViewDialogState::setDefaultFontStyle(VviewFontStyle style) {
    m_defaultFontStyle = style;
    emit changed();
}
void ReadingViewDialogState::setCanvasColor(QRgb color) {
    m_canvasColor = color;
    emit changed();
}
void ReadingViewDialogState::setBackgroundMenuColor(QRgb color) {
    m_backgroundMenuColor = color;
    emit changed();
}
void ReadingViewDialogState::setBackgroundMode(const QString& mode) {
    m_backgroundMode = mode;
    emit changed();
}
void ReadingViewDialogState::setFontSizeText(const QString& text) {
    m_fontSizeText = text;
    emit changed();
}

VviewTextFormat ReadingViewDialogState::defaultFormat() const {
    return VviewTextFormat{.fontSize = m_defaultFontSize,
                           .fontFamily = m_defaultFontFamily,
                           .textColor = m_defaultTextColor,
                           .fontWeight = m_defaultFontWeight,
                           .fontStyle = m_defaultFontStyle};
}

QString ReadingViewDialogState::fontSizeLabel(double size) {
    return size == std::trunc(size) ? QString::number(std::llround(size)) : QString::number(size, 'f', 1);
}

VviewDraftLook ReadingViewDialogState::currentLook() const {
    return {defaultFormat(), m_controller->typingFormat(), m_canvasColor};
}

void ReadingViewDialogState::restoreLook(const VviewDraftLook& look) {
    if (look == currentLook())
        return;
    const VviewTextFormat& d = look.defaults;
    m_defaultFontSize = d.fontSize.value_or(m_defaultFontSize);
    m_defaultFontFamily = d.fontFamily.value_or(m_defaultFontFamily);
    m_defaultTextColor = d.textColor.value_or(m_defaultTextColor);
    m_defaultFontWeight = d.fontWeight.value_or(m_defaultFontWeight);
    m_defaultFontStyle = d.fontStyle.value_or(m_defaultFontStyle);
    m_fontSizeText = fontSizeLabel(m_defaultFontSize);
    m_controller->setTypingFormat(look.typingFormat);
    m_canvasColor = look.canvasColor;
    if (m_shown)
        emit changed();
}

VviewBaseTextStyle ReadingViewDialogState::baseTextStyle() const {
    VviewBaseTextStyle style;
    style.fontSize = m_defaultFontSize;
    style.fontFamily = m_defaultFontFamily;
    style.fontWeight = m_defaultFontWeight;
    style.fontStyle = m_defaultFontStyle;
    style.lineHeight = 1.55;
    return style;
}

QString ReadingViewDialogState::textStyleLabel() const {
    const bool bold = m_defaultFontWeight >= QFont::Bold;
    const bool italic = m_defaultFontStyle == VviewFontStyle::Italic;
    if (bold)
        return italic ? QStringLiteral("Bold Italic") : QStringLiteral("Bold");
    return italic ? QStringLiteral("Regular Italic") : QStringLiteral("Regular");
}

QString ReadingViewDialogState::backgroundModeTooltip() const {
    if (m_backgroundMode == QLatin1String("text"))
        return QStringLiteral("Text BG");
    if (m_backgroundMode == QLatin1String("canvas"))
        return QStringLiteral("Complete Canvas BG");
    if (m_backgroundMode == QLatin1String("remove"))
        return QStringLiteral("Remove BG");
    return QStringLiteral("Block BG");
}

// -- table mode

void ReadingViewDialogState::setTableHtml(const QString& html, const std::optional<QString>& baseline) {
    if (!m_tableHtml)
        m_tableBaselineHtml = baseline;
    m_tableHtml = html;
    emit changed();
}

void ReadingViewDialogState::setTableEditorSettled(bool settled) {
    if (m_tableEditorSettled == settled)
        return;
    m_tableEditorSettled = settled;
    if (m_shown)
        emit changed();
}

QCoro::Task<> ReadingViewDialogState::richCommand(QString name, QVariantList arguments) {
    if (!m_tableCommand)
        co_return;
    // A copy: the editor may go while the command runs.
    const TableCommand command = m_tableCommand;
    co_await command(name, arguments);
}

void ReadingViewDialogState::richChanged(const QString& html, const QString& plainText, bool canUndo,
                                         bool canRedo) {
    if (!m_shown)
        return;
    // The table editor keeps its own history; its text reaches the controller as no step.
    m_applyingHistory = true;
    m_controller->setValue({plainText, VviewTextSelection::collapsed(int(plainText.size())), {-1, -1}});
    m_applyingHistory = false;
    m_tableHtml = html;
    m_tableCanUndo = canUndo;
    m_tableCanRedo = canRedo;
    emit changed();
    run(m_env.hooks.scheduleVDraftRecoverySave);
}

// -- history

VviewHistoryEntry ReadingViewDialogState::currentHistoryEntry() const {
    return {m_controller->value(), m_controller->runs()};
}

void ReadingViewDialogState::markHistory() {
    m_historyRevision = m_controller->textRevision();
    m_historySelection = m_controller->value().selection;
    m_historyComposing = m_controller->value().composing;
    m_historyRuns = m_controller->runs();
}

bool ReadingViewDialogState::changedSinceHistoryMark() const {
    return m_controller->textRevision() != m_historyRevision || m_controller->runs() != m_historyRuns;
}

std::optional<VviewHistoryStep> ReadingViewDialogState::stepBackToHistoryMark() const {
    VviewHistoryStep back;
    back.selection = m_historySelection;
    back.composing = m_historyComposing;
    back.runs = m_historyRuns;
    // Nothing a step records changes the look before its step is taken.
    back.look = currentLook();
    const quint64 revision = m_controller->textRevision();
    if (revision == m_historyRevision + 1) {
        const VviewTextChange& change = m_controller->lastTextChange();
        back.start = change.range.start;
        back.end = change.range.newEnd;
        back.replacement = change.removed;
    } else if (revision != m_historyRevision) {
        return std::nullopt;
    }
    return back;
}

VviewTextValue ReadingViewDialogState::lastHistoryValue() const {
    VviewTextValue value{m_controller->text(), m_historySelection, m_historyComposing};
    if (const std::optional<VviewHistoryStep> back = stepBackToHistoryMark())
        value.text = back->textFrom(value.text);
    return value;
}

void ReadingViewDialogState::recordHistoryStep(const VviewHistoryEntry& before, const VviewDraftLook& look) {
    // Only the stretch between the common beginning and end of the two texts is kept.
    const VviewEditRange range = vviewEditBetween(before.value.text, m_controller->text());
    recordHistoryStep(VviewHistoryStep{
        range.start, range.newEnd, before.value.text.mid(range.start, range.oldEnd - range.start),
        std::nullopt, before.value.selection, before.value.composing, before.runs, look});
}

void ReadingViewDialogState::runAsOneHistoryStep(const std::function<void()>& command) {
    const VviewHistoryEntry before = currentHistoryEntry();
    const VviewDraftLook look = currentLook();
    {
        // The command's changes of the controller are marked as they come, never made steps.
        const bool applying = m_applyingHistory;
        m_applyingHistory = true;
        const auto restoreFlag = qScopeGuard([this, applying] { m_applyingHistory = applying; });
        command();
    }
    if (m_controller->text() != before.value.text || m_controller->runs() != before.runs ||
        currentLook() != look)
        recordHistoryStep(before, look);
}

void ReadingViewDialogState::recordHistoryStep(VviewHistoryStep back) {
    m_undoStack.append(std::move(back));
    while (m_undoStack.size() > kHistoryLimit)
        m_undoStack.removeFirst();
    m_redoStack.clear();
    markHistory();
    if (m_shown)
        emit changed();
}

void ReadingViewDialogState::noteTextChangedOutsideHistory() {
    if (m_controller->textRevision() == m_historyRevision)
        return;
    const std::optional<VviewHistoryStep> back = stepBackToHistoryMark();
    if (!back) {
        // Where the steps led from is not known any more: none of them is kept.
        m_undoStack.clear();
        m_redoStack.clear();
        return;
    }
    const QString old = back->textFrom(m_controller->text());
    for (QList<VviewHistoryStep>* stack : {&m_undoStack, &m_redoStack}) {
        if (!stack->isEmpty() && !stack->back().wholeText) {
            VviewHistoryStep& top = stack->back();
            top.wholeText = top.textFrom(old);
        }
    }
}

bool ReadingViewDialogState::canUndo() const { return tableMode() ? m_tableCanUndo : !m_undoStack.isEmpty(); }
bool ReadingViewDialogState::canRedo() const { return tableMode() ? m_tableCanRedo : !m_redoStack.isEmpty(); }

// -- toolbar scale

void ReadingViewDialogState::refreshVDraftUiSettings() {
    if (m_uiSettingsBusy)
        return;
    m_uiSettingsBusy = true;
    // The shared font file, and the store another window process may have written since, are read
    // as file work: the timer's tick never waits on a file. The next tick skips until it is back.
    const auto scale = std::make_shared<double>(1.0);
    const QPointer<ReadingViewDialogState> self(this);
    queueFileWork(
        UiFontSettings::filePath(), m_env.fileWork,
        [scale] {
            AppPreferences::reload();
            if (const std::optional<double> shared = UiFontSettings::read()) {
                *scale = *shared;
                return;
            }
            const double stored =
                AppPreferences::instance().getDouble(preference_keys::kFontScale).value_or(1.0);
            *scale = std::isfinite(stored)
                         ? std::clamp(stored, UiFontSettings::minimumScale, UiFontSettings::maximumScale)
                         : 1.0;
        },
        [self, scale] {
            if (!self)
                return;
            self->m_uiSettingsBusy = false;
            if (self->m_shown && self->m_toolbarFontScale != *scale) {
                self->m_toolbarFontScale = *scale;
                emit self->toolbarScaleChanged();
            }
        },
        [self](const QString& error) {
            // The next tick reads again.
            qWarning("Draft editor: font scale not read: %s", qPrintable(error));
            if (self)
                self->m_uiSettingsBusy = false;
        });
}

// -- menus

VDraftMenuPosition ReadingViewDialogState::vviewMenuPosition(const QString& anchor) const {
    const QWidget* control = m_anchors.value(anchor);
    const QWidget* overlay = m_overlay;
    if (!control || !overlay || !control->isVisible() || !overlay->isVisible() || control->size().isEmpty() ||
        overlay->size().isEmpty())
        return kFallbackMenuPosition;
    const QRect rect(control->mapTo(overlay, QPoint(0, 0)), control->size());
    return {rect.left(), rect.top(), overlay->width() - rect.right() - 1,
            overlay->height() - rect.bottom() - 1};
}

std::optional<QString> ReadingViewDialogState::showVDraftToolbarMenu(const QList<VDraftMenuEntry>& entries,
                                                                     VDraftMenuPosition position) {
    if (entries.isEmpty())
        return std::nullopt;
    const double scale = vDraftToolbarTextScale();
    if (m_env.menuRunner)
        return m_env.menuRunner(m_overlay, entries, position, scale);

    QMenu menu(m_overlay);
    QFont font = menu.font();
    font.setPointSizeF(vviewPointSize(kToolbarTextSize * scale));
    menu.setFont(font);
    for (const VDraftMenuEntry& entry : entries) {
        // An entry without label and value divides the list.
        if (entry.label.isEmpty() && entry.value.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.icon, entry.label);
        action->setData(entry.value);
        if (entry.font) {
            QFont own = *entry.font;
            own.setPointSizeF(font.pointSizeF());
            action->setFont(own);
        }
    }
    const QPoint at = m_overlay ? m_overlay->mapToGlobal(QPoint(position.left, position.top))
                                : QPoint(position.left, position.top);
    const QAction* chosen = menu.exec(at);
    if (!chosen)
        return std::nullopt;
    return chosen->data().toString();
}

QList<VDraftMenuEntry> ReadingViewDialogState::tableMenuEntries() {
    return {
        {QStringLiteral("Insert table"), QStringLiteral("new")},
        {QStringLiteral("Add row below"), QStringLiteral("row")},
        {QStringLiteral("Add column after"), QStringLiteral("column")},
        {QStringLiteral("Delete row"), QStringLiteral("deleteRow")},
        {QStringLiteral("Delete column"), QStringLiteral("deleteColumn")},
        {QStringLiteral("Delete table"), QStringLiteral("deleteTable")},
    };
}

namespace {

// Runs a command whose completion nobody awaits; failures end here.
QCoro::Task<> detachedCommand(QPointer<ReadingViewDialogState> state, QString name, QVariantList arguments) {
    if (!state)
        co_return;
    try {
        co_await state->richCommand(std::move(name), std::move(arguments));
    } catch (const std::exception& error) {
        qWarning("Draft editor: table command failed: %s", error.what());
    } catch (...) {
        qWarning("Draft editor: table command failed");
    }
}

}  // namespace

void ReadingViewDialogState::postRichCommand(QString name, QVariantList arguments) {
    detachedCommand(this, std::move(name), std::move(arguments));
}

void ReadingViewDialogState::tableMenu() {
    const std::optional<QString> chosen =
        showVDraftToolbarMenu(tableMenuEntries(), vviewMenuPosition(tableAnchor));
    if (!chosen || !m_shown)
        return;
    detachedCommand(this, QStringLiteral("table"), {*chosen});
}

// -- actions

void ReadingViewDialogState::clearAll() {
    if (tableMode()) {
        detachedCommand(this, QStringLiteral("clear"), {});
        return;
    }
    // One ordinary edit: the history and the recovery see it like typing.
    m_controller->setValue({QString(), VviewTextSelection::collapsed(0), {-1, -1}});
    emit focusEditorRequested();
}

void ReadingViewDialogState::showUrlMessage(const QString& text) {
    if (m_shown)
        emit noticeRequested(text);
}

void ReadingViewDialogState::refreshBlockBackgrounds() {
    if (!m_shown)
        return;
    const auto& runs = m_controller->runs();
    if (std::any_of(runs.begin(), runs.end(),
                    [](const VviewFormatRun& run) { return run.format.blockBackgroundColor.has_value(); }))
        emit changed();
}

// ---- ReadingViewDialog

namespace {

// The bottom layers of the editor area: the canvas colour and the block background bars.
class VDraftCanvas : public QWidget {
public:
    VDraftCanvas(ReadingViewDialogState& state, VDraftTextField* field, QWidget* parent)
        : QWidget(parent), m_state(state), m_field(field) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(m_state.canvasColor()));
        // The bars belong to the text field, which shows in table mode until the table editor is ready.
        if (!m_field || m_field->isHidden())
            return;
        const VviewRichTextController& controller = m_state.controller();
        const VDraftBlockBackgroundPainter bars(controller.text(), controller.blockBackgroundRuns(),
                                                m_state.baseTextStyle(), layoutDirection(), 1.0,
                                                m_field->scrollOffset());
        bars.paint(&painter, QSizeF(size()));
    }

private:
    ReadingViewDialogState& m_state;
    QPointer<VDraftTextField> m_field;
};

// Holds the layers of the editor area, each filling it.
class VDraftEditorArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override {
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
                widget->setGeometry(rect());
        QWidget::resizeEvent(event);
    }
};

QString colorName(const QColor& color) { return color.name(QColor::HexArgb); }

QLabel* passiveLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

ReadingViewDialog::ReadingViewDialog(ReadingViewDialogArgs args, QWidget* parent,
                                     ReadingViewDialogEnvironment environment)
    : QWidget(parent), m_state(new ReadingViewDialogState(std::move(args), std::move(environment), this)) {
    setObjectName(QStringLiteral("reading-view-dialog"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    m_state->setMenuOverlay(this);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    buildToolbar();
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("vdraft-divider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    m_layout->addWidget(divider);
    buildEditorArea();
    if (m_state->args().writingAssist && m_state->hooks().writingAssistRow) {
        if (QWidget* row = m_state->hooks().writingAssistRow(*m_state, this))
            m_layout->addWidget(row);
    }

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("vdraft-notice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setMargin(10);
    m_notice->hide();
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);

    connect(m_state, &ReadingViewDialogState::changed, this, &ReadingViewDialog::refresh);
    connect(m_state, &ReadingViewDialogState::toolbarScaleChanged, this,
            &ReadingViewDialog::applyToolbarScale);
    connect(m_state, &ReadingViewDialogState::noticeRequested, this, &ReadingViewDialog::showNotice);
    connect(m_state, &ReadingViewDialogState::focusEditorRequested, this, &ReadingViewDialog::focusEditor);
    connect(&m_state->controller(), &VviewRichTextController::changed, this, [this] {
        // Undo and Redo follow the history, which the controller's change has just moved.
        if (auto* undo = m_controls.value(QStringLiteral("vdraft-undo")))
            undo->setEnabled(m_state->canUndo());
        if (auto* redo = m_controls.value(QStringLiteral("vdraft-redo")))
            redo->setEnabled(m_state->canRedo());
    });

    applyToolbarScale();
    refresh();
    m_state->attachEditor(m_field, m_editorArea);
    // The field takes the focus when the window opens.
    QTimer::singleShot(0, m_field, [field = QPointer<VDraftTextField>(m_field)] {
        if (field && field->isVisible())
            field->setFocus();
    });
}

ReadingViewDialog::~ReadingViewDialog() {
    m_state->dispose();
    // The field listens to the controller, which the state owns; it goes first.
    delete m_field;
}

void ReadingViewDialog::setArgs(ReadingViewDialogArgs args) {
    m_state->setArgs(std::move(args));
    if (m_closeButton)
        m_closeButton->setText(closeLabel(m_state->args().language));
}

QString ReadingViewDialog::closeLabel(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Close"), QStringLiteral("關閉"), QStringLiteral("关闭"),
                          QStringLiteral("Cerrar"), QStringLiteral("बंद करें"), QStringLiteral("إغلاق"),
                          QStringLiteral("بند کریں"));
}

int ReadingViewDialog::toolbarMaximumHeight(int height) {
    return std::clamp(int(std::lround(0.35 * height)), 84, 210);
}

QWidget* ReadingViewDialog::toolbarControl(const QString& objectName) const {
    return m_controls.value(objectName);
}

// The toolbar row: the eye and title, the wrapping block of controls, and Close.
void ReadingViewDialog::buildToolbar() {
    m_toolbarRow = new QWidget(this);
    m_toolbarRow->setObjectName(QStringLiteral("vdraft-toolbar"));
    auto* row = new QHBoxLayout(m_toolbarRow);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    auto* eye = passiveLabel(QString(), m_toolbarRow);
    eye->setObjectName(QStringLiteral("vdraft-eye"));
    row->addWidget(eye, 0, Qt::AlignTop);
    auto* title = passiveLabel(QStringLiteral("Vdraft"), m_toolbarRow);
    title->setObjectName(QStringLiteral("vdraft-title"));
    row->addWidget(title, 0, Qt::AlignTop);
    m_controls.insert(eye->objectName(), eye);
    m_controls.insert(title->objectName(), title);

    m_toolbarScroll = new QScrollArea(m_toolbarRow);
    m_toolbarScroll->setObjectName(QStringLiteral("vdraft-toolbar-scroll"));
    m_toolbarScroll->setFrameShape(QFrame::NoFrame);
    m_toolbarScroll->setWidgetResizable(true);
    m_toolbarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_toolbarScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row's own background shows through the scrolling block.
    m_toolbarScroll->viewport()->setAutoFillBackground(false);
    m_toolbarFlow = new QWidget;
    m_toolbarFlow->setObjectName(QStringLiteral("vdraft-toolbar-controls"));
    m_toolbarFlow->setAutoFillBackground(false);
    new FlowLayout(kControlSpacing, kLineSpacing, m_toolbarFlow);
    m_toolbarScroll->setWidget(m_toolbarFlow);
    // The row's width can change without the window's (a longer Close label).
    m_toolbarScroll->viewport()->installEventFilter(this);
    row->addWidget(m_toolbarScroll, 1);

    buildFormattingControls();
    buildEditingButtons();

    const QString& language = m_state->args().language;
    m_closeButton = new QToolButton(m_toolbarRow);
    m_closeButton->setObjectName(QStringLiteral("vdraft-close"));
    m_closeButton->setText(closeLabel(language));
    m_closeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    // The icon follows the label.
    m_closeButton->setLayoutDirection(AppLanguage::isRtl(language) ? Qt::LeftToRight : Qt::RightToLeft);
    connect(m_closeButton, &QToolButton::clicked, this, &ReadingViewDialog::closeEditor);
    row->addWidget(m_closeButton, 0, Qt::AlignTop);
    m_controls.insert(m_closeButton->objectName(), m_closeButton);

    m_layout->addWidget(m_toolbarRow);
}

// Font, Size, Style, Table and the two colour swatches, in that order.
void ReadingViewDialog::buildFormattingControls() {
    auto* font = addToolbarButton(QStringLiteral("vdraft-font"), QString(),
                                  hookAction(&ReadingViewDialogHooks::fontFamilyMenu),
                                  ReadingViewDialogState::fontFamilyAnchor);
    font->setToolTip(QStringLiteral("Font"));
    buildFontSizeBox();
    addToolbarButton(QStringLiteral("vdraft-style"), QString(),
                     hookAction(&ReadingViewDialogHooks::textStyleMenu),
                     ReadingViewDialogState::textStyleAnchor);
    auto* table = addToolbarButton(
        QStringLiteral("vdraft-table"), QStringLiteral("Table ▾"), [this] { m_state->tableMenu(); },
        ReadingViewDialogState::tableAnchor);
    table->setToolTip(QStringLiteral("Edit table"));
    addSwatchButton(QStringLiteral("vdraft-text-color"), QStringLiteral("Text"),
                    &ReadingViewDialogHooks::colorMenu, ReadingViewDialogState::textColorAnchor);
    addSwatchButton(QStringLiteral("vdraft-bg"), QStringLiteral("BG"),
                    &ReadingViewDialogHooks::backgroundMenu, ReadingViewDialogState::backgroundAnchor);
}

// The Size box: the word, the editable number and the arrow of the size menu.
void ReadingViewDialog::buildFontSizeBox() {
    auto* size = new QFrame(m_toolbarFlow);
    size->setObjectName(QStringLiteral("vdraft-size"));
    auto* sizeRow = new QHBoxLayout(size);
    sizeRow->setContentsMargins(5, 0, 0, 0);
    sizeRow->setSpacing(1);
    sizeRow->addWidget(passiveLabel(QStringLiteral("Size"), size));
    auto* sizeInput = new QLineEdit(size);
    sizeInput->setObjectName(QStringLiteral("vdraft-size-input"));
    sizeInput->setFrame(false);
    sizeInput->setMinimumWidth(0);
    sizeInput->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sizeRow->addWidget(sizeInput, 1);
    auto* sizeArrow = new QToolButton(size);
    sizeArrow->setObjectName(QStringLiteral("vdraft-size-menu"));
    sizeArrow->setText(QStringLiteral("▾"));
    sizeArrow->setFocusPolicy(Qt::NoFocus);
    sizeRow->addWidget(sizeArrow);
    m_toolbarFlow->layout()->addWidget(size);
    m_controls.insert(size->objectName(), size);
    m_controls.insert(sizeInput->objectName(), sizeInput);
    m_controls.insert(sizeArrow->objectName(), sizeArrow);
    m_state->setAnchor(ReadingViewDialogState::fontSizeAnchor, size);
    connect(sizeInput, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QSignalBlocker blocker(m_state);  // the box already shows it
        m_state->setFontSizeText(text);
    });
    connect(sizeInput, &QLineEdit::returnPressed, this, [this, sizeInput] {
        if (const auto& apply = m_state->hooks().applyFontSize)
            apply(*m_state, sizeInput->text());
    });
    connect(sizeArrow, &QToolButton::clicked, this, hookAction(&ReadingViewDialogHooks::fontSizeMenu));
}

// Paste, Paste Text, Image, the history, the whole-text commands and More….
void ReadingViewDialog::buildEditingButtons() {
    auto paste = [this](bool plain) {
        return [this, plain] {
            if (const auto& action = m_state->hooks().paste)
                action(*m_state, plain);
        };
    };
    addToolbarButton(QStringLiteral("vdraft-paste"), QStringLiteral("Paste"), paste(false));
    addToolbarButton(QStringLiteral("vdraft-paste-text"), QStringLiteral("Paste Text"), paste(true));
    addToolbarButton(QStringLiteral("vdraft-image"), QStringLiteral("Image"),
                     hookAction(&ReadingViewDialogHooks::openImage));
    addToolbarButton(QStringLiteral("vdraft-undo"), QStringLiteral("Undo"),
                     hookAction(&ReadingViewDialogHooks::undoVview));
    addToolbarButton(QStringLiteral("vdraft-redo"), QStringLiteral("Redo"),
                     hookAction(&ReadingViewDialogHooks::redoVview));
    addToolbarButton(QStringLiteral("vdraft-select-all"), QStringLiteral("Select All"),
                     hookAction(&ReadingViewDialogHooks::selectAllVview));
    addToolbarButton(QStringLiteral("vdraft-copy-all"), QStringLiteral("Copy All"),
                     hookAction(&ReadingViewDialogHooks::copyAllVview));
    addToolbarButton(QStringLiteral("vdraft-clear-all"), QStringLiteral("Clear All"),
                     [this] { m_state->clearAll(); });
    addToolbarButton(QStringLiteral("vdraft-more"), QStringLiteral("More…"),
                     hookAction(&ReadingViewDialogHooks::showVviewMoreInfo));
}

QToolButton* ReadingViewDialog::addToolbarButton(const QString& name, const QString& text,
                                                 std::function<void()> action, const QString& anchor) {
    auto* b = new QToolButton(m_toolbarFlow);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    m_toolbarFlow->layout()->addWidget(b);
    m_controls.insert(name, b);
    if (!anchor.isEmpty())
        m_state->setAnchor(anchor, b);
    return b;
}

// A swatch button: a small tile, a word and the arrow.
QToolButton* ReadingViewDialog::addSwatchButton(const QString& name, const QString& word,
                                                ReadingViewDialogHooks::Action ReadingViewDialogHooks::*menu,
                                                const QString& anchor) {
    auto* b = addToolbarButton(name, QString(), hookAction(menu), anchor);
    auto* inner = new QHBoxLayout(b);
    inner->setContentsMargins(6, 0, 6, 0);
    inner->setSpacing(4);
    auto* swatch = passiveLabel(QString(), b);
    swatch->setObjectName(name + QStringLiteral("-swatch"));
    swatch->setAlignment(Qt::AlignCenter);
    // The compact swatches of the colour menus.
    swatch->setFixedSize(word == QLatin1String("BG") ? QSize(18, 14) : QSize(22, 16));
    inner->addWidget(swatch);
    inner->addWidget(passiveLabel(word, b));
    inner->addWidget(passiveLabel(QStringLiteral("▾"), b));
    m_controls.insert(swatch->objectName(), swatch);
    return b;
}

// Runs the state's hook when the control is used; an absent hook does nothing.
std::function<void()>
ReadingViewDialog::hookAction(ReadingViewDialogHooks::Action ReadingViewDialogHooks::*member) {
    return [this, member] {
        if (const auto& action = m_state->hooks().*member)
            action(*m_state);
    };
}

void ReadingViewDialog::buildEditorArea() {
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(kEditorInset, kEditorInset, kEditorInset, kEditorInset);
    m_editorArea = new VDraftEditorArea(holder);
    m_editorArea->setObjectName(QStringLiteral("vdraft-editor-area"));
    m_editorArea->setAcceptDrops(true);
    holderLayout->addWidget(m_editorArea);
    m_layout->addWidget(holder, 1);

    // The look and the margin come first: a long draft is then laid out once.
    VviewBaseTextStyle base = m_state->baseTextStyle();
    base.color = m_state->defaultTextColor();
    m_field = new VDraftTextField(&m_state->controller(), m_editorArea, base, kEditorInset - 1);
    m_field->setObjectName(QStringLiteral("vdraft-text-field"));
    m_canvas = new VDraftCanvas(*m_state, m_field, m_editorArea);
    m_canvas->setObjectName(QStringLiteral("vdraft-canvas"));
    m_canvas->lower();
    m_field->setPlaceholderText(kHint);
    // The outline is one pixel; the text keeps 18 pixels from the area's edge.
    m_field->document()->setDocumentMargin(kEditorInset - 1);
    m_field->viewport()->setAutoFillBackground(false);
    applyFieldStyle();
    applyHintColour();
    connect(m_field, &VDraftTextField::pasteRequested, this, [this] {
        if (const auto& paste = m_state->hooks().paste)
            paste(*m_state, false);
    });
    connect(m_field, &VDraftTextField::undoRequested, this, hookAction(&ReadingViewDialogHooks::undoVview));
    connect(m_field, &VDraftTextField::redoRequested, this, hookAction(&ReadingViewDialogHooks::redoVview));
    connect(m_field, &VDraftTextField::scrolled, this, [this] { m_state->refreshBlockBackgrounds(); });
    if (m_state->hooks().contextMenu)
        m_field->contextMenuHandler = [this](QPoint globalPosition) {
            if (const auto& menu = m_state->hooks().contextMenu)
                menu(*m_state, globalPosition);
        };
}

void ReadingViewDialog::refresh() {
    const ReadingViewDialogState& s = *m_state;
    const VexaTheme theme = vexaThemeOf(this);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.background);
    setPalette(palette);
    if (auto* divider = findChild<QFrame*>(QStringLiteral("vdraft-divider"))) {
        QPalette p = divider->palette();
        p.setColor(QPalette::Window, theme.divider);
        divider->setPalette(p);
    }

    if (auto* font = qobject_cast<QToolButton*>(m_controls.value(QStringLiteral("vdraft-font"))))
        font->setText(drawnFontFamily(s.defaultFontFamily()) + QStringLiteral(" ▾"));
    if (auto* input = qobject_cast<QLineEdit*>(m_controls.value(QStringLiteral("vdraft-size-input")));
        input && input->text() != s.fontSizeText())
        input->setText(s.fontSizeText());
    if (auto* style = qobject_cast<QToolButton*>(m_controls.value(QStringLiteral("vdraft-style")))) {
        style->setText(s.textStyleLabel() + QStringLiteral(" ▾"));
        QFont f = style->font();
        f.setWeight(s.defaultFontWeight());
        f.setItalic(s.defaultFontStyle() == VviewFontStyle::Italic);
        // Only a real change: this runs on every keystroke, and a new font or style sheet
        // makes the toolbar lay itself out again.
        if (f != style->font())
            style->setFont(f);
    }
    if (auto* table = m_controls.value(QStringLiteral("vdraft-table"))) {
        table->setVisible(s.tableMode());
        table->setEnabled(s.tableMode());
    }
    if (auto* swatch = qobject_cast<QLabel*>(m_controls.value(QStringLiteral("vdraft-text-color-swatch")))) {
        swatch->setText(QStringLiteral("Aa"));
        const QString sheet =
            QStringLiteral("QLabel { color: %1; background: #ffd9dde0; border: 1px solid #ff8e9895;"
                           " font-weight: bold; font-size: 12px; }")
                .arg(colorName(QColor::fromRgba(s.defaultTextColor())));
        if (swatch->styleSheet() != sheet)
            swatch->setStyleSheet(sheet);
    }
    if (auto* swatch = qobject_cast<QLabel*>(m_controls.value(QStringLiteral("vdraft-bg-swatch")))) {
        const QString sheet = QStringLiteral("QLabel { background: %1; border: 1px solid #ff9aa4a1; }")
                                  .arg(colorName(QColor::fromRgba(s.backgroundMenuColor())));
        if (swatch->styleSheet() != sheet)
            swatch->setStyleSheet(sheet);
    }
    if (auto* bg = m_controls.value(QStringLiteral("vdraft-bg")))
        bg->setToolTip(s.backgroundModeTooltip());
    if (auto* undo = m_controls.value(QStringLiteral("vdraft-undo")))
        undo->setEnabled(s.canUndo());
    if (auto* redo = m_controls.value(QStringLiteral("vdraft-redo")))
        redo->setEnabled(s.canRedo());

    // The editor area: the text field in plain mode, the table editor in table mode.
    VviewBaseTextStyle base = s.baseTextStyle();
    base.color = s.defaultTextColor();
    if (m_field->baseStyle() != base) {
        m_field->setBaseStyle(base);
        applyFieldStyle();
    }
    applyHintColour();
    if (s.tableMode())
        showTableEditor();
    m_canvas->update();
    fitToolbar();
}

void ReadingViewDialog::showTableEditor() {
    if (!m_tableEditor && m_state->hooks().tableEditor) {
        m_tableEditor = m_state->hooks().tableEditor(*m_state, m_editorArea);
        if (m_tableEditor) {
            // The web engine keeps a key that carries text, as the window system's Esc does, and
            // never hands it back: the editor takes Esc before the page, which has no use for
            // it, so that Esc in a cell closes the editor as Esc in the text does.
            auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_tableEditor);
            escape->setContext(Qt::WidgetWithChildrenShortcut);
            escape->setAutoRepeat(false);
            connect(escape, &QShortcut::activated, this, &ReadingViewDialog::closeEditor);
            m_tableEditor->setGeometry(m_editorArea->rect());
            // Under the canvas and the draft until it has drawn the document (a page draws only
            // while it is shown): the engine may take seconds, and the draft stays in sight.
            m_tableEditor->show();
            m_tableEditor->lower();
        }
    }
    if (m_field->isHidden())
        return;
    if (m_tableEditor && !m_state->tableEditorSettled()) {
        // The draft as it was; what is typed now would be lost when the table's text arrives.
        m_field->setReadOnly(true);
        return;
    }
    // The field stays hidden from now on and must not keep the keyboard: a hidden text edit that
    // has the focus keeps it (it never hands it on by itself) and would take every key typed,
    // unseen. Disabled, it lets the focus go and takes none.
    m_field->setEnabled(false);
    m_field->hide();
    if (m_tableEditor)
        m_tableEditor->raise();
    focusEditor();
}

void ReadingViewDialog::focusEditor() {
    if (m_field && m_field->isVisible())
        m_field->setFocus();
    else if (m_tableEditor)
        m_tableEditor->setFocus();
}

void ReadingViewDialog::applyFieldStyle() {
    // The field's own sheet, so that no theme sheet recolours the draft.
    m_field->setStyleSheet(QStringLiteral("QTextEdit#vdraft-text-field { background: transparent; color: %1;"
                                          " border: 1px solid #000000; border-radius: 4px; }")
                               .arg(colorName(QColor::fromRgba(m_state->defaultTextColor()))));
}

void ReadingViewDialog::applyHintColour() {
    // The hint's grey, moved towards the draft's text colour only as far as it takes to read on
    // the canvas: on the default light-grey canvas the grey alone reads at 3.3:1.
    const QColor canvas = QColor::fromRgba(m_state->canvasColor());
    const QColor grey = QColor::fromRgba(0xFF666666), text = QColor::fromRgba(m_state->defaultTextColor());
    QColor hint = text;
    for (int step = 0; step <= 10; ++step) {
        const double t = step / 10.0;
        const QColor mixed = QColor::fromRgbF(float(grey.redF() + t * (text.redF() - grey.redF())),
                                              float(grey.greenF() + t * (text.greenF() - grey.greenF())),
                                              float(grey.blueF() + t * (text.blueF() - grey.blueF())));
        if (vexaContrastRatio(mixed, canvas) >= 4.5) {
            hint = mixed;
            break;
        }
    }
    QPalette palette = m_field->palette();
    if (palette.color(QPalette::PlaceholderText) == hint)
        return;
    palette.setColor(QPalette::PlaceholderText, hint);
    m_field->setPalette(palette);
}

void ReadingViewDialog::applyToolbarScale() {
    const ReadingViewDialogState& s = *m_state;
    const double scale = s.vDraftToolbarTextScale();
    const int height = int(std::lround(s.vDraftToolbarHeight()));
    const VexaTheme theme = vexaThemeOf(this);
    QColor disabled = theme.textColor;
    disabled.setAlphaF(0.72 * disabled.alphaF());

    QFont font = this->font();
    font.setPointSizeF(vviewPointSize(ReadingViewDialogState::kToolbarTextSize * scale));
    font.setWeight(QFont::Normal);
    m_toolbarRow->setFont(font);
    m_toolbarRow->setStyleSheet(
        QStringLiteral(
            "QToolButton, QFrame#vdraft-size { border: 1px solid %1; border-radius: 6px; color: %2;"
            " background: transparent; padding: 0px 8px; }"
            " QToolButton:disabled { color: %3; }"
            " QLabel { color: %2; }"
            " QFrame#vdraft-size { padding: 0px; }"
            " QFrame#vdraft-size QLabel { border: none; padding: 0px; color: %2; }"
            " QFrame#vdraft-size QToolButton { border: none; padding: 0px 2px; }"
            // The theme pads input fields 14 pixels: in this small box the number had no room.
            " QFrame#vdraft-size QLineEdit, QFrame#vdraft-size QLineEdit:focus { border: none; padding: 0px; "
            "}"
            " QScrollArea#vdraft-toolbar-scroll, QWidget#vdraft-toolbar-controls { background: transparent; }"
            " QLineEdit { background: transparent; color: %2; }")
            .arg(colorName(theme.scheme.outline), colorName(theme.textColor), colorName(disabled)));

    const QHash<QString, int> minimumWidths{
        {QStringLiteral("vdraft-font"), 88},
        {QStringLiteral("vdraft-style"), 80},
        {QStringLiteral("vdraft-text-color"), 72},
        {QStringLiteral("vdraft-bg"), 56},
    };
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        auto* control = qobject_cast<QToolButton*>(it.value());
        if (!control || control->parentWidget() != m_toolbarFlow)
            continue;
        control->setFixedHeight(height);
        // Swatch buttons lay their parts out themselves; they are at least as wide as those.
        const int parts = control->layout() ? control->layout()->sizeHint().width() : 0;
        control->setMinimumWidth(std::max(minimumWidths.value(it.key(), 0), parts));
    }
    m_closeButton->setFixedHeight(height);
    m_controls.value(QStringLiteral("vdraft-table"))->setFixedWidth(int(std::lround(64 * scale)));
    // Room for two digits and a decimal mark, and the whole word before them: the box is as wide
    // as its parts need at this font, and never narrower than before.
    QWidget* sizeBox = m_controls.value(QStringLiteral("vdraft-size"));
    m_controls.value(QStringLiteral("vdraft-size-input"))
        ->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("20.5")) + 4);
    for (QWidget* part : sizeBox->findChildren<QWidget*>())
        part->ensurePolished();
    sizeBox->layout()->invalidate();
    sizeBox->setFixedSize(std::max(int(std::lround(70 * scale)), sizeBox->layout()->minimumSize().width()),
                          height);

    const int iconSize = int(std::lround(16 * scale));
    const QColor iconColor = theme.textColor;
    const QHash<QString, QString> icons{
        {QStringLiteral("vdraft-paste"), QStringLiteral("content_paste")},
        {QStringLiteral("vdraft-image"), QStringLiteral("image")},
        {QStringLiteral("vdraft-undo"), QStringLiteral("undo")},
        {QStringLiteral("vdraft-redo"), QStringLiteral("redo")},
        {QStringLiteral("vdraft-close"), QStringLiteral("close")},
    };
    MaterialIcons& material = MaterialIcons::shared();
    for (auto it = icons.cbegin(); it != icons.cend(); ++it) {
        if (auto* b = qobject_cast<QToolButton*>(m_controls.value(it.key()))) {
            b->setIcon(material.icon(it.value(), iconSize, iconColor));
            b->setIconSize(QSize(iconSize, iconSize));
        }
    }
    if (auto* eye = qobject_cast<QLabel*>(m_controls.value(QStringLiteral("vdraft-eye"))))
        eye->setPixmap(material.pixmap(QStringLiteral("visibility"), iconSize + 4, iconColor));
    if (auto* title = m_controls.value(QStringLiteral("vdraft-title"))) {
        QFont f = font;
        f.setBold(true);
        title->setFont(f);
        title->setMinimumHeight(height);
    }
    m_controls.value(QStringLiteral("vdraft-eye"))->setMinimumHeight(height);
    refresh();
}

void ReadingViewDialog::fitToolbar() {
    if (!m_toolbarScroll)
        return;
    const int width = m_toolbarScroll->viewport()->width();
    const int needed = m_toolbarFlow->layout()->heightForWidth(std::max(width, 1));
    const QWidget* top = window();
    const int limit = toolbarMaximumHeight(top ? top->height() : height());
    m_toolbarScroll->setFixedHeight(std::min(needed, limit));
    m_toolbarScroll->setVerticalScrollBarPolicy(needed > limit ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
}

void ReadingViewDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToolbar();
    if (m_notice->isVisible())
        placeNotice();
}

bool ReadingViewDialog::eventFilter(QObject* watched, QEvent* event) {
    if (m_toolbarScroll && watched == m_toolbarScroll->viewport() && event->type() == QEvent::Resize)
        fitToolbar();
    return QWidget::eventFilter(watched, event);
}

void ReadingViewDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        closeEditor();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReadingViewDialog::closeEditor() {
    if (ReadingViewRoute* route = ReadingViewRoute::of(this)) {
        route->pop();
        return;
    }
    emit closeRequested();
}

void ReadingViewDialog::showNotice(const QString& text) {
    const VexaTheme theme = vexaThemeOf(this);
    m_notice->setStyleSheet(
        QStringLiteral("QLabel#vdraft-notice { background: %1; color: %2; border-radius: 4px; }")
            .arg(colorName(theme.scheme.surfaceContainerHighest), colorName(theme.textColor)));
    m_notice->setText(text);
    m_notice->show();
    m_notice->raise();
    placeNotice();
    m_noticeTimer->start(kNoticeDuration);
}

void ReadingViewDialog::placeNotice() {
    const int width = std::min(560, std::max(120, this->width() - 32));
    m_notice->setFixedWidth(width);
    m_notice->adjustSize();
    m_notice->move((this->width() - width) / 2, this->height() - m_notice->height() - 16);
}

}  // namespace vexa::app
