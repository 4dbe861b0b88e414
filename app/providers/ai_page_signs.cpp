#include "app/providers/ai_page_signs.h"

#include <QHash>

namespace vexa::app {

namespace {

// The names sites are known to use, and the ones a new site most likely uses.
const QStringList kGenericAnswering{QStringLiteral("Stop response"),   QStringLiteral("Stop generating"),
                                    QStringLiteral("Stop generation"), QStringLiteral("Stop streaming"),
                                    QStringLiteral("Cancel response"), QStringLiteral("Stop answering")};

const QHash<QString, AiPageSigns>& signsByHost() {
    static const QHash<QString, AiPageSigns> signs{
        {QStringLiteral("chatgpt.com"),
         {.answering = {QStringLiteral("Stop streaming"), QStringLiteral("Stop generating"),
                        QStringLiteral("Stop response")}}},
        {QStringLiteral("chat.openai.com"),
         {.answering = {QStringLiteral("Stop streaming"), QStringLiteral("Stop generating")}}},
        {QStringLiteral("gemini.google.com"),
         {.answering = {QStringLiteral("Stop response"), QStringLiteral("Stop generating")}}},
        {QStringLiteral("claude.ai"), {.answering = {QStringLiteral("Stop response")}}},
    };
    return signs;
}

}  // namespace

const AiPageSigns& pageSignsFor(const AiProvider& provider) {
    static const AiPageSigns generic{.answering = kGenericAnswering};
    const auto found = signsByHost().constFind(provider.host());
    return found == signsByHost().constEnd() ? generic : *found;
}

}  // namespace vexa::app
