// The answers come back end to end, with a real browser: the user sends a prompt from the Chat
// Center of the real program to Gemini and ChatGPT, whose pages then write their answers over a
// few seconds (a list, a code block, a table and a line in Arabic). Read as a screen reader
// reads the program, each AI's column of the Answers view comes to "Done" and shows the answer
// as the page shows it, never the prompt; the Bridge workbook keeps one row per AI in its
// "Answers" sheet; and ChatGPT, the AI the user left in front, is in front after the reads
// (Chromium exposes only the shown tab's page, so Gemini's tab is brought up for its read).
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/e2e/chat_center_program.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>
#include <iostream>
#include <memory>

namespace vexa::test {
namespace {

using platform::AutomationCondition;
using platform::WindowId;

const QStringList kPrompt{QStringLiteral("Plan the build in two steps")};
// How long each page takes to write its answer: a few seconds, far inside the answer bound.
const QString kAnswerMs = QStringLiteral("4000");
// Lines of what the pages write, as the column shows them: a list item with the bullet the
// browsers put in its text, a line of the code block with its indentation, a table row with its
// cells apart by a tab, and the Arabic paragraph.
const QStringList kAnswerLines{QStringLiteral("\u2022 configure"), QStringLiteral("    return 0;"),
                               QStringLiteral("build\t2 s"),
                               QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627"
                                              "\u0644\u0645")};
const QStringList kAis{QStringLiteral("Gemini"), QStringLiteral("ChatGPT")};
const QHash<QString, QString> kHosts{{QStringLiteral("Gemini"), QStringLiteral("gemini.google.com")},
                                     {QStringLiteral("Claude"), QStringLiteral("claude.ai")},
                                     {QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com")}};

struct AnswersCase {
    const char* label;
    TestBrowser browser;
    // Chromium reaches chatgpt.com and gemini.google.com over HTTPS only.
    bool https = false;
    int shape = 0;  // for the page set: which of its shapes
};

void PrintTo(const AnswersCase& c, std::ostream* os) { *os << c.label; }

class ChatCenterAnswersTest : public ProviderBrowserTest<AnswersCase> {
protected:
    void SetUp() override {
        ProviderBrowserTest<AnswersCase>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        givenChatProject(project, kAis, QStringLiteral("ChatGPT"));
    }

    QString label(const QString& page) const {
        return QStringLiteral("answers-%1-%2").arg(QString::fromLatin1(GetParam().label), page);
    }

    // An AI's page that writes its answer after each submission, over `answerMs`, halfway
    // stopping for `pauseMs`.
    QString answeringPage(const QString& page, const QString& host, const QString& answerMs,
                          const QString& pauseMs) {
        QUrl url(browsers.pageUrl(page, host, label(page), GetParam().https));
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("answer"), answerMs);
        query.addQueryItem(QStringLiteral("pause"), pauseMs);
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    }

    // A notes page in front of Gemini's and ChatGPT's tabs, whose pages answer as answeringPage
    // says; then the program on the Chat Center with kPrompt typed in its chat input. Empty when
    // all is ready, else what is not.
    QString prepare(const QString& answerMs, const QString& pauseMs = QStringLiteral("0"),
                    const QStringList& ais = kAis) {
        QString problem;
        QStringList urls{
            real.server.notesUrl(QStringLiteral("Reading list"), label(QStringLiteral("reading")))};
        QStringList titles{QStringLiteral("Reading list")};
        for (const QString& ai : ais) {
            urls << answeringPage(ai.toLower(), kHosts.value(ai), answerMs, pauseMs);
            titles << ai;
        }
        window = browsers.openWindow(urls, QStringLiteral("Reading list"), QStringLiteral("Notes"), problem);
        if (window == 0)
            return problem;
        if (!browsers.awaitTabTitles(window, titles))
            return QStringLiteral("the tabs never showed their titles");
        if (!addKeysFor(real.xvfb.display(), kPrompt.join(u'\n')))
            return QStringLiteral("the keyboard cannot type the prompt");
        program = std::make_unique<ChatCenterProgram>(
            real, programEnvironment(real), QDir(home.path()).filePath(QStringLiteral("vexa_ai.log")));
        if (!program->start(problem, QStringLiteral("ChatGPT")))
            return problem;
        const QString typed = program->typePrompt(kPrompt);
        return typed.isEmpty() ? QString() : typed + program->logTail();
    }

    // The column of `ai` shows "Done" and an answer with every line of kAnswerLines.
    static bool answerShown(ChatCenterProgram& program, const QString& ai) {
        const QString text = program.text(QStringLiteral("Answer from ") + ai);
        // A column done names its outcome.
        return program.element(AutomationCondition::nameEquals(ai + QStringLiteral(": Answered"))) &&
               std::all_of(kAnswerLines.cbegin(), kAnswerLines.cend(),
                           [&text](const QString& line) { return text.split(u'\n').contains(line); });
    }

    // The Bridge workbook's answer rows, once `count` of them have landed.
    QList<app::TurnAnswer> keptAnswers(qsizetype count) const {
        const QString bridge = QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx"));
        QList<app::TurnAnswer> kept;
        waitUntil([&] { return (kept = app::ExcelRepository::readAnswersFrom(bridge)).size() >= count; },
                  kDeadlineMs, 200);
        return kept;
    }

    // When the page of `ai` wrote its answer's first block and its last, as it reported them.
    std::pair<qint64, qint64> pageTimes(const QString& ai) {
        const QString page = label(ai.toLower());
        std::pair<qint64, qint64> times{0, 0};
        for (const PageReport& report : real.server.reports()) {
            if (report.page == page && report.kind == QLatin1String("begun"))
                times.first = report.at;
            if (report.page == page && report.kind == QLatin1String("written"))
                times.second = report.at;
        }
        return times;
    }

    // The answer kept is the page's whole text: its first line and every line of kAnswerLines.
    static void expectPageText(const app::TurnAnswer& answer) {
        const QStringList lines = answer.text.split(u'\n');
        EXPECT_EQ(lines.value(0).toStdString(), "Here is the plan.");
        for (const QString& line : kAnswerLines)
            EXPECT_TRUE(lines.contains(line))
                << line.toStdString() << " is not in " << answer.text.toStdString();
    }

    // An answer's start and end (ms after the page's first block and its last) are never before the
    // page's own, and a time a look saw is close to it: within 2 s for a tab shown, 5 s for another
    // that can be read. A bound ("by then") may be later.
    static void expectNearThePage(const app::TurnAnswer& answer, qint64 start, qint64 end, bool shown) {
        constexpr qint64 kCellGrain = 1000;  // the workbook keeps times to the second
        const qint64 within = (shown ? 2000 : 5000) + kCellGrain;
        EXPECT_GE(start, -kCellGrain);
        EXPECT_GE(end, -kCellGrain);
        if (!answer.startBounded) {
            EXPECT_LE(start, within);
        }
        if (!answer.endBounded) {
            EXPECT_LE(end, within);
        }
    }

    // Sends, waits until the send has ended, and brings the program back in front, as the user does.
    bool sentAndBack() {
        return program->click(kSendName) &&
               waitUntil(
                   [&] { return program->trace().contains(QStringLiteral("Post-Send Target Refresh")); },
                   kDeadlineMs, 200) &&
               real.bringToFront(program->window);
    }

    TestHome home;
    const QString project = QDir(home.path()).filePath(QStringLiteral("home/Projects/Alpha"));
    WindowId window = 0;
    std::unique_ptr<ChatCenterProgram> program;
};

TEST_P(ChatCenterAnswersTest, EachAisAnswerShowsInItsColumnAndIsKeptInTheBridgeWorkbook) {
    const QString problem = prepare(kAnswerMs);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ChatCenterProgram& program = *this->program;
    const QString prompt = kPrompt.join(u'\n');
    ASSERT_TRUE(program.click(kSendName));
    // The send leaves ChatGPT's browser in front; once it has ended the user comes back to the
    // Chat Center. Gemini's hidden tab is looked at only then: never under a user in that window.
    ASSERT_TRUE(
        waitUntil([&] { return program.trace().contains(QStringLiteral("Post-Send Target Refresh")); },
                  kDeadlineMs, 200))
        << program.trace().toStdString();
    ASSERT_TRUE(real.bringToFront(program.window));

    const bool shown = waitUntil(
        [&] {
            return std::all_of(kAis.cbegin(), kAis.cend(),
                               [&program](const QString& ai) { return answerShown(program, ai); });
        },
        kDeadlineMs, 200);
    QString columns;
    for (const QString& ai : kAis)
        columns += ai + QStringLiteral(":\n") + program.text(QStringLiteral("Answer from ") + ai) + u'\n';
    ASSERT_TRUE(shown) << columns.toStdString() << "\ntrace:\n"
                       << program.trace().toStdString() << program.logTail().toStdString();
    EXPECT_FALSE(columns.contains(prompt)) << columns.toStdString();
    // Nothing brought the browser back over the Chat Center, and ChatGPT's tab is shown again
    // after Gemini's read.
    EXPECT_EQ(real.windows().foregroundWindow(), program.window);
    const auto browserInfo = real.windows().windowInfo(window);
    QString chatGptTitle;
    for (const PageReport& report : real.server.reports())
        if (report.kind == QLatin1String("submission") && report.page == label(QStringLiteral("chatgpt")))
            chatGptTitle = report.title + real.titleSuffix();
    EXPECT_TRUE(browserInfo && browserInfo->title == chatGptTitle);

    // The answer row of each AI lands in the workbook once its file work has run.
    const QList<app::TurnAnswer> kept = keptAnswers(kAis.size());
    QStringList keptAis;
    for (const app::TurnAnswer& answer : kept) {
        keptAis << answer.provider;
        EXPECT_EQ(answer.threadNumber, 1);
        EXPECT_EQ(answer.text.toStdString(),
                  program.text(QStringLiteral("Answer from ") + answer.provider).toStdString());
        EXPECT_TRUE(answer.readAt.isValid());
    }
    keptAis.sort();
    EXPECT_EQ(keptAis, (QStringList{QStringLiteral("ChatGPT"), QStringLiteral("Gemini")}));
}

// The issue a user met: the browser was pulled back over the Chat Center a moment after the send
// ended, and their next words went into ChatGPT's prompt box. Here the pages answer for half a
// minute with a pause; 0.1 s after ChatGPT's page took the prompt the user brings the Chat Center
// forward and types their next words at a human pace. Every key stays in the chat input, the Chat Center
// stays in front, and each answer is kept whole with the times the page wrote it.
TEST_P(ChatCenterAnswersTest, WordsTypedRightAfterTheSendStayInTheChatCenterWhileAnswersAreKeptWhole) {
    const QString problem = prepare(QStringLiteral("24000"), QStringLiteral("6000"));
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ChatCenterProgram& program = *this->program;
    const platform::ElementPtr input = program.named(kInputName);
    const auto inputRect = input ? input->boundingRectangle() : std::nullopt;
    ASSERT_TRUE(inputRect && !inputRect->isEmpty());
    const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(program.click(kSendName));

    // ChatGPT, the last AI, is sent to last: the moment its page takes the prompt, as the page
    // itself reports it (the trace comes seconds late on a busy machine), is when the user sees
    // the send done.
    qint64 submittedAt = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const PageReport& report : real.server.reports())
                if (report.kind == QLatin1String("submission") &&
                    report.page == label(QStringLiteral("chatgpt")) && report.at >= sentAt)
                    submittedAt = report.at;
            return submittedAt > 0;
        },
        kDeadlineMs, 10))
        << program.trace().toStdString();
    QThread::msleep(quint64(std::max<qint64>(0, submittedAt + 100 - QDateTime::currentMSecsSinceEpoch())));
    const qint64 backAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(real.bringToFront(program.window));
    Pointer pointer(real.xvfb.display());
    // The user clicks into the input and starts typing once its caret shows there; a key pressed
    // before the window has taken the click goes to whatever had the focus.
    const auto caretInInput = [&] {
        const platform::ElementPtr now = program.named(kInputName);
        return now && now->hasKeyboardFocus().value_or(false);
    };
    ASSERT_TRUE(
        waitUntil([&] { return pointer.click(inputRect->center()) && waitUntil(caretInInput, 1000); }, 5000));
    // The next words, a key every 150-250 ms; the window in front is looked at every 50 ms.
    const QString words = QStringLiteral("next we ship the build");
    platform::linux_backend::XTestInput keys(real.xvfb.display());
    QStringList elsewhere;
    for (qsizetype i = 0; i < words.size(); ++i) {
        ASSERT_TRUE(keys.typeText(words.mid(i, 1)));
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 150 + i * 37 % 101) {
            QThread::msleep(50);
            if (const WindowId front = real.windows().foregroundWindow(); front != program.window) {
                const auto info = real.windows().windowInfo(front);
                elsewhere << QStringLiteral("after key %1: %2")
                                 .arg(i)
                                 .arg(info ? info->title : QStringLiteral("?"));
            }
        }
    }
    EXPECT_TRUE(elsewhere.isEmpty()) << elsewhere.join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return program.text(kInputName) == words; }, 10000))
        << "the chat input shows: " << program.text(kInputName).toStdString();

    const bool shown = waitUntil(
        [&] {
            return std::all_of(kAis.cbegin(), kAis.cend(),
                               [&program](const QString& ai) { return answerShown(program, ai); });
        },
        kDeadlineMs * 2, 500);
    QString columns;
    for (const QString& ai : kAis)
        columns += ai + QStringLiteral(":\n") + program.text(QStringLiteral("Answer from ") + ai) + u'\n';
    ASSERT_TRUE(shown) << columns.toStdString() << "\ntrace:\n"
                       << program.trace().toStdString() << program.logTail().toStdString();

    // No key reached a page once the user was back, and their words are still in the chat input.
    QStringList pageKeys;
    for (const PageReport& report : real.server.reports())
        if (report.kind == QLatin1String("key") && report.at >= backAt)
            pageKeys << report.page + QStringLiteral(": ") + report.text;
    EXPECT_TRUE(pageKeys.isEmpty()) << pageKeys.join(u'\n').toStdString();
    EXPECT_EQ(program.text(kInputName).toStdString(), words.toStdString());
    EXPECT_EQ(real.windows().foregroundWindow(), program.window);

    // Each answer is kept whole, with times the page's own: from its first block written, and ended
    // no earlier than its last block and before the next looks after its Stop went.
    const QList<app::TurnAnswer> kept = keptAnswers(kAis.size());
    ASSERT_EQ(kept.size(), kAis.size());
    constexpr qint64 kCellGrain = 1500;  // the workbook keeps times to the second
    constexpr qint64 kLookLate = 15000;  // a hidden tab's look interval, a read and a busy machine
    for (const app::TurnAnswer& answer : kept) {
        SCOPED_TRACE(answer.provider.toStdString());
        const auto [begun, written] = pageTimes(answer.provider);
        ASSERT_TRUE(begun > 0 && written > begun);
        expectPageText(answer);
        ASSERT_TRUE(answer.startedAt && answer.endedAt);
        const qint64 start = answer.startedAt->toMSecsSinceEpoch();
        const qint64 end = answer.endedAt->toMSecsSinceEpoch();
        EXPECT_GE(start, begun - kCellGrain);
        EXPECT_LE(start, written + kCellGrain);
        EXPECT_GE(end, written - kCellGrain);
        EXPECT_LE(end, written + 24000 / 5 + kLookLate);
    }
}

