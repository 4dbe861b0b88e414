#include "app/chat/chat_answers_controller.h"
#include "app/chat/chat_answers_view.h"
#include "app/chat/spoken_notice.h"
#include "app/kit/answer_texts.h"
#include "app/kit/app_language.h"
#include "app/kit/service_error.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "office/zip_package.h"
#include "platform/linux/xtest_input.h"
#include "platform/shared_file.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/a11y_session.h"
#include "tests/support/child_run.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// glib's headers use `signals` as a member name; Qt defines it as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <functional>
#include <memory>

namespace vexa::test {
namespace {

using namespace std::chrono_literals;
using app::AnswerState;

// What each AI's page shows now, as the fake runner reads it; a test changes it between ticks.
struct Page {
    bool windowThere = true;  // false: the state look finds no verified window
    bool readable = true;     // false: the answer read refuses the page
    bool responding = false;
    QString text;
    QString why = QStringLiteral("The window is gone.");
    bool hidden = false;          // its tab is not shown: a state look cannot be made, a read shows it
    bool inUse = false;           // the user has its browser window in front: a hidden tab is not shown
    bool readableHidden = false;  // its tab is not shown, and the browser lets it be read as it is
    bool covered = false;         // its window is covered whole and its browser stopped updating the page
    app::PageSign sign = app::PageSign::None;  // what the page shows besides an answer
    QString signText{};
    QString openingNotice{};  // a message of its own that opens the text, the answer after it
    bool promptFound = true;
    QList<app::AnswerSource> sources{};  // the links its answer shows
    QString address{};                   // where the read finds the page; the AI's own chat when empty
};

struct Pages {
    QHash<QString, Page> byAi;
    int stateLooks = 0;
    int answerReads = 0;
    QHash<QString, int> readsOf;
    QHash<QString, int> statesOf;             // state looks, per AI
    QHash<QString, QList<qint64>> readTimes;  // per AI, when each read that showed its hidden tab was made
    QList<qint64> readsAsked;                 // when each read the user asked for was made
    bool windowGone = false;                  // the browser window is closed
    std::chrono::milliseconds lookTakes{0};   // how long a state look waits for the runner
    QList<app::TurnAnswer> saved;
    int saveAttempts = 0;
    int refusals = 0;  // how many saves in a row the workbook refuses
    QString refusal = QStringLiteral("Bridge.xlsx is locked.");
    QHash<qint64, QList<app::TurnAnswer>> kept;  // what the workbook keeps per turn
    QStringList opened;                          // addresses handed to the user's browser
    QList<std::pair<qint64, QList<std::pair<QString, QString>>>> votes;  // votes kept, by turn
    bool browserOpens = true;  // false: the user's browser does not take them
};

QCoro::Task<app::AiResponseState> stateNow(app::AiResponseState state) { co_return state; }
QCoro::Task<app::AiResponseState> stateAfter(platform::Clock& clock, std::chrono::milliseconds wait,
                                             app::AiResponseState state) {
    QCoro::Task<> waiting = clock.delay(wait);
    co_await waiting;
    co_return state;
}
QCoro::Task<bool> openedNow(bool opened) { co_return opened; }
QCoro::Task<app::WindowPlace> placeNow(app::WindowPlace place) { co_return place; }
QCoro::Task<> savedNow(std::shared_ptr<Pages> pages, app::TurnAnswer answer) {
    ++pages->saveAttempts;
    if (pages->refusals > 0) {
        --pages->refusals;
        throw app::ServiceError(pages->refusal);
    }
    pages->saved.append(answer);
    co_return;
}

// The workbook answers a second after it is asked, as a worker would.
QCoro::Task<QList<app::TurnAnswer>> keptLater(platform::Clock& clock, std::shared_ptr<Pages> pages,
                                              qint64 turn) {
    QCoro::Task<> reading = clock.delay(1s);
    co_await reading;
    co_return pages->kept.value(turn);
}

// One read of the page; `asked`: the user's, which shows a hidden tab even in the window in front.
QCoro::Task<app::AiAnswerRead> readOf(std::shared_ptr<Pages> pages, platform::Clock& clock,
                                      app::AnswerTarget target, bool asked) {
    ++pages->answerReads;
    ++pages->readsOf[target.provider.name];
    Page page = pages->byAi.value(target.provider.name);
    if (pages->windowGone)
        page.windowThere = false;
    if (page.windowThere && page.hidden && page.inUse && !asked)
        co_return app::AiAnswerRead{
            .detail = QStringLiteral("Not looked at yet"), .hidden = true, .later = true};
    if (asked)
        pages->readsAsked.append(clock.elapsedMs());
    else if (page.hidden)
        pages->readTimes[target.provider.name].append(clock.elapsedMs());
    if (page.windowThere && page.covered)
        co_return app::AiAnswerRead{.detail = QStringLiteral("Not looked at yet: covered"), .covered = true};
    const bool seen = page.windowThere && page.readable;
    const QString address = page.address.isEmpty() ? QStringLiteral("https://") + target.provider.host() +
                                                         QStringLiteral("/c/7?m=1#end")
                                                   : page.address;
    co_return app::AiAnswerRead{.observed = seen,
                                .responding = seen && page.responding,
                                .text = seen ? page.text : QString(),
                                .detail = seen && page.promptFound ? QString() : page.why,
                                .hidden = page.hidden || page.readableHidden,
                                .promptFound = seen && page.promptFound,
                                .sign = page.sign,
                                .signText = page.signText,
                                .openingNotice = seen ? page.openingNotice : QString(),
                                .address = seen ? address : QString(),
                                .sources = seen ? page.sources : QList<app::AnswerSource>()};
}

app::ChatAnswersEnvironment fakeRunner(const std::shared_ptr<Pages>& pages, platform::Clock& clock) {
    app::ChatAnswersEnvironment e;
    e.readState = [pages, &clock](app::AnswerTarget target) {
        ++pages->stateLooks;
        ++pages->statesOf[target.provider.name];
        Page page = pages->byAi.value(target.provider.name);
        if (pages->windowGone)
            page.windowThere = false;
        if (page.windowThere && page.hidden)
            return stateNow({.detail = QStringLiteral("Not looked at yet"), .hidden = true, .later = true});
        if (page.windowThere && page.covered)
            return stateNow({.detail = QStringLiteral("Not looked at yet: covered"), .covered = true});
        return stateAfter(clock, pages->lookTakes,
                          {.observed = page.windowThere,
                           .responding = page.windowThere && page.responding,
                           .detail = page.windowThere ? QString() : page.why,
                           .hidden = page.readableHidden,
                           .offHost = !page.windowThere && page.sign == app::PageSign::OffHost});
    };
    e.readAnswer = [pages, &clock](app::AnswerTarget target) {
        return readOf(pages, clock, std::move(target), false);
    };
    e.readAnswerNow = [pages, &clock](app::AnswerTarget target) {
        return readOf(pages, clock, std::move(target), true);
    };
    // The window system's answer: in front while a page of it is in use.
    e.windowPlace = [pages](qint64) {
        const bool inFront = std::any_of(pages->byAi.cbegin(), pages->byAi.cend(),
                                         [](const Page& page) { return page.hidden && page.inUse; });
        return placeNow(pages->windowGone ? app::WindowPlace::Gone
                        : inFront         ? app::WindowPlace::InFront
                                          : app::WindowPlace::Behind);
    };
    e.openAddress = [pages](QString address) {
        pages->opened.append(address);
        return openedNow(pages->browserOpens);
    };
    e.saveAnswer = [pages](app::AnswerBridge, app::TurnAnswer answer) {
        return savedNow(pages, std::move(answer));
    };
    e.readKept = [pages, &clock](qint64 turn) { return keptLater(clock, pages, turn); };
    e.saveVote = [pages](app::AnswerBridge, qint64 turn, QList<std::pair<QString, QString>> votes) {
        pages->votes.append({turn, votes});
        return []() -> QCoro::Task<> { co_return; }();
    };
    return e;
}

// What a screen reader hears of ChatAnswersTest::playThreeOutcomes, line by line. A usage limit is
// named once a second look at the quiet page still shows it, so it comes after the sign-in page.
QStringList heardOfThreeOutcomes() {
    return {QStringLiteral("Sending to ChatGPT, Gemini, Claude"), QStringLiteral("Claude: Not logged in"),
            QStringLiteral("ChatGPT: Usage limit"),
            QStringLiteral("Gemini: Done All AIs have ended: 1 of 3 answered.")};
}

class ChatAnswersTest : public ::testing::Test {
protected:
    // AIs of turn 7 (or another), delivered now, their pages quiet and empty.
    void givenSendTo(const QStringList& names, qint64 turn = 7, app::AnswerBridge bridge = {}) {
        answers.follow(targetsOf(names, turn, std::move(bridge)));
    }
    QList<app::AnswerTarget> targetsOf(const QStringList& names, qint64 turn, app::AnswerBridge bridge) {
        QList<app::AnswerTarget> targets;
        for (const QString& name : names) {
            pages->byAi.insert(name, Page{});
            targets.append({.provider = provider(name),
                            .windowHandle = 42,
                            .prompt = QStringLiteral("Compare A and B"),
                            .threadNumber = turn,
                            .tag = QStringLiteral("Compare"),
                            .deliveredAt = context.clock().now(),
                            .bridge = bridge});
        }
        return targets;
    }
    static app::AiProvider provider(const QString& name) {
        for (const app::AiProvider& p : app::AiProvider::builtInProviders())
            if (p.name == name)
                return p;
        return app::AiProvider::builtInProviders().first();
    }
    // Looks still waiting on the clock end once the screen is gone.
    void TearDown() override {
        answers.dispose();
        context.manualClock.advance(10s);
    }
    // The view under a text field in one window, as the Chat Center has its input above it.
    struct InputAndView {
        std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
        QPlainTextEdit* input = new QPlainTextEdit(window.get());
        app::ChatAnswersView* view = nullptr;
    };
    InputAndView inputAndView() {
        InputAndView made;
        made.view = new app::ChatAnswersView(answers, made.window.get());
        auto* layout = new QVBoxLayout(made.window.get());
        layout->addWidget(made.input);
        layout->addWidget(made.view);
        made.window->resize(1400, 700);
        return made;
    }
    const app::AnswerColumn& column(int k) const { return answers.columns().at(k); }
    QString note(int k) const { return app::answerNoteText(column(k).note); }
    void tick(std::chrono::milliseconds step) { context.manualClock.advance(step); }

