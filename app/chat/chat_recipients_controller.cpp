#include "app/chat/chat_recipients_controller.h"

#include "app/chat/chat_ai_row_texts.h"
#include "app/chat/chat_center_services.h"
#include "app/chat/chat_send_candidates.h"
#include "app/chat/chat_special_ai_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/kit/app_language.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/providers/ai_selection_page.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/vexa_theme.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace vexa::app {

namespace texts = chat_ai_row_texts;

namespace {

bool hasName(const QList<AiProvider>& providers, const QString& name) {
    return std::any_of(providers.cbegin(), providers.cend(),
                       [&name](const AiProvider& p) { return p.name == name; });
}

// What the row shows when the provider workbook cannot be had: the store's own defaults.
QList<AiProvider> defaultProviders() {
    return AiProvider::builtInProviders() + AiProviderStore::readLegacyCustom();
}

// The i-th profile read stands in slot i; a slot with none read is empty.
QList<MyAiProfile> fourSlots(const QList<MyAiProfile>& read) {
    QList<MyAiProfile> profiles;
    for (int slot = 1; slot <= MyAiProfile::kSlotCount; ++slot)
        profiles.append(slot <= read.size() ? read.at(slot - 1) : MyAiProfile::emptySlot(slot));
    return profiles;
}

// What the row of AIs is read from: the provider workbook (made when the project has none yet)
// and the My AI workspaces.
struct ProviderReading {
    QList<AiProvider> providers;
    std::optional<QString> failure;
    QList<MyAiProfile> profiles;
    QStringList stored;
    std::optional<QString> lastUsed;
};

ProviderReading readProviders(AiProviderStore providerStore, MyAiProfileStore profileStore) {
    ProviderReading read;
    try {
        read.providers = providerStore.readAll();
    } catch (const std::exception& error) {
        read.failure = serviceErrorText(error);
        read.providers = defaultProviders();
    }
    try {
        read.profiles = profileStore.readAll();
    } catch (const std::exception& error) {
        qWarning().noquote() << "Chat Center: My AI workspaces read as empty -" << serviceErrorText(error);
    }
    read.stored = providerStore.readSelectedProviderNames();
    read.lastUsed = providerStore.readLastProviderName();
    return read;
}

}  // namespace

// ---- The candidates and the chips.

QList<AiProvider> ChatRecipientsController::aiProviders() const {
    return sendCandidates(fields().recipients);
}

std::optional<AiProvider> ChatRecipientsController::providerByName(const QString& name) const {
    return sendCandidateByName(fields().recipients, name);
}

QList<AiSlot> ChatRecipientsController::displayAiSlots() const {
    QList<AiSlot> chips;
    const QSet<QString>& selected = fields().recipients.selectedProviderNames;
    for (const QString& name : kChipNames) {
        const std::optional<AiProvider> provider = providerByName(name);
        if (provider && selected.contains(name))
            chips.append(AiSlot{name, *provider});
    }
    // Then every other selected AI in candidate order; Special AI has its own control in the row.
    QSet<QString> shown(kChipNames.cbegin(), kChipNames.cend());
    shown.insert(kSpecialAiName);
    for (const AiProvider& provider : aiProviders()) {
        if (selected.contains(provider.name) && !shown.contains(provider.name)) {
            shown.insert(provider.name);
            chips.append(AiSlot{provider.name, provider});
        }
    }
    return chips;
}

QString ChatRecipientsController::noSessionMessage(const QString& name) {
    return QStringLiteral("No ongoing %1 session found.").arg(name);
}

// ---- Loading.

