// The cost of the runner's own probes before a paste, through the AT-SPI backend on a real
// Chromium, on a private display and accessibility bus: VerifyForegroundTarget plus
// FocusProviderPromptBox (the prompt-box search, the focus and its check; the readiness wait
// repeats it 250 ms apart). Two windows: three tabs of our chat page (the search every rule set
// but Perplexity makes), and Perplexity's page on its own host (its stricter search). Prints
// "key value" lines for bench/run: the median time of one probe and the library calls it makes.
#include "bench/bench_display.h"
#include "platform/linux/atspi_automation.h"
#include "platform/linux/linux_desktop.h"
#include "runner/browser/foreground_probes.h"
#include "tests/support/a11y_session.h"
#include "tests/support/chat_page_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vexa;
using namespace vexa::platform;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "bench_atspi: %s\n", qPrintable(why));
    return 1;
}

// What the runner checks before it pastes into the window in front.
bool probe(const Platform& platform, WindowId window, const QString& provider, QString& detail) {
    const engine::EncodableMap args{
        {QStringLiteral("name"), provider},
        {QStringLiteral("patterns"), engine::EncodableList{engine::EncodableValue(provider)}}};
    return runner::VerifyForegroundTarget(platform, window, args, detail) &&
           runner::FocusProviderPromptBox(platform, window, provider, runner::SiteCatalogueArg(args).own,
                                          detail);
}

}  // namespace

int main(int argc, char** argv) {
    // The display comes first: the application object connects to it.
    vexa::test::XvfbSession xvfb;
    if (const QString failed = useBenchDisplay(xvfb); !failed.isEmpty())
        return fail(failed);
    QApplication app(argc, argv);
    int repeat = 20;
    QString pages;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--repeat"))
            repeat = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1];
    }
    const QString chromium = vexa::test::findProgram({QStringLiteral("chromium")});
    if (chromium.isEmpty())
        return fail(QStringLiteral("chromium is not installed"));

    vexa::test::ChatPageServer server(pages);
    if (!server.start())
        return fail(server.error());
    vexa::test::A11ySession a11y(xvfb);
    if (!a11y.start())
        return fail(a11y.error());
    a11y.exportToThisProcess();

    linux_backend::LinuxDesktop desktop(xvfb.display());
    const Platform platform = desktop.platform();
    auto& automation = dynamic_cast<linux_backend::AtspiAutomation&>(platform.automation);
    linux_backend::X11WindowSystem& windows = desktop.windowSystem();

    struct Window {
        const char* key;
        QString provider;
        QStringList urls;
        WindowId id = 0;
        int tabs = 0;
    };
    QUrl perplexity(server.chatUrl(QStringLiteral("perplexity")));
    perplexity.setHost(QStringLiteral("perplexity.ai"));
    Window probed[] = {
        {"chat",
         QStringLiteral("ChatGPT"),
         {server.url(QStringLiteral("chat.html?title=ChatGPT")),
          server.url(QStringLiteral("chat.html?title=Claude")),
          server.url(QStringLiteral("chat.html?title=Gemini"))}},
        {"perplexity", QStringLiteral("Perplexity"), {perplexity.toString(QUrl::FullyEncoded)}},
    };
    QTemporaryDir profiles;
    int profile = 0;
    std::printf("windows");
    for (const Window& w : probed)
        std::printf(" %s", w.key);
    std::printf("\n");
    for (Window& w : probed) {
        QStringList chromiumArgs =
            vexa::test::chromiumArguments(profiles.filePath(QString::number(++profile)), w.urls);
        chromiumArgs.prepend(QStringLiteral("--host-resolver-rules=MAP perplexity.ai 127.0.0.1"));
        const qint64 pid = a11y.startProgram(chromium, chromiumArgs);
        if (!pid)
            return fail(a11y.error());
        QString detail;
        const bool ready = vexa::test::waitUntil(
            [&] {
                for (WindowId id : windows.topLevelWindows()) {
                    const auto info = windows.windowInfo(id);
                    if (info && info->processId == pid && info->title.startsWith(w.provider))
                        w.id = id;
                }
                return w.id != 0 && windows.activate(w.id, {true, true, true, true}) &&
                       probe(platform, windows.foregroundWindow(), w.provider, detail);
            },
            60000);
        if (!ready)
            return fail(QStringLiteral("the %1 page never became ready: %2 %3")
                            .arg(w.provider, detail, automation.lastErrorText()));

        std::vector<double> times;
        std::vector<quint64> calls;
        for (int i = 0; i < repeat; ++i) {
            const quint64 before = automation.callCount();
            QElapsedTimer timer;
            timer.start();
            if (!probe(platform, windows.foregroundWindow(), w.provider, detail))
                return fail(QStringLiteral("a %1 probe failed: %2").arg(w.provider, detail));
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            calls.push_back(automation.callCount() - before);
        }
        std::sort(times.begin(), times.end());
        std::sort(calls.begin(), calls.end());
        const auto frame = automation.elementFromWindow(w.id);
        const auto tabs = frame.ok() ? frame.value->findAll(AutomationCondition::ofType(ControlType::TabItem),
                                                            TreeScope::Descendants)
                                     : AutomationResult<QList<ElementPtr>>{};
        const auto all = frame.ok() ? frame.value->findAll(AutomationCondition::any(), TreeScope::Descendants)
                                    : AutomationResult<QList<ElementPtr>>{};
        std::printf("%s_tabs %lld\n", w.key, qlonglong(tabs.value.size()));
        std::printf("%s_elements %lld\n", w.key, qlonglong(all.value.size()));
        std::printf("%s_probe_ms %.3f\n", w.key, times[times.size() / 2]);
        std::printf("%s_probe_min_ms %.3f\n", w.key, times.front());
        std::printf("%s_probe_max_ms %.3f\n", w.key, times.back());
        std::printf("%s_calls %llu\n", w.key, static_cast<unsigned long long>(calls[calls.size() / 2]));
        std::fflush(stdout);
    }
    std::printf("repeat %d\n", repeat);
    a11y.stop();  // before the profile folder goes
    return 0;
}