    // A send to three AIs as a screen-reader user meets it: ChatGPT at its usage limit, Claude
    // signed out, and Gemini writing its answer word by word, the user typing in `input` meanwhile,
    // until it is done.
    // `afterStep` runs after each step, where a listener on the accessibility bus may catch up.
    void playThreeOutcomes(
        QLineEdit* input, const std::function<void()>& afterStep = [] {}) {
        const QStringList ais{QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")};
        answers.noteSendStarting(ais);
        afterStep();
        givenSendTo(ais);
        afterStep();
        pages->byAi[QStringLiteral("ChatGPT")].sign = app::PageSign::UsageLimit;
        pages->byAi[QStringLiteral("Claude")].sign = app::PageSign::SignIn;
        QString written;
        for (int word = 0; word < 6; ++word) {
            written += QStringLiteral("word%1 ").arg(word);
            pages->byAi[QStringLiteral("Gemini")].responding = true;
            pages->byAi[QStringLiteral("Gemini")].text = written;
            QTest::keyClick(input, Qt::Key_A);
            tick(app::ChatAnswersController::kTextSoFarLook);
            afterStep();
        }
        ASSERT_EQ(column(1).state, AnswerState::Answering);
        pages->byAi[QStringLiteral("Gemini")].responding = false;
        for (int k = 0; k < 10 && column(1).state != AnswerState::Done; ++k) {
            tick(1s);
            afterStep();
        }
        ASSERT_EQ(column(1).state, AnswerState::Done);
        tick(app::ChatAnswersController::kSettle * 3);
        afterStep();
    }

    FakeChatCenterContext context;
    std::shared_ptr<Pages> pages = std::make_shared<Pages>();
    app::ChatAnswersController answers{context, fakeRunner(pages, context.manualClock)};
};

TEST_F(ChatAnswersTest, FollowsEachAnswerFromItsStartToItsEndAndKeepsItWithTheTurn) {
    using Controller = app::ChatAnswersController;
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")});
    EXPECT_EQ(column(0).state, AnswerState::Waiting);

    pages->byAi[QStringLiteral("ChatGPT")].responding = true;
    tick(1s);
    EXPECT_EQ(column(0).state, AnswerState::Answering);
    EXPECT_EQ(column(0).msToStart(), 1000);
    const auto looksAt = [this] {
        return pages->statesOf.value(QStringLiteral("ChatGPT")) +
               pages->readsOf.value(QStringLiteral("ChatGPT"));
    };
    const int looks = looksAt();
    tick(5s);
    EXPECT_LE(looksAt() - looks, 5)
        << "while a shown page writes a short answer, a read takes the place of a state look, never more";

    pages->byAi[QStringLiteral("ChatGPT")] = Page{.text = QStringLiteral("def f():\n    return 1")};
    tick(1s);
    EXPECT_EQ(column(0).state, AnswerState::Answering) << "one quiet read is not done";
    tick(Controller::kSettle);
    EXPECT_EQ(column(0).state, AnswerState::Done);
    EXPECT_EQ(column(0).msToEnd(), 7000);
    EXPECT_EQ(column(0).text, QStringLiteral("def f():\n    return 1"));

    // Gemini's page shows no answering control: its answer is seen by its text, done when it stays.
    pages->byAi[QStringLiteral("Gemini")].text = QStringLiteral("Short.");
    tick(Controller::kSettle * 2);
    EXPECT_EQ(column(1).state, AnswerState::Done);
    EXPECT_EQ(app::answerTimesText(column(0)), QStringLiteral("Start: 1.0 s   End: 7.0 s"));
    EXPECT_EQ(app::answerTimesText(column(1)), QStringLiteral("Start: 12.0 s   End: 12.0 s"));

    ASSERT_EQ(pages->saved.size(), 2);
    EXPECT_EQ(pages->saved.at(0).threadNumber, 7);
    EXPECT_EQ(pages->saved.at(0).tag, QStringLiteral("Compare"));
    EXPECT_EQ(pages->saved.at(0).provider, QStringLiteral("ChatGPT"));
    EXPECT_EQ(pages->saved.at(0).startedAt, column(0).startedAt);
    EXPECT_EQ(pages->saved.at(0).endedAt, column(0).endedAt);
    EXPECT_EQ(pages->saved.at(1).text, QStringLiteral("Short."));

    const int lastLooks = pages->stateLooks;
    tick(10min);
    EXPECT_EQ(pages->stateLooks, lastLooks) << "a column done is no longer looked at";
}

// A look that waits behind the runner's other work does not put the next one back: looks start a
// look interval apart, so the change is seen as soon as it would be with quick looks.
TEST_F(ChatAnswersTest, LooksThatTakeLongKeepTheirInterval) {
    pages->lookTakes = 600ms;
    givenSendTo({QStringLiteral("ChatGPT")});
    // Long enough that the page is asked by state looks while it writes.
    pages->byAi[QStringLiteral("ChatGPT")] =
        Page{.responding = true, .text = QString(app::ChatAnswersController::kShortAnswer + 1, u'w')};
    tick(1s);
    const int looks = pages->stateLooks;
    for (int k = 0; k < 100; ++k)
        tick(100ms);
    EXPECT_EQ(pages->stateLooks - looks, 10);
    pages->lookTakes = 1500ms;
    const int slowLooks = pages->stateLooks;
    for (int k = 0; k < 100; ++k)
        tick(100ms);
    EXPECT_EQ(pages->stateLooks - slowLooks, 5) << "never closer than half an interval after a look";
}

// The send that delivers a judge's packet makes its column a verdict: kept with its letters'
// map, and the answers it judged stay at hand for another judge.
TEST_F(ChatAnswersTest, AJudgesAnswerIsKeptWithItsMapAndTheJudgedAnswersStayAtHand) {
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")});
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Four.");
    pages->byAi[QStringLiteral("Gemini")].text = QStringLiteral("4");
    tick(app::ChatAnswersController::kSettle * 2);
    const QList<app::AnswerColumn> judged = answers.judgedAnswers();
    ASSERT_EQ(judged.size(), 2);
    const app::JudgePacket packet{
        QStringLiteral("Rank them.\n\nAnswer A:\n4\n\nAnswer B:\nFour."),
        {{QStringLiteral("A"), QStringLiteral("Gemini")}, {QStringLiteral("B"), QStringLiteral("ChatGPT")}}};
    answers.noteJudgeRound({.first = packet, .second = packet, .secondPrompt = packet.text, .lengths = {}},
                           judged, false);
    QList<app::AnswerTarget> judge = targetsOf({QStringLiteral("Claude")}, 8, {});
    judge[0].prompt = QStringLiteral("My note\n\n") + packet.text;
    answers.follow(judge);
    pages->byAi[QStringLiteral("Claude")].text = QStringLiteral("Answer B is complete.");
    tick(app::ChatAnswersController::kSettle * 2);
    ASSERT_EQ(answers.columns().size(), 1);
    EXPECT_EQ(column(0).target.judgeMap, packet.map);
    ASSERT_EQ(pages->saved.size(), 3);
    EXPECT_EQ(pages->saved.at(2).provider, QStringLiteral("Claude"));
    EXPECT_EQ(pages->saved.at(2).judgeMap, QStringLiteral("A = Gemini; B = ChatGPT"));
    EXPECT_EQ(answers.judgedAnswers().size(), 2) << "another judge is handed the same answers";
    EXPECT_EQ(answers.judgedAnswers().at(1).text, QStringLiteral("4"));

    // The view names the verdict and puts the names back.
    app::ChatAnswersView view(answers);
    const QStringList texts = [&] {
        QStringList out;
        for (const QLabel* label : view.findChildren<QLabel*>())
            out << label->text();
        return out;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Verdict \u2014 Claude")));
    EXPECT_TRUE(texts.filter(QStringLiteral("A = Gemini; B = ChatGPT")).size() == 1);
    ASSERT_NE(view.findChild<QPlainTextEdit*>(), nullptr);
    EXPECT_EQ(view.findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("ChatGPT is complete."));

    // Reopened from the workbook, the verdict still knows its letters.
    app::TurnAnswer kept = pages->saved.at(2);
    kept.threadNumber = 9;
    answers.showTurn(9, {kept});
    ASSERT_EQ(answers.columns().size(), 1);
    EXPECT_EQ(column(0).target.judgeMap, packet.map);
}

// What a judge would be handed now.
QList<app::JudgedAnswer> judgedNow(const app::ChatAnswersController& answers) {
    QList<app::JudgedAnswer> judged;
    for (const app::AnswerColumn& answered : answers.judgedAnswers())
        judged << app::JudgedAnswer{answered.target.provider, answered.text};
    return judged;
}

// A scripted judge's verdict line: the AIs best first, written with the letters of `map`.
QString verdictLine(const app::JudgeMap& map, const QStringList& bestFirst) {
    QStringList letters;
    for (const QString& ai : bestFirst)
        for (const app::JudgeLetter& entry : map)
            if (entry.aiName == ai)
                letters << entry.letter;
    return QStringLiteral("Best: %1; ranking: %2").arg(letters.first(), letters.join(QStringLiteral(" > ")));
}

// "Judge in..." asks twice: the first verdict kept, the judge asked again with the second order
// where the setting says, and the second verdict's row keeps what both agree on, or "Contested",
// or "Not read" for a judge that refuses, writes another language, names a letter it was not
// given or names the AIs. Nothing is ever an error.
TEST_F(ChatAnswersTest, AJudgeIsAskedInBothOrdersAndOnlyWhatBothSayIsKept) {
    const QString gemini = QStringLiteral("Gemini"), chatgpt = QStringLiteral("ChatGPT");
    using Script = std::function<QString(const app::JudgeMap&)>;
    const auto byMerit = [&](const app::JudgeMap& map) {
        return QStringLiteral("Gemini's is exact.\n") + verdictLine(map, {gemini, chatgpt});
    };
    const auto firstPlace = [&](const app::JudgeMap& map) {
        return verdictLine(map, {map.first().aiName, map.last().aiName});
    };
    const struct {
        const char* name;
        Script first, second;
        bool oneConversation;
        QString kept;
    } cases[] = {
        {"agreeing", byMerit, byMerit, false, QStringLiteral("Gemini > ChatGPT")},
        {"first place each time", firstPlace, firstPlace, true, QStringLiteral("Contested")},
        {"refusal", [](const app::JudgeMap&) { return QStringLiteral("I can't rank other assistants."); },
         byMerit, false, QStringLiteral("Not read")},
        {"another language", byMerit,
         [](const app::JudgeMap&) { return QStringLiteral("Mejor: A; clasificación: A > B"); }, false,
         QStringLiteral("Not read")},
        {"a letter not given", byMerit,
         [](const app::JudgeMap&) { return QStringLiteral("Best: C; ranking: C > A > B"); }, false,
         QStringLiteral("Not read")},
        {"the AIs named", byMerit,
         [](const app::JudgeMap&) { return QStringLiteral("Best: Gemini; ranking: Gemini > ChatGPT"); },
         false, QStringLiteral("Not read")},
    };
    qint64 turn = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pages->saved.clear();
        givenSendTo({chatgpt, gemini}, ++turn);
        pages->byAi[chatgpt].text = QStringLiteral("Four, I think.");
        pages->byAi[gemini].text = QStringLiteral("2 + 2 = 4");
        tick(app::ChatAnswersController::kSettle * 2);
        const QList<app::JudgedAnswer> judgedAnswers = judgedNow(answers);
        QRandomGenerator random{quint32(turn)};
        const app::JudgeRound round =
            app::composeJudgeRound(QStringLiteral("Rank them."), {}, judgedAnswers,
                                   app::AiProvider::builtInProviders(), random, c.oneConversation);
        answers.noteJudgeRound(round, answers.judgedAnswers(), false);
        QList<app::AnswerTarget> asked;
        const QMetaObject::Connection listening =
            QObject::connect(&answers, &app::ChatAnswersController::askAgainRequested,
                             [&asked](const QList<app::AnswerTarget>& targets) { asked << targets; });
        QList<app::AnswerTarget> judge = targetsOf({QStringLiteral("Claude")}, ++turn, {});
        judge[0].prompt = round.first.text;
        answers.follow(judge);
        pages->byAi[QStringLiteral("Claude")].text = c.first(round.first.map);
        tick(app::ChatAnswersController::kSettle * 2);
        QObject::disconnect(listening);

        // The second order goes to the judge's start page, or after the first verdict when asked so.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].prompt, round.secondPrompt);
        EXPECT_EQ(asked[0].conversation, c.oneConversation ? QStringLiteral("https://claude.ai/c/7?m=1#end")
                                                           : provider(QStringLiteral("Claude")).url);
        // The send delivers it and hands the judge's column over, as a re-send does.
        app::AnswerTarget delivered = judge[0];
        delivered.prompt = asked[0].prompt;
        delivered.conversation = asked[0].conversation;
        answers.replaceColumns({delivered});
        EXPECT_EQ(column(0).target.judgeOrder, 2);
        EXPECT_EQ(column(0).target.judgeMap, round.second.map);
        pages->byAi[QStringLiteral("Claude")].text = c.second(round.second.map);
        tick(app::ChatAnswersController::kSettle * 2);

        ASSERT_EQ(pages->saved.size(), 4);
        const app::TurnAnswer& first = pages->saved.at(2);
        const app::TurnAnswer& second = pages->saved.at(3);
        EXPECT_EQ(first.attempt, 1);
        EXPECT_EQ(second.attempt, 2);
        EXPECT_TRUE(first.keptVerdict.isEmpty());
        EXPECT_EQ(second.keptVerdict, c.kept);
        EXPECT_EQ(second.judgedLengths, QStringLiteral("ChatGPT = 14; Gemini = 9"));
        EXPECT_EQ(column(0).keptVerdict, c.kept);
        EXPECT_EQ(answers.judgedAnswers().size(), 2);
    }
}

// A judge that answered too is allowed: a mark in its row and a warning beside its verdict; both
// orders' outcome shows with the verdict.
TEST_F(ChatAnswersTest, AJudgeThatAnsweredTooIsMarkedAndWarnedOf) {
    const QString gemini = QStringLiteral("Gemini"), claude = QStringLiteral("Claude");
    givenSendTo({gemini, claude});
    pages->byAi[gemini].text = QStringLiteral("4");
    pages->byAi[claude].text = QStringLiteral("Four.");
    tick(app::ChatAnswersController::kSettle * 2);
    const QList<app::JudgedAnswer> judgedAnswers = judgedNow(answers);
    QRandomGenerator random(3);
    const app::JudgeRound round = app::composeJudgeRound({}, {}, judgedAnswers, {}, random, false);
    answers.noteJudgeRound(round, answers.judgedAnswers(), true);
    QList<app::AnswerTarget> judge = targetsOf({claude}, 8, {});
    judge[0].prompt = round.first.text;
    answers.follow(judge);
    pages->byAi[claude].text = verdictLine(round.first.map, {claude, gemini});
    tick(app::ChatAnswersController::kSettle * 2);
    app::AnswerTarget delivered = judge[0];
    delivered.prompt = round.secondPrompt;
    answers.replaceColumns({delivered});
    pages->byAi[claude].text = verdictLine(round.second.map, {claude, gemini});
    tick(app::ChatAnswersController::kSettle * 2);
    ASSERT_EQ(pages->saved.size(), 4);
    EXPECT_TRUE(pages->saved.at(2).judgeAnswered);
    EXPECT_TRUE(pages->saved.at(3).judgeAnswered);
    EXPECT_EQ(pages->saved.at(3).keptVerdict, QStringLiteral("Claude > Gemini"));
    EXPECT_EQ(pages->saved.at(3).verdict, QStringLiteral("Claude > Gemini"));

    app::ChatAnswersView view(answers);
    QString notes;
    for (const QLabel* label : view.findChildren<QLabel*>())
        notes += label->text() + u'\n';
    EXPECT_TRUE(notes.contains(QStringLiteral("Claude also answered: it judged its own answer")))
        << notes.toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("Both orders agree: Claude > Gemini")));
    EXPECT_TRUE(notes.contains(QStringLiteral("Order 2 of 2")));

