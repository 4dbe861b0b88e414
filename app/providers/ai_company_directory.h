#pragma once

#include "app/providers/ai_company_entry.h"
#include "app/providers/ai_provider.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// The seventeen AI applications of the AI directory, in the order the Explore AI page,
// the My AI dialog and the traffic test use.
const QList<AiCompanyEntry>& aiCompanyDirectory();

// Doubao, Qwen or DeepSeek when `address` is a secure address on one of their chat hosts
// (scheme and host in any case), with `url` the address exactly as given; none for
// anything else. Never throws.
std::optional<AiProvider> experimentalProviderForUrl(const QString& address);

}  // namespace vexa::app
