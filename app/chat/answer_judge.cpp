#include "app/chat/answer_judge.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace vexa::app {

namespace {

// Letters past Z go on as AA, AB... (more AIs than letters is unusual, never wrong).
QString letterFor(int index) {
    QString letter;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letter.prepend(QChar(u'A' + (n - 1) % 26));
    return letter;
}

QString scrubbed(QString text, const QList<AiProvider>& known) {
    for (const AiProvider& provider : known) {
        const QString host = provider.host();
        if (!host.isEmpty()) {
            // The page's address with or without its scheme and path, and its bare host.
            const QString bare = host.startsWith(QStringLiteral("www.")) ? host.mid(4) : host;
            const QRegularExpression address(QStringLiteral(R"((?:https?://)?(?:www\.)?%1(?:/[^\s)\]>"']*)?)")
                                                 .arg(QRegularExpression::escape(bare)),
                                             QRegularExpression::CaseInsensitiveOption);
            text.replace(address, QStringLiteral("[address]"));
        }
        if (!provider.name.trimmed().isEmpty()) {
            const QRegularExpression name(QStringLiteral(R"((?<![\w])%1(?![\w]))")
                                              .arg(QRegularExpression::escape(provider.name.trimmed())),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
            text.replace(name, QStringLiteral("[AI]"));
        }
    }
    return text;
}

}  // namespace

JudgePacket composeJudgePacket(const QString& rubric, const QString& prompt,
                               const QList<JudgedAnswer>& answers, const QList<AiProvider>& known,
                               QRandomGenerator& random) {
    QList<const JudgedAnswer*> answered;
    QStringList others;
    for (const JudgedAnswer& answer : answers) {
        if (answer.outcome == AnswerOutcome::Answered && !answer.text.trimmed().isEmpty())
            answered << &answer;
        else
            others << (answer.outcome == AnswerOutcome::None
                           ? QStringLiteral("No answer yet")
                           : answerOutcomeName(answer.outcome == AnswerOutcome::Answered
                                                   ? AnswerOutcome::NoAnswer
                                                   : answer.outcome));
    }
    // Sorted, so the list tells nothing of which AI ended how.
    others.sort();
    // Fisher-Yates with the injected source, so a test can fix the order.
    for (qsizetype i = answered.size() - 1; i > 0; --i)
        std::swap(answered[i], answered[qsizetype(random.bounded(quint32(i + 1)))]);
    JudgePacket packet;
    QStringList parts;
    if (!rubric.trimmed().isEmpty())
        parts << rubric.trimmed();
    if (!prompt.trimmed().isEmpty())
        parts << QStringLiteral("Prompt:\n") + prompt;
    parts << QStringLiteral(
                 "%1 of %2 AIs answered. Their answers follow as Answer A, Answer B and so on, in no "
                 "particular order.")
                 .arg(answered.size())
                 .arg(answers.size());
    if (!others.isEmpty())
        parts << QStringLiteral("Not answered: %1.").arg(others.join(QStringLiteral("; ")));
    for (qsizetype i = 0; i < answered.size(); ++i) {
        const QString letter = letterFor(int(i));
        packet.map << JudgeLetter{letter, answered[i]->provider.name};
        parts << QStringLiteral("Answer %1:\n").arg(letter) + scrubbed(answered[i]->text, known);
    }
    packet.text = parts.join(QStringLiteral("\n\n"));
    return packet;
}

QString verdictWithNames(const QString& verdict, const JudgeMap& map) {
    QString shown = verdict;
    // Longest letters first, so "Answer AA" is not read as "Answer A" then "A".
    JudgeMap order = map;
    std::sort(order.begin(), order.end(),
              [](const JudgeLetter& a, const JudgeLetter& b) { return a.letter.size() > b.letter.size(); });
    for (const JudgeLetter& entry : order) {
        const QRegularExpression mention(QStringLiteral(R"(\b[Aa]nswer %1\b)").arg(entry.letter));
        shown.replace(mention, entry.aiName);
    }
    return shown;
}

QString judgeMapText(const JudgeMap& map) {
    QStringList entries;
    for (const JudgeLetter& entry : map)
        entries << entry.letter + QStringLiteral(" = ") + entry.aiName;
    return entries.join(QStringLiteral("; "));
}

JudgeMap judgeMapFromText(const QString& text) {
    JudgeMap map;
    static const QRegularExpression entry(QStringLiteral(R"(^\s*([A-Z]{1,3}) = (.+?)\s*$)"));
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = entry.match(part);
        if (!m.hasMatch())
            return {};
        map << JudgeLetter{m.captured(1), m.captured(2)};
    }
    return map;
}

}  // namespace vexa::app