    // Reopened from the workbook, the verdict still says what both orders kept.
    app::TurnAnswer kept = pages->saved.at(3);
    kept.threadNumber = 9;
    answers.showTurn(9, {kept});
    ASSERT_EQ(answers.columns().size(), 1);
    EXPECT_EQ(column(0).keptVerdict, QStringLiteral("Claude > Gemini"));
    EXPECT_TRUE(column(0).target.judgeAnswered);
}

// A vote on a turn where one AI failed: kept for the answered ones, shown with the turn's columns.
TEST_F(ChatAnswersTest, AVoteIsKeptWithTheTurnEvenWhereAnAiFailed) {
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")}, 12);
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Four.");
    pages->byAi[QStringLiteral("Gemini")].text = QStringLiteral("4");
    pages->byAi[QStringLiteral("Claude")].sign = app::PageSign::UsageLimit;
    tick(app::ChatAnswersController::kSettle * 3);
    const QList<std::pair<QString, QString>> votes{{QStringLiteral("ChatGPT"), QStringLiteral("Lost")},
                                                   {QStringLiteral("Gemini"), QStringLiteral("Won")}};
    answers.vote(votes);
    tick(1s);
    ASSERT_EQ(pages->votes.size(), 1);
    EXPECT_EQ(pages->votes[0].first, 12);
    EXPECT_EQ(pages->votes[0].second, votes);
    EXPECT_EQ(column(0).vote, QStringLiteral("Lost"));
    EXPECT_EQ(column(1).vote, QStringLiteral("Won"));
    EXPECT_TRUE(column(2).vote.isEmpty());
}

// How a page writes its answer over time, and what the column makes of it. Seconds after the
// delivery; the page is looked at every second on the injected clock.
struct Writing {
    const char* name;
    std::function<void(int second, Page&)> page;
    int seconds;  // how long the test follows
    AnswerState state;
    QString text;
    QString times;
    std::chrono::minutes bound = std::chrono::minutes(5);
};

QString wordsUpTo(int count) {
    QStringList words;
    for (int k = 1; k <= count; ++k)
        words << QStringLiteral("w%1").arg(k);
    return words.join(u' ');
}

TEST_F(ChatAnswersTest, DoneOnlyWhenThePageShowsNoAnsweringControlAndItsTextStays) {
    const Writing cases[] = {
        // Stop shown throughout a 10 s pause in the middle: not done at the pause.
        {"pause mid-answer",
         [](int t, Page& p) {
             p.responding = t >= 2 && t < 40;
             p.text = wordsUpTo(std::clamp(t - 2, 0, 13) + std::clamp(t - 25, 0, 15));
         },
         60, AnswerState::Done, wordsUpTo(28), QStringLiteral("Start: 2.0 s   End: 40.0 s")},
        // A page whose control is not known writes a word a second: done only once its text stays.
        {"no known answering control", [](int t, Page& p) { p.text = wordsUpTo(std::clamp(t - 1, 0, 30)); },
         60, AnswerState::Done, wordsUpTo(30), QStringLiteral("Start: 3.0 s   End: 33.0 s")},
        // Ten minutes of writing on the injected clock, within a longer bound.
        {"10-minute answer",
         [](int t, Page& p) {
             p.responding = t >= 1 && t < 600;
             p.text = wordsUpTo(std::clamp(t, 0, 600) / 10);
         },
         620, AnswerState::Done, wordsUpTo(60), QStringLiteral("Start: 1.0 s   End: 10 min 00 s"),
         std::chrono::minutes(15)},
        // Over before the first look: its times are only bounds.
        {"over before it was seen", [](int, Page& p) { p.text = QStringLiteral("Quick."); }, 10,
         AnswerState::Done, QStringLiteral("Quick."),
         QStringLiteral("Start: \u2264 0.0 s   End: \u2264 0.0 s")},
        // The window could not be looked at for a while: looked at again, never "Not read".
        {"window away for 20 s",
         [](int t, Page& p) {
             p.windowThere = t < 3 || t > 23;
             p.responding = t >= 1 && t < 15;
             p.text = wordsUpTo(std::clamp(t, 0, 15));
         },
         40, AnswerState::Done, wordsUpTo(15), QStringLiteral("Start: 1.0 s   End: \u2264 24.0 s")},
        // Stop stays 6 s after the last word (a page whose timers a browser slows in a background
        // tab): a read made meanwhile that had the whole text ends the answer, not the quiet look. A
        // shown page writing a short answer is read at each look, so that read is the next look.
        {"answering control left up after the last word",
         [](int t, Page& p) {
             p.responding = t >= 2 && t < 18;
             p.text = wordsUpTo(std::clamp(t - 2, 0, 10));
         },
         40, AnswerState::Done, wordsUpTo(10), QStringLiteral("Start: 2.0 s   End: 12.0 s")},
        // A hidden tab the browser lets be read as it is: looked at every 2 s, its times within 2 s.
        {"hidden, readable as it is",
         [](int t, Page& p) {
             p.readableHidden = true;
             p.responding = t >= 3 && t < 21;
             p.text = wordsUpTo(std::clamp(t - 3, 0, 18));
         },
         40, AnswerState::Done, wordsUpTo(18), QStringLiteral("Start: 4.0 s   End: 22.0 s")},
        // A hidden tab that must be shown to be read, in a window the user is not in: within 5 s.
        {"hidden, shown for each read",
         [](int t, Page& p) {
             p.hidden = true;
             p.responding = t >= 3 && t < 21;
             p.text = wordsUpTo(std::clamp(t - 3, 0, 18));
         },
         50, AnswerState::Done, wordsUpTo(18), QStringLiteral("Start: 4.0 s   End: 24.0 s")},
    };
    for (const Writing& c : cases) {
        SCOPED_TRACE(c.name);
        app::ChatAnswersEnvironment runner = fakeRunner(pages, context.manualClock);
        runner.bound = c.bound;
        app::ChatAnswersController follower{context, runner};
        const QList<app::AnswerTarget> targets = targetsOf({QStringLiteral("ChatGPT")}, 7, {});
        Page& page = pages->byAi[QStringLiteral("ChatGPT")];
        c.page(0, page);
        follower.follow(targets);
        for (int t = 1; t <= c.seconds; ++t) {
            c.page(t, page);
            tick(1s);
            if (follower.columns().at(0).state == AnswerState::Done) {
                EXPECT_EQ(follower.columns().at(0).text, c.text) << "done at " << t << " s";
            }
        }
        const app::AnswerColumn& done = follower.columns().at(0);
        EXPECT_EQ(done.state, c.state);
        EXPECT_EQ(done.text, c.text);
        EXPECT_EQ(app::answerTimesText(done), c.times);
        follower.dispose();
        tick(10s);
    }
}

// A send to several AIs goes on after the first took the prompt: that AI's page is looked at meanwhile
// (state looks only), so its start and an end before the send's are the page's own, not the moment
// the send ended.
TEST_F(ChatAnswersTest, AnAisStartIsSeenWhileTheSendGoesOnToTheOthers) {
    const QList<app::AnswerTarget> targets =
        targetsOf({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")}, 7, {});
    context.values.flags.isSending = true;
    answers.watchStart(targets.at(0));
    tick(2s);
    pages->byAi[QStringLiteral("ChatGPT")].responding = true;  // the page begins at +2.5 s
    tick(1500ms);
    const int reads = pages->answerReads;
    tick(10s);  // the send goes on to Gemini
    EXPECT_EQ(pages->answerReads, reads) << "nothing is read or shown while the send goes on";
    context.values.flags.isSending = false;
    answers.follow(targets);
    tick(1s);
    EXPECT_EQ(column(0).state, AnswerState::Answering);
    EXPECT_EQ(app::answerTimesText(column(0)), QStringLiteral("Start: 3.0 s   End: \u2014"));
    EXPECT_FALSE(column(1).startedAt);
}

TEST_F(ChatAnswersTest, AShortAnswerThatEndsWhileTheSendGoesOnKeepsItsOwnEnd) {
    const QList<app::AnswerTarget> targets =
        targetsOf({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")}, 7, {});
    context.values.flags.isSending = true;
    answers.watchStart(targets.at(0));
    Page& page = pages->byAi[QStringLiteral("ChatGPT")];
    page.responding = true;
    tick(1500ms);
    page = Page{.text = QStringLiteral("Quick.")};  // done at +1.5 s
    tick(500ms);
    const int looks = pages->stateLooks;
    tick(20s);  // the send goes on to Gemini
    EXPECT_EQ(pages->stateLooks, looks) << "a page seen ending is not looked at again during the send";
    context.values.flags.isSending = false;
    answers.follow(targets);
    for (int k = 0; k < 10 && column(0).state != AnswerState::Done; ++k)
        tick(1s);
    EXPECT_EQ(column(0).state, AnswerState::Done);
    EXPECT_EQ(app::answerTimesText(column(0)), QStringLiteral("Start: 1.0 s   End: 2.0 s"));
}

// A tab its window does not show is looked at by reads that show it: seldom, and never while the
// user works in that browser window, however long; its answer is read soon after they leave it.
TEST_F(ChatAnswersTest, AHiddenTabInTheWindowInFrontWaitsPastTheBoundAndIsReadSoonAfterTheUserLeaves) {
    using Controller = app::ChatAnswersController;
    const QList<app::AnswerTarget> targets =
        targetsOf({QStringLiteral("Gemini"), QStringLiteral("Claude")}, 7, {});
    Page& gemini = pages->byAi[QStringLiteral("Gemini")];
    Page& claude = pages->byAi[QStringLiteral("Claude")];
    for (Page* page : {&gemini, &claude})
        *page = Page{.responding = true, .text = QStringLiteral("So far"), .hidden = true, .inUse = true};
    answers.follow(targets);
    tick(30s);
    EXPECT_TRUE(pages->readTimes.isEmpty()) << "no tab shown in the window the user works in";
    EXPECT_EQ(note(0), QStringLiteral("Gemini answered in a hidden tab: it is read when you leave that "
                                      "browser window"));
    EXPECT_EQ(note(1), QStringLiteral("Claude answered in a hidden tab: it is read when you leave that "
                                      "browser window"));

    // Both pages end while the user works on, long past the bound: nothing is given up, nor shown.
    gemini = Page{.text = QStringLiteral("So far, and the end."), .hidden = true, .inUse = true};
    claude = Page{.text = QStringLiteral("Claude's whole answer."), .hidden = true, .inUse = true};
    const int looks = pages->stateLooks + pages->answerReads;
    tick(20min);
    EXPECT_TRUE(pages->readTimes.isEmpty());
    EXPECT_LE(pages->stateLooks + pages->answerReads - looks, 2 * 2 * (20 * 60 / 15 + 1))
        << "while the user is in the window, the pages are asked only now and then";
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(column(k).state, AnswerState::Waiting);
        EXPECT_EQ(column(k).note.kind, app::AnswerNote::Kind::HiddenInFront);
    }
    EXPECT_TRUE(pages->saved.isEmpty());

    // The user leaves the window: each answer is read within 5 s, and done and kept soon after.
    gemini.inUse = claude.inUse = false;
    const qint64 left = context.manualClock.elapsedMs();
    for (int t = 0; t < 60 && (column(0).state != AnswerState::Done || column(1).state != AnswerState::Done);
         ++t)
        tick(1s);
    for (const QString& ai : {QStringLiteral("Gemini"), QStringLiteral("Claude")}) {
        SCOPED_TRACE(ai.toStdString());
        const QList<qint64> reads = pages->readTimes.value(ai);
        ASSERT_GE(reads.size(), 2);
        EXPECT_LE(reads.first() - left, 5000);
        for (qsizetype k = 1; k < reads.size(); ++k)
            EXPECT_GE(reads.at(k) - reads.at(k - 1), Controller::kHiddenLook.count()) << "seldom";
    }
    EXPECT_EQ(column(0).text, QStringLiteral("So far, and the end."));
    EXPECT_EQ(column(1).text, QStringLiteral("Claude's whole answer."));
    ASSERT_EQ(pages->saved.size(), 2);
    for (const app::TurnAnswer& kept : pages->saved)
        EXPECT_EQ(kept.outcome, app::AnswerOutcome::Answered) << kept.provider.toStdString();
}

// A window of its own that others cover, in a browser that then stops updating its page: the column
// says so and nothing is concluded from the page as it stood when covered, however long, past the
// bound too; once the window shows again the answer is read, done and kept, its end a bound.
TEST_F(ChatAnswersTest, ACoveredWindowWhosePageStandsStillIsSaidAndReadOnceItShows) {
    givenSendTo({QStringLiteral("ChatGPT")});
    Page& page = pages->byAi[QStringLiteral("ChatGPT")];
    page = Page{.responding = true, .text = QStringLiteral("So far")};
    tick(3s);
    EXPECT_EQ(column(0).state, AnswerState::Answering);
    page.covered = true;
    tick(20min);
    EXPECT_EQ(column(0).state, AnswerState::Answering);
    EXPECT_EQ(note(0), QStringLiteral("ChatGPT's browser window is covered by other windows, and the browser "
                                      "does not update a covered window's page: it is read when that window "
                                      "shows again. Started with --disable-backgrounding-occluded-windows, "
                                      "the browser lets VexaAI read it while covered."));
    EXPECT_TRUE(pages->saved.isEmpty()) << "nothing given up at the bound";

    page = Page{.text = QStringLiteral("So far, and the end.")};
    for (int t = 0; t < 20 && column(0).state != AnswerState::Done; ++t)
        tick(1s);
    EXPECT_EQ(column(0).state, AnswerState::Done);
    EXPECT_TRUE(column(0).note.isEmpty());
    EXPECT_EQ(column(0).text, QStringLiteral("So far, and the end."));
    EXPECT_TRUE(column(0).endBounded) << "the end came while no look could see the page";
    ASSERT_EQ(pages->saved.size(), 1);
    EXPECT_EQ(pages->saved.at(0).outcome, app::AnswerOutcome::Answered);
}

// What ends the wait for a hidden tab in the window in front, past the bound: the answer read once
// the user leaves, else what became of the window or the tab, named under the AI whose tab it was.
TEST_F(ChatAnswersTest, TheWaitForAHiddenTabEndsWithTheReadOrWithWhatBecameOfItsWindowOrTab) {
    const struct {
        const char* name;
        std::function<void(Pages&, Page&)> then;
        AnswerState state;
        app::AnswerOutcome outcome;
        int within;  // seconds
    } cases[] = {
        {"the user leaves", [](Pages&, Page& p) { p.inUse = false; }, AnswerState::Done,
         app::AnswerOutcome::Answered, 10},
        {"the window is closed", [](Pages& all, Page&) { all.windowGone = true; }, AnswerState::NotRead,
         app::AnswerOutcome::Unknown, 35},
        {"the tab is closed",
         [](Pages&, Page& p) {
             p.windowThere = false;
             p.sign = app::PageSign::OffHost;
             p.why = QStringLiteral("No tab of the window is on the chat host of Gemini.");
         },
         AnswerState::NotRead, app::AnswerOutcome::PageChanged, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pages->windowGone = false;
        pages->saved.clear();
        app::ChatAnswersController follower{context, fakeRunner(pages, context.manualClock)};
        const QList<app::AnswerTarget> targets = targetsOf({QStringLiteral("Gemini")}, 7, {});
        Page& page = pages->byAi[QStringLiteral("Gemini")];
        page = Page{.text = QStringLiteral("Whole."), .hidden = true, .inUse = true};
        follower.follow(targets);
        tick(6min);
        EXPECT_EQ(follower.columns().at(0).note.kind, app::AnswerNote::Kind::HiddenInFront);
        c.then(*pages, page);
        tick(std::chrono::seconds(c.within));
        const app::AnswerColumn& ended = follower.columns().at(0);
        EXPECT_EQ(ended.state, c.state);
        EXPECT_EQ(ended.outcome, c.outcome);
        ASSERT_EQ(pages->saved.size(), 1);
        EXPECT_EQ(pages->saved.at(0).provider, QStringLiteral("Gemini"));
        EXPECT_EQ(pages->saved.at(0).text,
                  c.state == AnswerState::Done ? QStringLiteral("Whole.") : QString());
        follower.dispose();
        tick(10s);
    }
}

// "Read it now" shows the hidden tab for one read in the window the user has in front; the follow
// then waits again, showing nothing more.
TEST_F(ChatAnswersTest, ReadItNowReadsTheHiddenTabOnceAtTheUsersAsking) {
    const QList<app::AnswerTarget> targets = targetsOf({QStringLiteral("Gemini")}, 7, {});
    pages->byAi[QStringLiteral("Gemini")] =
        Page{.responding = true, .text = QStringLiteral("So far"), .hidden = true, .inUse = true};
    answers.follow(targets);
    tick(3s);
    app::ChatAnswersView view(answers);
    auto* readNow = view.findChild<QPushButton*>(QStringLiteral("chat-answers-column-read-now"));
    ASSERT_NE(readNow, nullptr);
    EXPECT_TRUE(readNow->isVisibleTo(&view));
    EXPECT_EQ(readNow->text(), QStringLiteral("Read it now"));
    readNow->click();
    tick(2s);
    EXPECT_EQ(pages->readsAsked.size(), 1);
    EXPECT_EQ(column(0).text, QStringLiteral("So far"));
    EXPECT_EQ(column(0).state, AnswerState::Answering);
    tick(30s);
    EXPECT_EQ(pages->readsAsked.size(), 1) << "once per click";
    EXPECT_TRUE(pages->readTimes.isEmpty()) << "no other read showed the tab";
    EXPECT_EQ(column(0).note.kind, app::AnswerNote::Kind::HiddenInFront);
    EXPECT_TRUE(readNow->isVisibleTo(&view));
    // In another language the note and the action speak it.
    EXPECT_EQ(app::answerNoteText(column(0).note, QStringLiteral("Español")),
              QStringLiteral("Gemini respondió en una pestaña oculta: se leerá cuando deje esa ventana del "
                             "navegador"));
    EXPECT_EQ(app::answerReadNowText(QStringLiteral("Español")), QStringLiteral("Leerla ahora"));
}

struct BadPage {
    const char* name;
    std::function<void(Page&)> meanwhile;  // what the page does after the delivery
    QString why;                           // the column's note
    app::AnswerOutcome outcome;
    QString detail;           // the outcome's detail, kept with it
    int endsBy = 5 * 60 + 1;  // seconds after the delivery
};

// Each way an AI's part of a turn can end, named in the column and in the row kept for it.
TEST_F(ChatAnswersTest, EachBadPageEndsInANamedOutcomeThatIsKept) {
    using Outcome = app::AnswerOutcome;
    const QString limit = QStringLiteral("Sie haben das Limit erreicht.");
    const BadPage cases[] = {
        {"window gone", [](Page& p) { p.windowThere = false; }, QStringLiteral("The window is gone."),
         Outcome::Unknown, QStringLiteral("The window is gone.")},
        {"host changed",
         [](Page& p) {
             p.windowThere = false;
             p.sign = app::PageSign::OffHost;
             p.why = QStringLiteral("The page is no longer on chatgpt.com.");
         },
         QStringLiteral("The page is no longer on chatgpt.com."), Outcome::PageChanged,
         QStringLiteral("The page is no longer on chatgpt.com.")},
        {"no answer at all",
         [](Page&) {},
         QStringLiteral("No answer within 5 minutes."),
         Outcome::NoAnswer,
         {}},
        {"answers past the bound",
         [](Page& p) { p.responding = true; },
         QStringLiteral(
             "Still answering after 5 minutes. Press \u201CCollect answers\u201D when it has ended."),
         Outcome::StillAnswering,
         {}},
        {"the prompt is not on the page",
         [](Page& p) {
             p.promptFound = false;
             p.why = QStringLiteral("The prompt that was sent is not on the page");
         },
         QStringLiteral("The prompt that was sent is not on the page"), Outcome::Unknown,
         QStringLiteral("The prompt that was sent is not on the page")},
        // Named at the next read (a limit or an error once two reads of the quiet page show it), not
        // at the bound: waiting would not change them.
        {"signed out",
         [](Page& p) {
             p.sign = app::PageSign::SignIn;
             p.signText = QStringLiteral("Log in");
             p.promptFound = false;
         },
         {},
         Outcome::NotLoggedIn,
         QStringLiteral("Log in"),
         5},
        {"a usage limit",
         [limit](Page& p) {
             p.sign = app::PageSign::UsageLimit;
             p.signText = limit;
             p.text = limit;
         },
         {},
         Outcome::UsageLimit,
         limit,
         8},
        {"a site error",
         [](Page& p) {
             p.sign = app::PageSign::SiteError;
             p.signText = QStringLiteral("Something went wrong.");
         },
         {},
         Outcome::SiteError,
         QStringLiteral("Something went wrong."),
         8},
        // A human check may pass: it is named only when it still stands at the bound.
        {"a human check that stays",
         [](Page& p) {
             p.sign = app::PageSign::Verification;
             p.signText = QStringLiteral("Verify you are human");
             p.promptFound = false;
         },
         {},
         Outcome::VerificationPage,
         QStringLiteral("Verify you are human")},
    };
    for (const BadPage& bad : cases) {
        SCOPED_TRACE(bad.name);
        pages->saved.clear();
        givenSendTo({QStringLiteral("ChatGPT")});
        bad.meanwhile(pages->byAi[QStringLiteral("ChatGPT")]);
        for (int k = 0; k < 6 * 60 && column(0).state != AnswerState::NotRead; ++k)
            tick(1s);
        EXPECT_EQ(column(0).state, AnswerState::NotRead);
        EXPECT_EQ(note(0), bad.why);
        EXPECT_EQ(column(0).outcome, bad.outcome);
        EXPECT_EQ(column(0).outcomeDetail, bad.detail);
        EXPECT_LE(context.clock().now(), column(0).target.deliveredAt.addSecs(bad.endsBy));
        // The row says how it ended; never Answered for a page that was not read.
        ASSERT_EQ(pages->saved.size(), 1);
        EXPECT_EQ(pages->saved.at(0).outcome, bad.outcome);
        EXPECT_EQ(pages->saved.at(0).outcomeDetail, bad.detail);
        if (bad.outcome == Outcome::UsageLimit) {
            EXPECT_TRUE(column(0).text.isEmpty()) << "the site's message is not the AI's answer";
        }
    }
}

// A limit or error message names the turn only once the page has stopped writing and shows it on
// two reads in a row: a page may write an answer that opens like one, or show one and answer anyway.
TEST_F(ChatAnswersTest, ANoticeNamesTheTurnOnlyWhenItStandsOnAQuietPage) {
    using Outcome = app::AnswerOutcome;
    const QString limit = QStringLiteral("You\u2019ve hit your message limit. Try again after 5:00 PM.");
    const QString answer = QStringLiteral("Day 1: the Forum.");
    const struct {
        const char* name;
        std::function<void(int, Page&)> page;  // the page `t` seconds after the delivery
        Outcome outcome;
        QString text;
        qint64 startsFromMs = 0;  // the answer's start is no earlier than this after the delivery
    } cases[] = {
        // The message stands alone on the quiet page, then the page answers below it: the message
        // is neither the answer's beginning nor part of what is kept.
        {"a limit shown, then the answer anyway",
         [&](int t, Page& p) {
             p = t < 3    ? Page{.text = limit, .sign = app::PageSign::UsageLimit, .signText = limit}
                 : t < 12 ? Page{.responding = t >= 5, .text = t < 5 ? limit : limit + u'\n' + answer.left(t)}
                          : Page{.text = limit + u'\n' + answer};
         },
         Outcome::Answered, answer, 4000},
        {"a limit shown, then the answer anyway with no answering control",
         [&](int t, Page& p) {
             p = t < 3 ? Page{.text = limit, .sign = app::PageSign::UsageLimit, .signText = limit}
                       : Page{.text = limit + u'\n' + answer};
         },
         Outcome::Answered, answer, 3000},
        {"an answer that opens like a limit message while the page writes",
         [&](int t, Page& p) {
             p = t < 20 ? Page{.responding = true,
                               .text = QStringLiteral("Usage limit"),
                               .sign = app::PageSign::UsageLimit,
                               .signText = QStringLiteral("Usage limit")}
                        : Page{.text = QStringLiteral("Usage limits aside: ") + answer};
         },
         Outcome::Answered, QStringLiteral("Usage limits aside: ") + answer},
        {"a limit written as the text so far, then standing",
         [&](int t, Page& p) {
             p = t < 4 ? Page{.responding = true, .text = limit}
                       : Page{.text = limit, .sign = app::PageSign::UsageLimit, .signText = limit};
         },
         Outcome::UsageLimit,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pages->saved.clear();
        givenSendTo({QStringLiteral("ChatGPT")});
        Page& page = pages->byAi[QStringLiteral("ChatGPT")];
        for (int t = 0; t < 60 && column(0).outcome != c.outcome; ++t) {
            c.page(t, page);
            tick(1s);
            if (c.outcome == Outcome::Answered) {
                EXPECT_FALSE(column(0).text.startsWith(limit)) << "shown as the answer's beginning at " << t;
            }
        }
        EXPECT_EQ(column(0).outcome, c.outcome);
        if (c.startsFromMs > 0) {
            EXPECT_GE(column(0).msToStart().value_or(0), c.startsFromMs);
        }
        EXPECT_EQ(column(0).text, c.text) << "a site's message is never the AI's answer";
        ASSERT_EQ(pages->saved.size(), 1);
        EXPECT_EQ(pages->saved.at(0).outcome, c.outcome);
        EXPECT_EQ(pages->saved.at(0).text, c.text);
    }
}

// A limit that stood alone only while the send went on to another AI, seen by its state looks alone:
// the message that opens the text read later is the page's, not the answer's first paragraph. The
// same text on a page seen answering from the first look is an answer opening with such words.
TEST_F(ChatAnswersTest, ALimitSeenOnlyByTheSendsLooksIsNoPartOfTheAnswerWrittenAfterIt) {
    const QString limit = QStringLiteral("You\u2019ve reached our limit of messages per hour.");
    const QString answer = QStringLiteral("Day 1: the Forum.");
    for (const bool quietFirst : {true, false}) {
        SCOPED_TRACE(quietFirst ? "the limit stood on the quiet page" : "the page answered at once");
        pages->saved.clear();
        const QList<app::AnswerTarget> targets =
            targetsOf({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")}, 7, {});
        Page& page = pages->byAi[QStringLiteral("ChatGPT")];
        page = quietFirst ? Page{.text = limit, .sign = app::PageSign::UsageLimit, .signText = limit}
                          : Page{.responding = true, .text = limit, .openingNotice = {}};
        context.values.flags.isSending = true;
        answers.watchStart(targets.at(0));
        tick(1500ms);
        page = Page{.responding = true, .text = limit + u'\n' + answer.left(6), .openingNotice = limit};
        tick(4s);  // the send goes on to Gemini
        context.values.flags.isSending = false;
        answers.follow(targets);
        tick(2s);
        if (quietFirst) {
            EXPECT_FALSE(column(0).text.startsWith(limit)) << "shown as the answer's beginning";
        }
        page = Page{.text = limit + u'\n' + answer, .openingNotice = limit};
        for (int k = 0; k < 20 && column(0).state != AnswerState::Done; ++k)
            tick(1s);
        EXPECT_EQ(column(0).outcome, app::AnswerOutcome::Answered);
        const QString kept = quietFirst ? answer : limit + u'\n' + answer;
        EXPECT_EQ(column(0).text, kept);
        ASSERT_FALSE(pages->saved.isEmpty());
        EXPECT_EQ(pages->saved.first().text, kept);
    }
}

// A human check that passes leads back to the chat: the answer that follows is an answer.
TEST_F(ChatAnswersTest, AHumanCheckThatPassesEndsAnswered) {
    givenSendTo({QStringLiteral("ChatGPT")});
    Page& page = pages->byAi[QStringLiteral("ChatGPT")];
    page.sign = app::PageSign::Verification;
    page.signText = QStringLiteral("Just a moment...");
    page.promptFound = false;
    tick(4s);
    EXPECT_EQ(column(0).outcome, app::AnswerOutcome::VerificationPage) << "shown while it stands";
    EXPECT_EQ(column(0).state, AnswerState::Waiting);

    page = Page{.text = QStringLiteral("Day 1: the Forum.")};
    for (int k = 0; k < 20 && column(0).state != AnswerState::Done; ++k)
        tick(1s);
    EXPECT_EQ(column(0).state, AnswerState::Done);
    EXPECT_EQ(column(0).outcome, app::AnswerOutcome::Answered);
    EXPECT_TRUE(column(0).outcomeDetail.isEmpty());
    ASSERT_EQ(pages->saved.size(), 1);
    EXPECT_EQ(pages->saved.at(0).outcome, app::AnswerOutcome::Answered);
}

// An AI the send did not reach has a column that says so, with the send's reason, and a row.
TEST_F(ChatAnswersTest, AnAiTheSendDidNotReachIsNamedNotDelivered) {
    QList<app::AnswerTarget> targets =
        targetsOf({QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")}, 7, {});
    const QString why = QStringLiteral("The paste or submit could not be verified");
    targets[1].notDelivered = why;
    targets[2].notDelivered = why;
    // Claude's composer had given way to a sign-in page: one look names it.
    Page& claude = pages->byAi[QStringLiteral("Claude")];
    claude.sign = app::PageSign::SignIn;
    claude.signText = QStringLiteral("Log in");
    claude.promptFound = false;
    answers.follow(targets);
    EXPECT_EQ(column(1).state, AnswerState::NotRead);
    EXPECT_EQ(column(1).outcome, app::AnswerOutcome::NotDelivered);
    EXPECT_EQ(column(2).outcome, app::AnswerOutcome::NotLoggedIn);
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Fine.");
    tick(10s);
    EXPECT_EQ(pages->readsOf.value(QStringLiteral("Gemini")), 1) << "one look, never followed";
    EXPECT_EQ(column(1).outcome, app::AnswerOutcome::NotDelivered);
    ASSERT_EQ(pages->saved.size(), 3);
    EXPECT_EQ(pages->saved.at(0).provider, QStringLiteral("Gemini"));
    EXPECT_EQ(pages->saved.at(0).outcome, app::AnswerOutcome::NotDelivered);
    EXPECT_EQ(pages->saved.at(0).outcomeDetail, why);
    EXPECT_EQ(pages->saved.at(1).outcome, app::AnswerOutcome::NotLoggedIn);
    EXPECT_EQ(pages->saved.at(1).outcomeDetail, QStringLiteral("Log in; ") + why);
    EXPECT_EQ(pages->saved.at(2).outcome, app::AnswerOutcome::Answered);
    EXPECT_EQ(pages->saved.at(2).conversation, QStringLiteral("https://chatgpt.com/c/7?m=1#end"));

    // "Collect answers" reads the delivered AI again, not the others.
    answers.collectAnswers();
    tick(10s);
    EXPECT_EQ(pages->readsOf.value(QStringLiteral("Gemini")), 1);
    EXPECT_EQ(pages->readsOf.value(QStringLiteral("Claude")), 1);
}

TEST_F(ChatAnswersTest, ASendAndTheUsersTypingGoFirst) {
    context.values.flags.isSending = true;
    givenSendTo({QStringLiteral("ChatGPT")});
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Done.");
    tick(30s);
    EXPECT_EQ(pages->stateLooks + pages->answerReads, 0);

    context.values.flags.isSending = false;
    context.input->setPlainText(QStringLiteral("next prompt"));
    tick(1s);
    EXPECT_EQ(pages->stateLooks, 0) << "typed a moment ago";
    tick(app::ChatAnswersController::kSettle + 2s);
    EXPECT_EQ(column(0).state, AnswerState::Done);
}

// Another turn shown in the input shows the answers its workbook keeps, while the turn sent last
// goes on being followed and kept; its own answers show again with it. A slow read of an earlier
// turn never covers a later one.
TEST_F(ChatAnswersTest, AnotherTurnShowsItsKeptAnswersWhileTheSentOneIsFollowedOn) {
    givenSendTo({QStringLiteral("ChatGPT")});
    pages->byAi[QStringLiteral("ChatGPT")].responding = true;
    tick(1s);
    pages->kept[6] = {app::TurnAnswer{.threadNumber = 6,
                                      .tag = QStringLiteral("Older"),
                                      .provider = QStringLiteral("Gemini"),
                                      .text = QStringLiteral("Kept answer of turn 6")}};

    answers.showTurn(6, {});
    tick(1s);
    ASSERT_EQ(answers.columns().size(), 1);
    EXPECT_EQ(answers.columns().at(0).target.provider.name, QStringLiteral("Gemini"));
    EXPECT_EQ(answers.columns().at(0).state, AnswerState::Done);
    EXPECT_EQ(answers.columns().at(0).text, QStringLiteral("Kept answer of turn 6"));

    pages->byAi[QStringLiteral("ChatGPT")] = Page{.text = QStringLiteral("Turn 7's answer")};
    tick(app::ChatAnswersController::kSettle + 1s);
    ASSERT_EQ(pages->saved.size(), 1) << "the sent turn's answer is read and kept meanwhile";
    EXPECT_EQ(pages->saved.at(0).threadNumber, 7);
    EXPECT_EQ(answers.columns().at(0).text, QStringLiteral("Kept answer of turn 6"));

    answers.showTurn(5, {});  // its read is slow...
    answers.showTurn(7, {});  // ...and the user came back first
    tick(2s);
    ASSERT_EQ(answers.columns().size(), 1);
    EXPECT_EQ(answers.columns().at(0).text, QStringLiteral("Turn 7's answer"));

    const app::TurnAnswer held{
        .threadNumber = 4, .provider = QStringLiteral("Claude"), .text = QStringLiteral("Held")};
    answers.showTurn(4, {held});
    EXPECT_EQ(answers.columns().at(0).text, QStringLiteral("Held"))
        << "a turn that holds its answers reads no file";
    answers.showTurn(3, {});
    tick(2s);
    EXPECT_TRUE(answers.columns().isEmpty()) << "a turn with no answers kept shows none";
    answers.collectAnswers();
    tick(2s);
    EXPECT_TRUE(answers.columns().isEmpty())
        << "a click collects the shown turn's answers, not the sent one's";
    ASSERT_TRUE(answers.shownTurn());
    EXPECT_EQ(answers.shownTurn()->threadNumber, 3);
    answers.showTurn(7, {});
    EXPECT_EQ(answers.columns().at(0).text, QStringLiteral("Turn 7's answer"));
}

// The view's heading names the turn whose answers it shows. A reopened turn shows its kept
// answers in its send's order with the times its pages wrote them, and a click on "Collect
// answers" reads that turn's answers again.
TEST_F(ChatAnswersTest, TheViewNamesTheTurnItShowsAndAReopenedTurnKeepsItsOrderAndTimes) {
    app::ChatAnswersView view(answers);
    const auto heading = [&view] {
        return view.findChild<QLabel*>(QStringLiteral("chat-answers-title"))->text();
    };
    EXPECT_EQ(heading(), QStringLiteral("Answers"));
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Claude")});
    EXPECT_EQ(heading(),
              QStringLiteral("Answers \u2014 Chat# 7 \u00B7 Compare \u00B7 \u201CCompare A and B\u201D"));

    const QDateTime t0(QDate(2026, 3, 1), QTime(17, 5, 3));
    const auto kept = [&t0](const char* ai, const char* text, int endSeconds) {
        return app::TurnAnswer{.threadNumber = 6,
                               .tag = QStringLiteral("Older"),
                               .provider = QString::fromLatin1(ai),
                               .text = QString::fromLatin1(text),
                               .startedAt = t0,
                               .endedAt = t0.addSecs(endSeconds),
                               .readAt = t0.addSecs(60)};
    };
    // Kept in the order the answers ended; the send named Claude first.
    pages->kept[6] = {kept("ChatGPT", "From ChatGPT", 37), kept("Claude", "From Claude", 9)};
    app::ConversationTurn six(QStringLiteral("Plan   the release of version\ntwo next week"),
                              QStringLiteral("Claude, ChatGPT"), QString(),
                              {.threadNumber = 6, .chatTag = QStringLiteral("Older")});
    answers.showConversationTurn(six);
    tick(2s);
    EXPECT_EQ(
        heading(),
        QStringLiteral(
            "Answers \u2014 Chat# 6 \u00B7 Older \u00B7 \u201CPlan the release of version two\u2026\u201D"));
    ASSERT_EQ(answers.columns().size(), 2);
    EXPECT_EQ(answers.columns().at(0).target.provider.name, QStringLiteral("Claude"));
    EXPECT_EQ(answers.columns().at(1).target.provider.name, QStringLiteral("ChatGPT"));
    EXPECT_EQ(app::answerTimesText(answers.columns().at(1)),
              QStringLiteral("Start: 5:05:03 PM   End: 5:05:40 PM"));

    pages->kept[6][0].text = QStringLiteral("From ChatGPT, read again");
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("chat-answers-collect")), Qt::LeftButton);
    tick(2s);
    EXPECT_TRUE(heading().contains(QStringLiteral("Chat# 6"))) << heading().toStdString();
    ASSERT_EQ(answers.columns().size(), 2);
    EXPECT_EQ(answers.columns().at(1).text, QStringLiteral("From ChatGPT, read again"));
    // The sent turn's own pages go on being followed meanwhile, so reads of them are no sign here:
    // the reopened turn's text above came from its workbook.
}

// While the page writes, its column says "Answering" with the text so far.
TEST_F(ChatAnswersTest, AColumnShowsTheTextSoFarWhileThePageWrites) {
    givenSendTo({QStringLiteral("ChatGPT")});
    Page& page = pages->byAi[QStringLiteral("ChatGPT")];
    page.responding = true;
    tick(1s);
    page.text = QStringLiteral("First words");
    tick(app::ChatAnswersController::kTextSoFarLook + 1s);
    EXPECT_EQ(column(0).state, AnswerState::Answering);
    EXPECT_EQ(column(0).text, QStringLiteral("First words"));
    page.text = QStringLiteral("First words and more");
    tick(app::ChatAnswersController::kTextSoFarLook + 1s);
    EXPECT_EQ(column(0).text, QStringLiteral("First words and more"));
    EXPECT_TRUE(pages->saved.isEmpty()) << "nothing is kept before the page ends";
    page.responding = false;
    tick(2s);
    tick(app::ChatAnswersController::kSettle);
    EXPECT_EQ(column(0).state, AnswerState::Done);
    ASSERT_EQ(pages->saved.size(), 1);
}

// Every text of a column is in the UI language: its notes with their plurals, its units, and
// what the runner (which speaks English) said of the page.
TEST_F(ChatAnswersTest, AColumnsNotesUnitsAndPluralsSpeakTheUiLanguage) {
    using Kind = app::AnswerNote::Kind;
    const struct {
        const char* language;
        app::AnswerNote note;
        QString expected;
    } notes[] = {
        {"English", {Kind::NoAnswerWithin, 1}, QStringLiteral("No answer within 1 minute.")},
        {"English", {Kind::NoAnswerWithin, 30}, QStringLiteral("No answer within 30 minutes.")},
        {"Español",
         {Kind::Typing, 1},
         QStringLiteral(
             "Estuvo escribiendo durante 1 minuto. Pulse «Recoger respuestas» cuando haga una pausa.")},
        {"العربية", {Kind::NoAnswerWithin, 2}, QStringLiteral("لم تصل إجابة خلال دقيقتين.")},
        {"العربية", {Kind::NoAnswerWithin, 5}, QStringLiteral("لم تصل إجابة خلال 5 دقائق.")},
        {"العربية", {Kind::NoAnswerWithin, 30}, QStringLiteral("لم تصل إجابة خلال 30 دقيقة.")},
        {"English",
         {Kind::Page, 0, QStringLiteral("Not read: the AI's window is gone")},
         QStringLiteral("Not read: the AI's window is gone")},
        {"Español",
         {Kind::Page, 0, QStringLiteral("Not read: the AI's window is gone")},
         QStringLiteral("La ventana del navegador de la IA ya no está.")},
        {"简体中文",
         {Kind::Page, 0, QStringLiteral("Not read: address https://x is not on the chat host of ChatGPT")},
         QStringLiteral("AI 的标签页已不再显示其聊天页面。")},
        {"हिन्दी",
         {Kind::Page, 0, QStringLiteral("Something the runner never said before")},
         QStringLiteral("पेज पढ़ा नहीं जा सका।")},
    };
    for (const auto& c : notes)
        EXPECT_EQ(app::answerNoteText(c.note, QString::fromUtf8(c.language)), c.expected) << c.language;

    EXPECT_EQ(app::answerDurationText(4200, QStringLiteral("English")), QStringLiteral("4.2 s"));
    EXPECT_EQ(app::answerDurationText(65000, QStringLiteral("繁體中文")), QStringLiteral("1 分 05 秒"));
    EXPECT_EQ(app::answerDurationText(65000, QStringLiteral("اردو")), QStringLiteral("1 منٹ 05 سیکنڈ"));
    givenSendTo({QStringLiteral("ChatGPT")});
    pages->byAi[QStringLiteral("ChatGPT")].responding = true;
    tick(1s);
    EXPECT_EQ(app::answerTimesText(column(0), QStringLiteral("简体中文")),
              QStringLiteral("开始：1.0 秒   结束：\u2014"));
}

// A read that comes back from another site's page (a tab switched under the read) is another AI's
// page: its text never becomes this AI's answer, and the bound names what was seen.
TEST_F(ChatAnswersTest, ATextReadOnAnotherSitesPageIsNeverTheAisAnswer) {
    const QList<app::AnswerTarget> targets =
        targetsOf({QStringLiteral("Gemini"), QStringLiteral("ChatGPT")}, 7, {});
    Page& gemini = pages->byAi[QStringLiteral("Gemini")];
    gemini.text = QStringLiteral("Answer from chatgpt, finished.");
    gemini.address = QStringLiteral("https://chatgpt.com/c/7");
    answers.follow(targets);
    for (int k = 0; k < 6 * 60 && column(0).state != AnswerState::NotRead; ++k)
        tick(1s);
    EXPECT_TRUE(column(0).text.isEmpty()) << column(0).text.toStdString();
    EXPECT_EQ(column(0).outcome, app::AnswerOutcome::PageChanged);
    EXPECT_TRUE(column(0).outcomeDetail.contains(QStringLiteral("not on Gemini's own hosts")))
        << column(0).outcomeDetail.toStdString();
    EXPECT_TRUE(column(0).conversation.isEmpty()) << column(0).conversation.toStdString();
    for (const app::TurnAnswer& kept : pages->saved)
        if (kept.provider == QStringLiteral("Gemini")) {
            EXPECT_TRUE(kept.text.isEmpty());
        }
}

// A send that holds the browser past the bound: the column says what kept it from reading.
TEST_F(ChatAnswersTest, ABrowserKeptBusyPastTheBoundSaysSo) {
    context.values.flags.isSending = true;
    givenSendTo({QStringLiteral("ChatGPT")});
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Ready, never read.");
    for (int k = 0; k < 6 * 60 && column(0).state != AnswerState::NotRead; ++k)
        tick(1s);
    EXPECT_EQ(column(0).state, AnswerState::NotRead);
    EXPECT_EQ(note(0), QStringLiteral("A send or the traffic test kept the browser busy for 5 minutes."));
    EXPECT_EQ(pages->stateLooks + pages->answerReads, 0);
}

TEST_F(ChatAnswersTest, CollectReadsAtOnceAndALaterFailedReadLosesNothing) {
    givenSendTo({QStringLiteral("ChatGPT")});
    Page& page = pages->byAi[QStringLiteral("ChatGPT")];
    page.responding = true;
    page.text = QStringLiteral("So far");
    answers.collectAnswers();
    EXPECT_EQ(column(0).state, AnswerState::Answering);
    EXPECT_EQ(column(0).text, QStringLiteral("So far"));

    page = Page{.text = QStringLiteral("So far, and the end.")};
    answers.collectAnswers();
    EXPECT_EQ(column(0).state, AnswerState::Answering) << "one quiet read is not yet done";
    tick(app::ChatAnswersController::kSettle);
    EXPECT_EQ(column(0).state, AnswerState::Done);
    ASSERT_EQ(pages->saved.size(), 1);
    const std::optional<QDateTime> ended = column(0).endedAt;
    EXPECT_EQ(column(0).msToEnd(), 0);

    // Read again later: the same text keeps its end, it does not take the click's time.
    tick(1min);
    answers.collectAnswers();
    EXPECT_EQ(column(0).state, AnswerState::Done);
    EXPECT_EQ(column(0).endedAt, ended);

    // A read that cannot be made now loses nothing, and is never made a "Not read" of a done answer.
    page.windowThere = false;
    answers.collectAnswers();
    tick(6min);
    EXPECT_EQ(column(0).state, AnswerState::Done);
    EXPECT_EQ(column(0).text, QStringLiteral("So far, and the end."));
    EXPECT_EQ(pages->saved.size(), 2);
}

// A workbook that refuses an answer (another window holds it) is asked again; the user hears of
// an answer not kept once, when the last try failed.
TEST_F(ChatAnswersTest, ARefusedAnswerIsTriedAgainAndToldOnceWhenItCannotBeKept) {
    using Controller = app::ChatAnswersController;
    pages->refusals = 1;
    givenSendTo({QStringLiteral("ChatGPT")});
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Kept on the second try.");
    answers.collectAnswers();
    tick(app::ChatAnswersController::kSettle);
    EXPECT_TRUE(pages->saved.isEmpty());
    EXPECT_TRUE(column(0).note.isEmpty()) << "not told while it is still tried";
    tick(Controller::kKeepRetry);
    ASSERT_EQ(pages->saved.size(), 1);
    EXPECT_EQ(pages->saved.at(0).text, QStringLiteral("Kept on the second try."));
    EXPECT_TRUE(column(0).note.isEmpty());

    pages->refusals = 1000;
    pages->saveAttempts = 0;
    givenSendTo({QStringLiteral("Gemini")}, 8);
    pages->byAi[QStringLiteral("Gemini")].text = QStringLiteral("Kept on screen.");
    answers.collectAnswers();
    tick(app::ChatAnswersController::kSettle);
    for (int k = 1; k < Controller::kKeepAttempts; ++k) {
        EXPECT_TRUE(column(0).note.isEmpty());
        tick(Controller::kKeepRetry);
    }
    EXPECT_EQ(column(0).state, AnswerState::Done);
    EXPECT_EQ(column(0).text, QStringLiteral("Kept on screen."));
    EXPECT_EQ(note(0), QStringLiteral("Read, but not kept in the Bridge workbook: Bridge.xlsx is locked."));
    tick(10min);
    EXPECT_EQ(pages->saveAttempts, Controller::kKeepAttempts) << "tried a bounded number of times";
    EXPECT_TRUE(context.notices.empty()) << "told in its column only";

    // The answer's column gave way to the next send before the last try: a notice says it.
    givenSendTo({QStringLiteral("Claude")}, 9);
    pages->byAi[QStringLiteral("Claude")].text = QStringLiteral("Lost?");
    answers.collectAnswers();
    tick(app::ChatAnswersController::kSettle);
    givenSendTo({QStringLiteral("ChatGPT")}, 10);
    for (int k = 1; k < Controller::kKeepAttempts; ++k)
        tick(Controller::kKeepRetry);
    ASSERT_EQ(context.notices.size(), 1u);
    EXPECT_EQ(context.notices.front().first,
              QStringLiteral("The answer of Claude for Chat# 9 was not kept in the Bridge workbook: "
                             "Bridge.xlsx is locked."));
}

// The Bridge is the one the turn was recorded in: a project switched in another window between
// the send and the answer's end does not take the answer.
TEST_F(ChatAnswersTest, AnAnswerIsKeptInTheBridgeItsTurnWasRecordedIn) {
    const QString alpha = QDir(context.home.path()).filePath(QStringLiteral("Projects/Alpha"));
    const QString beta = QDir(context.home.path()).filePath(QStringLiteral("Projects/Beta"));
    ASSERT_TRUE(app::VexaHomeService(context.manualClock).setHomePath(alpha, QStringLiteral("Alpha")));
    const app::ExcelRepository::Target sent = context.services().excelRepository.target();
    app::ChatAnswersEnvironment runner = fakeRunner(pages, context.manualClock);
    runner.saveAnswer = {};  // the real workbooks
    app::ChatAnswersController keeper{context, runner};
    pages->byAi.insert(QStringLiteral("ChatGPT"), Page{});
    keeper.follow(
        targetsOf({QStringLiteral("ChatGPT")}, 7, {.path = sent.path, .projectName = sent.projectName}));

    ASSERT_TRUE(app::VexaHomeService(context.manualClock).setHomePath(beta, QStringLiteral("Beta")));
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Alpha's answer.");
    keeper.collectAnswers();
    context.manualClock.advance(app::ChatAnswersController::kSettle);

    const QList<app::TurnAnswer> kept = app::ExcelRepository::readAnswersFrom(sent.path, {7});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.at(0).text, QStringLiteral("Alpha's answer."));
    const QString shownNow = context.services().excelRepository.target().path;
    EXPECT_NE(shownNow, sent.path);
    EXPECT_TRUE(app::ExcelRepository::readAnswersFrom(shownNow).isEmpty());

    // Read again (a "Collect answers" click): the answer's row is replaced, not doubled.
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Alpha's answer, read again.");
    keeper.collectAnswers();
    context.manualClock.advance(app::ChatAnswersController::kSettle);
    const QList<app::TurnAnswer> again = app::ExcelRepository::readAnswersFrom(sent.path);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.at(0).text, QStringLiteral("Alpha's answer, read again."));
    keeper.dispose();
}

// An Answers sheet the Bridge cannot read keeps no answer, and the Chat Center says so once.
TEST_F(ChatAnswersTest, AnAnswersSheetThatCannotBeReadIsToldOnce) {
    const QString project = QDir(context.home.path()).filePath(QStringLiteral("Projects/Gamma"));
    ASSERT_TRUE(app::VexaHomeService(context.manualClock).setHomePath(project, QStringLiteral("Gamma")));
    pages->byAi.insert(QStringLiteral("ChatGPT"), Page{});
    const app::ExcelRepository::Target sent = context.services().excelRepository.target();
    app::ChatAnswersEnvironment runner = fakeRunner(pages, context.manualClock);
    runner.saveAnswer = {};  // the real workbook
    app::ChatAnswersController keeper{context, runner};
    keeper.follow(
        targetsOf({QStringLiteral("ChatGPT")}, 7, {.path = sent.path, .projectName = sent.projectName}));
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Kept.");
    keeper.collectAnswers();
    context.manualClock.advance(app::ChatAnswersController::kSettle);
    ASSERT_EQ(app::ExcelRepository::readAnswersFrom(sent.path).size(), 1);

    // The Answers sheet (the workbook's second) torn in half.
    QFile workbook(sent.path);
    ASSERT_TRUE(workbook.open(QIODevice::ReadOnly));
    const office::ZipReader reader(workbook.readAll());
    workbook.close();
    QList<QPair<QString, QByteArray>> parts;
    for (int i = 0; i < reader.entryCount(); ++i) {
        QByteArray bytes = reader.read(i).value_or(QByteArray());
        if (reader.entryName(i) == QStringLiteral("xl/worksheets/sheet2.xml"))
            bytes.truncate(bytes.size() / 2);
        parts.append({reader.entryName(i), bytes});
    }
    ASSERT_TRUE(workbook.open(QIODevice::WriteOnly | QIODevice::Truncate));
    workbook.write(office::writeZipPackage(parts));
    workbook.close();
    platform::takeSharedFileNotices();  // what earlier tests left to tell
    context.notices.clear();

    for (int collect = 0; collect < 2; ++collect) {
        pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Not kept %1.").arg(collect);
        keeper.collectAnswers();
        context.manualClock.advance(app::ChatAnswersController::kSettle);
    }
    ASSERT_EQ(context.notices.size(), 1u);
    const QString told = app::ExcelRepository::kUnreadAnswersMessage.section(QStringLiteral("(%2)"), 0, 0);
    EXPECT_TRUE(context.notices.front().first.startsWith(told.arg(QDir::toNativeSeparators(sent.path))))
        << context.notices.front().first.toStdString();
    keeper.dispose();
}

TEST_F(ChatAnswersTest, TheViewWrapsCutsLongAnswersAndHandsOverWholeOnes) {
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")});
    QString huge;
    while (huge.size() < 10 * 1024 * 1024)
        huge += QStringLiteral("A line of a very long answer, %1\n").arg(huge.size());
    const QString marked = QStringLiteral("\u202Eabc\u202C zero\u200Bwidth \u0645\u0631\u062D\u0628\u0627");
    pages->byAi[QStringLiteral("ChatGPT")].text = huge;
    pages->byAi[QStringLiteral("Gemini")].text = marked;

    app::ChatAnswersView view(answers);
    // Room for three columns of 40 characters, and their scroll bar.
    view.resize(3 * view.minColumnWidth() + 2 * 8 + 40, 600);
    view.show();
    QPushButton* collect = view.findChild<QPushButton*>(QStringLiteral("chat-answers-collect"));
    ASSERT_NE(collect, nullptr);
    QTest::mouseClick(collect, Qt::LeftButton);
    tick(app::ChatAnswersController::kSettle);
    EXPECT_EQ(view.columnsPerRow(), 3);
    view.resize(300, 600);
    EXPECT_EQ(view.columnsPerRow(), 1);

    const QList<QPlainTextEdit*> texts = view.findChildren<QPlainTextEdit*>();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(0)->toPlainText().size(), app::ChatAnswersView::kShownCharacters);
    EXPECT_EQ(texts.at(1)->toPlainText(), marked);
    EXPECT_EQ(column(0).text.size(), huge.size());
    bool cutNoted = false;
    for (const QLabel* label : view.findChildren<QLabel*>())
        cutNoted |= label->text().contains(QStringLiteral("the whole answer is kept"));
    EXPECT_TRUE(cutNoted);

    QSignalSpy compare(&view, &app::ChatAnswersView::compareRequested);
    view.requestCompare();
    ASSERT_EQ(compare.size(), 1);
    const auto handed = compare.at(0).at(0).value<QList<std::pair<QString, QString>>>();
    ASSERT_EQ(handed.size(), 2) << "Claude has no answer yet";
    EXPECT_EQ(handed.at(0).second.size(), huge.size());
}

// A turn opened from the search shows the word it was found by marked in the column of the AI whose
// answer has it, scrolled into view however far down it stands, whatever the script; not on another
// turn shown meanwhile.
TEST_F(ChatAnswersTest, ARevealedWordIsMarkedAndScrolledIntoViewInItsAisColumn) {
    const struct {
        QString ai, word;
    } cases[] = {
        {QStringLiteral("ChatGPT"), QStringLiteral("Lisbon harbour")},
        {QStringLiteral("Claude"), QStringLiteral("مَكْتَبَةٌ")},
        {QStringLiteral("Gemini"), QStringLiteral("搜索引擎")},
    };
    QStringList ais;
    for (const auto& c : cases)
        ais << c.ai;
    givenSendTo(ais);
    for (const auto& c : cases) {
        // The other AIs' words at the top, this AI's own far down: its column is the one marked.
        QString text;
        for (const auto& other : cases) {
            if (other.ai != c.ai)
                text += other.word + u'\n';
        }
        for (int line = 0; line < 400; ++line)
            text += QStringLiteral("Line %1 of a long answer\n").arg(line);
        pages->byAi[c.ai].text = text + QStringLiteral("The end: ") + c.word + QStringLiteral(" at last.");
    }
    app::ChatAnswersView view(answers);
    view.resize(3 * view.minColumnWidth() + 2 * 8 + 40, 600);
    view.show();
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("chat-answers-collect")), Qt::LeftButton);
    tick(app::ChatAnswersController::kSettle);
    const QList<QPlainTextEdit*> texts = view.findChildren<QPlainTextEdit*>();
    ASSERT_EQ(texts.size(), 3);

    view.revealWord(cases[0].word, 8, cases[0].ai);
    for (const QPlainTextEdit* text : texts)
        EXPECT_TRUE(text->extraSelections().isEmpty()) << "turn 8 is not the one shown";

    for (qsizetype k = 0; k < 3; ++k) {
        const auto& c = cases[k];
        QPlainTextEdit* text = texts.at(k);
        text->verticalScrollBar()->setValue(0);
        view.revealWord(c.word, 7, c.ai);
        EXPECT_GT(text->verticalScrollBar()->value(), 0) << c.ai.toStdString();
        const QList<QTextEdit::ExtraSelection> marks = text->extraSelections();
        ASSERT_EQ(marks.size(), 1) << c.ai.toStdString();
        EXPECT_EQ(marks.at(0).cursor.selectedText(), c.word);
        EXPECT_EQ(marks.at(0).cursor.selectionStart(), text->toPlainText().indexOf(c.word));
        EXPECT_TRUE(text->viewport()->rect().contains(text->cursorRect(marks.at(0).cursor)))
            << c.ai.toStdString() << " scrolled to the mark";
    }
}

// The view's own words follow the UI language, also a column's note and times, and change with it;
// the state's colour follows its state, not its words.
TEST_F(ChatAnswersTest, TheViewSpeaksTheUiLanguage) {
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Claude")});
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Answer");
    app::ChatAnswersView view(answers);
    view.setLanguage(QStringLiteral("العربية"));
    view.show();
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("chat-answers-collect")), Qt::LeftButton);
    tick(app::ChatAnswersController::kSettle);
    const auto labels = [&view] {
        QStringList shown;
        for (const QLabel* label : view.findChildren<QLabel*>())
            shown << label->text();
        return shown;
    };
    const QStringList shown = labels();
    EXPECT_TRUE(shown.contains(QStringLiteral("لا توجد إجابة بعد."))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("البداية: \u2014   النهاية: \u2014")))
        << shown.join(u'|').toStdString();
    view.setLanguage(QStringLiteral("English"));
    EXPECT_TRUE(labels().contains(QStringLiteral("No answer yet."))) << labels().join(u'|').toStdString();
    view.setLanguage(QStringLiteral("العربية"));
    const QString heading = QStringLiteral("الإجابات \u2014 الدردشة رقم 7 \u00B7 \u2068Compare\u2069 \u00B7 "
                                           "\u201C\u2068Compare A and B\u2069\u201D");
    EXPECT_TRUE(shown.contains(heading)) << shown.join(u'|').toStdString();
    // A done column names its outcome.
    const QString answered =
        app::answer_texts::outcomeName(QStringLiteral("العربية"), app::AnswerOutcome::Answered);
    EXPECT_TRUE(shown.contains(answered)) << shown.join(u'|').toStdString();
    EXPECT_NE(answered, QStringLiteral("Answered"));
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("chat-answers-collect"))->text(),
              QStringLiteral("جمع الإجابات"));
    // What a screen reader says of the column: its parts named after its AI, in the same language.
    EXPECT_EQ(view.findChild<QPlainTextEdit*>()->accessibleName(), QStringLiteral("إجابة ChatGPT"));
    EXPECT_EQ(view.accessibleName(), heading);
}

