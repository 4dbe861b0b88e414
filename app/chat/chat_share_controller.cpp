#include "app/chat/chat_share_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_trace_controller.h"
#include "app/kit/app_language.h"
#include "app/kit/file_work_queue.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/material_icons.h"
#include "app/ui/placeholder_page.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/scheduled_share_timing.h"
#include "app/workspace/share_compose_address.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace vexa::app {

namespace {

QString emailOpenedText(const QString& language) {
    return AppLanguage::t(language,
                          QStringLiteral("Email service opened. Please verify everything before sending."),
                          QStringLiteral("已開啟電子郵件服務。傳送前請仔細核對所有內容。"),
                          QStringLiteral("已打开电子邮件服务。发送前请仔细核对所有内容。"),
                          QStringLiteral("Se abrió el servicio de correo. Revise todo antes de enviarlo."));
}

QString serviceOpenedText(const QString& language, const QString& service) {
    return AppLanguage::t(
        language, service + QStringLiteral(" opened. The shared text is also on the clipboard."),
        QStringLiteral("已開啟 ") + service + QStringLiteral("。分享文字也已複製到剪貼簿。"),
        QStringLiteral("已打开 ") + service + QStringLiteral("。分享文字也已复制到剪贴板。"),
        QStringLiteral("Se abrió ") + service +
            QStringLiteral(". El texto también está en el portapapeles."));
}

QString notOpenedText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("The Share destination could not be opened."),
                          QStringLiteral("無法開啟分享目的地。"), QStringLiteral("无法打开分享目的地。"),
                          QStringLiteral("No se pudo abrir el destino para compartir."));
}

QString schedulesSavedText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Schedules saved. VexaAI must remain running."),
                          QStringLiteral("排程已儲存。VexaAI 必須保持執行。"),
                          QStringLiteral("计划已保存。VexaAI 必须保持运行。"),
                          QStringLiteral("Programas guardados. VexaAI debe permanecer en ejecución."));
}

bool isSocial(const QString& service) {
    return service == ShareRequest::kX || service == ShareRequest::kFacebook ||
           service == ShareRequest::kWhatsApp;
}

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

ChatShareController::ChatShareController(ChatCenterContext& context, QObject* parent)
    : ChatCenterController(context, parent), m_scheduleTimer(addTimer()), m_firstScheduleTimer(addTimer()) {}

void ChatShareController::startScheduleChecks() {
    m_scheduleTimer.startRepeating(kScheduleCheckInterval,
                                   [this] { startWithoutWaiting(checkScheduledShares()); });
    m_firstScheduleTimer.startOnce(kFirstScheduleCheckDelay,
                                   [this] { startWithoutWaiting(checkScheduledShares()); });
}

QWidget* ChatShareController::dialogParent() const { return context().chatInputController(); }

QDateTime ChatShareController::nextScheduledTime(const ScheduledShare& schedule) {
    return scheduled_share_timing::nextScheduledTime(schedule);
}

void ChatShareController::showShareMessage(const QString& text, bool isError) {
    if (!context().mounted())
        return;
    if (isError)
        context().traceController().showUserMessage(text);
    else
        context().notice(text, kNoticeDuration);
}

QCoro::Task<> ChatShareController::showShare(std::optional<QString> preparedMessage) {
    ChatCenterServices& services = context().services();
    if (context().disposed())
        co_return;
    if (!services.shareDialogs.share) {
        co_await announced(QStringLiteral("showShare"));
        co_return;
    }
    const QPointer<ChatShareController> self(this);
    const QString language = context().args().language;
    const bool fromInput = !preparedMessage.has_value();
    const QString message =
        (fromInput ? context().chatInputController()->text() : *preparedMessage).trimmed();
    const ShareProfile profile = services.shareProfileService.load();
    if (!context().mounted())
        co_return;

    QCoro::Task<std::optional<ShareRequest>> asking = services.shareDialogs.share(
        dialogParent(), profile, message, language, context().args().projectDirectory);
    const std::optional<ShareRequest> request = co_await asking;
    if (!self || context().disposed() || !request)
        co_return;

    // Saved as file work: the GUI thread never waits for another window's lock.
    try {
        QCoro::Task<> saving = ShareProfileService::saveAsFileWork(request->profile);
        co_await saving;
    } catch (const std::exception& error) {
        if (self && !context().disposed())
            showShareMessage(errorText(error), true);
        co_return;
    }
    if (!self || context().disposed())
        co_return;
    const std::optional<QString> address = share_address::composeAddress(*request);
    if (address && isSocial(request->service))
        QGuiApplication::clipboard()->setText(share_address::socialText(*request));
    bool opened = false;
    if (address) {
        QCoro::Task<bool> opening = services.aiWindowService.openExternalUrl(*address);
        opened = co_await opening;
    }
    if (!self || !context().mounted())
        co_return;
    if (!opened) {
        showShareMessage(notOpenedText(language), true);
        co_return;
    }

    // Best effort: the user attaches the file from the folder that opens.
    if (!request->attachments.isEmpty() && services.shell)
        services.shell->showInFileManager(request->attachments.first());
    SmartTextEditingController* input = context().chatInputController();
    if (fromInput && !message.isEmpty() && request->body == message && input->text().trimmed() == message) {
        input->clear();
        ChatConversationFields& conversation = fields().conversation;
        if (conversation.currentTurnIndex >= 0 && conversation.currentTurnIndex < conversation.turns.size())
            conversation.turns[conversation.currentTurnIndex].prompt.clear();
        context().rebuild();
    }
    input->setFocus();
    showShareMessage(request->service == ShareRequest::kEmail
                         ? emailOpenedText(language)
                         : serviceOpenedText(language, request->service));
}

