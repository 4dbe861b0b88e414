// One delivery per rule set on a real Chromium window: activateProvider (the provider's
// tab not selected, another window in front) followed by pasteAndSubmit, run in this
// process on the Linux desktop backends. The clock given to the pipeline adds up the time
// slept in every wait it makes on purpose, so the rest of the time is our own work. Each rule set runs
// twice: cold (discovery, first use of the provider) and warm (the remembered window and
// tab of the first run, provider settled). Every page is served under its provider's own host,
// so the warm runs can verify it and take the warm path. Prints "key value" lines for bench/run:
// the total, the fixed waits, the pauses between checks of the page, and the route taken.
#include "bench/bench_display.h"
#include "platform/linux/linux_desktop.h"
#include "runner/browser/paste_submit.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_activation.h"
#include "tests/support/a11y_session.h"
#include "tests/support/chat_page_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

using namespace vexa;
using namespace vexa::platform;

namespace {

// The real clock, adding up the time the pipeline sleeps: the pauses between checks of a page
// it waits for apart from the waits it makes on purpose.
class WaitCountingClock final : public Clock {
public:
    QDateTime now() const override { return SystemClock::instance().now(); }
    qint64 elapsedMs() const override { return SystemClock::instance().elapsedMs(); }
    QCoro::Task<> delay(std::chrono::milliseconds duration) override {
        return SystemClock::instance().delay(duration);
    }
    // The time really slept: on a busy machine a sleep overruns what was asked, and the overrun
    // is the system's, not our own work.
    void sleep(std::chrono::milliseconds duration) override {
        QElapsedTimer slept;
        slept.start();
        SystemClock::instance().sleep(duration);
        (runner::IsPollPause() ? polled : fixed) += slept.elapsed();
        asked += duration.count();
    }
    void reset() {
        fixed = 0;
        polled = 0;
        asked = 0;
    }
    std::atomic<qint64> fixed{0};
    std::atomic<qint64> polled{0};
    std::atomic<qint64> asked{0};  // what the sleeps asked for, both kinds
};

// Runs `work` on a thread of its own while this one answers its events.
void OffTheGuiThread(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

int fail(const QString& why) {
    std::fprintf(stderr, "bench_delivery: %s\n", qPrintable(why));
    return 1;
}

// A provider's page served under the provider's own host, so that its address bar shows what
// the warm path checks. Chromium reaches some hosts over HTTPS only (preloaded HSTS).
struct RuleSet {
    const char* key;
    QString page, name, domain, host, title;
    bool https = false;
};

QString text(const engine::EncodableMap& map, const char* key) {
    const auto it = map.find(QString::fromLatin1(key));
    if (it == map.end())
        return {};
    if (const QString* s = it->second.asString())
        return *s;
    if (const auto* i = it->second.getIf<std::int64_t>())
        return QString::number(*i);
    if (const auto* i = it->second.getIf<std::int32_t>())
        return QString::number(*i);
    return {};
}

bool success(const engine::EncodableMap& map) {
    const auto it = map.find(QStringLiteral("success"));
    return it != map.end() && it->second.getIf<bool>() && *it->second.getIf<bool>();
}

QString stepLog(const engine::EncodableMap& reply) {
    QStringList lines;
    const auto it = reply.find(QStringLiteral("logs"));
    if (it != reply.end() && it->second.asList())
        for (const auto& entry : *it->second.asList())
            if (entry.asMap())
                lines << text(*entry.asMap(), "step") + QStringLiteral(": ") + text(*entry.asMap(), "result");
    return lines.join(u'\n');
}

// The result of the last step of that name; empty when there is none.
QString stepResult(const engine::EncodableMap& reply, const QString& step) {
    QString result;
    const auto it = reply.find(QStringLiteral("logs"));
    if (it != reply.end() && it->second.asList())
        for (const auto& entry : *it->second.asList())
            if (entry.asMap() && text(*entry.asMap(), "step") == step)
                result = text(*entry.asMap(), "result");
    return result;
}

// One line of text for a "key value" line.
QString oneLine(QString text) { return text.replace(u'\n', u' ').replace(u'\r', u' ').simplified(); }

}  // namespace

int main(int argc, char** argv) {
    // The display comes first: the application object connects to it.
    vexa::test::XvfbSession xvfb;
    if (const QString failed = useBenchDisplay(xvfb); !failed.isEmpty())
        return fail(failed);
    QApplication app(argc, argv);
    const QString chromium = vexa::test::findProgram({QStringLiteral("chromium")});
    if (chromium.isEmpty())
        return fail(QStringLiteral("chromium is not installed"));
    vexa::test::ChatPageServer server;
    if (!server.start())
        return fail(server.error());
    vexa::test::A11ySession a11y(xvfb);
    if (!a11y.start())
        return fail(a11y.error());
    a11y.exportToThisProcess();
    linux_backend::LinuxDesktop desktop(xvfb.display());
    WaitCountingClock clock;
    const Platform real = desktop.platform();
    const Platform platform{real.windows, real.automation, real.input,    real.clipboard,
                            real.shell,   real.spelling,   real.registry, clock};
    const bool verbose = qEnvironmentVariableIsSet("BENCH_VERBOSE");

    const RuleSet ruleSets[] = {
        {"claude", QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("claude.ai"),
         QStringLiteral("claude.ai"), QStringLiteral("Claude")},
        {"chatgpt", QStringLiteral("chatgpt"), QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"),
         QStringLiteral("chatgpt.com"), QStringLiteral("ChatGPT"), true},
        {"gemini", QStringLiteral("gemini"), QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"),
         QStringLiteral("gemini.google.com"), QStringLiteral("Gemini"), true},
        {"perplexity", QStringLiteral("perplexity"), QStringLiteral("Perplexity"),
         QStringLiteral("perplexity.ai"), QStringLiteral("perplexity.ai"), QStringLiteral("Perplexity")},
        // The generic rules serve every AI without rules of its own; Grok is the one of them whose
        // chat host the warm path knows. (An AI whose host is in no table, a custom one, never
        // passes the warm check, which compares the address's provider with the AI's name, and
        // always takes discovery.)
        {"generic", QStringLiteral("sim"), QStringLiteral("Grok"), QStringLiteral("grok.com"),
         QStringLiteral("grok.com"), QStringLiteral("Grok")},
    };
    QTemporaryDir profiles;
    int profile = 0;
    // A window of its own, in front before every activation.
    const auto openWindow = [&](const QStringList& urls, const QString& title) -> WindowId {
        QStringList args = vexa::test::chromiumArguments(profiles.filePath(QString::number(++profile)), urls);
        args.prepend(QStringLiteral("--host-resolver-rules=MAP claude.ai 127.0.0.1, MAP chatgpt.com "
                                    "127.0.0.1, MAP perplexity.ai 127.0.0.1, MAP gemini.google.com "
                                    "127.0.0.1, MAP grok.com 127.0.0.1"));
        // Our server's certificate is self-signed.
        args.prepend(QStringLiteral("--ignore-certificate-errors"));
        const qint64 pid = a11y.startProgram(chromium, args);
        WindowId window = 0;
        vexa::test::waitUntil(
            [&] {
                for (WindowId id : desktop.windowSystem().topLevelWindows()) {
                    const auto info = desktop.windowSystem().windowInfo(id);
                    if (info && info->processId == pid &&
                        info->title == title + QStringLiteral(" - Chromium"))
                        window = id;
                }
                if (!window)
                    return false;
                const auto frame = real.automation.elementFromWindow(window);
                if (!frame.ok())
                    return false;
                const auto edit = frame.value->findFirst(AutomationCondition::ofType(ControlType::Edit));
                return edit.ok() && edit.value;
            },
            60000);
        return window;
    };
    const auto pageUrl = [&](const RuleSet& set, const QString& label) {
        const vexa::test::ChatPageServer::Query query{{QStringLiteral("page"), label},
                                                      {QStringLiteral("title"), set.title},
                                                      {QStringLiteral("respond"), QStringLiteral("300")}};
        QUrl url(set.https ? server.secureChatUrl(set.page, query) : server.chatUrl(set.page, query));
        if (!set.host.isEmpty())
            url.setHost(set.host);
        return url.toString(QUrl::FullyEncoded);
    };
    const WindowId elsewhere = openWindow({server.chatUrl(QStringLiteral("deepseek"))},
                                          QStringLiteral("DeepSeek - Into the Unknown"));
    if (!elsewhere)
        return fail(QStringLiteral("the first window never became ready"));

    std::printf("rulesets");
    for (const RuleSet& set : ruleSets)
        std::printf(" %s", set.key);
    std::printf("\n");
    const QString only = qEnvironmentVariable("BENCH_ONLY");
    for (const RuleSet& set : ruleSets) {
        if (!only.isEmpty() && only != QLatin1String(set.key))
            continue;
        const QString label = QStringLiteral("bench-") + QString::fromLatin1(set.key);
        const WindowId window =
            openWindow({server.chatUrl(QStringLiteral("deepseek"),
                                       {{QStringLiteral("page"), label + QStringLiteral("-0")}}),
                        pageUrl(set, label)},
                       QStringLiteral("DeepSeek - Into the Unknown"));
        if (!window)
            return fail(QStringLiteral("no window for ") + set.name);
        engine::EncodableMap remembered{{QStringLiteral("rememberedTitle"), QString()},
                                        {QStringLiteral("rememberedBrowser"), QString()},
                                        {QStringLiteral("rememberedAutomationId"), QString()},
                                        {QStringLiteral("rememberedWindowHandle"), QString()},
                                        {QStringLiteral("rememberedTabIndex"), QString()}};
        for (const char* run : {"cold", "warm"}) {
            desktop.windowSystem().activate(elsewhere, {true, true, true, true});
            vexa::test::waitUntil([&] { return desktop.windowSystem().foregroundWindow() == elsewhere; },
                                  5000);
            // The page's answer from the previous run ends before this one.
            QThread::msleep(400);
            app.processEvents();
            if (!platform.clipboard.writeText(QStringLiteral("Benchmark prompt for ") + set.name +
                                              QStringLiteral("\nsecond line")))
                return fail(QStringLiteral("the clipboard refused the prompt"));
            engine::EncodableMap args{
                {QStringLiteral("name"), set.name},
                {QStringLiteral("domain"), set.domain},
                {QStringLiteral("patterns"), engine::EncodableList{engine::EncodableValue(set.title)}}};
            engine::EncodableMap activation = args;
            for (const auto& [key, value] : remembered)
                activation[key] = value;

            clock.reset();
            QElapsedTimer timer;
            timer.start();
            engine::EncodableMap activated;
            runner::PasteSubmitResult delivered;
            qint64 activationMs = 0;
            qint64 activationFixed = 0;
            qint64 activationPolled = 0;
            args[QStringLiteral("expectedWindowHandle")] = std::int64_t(window);
            // On a worker, as the runner does: this thread owns the clipboard and must answer
            // the browser's request for the pasted text.
            OffTheGuiThread([&] {
                activated = runner::ActivateProviderTab(platform, activation);
                activationMs = timer.elapsed();
                activationFixed = clock.fixed;
                activationPolled = clock.polled;
                if (success(activated))
                    delivered = runner::RunPasteAndSubmit(platform, args);
            });
            const qint64 totalMs = timer.elapsed();
            const engine::EncodableMap deliveryLog{{QStringLiteral("logs"), delivered.logs}};
            if (verbose)
                std::fprintf(stderr, "== %s %s\n%s\n%s\n", set.key, run, qPrintable(stepLog(activated)),
                             qPrintable(stepLog(deliveryLog)));
            const QString route = oneLine(stepResult(activated, QStringLiteral("Activation route")));
            std::printf("%s_%s_route %s\n", set.key, run,
                        qPrintable(route.isEmpty() ? QStringLiteral("-") : route));
            // A rule set that fails on these pages is reported with its reason, and the others
            // still run.
            if (!success(activated) || !delivered.success) {
                const QString reason =
                    !success(activated)
                        ? QStringLiteral("activation: ") + oneLine(stepLog(activated).section(u'\n', -1))
                        : QStringLiteral("delivery: ") + oneLine(delivered.message.isEmpty()
                                                                     ? stepLog(deliveryLog).section(u'\n', -1)
                                                                     : delivered.message);
                std::fprintf(stderr, "bench_delivery: %s %s failed: %s\n%s\n%s\n", set.key, run,
                             qPrintable(reason), qPrintable(stepLog(activated)),
                             qPrintable(stepLog(deliveryLog)));
                std::printf("%s_%s_failed 1\n", set.key, run);
                std::printf("%s_%s_reason %s\n", set.key, run, qPrintable(reason));
                std::fflush(stdout);
                break;
            }
            std::printf("%s_%s_activation_ms %lld\n", set.key, run, qlonglong(activationMs));
            std::printf("%s_%s_activation_fixed_ms %lld\n", set.key, run, qlonglong(activationFixed));
            std::printf("%s_%s_activation_polled_ms %lld\n", set.key, run, qlonglong(activationPolled));
            std::printf("%s_%s_total_ms %lld\n", set.key, run, qlonglong(totalMs));
            std::printf("%s_%s_fixed_ms %lld\n", set.key, run, qlonglong(clock.fixed));
            std::printf("%s_%s_polled_ms %lld\n", set.key, run, qlonglong(clock.polled));
            std::printf("%s_%s_asked_ms %lld\n", set.key, run, qlonglong(clock.asked));
            std::fflush(stdout);
            remembered = {{QStringLiteral("rememberedTitle"), text(activated, "selectedTitle")},
                          {QStringLiteral("rememberedBrowser"), text(activated, "browser")},
                          {QStringLiteral("rememberedAutomationId"), text(activated, "selectedAutomationId")},
                          {QStringLiteral("rememberedWindowHandle"), text(activated, "windowHandle")},
                          {QStringLiteral("rememberedTabIndex"), text(activated, "selectedTabIndex")}};
        }
    }
    a11y.stop();
    server.stop();
    xvfb.stop();
    return 0;
}
