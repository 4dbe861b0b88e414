#include "tests/support/a11y_session.h"

#include "tests/support/process_table.h"
#include "tests/support/wait_until.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <map>
#include <set>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexa::test {

namespace {

const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kRegistry = QStringLiteral("/usr/libexec/at-spi2-registryd");

// Running, and not a zombie that waits to be reaped.
bool alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) != "Z";
}

// Runs a short dbus-send; true when it exits 0. `output` gets its standard output.
bool dbusSend(const QProcessEnvironment& env, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("dbus-send"), args);
    if (!p.waitForFinished(kDeadlineMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

template <typename Predicate> bool pollUntil(int timeoutMs, Predicate&& predicate) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (predicate())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

std::set<qint64> directChildrenOf(qint64 parent) {
    std::set<qint64> children;
    for (const auto& [pid, ppid] : parentsOfAll())
        if (ppid == parent)
            children.insert(pid);
    return children;
}

}  // namespace

QString findProgram(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isAbsolute()) {
            if (QFileInfo(candidate).isExecutable())
                return candidate;
            continue;
        }
        const QString found = QStandardPaths::findExecutable(candidate);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString browserProgram(TestBrowser browser) {
    switch (browser) {
    case TestBrowser::Chromium:
        return findProgram({QStringLiteral("chromium")});
    case TestBrowser::FirefoxEsr:
        return findProgram({QStringLiteral("firefox-esr")});
    }
    return {};
}

QString browserTitleSuffix(TestBrowser browser) {
    return browser == TestBrowser::Chromium ? QStringLiteral(" - Chromium")
                                            : QStringLiteral(" \u2014 Mozilla Firefox");
}

QString browserLabel(TestBrowser browser) {
    return browser == TestBrowser::Chromium ? QStringLiteral("Chromium") : QStringLiteral("Firefox ESR");
}

QStringList browserArguments(TestBrowser browser, const QString& profileDir, const QStringList& urls,
                             bool moreWindows) {
    return browser == TestBrowser::Chromium ? chromiumArguments(profileDir, urls)
                                            : firefoxArguments(profileDir, urls, moreWindows);
}

QStringList browserWindowArguments(TestBrowser browser, const QString& profileDir, const QString& url) {
    if (browser == TestBrowser::Chromium)
        return chromiumArguments(profileDir, {QStringLiteral("--new-window"), url});
    return {QStringLiteral("--profile"), profileDir, QStringLiteral("--new-window"), url};
}

QStringList firefoxArguments(const QString& profileDir, const QStringList& urls, bool moreWindows) {
    QFile prefs(QDir(profileDir).filePath(QStringLiteral("user.js")));
    if (prefs.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const char* const lines[] = {
            // On even when the desktop does not say that an assistive technology runs.
            "user_pref(\"accessibility.force_disabled\", -1);",
            "user_pref(\"browser.shell.checkDefaultBrowser\", false);",
            "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");",
            "user_pref(\"browser.aboutwelcome.enabled\", false);",
            "user_pref(\"startup.homepage_welcome_url\", \"\");",
            "user_pref(\"startup.homepage_welcome_url.additional\", \"\");",
            "user_pref(\"browser.tabs.warnOnClose\", false);",
            "user_pref(\"browser.sessionstore.resume_from_crash\", false);",
            "user_pref(\"toolkit.startup.max_resumed_crashes\", -1);",
            "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);",
            "user_pref(\"datareporting.healthreport.uploadEnabled\", false);",
            "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);",
            "user_pref(\"app.update.auto\", false);",
            "user_pref(\"app.update.disabledForTesting\", true);",
            "user_pref(\"network.captive-portal-service.enabled\", false);",
            "user_pref(\"network.connectivity-service.enabled\", false);",
            "user_pref(\"browser.safebrowsing.malware.enabled\", false);",
            "user_pref(\"browser.safebrowsing.phishing.enabled\", false);",
            "user_pref(\"extensions.update.enabled\", false);",
            "user_pref(\"browser.newtabpage.enabled\", false);",
            "user_pref(\"network.proxy.type\", 0);",
            // The provider hosts resolve to the loopback address, where the chat page
            // server listens, and their pages stay on plain HTTP: no HTTPS-First or
            // HTTPS-Only upgrade, no preloaded HSTS, no upgrade from a DNS HTTPS record.
            "user_pref(\"network.dns.localDomains\", "
            "\"chatgpt.com,claude.ai,perplexity.ai,gemini.google.com,chat.vexa.test\");",
            "user_pref(\"dom.security.https_first\", false);",
            "user_pref(\"dom.security.https_first_pbm\", false);",
            "user_pref(\"dom.security.https_first_schemeless\", false);",
            "user_pref(\"dom.security.https_only_mode\", false);",
            "user_pref(\"dom.security.https_only_mode_pbm\", false);",
            "user_pref(\"network.stricttransportsecurity.preloadlist\", false);",
            "user_pref(\"network.dns.upgrade_with_https_rr\", false);",
            "user_pref(\"network.dns.use_https_rr_as_altsvc\", false);",
        };
        for (const char* line : lines) {
            prefs.write(line);
            prefs.write("\n");
        }
    }
    QStringList args = {QStringLiteral("--profile"), profileDir, QStringLiteral("--new-instance")};
    if (!moreWindows)
        args.prepend(QStringLiteral("--no-remote"));
    args += urls;
    return args;
}

