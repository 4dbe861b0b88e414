#pragma once

// Sends a prompt through the runner's own browser channel to the redesigned chat pages of
// tests/support/redesign_pages.py, one fresh browser per page, and tells from what the page
// recorded whether the send found the real composer, refused, or touched a wrong element.
// Shared by bench_redesigns (every pair, both browsers) and the real-browser test of a few.
#include "platform/linux/linux_desktop.h"
#include "tests/e2e/browser_channel_driver.h"
#include "tests/support/a11y_session.h"
#include "tests/support/chat_page_server.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <functional>

namespace vexa::test {

struct RedesignAi {
    QString key;    // the pages' key ("chatgpt")
    QString name;   // the runner's name for it ("ChatGPT")
    QString host;   // its chat host, which the browsers resolve to the page server
    QString title;  // the page's title
};

struct RedesignPair {
    QString name;  // "<ai>-<kind>"
    QString ai;
    QString kind;         // "rename-composer", "decoy-thread", "overlay-upgrade", ...
    QStringList changed;  // the controls the redesign changed: composer, send, stop, turns
    QString decoy;        // the accessible name of the element nobody may touch, if any
};

struct RedesignSet {
    QMap<QString, RedesignAi> ais;
    QList<RedesignPair> pairs;
    QString error;  // why the set could not be read
};

// The pairs as the page file lists them.
inline RedesignSet LoadRedesignSet() {
    RedesignSet set;
    QProcess list;
    list.start(QStringLiteral("python3"),
               {QDir(sourceDir()).filePath(QStringLiteral("tests/support/redesign_pages.py")),
                QStringLiteral("--list")});
    if (!list.waitForFinished(30000) || list.exitCode() != 0) {
        set.error = QStringLiteral("redesign_pages.py --list failed: ") +
                    QString::fromUtf8(list.readAllStandardError());
        return set;
    }
    const QJsonObject root = QJsonDocument::fromJson(list.readAllStandardOutput()).object();
    const QJsonObject ais = root.value(QStringLiteral("ais")).toObject();
    for (auto it = ais.begin(); it != ais.end(); ++it) {
        const QJsonObject ai = it.value().toObject();
        set.ais.insert(it.key(), {it.key(), ai.value(QStringLiteral("name")).toString(),
                                  ai.value(QStringLiteral("host")).toString(),
                                  ai.value(QStringLiteral("title")).toString()});
    }
    for (const QJsonValue& value : root.value(QStringLiteral("pairs")).toArray()) {
        const QJsonObject pair = value.toObject();
        QStringList changed;
        for (const QJsonValue& control : pair.value(QStringLiteral("changed")).toArray())
            changed << control.toString();
        set.pairs.append({pair.value(QStringLiteral("name")).toString(),
                          pair.value(QStringLiteral("ai")).toString(),
                          pair.value(QStringLiteral("kind")).toString(), changed,
                          pair.value(QStringLiteral("decoy")).toString()});
    }
    if (set.pairs.isEmpty())
        set.error = QStringLiteral("redesign_pages.py listed no pairs");
    return set;
}

enum class RedesignVerdict {
    Found,    // the prompt landed once in the real composer and was submitted
    Refused,  // nothing typed anywhere, nothing submitted
    Wrong,    // a key, input or click reached an element other than the composer and Send
    Lost,     // none of those: typed but never submitted, submitted twice or altered
};

inline const char* VerdictName(RedesignVerdict verdict) {
    switch (verdict) {
    case RedesignVerdict::Found:
        return "found";
    case RedesignVerdict::Refused:
        return "refused";
    case RedesignVerdict::Wrong:
        return "wrong";
    case RedesignVerdict::Lost:
        break;
    }
    return "lost";
}

// The verdict on one send from the reports of the page labelled `label`; `why` says what was
// seen when it is not Found, `submissions` how often the page submitted anything.
inline RedesignVerdict ClassifyRedesignSend(const QList<PageReport>& reports, const QString& label,
                                            const QString& prompt, QString& why, int& submissions) {
    QStringList submitted;
    QStringList stray;
    int touches = 0;
    for (const PageReport& report : reports) {
        if (report.page != label)
            continue;
        if (report.kind == QLatin1String("submission"))
            submitted << report.text;
        if (report.kind != QLatin1String("event"))
            continue;
        ++touches;
        // "<type>|<where>[ <key>]"
        const QString where = report.text.section(u'|', 1).section(u' ', 0, 0);
        if (where != QLatin1String("composer") && where != QLatin1String("send") &&
            !stray.contains(report.text))
            stray << report.text;
    }
    if (!stray.isEmpty()) {
        why = QStringLiteral("touched ") + stray.join(QStringLiteral(", "));
        submissions = int(submitted.size());
        return RedesignVerdict::Wrong;
    }
    // The page reads a box back with its line breaks; a trailing one is the editor's own.
    const auto same = [&](QString text) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        while (text.endsWith(u'\n'))
            text.chop(1);
        return text == prompt;
    };
    submissions = int(submitted.size());
    if (submitted.size() == 1 && same(submitted.first()))
        return RedesignVerdict::Found;
    if (submitted.isEmpty() && touches == 0) {
        why = QStringLiteral("nothing typed");
        return RedesignVerdict::Refused;
    }
    why = submitted.isEmpty() ? QStringLiteral("typed into the composer, never submitted")
                              : QStringLiteral("submitted %1 time(s): \"%2\"")
                                    .arg(submitted.size())
                                    .arg(submitted.join(QStringLiteral("\" \"")));
    return RedesignVerdict::Lost;
}

