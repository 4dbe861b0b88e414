#pragma once

#include "app/providers/ai_provider.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QMenu;
class QWidget;

namespace vexa::app {

class ChatCenterContext;
struct ChatRecipientFields;

// One AI's answer as the compare prompt quotes it: the AI's name and the text it answered.
using NamedAnswer = std::pair<QString, QString>;

// The prompt that asks one AI to compare the others' answers: the instruction, the prompt they
// answered, then each answer under its AI's name, apart by blank lines, as plain text that reads
// the same in any chat box. Blank answers are left out; every text is kept exactly as given.
QString composeComparePrompt(const QString& instruction, const QString& prompt,
                             const QList<NamedAnswer>& answers);

// The AIs a compare prompt can go to: those a send can reach as its only recipient (the enabled
// AIs of the provider workbook, built in or added, and Special AI), in the Chat Center's order,
// each name once.
QList<AiProvider> compareTargets(const ChatRecipientFields& recipients);

// "Compare in..." (and "Judge in..." with its own prefix): one entry per provider, in order (object
// names "compare-in-<name>"); choosing one hands it to `picked`. The menu belongs to `parent`.
QMenu* buildCompareMenu(QWidget* parent, const QList<AiProvider>& providers,
                        std::function<void(const AiProvider&)> picked,
                        const QString& namePrefix = QStringLiteral("compare-in-"));

// Puts `composed` in the chat input (after what the user had typed, a blank line apart; one undo
// step) and makes `target` the one AI that this prompt goes to when the user presses Send. The
// AI selection, the row of AIs and the mark of the AI left in front do not change, and nothing
// is sent.
void placeComparePrompt(ChatCenterContext& screen, const AiProvider& target, const QString& composed);

}  // namespace vexa::app