QCoro::Task<> ChatShareController::showSchedules() {
    ChatCenterServices& services = context().services();
    if (context().disposed())
        co_return;
    if (!services.shareDialogs.schedules) {
        co_await announced(QStringLiteral("showSchedules"));
        co_return;
    }
    const QPointer<ChatShareController> self(this);
    const QString language = context().args().language;
    const QList<ScheduledShare> loaded = services.scheduledShareService.load();
    if (!context().mounted())
        co_return;
    QCoro::Task<std::optional<QList<ScheduledShare>>> editing = services.shareDialogs.schedules(
        dialogParent(), loaded, context().chatInputController()->text().trimmed(), language);
    const std::optional<QList<ScheduledShare>> edited = co_await editing;
    if (!self || context().disposed() || !edited)
        co_return;
    // Saved as file work: the GUI thread never waits for another window's lock.
    try {
        QCoro::Task<> saving = services.scheduledShareService.saveChangesAsFileWork(loaded, *edited);
        co_await saving;
    } catch (const std::exception& error) {
        if (self && !context().disposed())
            showShareMessage(errorText(error), true);
        co_return;
    }
    if (!self || context().disposed())
        co_return;
    showShareMessage(schedulesSavedText(language));
}

bool ChatShareController::showsUnstored(const ScheduledShare& entry) {
    // Of this process's windows the active one shows it; any when none is active.
    const QWidget* active = QApplication::activeWindow();
    if (active && active != dialogParent()->window())
        return false;
    return context().services().scheduledShareService.showUnstoredOnce(entry);
}

QCoro::Task<> ChatShareController::checkScheduledShares() {
    if (!context().mounted() || fields().flags.checkingSchedules)
        co_return;
    const QPointer<ChatShareController> self(this);
    ChatCenterServices& services = context().services();
    // A copy: the claim runs as file work, and a lease is let go also once this window is gone.
    ScheduledShareService schedules = services.scheduledShareService;
    const FileWork where = services.fileWork;
    const QString leases = schedules.leasesFilePath();
    const QDateTime checkedAt = context().clock().now();
    fields().flags.checkingSchedules = true;
    ScheduledShareClaim claim;
    std::optional<QString> failure;
    try {
        QCoro::Task<ScheduledShareClaim> claiming = runFileWork(
            leases, where, [schedules, checkedAt]() mutable { return schedules.claimDue(checkedAt); });
        claim = co_await claiming;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    const bool leased = claim.entry && claim.unstored.isEmpty();
    const auto release = [schedules, leases, where](const ScheduledShare& entry) {
        queueFileWork(leases, where, [schedules, entry]() mutable { schedules.released(entry); });
    };
    if (!self) {
        if (leased)
            release(*claim.entry);
        co_return;
    }
    if (failure)
        showShareMessage(*failure, true);
    if (!claim.entry || (!leased && !showsUnstored(*claim.entry))) {
        fields().flags.checkingSchedules = false;
        co_return;
    }

    const ScheduledShare due = *claim.entry;
    QCoro::Task<DueAnswer> asking = askAboutDueMessage(due, claim.unstored);
    const DueAnswer answer = co_await asking;
    if (!self || answer == DueAnswer::Closed) {
        if (leased)
            release(due);
        if (self)
            fields().flags.checkingSchedules = false;
        co_return;
    }

    // Moved past the time of the answer: the dialog may have stood open for hours.
    const QDateTime answeredAt = context().clock().now();
    try {
        QCoro::Task<> storing = runFileWork(
            leases, where, [schedules, due, answeredAt]() mutable { schedules.answered(due, answeredAt); });
        co_await storing;
    } catch (const std::exception& error) {
        // This process keeps the answer and saves it at a later check; the entry is not shown here
        // again meanwhile.
        if (self)
            showShareMessage(errorText(error), true);
    }
    if (!self)
        co_return;
    fields().flags.checkingSchedules = false;
    if (answer == DueAnswer::ShareNow && context().mounted()) {
        QCoro::Task<> sharing = showShare(due.message);
        co_await sharing;
    }
}

namespace {

// The due entry's dialog: the title and the line above the message say whether it is a
// reminder or a scheduled message.
struct DueTexts {
    QString icon;
    QString title;
    QString lead;
};

DueTexts dueTexts(const QString& language, bool reminder) {
    if (reminder)
        return {QStringLiteral("alarm"),
                AppLanguage::t(language, QStringLiteral("Reminder"), QStringLiteral("提醒"),
                               QStringLiteral("提醒"), QStringLiteral("Recordatorio")),
                AppLanguage::t(language, QStringLiteral("It is time for this reminder:"),
                               QStringLiteral("提醒時間到了："), QStringLiteral("提醒时间到了："),
                               QStringLiteral("Es la hora de este recordatorio:"))};
    return {QStringLiteral("schedule"),
            AppLanguage::t(language, QStringLiteral("Scheduled Message"), QStringLiteral("排程訊息"),
                           QStringLiteral("定时消息"), QStringLiteral("Mensaje programado")),
            AppLanguage::t(language, QStringLiteral("This scheduled message is ready:"),
                           QStringLiteral("此排程訊息已準備就緒："), QStringLiteral("此定时消息已准备就绪："),
                           QStringLiteral("Este mensaje programado está listo:"))};
}

QString unstoredText(const QString& language) {
    return AppLanguage::t(
        language,
        QStringLiteral("This window could not note that it shows this, so other windows may show it too:"),
        QStringLiteral("此視窗無法記錄它正在顯示此項目，其他視窗也可能顯示："),
        QStringLiteral("此窗口无法记录它正在显示此项，其他窗口也可能显示："),
        QStringLiteral(
            "Esta ventana no pudo anotar que lo muestra, así que otras ventanas también pueden mostrarlo:"));
}

// The message box: 560 wide where the window has the room, narrower where it has not.
class DueMessageBox final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    QSize sizeHint() const override {
        return {ChatShareController::kDueMessageWidth, QPlainTextEdit::sizeHint().height()};
    }
    QSize minimumSizeHint() const override {
        return {ChatShareController::kDueMessageMinWidth, QPlainTextEdit::minimumSizeHint().height()};
    }
};

}  // namespace

