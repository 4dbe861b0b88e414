#pragma once

#include "app/kit/answer_outcome.h"
#include "app/kit/judge_ranking.h"
#include "app/providers/ai_provider.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <optional>
#include <utility>

namespace vexa::app {

// Who wrote which answer of a blind judge's packet: "A" -> "ChatGPT", in letter order.
struct JudgeLetter {
    QString letter;
    QString aiName;
    bool operator==(const JudgeLetter&) const = default;
};
using JudgeMap = QList<JudgeLetter>;

// One AI's answer offered to a judge: its provider (whose name and address are kept out of the
// packet), its text and how its part of the turn ended; only an Answered one with a text is an answer.
struct JudgedAnswer {
    AiProvider provider;
    QString text;
    AnswerOutcome outcome = AnswerOutcome::Answered;
};

// What "Judge in..." sends: the packet's text and the map that puts the names back.
struct JudgePacket {
    QString text;
    JudgeMap map;
};

// A packet that hides who answered: the rubric, the prompt, how many of the AIs answered and how
// the others ended (their outcomes alone, in name order), then the answers as "Answer A",
// "Answer B"... in an order drawn from `random`. In each answer, the names of `known` AIs and of
// every AI of the catalogue (in any case and width, also written against text in another script),
// the names an answer introduces itself by ("I am Pi, ..."), and model names with a version become
// "[AI]"; their makers' names, wherever they stand, "[company]"; addresses on their chat and
// company hosts, whole, "[address]"; and lines that only sign the answer or carry a site's
// disclaimer are left out. So neither the writer nor the page it came from can be told.
JudgePacket composeJudgePacket(const QString& rubric, const QString& prompt,
                               const QList<JudgedAnswer>& answers, const QList<AiProvider>& known,
                               QRandomGenerator& random);

// The line a judge is asked to end with, so that VexaAI can read its verdict: "Best: B; ranking:
// B > A > C", a "=" between answers it ranks equal.
QString verdictLineRequest();

// "Judge in...": the judge is asked twice, the second time with the answers in another order
// (each one place on, the last first: so with two answers the order swapped), under the letters of
// that order, in the same conversation or a new one. A verdict counts only where both agree.
struct JudgeRound {
    JudgePacket first;
    JudgePacket second;
    // What goes to the judge the second time: the second packet, introduced when it follows the first
    // in the same conversation.
    QString secondPrompt;
    bool oneConversation = false;
    // Each judged answer's length in characters, as the judge read it, by AI.
    QList<std::pair<QString, qsizetype>> lengths;
};
JudgeRound composeJudgeRound(const QString& rubric, const QString& prompt, const QList<JudgedAnswer>& answers,
                             const QList<AiProvider>& known, QRandomGenerator& random, bool oneConversation);

// The verdict line of a judge's answer (the last line that ends with one: a judge may write it at the
// end of its last paragraph), its letters put back as
// the AIs' names. None when there is none, or it names a letter the packet had not, names an answer
// twice or leaves one out, or names the AIs instead of letters: the verdict then stays as written,
// "not read". With two answers, "Best: B" alone is enough.
std::optional<JudgeRanking> readVerdictLine(const QString& verdict, const JudgeMap& map);

// What both orders together keep: the ranking where they agree on it, else the best where they
// agree on that, else "contested"; "not read" when either verdict could not be read.
KeptVerdict agreedVerdict(const std::optional<JudgeRanking>& first,
                          const std::optional<JudgeRanking>& second);

// An answer as a judge or a blind vote reads it: the names, makers, introductions, addresses and
// signatures that tell who wrote it hidden, as in a packet.
QString withoutWhoAnswered(const QString& text, const QList<AiProvider>& known);

// The verdict as the user reads it: "Answer A" (and "answer A") becomes the AI's name.
QString verdictWithNames(const QString& verdict, const JudgeMap& map);

// "A = ChatGPT; B = Gemini", the map as a cell keeps it, and back; an unreadable text gives none.
QString judgeMapText(const JudgeMap& map);
JudgeMap judgeMapFromText(const QString& text);

}  // namespace vexa::app