QCoro::Task<> ChatRecipientsController::loadAiProviders() {
    if (context().disposed())
        co_return;
    ChatCenterServices& services = context().services();
    const QPointer<ChatRecipientsController> self(this);

    // A window's start or a project switch reads (and, for a project without one, makes) the whole
    // workbook: file work, so the window goes on drawing while another window holds its lock. On
    // workers the stores keep the program's clock, as the queue's other jobs do.
    const bool onWorkers = services.fileWork == FileWork::OnWorkerThread;
    const AiProviderStore providerStore = queuedProviderStore();
    const MyAiProfileStore profileStore = onWorkers ? MyAiProfileStore() : services.myAiProfileStore;
    // In the provider workbook's queue: behind this window's writes of it, never beside them.
    QCoro::Task<ProviderReading> reading =
        runFileWork(AiProviderStore(providerStore).fileKey(), services.fileWork,
                    [providerStore, profileStore] { return readProviders(providerStore, profileStore); });
    const ProviderReading read = co_await std::move(reading);
    if (!self || !context().mounted())
        co_return;
    const QList<AiProvider>& providers = read.providers;
    const std::optional<QString>& failure = read.failure;
    const QList<MyAiProfile>& profiles = read.profiles;
    const QStringList& stored = read.stored;
    const std::optional<QString>& lastUsed = read.lastUsed;
    const QString specialAiUrl = AiSelectionPageState::storedSpecialAiUrl().trimmed();

    QList<AiProvider> primary;
    QList<AiProvider> custom;
    for (const AiProvider& provider : std::as_const(providers)) {
        if (provider.enabled)
            (provider.isBuiltIn ? primary : custom).append(provider);
    }

    // Only what a send can reach stays selected, in the order of the list: every enabled AI of the
    // workbook, those the user added too, and Special AI.
    QStringList allowed;
    for (const AiProvider& provider : primary + custom)
        allowed.append(provider.name);
    allowed.append(kSpecialAiName);
    QStringList selection;
    for (const QString& name : std::as_const(allowed)) {
        if (stored.contains(name) && !selection.contains(name))
            selection.append(name);
    }
    if (selection.isEmpty() && hasName(primary, kFallbackRecipient))
        selection.append(kFallbackRecipient);

    const QSet<QString> storedSet(stored.cbegin(), stored.cend());
    const QSet<QString> selectedSet(selection.cbegin(), selection.cend());
    // Not after a failed read: the allowed names would be a guess.
    if (!failure && selectedSet != storedSet) {
        // The repaired selection applies here at once; a failed write is tried again at the next load.
        queueFileWork(AiProviderStore(providerStore).fileKey(), services.fileWork,
                      [store = providerStore, selection]() mutable {
                          try {
                              store.setSelectedProviderNames(selection);
                          } catch (const std::exception& error) {
                              qWarning().noquote()
                                  << "Chat Center: the repaired AI selection was not stored -"
                                  << serviceErrorText(error);
                          }
                      });
    }

    std::optional<QString> foreground;
    if (lastUsed && selectedSet.contains(*lastUsed))
        foreground = lastUsed;
    else if (!selection.isEmpty())
        foreground = selection.first();

    ChatRecipientFields& r = fields().recipients;
    r.primaryProviders = primary;
    r.customProviders = custom;
    r.myAiProfiles = fourSlots(profiles);
    r.selectedProviderNames = selectedSet;
    r.specialAiUrl = specialAiUrl;
    r.specialAiActive = foreground == kSpecialAiName;
    r.myWebActive = false;
    r.currentProviderName = foreground.value_or(QString());
    r.foregroundAiName = foreground;
    QList<ConversationTurn>& turns = fields().conversation.turns;
    if (!turns.isEmpty())
        turns.first().provider = selection.join(QStringLiteral(", "));
    context().rebuild();

    if (failure)
        context().notice(kLoadFailedPrefix + *failure, kNoticeDuration);
}

// ---- The foreground mark and activation.

void ChatRecipientsController::leaveMyWebMode() {
    ChatRecipientFields& r = fields().recipients;
    if (!r.myWebActive && !r.specialAiActive)
        return;
    r.myWebActive = false;
    r.specialAiActive = false;
    context().rebuild();
}

QCoro::Task<> ChatRecipientsController::selectProvider(QString name) {
    const std::optional<AiProvider> provider = providerByName(name);
    if (!provider || !context().mounted())
        co_return;
    ChatRecipientFields& r = fields().recipients;
    r.myWebActive = false;
    r.specialAiActive = false;
    r.currentProviderName = name;
    r.foregroundAiName = name;
    fields().trace.userMessage.reset();
    context().rebuild();
    // Remembered for the next start on the workbook's queue: the click never waits for its lock.
    AiProviderStore store = queuedProviderStore();
    const QPointer<ChatRecipientsController> self(this);
    queueFileWork(
        store.fileKey(), context().services().fileWork,
        [store, name]() mutable { store.setLastProviderName(name); }, {},
        [self](const QString& error) {
            // The mark holds for this screen; only the memory for the next start is lost.
            if (self && self->context().mounted())
                self->context().notice(kMarkNotStoredPrefix + error, kNoticeDuration);
        });
    co_await activateAiWindow(*provider);
}

// The provider store for file work: on workers with the program's clock, as the queue's other jobs.
AiProviderStore ChatRecipientsController::queuedProviderStore() {
    const ChatCenterServices& services = context().services();
    return services.fileWork == FileWork::OnWorkerThread
               ? AiProviderStore(VexaHomeService(), platform::SystemClock::instance())
               : services.aiProviderStore;
}

QCoro::Task<> ChatRecipientsController::bringProviderToForeground(QString name) {
    const std::optional<AiProvider> provider = providerByName(name);
    if (!provider || !context().mounted())
        co_return;
    leaveMyWebMode();
    co_await activateAiWindow(*provider);
}

QCoro::Task<> ChatRecipientsController::activateAiWindow(AiProvider provider) {
    if (!context().mounted())
        co_return;
    const QPointer<ChatRecipientsController> self(this);
    context().traceController().clearUserMessage();
    QCoro::Task<AiWindowResult> activation =
        context().services().aiWindowService.activateExistingWindow(provider);
    const AiWindowResult result = co_await activation;
    if (!self || !context().mounted())
        co_return;

    context().traceController().recordActivationLines(result);
    if (!result.success) {
        context().traceController().showUserMessage(noSessionMessage(provider.name));
        co_return;
    }
    ChatRecipientFields& r = fields().recipients;
    if (result.windowHandle)
        r.lastWindowHandles.insert(provider.name, *result.windowHandle);
    r.foregroundAiName = provider.name;
    // Special AI holds the mark only while it is the AI left in front.
    if (provider.name != kSpecialAiName)
        r.specialAiActive = false;
    fields().trace.userMessage.reset();
    context().rebuild();
}

