#pragma once

#include "app/chat/chat_center_fields.h"
#include "app/providers/ai_provider.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// The candidates of Send to AI, read from the recipient values alone, so that every concern of
// the Chat Center can look a recipient up without reaching for the controller that loads them.

// The Primary AIs, the custom providers, and Special AI at its configured address.
QList<AiProvider> sendCandidates(const ChatRecipientFields& recipients);
// The first candidate with exactly this name.
std::optional<AiProvider> sendCandidateByName(const ChatRecipientFields& recipients, const QString& name);

}  // namespace vexa::app
