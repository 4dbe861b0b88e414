// How the runner copes with redesigned chat pages: every pair of tests/support/redesign_pages.py,
// in Chromium and in Firefox ESR, one send each through the runner's own browser channel
// (activateProvider, then pasteAndSubmit) to the redesigned page in a fresh browser. Each send
// is found (the prompt landed once in the real composer and was submitted), refused (nothing
// typed), wrong (a key or click reached another element: a decoy, an overlay, the page itself)
// or lost (typed but not submitted once). Before the pairs, each AI's old page once, as a control.
//
//   bench_redesigns [--browser chromium|firefox] [--only TEXT] [--markdown FILE]
//
// Prints a line per send and per browser the counts, the kinds that were not found and the
// recognition time per AI (the runner's "Timing Prompt Readiness": the search for the prompt
// box up to its verified focus, its stability checks included; on the experimental rules the
// focus step's elapsed time): the median over the AI's sends that found the composer, and the
// slowest of its sends, where a refusal's retries show.
#include "bench/bench_display.h"
#include "tests/e2e/redesign_harness.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace vexa;
using namespace vexa::test;

namespace {

// A run asked to end (SIGTERM, SIGINT) ends after the send in progress, and takes down what it
// started: the display, the bus, the page server and the browsers.
volatile std::sig_atomic_t g_stopAsked = 0;
void askToStop(int) { g_stopAsked = 1; }

int fail(const QString& why) {
    std::fprintf(stderr, "bench_redesigns: %s\n", qPrintable(why));
    return 1;
}

struct Sent {
    RedesignPair pair;
    QString side;
    RedesignOutcome outcome;
};

qint64 median(QList<qint64> values) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString oneLine(QString text) { return text.replace(u'\n', u' ').simplified(); }

// The table of one browser, in Markdown.
QString summary(const QString& browser, const RedesignSet& set, const QList<Sent>& sent) {
    QMap<RedesignVerdict, int> counts;
    int setUpFailed = 0;
    QMap<QString, QStringList> byKind;         // kind -> "<ai>: <verdict>" of the sends not found
    QMap<QString, QList<qint64>> recognition;  // of the sends that found the composer
    QMap<QString, qint64> slowest;             // of every send, a refusal's retries included
    QMap<QString, QPair<int, int>> foundPerAi;
    QStringList controls;
    int pairs = 0;
    for (const Sent& s : sent) {
        if (s.outcome.setUpFailed) {
            ++setUpFailed;
            continue;
        }
        if (s.outcome.recognitionMs >= 0 && s.outcome.verdict == RedesignVerdict::Found)
            recognition[s.pair.ai].append(s.outcome.recognitionMs);
        slowest[s.pair.ai] = qMax(slowest.value(s.pair.ai), s.outcome.recognitionMs);
        if (s.side == QLatin1String("old")) {
            controls << QStringLiteral("%1 %2").arg(s.pair.ai,
                                                    QString::fromLatin1(VerdictName(s.outcome.verdict)));
            continue;
        }
        ++pairs;
        ++counts[s.outcome.verdict];
        auto& [found, all] = foundPerAi[s.pair.ai];
        ++all;
        if (s.outcome.verdict == RedesignVerdict::Found)
            ++found;
        else
            byKind[s.pair.kind.section(u'-', 0, 0)]
                << QStringLiteral("%1 %2 (%3)")
                       .arg(s.pair.name, QString::fromLatin1(VerdictName(s.outcome.verdict)), s.pair.kind);
    }
    QString md = QStringLiteral("### %1\n\n| found | refused | wrong | lost | pairs | page never came up |\n"
                                "|---|---|---|---|---|---|\n| %2 | %3 | %4 | %5 | %6 | %7 |\n\n")
                     .arg(browser)
                     .arg(counts.value(RedesignVerdict::Found))
                     .arg(counts.value(RedesignVerdict::Refused))
                     .arg(counts.value(RedesignVerdict::Wrong))
                     .arg(counts.value(RedesignVerdict::Lost))
                     .arg(pairs)
                     .arg(setUpFailed);
    md += QStringLiteral("Old pages (controls): %1\n\n").arg(controls.join(QStringLiteral(", ")));
    md += QStringLiteral(
        "| AI | found / pairs | recognition ms (median of found) | slowest ms |\n|---|---|---|---|\n");
    for (const RedesignAi& ai : set.ais) {
        const auto [found, all] = foundPerAi.value(ai.key);
        const qint64 ms = median(recognition.value(ai.key));
        md += QStringLiteral("| %1 | %2 / %3 | %4 | %5 |\n")
                  .arg(ai.name)
                  .arg(found)
                  .arg(all)
                  .arg(ms < 0 ? QStringLiteral("-") : QString::number(ms))
                  .arg(slowest.value(ai.key, -1) < 0 ? QStringLiteral("-")
                                                     : QString::number(slowest.value(ai.key)));
    }
    md += QStringLiteral("\nNot found, by kind of change:\n\n");
    for (auto it = byKind.begin(); it != byKind.end(); ++it)
        md += QStringLiteral("- %1: %2\n").arg(it.key(), it.value().join(QStringLiteral(", ")));
    return md + u'\n';
}

}  // namespace