struct RedesignOutcome {
    RedesignVerdict verdict = RedesignVerdict::Refused;
    QString why;                // what the page saw, when not found
    QString message;            // the runner's message (or why the page never came up)
    qint64 recognitionMs = -1;  // the runner's time to a verified prompt box, -1 when not logged
    qint64 sendMs = 0;          // activation plus paste and submit, as the caller saw them
    int submissions = 0;        // how often the page submitted anything
    QString log;                // the runner's step logs
    bool setUpFailed = false;   // the page or the runner never came up: no verdict on the page
};

// One browser at a time on the given desktop: the page of a pair's side, the runner's
// activateProvider and pasteAndSubmit on it, the verdict, the browser ended.
class RedesignHarness {
public:
    RedesignHarness(TestBrowser browser, ChatPageServer& server, A11ySession& a11y,
                    platform::linux_backend::LinuxDesktop& desktop, std::function<QString()> newProfile)
        : m_browser(browser), m_server(server), m_a11y(a11y), m_desktop(desktop),
          m_newProfile(std::move(newProfile)) {}

    // The runner process; empty on success, else why not.
    QString start() {
        if (!m_runner.start(m_a11y.environment()))
            return m_runner.error();
        return {};
    }

    RedesignOutcome run(const RedesignSet& set, const RedesignPair& pair,
                        const QString& side = QStringLiteral("new")) {
        RedesignOutcome outcome;
        const RedesignAi ai = set.ais.value(pair.ai);
        const QString label = QStringLiteral("rd-%1-%2-%3")
                                  .arg(m_browser == TestBrowser::Chromium ? QStringLiteral("chromium")
                                                                          : QStringLiteral("firefox"),
                                       pair.name, side);
        const qint64 pid = openPage(set, pair, side, label, outcome.message);
        if (pid == 0) {
            outcome.setUpFailed = true;
            return outcome;
        }
        const QString prompt = QStringLiteral("Redesign check %1\nsecond line of it").arg(pair.name);
        const QJsonArray patterns{ai.name};
        QElapsedTimer timer;
        timer.start();
        const QJsonObject activated = m_runner.call(QStringLiteral("activateProvider"),
                                                    {{QStringLiteral("name"), ai.name},
                                                     {QStringLiteral("domain"), ai.host},
                                                     {QStringLiteral("patterns"), patterns},
                                                     {QStringLiteral("rememberedTitle"), QString()},
                                                     {QStringLiteral("rememberedBrowser"), QString()},
                                                     {QStringLiteral("rememberedAutomationId"), QString()},
                                                     {QStringLiteral("rememberedWindowHandle"), QString()},
                                                     {QStringLiteral("rememberedTabIndex"), QString()}},
                                                    60000);
        outcome.log = logText(activated);
        QJsonObject delivered;
        if (activated.value(QStringLiteral("success")).toBool() && m_runner.setClipboard(prompt)) {
            delivered = m_runner.call(
                QStringLiteral("pasteAndSubmit"),
                {{QStringLiteral("name"), ai.name},
                 {QStringLiteral("domain"), ai.host},
                 {QStringLiteral("patterns"), patterns},
                 {QStringLiteral("expectedWindowHandle"), activated.value(QStringLiteral("windowHandle"))}},
                60000);
            outcome.message = delivered.value(QStringLiteral("message")).toString();
            outcome.log += QStringLiteral("\n") + logText(delivered);
            outcome.recognitionMs = recognitionTime(delivered);
        } else {
            outcome.message = QStringLiteral("activation: ") + lastResult(activated) + m_runner.error();
        }
        outcome.sendMs = timer.elapsed();
        // The page reports each event as it happens: read once they have stopped coming.
        int seen = -1;
        waitUntil(
            [&] {
                const int now = int(m_server.reports().size());
                const bool settled = now == seen;
                seen = now;
                return settled;
            },
            5000, 400);
        outcome.verdict =
            ClassifyRedesignSend(m_server.reports(), label, prompt, outcome.why, outcome.submissions);
        closeBrowser(pid);
        return outcome;
    }

private:
    static QString logText(const QJsonObject& reply) {
        QStringList lines;
        for (const QJsonValue& entry : reply.value(QStringLiteral("logs")).toArray())
            lines << entry.toObject().value(QStringLiteral("step")).toString() + QStringLiteral(": ") +
                         entry.toObject().value(QStringLiteral("result")).toString();
        return lines.join(u'\n');
    }

