#include "app/draft/vdraft_clipboard.h"

#include "app/kit/service_error.h"
#include "platform/clock.h"
#include "tests/app/support/scripted_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

using namespace vexa::app;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using namespace std::chrono_literals;

namespace vexa::app {
static void PrintTo(const VDraftClipboardContent& c, std::ostream* os) {
    *os << "{html=" << c.html.toStdString() << " text=" << c.text.toStdString() << '}';
}
}  // namespace vexa::app

namespace {

QString k(const char* key) { return QString::fromLatin1(key); }

// A call's outcome with its failure caught inside the coroutine (waitFor never returns from a
// task that throws).
template <typename T> struct Outcome {
    std::optional<T> value;
    QString failure;  // as the editor's notices show it
    bool stateError = false;
};

template <typename T> QCoro::Task<Outcome<T>> caught(QCoro::Task<T> task) {
    Outcome<T> outcome;
    try {
        T value = co_await task;
        outcome.value = value;
    } catch (const std::exception& e) {
        outcome.failure = VDraftClipboard::failureText(e);
        outcome.stateError = dynamic_cast<const StateError*>(&e) != nullptr;
    }
    co_return outcome;
}

class VDraftClipboardTest : public ::testing::Test {
protected:
    VDraftClipboardTest() {
        // Every call is answered with the next scripted reply (the last one repeating) and
        // stamped with the clock's time.
        runner.answer = [this](const MethodCall&, MethodResult& result) {
            callTimes.push_back(clock.elapsedMs());
            const std::size_t index = std::min(callTimes.size(), replies.size()) - 1;
            result.success(replies.at(index));
        };
    }

    // Runs the task to its end, moving the clock on only while it waits for a pause.
    template <typename T> Outcome<T> drive(QCoro::Task<T> task) {
        QCoro::Task<Outcome<T>> outcome = caught(std::move(task));
        for (int i = 0; i < 1000 && !outcome.isReady(); ++i) {
            QCoreApplication::processEvents();
            if (!outcome.isReady() && clock.pendingDelays() > 0)
                clock.advanceToNextDeadline();
        }
        EXPECT_TRUE(outcome.isReady());
        return QCoro::waitFor(std::move(outcome));
    }

    Outcome<VDraftClipboardContent> read() { return drive(clipboard.read()); }
    Outcome<bool> write(const QString& html, const QString& text) {
        return drive(clipboard.write(html, text));
    }

