#include "app/draft/vdraft_table_editor.h"

#include "app/draft/vdraft_clipboard.h"
#include "app/draft/vdraft_formatting.h"
#include "app/draft/vdraft_html_export.h"
#include "app/kit/json_text.h"
#include "app/kit/packaged_asset.h"
#include "app/kit/service_error.h"
#include "app/kit/utf8_text.h"

#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLibrary>
#include <QProgressBar>
#include <QPromise>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <exception>
#include <memory>

namespace vexa::app {

namespace {

const QString kType = QStringLiteral("type");
const QString kHtml = QStringLiteral("html");
const QString kText = QStringLiteral("text");

// The page is not ready within kReadyTimeout.
class ReadyTimeout : public std::exception {
public:
    const char* what() const noexcept override { return "Timed out after 15 seconds."; }
};

QString errorString(const std::exception& error) {
    if (dynamic_cast<const ReadyTimeout*>(&error))
        return VDraftTableEditorState::kTimedOut;
    return VDraftClipboard::failureText(error);
}

QString jsonColor(QRgb color) { return jsonText(VDraftHtmlExport::vviewCssColor(color)); }

// What a page value reads as where the page's script would write String(value).
QString valueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

// A fresh value for the page's content security policy: only scripts carrying it run, so
// nothing that a pasted document brings along can.
QString newNonce() {
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    for (int i = bytes.size() / 4 * 4; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toBase64());
}

QString readPage() {
    QFile file(packagedAssetPath(VDraftTableEditorState::kPagePath));
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(VDraftTableEditorState::kPageMissing);
    const std::optional<QString> page = decodeUtf8(file.readAll());
    if (!page)
        throw StateError(VDraftTableEditorState::kPageMissing);
    return *page;
}

// The web view from the module beside app.so, loaded on the first table and kept for the life
// of the process (the engine cannot be unloaded).
VDraftWebSurface* moduleSurface(QWidget* parent) {
    static VDraftWebSurfaceCreate create = nullptr;
    if (!create) {
        QLibrary module(packagedAssetPath(QString::fromLatin1(kVDraftWebModule)));
        module.setLoadHints(QLibrary::PreventUnloadHint);
        create = reinterpret_cast<VDraftWebSurfaceCreate>(module.resolve(kVDraftWebSurfaceEntry));
        if (!create) {
            qWarning("Draft editor: no web engine: %s", qPrintable(module.errorString()));
            throw StateError(VDraftTableEditorState::kRuntimeMissing);
        }
    }
    return create(parent);
}

// Calls whose answer arrives through a callback, awaited: the first settle wins; when every
// holder of the settle function is gone unsettled, the wait ends with `fallback`.
template <typename T> class Settle {
public:
    explicit Settle(T fallback) : m_state(std::make_shared<State>(std::move(fallback))) {
        m_state->promise.start();
    }
    void operator()(T value) const { m_state->settle(std::move(value)); }
    QFuture<T> future() const { return m_state->promise.future(); }

private:
    struct State {
        explicit State(T fallback) : fallback(std::move(fallback)) {}
        ~State() { settle(fallback); }
        void settle(T value) {
            if (done)
                return;
            done = true;
            promise.addResult(std::move(value));
            promise.finish();
        }
        QPromise<T> promise;
        T fallback;
        bool done = false;
    };
    std::shared_ptr<State> m_state;
};

template <typename T> QCoro::Task<T> settled(QFuture<T> future) {
    co_await qCoro(future).waitForFinished();
    co_return future.resultCount() > 0 ? future.result() : T{};
}

}  // namespace

// ---- VDraftTableEditorState

VDraftTableEditorState::VDraftTableEditorState(VDraftTableEditorInputs inputs,
                                               VDraftTableEditorEnvironment environment, QWidget* host)
    : QObject(host), m_inputs(std::move(inputs)), m_env(std::move(environment)), m_host(host) {}

VDraftTableEditorState::~VDraftTableEditorState() { dispose(); }

void VDraftTableEditorState::initialize() {
    if (m_started)
        return;
    m_started = true;
    [[maybe_unused]] QCoro::Task<> starting = start();
}

void VDraftTableEditorState::dispose() {
    if (!m_shown)
        return;
    m_shown = false;
    if (m_paintTimer)
        m_paintTimer->stop();
    if (m_surfaceWidget)
        m_surface->setMessageHandler({});
    delete m_surfaceWidget.data();
    emit readySettled();
}

QCoro::Task<> VDraftTableEditorState::start() {
    QPointer<VDraftTableEditorState> self(this);
    try {
        VDraftWebSurface* surface = m_env.createSurface ? m_env.createSurface(m_host) : moduleSurface(m_host);
        if (!m_shown) {
            delete surface->widget();
            co_return;
        }
        m_surface = surface;
        m_surfaceWidget = surface->widget();
        surface->setMessageHandler([self](const QString& message) {
            if (self)
                self->handleMessage(message);
        });
        QString page = readPage();
        page.replace(kNoncePlaceholder, newNonce());
        surface->setPageContent(page);
        m_loaded = true;
        emit changed();
        const Readiness readiness = co_await waitForReady();
        if (!self || !m_shown)
            co_return;
        if (readiness == Readiness::TimedOut)
            throw ReadyTimeout();
    } catch (const std::exception& error) {
        if (self && self->m_shown)
            self->fail(errorString(error));
    }
}

void VDraftTableEditorState::fail(const QString& text) {
    // Commands already waiting keep waiting for their own time-out, as they would for a page
    // that never answers; later ones fail at once with this text.
    m_errorText = text;
    emit changed();
}

QCoro::Task<VDraftTableEditorState::Readiness> VDraftTableEditorState::waitForReady() {
    if (m_ready)
        co_return Readiness::Ready;
    if (m_errorText || !m_shown)
        co_return Readiness::Failed;
    const Settle<Readiness> settle(Readiness::Failed);
    QPointer<VDraftTableEditorState> self(this);
    const QMetaObject::Connection connection =
        connect(this, &VDraftTableEditorState::readySettled, this,
                [self, settle] { settle(self && self->m_ready ? Readiness::Ready : Readiness::Failed); });
    std::unique_ptr<PeriodicTimer> timer =
        m_env.timers ? m_env.timers() : std::unique_ptr<PeriodicTimer>(std::make_unique<QtPeriodicTimer>());
    timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(kReadyTimeout),
                 [settle] { settle(Readiness::TimedOut); });
    const Readiness readiness = co_await settled(settle.future());
    timer->stop();
    if (self)
        disconnect(connection);
    co_return readiness;
}

