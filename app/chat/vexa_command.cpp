#include "app/chat/vexa_command.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace vexa::app {

namespace {

// The lines of the input; a CR before an LF belongs to the break.
QStringList inputLines(const QString& input) {
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    return input.split(lineBreak);
}

}  // namespace

QString VexaCommand::firstCommand(const QString& input) {
    for (const QString& line : inputLines(input)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

QString VexaCommand::firstWord(const QString& line) {
    // Asked on every refresh of the screen: a scan, not a pattern.
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    qsizetype end = start;
    while (end < line.size() && !line.at(end).isSpace())
        ++end;
    return line.mid(start, end - start).toLower();
}

std::optional<TextRange> VexaCommand::commandWordRange(const QString& input) {
    // Blank lines and the first line's leading blanks are all white space: skipping it lands on
    // the first non-blank line's first character.
    qsizetype start = 0;
    while (start < input.size() && input.at(start).isSpace())
        ++start;
    if (start == input.size() || input.at(start) != u'\\')
        return std::nullopt;
    qsizetype end = start + 1;
    while (end < input.size() && !input.at(end).isSpace())
        ++end;
    return TextRange{int(start), int(end)};
}

bool VexaCommand::touchesCommandWord(const QString& input, TextRange range) {
    const std::optional<TextRange> command = commandWordRange(input);
    return command && range.start < command->end && range.end > command->start;
}

std::optional<QString> VexaCommand::quotedFilter(const QString& line, const QString& commandWord) {
    const QRegularExpression form(
        QStringLiteral("^%1(?:\\s+\"([^\"]+)\")?\\s*$").arg(QRegularExpression::escape(commandWord)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(line.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).trimmed();
}

int VexaCommand::editDistance(const QString& a, const QString& b) {
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

QString VexaCommand::unknownCommandMessage(const QString& word) {
    QString nearest;
    int best = -1;
    for (const QString& command : kWords) {
        const int distance = editDistance(word, command);
        if (best < 0 || distance < best) {
            best = distance;
            nearest = command;
        }
    }
    const QString start = QStringLiteral("Unknown VexaAI command: %1. ").arg(word);
    return best <= 2 ? start + QStringLiteral("Did you mean %1?").arg(nearest)
                     : start + QStringLiteral("Type \\Help for the command list.");
}

QString VexaCommand::noteCommandText(const QString& input) {
    static const QRegularExpression command(QStringLiteral("^\\\\note\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = inputLines(input);
    const auto first = std::find_if(lines.cbegin(), lines.cend(),
                                    [](const QString& line) { return !line.trimmed().isEmpty(); });
    if (first == lines.cend())
        return QString();
    const QString head = first->trimmed().remove(command).trimmed();
    const QString rest = QStringList(first + 1, lines.cend()).join(u'\n').trimmed();
    QStringList parts;
    for (const QString& part : {head, rest})
        if (!part.isEmpty())
            parts << part;
    return parts.join(u'\n').trimmed();
}

VexaCommand VexaCommand::parse(const QString& input) {
    VexaCommand command;
    command.line = firstCommand(input);
    if (!command.line.startsWith(u'\\'))
        return command;
    command.word = firstWord(command.line);
    static const Kind kinds[] = {Kind::note,   Kind::show,        Kind::tags, Kind::view,
                                 Kind::attach, Kind::instruction, Kind::help};
    const qsizetype known = kWords.indexOf(command.word);
    command.kind = known < 0 ? Kind::unknown : kinds[known];
    switch (command.kind) {
    case Kind::note:
        command.noteText = noteCommandText(input);
        break;
    case Kind::show:
    case Kind::tags:
        command.filter = quotedFilter(command.line, command.word);
        break;
    case Kind::unknown:
        command.unknownMessage = unknownCommandMessage(command.word);
        break;
    default:
        break;
    }
    return command;
}

}  // namespace vexa::app