// Three AIs as tabs of one browser window, which the send leaves in front with ChatGPT's tab shown;
// the user stays in that window for a while, then comes back to the Chat Center. No tab is switched
// under them; each answer is then read soon, kept whole, and with the page's own times: within 2 s
// for the tab shown, within 5 s for a tab the browser lets be read, and a time no look could see
// is marked as the bound it is.
TEST_P(ChatCenterAnswersTest, HiddenTabsOfTheWindowLeftInFrontAreReadOnceTheUserLeavesIt) {
    const QStringList ais{QStringLiteral("Gemini"), QStringLiteral("Claude"), QStringLiteral("ChatGPT")};
    givenChatProject(project, ais, QStringLiteral("ChatGPT"));
    const QString problem = prepare(QStringLiteral("8000"), QStringLiteral("0"), ais);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ChatCenterProgram& program = *this->program;
    const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(program.click(kSendName));
    ASSERT_TRUE(
        waitUntil([&] { return program.trace().contains(QStringLiteral("Post-Send Target Refresh")); },
                  kDeadlineMs, 200))
        << program.trace().toStdString();
    QString chatGptTitle;
    for (const PageReport& report : real.server.reports())
        if (report.kind == QLatin1String("submission") && report.page == label(QStringLiteral("chatgpt")))
            chatGptTitle = report.title + real.titleSuffix();
    ASSERT_EQ(real.windows().foregroundWindow(), window);

    // The user works in the browser window for 20 s: its tab stays ChatGPT's throughout.
    QStringList switched;
    QElapsedTimer inWindow;
    inWindow.start();
    while (inWindow.elapsed() < 20000) {
        const auto info = real.windows().windowInfo(window);
        if (!info || info->title != chatGptTitle)
            switched << QStringLiteral("%1 ms: %2").arg(inWindow.elapsed()).arg(info ? info->title : "?");
        QThread::msleep(100);
    }
    EXPECT_TRUE(switched.isEmpty()) << switched.join(u'\n').toStdString();

    // The user leaves the window: each answer is read within 5 s (a bit more on a busy machine).
    const qint64 leftAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(real.bringToFront(program.window));
    QHash<QString, qint64> readAfter;
    const bool shown = waitUntil(
        [&] {
            for (const QString& ai : ais)
                if (!readAfter.contains(ai) && program.text(QStringLiteral("Answer from ") + ai)
                                                   .contains(QStringLiteral("Here is the plan.")))
                    readAfter[ai] = QDateTime::currentMSecsSinceEpoch() - leftAt;
            return std::all_of(ais.cbegin(), ais.cend(),
                               [&program](const QString& ai) { return answerShown(program, ai); });
        },
        kDeadlineMs * 2, 100);
    QString columns;
    for (const QString& ai : ais)
        columns += ai + QStringLiteral(":\n") + program.text(QStringLiteral("Answer from ") + ai) + u'\n';
    ASSERT_TRUE(shown) << columns.toStdString() << "\ntrace:\n"
                       << program.trace().toStdString() << program.logTail().toStdString();

    const QList<app::TurnAnswer> kept = keptAnswers(ais.size());
    ASSERT_EQ(kept.size(), ais.size());
    std::cout
        << "\n"
        << GetParam().label << ": sent at +0, left the window at +" << (leftAt - sentAt)
        << " ms\n| AI | start - begun | end - written | start bound | end bound | shown after leaving |\n";
    for (const app::TurnAnswer& answer : kept) {
        SCOPED_TRACE(answer.provider.toStdString());
        const auto [begun, written] = pageTimes(answer.provider);
        ASSERT_TRUE(begun > 0 && written > begun);
        expectPageText(answer);
        EXPECT_EQ(answer.outcome, app::AnswerOutcome::Answered);
        ASSERT_TRUE(answer.startedAt && answer.endedAt);
        const qint64 start = answer.startedAt->toMSecsSinceEpoch() - begun;
        const qint64 end = answer.endedAt->toMSecsSinceEpoch() - written;
        std::cout << "| " << answer.provider.toStdString() << " | " << start << " | " << end << " | "
                  << answer.startBounded << " | " << answer.endBounded << " | "
                  << readAfter.value(answer.provider) << " |\n";
        expectNearThePage(answer, start, end, answer.provider == QLatin1String("ChatGPT"));
        EXPECT_LE(readAfter.value(answer.provider, kDeadlineMs), 6000);
    }
    std::cout << std::flush;
    EXPECT_EQ(real.windows().foregroundWindow(), program.window);
}

