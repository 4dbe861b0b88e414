#include "app/chat/answer_judge.h"

#include "app/chat/answer_addresses.h"
#include "app/providers/ai_company_directory.h"

#include <QRegularExpression>
#include <QSet>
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

// One name kept out of a packet and what stands in its place.
struct HiddenName {
    QString name;
    QString token;
    bool anyCase = true;  // false for a name that is also an everyday word: hidden as written only
};

const QString kAiToken = QStringLiteral("[AI]");
const QString kCompanyToken = QStringLiteral("[company]");
const QString kAddressToken = QStringLiteral("[address]");

// Names that are also everyday words or terms ("meta tags", "a minimax search", "explainable AI"):
// hidden only as written, or, for the last four, only where an answer introduces itself or its
// maker, or with a version ("GLM-4").
const QStringList& everydayWords() {
    static const QStringList words{
        QStringLiteral("Perplexity"), QStringLiteral("Meta"),    QStringLiteral("Mistral"),
        QStringLiteral("Moonshot"),   QStringLiteral("Cohere"),  QStringLiteral("MiniMax"),
        QStringLiteral("Copilot"),    QStringLiteral("Le Chat"), QStringLiteral("Bard"),
        QStringLiteral("Grok"),       QStringLiteral("xAI"),     QStringLiteral("Command"),
        QStringLiteral("Amazon"),     QStringLiteral("Nova"),    QStringLiteral("GLM")};
    return words;
}
bool onlyInIntroductions(const QString& name) {
    return name == u"Command" || name == u"Amazon" || name == u"Nova" || name == u"GLM";
}

// Names the catalogue does not spell: other common assistants, and the names the AIs and their
// makers go by in their own scripts.
const QList<HiddenName>& otherNames() {
    static const QList<HiddenName> names = [] {
        QList<HiddenName> list;
        for (const char* ai : {"Bard", "Copilot", "Le Chat", "Ernie Bot", "DeepMind Gemini", "豆包",
                               "通义千问", "千问", "深度求索", "腾讯元宝", "智谱清言", "文心一言", "クロード",
                               "ジェミニ", "チャットGPT", "克劳德", "ディープシーク"})
            list << HiddenName{QString::fromUtf8(ai), kAiToken};
        for (const char* maker : {"Google DeepMind", "DeepMind", "Microsoft", "Moonshot", "Zhipu", "字节跳动",
                                  "阿里巴巴", "阿里云", "腾讯", "谷歌", "月之暗面", "智谱", "百度",
                                  "グーグル", "オープンAI", "アンソロピック"})
            list << HiddenName{QString::fromUtf8(maker), kCompanyToken};
        return list;
    }();
    return names;
}

