#pragma once

// What the real-browser delivery tests share: browser windows of provider-shaped pages
// served under the providers' own hosts (resolved to the page server), and readers of
// the browser channel's step logs.
#include "tests/e2e/real_browser_desktop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <csignal>

namespace vexa::test {

inline std::string Json(const QJsonObject& reply) {
    return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

inline platform::AutomationCondition ByTypeAndName(platform::ControlType type, const QString& name) {
    return platform::AutomationCondition::allOf(
        {platform::AutomationCondition::ofType(type), platform::AutomationCondition::nameEquals(name)});
}

// Whether the step log holds the entry {step, result}.
inline bool HasStep(const QJsonObject& reply, const QString& step, const QString& result) {
    for (const QJsonValue& entry : reply.value(QStringLiteral("logs")).toArray())
        if (entry.toObject().value(QStringLiteral("step")).toString() == step &&
            entry.toObject().value(QStringLiteral("result")).toString() == result)
            return true;
    return false;
}

// Whether the step log holds an entry of `step` whose result begins with `prefix`.
inline bool HasStepStartingWith(const QJsonObject& reply, const QString& step, const QString& prefix) {
    for (const QJsonValue& entry : reply.value(QStringLiteral("logs")).toArray())
        if (entry.toObject().value(QStringLiteral("step")).toString() == step &&
            entry.toObject().value(QStringLiteral("result")).toString().startsWith(prefix))
            return true;
    return false;
}

// The result of the first entry of `step` in the step log ("" when there is none).
inline QString StepResult(const QJsonObject& reply, const QString& step) {
    for (const QJsonValue& entry : reply.value(QStringLiteral("logs")).toArray())
        if (entry.toObject().value(QStringLiteral("step")).toString() == step)
            return entry.toObject().value(QStringLiteral("result")).toString();
    return {};
}

inline QString StepLog(const QJsonObject& reply) {
    QStringList lines;
    for (const QJsonValue& entry : reply.value(QStringLiteral("logs")).toArray())
        lines << entry.toObject().value(QStringLiteral("step")).toString() + QStringLiteral(": ") +
                     entry.toObject().value(QStringLiteral("result")).toString();
    return lines.join(u'\n');
}

// Whether `pid` still runs (a process that ended but was not yet reaped does not).
inline bool Running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

// The browsers one test opens; they end with it, so that the next test's provider tabs
// are the only ones of their kind on the shared desktop.
class ProviderBrowsers {
public:
    // False: Chromium starts without --disable-backgrounding-occluded-windows, as a user may start it
    // who did not follow the README, so a window others cover stops updating its page.
    bool keepsCoveredWindowsCurrent = true;

    explicit ProviderBrowsers(RealBrowserDesktop& real) : m_real(real) {}
    // The windows opened so far, in the order they were opened.
    const QList<platform::WindowId>& windows() const { return m_windows; }
    ~ProviderBrowsers() {
        for (qint64 pid : m_browsers)
            ::kill(pid_t(pid), SIGTERM);
        waitUntil([&] { return std::none_of(m_browsers.begin(), m_browsers.end(), Running); });
    }
    ProviderBrowsers(const ProviderBrowsers&) = delete;
    ProviderBrowsers& operator=(const ProviderBrowsers&) = delete;

    // A provider page's address, served under `host` (which the browsers resolve to our
    // server) so that the address bar shows the provider's own host; `path` (below the
    // page's own) is shown as well.
    QString pageUrl(const QString& page, const QString& host, const QString& label, bool https = false,
                    const QString& path = {}) {
        const ChatPageServer::Query query{{QStringLiteral("page"), label}};
        QUrl url(https ? m_real.server.secureChatUrl(page, query) : m_real.server.chatUrl(page, query));
        if (!host.isEmpty())
            url.setHost(host);
        if (!path.isEmpty())
            url.setPath(url.path() + path);
        return url.toString(QUrl::FullyEncoded);
    }

    // Opens a window of the test's browser with `urls` (the first tab selected), as
    // RealBrowserDesktop::openWindow does, with the provider hosts resolved to our server,
    // once it is titled `title` and its page shows an edit field named `readyPrompt`.
    // `moreWindows`: openAnotherWindow may add windows to this browser later.
    platform::WindowId openWindow(const QStringList& urls, const QString& title, const QString& readyPrompt,
                                  QString& problem, bool moreWindows = false) {
        m_profile = SharedBrowserDesktop::instance().newProfile();
        QStringList args = browserArguments(m_real.browser, m_profile, urls, moreWindows);
        if (m_real.browser == TestBrowser::Chromium) {
            args.prepend(QStringLiteral("--host-resolver-rules=MAP claude.ai 127.0.0.1, MAP chatgpt.com "
                                        "127.0.0.1, MAP perplexity.ai 127.0.0.1, MAP gemini.google.com "
                                        "127.0.0.1, MAP chat.vexa.test 127.0.0.1"));
            // Our server's certificate is self-signed.
            if (std::any_of(urls.begin(), urls.end(),
                            [](const QString& url) { return url.startsWith(QLatin1String("https:")); }))
                args.prepend(QStringLiteral("--ignore-certificate-errors"));
        }
        if (!keepsCoveredWindowsCurrent)
            args.removeAll(QStringLiteral("--disable-backgrounding-occluded-windows"));
        m_pid = m_real.a11y.startProgram(browserProgram(m_real.browser), args);
        if (!m_pid) {
            problem = m_real.a11y.error();
            return 0;
        }
        m_browsers.append(m_pid);
        return awaitWindow(title, readyPrompt, problem);
    }

    // One more window of the browser the last openWindow started, showing `url`.
    platform::WindowId openAnotherWindow(const QString& url, const QString& title, const QString& readyPrompt,
                                         QString& problem) {
        QStringList args = browserWindowArguments(m_real.browser, m_profile, url);
        if (!keepsCoveredWindowsCurrent)
            args.removeAll(QStringLiteral("--disable-backgrounding-occluded-windows"));
        if (!m_real.a11y.startProgram(browserProgram(m_real.browser), args)) {
            problem = m_real.a11y.error();
            return 0;
        }
        return awaitWindow(title, readyPrompt, problem);
    }

    // Waits until every tab of `window` shows one of `titles` (a page in a background tab
    // shows its address for a while on a busy machine).
    bool awaitTabTitles(platform::WindowId window, const QStringList& titles) {
        platform::Automation& automation = m_real.platform().automation;
        return waitUntil(
            [&] {
                const auto frame = automation.elementFromWindow(window);
                if (!frame.ok())
                    return false;
                const auto tabs = frame.value->findAll(
                    platform::AutomationCondition::ofType(platform::ControlType::TabItem));
                if (!tabs.ok() || tabs.value.size() < titles.size())
                    return false;
                return std::all_of(
                    tabs.value.begin(), tabs.value.end(), [&](const platform::ElementPtr& tab) {
                        const QString name = tab->name().value_or(QString());
                        return std::any_of(titles.begin(), titles.end(),
                                           [&](const QString& title) { return name.startsWith(title); });
                    });
            },
            kDeadlineMs, 100);
    }

private:
    // The browser's newest window titled `title` plus the browser's suffix, once its page
    // shows an edit field named `readyPrompt`.
    platform::WindowId awaitWindow(const QString& title, const QString& readyPrompt, QString& problem) {
        const QString wanted = title + m_real.titleSuffix();
        platform::WindowId window = 0;
        if (!waitUntil(
                [&] {
                    for (platform::WindowId id : m_real.windows().topLevelWindows()) {
                        const auto info = m_real.windows().windowInfo(id);
                        if (info && info->processId == m_pid && info->title == wanted &&
                            !m_windows.contains(id)) {
                            window = id;
                            return true;
                        }
                    }
                    return false;
                },
                kDeadlineMs, 50)) {
            problem = QStringLiteral("no window titled \"%1\" appeared").arg(wanted);
            return 0;
        }
        platform::Automation& automation = m_real.platform().automation;
        if (!waitUntil(
                [&] {
                    const auto frame = automation.elementFromWindow(window);
                    if (!frame.ok())
                        return false;
                    const auto found =
                        frame.value->findFirst(ByTypeAndName(platform::ControlType::Edit, readyPrompt));
                    return found.ok() && found.value;
                },
                kDeadlineMs, 50)) {
            problem = QStringLiteral("the page never showed in the accessibility tree: ") +
                      automation.lastErrorText();
            return 0;
        }
        m_windows.append(window);
        return window;
    }

    RealBrowserDesktop& m_real;
    QList<qint64> m_browsers;
    QList<platform::WindowId> m_windows;
    QString m_profile;
    qint64 m_pid = 0;
};

// A test of one case on the shared real-browser desktop: the case names its `browser` and
// whether its page needs `https`. Skipped when that browser or a tool is missing; the
// browsers it opens end with it.
template <typename Case> class ProviderBrowserTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        bool skip = false;
        if (const QString problem = real.start(skip); !problem.isEmpty()) {
            if (skip)
                GTEST_SKIP() << problem.toStdString();
            FAIL() << problem.toStdString();
        }
        if (this->GetParam().https && real.server.securePort() == 0)
            GTEST_SKIP() << "openssl is not installed: the page server has no HTTPS";
    }

    RealBrowserDesktop real{this->GetParam().browser};
    ProviderBrowsers browsers{real};
};

}  // namespace vexa::test
