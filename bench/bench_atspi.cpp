// The cost of one foreground check plus one prompt-box search through the AT-SPI
// backend, on a real Chromium window with three tabs of our own chat page, on a
// private display and accessibility bus. Prints "key value" lines for bench/run:
// the median time of one probe and the library calls it makes.
#include "platform/linux/atspi_automation.h"
#include "platform/linux/x11_window_system.h"
#include "tests/support/a11y_session.h"
#include "tests/support/chat_page_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vexa::platform;
using namespace vexa::platform::linux_backend;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "bench_atspi: %s\n", qPrintable(why));
    return 1;
}

// The probe the runner makes before a paste: the foreground window's title names the
// provider; then every Edit and Document of the window is looked at, the best visible,
// enabled, focusable Edit in the lower part of the window gets the focus, and the
// focused element is checked to be on screen.
bool probe(const X11WindowSystem& windows, AtspiAutomation& automation, const QString& provider) {
    const WindowId foreground = windows.foregroundWindow();
    const auto info = windows.windowInfo(foreground);
    if (!info || !info->title.contains(provider, Qt::CaseInsensitive))
        return false;
    const auto frame = automation.elementFromWindow(foreground);
    if (!frame.ok())
        return false;
    const auto candidates =
        frame.value->findAll(AutomationCondition::anyOf({AutomationCondition::ofType(ControlType::Edit),
                                                         AutomationCondition::ofType(ControlType::Document)}),
                             TreeScope::Descendants);
    if (!candidates.ok())
        return false;
    const int lowerLine = info->rect.top() + info->rect.height() * 55 / 100;
    ElementPtr chosen;
    qint64 best = -1;
    for (const auto& element : candidates.value) {
        const auto type = element->controlType();
        const QString name = element->name().value_or(QString()).toLower();
        if (name.contains(QLatin1String("search")) || name.contains(QLatin1String("address")))
            continue;
        const auto rect = element->boundingRectangle();
        if (element->isEnabled() != true || element->isOffscreen() != false || !rect || rect->isEmpty())
            continue;
        if (type != ControlType::Edit || element->isKeyboardFocusable() != true || rect->top() < lowerLine)
            continue;
        const qint64 score = qint64(rect->width()) * rect->height() + 3000000000LL;
        if (score > best) {
            best = score;
            chosen = element;
        }
    }
    if (!chosen || chosen->setFocus() != AutomationStatus::Ok)
        return false;
    const auto focused = automation.focusedElement();
    if (!focused.ok() || !focused.value)
        return false;
    const auto rect = focused.value->boundingRectangle();
    return focused.value->isEnabled() == true && focused.value->isKeyboardFocusable() == true &&
           focused.value->isOffscreen() == false && rect && rect->top() >= lowerLine;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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

    vexa::test::XvfbSession xvfb;
    if (!xvfb.start())
        return fail(xvfb.error());
    vexa::test::ChatPageServer server(pages);
    if (!server.start())
        return fail(server.error());
    vexa::test::A11ySession a11y(xvfb);
    if (!a11y.start())
        return fail(a11y.error());
    a11y.exportToThisProcess();

    X11WindowSystem windows(xvfb.display());
    AtspiAutomation automation(&windows);
    QTemporaryDir profile;
    const qint64 pid = a11y.startProgram(
        chromium, vexa::test::chromiumArguments(profile.path(),
                                                {server.url(QStringLiteral("chat.html?title=ChatGPT")),
                                                 server.url(QStringLiteral("chat.html?title=Claude")),
                                                 server.url(QStringLiteral("chat.html?title=Gemini"))}));
    if (!pid)
        return fail(a11y.error());
    WindowId window = 0;
    const bool ready = vexa::test::waitUntil(
        [&] {
            for (WindowId id : windows.topLevelWindows()) {
                const auto info = windows.windowInfo(id);
                if (info && info->processId == pid && info->title == QStringLiteral("ChatGPT - Chromium"))
                    window = id;
            }
            return window != 0 && windows.activate(window, {true, true, true, true}) &&
                   probe(windows, automation, QStringLiteral("ChatGPT"));
        },
        60000);
    if (!ready)
        return fail(QStringLiteral("the chat page never became ready: ") + automation.lastErrorText());

    std::vector<double> times;
    std::vector<quint64> calls;
    for (int i = 0; i < repeat; ++i) {
        const quint64 before = automation.callCount();
        QElapsedTimer timer;
        timer.start();
        if (!probe(windows, automation, QStringLiteral("ChatGPT")))
            return fail(QStringLiteral("a probe failed"));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        calls.push_back(automation.callCount() - before);
    }
    std::sort(times.begin(), times.end());
    std::sort(calls.begin(), calls.end());
    const auto frame = automation.elementFromWindow(window);
    const auto tabs = frame.ok() ? frame.value->findAll(AutomationCondition::ofType(ControlType::TabItem),
                                                        TreeScope::Descendants)
                                 : AutomationResult<QList<ElementPtr>>{};
    std::printf("tabs %lld\n", qlonglong(tabs.value.size()));
    std::printf("probe_ms %.3f\n", times[times.size() / 2]);
    std::printf("probe_min_ms %.3f\n", times.front());
    std::printf("probe_max_ms %.3f\n", times.back());
    std::printf("calls %llu\n", static_cast<unsigned long long>(calls[calls.size() / 2]));
    std::printf("repeat %d\n", repeat);
    a11y.stop();  // before the profile folder goes
    return 0;
}