void VDraftTableEditorState::setInputs(VDraftTableEditorInputs inputs) {
    const bool backgroundChanged = inputs.backgroundColor != m_inputs.backgroundColor;
    m_inputs = std::move(inputs);
    if (!backgroundChanged || !m_ready || !m_shown || m_errorText || m_themePending)
        return;
    // The editor changes the canvas and then its text colour, each showing the state again:
    // the theme goes on the next turn, with both, and after the command that changed them.
    m_themePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_themePending = false;
            if (m_shown)
                runDetached(themeScript(m_inputs.backgroundColor, m_inputs.textColor, m_inputs.fontFamily,
                                        m_inputs.fontSize));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> VDraftTableEditorState::runScript(QString script) {
    if (!m_surfaceWidget)
        co_return;
    const Settle<bool> settle(false);
    m_surface->runScript(script, [settle](const QVariant&) { settle(true); });
    co_await settled(settle.future());
}

void VDraftTableEditorState::runDetached(QString script) {
    [[maybe_unused]] QCoro::Task<> running = runScript(std::move(script));
}

QCoro::Task<> VDraftTableEditorState::command(QString name, QVariantList arguments) {
    QPointer<VDraftTableEditorState> self(this);
    QString failure;
    try {
        if (m_errorText)
            throw StateError(*m_errorText);
        const Readiness readiness = co_await waitForReady();
        if (!self || !self->m_shown)
            co_return;
        if (readiness == Readiness::TimedOut)
            throw ReadyTimeout();
        if (readiness == Readiness::Failed)
            throw StateError(m_errorText.value_or(kRuntimeMissing));
        co_await runScript(commandScript(name, arguments));
    } catch (const std::exception& error) {
        failure = errorString(error);
    }
    if (self && !failure.isEmpty())
        self->notify(kCommandFailed + failure);
}

void VDraftTableEditorState::notify(const QString& text) {
    const auto onMessage = m_inputs.onMessage;
    if (m_shown && onMessage)
        onMessage(text);
}

void VDraftTableEditorState::handleMessage(const QString& text) {
    if (!m_shown)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject message = document.object();
    const QString type = message.value(kType).toString();
    if (type == QLatin1String("ready")) {
        [[maybe_unused]] QCoro::Task<> loading = onReady();
    } else if (type == QLatin1String("error")) {
        fail(valueText(message.value(kText)));
    } else if (type == QLatin1String("change")) {
        const QJsonValue html = message.value(kHtml);
        const QJsonValue plain = message.value(kText);
        // A copy: the call rebuilds the draft editor, which gives this state new inputs.
        const auto onChanged = m_inputs.onChanged;
        if (!html.isString() || !plain.isString() || !onChanged)
            return;
        // Only the booleans count: a page that sends "true" as text has no undo.
        onChanged(html.toString(), plain.toString(), message.value(QStringLiteral("canUndo")) == true,
                  message.value(QStringLiteral("canRedo")) == true);
    } else if (type == QLatin1String("canvasBackground")) {
        static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
        const QString value = valueText(message.value(QStringLiteral("color")));
        const auto onCanvasBackground = m_inputs.onCanvasBackground;
        if (!colour.match(value).hasMatch() || !onCanvasBackground)
            return;
        onCanvasBackground(0xFF000000u | value.mid(1).toUInt(nullptr, 16));
    } else if (type == QLatin1String("copy")) {
        const QJsonValue html = message.value(kHtml);
        const QJsonValue plain = message.value(kText);
        if (html.isString() && plain.isString()) [[maybe_unused]]
            QCoro::Task<> copying = copy(html.toString(), plain.toString());
    } else if (type == QLatin1String("notice")) {
        notify(valueText(message.value(kText)));
    } else if (type == QLatin1String("painted")) {
        markPainted();
    }
}

void VDraftTableEditorState::markPainted() {
    if (m_painted || !m_shown)
        return;
    m_painted = true;
    if (m_paintTimer)
        m_paintTimer->stop();
    emit changed();
}

QCoro::Task<> VDraftTableEditorState::onReady() {
    QPointer<VDraftTableEditorState> self(this);
    co_await runScript(loadScript(m_inputs.html, m_inputs.baselineHtml.value_or(QString())));
    if (!self || !self->m_shown)
        co_return;
    co_await runScript(
        themeScript(m_inputs.backgroundColor, m_inputs.textColor, m_inputs.fontFamily, m_inputs.fontSize));
    if (!self || !self->m_shown)
        co_return;
    co_await runScript(contrastScript(m_inputs.textColor));
    if (!self || !self->m_shown || m_ready)
        co_return;
    m_ready = true;
    // A page that never says it has drawn (hidden, or drawing nothing) takes its place anyway.
    if (!m_painted) {
        m_paintTimer = m_env.timers ? m_env.timers()
                                    : std::unique_ptr<PeriodicTimer>(std::make_unique<QtPeriodicTimer>());
        QPointer<VDraftTableEditorState> state(this);
        m_paintTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(kPaintTimeout), [state] {
            if (state)
                state->markPainted();
        });
    }
    emit readySettled();
}

