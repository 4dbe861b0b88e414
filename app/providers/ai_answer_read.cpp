#include "app/providers/ai_answer_read.h"

#include <array>
#include <utility>

namespace vexa::app {

PageSign pageSignFromName(const QString& name) {
    static const std::array<std::pair<const char*, PageSign>, 6> names{{
        {"signIn", PageSign::SignIn},
        {"verification", PageSign::Verification},
        {"usageLimit", PageSign::UsageLimit},
        {"siteError", PageSign::SiteError},
        {"noComposer", PageSign::NoComposer},
        {"offHost", PageSign::OffHost},
    }};
    for (const auto& [text, sign] : names)
        if (name == QLatin1String(text))
            return sign;
    return PageSign::None;
}

}  // namespace vexa::app
