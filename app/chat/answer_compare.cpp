#include "app/chat/answer_compare.h"

#include "app/chat/chat_center_context.h"
#include "app/chat/chat_send_candidates.h"
#include "app/providers/ai_provider_store.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QTextCursor>

#include <algorithm>

namespace vexa::app {

QString composeComparePrompt(const QString& instruction, const QString& prompt,
                             const QList<NamedAnswer>& answers) {
    QStringList parts;
    if (!instruction.trimmed().isEmpty())
        parts << instruction;
    if (!prompt.trimmed().isEmpty())
        parts << QStringLiteral("Prompt:\n") + prompt;
    for (const auto& [name, answer] : answers)
        if (!answer.trimmed().isEmpty())
            parts << QStringLiteral("Answer from %1:\n").arg(name) + answer;
    return parts.join(QStringLiteral("\n\n"));
}

QList<AiProvider> compareTargets(const ChatRecipientFields& recipients) {
    QList<AiProvider> targets;
    QSet<QString> named;
    for (const AiProvider& candidate : sendCandidates(recipients))
        if (!named.contains(candidate.name)) {
            named.insert(candidate.name);
            targets << candidate;
        }
    return targets;
}

QMenu* buildCompareMenu(QWidget* parent, const QList<AiProvider>& providers,
                        std::function<void(const AiProvider&)> picked, const QString& namePrefix) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(namePrefix + QStringLiteral("menu"));
    for (const AiProvider& provider : providers) {
        QAction* action = menu->addAction(provider.name);
        action->setObjectName(namePrefix + provider.name);
        QObject::connect(action, &QAction::triggered, menu, [picked, provider] {
            if (picked)
                picked(provider);
        });
    }
    return menu;
}

void placeComparePrompt(ChatCenterContext& screen, const AiProvider& target, const QString& composed) {
    SmartTextEditingController* input = screen.mounted() ? screen.chatInputController() : nullptr;
    if (!input)
        return;
    const QString typed = input->text();
    // The same compare asked for again, for another AI, is not put in twice.
    if (!typed.endsWith(composed)) {
        QTextCursor cursor(input->document());
        cursor.beginEditBlock();
        if (typed.trimmed().isEmpty()) {
            cursor.select(QTextCursor::Document);
            cursor.insertText(composed);
        } else {
            // What the user had typed stays theirs, above the compare, a blank line apart.
            cursor.movePosition(QTextCursor::End);
            const QString gap = typed.endsWith(QStringLiteral("\n\n")) ? QString()
                                : typed.endsWith(u'\n')                ? QStringLiteral("\n")
                                                                       : QStringLiteral("\n\n");
            cursor.insertText(gap + composed);
        }
        cursor.endEditBlock();
        input->setTextCursor(cursor);
    }
    // Set once the text is in: the prompt the AI belongs to is this one.
    screen.fields().recipients.sendAloneTo = target.name;
    input->setFocus();
    screen.rebuild();
}

}  // namespace vexa::app