QCoro::Task<> VDraftTableEditorState::copy(QString html, QString text) {
    QPointer<VDraftTableEditorState> self(this);
    bool written = false;
    try {
        if (m_env.writeClipboard) {
            written = co_await m_env.writeClipboard(html, text);
        } else {
            const VDraftClipboard clipboard;
            written = co_await clipboard.write(html, text);
        }
    } catch (const std::exception& error) {
        qWarning("Draft editor: table copy failed: %s", error.what());
    }
    if (self)
        self->notify(written ? kCopied : kCopyBusy);
}

QString VDraftTableEditorState::loadScript(const QString& html, const QString& baseline) {
    return QStringLiteral("try { vdraft.load(") + jsonText(html) + QLatin1Char(',') + jsonText(baseline) +
           QStringLiteral(
               "); } catch(e) { window.chrome.webview.postMessage({type: \"error\", text: String(e)}); }");
}

QString VDraftTableEditorState::themeScript(QRgb background, QRgb text, const QString& fontFamily,
                                            double fontSize) {
    return QStringLiteral("vdraft.theme(") + jsonColor(background) + QLatin1Char(',') + jsonColor(text) +
           QLatin1Char(',') + jsonText(fontFamily) + QLatin1Char(',') +
           VDraftHtmlExport::numberText(fontSize) + QStringLiteral(");");
}

QString VDraftTableEditorState::contrastScript(QRgb text) {
    return QStringLiteral("vdraft.contrast(") + jsonColor(text) + QStringLiteral(", false);");
}

QString VDraftTableEditorState::commandScript(const QString& name, const QVariantList& arguments) {
    return QStringLiteral("vdraft[") + jsonText(name) + QStringLiteral("](...") +
           QString::fromUtf8(
               QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact)) +
           QStringLiteral(");");
}

// ---- VDraftTableEditor

