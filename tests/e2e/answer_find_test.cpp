// The search over every project as a user meets it in the real program: `vexa_ai --find` typed in a
// terminal without a display, and the Chat Center's search on a desktop, opening a hit of another
// project.
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/e2e/chat_center_program.h"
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
                 const QString& text, const QDateTime& at, const QString& prompt = QStringLiteral("prompt")) {
    QDir().mkpath(folder + QStringLiteral("/VexaAI"));
    const ExcelRepository::Target target{folder + QStringLiteral("/VexaAI/Bridge.xlsx"), project, at};
    ExcelRepository::saveSessionTo(target, {}, QStringLiteral("s"), QString(),
                                   {ConversationTurn(prompt, ai, QString(), {.threadNumber = turn})});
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

// On a desktop: Ctrl+Shift+F in the Chat Center of one project, a word typed key by key, Enter on the
// hit found in another project; the Chat Center then shows that project and the turn's prompt.
TEST(AnswerFind, AHitOfAnotherProjectOpensItsTurnInTheChatCenter) {
    using namespace vexa::test;
    namespace platform = vexa::platform;
    TestHome home;
    const QString root = home.path() + QStringLiteral("/projects");
    const QString garden = root + QStringLiteral("/Garden");
    const QString kitchen = root + QStringLiteral("/Kitchen");
    const QDateTime at(QDate(2025, 4, 2), QTime(9, 30));
    givenAnswer(garden, QStringLiteral("Garden"), 3, QStringLiteral("Claude"),
                QStringLiteral("Tomatoes need a sunny corner."), at);
    givenAnswer(kitchen, QStringLiteral("Kitchen"), 1, QStringLiteral("Claude"),
                QStringLiteral("Soup of the day."), at);
    givenAnswer(kitchen, QStringLiteral("Kitchen"), 7, QStringLiteral("Claude"),
                QStringLiteral("Grill the zucchini in thin slices."), at.addDays(1),
                QStringLiteral("How do I cook summer squash"));
    AppPreferences::resetForTesting();
    VexaHomeService service;
    service.setHomePath(garden, QStringLiteral("Garden"), false);
    service.saveProjectRootPath(root);
    AiProviderStore().setSelectedProviderNames({QStringLiteral("Claude")});
    AppPreferences::resetForTesting();

    RealBrowserDesktop real(TestBrowser::Chromium);
    bool skip = false;
    if (const QString problem = real.start(skip); !problem.isEmpty()) {
        if (skip)
            GTEST_SKIP() << problem.toStdString();
        FAIL() << problem.toStdString();
    }
    ChatCenterProgram program(real, programEnvironment(real), home.path() + QStringLiteral("/vexa_ai.log"));
    QString problem;
    ASSERT_TRUE(program.start(problem, QStringLiteral("Claude"))) << problem.toStdString();
    const auto projectShown = [&](const QString& folder) {
        const platform::ElementPtr label =
            program.element(platform::AutomationCondition::nameContains(QStringLiteral("Proj Dir: ")));
        return label && label->name().value_or(QString()).endsWith(QDir::toNativeSeparators(folder));
    };
    ASSERT_TRUE(waitUntil([&] { return projectShown(garden); }, kDeadlineMs))
        << program.logTail().toStdString();

    // The shortcut reaches the window that has the keyboard: the program's, put in front.
    ASSERT_TRUE(real.bringToFront(program.window));
    platform::linux_backend::XTestInput keys(real.xvfb.display());
    keys.sendKeys(platform::chordEvents({platform::Key::Control, platform::Key::Shift, platform::Key('F')}));
    const auto info = real.windows().windowInfo(program.window);
    ASSERT_TRUE(info);
    platform::WindowId dialog = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (dialog =
                        shownWindowOf(real.windows(), info->processId, QStringLiteral("Search all chats")));
        },
        kDeadlineMs))
        << "the search did not open" << program.logTail().toStdString();
    const auto inDialog = [&](const platform::AutomationCondition& condition) -> platform::ElementPtr {
        const auto frame = real.platform().automation.elementFromWindow(dialog);
        const auto found =
            frame.ok() ? frame.value->findFirst(condition) : decltype(frame.value->findFirst(condition)){};
        return found.ok() ? found.value : nullptr;
    };
    const auto fieldText = [&] {
        const platform::ElementPtr field = inDialog(
            platform::AutomationCondition::nameEquals(QStringLiteral("Search every prompt and answer")));
        return field ? field->value().value_or(QString()) : QString();
    };
    // Key by key, each once the one before shows in the field, as a user types and looks.
    const QString word = QStringLiteral("zucchini");
    for (qsizetype i = 0; i < word.size(); ++i) {
        ASSERT_TRUE(keys.typeText(word.mid(i, 1)));
        ASSERT_TRUE(waitUntil([&] { return fieldText() == word.left(i + 1); }, kDeadlineMs))
            << fieldText().toStdString();
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return inDialog(platform::AutomationCondition::allOf(
                       {platform::AutomationCondition::nameContains(QStringLiteral("Kitchen")),
                        platform::AutomationCondition::nameContains(
                            QStringLiteral("Grill the zucchini"))})) != nullptr;
        },
        kDeadlineMs))
        << "the hit of Kitchen did not show";
    keys.sendKeys(platform::chordEvents({platform::Key::Return}));

    // The Chat Center built for Kitchen shows its folder and turn 7's prompt.
    EXPECT_TRUE(waitUntil([&] { return projectShown(kitchen); }, kDeadlineMs))
        << program.logTail().toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return program.text(kInputName) == QStringLiteral("How do I cook summer squash"); },
                  kDeadlineMs))
        << "the chat input shows: " << program.text(kInputName).toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            return program.text(QStringLiteral("Answer from Claude")).contains(QStringLiteral("zucchini"));
        },
        kDeadlineMs))
        << "the answer shows: " << program.text(QStringLiteral("Answer from Claude")).toStdString();
}

}  // namespace
