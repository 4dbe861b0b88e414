#include "app/chat/chat_special_ai_controller.h"

#include "app/chat/chat_ai_row_texts.h"
#include "app/chat/chat_center_services.h"
#include "app/chat/chat_send_candidates.h"
#include "app/chat/chat_trace_controller.h"
#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/kit/web_address.h"
#include "app/providers/ai_company_directory.h"
#include "app/providers/my_ai_profile_dialog.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtDebug>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace vexa::app {

using namespace std::chrono_literals;

namespace texts = chat_ai_row_texts;

namespace {

const QString kLocateActivate = QStringLiteral("Locate/Activate");
const QString kPasteSubmit = QStringLiteral("Paste/Submit");
const QString kOpenUrl = QStringLiteral("Open URL");

// The exception's own class name, without its namespaces, for the trace.
QString errorTypeName(const std::exception& error) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : typeid(error).name());
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope >= 0 ? name.mid(scope + 2) : name;
}

// Perplexity's paste stopped before the paste itself because its prompt box could not take
// the focus: a sign-in panel or a page still loading, which the user can clear.
bool stoppedAtFocus(const QStringList& logs) {
    bool focusFailed = false;
    for (const QString& line : logs) {
        if (line.contains(QLatin1String("| Paste |")))
            return false;
        focusFailed = focusFailed || line.contains(QLatin1String("| Focus Input | FAIL:"));
    }
    return focusFailed;
}

}  // namespace

ChatSpecialAiController::ChatSpecialAiController(ChatCenterContext& context, QObject* parent)
    : ChatCenterController(context, parent), m_myAiConfiguration(showMyAiProfileConfiguration) {}

// ---- Addresses and providers.

QString ChatSpecialAiController::hostOf(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    return parsed.isValid() ? parsed.host().toLower() : QString();
}

