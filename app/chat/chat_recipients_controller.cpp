#include "app/chat/chat_recipients_controller.h"

namespace vexa::app {

QCoro::Task<> ChatRecipientsController::loadAiProviders() {
    return announced(QStringLiteral("loadAiProviders"));
}

QCoro::Task<> ChatRecipientsController::loadMyWebPreference() {
    return announced(QStringLiteral("loadMyWebPreference"));
}

QCoro::Task<> ChatRecipientsController::openAiSelection() {
    return announced(QStringLiteral("openAiSelection"));
}

QCoro::Task<> ChatRecipientsController::bringProviderToForeground(QString name) {
    Q_UNUSED(name);
    return announced(QStringLiteral("bringProviderToForeground"));
}

QCoro::Task<> ChatRecipientsController::selectProvider(QString name) {
    Q_UNUSED(name);
    return announced(QStringLiteral("selectProvider"));
}

QCoro::Task<> ChatRecipientsController::activateSpecialAi() {
    return announced(QStringLiteral("activateSpecialAi"));
}

QCoro::Task<> ChatRecipientsController::activateMyWeb() { return announced(QStringLiteral("activateMyWeb")); }

QCoro::Task<> ChatRecipientsController::showPrimarySecondaryAiInfo() {
    return announced(QStringLiteral("showPrimarySecondaryAiInfo"));
}

QCoro::Task<> ChatRecipientsController::openMyAiWorkspace(int slot) {
    Q_UNUSED(slot);
    return announced(QStringLiteral("openMyAiWorkspace"));
}

QCoro::Task<> ChatRecipientsController::configureMyAiWorkspace(int slot) {
    Q_UNUSED(slot);
    return announced(QStringLiteral("configureMyAiWorkspace"));
}

QCoro::Task<> ChatRecipientsController::showOtherApplicationsInfo() {
    return announced(QStringLiteral("showOtherApplicationsInfo"));
}

}  // namespace vexa::app
