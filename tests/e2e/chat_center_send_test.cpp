// The main road end to end, with a real browser: the user types a three-line prompt into the
// Chat Center of the real program and presses "Send to AI"; the prompt reaches ChatGPT,
// Gemini and Claude, each open in a background tab of a browser window, in the order the
// send rules give (Gemini first, the AI marked to be left in front last), and that AI ends in
// front. The Bridge workbook holds the turn, the week's traffic workbook one record per AI,
// and the status panel every step. After a restart a second prompt adds a row of its own.
#include "app/chat/chat_drafts_controller.h"
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/vsmart_input_service.h"
#include "platform/linux/xtest_input.h"
#include "tests/e2e/browser_delivery_support.h"
#include "tests/e2e/chat_center_program.h"
#include "tests/e2e/desktop_user.h"
#include "tests/support/openpyxl_reader.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <map>
#include <memory>
#include <optional>

namespace vexa::test {
namespace {

using platform::AutomationCondition;
using platform::ControlType;
using platform::ElementPtr;
using platform::Key;
using platform::WindowId;

// Three lines each, letters outside Latin-1 and an emoji, no blank line (the pages read their
// prompt box back with innerText, which doubles a blank line).
const QStringList kFirstPrompt{QStringLiteral("Grüße aus Köln — naïve café ✓"),
                               QStringLiteral("Zweite Zeile: ąčęėįšųūž 日本語のテキスト"),
                               QStringLiteral("Last line 🙂 (end)")};
const QStringList kSecondPrompt{QStringLiteral("Noch eine Frage — señor Ñandú"),
                                QStringLiteral("Δεύτερη γραμμή: 中文内容"), QStringLiteral("Fin 🙂 ok")};

struct SendCase {
    const char* label;  // test name
    TestBrowser browser;
    // Chromium reaches chatgpt.com and gemini.google.com over HTTPS only.
    bool https = false;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.label; }

// One row of a sheet: heading → cell text.
using Record = QMap<QString, QString>;

QString cellText(const QJsonValue& cell) {
    const QJsonObject o = cell.toObject();
    if (o.contains(QLatin1String("s")))
        return o.value(QLatin1String("s")).toString();
    if (o.contains(QLatin1String("i")))
        return QString::number(o.value(QLatin1String("i")).toInteger());
    if (o.contains(QLatin1String("f")))
        return QString::number(o.value(QLatin1String("f")).toDouble());
    if (o.contains(QLatin1String("b")))
        return o.value(QLatin1String("b")).toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// The rows of `sheet` in the workbook at `path` as openpyxl reads them: those below the heading
// row whose first cell is `firstHeading`, empty rows left out.
QList<Record> sheetRecords(const QString& path, const QString& sheet, const QString& firstHeading) {
    QList<Record> records;
    const std::optional<QJsonObject> book = readWithOpenpyxl(path);
    if (!book)
        return records;
    QStringList headings;
    for (const QJsonValue& row : book->value(sheet).toArray()) {
        const QJsonArray cells = row.toArray();
        if (headings.isEmpty()) {
            if (!cells.isEmpty() && cellText(cells[0]) == firstHeading)
                for (const QJsonValue& cell : cells)
                    headings << cellText(cell);
            continue;
        }
        Record record;
        for (qsizetype i = 0; i < cells.size() && i < headings.size(); ++i)
            if (const QString text = cellText(cells[i]); !text.isEmpty())
                record.insert(headings[i], text);
        if (!record.isEmpty())
            records << record;
    }
    return records;
}

class ChatCenterSendTest : public ProviderBrowserTest<SendCase> {
protected:
    void SetUp() override {
        ProviderBrowserTest<SendCase>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!haveOpenpyxl())
            GTEST_SKIP() << "/usr/bin/python3 lacks openpyxl (python3-openpyxl)";
        // What the user's set-up left behind: the project, and in its provider workbook the
        // three Primary AIs selected with Claude marked to be left in front.
        app::AppPreferences::resetForTesting();
        app::VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
        app::AiProviderStore providers;
        providers.setSelectedProviderNames(
            {QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")});
        providers.setLastProviderName(QStringLiteral("Claude"));
        ASSERT_EQ(
            providers.readSelectedProviderNames(),
            QStringList({QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")}));
        ASSERT_EQ(providers.readLastProviderName(), QStringLiteral("Claude"));
        app::AppPreferences::resetForTesting();
    }

    // Gemini and ChatGPT selected, ChatGPT marked to be left in front so it is dispatched last,
    // and one browser window showing a notes page and both AIs' pages. 0 when it did not open.
    WindowId openGeminiThenChatGpt() {
        const SendCase& c = GetParam();
        {
            app::AiProviderStore providers;
            providers.setSelectedProviderNames({QStringLiteral("ChatGPT"), QStringLiteral("Gemini")});
            providers.setLastProviderName(QStringLiteral("ChatGPT"));
            app::AppPreferences::resetForTesting();
        }
        QString problem;
        const WindowId window = browsers.openWindow(
            {real.server.notesUrl(QStringLiteral("Reading list"), label(QStringLiteral("reading"))),
             browsers.pageUrl(QStringLiteral("gemini"), QStringLiteral("gemini.google.com"),
                              label(QStringLiteral("gemini")), c.https),
             browsers.pageUrl(QStringLiteral("chatgpt"), QStringLiteral("chatgpt.com"),
                              label(QStringLiteral("chatgpt")), c.https)},
            QStringLiteral("Reading list"), QStringLiteral("Notes"), problem);
        EXPECT_NE(window, 0u) << problem.toStdString();
        if (window != 0 &&
            !browsers.awaitTabTitles(window, {QStringLiteral("Reading list"), QStringLiteral("Gemini"),
                                              QStringLiteral("ChatGPT")})) {
            ADD_FAILURE() << "the browser's tabs did not take their titles";
            return 0;
        }
        return window;
    }

    QString label(const QString& page) const {
        return QStringLiteral("send-%1-%2").arg(QString::fromLatin1(GetParam().label), page);
    }

    // Types the prompt, presses "Send to AI" and waits until the send has ended: the last AI's
    // browser left in front and then either the input cleared or, when no AI received the
    // prompt, the program's window brought back. `trace` gets the status panel's lines.
    void send(ChatCenterProgram& program, const QStringList& lines, QStringList& trace) {
        const QString typed = program.typePrompt(lines);
        ASSERT_TRUE(typed.isEmpty()) << typed.toStdString() << screenshot("typing").toStdString()
                                     << program.logTail().toStdString();
        ASSERT_TRUE(program.click(kSendName));
        const bool ended = waitUntil(
            [&] {
                const QString text = program.trace();
                // The traffic rows are written on a worker after the send and traced when they land.
                return text.contains(QLatin1String(" | Final Focus | ")) &&
                       ((program.text(kInputName).isEmpty() &&
                         text.count(QLatin1String(" | Traffic | ")) >= 3) ||
                        text.contains(QLatin1String(" | Quiet Mode | ")));
            },
            kDeadlineMs, 200);
        trace = withoutTimes(program.trace());
        ASSERT_TRUE(ended) << trace.join(u'\n').toStdString() << screenshot("sending").toStdString()
                           << program.logTail().toStdString();
    }

    // Keeps the screen as it is now for a failure's reader: where the picture is.
    QString screenshot(const char* moment) const {
        const QString path = QDir::temp().filePath(
            QStringLiteral("chat_center_send_%1_%2.png")
                .arg(QString::fromLatin1(GetParam().label), QString::fromLatin1(moment)));
        return grabScreen(real.xvfb).save(path) ? QStringLiteral("\nthe screen: ") + path : QString();
    }

    // The trace of one send of `prompt` to Gemini, ChatGPT and Claude (marked to be left in
    // front), each found in its window of `windowOf`, holds every step in this order.
    void expectTrace(const QStringList& lines, const QString& prompt,
                     const QMap<QString, WindowId>& windowOf) {
        const QString all = lines.join(u'\n');
        for (const QString& line : prompt.split(u'\n'))
            EXPECT_FALSE(all.contains(line)) << "the trace holds the prompt";
        const QString n = QString::number(prompt.size());
        static const QRegularExpression plan(QStringLiteral("Dispatch Plan \\| Batch=([0-9a-f-]{36});"));
        const QString batch = plan.match(all).captured(1);
        QStringList expected{
            QStringLiteral("Special AI \\| Send Routing \\| SKIPPED: Special AI unchecked in Select AI"),
            QStringLiteral("VexaAI \\| Clipboard \\| Prompt copied \\(%1 characters\\)").arg(n),
            QStringLiteral("VexaAI \\| Dispatch Plan \\| Batch=%1; fixed order=Gemini -> ChatGPT -> Claude; "
                           "automatic provider testing/selection=OFF")
                .arg(batch)};
        const QStringList order{QStringLiteral("Gemini"), QStringLiteral("ChatGPT"),
                                QStringLiteral("Claude")};
        for (qsizetype k = 0; k < order.size(); ++k) {
            const QString& ai = order[k];
            const QString hwnd = QStringLiteral("0x") + QString::number(windowOf.value(ai), 16);
            expected << QStringLiteral("%1 \\| Dispatch \\| START %2/3; Batch=%3; Primary=%4")
                            .arg(ai)
                            .arg(k + 1)
                            .arg(batch, ai == QLatin1String("Claude") ? QStringLiteral("true")
                                                                      : QStringLiteral("false"))
                     << QStringLiteral("%1 \\| Locate/Activate \\| Begin").arg(ai)
                     << QStringLiteral("%1 \\| Locate/Activate \\| PASS; window id=%2").arg(ai, hwnd)
                     << QStringLiteral("%1 \\| Clipboard \\| Refreshed before paste \\(%2 characters\\)")
                            .arg(ai, n)
                     << QStringLiteral("%1 \\| Paste/Submit \\| Begin; expected window id=%2").arg(ai, hwnd)
                     << QStringLiteral("%1 \\| Paste/Submit \\| PASS").arg(ai);
            if (ai == QLatin1String("ChatGPT"))
                expected << QStringLiteral(
                    "ChatGPT \\| Post-Send Target Refresh \\| PASS: named conversation "
                    "identity saved for manual return");
            expected << QStringLiteral("%1 \\| Elapsed \\| \\d+ ms").arg(ai);
        }
        expected << QStringLiteral(
            "Claude \\| Final Focus \\| Browser left in place; VexaAI restore skipped");
        const auto expectInOrder = [&](const QStringList& patterns, qsizetype at) {
            for (const QString& pattern : patterns) {
                const qsizetype found = indexOfLine(lines, pattern, at);
                EXPECT_GE(found, 0) << "no line " << pattern.toStdString() << " after line " << at << " of:\n"
                                    << all.toStdString();
                if (found < 0)
                    return at;
                at = found + 1;
            }
            return at;
        };
        expectInOrder(expected, 0);
        // The phrase is learned once the prompt has reached the first AI, and each AI's traffic row
        // is queued when its dispatch ends and traced when its worker has written it.
        expectInOrder({QStringLiteral("Gemini \\| Paste/Submit \\| PASS"),
                       QStringLiteral("Smart Input \\| Personal phrase learned locally")},
                      0);
        QStringList traffic;
        for (const QString& ai : order)
            // The workbook's whole path once a send, then its file name.
            traffic << QStringLiteral("%1 \\| Traffic \\| Delivered; \\d+ ms; saved to %2")
                           .arg(ai, traffic.isEmpty()
                                        ? QStringLiteral(".*/VexaAI_Traffic_\\d{8}_to_\\d{8}\\.xlsx")
                                        : QStringLiteral("the same workbook \\(VexaAI_Traffic_\\d{8}_to_"
                                                         "\\d{8}\\.xlsx\\)"));
        expectInOrder(traffic, 0);
    }

    // The pages received `prompts` in sends to Gemini, ChatGPT and Claude in turn, each once;
    // the pages in front of them received no key.
    void expectDeliveries(const QStringList& prompts) {
        const QString prefix = label({});
        const auto submissions = [&] {
            QStringList received;
            for (const PageReport& report : real.server.reports())
                if (report.kind == QLatin1String("submission") && report.page.startsWith(prefix))
                    received << report.page.mid(prefix.size()) + QStringLiteral(": ") + report.text;
            return received;
        };
        QStringList expected;
        for (const QString& prompt : prompts)
            for (const char* page : {"gemini", "chatgpt", "claude"})
                expected << QString::fromLatin1(page) + QStringLiteral(": ") + prompt;
        waitUntil([&] { return submissions().size() >= expected.size(); }, kDeadlineMs);
        EXPECT_EQ(submissions().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
        EXPECT_EQ(real.server.count(QStringLiteral("key"), label(QStringLiteral("reading"))), 0);
        EXPECT_EQ(real.server.count(QStringLiteral("key"), label(QStringLiteral("drafts"))), 0);
    }

    void expectInFront(const QString& page, WindowId window) { expectPageInFront(real, label(page), window); }

    // The week's traffic workbook holds one "Dispatch Traffic" record per AI of each send of
    // `prompts`, in dispatch order.
    void expectTraffic(const QStringList& prompts) {
        const QDir folder(QDir(project).filePath(QStringLiteral("VexaAI/Traffic")));
        const QStringList books = folder.entryList({QStringLiteral("VexaAI_Traffic_*.xlsx")}, QDir::Files);
        ASSERT_EQ(books.size(), 1) << books.join(u' ').toStdString();
        QStringList expected;
        for (const QString& prompt : prompts)
            for (const auto& [ai, company] : {std::pair{"Gemini", "Google"}, std::pair{"ChatGPT", "OpenAI"},
                                              std::pair{"Claude", "Anthropic"}})
                expected << QStringLiteral("%1 %2 primary=%3 chars=%4 %5 stage=%6 %7")
                                .arg(QString::fromLatin1(ai), QString::fromLatin1(company),
                                     QString::fromLatin1(qstrcmp(ai, "Claude") == 0 ? "Yes" : "No"))
                                .arg(prompt.size())
                                .arg(QStringLiteral("Delivered"), QString(), QStringLiteral("Normal chat"));
        QStringList actual;
        for (const Record& r : sheetRecords(folder.filePath(books[0]), QStringLiteral("Dispatch Traffic"),
                                            QStringLiteral("DateTime")))
            actual << QStringLiteral("%1 %2 primary=%3 chars=%4 %5 stage=%6 %7")
                          .arg(r.value(QStringLiteral("Provider")), r.value(QStringLiteral("Company")),
                               r.value(QStringLiteral("Primary AI")),
                               r.value(QStringLiteral("Prompt Characters")),
                               r.value(QStringLiteral("Result")), r.value(QStringLiteral("Failure Stage")),
                               r.value(QStringLiteral("Source")));
        EXPECT_EQ(actual.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }

    QList<Record> bridgeRows(const QString& path) {
        return sheetRecords(path, QStringLiteral("Bridge"), QStringLiteral("Chat#"));
    }

    TestHome home;
    const QString project = QDir(home.path()).filePath(QStringLiteral("home/Projects/Alpha"));
};

TEST_P(ChatCenterSendTest, APromptTypedInTheChatCenterReachesEverySelectedAiAndIsRecorded) {
    const SendCase& c = GetParam();
    const QString first = kFirstPrompt.join(u'\n');
    const QString second = kSecondPrompt.join(u'\n');
    // Window A: a reading list in front of ChatGPT and Gemini. Window B, opened last and in
    // front: notes in front of Claude.
    QString problem;
    const WindowId windowA = browsers.openWindow(
        {real.server.notesUrl(QStringLiteral("Reading list"), label(QStringLiteral("reading"))),
         browsers.pageUrl(QStringLiteral("chatgpt"), QStringLiteral("chatgpt.com"),
                          label(QStringLiteral("chatgpt")), c.https),
         browsers.pageUrl(QStringLiteral("gemini"), QStringLiteral("gemini.google.com"),
                          label(QStringLiteral("gemini")), c.https)},
        QStringLiteral("Reading list"), QStringLiteral("Notes"), problem);
    ASSERT_NE(windowA, 0u) << problem.toStdString();
    ASSERT_TRUE(browsers.awaitTabTitles(
        windowA, {QStringLiteral("Reading list"), QStringLiteral("ChatGPT"), QStringLiteral("Gemini")}));
    const WindowId windowB =
        browsers.openWindow({real.server.notesUrl(QStringLiteral("Drafts"), label(QStringLiteral("drafts"))),
                             browsers.pageUrl(QStringLiteral("claude"), QStringLiteral("claude.ai"),
                                              label(QStringLiteral("claude")))},
                            QStringLiteral("Drafts"), QStringLiteral("Notes"), problem);
    ASSERT_NE(windowB, 0u) << problem.toStdString();
    ASSERT_TRUE(browsers.awaitTabTitles(windowB, {QStringLiteral("Drafts"), QStringLiteral("Claude")}));
    const QMap<QString, WindowId> windowOf{{QStringLiteral("Gemini"), windowA},
                                           {QStringLiteral("ChatGPT"), windowA},
                                           {QStringLiteral("Claude"), windowB}};

    // The user's keyboard types every character of the prompts; the program reads the
    // layout when it starts.
    ASSERT_TRUE(addKeysFor(real.xvfb.display(), first + second));

    const QString log = QDir(home.path()).filePath(QStringLiteral("vexa_ai.log"));
    const QString bridge = QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx"));

    // ---- The first prompt.
    QStringList trace;
    {
        ChatCenterProgram program(real, programEnvironment(real), log);
        ASSERT_TRUE(program.start(problem)) << problem.toStdString();
        ASSERT_NO_FATAL_FAILURE(send(program, kFirstPrompt, trace));
        // Claude was marked to be left in front.
        expectInFront(QStringLiteral("claude"), windowB);
    }
    expectTrace(trace, first, windowOf);
    expectDeliveries({first});

    const QList<Record> firstRows = bridgeRows(bridge);
    ASSERT_EQ(firstRows.size(), 1);
    EXPECT_EQ(firstRows[0].value(QStringLiteral("Chat#")), QStringLiteral("1"));
    EXPECT_EQ(firstRows[0].value(QStringLiteral("Prompt")), first);
    EXPECT_EQ(firstRows[0].value(QStringLiteral("AI")), QStringLiteral("Gemini, ChatGPT, Claude"));
    // The record type and the source stand in the workbook's columns Future02 and Future03.
    EXPECT_EQ(firstRows[0].value(QStringLiteral("Future02")), QStringLiteral("AI Chat"));
    EXPECT_EQ(firstRows[0].value(QStringLiteral("Future03")), QStringLiteral("VexaAI Send to AI"));
    expectTraffic({first});

    // ---- The program ends and starts again: a second prompt adds a row of its own.
    {
        ChatCenterProgram program(real, programEnvironment(real), log);
        ASSERT_TRUE(program.start(problem)) << problem.toStdString();
        ASSERT_NO_FATAL_FAILURE(send(program, kSecondPrompt, trace));
        expectInFront(QStringLiteral("claude"), windowB);
    }
    expectTrace(trace, second, windowOf);
    expectDeliveries({first, second});

    const QList<Record> rows = bridgeRows(bridge);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], firstRows[0]) << "the first turn's row was replaced";
    EXPECT_EQ(rows[1].value(QStringLiteral("Chat#")), QStringLiteral("2"));
    EXPECT_EQ(rows[1].value(QStringLiteral("Prompt")), second);
    EXPECT_EQ(rows[1].value(QStringLiteral("AI")), QStringLiteral("Gemini, ChatGPT, Claude"));
    expectTraffic({first, second});
}

// The user closes the Chat Center's window as soon as the prompt has reached the last AI, while
// the program still waits for ChatGPT's conversation to take its new name: the traffic rows of
// both AIs and the phrases the prompt teaches are kept, like the turn's Bridge row.
TEST_P(ChatCenterSendTest, AWindowClosedRightAfterTheLastDeliveryKeepsTheSendsRecords) {
    const WindowId window = openGeminiThenChatGpt();
    ASSERT_NE(window, 0u);
    QString problem;
    const QStringList lines{QStringLiteral("Plan a weekend trip to Lisbon")};
    const QString prompt = lines.join(u'\n');
    ASSERT_TRUE(addKeysFor(real.xvfb.display(), prompt));

    QString seen;
    {
        ChatCenterProgram program(real, programEnvironment(real),
                                  QDir(home.path()).filePath(QStringLiteral("vexa_ai.log")));
        ASSERT_TRUE(program.start(problem, QStringLiteral("ChatGPT"))) << problem.toStdString();
        const QString typed = program.typePrompt(lines);
        ASSERT_TRUE(typed.isEmpty()) << typed.toStdString() << program.logTail().toStdString();
        ASSERT_TRUE(program.click(kSendName));
        const bool delivered = waitUntil(
            [&] {
                seen = program.trace();
                return seen.contains(QLatin1String("ChatGPT | Paste/Submit | PASS"));
            },
            kDeadlineMs, 20);
        ASSERT_TRUE(delivered) << seen.toStdString() << screenshot("closing").toStdString()
                               << program.logTail().toStdString();
        program.end();
    }
    // Seen just before the close: ChatGPT's dispatch had not ended yet.
    EXPECT_FALSE(seen.contains(QLatin1String("ChatGPT | Elapsed"))) << "closed too late to show anything";
    // The page server outlives each test: this send's submission is the page's last.
    EXPECT_TRUE(real.server.submissions(label(QStringLiteral("chatgpt"))).endsWith(prompt));

    const QList<Record> turns = bridgeRows(QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx")));
    ASSERT_EQ(turns.size(), 1);
    EXPECT_EQ(turns[0].value(QStringLiteral("Prompt")), prompt);

    const QDir traffic(QDir(project).filePath(QStringLiteral("VexaAI/Traffic")));
    const QStringList books = traffic.entryList({QStringLiteral("VexaAI_Traffic_*.xlsx")}, QDir::Files);
    ASSERT_EQ(books.size(), 1) << books.join(u' ').toStdString();
    QStringList rows;
    for (const Record& r : sheetRecords(traffic.filePath(books[0]), QStringLiteral("Dispatch Traffic"),
                                        QStringLiteral("DateTime")))
        rows << r.value(QStringLiteral("Provider")) + u' ' + r.value(QStringLiteral("Result"));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Gemini Delivered"), QStringLiteral("ChatGPT Delivered")}));

    QStringList learned;
    for (const app::PhraseFrequency& phrase : app::VSmartInputService().learnedPhrases())
        learned << phrase.phrase;
    EXPECT_TRUE(learned.contains(QStringLiteral("trip to Lisbon"))) << learned.join(u',').toStdString();
}

// The user closes the Chat Center's window the moment the last page has the prompt, before the
// runner has told the program so: the program waits for that answer, so the last AI's traffic row
// is kept, and the prompt it delivered is not offered as an unsent draft at the next start.
TEST_P(ChatCenterSendTest, AWindowClosedAsTheLastPageGetsThePromptKeepsItsRowAndSendsNoDraft) {
    const WindowId window = openGeminiThenChatGpt();
    ASSERT_NE(window, 0u);
    QString problem;
    const QStringList lines{QStringLiteral("Compare three bike routes")};
    const QString prompt = lines.join(u'\n');
    ASSERT_TRUE(addKeysFor(real.xvfb.display(), prompt));
    const QString log = QDir(home.path()).filePath(QStringLiteral("vexa_ai.log"));
    const auto chatGptHasIt = [&] {
        return real.server.submissions(label(QStringLiteral("chatgpt"))).endsWith(prompt);
    };
    {
        ChatCenterProgram program(real, programEnvironment(real), log);
        ASSERT_TRUE(program.start(problem, QStringLiteral("ChatGPT"))) << problem.toStdString();
        const QString typed = program.typePrompt(lines);
        ASSERT_TRUE(typed.isEmpty()) << typed.toStdString() << program.logTail().toStdString();
        ASSERT_TRUE(program.click(kSendName));
        // The page's own report, not the program's trace: the runner has not answered yet.
        ASSERT_TRUE(waitUntil(chatGptHasIt, kDeadlineMs, 10))
            << screenshot("closing").toStdString() << program.logTail().toStdString();
        program.end();
    }

    const QDir traffic(QDir(project).filePath(QStringLiteral("VexaAI/Traffic")));
    const QStringList books = traffic.entryList({QStringLiteral("VexaAI_Traffic_*.xlsx")}, QDir::Files);
    ASSERT_EQ(books.size(), 1) << books.join(u' ').toStdString();
    QStringList rows;
    for (const Record& r : sheetRecords(traffic.filePath(books[0]), QStringLiteral("Dispatch Traffic"),
                                        QStringLiteral("DateTime")))
        rows << r.value(QStringLiteral("Provider")) + u' ' + r.value(QStringLiteral("Result"));
    EXPECT_EQ(rows.join(u'\n').toStdString(), "Gemini Delivered\nChatGPT Delivered");

    // What the next start restores into the chat input.
    const std::optional<QString> draft =
        app::RecoveryStore::readText(app::ChatDraftsController::kLatestRecoveryKey);
    EXPECT_NE(draft.value_or(QString()).toStdString(), prompt.toStdString())
        << "the delivered prompt comes back as an unsent draft";
    {
        ChatCenterProgram program(real, programEnvironment(real), log);
        ASSERT_TRUE(program.start(problem, QStringLiteral("ChatGPT"))) << problem.toStdString();
        EXPECT_NE(program.text(kInputName).toStdString(), prompt.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Browsers, ChatCenterSendTest,
                         ::testing::Values(SendCase{"Chromium", TestBrowser::Chromium, /*https=*/true},
                                           SendCase{"FirefoxEsr", TestBrowser::FirefoxEsr}),
                         [](const ::testing::TestParamInfo<SendCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace vexa::test