// ---- Dialogs.

QCoro::Task<> ChatRecipientsController::openAiSelection() {
    if (!context().mounted())
        co_return;
    context().traceController().clearUserMessage();
    const QPointer<ChatRecipientsController> self(this);
    const QString language = context().args().language;

    QWidget* host = context().chatInputController();
    QPointer<QDialog> dialog = new QDialog(host ? host->window() : nullptr);
    dialog->setObjectName(kSelectionDialogKey);
    dialog->setWindowTitle(texts::selectAi(language));
    dialog->setModal(true);
    // In the screen's appearance: the dialog's parent window is above the themed root widget.
    if (host)
        applyVexaTheme(dialog, vexaThemeOf(host));
    dialog->setLayoutDirection(AppLanguage::textDirection(language));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(kSelectionDialogInset, kSelectionDialogInset, kSelectionDialogInset,
                               kSelectionDialogInset);

    AiSelectionPageArgs args;
    // The page has stored the selection itself; the row reads it back from the store.
    args.onSaved = [self](const QSet<QString>&) {
        if (!self)
            return;
        // The user has said whom prompts go to: a compare waiting for one AI follows that too.
        self->fields().recipients.sendAloneTo.reset();
        startWithoutWaiting(self->loadAiProviders());
    };
    args.onClose = [dialog] {
        if (dialog)
            dialog->accept();
    };
    args.language = language;
    auto* page = new AiSelectionPage(std::move(args), dialog, context().clock());
    page->setFixedSize(kSelectionPageSize);
    layout->addWidget(page);

    dialog->open();
    QCoro::Task<int> closed = dialogFinished(dialog);
    co_await closed;
    // The page may still be inside its own callback: the dialog goes on the next turn.
    if (dialog)
        dialog->deleteLater();
}

QCoro::Task<std::optional<int>> ChatRecipientsController::showInfo(QString key, QString title, QString text,
                                                                   int width, QList<QPushButton*> actions) {
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(title);
    QLabel* content = DraggableDialog::textContent(text);
    content->setFixedWidth(width);
    options.content = content;
    options.actions = QList<QAbstractButton*>(actions.cbegin(), actions.cend());
    auto* dialog = new DraggableDialog(context().chatInputController(), options);
    dialog->setObjectName(key);
    dialog->setLayoutDirection(AppLanguage::textDirection(context().args().language));
    for (QPushButton* action : actions)
        action->setAutoDefault(false);
    QCoro::Task<std::optional<int>> asked = askAction(dialog, options.actions);
    co_return co_await std::move(asked);
}

QCoro::Task<> ChatRecipientsController::showPrimarySecondaryAiInfo() {
    if (!context().mounted())
        co_return;
    const QPointer<ChatRecipientsController> self(this);
    const QString language = context().args().language;
    auto* special = new QPushButton(texts::configureSpecialAi(language));
    special->setObjectName(kConfigureSpecialAiKey);
    auto* myWeb = new QPushButton(texts::configureMyWeb(language));
    myWeb->setObjectName(kConfigureMyWebKey);
    auto* close = new QPushButton(texts::close(language));
    close->setObjectName(kInfoCloseKey);
    QCoro::Task<std::optional<int>> shown = showInfo(
        kPrimarySecondaryInfoKey, texts::primarySecondaryInfoTitle(language),
        texts::primarySecondaryInfoText(language), kPrimarySecondaryInfoWidth, {special, myWeb, close});
    const std::optional<int> chosen = co_await shown;
    // The dialog has closed by now; the configuration starts on this later turn of the loop.
    if (!self || !context().mounted())
        co_return;
    ChatSpecialAiController& destinations = context().specialAiController();
    if (chosen == 0) {
        QCoro::Task<> configuring = destinations.configureSpecialAi();
        co_await configuring;
    } else if (chosen == 1) {
        QCoro::Task<> configuring = destinations.configureMyWeb();
        co_await configuring;
    }
}

QCoro::Task<> ChatRecipientsController::showOtherApplicationsInfo() {
    if (!context().mounted())
        co_return;
    const QString language = context().args().language;
    auto* close = new QPushButton(texts::close(language));
    close->setObjectName(kInfoCloseKey);
    QCoro::Task<std::optional<int>> shown =
        showInfo(kOtherApplicationsInfoKey, texts::otherApplicationsInfoTitle(language),
                 texts::otherApplicationsInfoText(language), kOtherApplicationsInfoWidth, {close});
    co_await shown;
}

}  // namespace vexa::app