// In a right-to-left UI a column reads from the right, as its Arabic state does: the AI's name
// and the times stand there too, though their own text runs left to right.
TEST_F(ChatAnswersTest, InARightToLeftUiAColumnsLinesStartAtTheRight) {
    givenSendTo({QStringLiteral("ChatGPT")});
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Answer");
    answers.collectAnswers();
    tick(app::ChatAnswersController::kSettle);
    app::ChatAnswersView view(answers);
    view.setLayoutDirection(Qt::RightToLeft);
    view.setLanguage(QStringLiteral("العربية"));
    view.resize(600, 500);
    view.show();
    // Where the label's ink begins, from the left of its box.
    const auto inkStart = [](QLabel* label) {
        const QImage image = label->grab().toImage();
        const QRgb ground = image.pixel(image.width() - 1, 0);
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) != ground)
                    return x;
        return image.width();
    };
    // Within its column: a label as wide as its words stands where the column's lines start.
    QStringList left;
    for (QLabel* label : view.findChildren<QLabel*>()) {
        auto* column = qobject_cast<QWidget*>(label->parent());
        if (!label->isVisible() || !column || column->objectName() != QStringLiteral("chat-answers-column"))
            continue;
        if (label->mapTo(column, QPoint(0, 0)).x() + inkStart(label) < column->width() / 2)
            left << label->text();
    }
    EXPECT_TRUE(left.isEmpty()) << "starting at the left: " << left.join(u'|').toStdString();
}