    vexa::test::ScriptedRunner runner{vexa::engine::kWindowChannel};
    vexa::platform::ManualClock clock;
    VDraftClipboard clipboard{&runner.app, clock};
    std::vector<EncodableValue> replies{EncodableMap{{k("success"), true}}};
    std::vector<qint64> callTimes;
};

const QString kBusy = QStringLiteral("Bad state: Clipboard is busy. Please try Paste again.");

TEST_F(VDraftClipboardTest, ReadHandsBackTheClipboardOfTheFirstSuccessfulReply) {
    const struct {
        const char* name;
        EncodableValue reply;
        VDraftClipboardContent expected;
    } cases[] = {
        {"both formats",
         EncodableMap{{k("success"), true}, {k("html"), "<b>é</b>"}, {k("text"), "é\nz"}},
         {QStringLiteral("<b>é</b>"), QStringLiteral("é\nz")}},
        {"neither format", EncodableMap{{k("success"), true}}, {}},
        {"values that are not text",
         EncodableMap{{k("success"), true}, {k("html"), std::int32_t{5}}, {k("text"), EncodableValue()}},
         {}},
    };
    for (const auto& c : cases) {
        replies = {c.reply};
        callTimes.clear();
        runner.calls.clear();
        const Outcome<VDraftClipboardContent> outcome = read();
        EXPECT_EQ(outcome.value, c.expected) << c.name << ": " << outcome.failure.toStdString();
        ASSERT_EQ(runner.calls.size(), 1u) << c.name;
        EXPECT_EQ(runner.calls[0].method, k("readVDraftClipboard"));
        EXPECT_TRUE(runner.calls[0].arguments.isNull());
        EXPECT_EQ(clock.elapsedMs(), 0) << "no pause after a success";
    }
}

TEST_F(VDraftClipboardTest, AnUnsuccessfulReadIsTriedThreeTimes30MsApartThenReportedBusy) {
    const struct {
        const char* name;
        EncodableValue reply;
    } refusals[] = {
        {"success false", EncodableMap{{k("success"), false}}},
        {"no success key", EncodableMap{{k("html"), "<p>x</p>"}, {k("text"), "x"}}},
        {"success as text", EncodableMap{{k("success"), "true"}}},
        {"success as a number", EncodableMap{{k("success"), std::int32_t{1}}}},
        {"no value at all", EncodableValue()},
    };
    for (const auto& c : refusals) {
        replies = {c.reply};
        callTimes.clear();
        const qint64 started = clock.elapsedMs();
        const Outcome<VDraftClipboardContent> outcome = read();
        EXPECT_EQ(outcome.value, std::nullopt) << c.name;
        EXPECT_TRUE(outcome.stateError) << c.name;
        EXPECT_EQ(outcome.failure, kBusy) << c.name;
        EXPECT_EQ(callTimes, (std::vector<qint64>{started, started + 30, started + 60})) << c.name;
        EXPECT_EQ(clock.elapsedMs(), started + 90) << c.name << ": the third try has its pause too";
    }
}

TEST_F(VDraftClipboardTest, ReadAndWriteSucceedOnALaterTry) {
    replies = {EncodableMap{{k("success"), false}}, EncodableValue(),
               EncodableMap{{k("success"), true}, {k("text"), "late"}}};
    EXPECT_EQ(read().value, (VDraftClipboardContent{{}, QStringLiteral("late")}));
    EXPECT_EQ(callTimes, (std::vector<qint64>{0, 30, 60}));

    callTimes.clear();
    replies = {EncodableMap{{k("success"), false}}, EncodableMap{{k("success"), true}}};
    EXPECT_EQ(write(QStringLiteral("<i>x</i>"), QStringLiteral("x")).value, true);
    EXPECT_EQ(callTimes, (std::vector<qint64>{60, 90}));
}

TEST_F(VDraftClipboardTest, WriteSendsBothFormatsAndGivesUpAfterThreeRefusals) {
    EXPECT_EQ(write(QStringLiteral("<b>a/b</b>"), QStringLiteral("a/b")).value, true);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].method, k("writeVDraftClipboard"));
    EXPECT_EQ(runner.argumentsOf(0), (EncodableMap{{k("html"), "<b>a/b</b>"}, {k("text"), "a/b"}}));

    runner.calls.clear();
    callTimes.clear();
    replies = {EncodableMap{{k("success"), false}}};
    const Outcome<bool> refused = write(QString(), QString());
    EXPECT_EQ(refused.value, false);
    EXPECT_EQ(refused.failure, QString());
    EXPECT_EQ(callTimes, (std::vector<qint64>{0, 30, 60}));
    EXPECT_EQ(clock.elapsedMs(), 90);
    EXPECT_EQ(runner.argumentsOf(2), (EncodableMap{{k("html"), ""}, {k("text"), ""}}));
}

TEST_F(VDraftClipboardTest, AFailedCallReachesTheCallerAtOnce) {
    const struct {
        const char* name;
        std::function<void()> script;
        QString failure;
    } cases[] = {
        {"runner without the method", [this] { runner.replyNotImplemented(); },
         QStringLiteral("No implementation found for method %1 on channel vexa_ai/window")},
        {"error reply", [this] { runner.replyError(k("clipboard"), k("Access denied")); },
         k("Access denied")},
        {"reply that is not a map", [this] { runner.replyWith(EncodableValue(k("ok"))); },
         QStringLiteral("Unexpected reply to %1: expected a map, got ")},
    };
    for (const auto& c : cases) {
        c.script();
        for (const bool reading : {true, false}) {
            runner.calls.clear();
            const QString failure =
                reading ? read().failure : write(QStringLiteral("h"), QStringLiteral("t")).failure;
            const QString expected =
                c.failure.arg(reading ? k("readVDraftClipboard") : k("writeVDraftClipboard"));
            EXPECT_TRUE(failure.startsWith(expected)) << c.name << ": " << failure.toStdString();
            EXPECT_EQ(runner.calls.size(), 1u) << c.name << ": not retried";
        }
    }
    EXPECT_EQ(clock.elapsedMs(), 0);

    // No channel at all reads as a runner without a handler.
    VDraftClipboard unconnected(nullptr, clock);
    EXPECT_EQ(drive(unconnected.read()).failure,
              k("No implementation found for method readVDraftClipboard on channel vexa_ai/window"));
    EXPECT_EQ(drive(unconnected.write(k("h"), k("t"))).failure,
              k("No implementation found for method writeVDraftClipboard on channel vexa_ai/window"));
}