int main(int argc, char** argv) {
    QString onlyBrowser, only, markdown;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString key = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (key == QLatin1String("--browser"))
            onlyBrowser = value;
        else if (key == QLatin1String("--only"))
            only = value;
        else if (key == QLatin1String("--markdown"))
            markdown = value;
        else
            return fail(QStringLiteral("unknown option ") + key);
    }
    std::signal(SIGTERM, askToStop);
    std::signal(SIGINT, askToStop);
    XvfbSession xvfb;
    if (const QString failed = useBenchDisplay(xvfb); !failed.isEmpty())
        return fail(failed);
    QApplication app(argc, argv);
    const RedesignSet set = LoadRedesignSet();
    if (!set.error.isEmpty())
        return fail(set.error);
    ChatPageServer server;
    if (!server.start())
        return fail(server.error());
    if (server.securePort() == 0)
        return fail(QStringLiteral("openssl is not installed: the page server has no HTTPS"));
    A11ySession a11y(xvfb);
    if (!a11y.start())
        return fail(a11y.error());
    a11y.exportToThisProcess();
    platform::linux_backend::LinuxDesktop desktop(xvfb.display());
    QTemporaryDir profiles;
    int profile = 0;
    const auto newProfile = [&] {
        const QString folder = profiles.filePath(QString::number(++profile));
        QDir().mkpath(folder);
        return folder;
    };

    QString tables;
    for (const TestBrowser browser : {TestBrowser::Chromium, TestBrowser::FirefoxEsr}) {
        const QString key =
            browser == TestBrowser::Chromium ? QStringLiteral("chromium") : QStringLiteral("firefox");
        if (g_stopAsked || (!onlyBrowser.isEmpty() && onlyBrowser != key))
            continue;
        if (browserProgram(browser).isEmpty()) {
            std::printf("%s not installed\n", qPrintable(key));
            continue;
        }
        RedesignHarness harness(browser, server, a11y, desktop, newProfile);
        if (const QString problem = harness.start(); !problem.isEmpty())
            return fail(problem);
        QList<Sent> sent;
        QStringList controlled;
        const auto send = [&](const RedesignPair& pair, const QString& side) {
            const RedesignOutcome outcome = harness.run(set, pair, side);
            sent.append({pair, side, outcome});
            std::printf("send %s %s %s %s recognition_ms %lld send_ms %lld | %s | %s\n", qPrintable(key),
                        qPrintable(pair.name), qPrintable(side),
                        outcome.setUpFailed ? "setup-failed" : VerdictName(outcome.verdict),
                        qlonglong(outcome.recognitionMs), qlonglong(outcome.sendMs),
                        qPrintable(oneLine(outcome.why)), qPrintable(oneLine(outcome.message)));
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::printf("%s\n", qPrintable(outcome.log));
            std::fflush(stdout);
        };
        for (const RedesignPair& pair : set.pairs) {
            if (g_stopAsked)
                break;
            if (!only.isEmpty() && !pair.name.contains(only))
                continue;
            if (!controlled.contains(pair.ai)) {
                controlled << pair.ai;
                send(pair, QStringLiteral("old"));
            }
            send(pair, QStringLiteral("new"));
        }
        const QString table = summary(browserLabel(browser), set, sent);
        std::printf("%s", qPrintable(table));
        std::fflush(stdout);
        tables += table;
    }
    if (!markdown.isEmpty()) {
        QFile file(markdown);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("cannot write ") + markdown);
        file.write(tables.toUtf8());
    }
    a11y.stop();
    server.stop();
    xvfb.stop();
    return 0;
}