QCoro::Task<ChatShareController::DueAnswer> ChatShareController::askAboutDueMessage(ScheduledShare entry,
                                                                                    QString unstored) {
    const QString language = context().args().language;
    QWidget* parent = dialogParent();
    const VexaTheme theme = vexaThemeOf(parent);
    const DueTexts texts = dueTexts(language, entry.isReminder);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* lead = DraggableDialog::textContent(texts.lead);
    lead->setObjectName(kDueLeadKey);
    // Wrapped, it fits any window the dialog fits.
    lead->setMinimumWidth(0);
    layout->addWidget(lead);
    auto* box = new DueMessageBox(content);
    box->setObjectName(kDueMessageKey);
    box->setReadOnly(true);
    box->setPlainText(entry.message);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    box->setMaximumWidth(kDueMessageWidth);
    box->setMaximumHeight(kDueMessageMaxHeight);
    layout->addWidget(box);
    if (!unstored.isEmpty()) {
        QLabel* reason = DraggableDialog::textContent(unstoredText(language) + QLatin1Char(' ') + unstored);
        reason->setObjectName(kDueReasonKey);
        reason->setMinimumWidth(0);
        layout->addWidget(reason);
    }

    auto* received = new QPushButton(AppLanguage::t(
        language, QStringLiteral("Received \u2014 Stop for This Cycle"), QStringLiteral("已收到—停止本週期"),
        QStringLiteral("已收到—停止本周期"), QStringLiteral("Recibido \u2014 Detener este ciclo")));
    received->setObjectName(kReceivedKey);
    auto* shareNow = new QPushButton(
        MaterialIcons::shared().icon(QStringLiteral("share"), 18, theme.textColor),
        AppLanguage::t(language, QStringLiteral("Share Now\u2026"), QStringLiteral("立即分享…"),
                       QStringLiteral("立即分享…"), QStringLiteral("Compartir ahora\u2026")));
    shareNow->setObjectName(kShareNowKey);
    for (QPushButton* button : {received, shareNow})
        button->setAutoDefault(false);

    DraggableDialogOptions options;
    options.title = DraggableDialog::iconTitle(texts.icon, texts.title, theme.textColor);
    options.content = content;
    options.actions = {received, shareNow};
    auto* dialog = new DraggableDialog(parent, options);
    dialog->setObjectName(kDueDialogKey);
    dialog->setLayoutDirection(AppLanguage::textDirection(language));
    QCoro::Task<std::optional<int>> asked = askAction(dialog, options.actions);
    const std::optional<int> chosen = co_await std::move(asked);
    co_return !chosen ? DueAnswer::Closed : *chosen == 0 ? DueAnswer::Received : DueAnswer::ShareNow;
}

void ChatShareController::toggleCommunicationScheduling() {
    const ChatCenterPageArgs& args = context().args();
    runCallback(args.onCommunicationSchedulingChanged, !args.communicationSchedulingEnabled);
}

}  // namespace vexa::app
