#include "app/chat/chat_send_candidates.h"

#include "app/providers/ai_provider_store.h"
#include "app/providers/ai_selection_page.h"

namespace vexa::app {

QList<AiProvider> sendCandidates(const ChatRecipientFields& recipients) {
    QList<AiProvider> providers = recipients.primaryProviders;
    for (const AiProvider& provider : recipients.customProviders) {
        // Special AI is always the configured service below, never a listed namesake.
        if (provider.name != AiProviderStore::kSpecialAiName)
            providers.append(provider);
    }
    providers.append(AiSelectionPageState::specialAiProvider(recipients.specialAiUrl));
    return providers;
}

std::optional<AiProvider> sendCandidateByName(const ChatRecipientFields& recipients, const QString& name) {
    for (const AiProvider& provider : sendCandidates(recipients)) {
        if (provider.name == name)
            return provider;
    }
    return std::nullopt;
}

}  // namespace vexa::app