TEST(VDraftClipboardTableTest, ContainsTable) {
    const struct {
        const char* html;
        const char* text;
        bool expected;
    } cases[] = {
        {"<TABLE class=\"grid\"><tr><td>1</td></tr></TABLE>", "", true},
        {"<p>x</p><table>", "", true},
        {"<Table", "", true},
        {"<tables>", "", false},
        {"<tbody><tr>", "", false},
        {"", "a|b\n|---|:---:|\n1|2", true},
        {"", "---|---", true},
        {"", "  | :--- |", true},
        {"", "a\n\n \t:---:  |", true},
        {"", "a\r|---|", true},
        {"", "a\xe2\x80\xa8---|", true},          // U+2028 starts a line
        {"", "\xc2\xa0|\xe3\x80\x80---|", true},  // no-break and ideographic spaces count as blanks
        {"", "|---| x |", true},                  // only the start of the row is looked at
        {"", "title\n---\nbody", false},
        {"", "a|b\n|--|--|", false},
        {"", "x |---|", false},
        {"", "|::---|", false},
        {"<p>no table</p>", "plain text", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VDraftClipboard::containsTable(QString::fromUtf8(c.html), QString::fromUtf8(c.text)),
                  c.expected)
            << c.html << " / " << c.text;

    // A paste of a million blanks and line breaks gets its answer too (a backtracking search
    // retries the blanks from every line start and runs for hours).
    const QString blanks = QStringLiteral("\n ").repeated(500000);
    EXPECT_FALSE(VDraftClipboard::containsTable({}, blanks + QStringLiteral("--|")));
    EXPECT_TRUE(VDraftClipboard::containsTable({}, blanks + QStringLiteral("---|")));
}

TEST(VDraftClipboardTableTest, MarkdownHtml) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a|b\n---|---\n1|2\nend",
         "<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table><p>end<br></p>"},
        {"x | y\n---", "<table><tr><th>x</th><th>y</th></tr></table>"},
        {"", "<p><br></p>"},
        {"a\r\nb\n", "<p>a<br></p><p>b<br></p><p><br></p>"},
        // Outer pipes and alignment colons go; rows keep their own number of cells.
        {"| h1 | h2 |\r\n|:---|---:|\n| 1 |\n|2||4|5|\n",
         "<table><tr><th>h1</th><th>h2</th></tr><tr><td>1</td></tr>"
         "<tr><td>2</td><td></td><td>4</td><td>5</td></tr></table><p><br></p>"},
        // Blanks from web pages (tab, no-break space, byte-order mark) are trimmed like spaces.
        {"\t\xc2\xa0"
         "a | b\xc2\xa0\n\xef\xbb\xbf---|---\t",
         "<table><tr><th>a</th><th>b</th></tr></table>"},
        // An escaped pipe splits like any other.
        {"a\\|b\n---|---", "<table><tr><th>a\\</th><th>b</th></tr></table>"},
        {"<i>&'\"/</i>|x\n:---:|---\n<b>|1",
         "<table><tr><th>&lt;i&gt;&amp;&#39;&quot;&#47;&lt;&#47;i&gt;</th><th>x</th></tr>"
         "<tr><td>&lt;b&gt;</td><td>1</td></tr></table>"},
        {"<b>x</b> & 'y'", "<p>&lt;b&gt;x&lt;&#47;b&gt; &amp; &#39;y&#39;<br></p>"},
        // Not tables: a separator cell that is not hyphens, two hyphens, no pipe in the header,
        // a header on the last line.
        {"a|b\n|---| x |", "<p>a|b<br></p><p>|---| x |<br></p>"},
        {"a|b\n--|--", "<p>a|b<br></p><p>--|--<br></p>"},
        {"a\n---|---", "<p>a<br></p><p>---|---<br></p>"},
        {"a|b", "<p>a|b<br></p>"},
        // A table ends at the first line without a pipe; a later one starts afresh, and a
        // separator-like line inside a table is a row.
        {"a|b\n---|---\n---|---\nfree\nc|d\n---\n",
         "<table><tr><th>a</th><th>b</th></tr><tr><td>---</td><td>---</td></tr></table><p>free<br></p>"
         "<table><tr><th>c</th><th>d</th></tr></table><p><br></p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VDraftClipboard::markdownHtml(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;
}

}  // namespace