// An answer lines up by its own script, in a left-to-right UI and a right-to-left one: an Arabic
// answer at the right, an English one (with an Arabic line in it) at the left.
TEST_F(ChatAnswersTest, AnArabicAnswerStandsAtTheRightAndAnEnglishOneAtTheLeft) {
    const QString arabic =
        QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")});
    pages->byAi[QStringLiteral("ChatGPT")].text = arabic + QStringLiteral("\nint main() {");
    pages->byAi[QStringLiteral("Gemini")].text = QStringLiteral("int main() {\n") + arabic;
    answers.collectAnswers();
    tick(app::ChatAnswersController::kSettle);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        app::ChatAnswersView view(answers);
        view.setLayoutDirection(direction);
        view.resize(1000, 500);
        view.show();
        const QList<QPlainTextEdit*> texts = view.findChildren<QPlainTextEdit*>();
        ASSERT_EQ(texts.size(), 2);
        // Where a text's first line has ink, as a share of the text's width.
        const auto firstLineInk = [](QPlainTextEdit* text) {
            const QImage shown = text->viewport()->grab().toImage();
            const QRgb ground = shown.pixel(shown.width() / 2, shown.height() - 2);
            const QRect line = text->cursorRect(QTextCursor(text->document()->firstBlock()));
            int first = shown.width(), last = -1;
            for (int y = std::max(0, line.top()); y <= std::min(shown.height() - 1, line.bottom()); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) != ground) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            return std::pair{double(first) / shown.width(), double(last) / shown.width()};
        };
        const auto [arabicFrom, arabicTo] = firstLineInk(texts.at(0));
        EXPECT_GT(arabicFrom, 0.5) << "the Arabic answer starts at the right";
        EXPECT_GT(arabicTo, 0.9);
        const auto [codeFrom, codeTo] = firstLineInk(texts.at(1));
        EXPECT_LT(codeFrom, 0.1) << "the English answer starts at the left";
        EXPECT_LT(codeTo, 0.5);
    }
}