// A company's name as people write it: without "Inc." and the like, each of "A / B" and "A (B)".
QStringList companyNames(const QString& legal) {
    static const QRegularExpression suffix(
        QStringLiteral(R"(,?\s+(?:Inc\.?|LLC|Ltd\.?|Corporation|Holdings)(?=\s|$))"));
    QStringList names;
    QString plain = legal;
    plain.replace(suffix, QString());
    for (const QString& part :
         plain.split(QRegularExpression(QStringLiteral(R"(\s*[/()]\s*)")), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            names << part.trimmed();
    return names;
}

// Every AI and maker the packet keeps out: the user's AIs, the catalogue's, and the others above;
// longest first, so "Meta AI" goes before "Meta". Their chat and company hosts go to `hosts`.
QList<HiddenName> hiddenNames(const QList<AiProvider>& known, QStringList& hosts) {
    QList<HiddenName> names;
    QSet<QString> seen;
    const auto add = [&](const QString& name, const QString& token) {
        const QString trimmed = name.trimmed();
        if (trimmed.size() < 2 || seen.contains(trimmed.toCaseFolded()))
            return;
        seen.insert(trimmed.toCaseFolded());
        names << HiddenName{trimmed, token, !everydayWords().contains(trimmed)};
    };
    const auto addHost = [&](const QString& url) {
        QString host = QUrl(url.trimmed(), QUrl::TolerantMode).host();
        if (host.startsWith(QStringLiteral("www.")))
            host = host.mid(4);
        if (!host.isEmpty() && !hosts.contains(host))
            hosts << host;
    };
    for (const AiProvider& provider : known) {
        add(provider.name, kAiToken);
        for (const QString& company : companyNames(provider.company))
            add(company, kCompanyToken);
        addHost(provider.url);
    }
    for (const AiCompanyEntry& entry : aiCompanyDirectory()) {
        for (const QString& name : companyNames(entry.name))
            add(name, kAiToken);
        add(entry.shortCompany, kCompanyToken);
        for (const QString& company : companyNames(entry.legalName))
            add(company, kCompanyToken);
        addHost(entry.chatUrl);
        addHost(entry.companyUrl);
    }
    for (const HiddenName& other : otherNames())
        add(other.name, other.token);
    std::stable_sort(names.begin(), names.end(),
                     [](const HiddenName& a, const HiddenName& b) { return a.name.size() > b.name.size(); });
    return names;
}

// A name as a pattern: each Latin letter or digit also in its full-width form, and a space, a
// hyphen or nothing where the name's words meet ("ChatGPT", "Chat GPT", "Chat-GPT").
QString namePattern(const HiddenName& hidden) {
    QString pattern;
    const QString& name = hidden.name;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (i > 0 && c.isUpper() && name[i - 1].isLower())
            pattern += QStringLiteral(R"([\s\-]?)");
        if (c.isSpace()) {
            pattern += QStringLiteral(R"([\s\-]*)");
        } else if (c.unicode() < 0x80 && c.isLetterOrNumber()) {
            const auto wide = [](QChar a) {
                return QStringLiteral("\\x{%1}").arg(a.unicode() + 0xFEE0, 0, 16);
            };
            pattern += QStringLiteral("[%1%2").arg(c, wide(c));
            if (hidden.anyCase && c.isLetter())
                pattern += c.isUpper() ? c.toLower() + wide(c.toLower()) : c.toUpper() + wide(c.toUpper());
            pattern += u']';
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    // A name in a script that spaces its words is a name only as a whole word of that kind of
    // letter; text in another script may touch it ("我是Claude"), and a version may follow it ("Claude3").
    const QChar::Script script = name.front().script();
    if (script == QChar::Script_Latin || script == QChar::Script_Greek || script == QChar::Script_Cyrillic ||
        script == QChar::Script_Common)
        pattern = QStringLiteral(R"((?<![\p{Latin}\p{Greek}\p{Cyrillic}\p{Nd}_]))") + pattern +
                  QStringLiteral(R"((?![\p{Latin}\p{Greek}\p{Cyrillic}_]))");
    return pattern;
}

// Addresses on the AIs' and makers' hosts (any of their subdomains too), with or without a scheme,
// whole to where the address ends.
QString withoutAddresses(const QString& text, const QStringList& hosts) {
    if (hosts.isEmpty())
        return text;
    QStringList escaped;
    for (const QString& host : hosts)
        escaped << QRegularExpression::escape(host);
    const QRegularExpression address(
        QStringLiteral(
            R"((?<![A-Za-z0-9.@_\-])(?:https?://)?(?:[A-Za-z0-9\-]+\.)*(?:%1)(?![A-Za-z0-9\-]|\.[A-Za-z0-9]))")
            .arg(escaped.join(u'|')),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype at = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < at)
            continue;
        qsizetype end = m.capturedEnd();
        if (end < text.size() && QStringLiteral("/?#:").contains(text[end]))
            end = std::max(end, addressEnd(text, m.capturedStart()));
        out += text.mid(at, m.capturedStart() - at) + kAddressToken;
        at = end;
    }
    return out + text.mid(at);
}

// A name that follows an introduction: "I am Pi, ...", "My name is Le Chat.", "As Bard, I ...", and
// the maker an answer says made it ("I was trained by Acme Labs").
QString withoutIntroductions(QString text) {
    // One to three words, capitalised (a version may follow); dots and hyphens only inside a word.
    static const QString name = QStringLiteral(
        R"(([A-Z][\p{L}\p{N}+]*(?:[.\-][\p{L}\p{N}+]+)*(?:[ \-][A-Z0-9][\p{L}\p{N}+]*(?:[.\-][\p{L}\p{N}+]+)*){0,2}))");
    static const QRegularExpression introduced(
        QStringLiteral(R"(\b(?:I am|I['’]m|[Mm]y name is|[Cc]all me)\s+)") + name +
            QStringLiteral(
                R"((?=\s*[,.!;:(\x{2014}\x{2013}]|\s+here\b|\s+(?:an?|your)\s+(?:[\w\-]+\s+){0,3}?)"
                R"((?:AI|assistant|model|chatbot)\b|\s+(?:made|created|developed|trained|built)\s+by\b))"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression speakingAs(QStringLiteral(R"(\b[Aa]s\s+)") + name +
                                                   QStringLiteral(R"((?=,\s*I\b))"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression madeBy(
        QStringLiteral(R"(\b(?:made|created|developed|trained|built|designed)\s+by\s+)") + name,
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression firstPerson(QStringLiteral(R"(\b(?:I|I['’]m|me|my)\b)"));
    for (const QRegularExpression* pattern : {&introduced, &speakingAs})
        for (QRegularExpressionMatch m = pattern->match(text); m.hasMatch();
             m = pattern->match(text, m.capturedStart(1) + kAiToken.size()))
            text.replace(m.capturedStart(1), m.capturedLength(1), kAiToken);
    for (QRegularExpressionMatch m = madeBy.match(text); m.hasMatch();) {
        // Only the answer's own maker: the sentence speaks of itself.
        const qsizetype sentence =
            std::max({text.lastIndexOf(u'.', m.capturedStart()), text.lastIndexOf(u'\n', m.capturedStart()),
                      text.lastIndexOf(u'!', m.capturedStart()), qsizetype(-1)});
        const QString before = text.mid(sentence + 1, m.capturedStart() - sentence - 1);
        qsizetype next = m.capturedEnd();
        if (firstPerson.match(before).hasMatch()) {
            text.replace(m.capturedStart(1), m.capturedLength(1), kCompanyToken);
            next = m.capturedStart(1) + kCompanyToken.size();
        }
        m = madeBy.match(text, next);
    }
    return text;
}

// Lines that only sign an answer or say who wrote it ("ChatGPT said:", "— Claude", "Gemini can make
// mistakes, so double-check it"), once its names are hidden: dropped from its start and its end, and
// the sites' disclaimers wherever they are.
QString withoutSignatures(const QString& text) {
    static const QRegularExpression token(QStringLiteral(R"(\[(?:AI|company|address)\])"));
    static const QRegularExpression signWords(
        QStringLiteral(
            R"(^(?:[\s\p{P}\p{S}\d]|said|says|wrote|writes|answer(?:ed|s)?|repl(?:y|ied)|respon(?:se|ded)|by|from|via|)"
            R"(with|powered|generated|written|sent|signed|regards|best|cheers|thanks|thank|you|yours|sincerely|)"
            R"(your|the|assistant|ai|model|bot|chatbot|team)*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression disclaimer(QStringLiteral(R"(\bcan make mistakes\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto signs = [&](const QString& line) {
        if (!token.match(line).hasMatch())
            return false;
        QString rest = line;
        rest.replace(token, QStringLiteral(" "));
        return signWords.match(rest).hasMatch();
    };
    QStringList lines = text.split(u'\n');
    lines.removeIf([&](const QString& line) {
        return token.match(line).hasMatch() && disclaimer.match(line).hasMatch();
    });
    const auto blankOrSigns = [&](const QString& line) { return line.trimmed().isEmpty() || signs(line); };
    while (!lines.isEmpty() && blankOrSigns(lines.first()))
        lines.removeFirst();
    while (!lines.isEmpty() && blankOrSigns(lines.last()))
        lines.removeLast();
    return lines.join(u'\n');
}

// Hides what tells who wrote an answer. Every name is one group of a single pattern, so an answer
// is read once for all of them, however many AIs the user has.
class Scrubber {
public:
    explicit Scrubber(const QList<AiProvider>& known) {
        QStringList alternatives;
        for (const HiddenName& hidden : hiddenNames(known, m_hosts)) {
            if (onlyInIntroductions(hidden.name))
                continue;
            alternatives << QStringLiteral("(%1%2)").arg(hidden.anyCase ? QStringLiteral("(?i)") : QString(),
                                                         namePattern(hidden));
            m_tokens << hidden.token;
        }
        m_names = QRegularExpression(alternatives.join(u'|'), QRegularExpression::UseUnicodePropertiesOption);
    }

    QString operator()(const QString& text) const {
        // Addresses first: a name inside one ("claude.ai/chat/…") goes with the whole address.
        QString out = withoutNames(withoutAddresses(text, m_hosts));
        // Model families named by version alone ("GPT-4o", "GLM-4.5", "Command R+").
        static const QRegularExpression versioned(QStringLiteral(
            R"(\b(?:(?:GPT|GLM)[\s\-]?\d+(?:\.\d+)*[a-z]?|Command[\s\-](?:R\+?|A)(?![\w+])))"));
        out.replace(versioned, kAiToken);
        // A model's name after its AI's tells as much as the AI's ("[AI] 3.5 Sonnet").
        static const QRegularExpression model(QStringLiteral(
            R"(\[AI\](?:[\s\-]*(?:\d+(?:\.\d+)*[a-z]?|Sonnet|Opus|Haiku|Pro|Flash|Ultra|Nano|Turbo|mini|)"
            R"(Max|Plus|Instant|Thinking|R\+?|V\d+)\b)+)"));
        out.replace(model, kAiToken);
        return withoutSignatures(withoutIntroductions(out));
    }

private:
    QString withoutNames(const QString& text) const {
        if (m_tokens.isEmpty())
            return text;
        QString out;
        qsizetype at = 0;
        for (auto it = m_names.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            qsizetype group = 1;
            while (group < m_tokens.size() && m.capturedStart(int(group)) < 0)
                ++group;
            out += text.mid(at, m.capturedStart() - at) + m_tokens[group - 1];
            at = m.capturedEnd();
        }
        return out + text.mid(at);
    }

    QStringList m_hosts;
    QRegularExpression m_names;
    QStringList m_tokens;  // group n's stands in m_tokens[n - 1]
};

}  // namespace

namespace {

struct Answered {
    const JudgedAnswer* answer;
    QString scrubbed;
};

// The packet of answers in the order given, lettered in that order.
JudgePacket packetInOrder(const QString& head, const QList<Answered>& answered) {
    JudgePacket packet;
    QStringList parts{head};
    for (qsizetype i = 0; i < answered.size(); ++i) {
        const QString letter = letterFor(int(i));
        packet.map << JudgeLetter{letter, answered[i].answer->provider.name};
        parts << QStringLiteral("Answer %1:\n").arg(letter) + answered[i].scrubbed;
    }
    packet.text = parts.join(QStringLiteral("\n\n"));
    return packet;
}

// The head of a packet (rubric, prompt, who answered) and its answers, scrubbed, in an order drawn
// from `random`.
QString packetHead(const QString& rubric, const QString& prompt, const QList<JudgedAnswer>& answers,
                   const QList<AiProvider>& known, QRandomGenerator& random, QList<Answered>& answered,
                   bool askForVerdictLine) {
    QStringList others;
    for (const JudgedAnswer& answer : answers) {
        if (answer.outcome == AnswerOutcome::Answered && !answer.text.trimmed().isEmpty())
            answered << Answered{&answer, {}};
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
    QStringList parts;
    if (!rubric.trimmed().isEmpty())
        parts << rubric.trimmed();
    if (askForVerdictLine)
        parts << verdictLineRequest();
    if (!prompt.trimmed().isEmpty())
        parts << QStringLiteral("Prompt:\n") + prompt;
    parts << QStringLiteral(
                 "%1 of %2 AIs answered. Their answers follow as Answer A, Answer B and so on, in no "
                 "particular order.")
                 .arg(answered.size())
                 .arg(answers.size());
    if (!others.isEmpty())
        parts << QStringLiteral("Not answered: %1.").arg(others.join(QStringLiteral("; ")));
    const Scrubber scrubbed(known);
    for (Answered& entry : answered)
        entry.scrubbed = scrubbed(entry.answer->text);
    return parts.join(QStringLiteral("\n\n"));
}

}  // namespace

JudgePacket composeJudgePacket(const QString& rubric, const QString& prompt,
                               const QList<JudgedAnswer>& answers, const QList<AiProvider>& known,
                               QRandomGenerator& random) {
    QList<Answered> answered;
    const QString head = packetHead(rubric, prompt, answers, known, random, answered, false);
    return packetInOrder(head, answered);
}

QString withoutWhoAnswered(const QString& text, const QList<AiProvider>& known) {
    return Scrubber(known)(text);
}

QString verdictLineRequest() {
    return QStringLiteral(
        "End your reply with one line in exactly this form, with the answers' letters: \"Best: B; ranking: "
        "B > A > C\" (best first; write \"=\" between answers you rank equal).");
}

JudgeRound composeJudgeRound(const QString& rubric, const QString& prompt, const QList<JudgedAnswer>& answers,
                             const QList<AiProvider>& known, QRandomGenerator& random, bool oneConversation) {
    QList<Answered> answered;
    const QString head = packetHead(rubric, prompt, answers, known, random, answered, true);
    JudgeRound round;
    round.oneConversation = oneConversation;
    round.first = packetInOrder(head, answered);
    // Each answer one place on: every answer stands somewhere else, and two swap.
    if (answered.size() > 1)
        answered.prepend(answered.takeLast());
    round.second = packetInOrder(head, answered);
    round.secondPrompt =
        oneConversation
            ? QStringLiteral("Here are the same answers again, in another order and under other letters. "
                             "Judge them afresh, on their merits alone.\n\n") +
                  round.second.text
            : round.second.text;
    for (const Answered& entry : std::as_const(answered))
        round.lengths << std::pair{entry.answer->provider.name, entry.scrubbed.size()};
    std::sort(round.lengths.begin(), round.lengths.end());
    return round;
}

std::optional<JudgeRanking> readVerdictLine(const QString& verdict, const JudgeMap& map) {
    static const QRegularExpression line(
        QStringLiteral(
            R"(\bbest\s*:\s*(?:answer\s+)?([A-Za-z]{1,3})\s*(?:[;,.]\s*ranking\s*:\s*(.+?))?\s*\.?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression letterToken(QStringLiteral(R"(^(?:answer\s+)?([A-Z]{1,3})$)"),
                                                QRegularExpression::CaseInsensitiveOption);
    QStringList lines = verdict.split(u'\n');
    for (qsizetype k = lines.size() - 1; k >= 0; --k) {
        QString plain = lines[k];
        // Emphasis and quotes a judge may dress the line in.
        plain.remove(QRegularExpression(QStringLiteral(R"([*_`"\x{201C}\x{201D}])")));
        const QRegularExpressionMatch m = line.match(plain.trimmed());
        if (!m.hasMatch())
            continue;
        const auto nameOf = [&map](const QString& letter) -> std::optional<QString> {
            for (const JudgeLetter& entry : map)
                if (entry.letter == letter)
                    return entry.aiName;
            return std::nullopt;
        };
        const QString best = m.captured(1).toUpper();
        if (!nameOf(best))
            return std::nullopt;
        JudgeRanking ranking;
        QSet<QString> seen;
        if (m.captured(2).isEmpty()) {
            // With two answers the best says the whole order.
            if (map.size() != 2)
                return std::nullopt;
            for (const JudgeLetter& entry : map)
                ranking.insert(entry.letter == best ? 0 : ranking.size(), QStringList{entry.aiName});
            return ranking;
        }
        for (const QString& tierText : m.captured(2).split(u'>')) {
            QStringList tier;
            for (const QString& token : tierText.split(u'=')) {
                const QRegularExpressionMatch t = letterToken.match(token.trimmed());
                const std::optional<QString> name =
                    t.hasMatch() ? nameOf(t.captured(1).toUpper()) : std::nullopt;
                if (!name || seen.contains(*name))
                    return std::nullopt;
                seen.insert(*name);
                tier << *name;
            }
            ranking << tier;
        }
        if (seen.size() != map.size() || !ranking.first().contains(*nameOf(best)))
            return std::nullopt;
        return ranking;
    }
    return std::nullopt;
}

KeptVerdict agreedVerdict(const std::optional<JudgeRanking>& first,
                          const std::optional<JudgeRanking>& second) {
    if (!first || !second)
        return {KeptVerdict::Kind::NotRead, {}};
    if (*first == *second)
        return {KeptVerdict::Kind::Ranking, *first};
    if (first->first().size() == 1 && first->first() == second->first())
        return {KeptVerdict::Kind::Best, {first->first()}};
    return {KeptVerdict::Kind::Contested, {}};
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