// How each AI's part of a turn ended, named as its page shows it: ChatGPT's page answers with its
// usage-limit message in two paragraphs, Claude's shows its sign-in page where the chat was, and
// Gemini's answers, quoting such a message inside its answer. The columns say "Usage limit", "Not
// logged in" and "Answered"; the Bridge workbook keeps the one answer, and no site's message as
// anyone's answer.
TEST_P(ChatCenterAnswersTest, EachAiIsNamedAsItsPageShowsAndOnlyTheAnswerIsKept) {
    const QStringList ais{QStringLiteral("Gemini"), QStringLiteral("ChatGPT"), QStringLiteral("Claude")};
    givenChatProject(project, ais, QStringLiteral("ChatGPT"));
    const QString limit =
        QStringLiteral("You\u2019ve hit your message limit.\nUpgrade your plan, or try again after 5:00 PM.");
    const QString quoting = QStringLiteral(
        "When the page shows this:\nYou\u2019ve hit your message limit.\nTry again after 5:00 PM.\n"
        "wait until then, or start a new chat on another plan.");
    const auto page = [this](const QString& provider, const QString& host,
                             const QList<QPair<QString, QString>>& items) {
        QUrl url(browsers.pageUrl(provider, host, label(provider), GetParam().https));
        QUrlQuery query(url);
        for (const auto& [key, value] : items)
            query.addQueryItem(key, value);
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    };
    QString problem;
    window = browsers.openWindow(
        {real.server.notesUrl(QStringLiteral("Reading list"), label(QStringLiteral("reading"))),
         page(QStringLiteral("gemini"), QStringLiteral("gemini.google.com"),
              {{QStringLiteral("answer"), QStringLiteral("2000")},
               {QStringLiteral("blocks"), QStringLiteral("quote")}}),
         page(QStringLiteral("chatgpt"), QStringLiteral("chatgpt.com"),
              {{QStringLiteral("fail"), QStringLiteral("limit")}, {QStringLiteral("failtext"), limit}}),
         page(QStringLiteral("claude"), QStringLiteral("claude.ai"),
              {{QStringLiteral("signin"), QStringLiteral("Continue with email")}})},
        QStringLiteral("Reading list"), QStringLiteral("Notes"), problem);
    ASSERT_NE(window, 0u) << problem.toStdString();
    ASSERT_TRUE(browsers.awaitTabTitles(window, {QStringLiteral("Reading list"), QStringLiteral("Gemini"),
                                                 QStringLiteral("ChatGPT"), QStringLiteral("Claude")}));
    ASSERT_TRUE(addKeysFor(real.xvfb.display(), kPrompt.join(u'\n')));
    program = std::make_unique<ChatCenterProgram>(real, programEnvironment(real),
                                                  QDir(home.path()).filePath(QStringLiteral("vexa_ai.log")));
    ASSERT_TRUE(program->start(problem, QStringLiteral("ChatGPT"))) << problem.toStdString();
    const QString typed = program->typePrompt(kPrompt);
    ASSERT_TRUE(typed.isEmpty()) << typed.toStdString() << program->logTail().toStdString();
    ASSERT_TRUE(sentAndBack()) << program->trace().toStdString();

    const QStringList named{QStringLiteral("Gemini: Answered"), QStringLiteral("ChatGPT: Usage limit"),
                            QStringLiteral("Claude: Not logged in")};
    const bool shown = waitUntil(
        [&] {
            return std::all_of(named.cbegin(), named.cend(), [this](const QString& name) {
                return program->element(AutomationCondition::nameEquals(name)) != nullptr;
            });
        },
        kDeadlineMs, 200);
    QString columns;
    for (const QString& ai : ais) {
        QString state;
        for (const char* one :
             {"Waiting", "Answering", "Done", "Not read", "Answered", "Not delivered", "Not logged in",
              "Verification page", "Usage limit", "Site error", "Page changed", "No answer", "Unknown"})
            if (program->element(
                    AutomationCondition::nameEquals(ai + QStringLiteral(": ") + QString::fromLatin1(one))))
                state = QString::fromLatin1(one);
        columns += ai + QStringLiteral(" (") + state + QStringLiteral("):\n") +
                   program->text(QStringLiteral("Answer from ") + ai) + u'\n';
    }
    ASSERT_TRUE(shown) << columns.toStdString() << "\ntrace:\n"
                       << program->trace().toStdString() << program->logTail().toStdString();
    EXPECT_EQ(program->text(QStringLiteral("Answer from Gemini")).toStdString(), quoting.toStdString());
    EXPECT_TRUE(program->text(QStringLiteral("Answer from ChatGPT")).isEmpty()) << columns.toStdString();

    // A row for each AI, saying how its part ended; only Gemini's holds an answer.
    const QString bridge = QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx"));
    QList<app::TurnAnswer> kept;
    waitUntil([&] { return (kept = app::ExcelRepository::readAnswersFrom(bridge)).size() >= ais.size(); },
              kDeadlineMs, 200);
    ASSERT_EQ(kept.size(), ais.size());
    for (const app::TurnAnswer& answer : kept) {
        SCOPED_TRACE(answer.provider.toStdString());
        const app::AnswerOutcome outcome = answer.provider == u"Gemini"    ? app::AnswerOutcome::Answered
                                           : answer.provider == u"ChatGPT" ? app::AnswerOutcome::UsageLimit
                                                                           : app::AnswerOutcome::NotLoggedIn;
        EXPECT_EQ(answer.outcome, outcome);
        EXPECT_EQ(answer.text.toStdString(),
                  answer.provider == u"Gemini" ? quoting.toStdString() : std::string());
    }
}