VDraftTableEditor::VDraftTableEditor(VDraftTableEditorInputs inputs, VDraftTableEditorEnvironment environment,
                                     QWidget* parent)
    : QWidget(parent), m_state(new VDraftTableEditorState(std::move(inputs), std::move(environment), this)) {
    setObjectName(QStringLiteral("vdraft-table-editor"));
    // It holds the keyboard of table mode: until the page is there, and then for the page.
    setFocusPolicy(Qt::StrongFocus);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto* errorPage = new QWidget(this);
    auto* errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(kErrorMargin, kErrorMargin, kErrorMargin, kErrorMargin);
    m_error = new QLabel(errorPage);
    m_error->setObjectName(QStringLiteral("vdraft-table-error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    errorLayout->addWidget(m_error);
    m_stack->addWidget(errorPage);

    m_progress = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(m_progress);
    auto* bar = new QProgressBar(m_progress);
    bar->setObjectName(QStringLiteral("vdraft-table-progress"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);

    connect(m_state, &VDraftTableEditorState::changed, this, &VDraftTableEditor::rebuild);
    rebuild();
    m_state->initialize();
}

VDraftTableEditor::~VDraftTableEditor() { m_state->dispose(); }

void VDraftTableEditor::rebuild() {
    if (const std::optional<QString>& error = m_state->errorText()) {
        m_error->setText(*error);
        m_stack->setCurrentWidget(m_error->parentWidget());
        return;
    }
    VDraftWebSurface* surface = m_state->surface();
    if (!m_state->isLoaded() || !surface) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    QWidget* view = surface->widget();
    if (m_stack->indexOf(view) < 0)
        m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    if (focusProxy() != view) {
        // The keyboard this editor was given while the page loaded goes on to the page.
        const bool focused = hasFocus();
        setFocusProxy(view);
        if (focused)
            view->setFocus();
    }
}

// ---- hooks

namespace {

VDraftTableEditorInputs inputsFor(ReadingViewDialogState& state) {
    QPointer<ReadingViewDialogState> owner(&state);
    VDraftTableEditorInputs inputs;
    inputs.html = state.tableHtml().value_or(QString());
    inputs.baselineHtml = state.tableBaselineHtml();
    inputs.onChanged = [owner](const QString& html, const QString& text, bool canUndo, bool canRedo) {
        if (owner)
            owner->richChanged(html, text, canUndo, canRedo);
    };
    inputs.onMessage = [owner](const QString& text) {
        if (owner)
            owner->showUrlMessage(text);
    };
    inputs.onCanvasBackground = [owner](QRgb color) {
        if (!owner || !owner->isShown())
            return;
        owner->setCanvasColor(color);
        owner->setDefaultTextColor(VDraftFormatting::automaticTextForBackground(color));
    };
    inputs.backgroundColor = state.canvasColor();
    inputs.textColor = state.defaultTextColor();
    inputs.fontFamily = state.defaultFontFamily();
    inputs.fontSize = state.defaultFontSize();
    return inputs;
}

QCoro::Task<> tableCommand(QPointer<VDraftTableEditorState> table, QString name, QVariantList arguments) {
    if (table)
        co_await table->command(std::move(name), std::move(arguments));
}

}  // namespace

void addTableEditorHooks(ReadingViewDialogHooks& hooks, VDraftTableEditorEnvironment environment) {
    hooks.tableEditor = [environment](ReadingViewDialogState& state, QWidget* parent) -> QWidget* {
        auto* editor = new VDraftTableEditor(inputsFor(state), environment, parent);
        QPointer<VDraftTableEditorState> table(&editor->state());
        state.setTableEditorCommand([table](const QString& name, const QVariantList& arguments) {
            return tableCommand(table, name, arguments);
        });
        QPointer<ReadingViewDialogState> owner(&state);
        QObject::connect(&state, &ReadingViewDialogState::changed, editor, [owner, table] {
            if (owner && table)
                table->setInputs(inputsFor(*owner));
        });
        QObject::connect(editor, &QObject::destroyed, &state, [owner] {
            if (owner)
                owner->setTableEditorCommand({});
        });
        // The editor takes the draft's place once the page has drawn the document, or once it
        // has failed and says so; a failure while it is made is heard on the next turn.
        const auto settle = [owner, table] {
            if (owner && table && ((table->isReady() && table->hasPainted()) || table->errorText()))
                owner->setTableEditorSettled(true);
        };
        QObject::connect(&editor->state(), &VDraftTableEditorState::readySettled, editor, settle);
        QObject::connect(&editor->state(), &VDraftTableEditorState::changed, editor, settle);
        QMetaObject::invokeMethod(editor, settle, Qt::QueuedConnection);
        return editor;
    };
}

}  // namespace vexa::app