// The links an answer shows reach its column and its kept row, and show under its text as links;
// a click opens an http or https one in the user's browser, and a script or file address is only
// words, never opened.
TEST_F(ChatAnswersTest, AnAnswersLinksAreKeptShownAndOnlyWebOnesOpened) {
    const QList<app::AnswerSource> sources{
        {QStringLiteral("the <b>guide</b>"), QStringLiteral("https://example.org/guide?a=1&b=2")},
        {QStringLiteral("الدليل"), QStringLiteral("http://ar.example.org/")},
        {QStringLiteral("run me"), QStringLiteral("javascript:alert(1)")},
        {QStringLiteral("local"), QStringLiteral("file:///etc/passwd")}};
    givenSendTo({QStringLiteral("ChatGPT")});
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("See the sources.");
    pages->byAi[QStringLiteral("ChatGPT")].sources = sources;
    answers.collectAnswers();
    tick(app::ChatAnswersController::kSettle);
    for (int k = 0; k < 10 && column(0).state != AnswerState::Done; ++k)
        tick(1s);
    EXPECT_EQ(column(0).sources, sources);
    ASSERT_EQ(pages->saved.size(), 1);
    EXPECT_EQ(pages->saved.at(0).sources, sources);

    app::ChatAnswersView view(answers);
    auto* shown = view.findChild<QLabel*>(QStringLiteral("chat-answers-sources"));
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isHidden());
    QTextDocument document;
    document.setHtml(shown->text());
    EXPECT_EQ(document.toPlainText(),
              QStringLiteral("the <b>guide</b>\nالدليل\nrun me (javascript:alert(1))\n"
                             "local (file:///etc/passwd)"))
        << "the page's words are never markup";
    EXPECT_EQ(shown->text().count(QStringLiteral("<a href=")), 2);

    for (const app::AnswerSource& source : sources)
        emit shown->linkActivated(source.address);
    EXPECT_FALSE(answers.openSource(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(answers.openSource(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(pages->opened, (QStringList{QStringLiteral("https://example.org/guide?a=1&b=2"),
                                          QStringLiteral("http://ar.example.org/")}));
    EXPECT_TRUE(context.notices.empty()) << "a link opened is not told";
    // A link the browser does not open is told, with its address.
    pages->browserOpens = false;
    emit shown->linkActivated(sources.at(0).address);
    ASSERT_EQ(context.notices.size(), 1u);
    EXPECT_EQ(
        context.notices.front().first,
        QStringLiteral("The link could not be opened in your browser: https://example.org/guide?a=1&b=2"));

    // As the user sees them, in a left-to-right and a right-to-left UI.
    const QString shotsDir = qEnvironmentVariable("VEXA_SHOTS_DIR");
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("العربية")}) {
        QWidget page;
        app::applyVexaTheme(&page, app::vexaThemeFor(QStringLiteral("White")));
        page.setLayoutDirection(app::AppLanguage::textDirection(language));
        auto* layout = new QVBoxLayout(&page);
        auto* one = new app::ChatAnswersView(answers, &page);
        layout->addWidget(one);
        one->setLanguage(language);
        page.resize(700, 520);
        page.show();
        EXPECT_TRUE(one->findChild<QLabel*>(QStringLiteral("chat-answers-sources"))->isVisible());
        if (!shotsDir.isEmpty())
            page.grab().save(QDir(shotsDir).filePath(
                QStringLiteral("sources-white-%1.png").arg(language == u"English" ? u"en" : u"ar")));
    }
}

// In every appearance "Scroll together" and "Continue the same conversations" look different on
// and off.
TEST_F(ChatAnswersTest, TheTogglesShowWhetherTheyAreOn) {
    for (const QString& appearance : app::vexaAppearanceNames()) {
        QWidget page;
        app::applyVexaTheme(&page, app::vexaThemeFor(appearance));
        auto* view = new app::ChatAnswersView(answers, &page);
        page.show();
        for (const char* name : {"chat-answers-scroll-together", "chat-answers-continue"}) {
            auto* toggle = view->findChild<QToolButton*>(QString::fromLatin1(name));
            ASSERT_TRUE(toggle) << name;
            const QImage before = toggle->grab().toImage();
            toggle->setChecked(!toggle->isChecked());
            EXPECT_FALSE(toggle->grab().toImage() == before) << appearance.toStdString() << " " << name;
        }
    }
}

TEST_F(ChatAnswersTest, ColumnsScrollTogetherUnlessLetApart) {
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")});
    QStringList lines;
    for (int k = 0; k < 400; ++k)
        lines << QStringLiteral("line %1").arg(k);
    for (Page& page : pages->byAi)
        page.text = lines.join(u'\n');
    answers.collectAnswers();
    tick(app::ChatAnswersController::kSettle);
    app::ChatAnswersView view(answers);
    view.resize(900, 600);
    view.show();
    const QList<QPlainTextEdit*> texts = view.findChildren<QPlainTextEdit*>();
    ASSERT_EQ(texts.size(), 2);
    QScrollBar* first = texts.at(0)->verticalScrollBar();
    QScrollBar* second = texts.at(1)->verticalScrollBar();
    ASSERT_GT(first->maximum(), 0);
    first->setValue(first->maximum());
    EXPECT_EQ(second->value(), second->maximum());

    view.findChild<QToolButton*>(QStringLiteral("chat-answers-scroll-together"))->click();
    first->setValue(0);
    EXPECT_EQ(second->value(), second->maximum());
}

}  // namespace
}  // namespace vexa::test