// The page set as users have it: pages of the shapes users meet (long answers with pauses, limit
// messages of one and several paragraphs in three languages, an answer quoting one, a limit and two
// seconds later the answer anyway), three AIs as tabs of one window or one window each, and the user back in
// VexaAI at once, after 10 s in the browser window, or after 40 s there. Each AI is named as its page
// shows; an answer kept is the page's own text, with times close to the page's own (a shown tab
// within 2 s, a tab that can be read within 5 s, the rest marked as bounds). Each row is printed
// for the record: AI, outcome, text as the page's, start and end against the page's, bounds, tab.
struct PageShape {
    const char* name;
    // Each AI's page (its provider page and the query that makes it answer) in tab order; the
    // last is the one the send leaves shown.
    QList<std::pair<QString, QList<QPair<QString, QString>>>> pages;
    int inBrowserMs = 0;  // how long the user stays in the browser window after the send
    bool windowPerAi = false;
    QHash<QString, app::AnswerOutcome> notAnswered{};  // the AIs whose page shows no answer
};

const QString kGermanLimit =
    QStringLiteral("Sie haben das Nachrichtenlimit erreicht.\nVersuchen Sie es um 17 Uhr erneut.");
const QString kSpanishLimit = QString::fromUtf8("Has alcanzado el l\u00edmite de mensajes.\nPodr\u00e1s "
                                                "volver a escribir a las 17:00.\nMejora tu plan para "
                                                "seguir ahora.");