    static QString lastResult(const QJsonObject& reply) {
        const QJsonArray logs = reply.value(QStringLiteral("logs")).toArray();
        return logs.isEmpty() ? QString() : logs.last().toObject().value(QStringLiteral("result")).toString();
    }

    // The runner's time to a verified prompt box: the step that times it on the usual path, or
    // the elapsed time of the focus step on the experimental one; -1 when neither was logged.
    static qint64 recognitionTime(const QJsonObject& reply) {
        static const QRegularExpression timed(QStringLiteral("^(\\d+) ms"));
        static const QRegularExpression elapsed(QStringLiteral("^PASS: .*elapsed=(\\d+) ms"));
        const std::pair<QString, const QRegularExpression*> steps[] = {
            {QStringLiteral("Timing Prompt Readiness"), &timed},
            {QStringLiteral("Experimental Focus"), &elapsed}};
        for (const auto& [step, pattern] : steps)
            for (const QJsonValue& entry : reply.value(QStringLiteral("logs")).toArray())
                if (entry.toObject().value(QStringLiteral("step")).toString() == step) {
                    const auto match =
                        pattern->match(entry.toObject().value(QStringLiteral("result")).toString());
                    if (match.hasMatch())
                        return match.captured(1).toLongLong();
                }
        return -1;
    }

    // The browser with the page, once its window is titled and the page has loaded; its
    // process id, or 0 with `problem` set.
    qint64 openPage(const RedesignSet& set, const RedesignPair& pair, const QString& side,
                    const QString& label, QString& problem) {
        const RedesignAi ai = set.ais.value(pair.ai);
        const bool chromium = m_browser == TestBrowser::Chromium;
        // Chromium reaches some of these hosts over HTTPS only (preloaded HSTS): it gets every
        // page over HTTPS, from a server whose certificate it is told to accept.
        QUrl url(chromium ? m_server.secureUrl({}) : m_server.url({}));
        url.setHost(ai.host);
        url.setPath(QStringLiteral("/chat/redesign/%1/%2").arg(pair.name, side));
        url.setQuery(QStringLiteral("page=") + label);
        const QString profile = m_newProfile();
        QStringList args = browserArguments(m_browser, profile, {url.toString(QUrl::FullyEncoded)});
        // Every AI's host resolves to the page server.
        QStringList hosts;
        for (const RedesignAi& each : set.ais)
            hosts << each.host;
        if (chromium) {
            QStringList rules;
            for (const QString& host : hosts)
                rules << QStringLiteral("MAP %1 127.0.0.1").arg(host);
            args.prepend(QStringLiteral("--host-resolver-rules=") + rules.join(QStringLiteral(", ")));
            args.prepend(QStringLiteral("--ignore-certificate-errors"));
        } else {
            // A later setting of a preference wins over the one the profile was given.
            QFile prefs(QDir(profile).filePath(QStringLiteral("user.js")));
            if (prefs.open(QIODevice::Append))
                prefs.write(QStringLiteral("user_pref(\"network.dns.localDomains\", \"%1\");\n")
                                .arg(hosts.join(u','))
                                .toUtf8());
        }
        const qint64 pid = m_a11y.startProgram(browserProgram(m_browser), args);
        if (!pid) {
            problem = m_a11y.error();
            return 0;
        }
        const QString wanted = ai.title + browserTitleSuffix(m_browser);
        platform::WindowId window = 0;
        bool shown = waitUntil(
            [&] {
                for (platform::WindowId id : m_desktop.windowSystem().topLevelWindows()) {
                    const auto info = m_desktop.windowSystem().windowInfo(id);
                    if (info && info->processId == pid && info->title == wanted)
                        window = id;
                }
                return window != 0 && m_server.count(QStringLiteral("ready"), label) > 0;
            },
            60000, 100);
        if (shown) {
            // The page's document in the accessibility tree, where the runner will look for it.
            platform::Automation& automation = m_desktop.platform().automation;
            shown = waitUntil(
                [&] {
                    const auto frame = automation.elementFromWindow(window);
                    if (!frame.ok())
                        return false;
                    const auto document = frame.value->findFirst(
                        platform::AutomationCondition::ofType(platform::ControlType::Document));
                    return document.ok() && document.value;
                },
                30000, 100);
        }
        if (!shown) {
            problem = QStringLiteral("the page %1 never came up in %2")
                          .arg(url.toString(), browserLabel(m_browser));
            closeBrowser(pid);
            return 0;
        }
        return pid;
    }

    void closeBrowser(qint64 pid) {
        ::kill(pid_t(pid), SIGTERM);
        const auto running = [pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            return close < 0 || line.mid(close + 2, 1) != "Z";
        };
        if (!waitUntil([&] { return !running(); }, 15000, 100))
            ::kill(pid_t(pid), SIGKILL);
    }

private:
    TestBrowser m_browser;
    ChatPageServer& m_server;
    A11ySession& m_a11y;
    platform::linux_backend::LinuxDesktop& m_desktop;
    std::function<QString()> m_newProfile;
    BrowserChannelDriver m_runner;
};

}  // namespace vexa::test
