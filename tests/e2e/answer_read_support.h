#pragma once

// What the real-browser answer tests share: a prompt delivered to a provider page by a runner
// process, and the page's accessibility tree printed when an answer reads wrong.
#include "tests/e2e/browser_channel_driver.h"
#include "tests/e2e/browser_delivery_support.h"

#include <QJsonObject>

namespace vexa::test {

// The accessibility tree under `element`, roles and texts (U+FFFC as '@', U+FEFF as '~', NUL as
// "\0"): how the browser exposes the page.
inline void DumpTree(const platform::AutomationElement& element, int depth, QString& out) {
    if (depth > 40 || out.size() > 60000)
        return;
    const std::optional<QString> text = element.textContent();
    out += QString(depth * 2, u' ') + element.roleName().value_or(QStringLiteral("?")) +
           QStringLiteral(" [") + element.name().value_or(QString()) + QStringLiteral("] ") +
           (text ? QString(*text)
                       .replace(QChar(0xFFFC), u'@')
                       .replace(QChar(0xFEFF), u'~')
                       .replace(QChar(0), QStringLiteral("\\0"))
                       .replace(u'\n', QStringLiteral("\\n"))
                       .left(200)
                 : QStringLiteral("<no text>")) +
           u'\n';
    const auto kids = element.findAll(platform::AutomationCondition::any(), platform::TreeScope::Children);
    if (kids.ok())
        for (const platform::ElementPtr& kid : kids.value)
            DumpTree(*kid, depth + 1, out);
}

// The tree of `window`'s page, or nothing when it cannot be had.
inline QString PageTree(RealBrowserDesktop& real, platform::WindowId window) {
    QString tree;
    const auto frame = real.platform().automation.elementFromWindow(window);
    if (frame.ok() && frame.value)
        DumpTree(*frame.value, 0, tree);
    return tree;
}

// Starts `runner`, brings `window` forward and has the runner paste and submit `prompt` into the
// page named by `args`, then waits until the page server saw the submission of the page labelled
// `label`. Returns why that did not happen, or nothing.
inline QString SubmitThroughRunner(RealBrowserDesktop& real, BrowserChannelDriver& runner,
                                   platform::WindowId window, const QJsonObject& args, const QString& prompt,
                                   const QString& label) {
    if (!runner.start(real.a11y.environment()))
        return runner.error();
    waitUntil([&] { return real.windows().foregroundWindow() == runner.mainWindow; }, 3000);
    if (!real.bringToFront(window))
        return QStringLiteral("the page's window could not be brought forward");
    if (!runner.setClipboard(prompt))
        return QStringLiteral("the clipboard could not be set");
    const QJsonObject delivered = runner.call(QStringLiteral("pasteAndSubmit"), args);
    if (!delivered.value(QStringLiteral("success")).toBool())
        return runner.error() + u'\n' + StepLog(delivered);
    if (!waitUntil([&] { return real.server.count(QStringLiteral("submission"), label) >= 1; }))
        return QStringLiteral("the page saw no submission\n") + StepLog(delivered);
    return {};
}

// The channel's arguments naming Claude's page in `window`.
inline QJsonObject ClaudePageArgs(platform::WindowId window) {
    return {{QStringLiteral("name"), QStringLiteral("Claude")},
            {QStringLiteral("domain"), QStringLiteral("claude.ai")},
            {QStringLiteral("patterns"), QJsonArray{QStringLiteral("Claude")}},
            {QStringLiteral("expectedWindowHandle"), qint64(window)}};
}

}  // namespace vexa::test