QList<PageShape> pageShapes() {
    using Query = QList<QPair<QString, QString>>;
    const auto answering = [](const QString& ms, const QString& pause = QStringLiteral("0")) {
        return Query{{QStringLiteral("answer"), ms}, {QStringLiteral("pause"), pause}};
    };
    const auto limit = [](const QString& text) {
        return Query{{QStringLiteral("fail"), QStringLiteral("limit")}, {QStringLiteral("failtext"), text}};
    };
    const QList<std::pair<QString, Query>> eightSeconds{{QStringLiteral("Gemini"), answering("8000")},
                                                        {QStringLiteral("Claude"), answering("8000")},
                                                        {QStringLiteral("ChatGPT"), answering("8000")}};
    using app::AnswerOutcome;
    return {
        {"LongStreamsWithPauses",
         {{QStringLiteral("Gemini"), answering("45000", "15000")},
          {QStringLiteral("Claude"), Query{{QStringLiteral("answer"), QStringLiteral("30000")},
                                           {QStringLiteral("words"), QStringLiteral("300")},
                                           {QStringLiteral("stream"), QStringLiteral("1")}}},
          {QStringLiteral("ChatGPT"), answering("20000", "5000")}}},
        {"NoticesInThreeLanguages",
         {{QStringLiteral("Gemini"), limit(kGermanLimit)},
          {QStringLiteral("Claude"), limit(kSpanishLimit)},
          {QStringLiteral("ChatGPT"), {{QStringLiteral("fail"), QStringLiteral("limit")}}}},
         0,
         false,
         {{QStringLiteral("Gemini"), AnswerOutcome::UsageLimit},
          {QStringLiteral("Claude"), AnswerOutcome::UsageLimit},
          {QStringLiteral("ChatGPT"), AnswerOutcome::UsageLimit}}},
        {"QuotedNoticeAndLimitThenAnswer",
         {{QStringLiteral("Gemini"), answering("3000")
                                         << QPair{QStringLiteral("blocks"), QStringLiteral("quote")}},
          {QStringLiteral("Claude"), answering("4000")},
          {QStringLiteral("ChatGPT"), answering("4000")
                                          << QPair{QStringLiteral("fail"), QStringLiteral("limitanswer")}
                                          << QPair{QStringLiteral("check"), QStringLiteral("2000")}}}},
        {"BackAfter10s", eightSeconds, 10000},
        {"InTheBrowser40s", eightSeconds, 40000},
        {"WindowPerAi", eightSeconds, 0, true},
    };
}

