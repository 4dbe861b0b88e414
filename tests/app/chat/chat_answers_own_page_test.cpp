// Each AI's answer is followed on its own page, end to end: the Answers view's own reads go over the
// browser channel to the runner's reads of a simulated browser whose one window holds the three AIs'
// tabs, all sent the same prompt.
#include "app/chat/answer_judge.h"
#include "app/chat/chat_answers_controller.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "runner/browser/answer_reading.h"
#include "runner/browser/provider_page.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/app/support/scripted_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace vexa::test {
namespace {

using namespace std::chrono_literals;
using engine::EncodableMap;
using engine::MethodCall;
using engine::MethodResult;
using platform::sim::addTextBlock;
using platform::sim::addTurn;
using platform::sim::SimBrowser;
using platform::sim::SimBrowserLayout;
using platform::sim::SimTabSpec;

const QString kPrompt = QStringLiteral("Judge these three answers");

struct BrowserCase {
    const char* label;
    const char* image;
    bool exposesEveryTab;
};

void PrintTo(const BrowserCase& c, std::ostream* os) { *os << c.label; }

QCoro::Task<> keptNow(QList<app::TurnAnswer>* saved, app::TurnAnswer answer) {
    saved->append(std::move(answer));
    co_return;
}
QCoro::Task<QList<app::TurnAnswer>> nothingKept() { co_return {}; }

class ChatAnswersOwnPageTest : public ::testing::TestWithParam<BrowserCase> {
protected:
    ChatAnswersOwnPageTest() {
        browser.answer = [this](const MethodCall& call, MethodResult& result) {
            const EncodableMap& args = *call.arguments.asMap();
            if (call.method == QStringLiteral("readProviderResponse"))
                result.success(runner::ReadProviderResponse(desktop.platform(), args, places.get()));
            else if (call.method == QStringLiteral("getProviderResponseState"))
                result.success(
                    runner::ReadResponseStateOfPage(desktop.platform(), args, &places->answering()));
            else
                result.success(EncodableMap{{QStringLiteral("success"), true}});
        };
    }
    ~ChatAnswersOwnPageTest() override {
        answers.dispose();
        screen.manualClock.advance(10s);
    }

    app::ChatAnswersEnvironment environment() {
        app::ChatAnswersEnvironment e;
        e.saveAnswer = [this](app::AnswerBridge, app::TurnAnswer answer) { return keptNow(&saved, answer); };
        e.readKept = [](qint64) { return nothingKept(); };
        e.bound = std::chrono::minutes(1);
        return e;
    }

    static app::AiProvider provider(const QString& name) {
        for (const app::AiProvider& p : app::AiProvider::builtInProviders())
            if (p.name == name)
                return p;
        return {};
    }

    // One page's answer so far: a paragraph more.
    void write(int tab, const QString& words) {
        addTextBlock(*answerOf[tab], QStringLiteral("paragraph"), words);
    }

    // Seconds on the program's clock, each followed by the channel's calls and replies.
    void pass(int seconds, const std::function<void(int)>& each = {}) {
        for (int s = 0; s < seconds; ++s) {
            if (each)
                each(s);
            screen.manualClock.advance(1s);
            for (int k = 0; k < 40; ++k)
                QCoreApplication::processEvents();
        }
    }