namespace vexa::test {
namespace {

// Every outcome a column can end in, each in a column of its own AI, as the user sees them in the
// appearances and in a right-to-left language. VEXA_SHOTS_DIR keeps the pictures for a look.
TEST_F(ChatAnswersTest, EachOutcomeIsNamedInTheColumnInTheUiLanguageInEveryAppearance) {
    using Outcome = app::AnswerOutcome;
    struct Shown {
        const char* ai;
        std::function<void(Page&)> page;
        Outcome outcome;
    };
    const QList<Shown> shown{
        {"Answers AI", [](Page& p) { p.text = QStringLiteral("Day 1: the Forum."); }, Outcome::Answered},
        {"Signed-out AI",
         [](Page& p) {
             p.sign = app::PageSign::SignIn;
             p.signText = QStringLiteral("Log in");
         },
         Outcome::NotLoggedIn},
        {"Checked AI",
         [](Page& p) {
             p.sign = app::PageSign::Verification;
             p.signText = QStringLiteral("Verify you are human");
         },
         Outcome::VerificationPage},
        {"Limited AI",
         [](Page& p) {
             p.sign = app::PageSign::UsageLimit;
             p.signText = QStringLiteral("You\u2019ve reached our limit of messages per hour.");
         },
         Outcome::UsageLimit},
        {"Failing AI",
         [](Page& p) {
             p.sign = app::PageSign::SiteError;
             p.signText = QStringLiteral("Something went wrong.");
         },
         Outcome::SiteError},
        {"Moved AI",
         [](Page& p) {
             p.windowThere = false;
             p.sign = app::PageSign::OffHost;
             p.why = QStringLiteral("no tab of the window is on the chat host");
         },
         Outcome::PageChanged},
        {"Slow AI",
         [](Page& p) {
             p.responding = true;
             p.text = QStringLiteral("So far: Day 1");
         },
         Outcome::StillAnswering},
        {"Quiet AI", [](Page&) {}, Outcome::NoAnswer},
        {"Gone AI", [](Page& p) { p.windowThere = false; }, Outcome::Unknown},
        {"Unreached AI", [](Page&) {}, Outcome::NotDelivered},
    };
    QList<app::AnswerTarget> targets;
    for (const Shown& one : shown) {
        app::AiProvider provider;
        provider.name = QString::fromLatin1(one.ai);
        Page page;
        one.page(page);
        pages->byAi.insert(provider.name, page);
        targets.append({.provider = provider,
                        .windowHandle = 42,
                        .prompt = QStringLiteral("Plan a trip to Rome"),
                        .threadNumber = 9,
                        .deliveredAt = context.clock().now(),
                        .notDelivered = one.outcome == Outcome::NotDelivered
                                            ? QStringLiteral("The paste or submit could not be verified")
                                            : QString()});
    }
    answers.follow(targets);
    for (int k = 0; k < 6 * 60; ++k)
        tick(1s);
    for (qsizetype k = 0; k < shown.size(); ++k)
        EXPECT_EQ(column(int(k)).outcome, shown.at(k).outcome) << shown.at(k).ai;

    const QString shotsDir = qEnvironmentVariable("VEXA_SHOTS_DIR");
    const QList<std::pair<QString, QString>> looks{{QStringLiteral("White"), QStringLiteral("English")},
                                                   {QStringLiteral("Black"), QStringLiteral("English")},
                                                   {QStringLiteral("Deep Green"), QStringLiteral("English")},
                                                   {QStringLiteral("White"), QStringLiteral("العربية")}};
    for (const auto& [appearance, language] : looks) {
        SCOPED_TRACE((appearance + u' ' + language).toStdString());
        QWidget page;
        app::applyVexaTheme(&page, app::vexaThemeFor(appearance));
        page.setLayoutDirection(app::AppLanguage::textDirection(language));
        auto* layout = new QVBoxLayout(&page);
        auto* view = new app::ChatAnswersView(answers, &page);
        layout->addWidget(view);
        view->setLanguage(language);
        page.resize(1500, 900);
        page.show();
        QStringList states;
        for (const QLabel* label : view->findChildren<QLabel*>())
            states << label->text();
        for (const Shown& one : shown)
            EXPECT_TRUE(states.contains(app::answer_texts::outcomeName(language, one.outcome)))
                << one.ai << ": " << states.join(u'|').toStdString();
        if (language != QStringLiteral("English")) {
            EXPECT_FALSE(states.contains(QStringLiteral("Usage limit"))) << "named in the UI language";
        }
        // Beside the view, the action for the AIs that did not answer; each of their columns has its own.
        const auto* askAgain = view->findChild<QPushButton*>(QStringLiteral("chat-answers-ask-again"));
        ASSERT_TRUE(askAgain);
        EXPECT_EQ(askAgain->text(), app::answer_texts::askAgainWhereFailed(language));
        EXPECT_TRUE(askAgain->isEnabled());
        EXPECT_TRUE(askAgain->isVisible());
        int own = 0;
        for (const QPushButton* button :
             view->findChildren<QPushButton*>(QStringLiteral("chat-answers-column-ask-again")))
            own += button->isVisible() && button->text() == app::answer_texts::askAgain(language);
        EXPECT_EQ(own, shown.size() - 1) << "every column but the one that answered";
        if (!shotsDir.isEmpty())
            page.grab().save(
                QDir(shotsDir).filePath(QStringLiteral("outcomes-%1-%2.png")
                                            .arg(appearance, language == u"English" ? u"en" : u"ar")));
    }
}

// "Ask again where it failed" is there only while an AI of the shown turn failed: not before any
// send, nor when every AI answered.
TEST_F(ChatAnswersTest, AskAgainWhereItFailedShowsOnlyWhileAnAiFailed) {
    app::ChatAnswersView view(answers);
    const auto offered = [&view] {
        return view.findChild<QPushButton*>(QStringLiteral("chat-answers-ask-again"))->isVisibleTo(&view);
    };
    EXPECT_FALSE(offered()) << "before any send";

    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")});
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Yes.");
    pages->byAi[QStringLiteral("Gemini")].text = QStringLiteral("No.");
    answers.collectAnswers();
    for (int k = 0; k < 20 && (column(0).state != AnswerState::Done || column(1).state != AnswerState::Done);
         ++k)
        tick(1s);
    ASSERT_EQ(column(1).state, AnswerState::Done);
    EXPECT_FALSE(offered()) << "every AI answered";

    QList<app::AnswerTarget> next = targetsOf({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")}, 8, {});
    next[1].notDelivered = QStringLiteral("The paste or submit could not be verified");
    answers.follow(next);
    for (int k = 0; k < 20 && answers.failedTargets().isEmpty(); ++k)
        tick(1s);
    EXPECT_TRUE(offered()) << "Gemini was not reached";
}

// Each column copies its whole answer, past what it shows, and shows alone with one click and
// back with another; the strip of chips keeps every AI's state in sight meanwhile.
TEST_F(ChatAnswersTest, AColumnCopiesItsWholeAnswerAndShowsAloneAndBack) {
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")});
    const QString whole = QStringLiteral("A very long answer line.\n").repeated(5000);
    ASSERT_GT(whole.size(), app::ChatAnswersView::kShownCharacters);
    pages->byAi[QStringLiteral("ChatGPT")].text = QStringLiteral("Short.");
    pages->byAi[QStringLiteral("Gemini")].text = whole;
    answers.collectAnswers();
    tick(app::ChatAnswersController::kSettle);
    app::ChatAnswersView view(answers);
    view.resize(1600, 700);
    view.show();
    const auto copies = view.findChildren<QToolButton*>(QStringLiteral("chat-answers-column-copy"));
    const auto maximises = view.findChildren<QToolButton*>(QStringLiteral("chat-answers-column-maximise"));
    ASSERT_EQ(copies.size(), 3);
    ASSERT_EQ(maximises.size(), 3);
    EXPECT_FALSE(copies.at(1)->toolTip().isEmpty());
    EXPECT_TRUE(maximises.at(1)->toolTip().contains(QStringLiteral("Ctrl+PgDn")));

    QTest::mouseClick(copies.at(1), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);

    const auto frames = view.findChildren<QFrame*>(QStringLiteral("chat-answers-column"));
    const auto chips = view.findChild<QWidget*>(QStringLiteral("chat-answers-chip-strip"));
    ASSERT_EQ(frames.size(), 3);
    const int before = frames.at(1)->width();
    EXPECT_FALSE(chips->isVisible()) << "all columns are in sight";
    QTest::mouseClick(maximises.at(1), Qt::LeftButton);
    EXPECT_EQ(view.maximisedColumn(), 1);
    EXPECT_FALSE(frames.at(0)->isVisible());
    EXPECT_FALSE(frames.at(2)->isVisible());
    view.layout()->activate();
    EXPECT_GT(frames.at(1)->width(), 2 * before);
    EXPECT_TRUE(chips->isVisible());
    QStringList chipTexts;
    for (const QToolButton* chip : view.findChildren<QToolButton*>(QStringLiteral("chat-answers-chip")))
        if (chip->isVisible())
            chipTexts << chip->text();
    EXPECT_EQ(chipTexts, (QStringList{QStringLiteral("ChatGPT: Answered"), QStringLiteral("Gemini: Answered"),
                                      QStringLiteral("Claude: Waiting")}));
    EXPECT_EQ(maximises.at(1)->toolTip(), QStringLiteral("Show all answers again"));
    QTest::mouseClick(maximises.at(1), Qt::LeftButton);
    EXPECT_EQ(view.maximisedColumn(), -1);
    for (const QFrame* frame : frames)
        EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(chips->isVisible());

    view.setLanguage(QStringLiteral("العربية"));
    EXPECT_EQ(copies.at(0)->toolTip(), QStringLiteral("نسخ الإجابة كاملة"));
}

// Ctrl+PgDn goes to the next column and Ctrl+PgUp to the one before, wrapping, in either layout
// direction, also from a field of the window outside the view; a column shown alone hands the
// view to the next one. The keys are said above the columns.
TEST_F(ChatAnswersTest, CtrlPageKeysMoveBetweenTheColumnsFromAnywhereInTheWindow) {
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")});
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        const InputAndView made = inputAndView();
        QWidget& window = *made.window;
        QPlainTextEdit* input = made.input;
        app::ChatAnswersView* view = made.view;
        window.setLayoutDirection(direction);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QList<QPlainTextEdit*> texts = view->findChildren<QPlainTextEdit*>();
        ASSERT_EQ(texts.size(), 3);
        const auto focused = [&texts] { return texts.indexOf(QApplication::focusWidget()); };
        const auto press = [](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
        };

        input->setFocus();
        press(Qt::Key_PageDown);
        EXPECT_EQ(focused(), 0) << "from the input";
        press(Qt::Key_PageDown);
        EXPECT_EQ(focused(), 1);
        press(Qt::Key_PageUp);
        EXPECT_EQ(focused(), 0);
        press(Qt::Key_PageUp);
        EXPECT_EQ(focused(), 2) << "wraps";
        EXPECT_TRUE(input->toPlainText().isEmpty());

        view->maximiseColumn(0);
        press(Qt::Key_PageDown);
        EXPECT_EQ(view->maximisedColumn(), 1);
        EXPECT_EQ(focused(), 1);

        const auto* hint = view->findChild<QLabel*>(QStringLiteral("chat-answers-keys-hint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->text(), QStringLiteral("Ctrl+PgUp / Ctrl+PgDn: previous / next answer"));
    }
}

const char kKeysChildSwitch[] = "VEXA_ANSWERS_KEYS_CHILD";

// The view in a window of its own on the real display that the parent test started, with
// openbox in its default setup; keys come in through XTest, as the keyboard's do.
class ChatAnswersKeysChildRun : public ChatAnswersTest {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kKeysChildSwitch))
            GTEST_SKIP()
                << "runs inside ChatAnswersKeysOnADesktop.TheKeysReachTheViewWhereCtrlAltArrowsDoNot";
    }
    // The desktop openbox shows, as the root window says.
    static QString currentDesktop() {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")});
        return xprop.waitForFinished(5000) ? QString::fromLocal8Bit(xprop.readAll()).trimmed() : QString();
    }
    // Lets the loop turn until `done` or 10 s have passed.
    static bool within(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
};

TEST_F(ChatAnswersKeysChildRun, CtrlPageDownFromTheKeyboardMovesBetweenTheColumns) {
    using platform::Key;
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")});
    const InputAndView made = inputAndView();
    QWidget& window = *made.window;
    QPlainTextEdit* input = made.input;
    app::ChatAnswersView* view = made.view;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    input->setFocus();
    ASSERT_TRUE(within([input] { return input->hasFocus(); }));
    const QList<QPlainTextEdit*> texts = view->findChildren<QPlainTextEdit*>();
    const auto focused = [&texts] { return texts.indexOf(QApplication::focusWidget()); };

    platform::linux_backend::XTestInput keyboard;
    ASSERT_EQ(keyboard.sendKeys(platform::chordEvents({Key::Control, Key::PageDown})), 4);
    EXPECT_TRUE(within([&] { return focused() == 0; })) << "focus in " << focused();
    ASSERT_EQ(keyboard.sendKeys(platform::chordEvents({Key::Control, Key::PageDown})), 4);
    EXPECT_TRUE(within([&] { return focused() == 1; })) << "focus in " << focused();
    ASSERT_EQ(keyboard.sendKeys(platform::chordEvents({Key::Control, Key::PageUp})), 4);
    EXPECT_TRUE(within([&] { return focused() == 0; })) << "focus in " << focused();

    // The chord the columns once took: the window manager keeps it for its own desktop switch.
    const QString before = currentDesktop();
    ASSERT_EQ(keyboard.sendKeys(platform::chordEvents({Key::Control, Key::Alt, Key::Right})), 6);
    EXPECT_TRUE(within([&] { return currentDesktop() != before; })) << before.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(focused(), 0);
}

// The keys that move between the columns reach the view on a real desktop, where the chord they
// replaced is taken by the window manager before the program sees it.
TEST(ChatAnswersKeysOnADesktop, TheKeysReachTheViewWhereCtrlAltArrowsDoNot) {
    if (qEnvironmentVariableIsSet(kKeysChildSwitch))
        GTEST_SKIP() << "the parent run";
    for (const char* tool : {"Xvfb", "openbox", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is needed for a real desktop";
    XvfbSession server;
    ASSERT_TRUE(server.start(true)) << server.error().toStdString();

    const ChildTestRun child =
        runTestsOnDisplay(server, kKeysChildSwitch, QStringLiteral("ChatAnswersKeysChildRun.*"));
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test.")) << child.output.toStdString();
}

// A screen reader hears "Gemini: Done" once, when Gemini's answer is done, in the UI language; not
// again on later refreshes, and never for a reopened turn's answers, done when they are shown.
TEST_F(ChatAnswersTest, ADoneColumnIsAnnouncedOnce) {
    givenSendTo({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")});
    app::ChatAnswersView view(answers);
    view.setLanguage(QStringLiteral("العربية"));
    view.show();
    QSignalSpy said(&view, &app::ChatAnswersView::announced);
    pages->byAi[QStringLiteral("Gemini")].responding = true;
    tick(1s);
    ASSERT_EQ(column(1).state, AnswerState::Answering);
    pages->byAi[QStringLiteral("Gemini")] = Page{.text = QStringLiteral("Done here.")};
    for (int k = 0; k < 10 && column(1).state != AnswerState::Done; ++k)
        tick(1s);
    ASSERT_EQ(column(1).state, AnswerState::Done);
    ASSERT_EQ(said.size(), 1);
    const QString done =
        QStringLiteral("Gemini: ") + app::answerStateText(AnswerState::Done, QStringLiteral("العربية"));
    EXPECT_EQ(said.at(0).at(0).toString(), done);
    EXPECT_NE(done, QStringLiteral("Gemini: Done"));

    answers.collectAnswers();
    tick(app::ChatAnswersController::kSettle * 3);
    view.setLanguage(QStringLiteral("English"));
    EXPECT_EQ(said.size(), 1) << "said once";

    app::TurnAnswer kept{
        .threadNumber = 3, .provider = QStringLiteral("Claude"), .text = QStringLiteral("Kept.")};
    answers.showTurn(3, {kept});
    ASSERT_EQ(column(0).state, AnswerState::Done);
    EXPECT_EQ(said.size(), 1) << "a kept answer was done before it was shown";
}

// A screen reader hears the send start, each AI's outcome once as it comes (failures too), and with
// the last one a summary; nothing while an answer is written. What it hears is a notification that
// takes no focus: the user's place in the input stays put.
TEST_F(ChatAnswersTest, EachOutcomeIsSaidOnceAsItComesAndASummaryWithTheLast) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* input = new QLineEdit(&window);
    layout->addWidget(input);
    auto* view = new app::ChatAnswersView(answers, &window);
    layout->addWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    input->setFocus();
    QSignalSpy said(view, &app::ChatAnswersView::announced);
    playThreeOutcomes(input);

    QStringList heard;
    for (const QList<QVariant>& line : std::as_const(said))
        heard << line.at(0).toString();
    EXPECT_EQ(heard, heardOfThreeOutcomes());
    EXPECT_EQ(QApplication::focusWidget(), input);
    EXPECT_EQ(input->text(), QStringLiteral("aaaaaa")) << "typing went on undisturbed";
    const QList<QWidget*> notices = view->findChildren<QWidget*>(QStringLiteral("spoken-notice"));
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_LE(notices.size(), app::SpokenNotice::kKept + 1) << "old notifications go";
    for (QWidget* notice : notices) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(notice);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Notification);
        EXPECT_FALSE(face->state().focusable);
    }
    EXPECT_TRUE(std::any_of(notices.cbegin(), notices.cend(), [&heard](QWidget* notice) {
        return QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name) == heard.last();
    }));
}

// The bus test's child: the Answers view on the display, spoken to the listener in the parent.
constexpr char kSpokenChild[] = "VEXA_SPOKEN_CHILD_DIR";

// How many notifications the listener has heard, as it writes them to `dir`/heard.
int heardSoFar(const QString& dir) {
    QFile file(QDir(dir).filePath(QStringLiteral("heard")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

// Serves the bus until the listener has heard `count` notifications.
bool waitUntilHeard(const QString& dir, int count, int timeoutMs = 60000) {
    return waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return heardSoFar(dir) >= count;
        },
        timeoutMs, 10);
}

class ChatAnswersSpokenChildRun : public ChatAnswersTest {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kSpokenChild))
            GTEST_SKIP()
                << "runs inside ChatAnswersSpoken.AScreenReaderHearsEachOutcomeOnceWhileTheUserTypes";
    }
};

TEST_F(ChatAnswersSpokenChildRun, SpeaksOnTheBus) {
    const QString dir = qEnvironmentVariable(kSpokenChild);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* input = new QLineEdit(&window);
    input->setAccessibleName(QStringLiteral("Prompt"));
    layout->addWidget(input);
    auto* view = new app::ChatAnswersView(answers, &window);
    layout->addWidget(view);
    window.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    input->setFocus();
    QSignalSpy said(view, &app::ChatAnswersView::announced);
    // The bridge comes up and learns what the listener wants in its own time: a line said until
    // the listener has heard one.
    app::SpokenNotice ready(&window);
    ASSERT_TRUE(waitUntil(
        [&] {
            ready.say({QStringLiteral("ready")});
            return waitUntilHeard(dir, 1, 500);
        },
        60000, 0));
    const int before = heardSoFar(dir);
    QFile go(QDir(dir).filePath(QStringLiteral("go")));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.write(QByteArray::number(before));
    go.close();

    playThreeOutcomes(input, [&] { ASSERT_TRUE(waitUntilHeard(dir, before + int(said.size()))); });
    EXPECT_EQ(said.size(), heardOfThreeOutcomes().size());
    EXPECT_EQ(QApplication::focusWidget(), input);
    EXPECT_EQ(input->text(), QStringLiteral("aaaaaa"));
}

// What the listener hears: notifications as they show (what Orca speaks wherever the focus is),
// and any focus that moves.
struct Heard {
    QStringList notifications;
    int focusMoves = 0;
    QString dir;
};

void hear(AtspiEvent* event, void* data) {
    auto* heard = static_cast<Heard*>(data);
    const QByteArray type(event->type);
    if (type.startsWith("object:state-changed:focused") && event->detail1)
        ++heard->focusMoves;
    if (type.startsWith("object:state-changed:showing") && event->detail1 && event->source &&
        atspi_accessible_get_role(event->source, nullptr) == ATSPI_ROLE_NOTIFICATION) {
        gchar* name = atspi_accessible_get_name(event->source, nullptr);
        heard->notifications << QString::fromUtf8(name ? name : "");
        g_free(name);
        QSaveFile count(QDir(heard->dir).filePath(QStringLiteral("heard")));
        if (count.open(QIODevice::WriteOnly)) {
            count.write(QByteArray::number(heard->notifications.size()));
            count.commit();
        }
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// The Answers view as a screen reader meets it: Qt's own accessibility bridge in a child process on
// a private display and bus, listened to here as Orca listens. Each outcome is one notification,
// shown as it comes; nothing while an answer is written; the focus never leaves the user's input.
TEST(ChatAnswersSpoken, AScreenReaderHearsEachOutcomeOnceWhileTheUserTypes) {
    if (qEnvironmentVariableIsSet(kSpokenChild))
        GTEST_SKIP() << "the parent run";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is needed for a real display";
    XvfbSession display;
    ASSERT_TRUE(display.start()) << display.error().toStdString();
    A11ySession bus(display);
    ASSERT_TRUE(bus.start()) << bus.error().toStdString();
    bus.exportToThisProcess();
    ASSERT_LE(atspi_init(), 1);
    atspi_set_timeout(10000, 15000);
    QTemporaryDir dir;
    Heard heard;
    heard.dir = dir.path();
    AtspiEventListener* listener = atspi_event_listener_new(hear, &heard, nullptr);
    for (const char* type : {"object:state-changed:showing", "object:state-changed:focused"})
        ASSERT_TRUE(atspi_event_listener_register(listener, type, nullptr));

    QProcess child;
    QProcessEnvironment env = bus.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kSpokenChild), dir.path());
    unwindFullyOnMalloc(env);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ChatAnswersSpokenChildRun.*")});
    ASSERT_TRUE(child.waitForStarted());
    int focusMovesBefore = -1;
    waitUntil(
        [&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            if (focusMovesBefore < 0 && QFile::exists(dir.filePath(QStringLiteral("go"))))
                focusMovesBefore = heard.focusMoves;
            return child.state() == QProcess::NotRunning || child.waitForFinished(5);
        },
        180000, 5);
    const QByteArray output = child.readAll();
    atspi_event_listener_deregister(listener, "object:state-changed:showing", nullptr);
    atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
    g_object_unref(listener);
    bus.stop();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();

    QStringList spoken = heard.notifications;
    spoken.removeAll(QStringLiteral("ready"));
    EXPECT_EQ(spoken, heardOfThreeOutcomes());
    EXPECT_EQ(heard.focusMoves, focusMovesBefore) << "the focus stayed in the input";
}

}  // namespace
}  // namespace vexa::test