// The page set as users have it, run on demand (a quarter of an hour per browser; left out of the
// CTest run): e2e_tests --gtest_filter='PageSet/*'. Each row it prints ("ROW | ...") is a line of
// the table of outcomes and times against the page's own.
class ChatCenterPageSetTest : public ChatCenterAnswersTest {
protected:
    // The page of `ai` as the shape has it.
    QString shapedPage(const QString& ai, const QList<QPair<QString, QString>>& items) {
        QUrl url(browsers.pageUrl(ai.toLower(), kHosts.value(ai), label(ai.toLower()), GetParam().https));
        QUrlQuery query(url);
        for (const auto& [key, value] : items)
            query.addQueryItem(key, value);
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    }

    // The browser with the shape's pages, in tabs of one window or a window each; empty when ready.
    QString openPages(const PageShape& shape) {
        QString problem;
        const QString notes =
            real.server.notesUrl(QStringLiteral("Reading list"), label(QStringLiteral("reading")));
        if (!shape.windowPerAi) {
            QStringList urls{notes};
            QStringList titles{QStringLiteral("Reading list")};
            for (const auto& [ai, items] : shape.pages) {
                urls << shapedPage(ai, items);
                titles << ai;
            }
            window =
                browsers.openWindow(urls, QStringLiteral("Reading list"), QStringLiteral("Notes"), problem);
            if (window != 0 && !browsers.awaitTabTitles(window, titles))
                return QStringLiteral("the tabs never showed their titles");
            return problem;
        }
        // Each AI in a window of its own. The first is the browser's start: Chromium takes our server's
        // HTTPS only when a page of its start asks for it.
        static const QHash<QString, QString> prompts{
            {QStringLiteral("Gemini"), QStringLiteral("Enter a prompt here")},
            {QStringLiteral("Claude"), QStringLiteral("Write your prompt to Claude")},
            {QStringLiteral("ChatGPT"), QStringLiteral("Message ChatGPT")}};
        for (qsizetype k = 0; k < shape.pages.size(); ++k) {
            const auto& [ai, items] = shape.pages.at(k);
            const platform::WindowId opened =
                k == 0 ? browsers.openWindow({shapedPage(ai, items)}, ai, prompts.value(ai), problem, true)
                       : browsers.openAnotherWindow(shapedPage(ai, items), ai, prompts.value(ai), problem);
            if (opened == 0)
                return problem;
            window = k == 0 ? opened : window;
        }
        return {};
    }

