#include "app/chat/vexa_command.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vexa::app;
using Kind = VexaCommand::Kind;

namespace {

const QString kDidYouMean = QStringLiteral(". Did you mean ");
const QString kHelp = QStringLiteral(". Type \\Help for the command list.");

// What the chat input asks for, line by line of the table: the first line, note mode, the
// command, the quoted search of \show and \tags (none: refused), and the note text or the
// answer to an unknown word.
TEST(VexaCommandTest, ReadsTheChatInput) {
    const auto none = std::nullopt;
    const struct {
        QString input;
        QString line;
        bool noteMode;
        Kind kind;
        std::optional<QString> filter;
        QString text;
    } cases[] = {
        // Not commands: nothing but the first line is read.
        {"", "", false, Kind::none, none, ""},
        {"  \n \t\r\n", "", false, Kind::none, none, ""},
        {"hello \\note", "hello \\note", false, Kind::none, none, ""},
        {"\u00A0 plain\r\n\\tags", "plain", false, Kind::none, none, ""},
        // Blank lines before the command do not matter; the CR of a CR LF is part of the break.
        {"\n  \\TAGS  \r\nplanning", "\\TAGS", false, Kind::tags, "", ""},
        // Quoted search: straight quotes around one phrase, any case of the command.
        {"\\tags \"Plan\"", "\\tags \"Plan\"", false, Kind::tags, "Plan", ""},
        {"\\Tags   \"  road map \"  ", "\\Tags   \"  road map \"", false, Kind::tags, "road map", ""},
        {"\\tags \"   \"", "\\tags \"   \"", false, Kind::tags, "", ""},
        {"\\tags plan", "\\tags plan", false, Kind::tags, none, ""},
        {"\\tags \"plan", "\\tags \"plan", false, Kind::tags, none, ""},
        {"\\tags \"\"", "\\tags \"\"", false, Kind::tags, none, ""},
        {"\\tags \"a\" \"b\"", "\\tags \"a\" \"b\"", false, Kind::tags, none, ""},
        {"\\tags \u201Cplan\u201D", "\\tags \u201Cplan\u201D", false, Kind::tags, none, ""},
        {"\\show \"Milk\"\nmore", "\\show \"Milk\"", false, Kind::show, "Milk", ""},
        {"\\SHOW", "\\SHOW", false, Kind::show, "", ""},
        // Notes: the command's own line after the word and every line below it.
        {"\\note", "\\note", true, Kind::note, none, ""},
        {"\n\\Note  buy milk \nand eggs\n\n", "\\Note  buy milk", true, Kind::note, none,
         "buy milk\nand eggs"},
        {"\\NOTE\n\n  first\n second  ", "\\NOTE", true, Kind::note, none, "first\n second"},
        {"\\note\u00A0spaced", "\\note\u00A0spaced", true, Kind::note, none, "spaced"},
        // Other words run as they are; the rest of the line is not read.
        {"\\view", "\\view", false, Kind::view, none, ""},
        {"\\Attach now", "\\Attach now", false, Kind::attach, none, ""},
        {"\\instruction x", "\\instruction x", false, Kind::instruction, none, ""},
        {"\\HELP", "\\HELP", false, Kind::help, none, ""},
        // Unknown words: the nearest command within two edits, ties to the earlier command.
        {"\\shw", "\\shw", false, Kind::unknown, none,
         "Unknown VexaAI command: \\shw" + kDidYouMean + "\\show?"},
        {"\\Notes are here", "\\Notes are here", false, Kind::unknown, none,
         "Unknown VexaAI command: \\notes" + kDidYouMean + "\\note?"},
        // "\now" is two edits from both \note and \show.
        {"\\now", "\\now", false, Kind::unknown, none,
         "Unknown VexaAI command: \\now" + kDidYouMean + "\\note?"},
        {"\\instrution", "\\instrution", false, Kind::unknown, none,
         "Unknown VexaAI command: \\instrution" + kDidYouMean + "\\instruction?"},
        {"\\notebook", "\\notebook", false, Kind::unknown, none,
         "Unknown VexaAI command: \\notebook" + kHelp},
        {"\\", "\\", false, Kind::unknown, none, "Unknown VexaAI command: \\" + kHelp},
        {"\\ñote", "\\ñote", false, Kind::unknown, none,
         "Unknown VexaAI command: \\ñote" + kDidYouMean + "\\note?"},
    };
    for (const auto& c : cases) {
        const VexaCommand command = VexaCommand::parse(c.input);
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(command.line, c.line);
        EXPECT_EQ(VexaCommand::isNoteMode(c.input), c.noteMode);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.filter, c.filter);
        EXPECT_EQ(c.kind == Kind::unknown ? command.unknownMessage : command.noteText, c.text);
    }
}

// The command word that writing assistance leaves alone, and the words it still looks at.
TEST(VexaCommandTest, FindsTheCommandWordThatOpensTheInput) {
    const struct {
        const char* input;
        std::optional<TextRange> command;
    } cases[] = {
        {"\\help", TextRange{0, 5}},
        {" \n\t \\shw more words", TextRange{4, 8}},
        {"\\", TextRange{0, 1}},
        {"tell me \\note", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VexaCommand::commandWordRange(QString::fromUtf8(c.input)), c.command) << c.input;

    const QString input = QStringLiteral("\\shw more");
    EXPECT_TRUE(VexaCommand::touchesCommandWord(input, {1, 4}));
    EXPECT_FALSE(VexaCommand::touchesCommandWord(input, {5, 9}));
}

}  // namespace
