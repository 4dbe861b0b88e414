#pragma once

#include "app/kit/text_range.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::app {

// The chat input read as a backslash command. Pure text work: what the input asks for is
// decided here, what that does is the commands controller's business.
struct VexaCommand {
    enum class Kind { none, note, show, tags, view, attach, instruction, help, unknown };

    // The command words in the order that also settles ties between suggestions.
    static inline const QStringList kWords{QStringLiteral("\\note"),   QStringLiteral("\\show"),
                                           QStringLiteral("\\tags"),   QStringLiteral("\\view"),
                                           QStringLiteral("\\attach"), QStringLiteral("\\instruction"),
                                           QStringLiteral("\\help")};

    QString line;  // the first non-blank line of the input, trimmed
    QString word;  // its first word in lower case
    Kind kind = Kind::none;
    // \show and \tags: the quoted search ("" lists everything); none when the line is not
    // the command alone or the command and one straight-quoted phrase.
    std::optional<QString> filter;
    // \note: the note's text; "" when there is nothing after the command.
    QString noteText;
    // Anything else that begins with a backslash: what the user is told.
    QString unknownMessage;

    bool isCommand() const { return kind != Kind::none; }

    // Reads the whole chat input as typed.
    static VexaCommand parse(const QString& input);

    // The first line (split at LF, a CR before it belongs to the break) that is not blank,
    // trimmed; "" when there is none.
    static QString firstCommand(const QString& input);
    // The line's first white-space-separated word, lower-cased.
    static QString firstWord(const QString& line);
    // The input is a note being written: its first line's first word is \note.
    static bool isNoteMode(const QString& input) { return firstWord(firstCommand(input)) == kWords[0]; }
    // The search of "<command>" or "<command> "<phrase>"": none for anything else, "" without
    // a phrase, else the phrase trimmed. The command word is matched in any case.
    static std::optional<QString> quotedFilter(const QString& line, const QString& commandWord);
    // Levenshtein distance in UTF-16 units, every edit costing 1.
    static int editDistance(const QString& a, const QString& b);
    // The answer to a word that is no command, with the nearest command when it is close.
    static QString unknownCommandMessage(const QString& word);
    // The command word that opens the input (its backslash and the letters up to the next white
    // space, on the first non-blank line); none when the input does not begin with a backslash.
    // Writing assistance leaves it alone: it is an instruction to us, not prose.
    static std::optional<TextRange> commandWordRange(const QString& input);
    // Whether the range shares a character with that command word.
    static bool touchesCommandWord(const QString& input, TextRange range);
    // The \note command's text: what follows the command on its line and the lines after it.
    static QString noteCommandText(const QString& input);
};

}  // namespace vexa::app