    static QStringList aisOf(const PageShape& shape) {
        QStringList ais;
        for (const auto& page : shape.pages)
            ais << page.first;
        return ais;
    }

    // The shape's AIs in the project, its pages in the browser, and the program on the Chat Center
    // with kPrompt typed in its chat input. Empty when all is ready, else what is not.
    QString prepareShape(const PageShape& shape) {
        givenChatProject(project, aisOf(shape), QStringLiteral("ChatGPT"));
        if (QString opened = openPages(shape); !opened.isEmpty())
            return opened;
        if (!addKeysFor(real.xvfb.display(), kPrompt.join(u'\n')))
            return QStringLiteral("the keyboard cannot type the prompt");
        program = std::make_unique<ChatCenterProgram>(
            real, programEnvironment(real), QDir(home.path()).filePath(QStringLiteral("vexa_ai.log")));
        QString problem;
        if (!program->start(problem, QStringLiteral("ChatGPT")))
            return problem;
        const QString typed = program->typePrompt(kPrompt);
        return typed.isEmpty() ? QString() : typed + program->logTail();
    }

    // The words of a text, bullets left out: the page's own text and the text read compare so,
    // whatever lines, tabs and list marks the browser and the page put between them.
    static QStringList wordsOf(const QString& text) {
        QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        words.removeAll(QStringLiteral("\u2022"));
        return words;
    }
};

TEST_P(ChatCenterPageSetTest, EachPageShapeEndsNamedAsThePageShowsWithThePagesTextAndTimes) {
    const PageShape shape = pageShapes().at(GetParam().shape);
    const QStringList ais = aisOf(shape);
    const QString problem = prepareShape(shape);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_TRUE(program->click(kSendName));
    ASSERT_TRUE(
        waitUntil([&] { return program->trace().contains(QStringLiteral("Post-Send Target Refresh")); },
                  kDeadlineMs, 200))
        << program->trace().toStdString();
    const qint64 sentEnded = QDateTime::currentMSecsSinceEpoch();
    QThread::msleep(quint64(shape.inBrowserMs));
    ASSERT_TRUE(real.bringToFront(program->window));

    const auto outcomeOf = [&shape](const QString& ai) {
        return shape.notAnswered.value(ai, app::AnswerOutcome::Answered);
    };
    const QString bridge = QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx"));
    QList<app::TurnAnswer> kept;
    waitUntil([&] { return (kept = app::ExcelRepository::readAnswersFrom(bridge)).size() >= ais.size(); },
              kDeadlineMs * 2, 500);
    // Each AI's page as it reported itself (ms after the send's end) beside what was kept of it.
    QString pages;
    for (const QString& ai : ais) {
        const auto [begun, written] = pageTimes(ai);
        const bool keptIt = std::any_of(kept.cbegin(), kept.cend(), [&ai](const app::TurnAnswer& answer) {
            return answer.provider == ai;
        });
        pages += QStringLiteral("%1: kept %2, page begun %3 ms, written %4 ms after the send ended\n")
                     .arg(ai, keptIt ? QStringLiteral("yes") : QStringLiteral("no"))
                     .arg(begun ? begun - sentEnded : -1)
                     .arg(written ? written - sentEnded : -1);
    }
    ASSERT_EQ(kept.size(), ais.size())
        << pages.toStdString() << program->trace().toStdString() << program->logTail().toStdString();
    for (const app::TurnAnswer& answer : kept) {
        SCOPED_TRACE(answer.provider.toStdString());
        // The tab shown in the window the send left in front; another AI's window of its own shows
        // its tab, but covered by that one and then by VexaAI, where a browser may slow its page.
        const bool shown = answer.provider == QLatin1String("ChatGPT");
        const char* tab = shown                                           ? "shown"
                          : shape.windowPerAi                             ? "own window, covered"
                          : GetParam().browser == TestBrowser::FirefoxEsr ? "background"
                                                                          : "hidden";
        EXPECT_EQ(answer.outcome, outcomeOf(answer.provider));
        QString pageText;
        for (const PageReport& report : real.server.reports())
            if (report.page == label(answer.provider.toLower()) && report.kind == QLatin1String("written"))
                pageText = report.text;
        const bool sameText = wordsOf(answer.text) == wordsOf(pageText);
        EXPECT_TRUE(sameText) << "kept: " << answer.text.toStdString()
                              << "\npage: " << pageText.toStdString();
        std::cout << "ROW | " << shape.name << " | " << browserLabel(GetParam().browser).toStdString()
                  << " | " << answer.provider.toStdString() << " | "
                  << app::answerOutcomeName(answer.outcome).toStdString() << " | "
                  << (sameText ? "same" : "differs") << " | ";
        if (outcomeOf(answer.provider) != app::AnswerOutcome::Answered) {
            std::cout << "- | - | - | - | " << tab << " |\n";
            continue;
        }
        const auto [begun, written] = pageTimes(answer.provider);
        ASSERT_TRUE(begun > 0 && written > begun && answer.startedAt && answer.endedAt);
        const qint64 start = answer.startedAt->toMSecsSinceEpoch() - begun;
        const qint64 end = answer.endedAt->toMSecsSinceEpoch() - written;
        std::cout << start << " | " << end << " | " << (answer.startBounded ? "\u2264" : "") << " | "
                  << (answer.endBounded ? "\u2264" : "") << " | " << tab << " |\n";
        expectNearThePage(answer, start, end, shown);
    }
    std::cout << std::flush;
}