QString ChatSpecialAiController::withoutWww(const QString& host) {
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

bool ChatSpecialAiController::isPerplexityChatHost(const QString& host) {
    return withoutWww(host.toLower()) == kPerplexityChatHost;
}

AiProvider ChatSpecialAiController::specialAiProvider(const QString& url, SpecialAiUse use) {
    if (std::optional<AiProvider> experimental = experimentalProviderForUrl(url))
        return *experimental;
    const QString host = withoutWww(hostOf(url));
    AiProvider provider;
    provider.url = url;
    provider.enabled = true;
    provider.duplicateRule = AiProvider::kFirstActive;
    provider.isBuiltIn = false;
    if (isPerplexityChatHost(host)) {
        provider.name = kPerplexityName;
        provider.titlePatterns = {kPerplexityName};
        if (use == SpecialAiUse::send)
            provider.titlePatterns.append(host);
    } else {
        provider.name = AiProviderStore::kSpecialAiName;
        if (!host.isEmpty())
            provider.titlePatterns = {host};
    }
    return provider;
}

AiProvider ChatSpecialAiController::myWebProvider(const QString& url) {
    AiProvider provider;
    provider.name = kMyWebName;
    provider.url = url;
    provider.enabled = true;
    provider.duplicateRule = AiProvider::kFirstActive;
    provider.isBuiltIn = false;
    const QString host = withoutWww(hostOf(url));
    if (!host.isEmpty())
        provider.titlePatterns = {host};
    return provider;
}

// ---- Special AI as a recipient of Send to AI.

// What a handoff came to: the trace's outcome and whether delivery was attempted.
struct ChatSpecialAiController::Handoff {
    QString outcome;
    bool attempted = false;
};

// The service's window as the last look found it, and whether the send already opened the page.
struct ChatSpecialAiController::ServiceWindow {
    AiWindowResult activation;
    bool opened = false;
};

QCoro::Task<bool> ChatSpecialAiController::sendSpecialAi(QString prompt) {
    const QPointer<ChatSpecialAiController> self(this);
    platform::Clock& clock = context().clock();
    const qint64 started = clock.elapsedMs();
    Handoff handoff{QStringLiteral("FAILED"), false};
    try {
        QCoro::Task<std::optional<Handoff>> handing = handOver(prompt);
        const std::optional<Handoff> handed = co_await handing;
        // Once the screen is gone the trace takes no more lines, so an early end has nothing
        // left to write.
        if (!handed)
            co_return false;
        handoff = *handed;
    } catch (const std::exception& error) {
        handoff = {QStringLiteral("FAILED: %1; prompt retained; manual copy/paste required")
                       .arg(errorTypeName(error)),
                   false};
        if (!self || screenGone())
            co_return false;
        traceStep(QStringLiteral("Exception"), handoff.outcome);
        context().notice(
            QStringLiteral("Special AI handoff failed: %1. Your prompt is retained; copy and paste it "
                           "manually.")
                .arg(serviceErrorText(error)),
            kNoticeDuration);
    }
    // Every way out ends with the outcome and the time taken.
    if (self)
        traceStep(QStringLiteral("Result"),
                  QStringLiteral("%1; elapsed=%2 ms").arg(handoff.outcome).arg(clock.elapsedMs() - started));
    co_return handoff.attempted;
}

// The prompt onto the clipboard, the service's window looked for, and the prompt pasted there
// when the window is verified; the user is told which. None when the screen went meanwhile.
QCoro::Task<std::optional<ChatSpecialAiController::Handoff>>
ChatSpecialAiController::handOver(QString prompt) {
    const QPointer<ChatSpecialAiController> self(this);
    traceStep(QStringLiteral("Dispatch"),
              QStringLiteral("START; %1 characters; prompt text not logged").arg(prompt.size()));
    QCoro::Task<QString> expanding = context().services().expandSymbolicVariables(prompt);
    const QString expanded = co_await std::move(expanding);
    if (!self || screenGone())
        co_return std::nullopt;
    putOnClipboard(expanded);
    traceStep(
        QStringLiteral("Clipboard"),
        QStringLiteral("PASS: copied %1 characters; this does not confirm delivery").arg(expanded.size()));

    const QString url = fields().recipients.specialAiUrl;
    const QString host = hostOf(url);
    if (host.isEmpty()) {
        traceStep(QStringLiteral("URL"), QStringLiteral("MISSING: configure Special AI before sending"));
        // The form opens beside the send, which goes on with its other recipients.
        if (!screenGone())
            startWithoutWaiting(configureSpecialAi());
        co_return Handoff{QStringLiteral("NOT SENT: URL missing; configure then press Send to AI again"),
                          false};
    }
    traceStep(QStringLiteral("URL"),
              QStringLiteral("Configured host=%1; URL path/query not logged").arg(host));
    const AiProvider provider = specialAiProvider(url, SpecialAiUse::send);
    if (experimentalProviderForUrl(url))
        traceStep(QStringLiteral("Experimental Profile"),
                  QStringLiteral("%1; RC340; no automatic resend; prompt not logged").arg(provider.name));
    const bool perplexity = isPerplexityChatHost(host);

    QCoro::Task<ServiceWindow> locating = locateService(provider, url, perplexity);
    const ServiceWindow window = co_await locating;
    if (!self || screenGone())
        co_return std::nullopt;
    Handoff handoff;
    if (!window.activation.success || !window.activation.windowHandle) {
        QCoro::Task<> opening = openForManualPaste(url, window.opened);
        co_await opening;
        if (!self || screenGone())
            co_return std::nullopt;
        handoff = {
            QStringLiteral("NOT SENT: no verified window; prompt copied; click service input and paste "
                           "manually"),
            false};
    } else {
        QCoro::Task<bool> pasting = pasteIntoService(provider, window.activation, expanded, perplexity);
        const bool pasted = co_await pasting;
        if (!self || screenGone())
            co_return std::nullopt;
        handoff = {pasted
                       ? QStringLiteral("ATTEMPTED: check service before retrying; prompt retained")
                       : QStringLiteral("UNVERIFIED: prompt retained and copied; manual paste may be needed"),
                   pasted};
    }
    context().notice(handoff.attempted
                         ? QStringLiteral("Special AI: delivery attempted. Check the service before "
                                          "retrying. Your prompt is retained.")
                         : QStringLiteral("Special AI: automatic delivery was not verified. Prompt "
                                          "copied; click the service input and paste manually."),
                     kOutcomeNoticeDuration);
    co_return handoff;
}

// Each look's lines enter the trace once, as soon as it has come back.
QCoro::Task<ChatSpecialAiController::ServiceWindow>
ChatSpecialAiController::locateService(AiProvider provider, QString url, bool perplexity) {
    const QPointer<ChatSpecialAiController> self(this);
    ChatTraceController& trace = context().traceController();
    traceStep(kLocateActivate, QStringLiteral("BEGIN: locate existing service window"));
    QCoro::Task<AiWindowResult> locating =
        context().services().aiWindowService.activateExistingWindow(provider);
    ServiceWindow window;
    window.activation = co_await locating;
    if (!self || screenGone())
        co_return window;
    trace.recordActivationLines(window.activation);
    if (!window.activation.success && perplexity) {
        QCoro::Task<AiWindowResult> opening = openPerplexity(provider, url, window.activation);
        window.activation = co_await opening;
        window.opened = true;
        if (!self || screenGone())
            co_return window;
    }
    traceStep(kLocateActivate,
              QStringLiteral("%1; window id=%2")
                  .arg(window.activation.success ? QStringLiteral("PASS") : QStringLiteral("FAIL"),
                       traceWindowId(window.activation.windowHandle)));
    co_return window;
}

// Perplexity's session may simply not be open yet: open it, give the page a moment, and look
// again before asking the user. Answers the last look.
QCoro::Task<AiWindowResult> ChatSpecialAiController::openPerplexity(AiProvider provider, QString url,
                                                                    AiWindowResult notFound) {
    const QPointer<ChatSpecialAiController> self(this);
    AiWindowService& windows = context().services().aiWindowService;
    traceStep(kOpenUrl, QStringLiteral("Opening Perplexity, then checking page readiness; not yet sent"));
    QCoro::Task<bool> opening = windows.openExternalUrl(url);
    co_await opening;
    AiWindowResult activation = notFound;
    if (!self || screenGone())
        co_return activation;
    for (int check = 0; check < kReadinessChecks && !activation.success; ++check) {
        QCoro::Task<> waiting = context().clock().delay(kReadinessWait);
        co_await waiting;
        if (!self || screenGone())
            co_return activation;
        QCoro::Task<AiWindowResult> again = windows.activateExistingWindow(provider);
        activation = co_await again;
        if (!self || screenGone())
            co_return activation;
        context().traceController().recordActivationLines(activation);
    }
    if (!activation.success) {
        QCoro::Task<std::optional<AiWindowResult>> asking = activateWhenReady(provider);
        const std::optional<AiWindowResult> again = co_await asking;
        if (!self || screenGone())
            co_return activation;
        if (again)
            activation = *again;
    }
    co_return activation;
}

// No verified window: nothing is pasted, and the saved service opens (unless the send already
// opened it) for the user to paste by hand.
QCoro::Task<> ChatSpecialAiController::openForManualPaste(QString url, bool alreadyOpened) {
    const QPointer<ChatSpecialAiController> self(this);
    traceStep(kPasteSubmit,
              QStringLiteral("SKIPPED: no verified service window; no paste or submit attempted"));
    traceStep(kOpenUrl, QStringLiteral("BEGIN: open saved service; opening alone does not send a prompt"));
    if (!alreadyOpened) {
        QCoro::Task<bool> opening = context().services().aiWindowService.openExternalUrl(url);
        co_await opening;
        if (!self || screenGone())
            co_return;
    }
    traceStep(kOpenUrl, QStringLiteral("Open request completed; page readiness and delivery not verified"));
}

// Into a verified window; true when the runner reported the paste and submission done.
QCoro::Task<bool> ChatSpecialAiController::pasteIntoService(AiProvider provider, AiWindowResult activation,
                                                            QString expanded, bool perplexity) {
    const QPointer<ChatSpecialAiController> self(this);
    ChatTraceController& trace = context().traceController();
    AiWindowService& windows = context().services().aiWindowService;
    traceStep(kPasteSubmit, QStringLiteral("BEGIN: verified window id=%1; native input checks follow")
                                .arg(traceWindowId(activation.windowHandle)));
    // Something else may have taken the clipboard while the window was looked for.
    putOnClipboard(expanded);
    QCoro::Task<AiWindowResult> pasting = windows.pasteAndSubmit(provider, activation.windowHandle);
    AiWindowResult paste = co_await pasting;
    if (!self || screenGone())
        co_return false;
    trace.recordActivationLines(paste);
    // Only a paste that never reached the prompt box may be tried again: one that got further
    // may have delivered, and a second could send the prompt twice.
    if (!paste.success && perplexity && stoppedAtFocus(paste.logs)) {
        QCoro::Task<std::optional<AiWindowResult>> asking = activateWhenReady(provider);
        const std::optional<AiWindowResult> again = co_await asking;
        if (!self || screenGone())
            co_return false;
        if (again && again->success && again->windowHandle) {
            putOnClipboard(expanded);
            QCoro::Task<AiWindowResult> repasting = windows.pasteAndSubmit(provider, again->windowHandle);
            paste = co_await repasting;
            if (!self || screenGone())
                co_return false;
            trace.recordActivationLines(paste);
        }
    }
    traceStep(
        kPasteSubmit,
        paste.success
            ? QStringLiteral("Native routine returned success; service acceptance is not guaranteed")
            : QStringLiteral("FAIL: native routine did not verify submission; inspect native trace above"));
    co_return paste.success;
}

QCoro::Task<std::optional<AiWindowResult>> ChatSpecialAiController::activateWhenReady(AiProvider provider) {
    const QPointer<ChatSpecialAiController> self(this);
    QCoro::Task<bool> asking = offerSpecialAiReadyRetry();
    const bool ready = co_await asking;
    if (!ready || !self || screenGone())
        co_return std::nullopt;
    QCoro::Task<AiWindowResult> again = context().services().aiWindowService.activateExistingWindow(provider);
    const AiWindowResult result = co_await again;
    if (!self || screenGone())
        co_return std::nullopt;
    context().traceController().recordActivationLines(result);
    co_return result;
}

QCoro::Task<bool> ChatSpecialAiController::offerSpecialAiReadyRetry() {
    const QPointer<ChatSpecialAiController> self(this);
    QCoro::Task<bool> forward = context().services().windowPresentationService.activateContentProcess(
        QCoreApplication::applicationPid());
    co_await forward;
    if (!self || screenGone())
        co_return false;

    auto* skip = new QPushButton(QStringLiteral("Skip / use manual paste"));
    skip->setObjectName(kReadySkipKey);
    auto* retry = new QPushButton(QStringLiteral("Ready \u2014 retry Perplexity"));
    retry->setObjectName(kReadyRetryKey);
    for (QPushButton* button : {skip, retry})
        button->setAutoDefault(false);
    DraggableDialogOptions options;
    options.title =
        DraggableDialog::titleLabel(QStringLiteral("Perplexity is not ready \u2014 nothing sent"));
    options.content = DraggableDialog::textContent(QStringLiteral(
        "Select the Perplexity tab. If a sign-in panel is shown, sign in yourself or dismiss it if the "
        "website "
        "allows. Make sure the Ask anything box is available.\n\nThen return here and retry Perplexity only. "
        "VexaAI will not enter credentials or resend to earlier recipients."));
    options.actions = {skip, retry};
    QPointer<DraggableDialog> dialog = new DraggableDialog(context().chatInputController(), options);
    dialog->setObjectName(kReadyDialogKey);
    QCoro::Task<bool> asked = askAccepted(dialog, skip, retry);
    co_return co_await asked;
}

// ---- The Special AI and My Web controls.

QCoro::Task<> ChatSpecialAiController::activateSpecialAi() {
    if (screenGone())
        co_return;
    const QPointer<ChatSpecialAiController> self(this);
    traceStep(QStringLiteral("Button"), QStringLiteral("Activation requested; this does not send a prompt"));
    const QString url = fields().recipients.specialAiUrl;
    if (url.isEmpty()) {
        QCoro::Task<> configuring = configureSpecialAi();
        co_await configuring;
        co_return;
    }
    const QString host = withoutWww(hostOf(url));
    const AiProvider provider = specialAiProvider(url, SpecialAiUse::control);
    const bool perplexity = provider.name == kPerplexityName;
    traceStep(QStringLiteral("Button Routing"),
              QStringLiteral("provider=%1; host=%2").arg(provider.name, host));

    AiWindowService& windows = context().services().aiWindowService;
    QCoro::Task<AiWindowResult> activating = windows.activateExistingWindow(provider);
    const AiWindowResult result = co_await activating;
    if (!self || screenGone())
        co_return;
    context().traceController().recordActivationLines(result);
    if (!result.success) {
        if (perplexity) {
            // A second Perplexity session would ask the user to sign in again: only the one
            // they have open is used.
            traceStep(kOpenUrl,
                      QStringLiteral("BLOCKED: existing Perplexity session not found; no duplicate opened"));
        } else {
            QCoro::Task<bool> opening = windows.openExternalUrl(url);
            co_await opening;
            if (!self || screenGone())
                co_return;
        }
    }

    ChatRecipientFields& r = fields().recipients;
    r.specialAiActive = result.success || !perplexity;
    r.foregroundAiName =
        r.specialAiActive ? std::optional<QString>(AiProviderStore::kSpecialAiName) : std::nullopt;
    r.myWebActive = false;
    fields().trace.userMessage.reset();
    context().rebuild();
    context().notice(
        result.success ? QStringLiteral("%1 foreground requested. Select AI controls prompt recipients.")
                             .arg(provider.name)
        : perplexity ? QStringLiteral("Existing Perplexity session was not found. No new session was opened.")
                     : QStringLiteral("Special AI opened. Select it in Select AI to receive prompts."),
        kNoticeDuration);
}

QCoro::Task<> ChatSpecialAiController::activateMyWeb() {
    if (screenGone())
        co_return;
    const QPointer<ChatSpecialAiController> self(this);
    const QString url = fields().recipients.myWebUrl;
    if (url.isEmpty()) {
        QCoro::Task<> configuring = configureMyWeb();
        co_await configuring;
        co_return;
    }
    AiWindowService& windows = context().services().aiWindowService;
    QCoro::Task<AiWindowResult> activating = windows.activateExistingWindow(myWebProvider(url));
    const AiWindowResult result = co_await activating;
    if (!self || screenGone())
        co_return;
    context().traceController().recordActivationLines(result);
    if (!result.success) {
        QCoro::Task<bool> opening = windows.openExternalUrl(url);
        co_await opening;
        if (!self || screenGone())
            co_return;
    }
    ChatRecipientFields& r = fields().recipients;
    r.myWebActive = true;
    r.specialAiActive = false;
    fields().trace.userMessage.reset();
    context().rebuild();
    context().notice(result.success ? QStringLiteral("My Web active \u2014 AI dispatch is paused.")
                                    : QStringLiteral("My Web opened \u2014 AI dispatch is paused."),
                     kNoticeDuration);
}

QCoro::Task<> ChatSpecialAiController::loadMyWebPreference() {
    if (context().disposed())
        co_return;
    const platform::PreferenceStore& preferences = AppPreferences::instance();
    ChatRecipientFields& r = fields().recipients;
    r.myWebUrl = preferences.getString(kMyWebUrlKey).value_or(QString()).trimmed();
    r.specialAiUrl = preferences.getString(kSpecialAiUrlKey).value_or(QString()).trimmed();
    context().rebuild();
}

QCoro::Task<> ChatSpecialAiController::configureSpecialAi() {
    return configureAddress(AddressKind::specialAi);
}

QCoro::Task<> ChatSpecialAiController::configureMyWeb() { return configureAddress(AddressKind::myWeb); }

QCoro::Task<> ChatSpecialAiController::configureAddress(AddressKind kind) {
    if (screenGone())
        co_return;
    const QPointer<ChatSpecialAiController> self(this);
    const bool special = kind == AddressKind::specialAi;
    ChatRecipientFields& r = fields().recipients;
    QCoro::Task<std::optional<QString>> asking = askForAddress(kind, special ? r.specialAiUrl : r.myWebUrl);
    const std::optional<QString> typed = co_await asking;
    if (!typed || !self || screenGone())
        co_return;

    // One rule for every typed address: http or https with a host, nothing else.
    const std::optional<QString> accepted = acceptedWebAddress(*typed);
    if (!accepted) {
        context().notice(kIncompleteAddress, kNoticeDuration);
        co_return;
    }
    if (!AppPreferences::instance().setString(special ? kSpecialAiUrlKey : kMyWebUrlKey, *accepted))
        qWarning().noquote() << "Chat Center: the address is kept and written with the next change";
    (special ? fields().recipients.specialAiUrl : fields().recipients.myWebUrl) = *accepted;
    context().rebuild();
    if (special) {
        traceStep(QStringLiteral("Configuration"),
                  QStringLiteral("URL saved for host=%1; no prompt sent").arg(hostOf(*accepted)));
        QCoro::Task<> activating = activateSpecialAi();
        co_await activating;
    } else {
        QCoro::Task<> activating = activateMyWeb();
        co_await activating;
    }
}

QCoro::Task<std::optional<QString>> ChatSpecialAiController::askForAddress(AddressKind kind,
                                                                           QString current) {
    const QString language = context().args().language;
    const bool special = kind == AddressKind::specialAi;

    auto* content = new QWidget;
    content->setFixedWidth(kAddressDialogWidth);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* explanation = DraggableDialog::textContent(
        special ? QStringLiteral(
                      "Save a specialized AI service URL, such as an image or video generator. Send to "
                      "AI attempts prompt delivery. Foreground control and submission are not "
                      "guaranteed; manual paste is the fallback.")
                : QStringLiteral(
                      "My Web can open or foreground any webpage. It is not treated as an AI and never "
                      "receives \u201CSend to AI\u201D messages."));
    layout->addWidget(explanation);
    auto* fieldLabel = new QLabel(QStringLiteral("Webpage URL"));
    fieldLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(fieldLabel);
    auto* field = new QLineEdit(current);
    field->setObjectName(kAddressFieldKey);
    field->setPlaceholderText(kAddressHint);
    field->setAccessibleName(QStringLiteral("Webpage URL"));
    fieldLabel->setBuddy(field);
    layout->addWidget(field);

    auto* cancel = new QPushButton(AppLanguage::t(language, QStringLiteral("Cancel"), QStringLiteral("取消"),
                                                  QStringLiteral("取消"), QStringLiteral("Cancelar")));
    cancel->setObjectName(kAddressCancelKey);
    auto* save = new QPushButton(AppLanguage::t(language, QStringLiteral("Save"), QStringLiteral("儲存"),
                                                QStringLiteral("保存"), QStringLiteral("Guardar")));
    save->setObjectName(kAddressSaveKey);
    for (QPushButton* button : {cancel, save})
        button->setAutoDefault(false);

    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(special ? texts::configureSpecialAi(language)
                                                        : texts::configureMyWeb(language));
    options.content = content;
    options.actions = {cancel, save};
    QPointer<DraggableDialog> dialog = new DraggableDialog(context().chatInputController(), options);
    dialog->setObjectName(kAddressDialogKey);
    dialog->setLayoutDirection(AppLanguage::textDirection(language));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    dialog->open();
    field->setFocus();
    QCoro::Task<int> closed = dialogFinished(dialog);
    const int result = co_await closed;
    std::optional<QString> typed;
    if (dialog) {
        if (result == QDialog::Accepted)
            typed = field->text();
        dialog->deleteLater();
    }
    co_return typed;
}

// ---- My AI workspaces.

QCoro::Task<> ChatSpecialAiController::openMyAiWorkspace(int slot) {
    if (screenGone() || slot < 1 || slot > fields().recipients.myAiProfiles.size())
        co_return;
    const QPointer<ChatSpecialAiController> self(this);
    const MyAiProfile profile = fields().recipients.myAiProfiles.at(slot - 1);
    if (!profile.isConfigured() || !profile.selected) {
        QCoro::Task<> configuring = configureMyAiWorkspace(slot);
        co_await configuring;
        co_return;
    }
    ChatTraceController& trace = context().traceController();
    const std::optional<AiProvider> primary =
        sendCandidateByName(fields().recipients, profile.associatedPrimaryAi);
    if (!primary) {
        trace.showUserMessage(
            QStringLiteral("The associated \u201CPrimary AI\u201D browser is not available."));
        co_return;
    }
    AiWindowService& windows = context().services().aiWindowService;
    const QHash<QString, qint64>& handles = fields().recipients.lastWindowHandles;
    if (const auto remembered = handles.constFind(primary->name); remembered != handles.cend()) {
        QCoro::Task<bool> raising = windows.foregroundWindowHandle(*remembered);
        const bool raised = co_await raising;
        if (!self || screenGone())
            co_return;
        if (raised) {
            trace.clearUserMessage();
            co_return;
        }
    }
    QCoro::Task<AiWindowResult> activating = windows.activateExistingWindow(*primary);
    const AiWindowResult result = co_await activating;
    if (!self || screenGone())
        co_return;
    trace.recordActivationLines(result);
    if (result.success && result.windowHandle) {
        fields().recipients.lastWindowHandles.insert(primary->name, *result.windowHandle);
        trace.clearUserMessage();
    } else {
        trace.showUserMessage(
            QStringLiteral("The \u201C%1\u201D browser could not be opened.").arg(primary->name));
    }
}

QCoro::Task<> ChatSpecialAiController::configureMyAiWorkspace(int slot) {
    if (screenGone() || slot < 1 || slot > fields().recipients.myAiProfiles.size() || !m_myAiConfiguration)
        co_return;
    const QPointer<ChatSpecialAiController> self(this);
    const MyAiProfile profile = fields().recipients.myAiProfiles.at(slot - 1);
    std::optional<MyAiProfile> saved;
    try {
        QCoro::Task<std::optional<MyAiProfile>> configuring =
            m_myAiConfiguration(context().chatInputController(), profile, context().args().language,
                                context().services().aiWindowService);
        saved = co_await configuring;
    } catch (const std::exception& error) {
        // The dialog saves the profile itself; a store that cannot be written reaches the user.
        if (self && !screenGone())
            context().notice(serviceErrorText(error), kNoticeDuration);
        co_return;
    }
    if (!saved || !self || screenGone())
        co_return;
    QList<MyAiProfile>& profiles = fields().recipients.myAiProfiles;
    if (saved->slot >= 1 && saved->slot <= profiles.size()) {
        profiles[saved->slot - 1] = *saved;
        context().rebuild();
    }
}

// ---- Helpers.

void ChatSpecialAiController::putOnClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

void ChatSpecialAiController::traceStep(const QString& step, const QString& detail) {
    context().traceController().traceSpecialAi(step, detail);
}

}  // namespace vexa::app
