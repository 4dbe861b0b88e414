// `vexa_ai --find` as a user types it in a terminal: the real program, no display.
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using namespace vexa::app;

namespace {

struct FindRun {
    int exitCode = -1;
    QString out;
    QString err;
};

FindRun find(const QStringList& words) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VEXA_AI_BINARY), QStringList{QStringLiteral("--find")} + words);
    program.waitForFinished(60000);
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}

void givenAnswer(const QString& folder, const QString& project, qint64 turn, const QString& ai,
                 const QString& text, const QDateTime& at) {
    QDir().mkpath(folder + QStringLiteral("/VexaAI"));
    const ExcelRepository::Target target{folder + QStringLiteral("/VexaAI/Bridge.xlsx"), project, at};
    ExcelRepository::saveSessionTo(
        target, {}, QStringLiteral("s"), QString(),
        {ConversationTurn(QStringLiteral("prompt"), ai, QString(), {.threadNumber = turn})});
    TurnAnswer answer;
    answer.threadNumber = turn;
    answer.provider = ai;
    answer.text = text;
    ExcelRepository::saveAnswerTo(target, answer);
}

TEST(AnswerFind, PrintsOneHitALineFromEveryProjectWithoutADisplay) {
    vexa::test::TestHome home;
    const QString root = home.path() + QStringLiteral("/projects");
    const QDateTime at(QDate(2025, 4, 2), QTime(9, 30));
    givenAnswer(root + QStringLiteral("/Garden"), QStringLiteral("Garden"), 3, QStringLiteral("Claude"),
                QStringLiteral("Tomatoes need a sunny café\tcorner."), at);
    givenAnswer(root + QStringLiteral("/Kitchen"), QStringLiteral("Kitchen"), 7, QStringLiteral("ChatGPT"),
                QStringLiteral("Slice the tomatoes thinly."), at.addDays(1));
    VexaHomeService service;
    service.setHomePath(root + QStringLiteral("/Garden"), QStringLiteral("Garden"), false);
    service.saveProjectRootPath(root);

    const FindRun hits = find({QStringLiteral("TOMATOES")});
    EXPECT_EQ(hits.exitCode, 0) << hits.err.toStdString();
    const QStringList lines = hits.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << hits.out.toStdString();
    // Equal relevance: the newer first. Fields are tab-separated; a tab in the text is a space.
    EXPECT_EQ(lines[0], QStringLiteral("Kitchen\t2025-04-03\t7\tChatGPT\tSlice the tomatoes thinly."));
    EXPECT_EQ(lines[1], QStringLiteral("Garden\t2025-04-02\t3\tClaude\tTomatoes need a sunny café corner."));

    EXPECT_EQ(find({QStringLiteral("cafe"), QStringLiteral("sunny")}).out.count(u'\n'), 1);
    const FindRun none = find({QStringLiteral("cucumber"), QStringLiteral("(")});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, QString());
}

}  // namespace