    platform::ManualClock pageClock;
    platform::sim::SimDesktop desktop{pageClock};
    std::shared_ptr<runner::AnswerPlaces> places = std::make_shared<runner::AnswerPlaces>();
    ScriptedRunner browser{engine::kBrowserChannel};
    FakeChatCenterContext screen{&browser.app, nullptr};
    QList<app::TurnAnswer> saved;
    app::ChatAnswersController answers{screen, environment()};
    std::shared_ptr<platform::sim::SimElement> answerOf[3];
};

// The follow ends at its bound while Gemini's and Claude's pages still write, ChatGPT's long done,
// and their tabs no longer stand where the send found them: each column, and each answer kept, holds
// its own page's words or none, never another AI's.
TEST_P(ChatAnswersOwnPageTest, ThreePagesWritingAtTheBoundEachKeepOnlyTheirOwnWords) {
    const QStringList ais{QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")};
    SimBrowserLayout layout;
    layout.imagePath = QString::fromLatin1(GetParam().image);
    layout.exposesEveryTab = GetParam().exposesEveryTab;
    layout.tabs = {SimTabSpec{.title = QStringLiteral("ChatGPT"),
                              .address = QStringLiteral("chatgpt.com/c/1"),
                              .stopName = QStringLiteral("Stop streaming")},
                   SimTabSpec{.title = QStringLiteral("Gemini"),
                              .address = QStringLiteral("gemini.google.com/app/2"),
                              .stopName = QStringLiteral("Stop response")},
                   SimTabSpec{.title = QStringLiteral("Claude"),
                              .address = QStringLiteral("claude.ai/chat/3"),
                              .stopName = QStringLiteral("Stop response")}};
    SimBrowser& window = desktop.addBrowser(layout);
    QList<app::AnswerTarget> targets;
    for (int tab = 0; tab < 3; ++tab) {
        addTextBlock(*addTurn(*window.conversation(tab), true), QStringLiteral("paragraph"), kPrompt);
        answerOf[tab] = addTurn(*window.conversation(tab), false);
        write(tab, QStringLiteral("Answer from %1, first part.").arg(ais.at(tab).toLower()));
        window.setAnswering(tab, true);
        targets.append({.provider = provider(ais.at(tab)),
                        .windowHandle = qint64(window.window()),
                        // The user moved Gemini's and Claude's tabs after the send: each AI's
                        // remembered place now holds the other's tab.
                        .tabIndex = tab == 0 ? 0 : 3 - tab,
                        .prompt = kPrompt,
                        .threadNumber = 1,
                        .tag = QStringLiteral("Judge"),
                        .deliveredAt = screen.clock().now()});
    }
    // The user is back in the Chat Center: a hidden tab may be shown for a read.
    platform::sim::SimWindow own;
    own.title = QStringLiteral("VexaAI");
    desktop.activate(desktop.addWindow(own), {.raise = true, .setActive = true, .setFocus = true});

    answers.follow(targets);
    pass(70, [&](int second) {
        if (second == 8) {
            write(0, QStringLiteral("Answer from chatgpt, done."));
            window.setAnswering(0, false);
        }
        // Gemini and Claude write on past the bound.
        if (second % 4 == 0)
            for (int tab : {1, 2})
                write(tab, QStringLiteral("Answer from %1, part %2.").arg(ais.at(tab).toLower()).arg(second));
    });

    const auto others = [&ais](int own) {
        QStringList names;
        for (int k = 0; k < ais.size(); ++k)
            if (k != own)
                names << QStringLiteral("Answer from ") + ais.at(k).toLower();
        return names;
    };
    const QList<app::AnswerColumn>& columns = answers.columns();
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns.at(0).outcome, app::AnswerOutcome::Answered);
    EXPECT_TRUE(columns.at(0).text.endsWith(QStringLiteral("Answer from chatgpt, done.")))
        << columns.at(0).text.toStdString();
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(ais.at(tab).toStdString());
        const app::AnswerColumn& column = columns.at(tab);
        if (tab > 0) {
            EXPECT_EQ(column.outcome, app::AnswerOutcome::StillAnswering);
        }
        EXPECT_TRUE(column.text.isEmpty() ||
                    column.text.startsWith(QStringLiteral("Answer from %1").arg(ais.at(tab).toLower())))
            << column.text.toStdString();
        for (const QString& other : others(tab))
            EXPECT_FALSE(column.text.contains(other)) << column.text.toStdString();
        EXPECT_TRUE(column.conversation.isEmpty() ||
                    column.conversation == QStringLiteral("https://") + layout.tabs.at(tab).address)
            << column.conversation.toStdString();
    }
    ASSERT_EQ(saved.size(), 3);
    for (const app::TurnAnswer& kept : saved) {
        const int tab = int(ais.indexOf(kept.provider));
        ASSERT_GE(tab, 0);
        for (const QString& other : others(tab))
            EXPECT_FALSE(kept.text.contains(other))
                << kept.provider.toStdString() << ": " << kept.text.toStdString();
    }
}

