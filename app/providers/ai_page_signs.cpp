#include "app/providers/ai_page_signs.h"

#include <QHash>

namespace vexa::app {

namespace {

// The names sites are known to use, and the ones a new site most likely uses.
const QStringList kGenericAnswering{QStringLiteral("Stop response"),   QStringLiteral("Stop generating"),
                                    QStringLiteral("Stop generation"), QStringLiteral("Stop streaming"),
                                    QStringLiteral("Cancel response"), QStringLiteral("Stop answering")};

// "<the AI> said:" as sites write it in the interface languages they offer.
const QStringList kGenericSpeakerLabels{
    QStringLiteral("%1 said:"),
    QStringLiteral("%1 hat gesagt:"),
    QStringLiteral("%1 a dit :"),
    QStringLiteral("%1 dijo:"),
    QStringLiteral("%1 disse:"),
    QStringLiteral("%1 ha detto:"),
    QStringLiteral("%1 zei:"),
    QStringLiteral("%1 \u0441\u043A\u0430\u0437\u0430\u043B:"),  // Russian
    QStringLiteral("\u0642\u0627\u0644 %1:"),                    // Arabic
    QStringLiteral("%1 \u8BF4\uFF1A"),                           // Chinese
};

const QHash<QString, AiPageSigns>& signsByHost() {
    static const QHash<QString, AiPageSigns> signs{
        {QStringLiteral("chatgpt.com"),
         {.answering = {QStringLiteral("Stop streaming"), QStringLiteral("Stop generating"),
                        QStringLiteral("Stop response")},
          .speakerLabels = kGenericSpeakerLabels}},
        {QStringLiteral("chat.openai.com"),
         {.answering = {QStringLiteral("Stop streaming"), QStringLiteral("Stop generating")},
          .speakerLabels = kGenericSpeakerLabels}},
        {QStringLiteral("gemini.google.com"),
         {.answering = {QStringLiteral("Stop response"), QStringLiteral("Stop generating")},
          .speakerLabels = kGenericSpeakerLabels}},
        {QStringLiteral("claude.ai"),
         {.answering = {QStringLiteral("Stop response")}, .speakerLabels = kGenericSpeakerLabels}},
    };
    return signs;
}

}  // namespace

const AiPageSigns& pageSignsFor(const AiProvider& provider) {
    static const AiPageSigns generic{.answering = kGenericAnswering, .speakerLabels = kGenericSpeakerLabels};
    const auto found = signsByHost().constFind(provider.host());
    return found == signsByHost().constEnd() ? generic : *found;
}

QStringList speakerLabelsFor(const AiProvider& provider) {
    QStringList labels;
    for (const QString& label : pageSignsFor(provider).speakerLabels)
        labels.append(label.arg(provider.name));
    return labels;
}

}  // namespace vexa::app