QStringList chromiumArguments(const QString& profileDir, const QStringList& urls) {
    QStringList args = {QStringLiteral("--no-sandbox"),
                        QStringLiteral("--disable-gpu"),
                        QStringLiteral("--no-first-run"),
                        QStringLiteral("--no-default-browser-check"),
                        QStringLiteral("--disable-background-networking"),
                        QStringLiteral("--disable-component-update"),
                        QStringLiteral("--disable-sync"),
                        QStringLiteral("--password-store=basic"),
                        QStringLiteral("--force-renderer-accessibility"),
                        // As the README asks users to start it: a covered window keeps its page's tree current.
                        QStringLiteral("--disable-backgrounding-occluded-windows"),
                        QStringLiteral("--user-data-dir=") + profileDir,
                        QStringLiteral("--window-position=0,0"),
                        QStringLiteral("--window-size=1200,900")};
    args += urls;
    return args;
}

// Direct children of the test process that were there before the session started
// (the display, the window manager): never ours to end.
static std::set<qint64>& foreignChildren() {
    static std::set<qint64> children;
    return children;
}

A11ySession::A11ySession(const XvfbSession& display) : m_display(display) {}

A11ySession::~A11ySession() { stop(); }

QProcessEnvironment A11ySession::environment() const {
    QProcessEnvironment env = m_display.environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // GTK programs (Firefox) put their tree on the bus; Firefox stays on X11.
    env.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    env.insert(QStringLiteral("MOZ_ENABLE_WAYLAND"), QStringLiteral("0"));
    return env;
}

void A11ySession::exportToThisProcess() const {
    qputenv("DISPLAY", m_display.display().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
    qunsetenv("AT_SPI_BUS_ADDRESS");
}

QProcess* A11ySession::launch(const QString& program, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, args);
    if (!process->waitForStarted(kDeadlineMs)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(program, process->errorString());
        return nullptr;
    }
    m_caused.append(process->processId());
    m_started.push_back(std::move(process));
    return m_started.back().get();
}