// Chromium started as a user may start it who did not follow the README (without
// --disable-backgrounding-occluded-windows), one window per AI: the windows the send left covered stop
// updating their pages. Each such column says so rather than wait silently, nothing is given up, and
// each answer is read, whole and Answered, once the user shows its window.
class ChatCenterCoveredWindowsTest : public ChatCenterPageSetTest {};

TEST_P(ChatCenterCoveredWindowsTest, ACoveredWindowThatStopsUpdatingIsSaidInItsColumnAndReadOnceShown) {
    const PageShape shape = pageShapes().at(GetParam().shape);
    const QStringList ais = aisOf(shape);
    browsers.keepsCoveredWindowsCurrent = false;
    const QString problem = prepareShape(shape);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_EQ(browsers.windows().size(), ais.size());
    ASSERT_TRUE(sentAndBack()) << program->trace().toStdString();

    // Gemini's and Claude's windows lie under ChatGPT's, the one the send left in front.
    const QStringList covered{QStringLiteral("Gemini"), QStringLiteral("Claude")};
    for (const QString& ai : covered) {
        const QString said = ai + QStringLiteral("'s browser window is covered by other windows");
        EXPECT_TRUE(
            waitUntil([&] { return program->element(AutomationCondition::nameContains(said)) != nullptr; },
                      kDeadlineMs, 200))
            << ai.toStdString() << ":\n"
            << program->trace().toStdString() << program->logTail().toStdString();
    }
    // The user shows each window in turn (ChatGPT's too, which the Chat Center may cover): its answer
    // is read and kept.
    const QString bridge = QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx"));
    QList<app::TurnAnswer> kept;
    for (const QString& ai : ais) {
        ASSERT_TRUE(real.bringToFront(browsers.windows().at(ais.indexOf(ai))));
        EXPECT_TRUE(waitUntil(
            [&] {
                kept = app::ExcelRepository::readAnswersFrom(bridge);
                return std::any_of(kept.cbegin(), kept.cend(),
                                   [&ai](const app::TurnAnswer& answer) { return answer.provider == ai; });
            },
            kDeadlineMs, 500))
            << ai.toStdString() << " not kept once its window showed";
    }
    ASSERT_TRUE(real.bringToFront(program->window));
    waitUntil([&] { return (kept = app::ExcelRepository::readAnswersFrom(bridge)).size() >= ais.size(); },
              kDeadlineMs, 500);
    ASSERT_EQ(kept.size(), ais.size()) << program->trace().toStdString() << program->logTail().toStdString();
    for (const app::TurnAnswer& answer : kept) {
        SCOPED_TRACE(answer.provider.toStdString());
        EXPECT_EQ(answer.outcome, app::AnswerOutcome::Answered);
        QString pageText;
        for (const PageReport& report : real.server.reports())
            if (report.page == label(answer.provider.toLower()) && report.kind == QLatin1String("written"))
                pageText = report.text;
        EXPECT_EQ(wordsOf(answer.text), wordsOf(pageText)) << answer.text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(PageSet, ChatCenterCoveredWindowsTest,
                         ::testing::Values(AnswersCase{"WindowPerAiWithoutTheFlag", TestBrowser::Chromium,
                                                       true, int(pageShapes().size()) - 1}),
                         [](const ::testing::TestParamInfo<AnswersCase>& info) {
                             return std::string(info.param.label) + "Chromium";
                         });

std::vector<AnswersCase> pageSetCases() {
    std::vector<AnswersCase> cases;
    for (int k = 0; k < int(pageShapes().size()); ++k) {
        cases.push_back(AnswersCase{pageShapes().at(k).name, TestBrowser::Chromium, true, k});
        cases.push_back(AnswersCase{pageShapes().at(k).name, TestBrowser::FirefoxEsr, false, k});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PageSet, ChatCenterPageSetTest, ::testing::ValuesIn(pageSetCases()),
                         [](const ::testing::TestParamInfo<AnswersCase>& info) {
                             return std::string(info.param.label) +
                                    (info.param.browser == TestBrowser::Chromium ? "Chromium" : "FirefoxEsr");
                         });

INSTANTIATE_TEST_SUITE_P(Browsers, ChatCenterAnswersTest,
                         ::testing::Values(AnswersCase{"Chromium", TestBrowser::Chromium, /*https=*/true},
                                           AnswersCase{"FirefoxEsr", TestBrowser::FirefoxEsr}),
                         [](const ::testing::TestParamInfo<AnswersCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace vexa::test
