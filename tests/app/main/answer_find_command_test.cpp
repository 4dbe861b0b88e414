#include "app/main/answer_find_command.h"

#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/support/terminal_command.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <cstdio>

using namespace vexa::app;

namespace {

using FindRun = vexa::test::TerminalRun;

FindRun find(const QStringList& arguments) {
    return vexa::test::runInTerminal(
        [&](std::FILE* out, std::FILE* err) { return runAnswerFind(arguments, out, err); });
}

// Two projects with answers of different AIs, days and outcomes, the first project current.
class AnswerFindCommand : public ::testing::Test {
protected:
    AnswerFindCommand() {
        const QDateTime at(QDate(2025, 4, 2), QTime(9, 30));
        givenAnswer("Garden", 3, "Claude", "Tomatoes need a sunny\tcorner.", at, AnswerOutcome::Answered);
        givenAnswer("Kitchen", 7, "ChatGPT", "Slice the \"tomatoes\" thinly.", at.addDays(3),
                    AnswerOutcome::UsageLimit);
        givenAnswer("Kitchen", 8, "Claude", "Tomatoes, basil and salt.", at.addDays(5),
                    AnswerOutcome::Answered);
        VexaHomeService service;
        service.setHomePath(folder("Garden"), QStringLiteral("Garden"), false);
        service.saveProjectRootPath(root());
    }
    QString root() const { return m_home.path() + QStringLiteral("/projects"); }
    QString folder(const QString& project) const { return root() + u'/' + project; }
    void givenAnswer(const QString& project, qint64 turn, const QString& ai, const QString& text,
                     const QDateTime& at, AnswerOutcome outcome) {
        QDir().mkpath(folder(project) + QStringLiteral("/VexaAI"));
        const ExcelRepository::Target target{folder(project) + QStringLiteral("/VexaAI/Bridge.xlsx"), project,
                                             at};
        ExcelRepository::saveSessionTo(
            target, {}, QStringLiteral("s"), QString(),
            {ConversationTurn(QStringLiteral("prompt"), ai, QString(), {.threadNumber = turn})});
        TurnAnswer answer;
        answer.threadNumber = turn;
        answer.provider = ai;
        answer.text = text;
        answer.outcome = outcome;
        answer.readAt = at;
        ExcelRepository::saveAnswerTo(target, answer);
    }
    // "<project>#<turn>" of each line, in order (the first two tab-separated fields' neighbours).
    static QStringList turns(const FindRun& run) {
        QStringList found;
        for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            found.append(fields.value(0) + u'#' + fields.value(2));
        }
        return found;
    }

    vexa::test::TestHome m_home;
};

// What a script reads: one JSON object a line, which python3's json takes as it is.
TEST_F(AnswerFindCommand, JsonLinesAreReadByPython) {
    const FindRun run = find({QStringLiteral("--json"), QStringLiteral("tomatoes")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys\n"
                                 "for line in sys.stdin:\n"
                                 "    o = json.loads(line)\n"
                                 "    print('|'.join([o['project'], o['date'], str(o['turn']), o['ai'], "
                                 "o['outcome'], o['snippet'], o['workbook'].replace(sys.argv[1], '~')]))\n"),
                  root()});
    ASSERT_TRUE(python.waitForStarted());
    python.write(run.out.toUtf8());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // A snippet is one line: the tab kept in the answer is a space in it.
    EXPECT_EQ(
        QString::fromUtf8(python.readAllStandardOutput()).toStdString(),
        QStringList({
                        "Kitchen|2025-04-07T09:30:00|8|Claude|Answered|Tomatoes, basil and "
                        "salt.|~/Kitchen/VexaAI/Bridge.xlsx",
                        "Kitchen|2025-04-05T09:30:00|7|ChatGPT|Usage limit|Slice the \"tomatoes\" thinly.|"
                        "~/Kitchen/VexaAI/Bridge.xlsx",
                        "Garden|2025-04-02T09:30:00|3|Claude|Answered|Tomatoes need a sunny corner.|"
                        "~/Garden/VexaAI/Bridge.xlsx\n",
                    })
            .join(u'\n')
            .toStdString());
}

TEST_F(AnswerFindCommand, OptionsNarrowTheHits) {
    const struct {
        QStringList arguments;
        QStringList turns;
    } cases[] = {
        {{"tomatoes"}, {"Kitchen#8", "Kitchen#7", "Garden#3"}},
        {{"--limit", "2", "tomatoes"}, {"Kitchen#8", "Kitchen#7"}},
        {{"--project", "Garden", "tomatoes"}, {"Garden#3"}},
        {{"--ai", "chatgpt", "tomatoes"}, {"Kitchen#7"}},
        {{"--since", "2025-04-05", "tomatoes"}, {"Kitchen#8", "Kitchen#7"}},
        {{"--ai", "Claude", "--since", "2025-04-03", "--", "tomatoes"}, {"Kitchen#8"}},
        {{"tomat"}, {}},  // words as written: no prefix
        {{"tomat*"}, {"Kitchen#8", "Kitchen#7", "Garden#3"}},
    };
    for (const auto& c : cases) {
        const FindRun run = find(c.arguments);
        EXPECT_EQ(run.code, 0) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(turns(run), c.turns) << c.arguments.join(u' ').toStdString();
    }
}

// Arguments that make no sense are named, with where the options are listed, and nothing is searched.
TEST_F(AnswerFindCommand, WrongArgumentsAreSaidAndHelpListsTheOptions) {
    const struct {
        QStringList arguments;
        const char* said;
    } cases[] = {
        {{"--limit", "many", "x"}, "--limit takes a number of hits, 1 or more."},
        {{"--limit", "0", "x"}, "--limit takes a number of hits, 1 or more."},
        {{"--since", "2025-13-01", "x"}, "--since takes a day as YYYY-MM-DD, such as 2025-04-02."},
        {{"x", "--ai"}, "--ai needs a value."},
        {{"--colour", "x"}, "--colour is not an option of --find."},
    };
    for (const auto& c : cases) {
        const FindRun run = find(c.arguments);
        EXPECT_EQ(run.code, 2) << c.said;
        EXPECT_EQ(run.out, QString()) << c.said;
        EXPECT_EQ(run.err, QString::fromUtf8(c.said) + " vexa_ai --find --help lists the options.\n");
    }
    const FindRun help = find({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, kAnswerFindHelp);
    for (const char* option : {"--limit N", "--project NAME", "--ai NAME", "--since DATE", "--json"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(option))) << option;
    const FindRun nothing = find({});
    EXPECT_EQ(nothing.code, 2);
    EXPECT_EQ(nothing.err, kAnswerFindHelp);
}

}  // namespace