bool A11ySession::start() {
    for (const QString& tool :
         {QStringLiteral("dbus-daemon"), QStringLiteral("dbus-send"), kBusLauncher, kRegistry}) {
        if (findProgram({tool}).isEmpty()) {
            m_error = tool + QStringLiteral(" is not installed (packages dbus, at-spi2-core)");
            return false;
        }
    }
    if (!m_runtimeDir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Orphans of the programs we start (a crash handler that double-forks) become our
    // children, so they can be found and ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    foreignChildren() = directChildrenOf(::getpid());

    // The session bus prints its address once it listens.
    auto bus = std::make_unique<QProcess>();
    bus->setProcessEnvironment(m_display.environment());
    bus->start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--address=unix:path=") + m_runtimeDir.filePath(QStringLiteral("bus")),
                QStringLiteral("--print-address=1")});
    if (!bus->waitForStarted(kDeadlineMs)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    m_caused.append(bus->processId());
    QDeadlineTimer deadline(kDeadlineMs);
    QByteArray address;
    while (!address.contains('\n') && !deadline.hasExpired() && bus->state() == QProcess::Running) {
        bus->waitForReadyRead(100);
        address += bus->readAllStandardOutput();
    }
    m_started.push_back(std::move(bus));
    m_busAddress = QString::fromUtf8(address.trimmed());
    if (m_busAddress.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        return false;
    }

    if (!launch(kBusLauncher, {QStringLiteral("--launch-immediately")}))
        return false;
    const QProcessEnvironment env = environment();
    QString reply;
    const bool launched = pollUntil(kDeadlineMs, [&] {
        return dbusSend(env,
                        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                         QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                         QStringLiteral("org.a11y.Bus.GetAddress")},
                        &reply) &&
               reply.contains(QStringLiteral("unix:"));
    });
    if (!launched) {
        m_error = QStringLiteral("at-spi-bus-launcher did not answer on the session bus");
        return false;
    }
    const qsizetype quote = reply.indexOf(QLatin1Char('"'));
    const QString a11yAddress = reply.mid(quote + 1, reply.lastIndexOf(QLatin1Char('"')) - quote - 1);

    if (!dbusSend(env, {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                        QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                        QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                        QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
                        QStringLiteral("variant:boolean:true")})) {
        m_error = QStringLiteral("accessibility could not be switched on (org.a11y.Status.IsEnabled)");
        return false;
    }

    // Debugging aid: VEXA_TEST_A11Y_MONITOR=<file> records the accessibility bus.
    if (const QString monitor = qEnvironmentVariable("VEXA_TEST_A11Y_MONITOR"); !monitor.isEmpty()) {
        launch(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("exec dbus-monitor --address \"$1\" --profile > \"$2\""),
                QStringLiteral("sh"), a11yAddress, monitor});
    }

    if (!launch(kRegistry, {QStringLiteral("--use-gnome-session=false")}))
        return false;
    const bool registered = pollUntil(kDeadlineMs, [&] {
        QString owner;
        return dbusSend(env,
                        {QStringLiteral("--bus=") + a11yAddress, QStringLiteral("--print-reply"),
                         QStringLiteral("--dest=org.freedesktop.DBus"),
                         QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                         QStringLiteral("string:org.a11y.atspi.Registry")},
                        &owner) &&
               owner.contains(QStringLiteral("boolean true"));
    });
    if (!registered) {
        m_error = QStringLiteral("at-spi2-registryd did not register on the accessibility bus");
        return false;
    }
    collectDescendants();
    return true;
}

qint64 A11ySession::startProgram(const QString& program, const QStringList& args) {
    QProcess* process = launch(program, args);
    return process ? process->processId() : 0;
}

qint64 A11ySession::startBrowser(TestBrowser browser, const QString& profileDir, const QStringList& urls) {
    const QString program = browserProgram(browser);
    if (program.isEmpty()) {
        m_error = browserLabel(browser) + QStringLiteral(" is not installed");
        return 0;
    }
    return startProgram(program, browserArguments(browser, profileDir, urls));
}

void A11ySession::collectDescendants() {
    const auto parents = parentsOfAll();
    std::set<qint64> ours(m_caused.begin(), m_caused.end());
    const qint64 self = ::getpid();
    // Orphans that came to us: direct children that were not there before.
    for (const auto& [pid, ppid] : parents)
        if (ppid == self && !foreignChildren().count(pid))
            ours.insert(pid);
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& [pid, ppid] : parents)
            if (ours.count(ppid) && ours.insert(pid).second)
                grew = true;
    }
    for (qint64 pid : ours)
        if (!m_caused.contains(pid))
            m_caused.append(pid);
}

QList<qint64> A11ySession::processes() {
    collectDescendants();
    QList<qint64> running;
    for (qint64 pid : m_caused)
        if (alive(pid))
            running.append(pid);
    return running;
}

void A11ySession::stop() {
    if (m_caused.isEmpty() && m_started.empty())
        return;
    // Last started first: the browsers go before the registry and the buses.
    for (int round = 0; round < 2; ++round) {
        const QList<qint64> running = processes();
        for (auto it = running.rbegin(); it != running.rend(); ++it)
            ::kill(pid_t(*it), round == 0 ? SIGTERM : SIGKILL);
        if (pollUntil(3000, [&] {
                return std::none_of(running.begin(), running.end(), [](qint64 pid) { return alive(pid); });
            }))
            break;
    }
    std::set<qint64> owned;
    for (auto& process : m_started) {
        owned.insert(process->processId());
        process->waitForFinished(1000);
    }
    // Orphans that came to us are our children now: reap them, also those that
    // turned up only while the others went down (a launcher's bus).
    const qint64 self = ::getpid();
    for (const auto& [pid, ppid] : parentsOfAll(true))
        if (ppid == self && !owned.count(pid) && !foreignChildren().count(pid))
            ::waitpid(pid_t(pid), nullptr, WNOHANG);
    m_started.clear();
    m_caused.clear();
}

}  // namespace vexa::test