// A judge's page on the simulated browser, read through the runner: its first verdict is read and
// kept, the second order asked in the same conversation, and the second verdict's row keeps what
// both orders agree on ("Contested" for a judge that picks the first place each time, "Not read" for
// one that refuses).
TEST_P(ChatAnswersOwnPageTest, AJudgesTwoOrdersAreReadFromItsPageAndOnlyTheirAgreementIsKept) {
    const QString gemini = QStringLiteral("Gemini"), chatgpt = QStringLiteral("ChatGPT");
    const auto line = [](const app::JudgeMap& map, const QStringList& bestFirst) {
        QStringList letters;
        for (const QString& ai : bestFirst)
            for (const app::JudgeLetter& entry : map)
                if (entry.aiName == ai)
                    letters << entry.letter;
        return QStringLiteral("Best: %1; ranking: %2")
            .arg(letters.first(), letters.join(QStringLiteral(" > ")));
    };
    using Script = std::function<QString(const app::JudgeMap&)>;
    const Script byMerit = [&](const app::JudgeMap& map) {
        return QStringLiteral("The exact one wins. ") + line(map, {gemini, chatgpt});
    };
    const Script firstPlace = [&](const app::JudgeMap& map) {
        return line(map, {map.first().aiName, map.last().aiName});
    };
    const Script refusal = [](const app::JudgeMap&) {
        return QStringLiteral("I would rather not rank them.");
    };
    const struct {
        const char* name;
        Script first, second;
        QString kept;
    } cases[] = {
        {"agreeing", byMerit, byMerit, QStringLiteral("Gemini > ChatGPT")},
        {"first place each time", firstPlace, firstPlace, QStringLiteral("Contested")},
        {"a refusal", refusal, byMerit, QStringLiteral("Not read")},
    };
    SimBrowserLayout layout;
    layout.imagePath = QString::fromLatin1(GetParam().image);
    layout.exposesEveryTab = GetParam().exposesEveryTab;
    // One conversation with the judge, each case's turns after the last's.
    layout.tabs << SimTabSpec{.title = QStringLiteral("Claude"),
                              .address = QStringLiteral("claude.ai/chat/1"),
                              .stopName = QStringLiteral("Stop response")};
    SimBrowser& window = desktop.addBrowser(layout);
    platform::sim::SimWindow own;
    own.title = QStringLiteral("VexaAI");
    desktop.activate(desktop.addWindow(own), {.raise = true, .setActive = true, .setFocus = true});
    qint64 turn = 30;
    const int tab = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saved.clear();
        QRandomGenerator random{quint32(turn)};
        const app::JudgeRound round =
            app::composeJudgeRound(QStringLiteral("Rank them."), QStringLiteral("What is 2 + 2?"),
                                   {{provider(chatgpt), QStringLiteral("Four, I believe.")},
                                    {provider(gemini), QStringLiteral("2 + 2 = 4")}},
                                   app::AiProvider::builtInProviders(), random, true);
        answers.noteJudgeRound(round, {}, false);
        QList<app::AnswerTarget> asked;
        const QMetaObject::Connection listening =
            QObject::connect(&answers, &app::ChatAnswersController::askAgainRequested,
                             [&asked](const QList<app::AnswerTarget>& targets) { asked << targets; });
        // The send delivered the first order; the judge writes its verdict.
        const auto judged = [&](const QString& prompt, const QString& verdict) {
            addTextBlock(*addTurn(*window.conversation(tab), true), QStringLiteral("paragraph"), prompt);
            addTextBlock(*addTurn(*window.conversation(tab), false), QStringLiteral("paragraph"), verdict);
        };
        const app::AnswerTarget first{.provider = provider(QStringLiteral("Claude")),
                                      .windowHandle = qint64(window.window()),
                                      .tabIndex = tab,
                                      .prompt = round.first.text,
                                      .threadNumber = ++turn,
                                      .tag = QStringLiteral("Judge"),
                                      .deliveredAt = screen.clock().now()};
        judged(round.first.text, c.first(round.first.map));
        answers.follow({first});
        pass(12);
        QObject::disconnect(listening);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].conversation, QStringLiteral("https://") + layout.tabs.at(tab).address)
            << "the same conversation, as asked";
        // The second order, delivered to the same page, answered there.
        judged(asked[0].prompt, c.second(round.second.map));
        app::AnswerTarget second = first;
        second.prompt = asked[0].prompt;
        second.deliveredAt = screen.clock().now();
        answers.replaceColumns({second});
        pass(12);
        ASSERT_EQ(saved.size(), 2);
        EXPECT_EQ(saved[0].attempt, 1);
        EXPECT_EQ(saved[1].attempt, 2);
        EXPECT_EQ(saved[1].text, c.second(round.second.map))
            << "the second verdict, read after its own prompt";
        EXPECT_EQ(saved[1].keptVerdict, c.kept);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Browsers, ChatAnswersOwnPageTest,
    ::testing::Values(BrowserCase{"OnlyTheShownTabsPage", "/usr/lib/chromium/chromium", false},
                      BrowserCase{"EveryTabsPage", "/usr/lib/firefox-esr/firefox-esr", true}),
    [](const ::testing::TestParamInfo<BrowserCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vexa::test
