// The composer recognised through the redesign pairs (tests/support/redesign_pages.h) on the
// simulated browser: per AI, how many changed composers were found, refused, or taken wrong (a decoy
// typed into, the one failure that counts against the safety goal), and what recognising costs.
#include "runner/browser/foreground_probes.h"
#include "runner/browser/site_profile.h"
#include "tests/support/redesign_pages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>

#include <cstdio>

using namespace vexa;
namespace redesign = vexa::test::redesign;

namespace {

struct Counts {
    int pairs = 0;
    int found = 0;
    int refused = 0;
    int wrong = 0;
    int mustFind = 0;  // pairs whose composer must be found (not a dialog over it, nor a close call)
    int foundOfMust = 0;
    qint64 nanoseconds = 0;
};

runner::SiteProfile SiteNamed(const QString& label) {
    for (const app::AiSiteProfile& site : app::builtInSiteProfiles())
        if (site.label == label)
            return runner::SiteCatalogueArg(app::siteProfileArguments(app::AiProvider{
                                                .url = QStringLiteral("https://") + site.hosts.first()}))
                .own;
    return runner::SiteCatalogueArg({}).own;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kRounds = 20;
    QMap<QString, Counts> perAi;
    for (const redesign::Pair& pair : redesign::Pairs()) {
        Counts& counts = perAi[pair.site];
        ++counts.pairs;
        const runner::SiteProfile site = SiteNamed(pair.site);
        platform::ManualClock clock;
        platform::sim::SimDesktop desktop{clock};
        platform::WindowId window = 0;
        const auto elements = redesign::Show(desktop, pair.after, window);
        QString detail;
        QElapsedTimer timer;
        timer.start();
        bool focused = false;
        for (int round = 0; round < kRounds; ++round)
            focused = runner::FocusProviderPromptBox(desktop.platform(), window, pair.site, site, detail);
        counts.nanoseconds += timer.nsecsElapsed() / kRounds;
        // A focus the page itself put in a dialog's field is not one the search moved there.
        const auto focusedElement = desktop.window(window)->focusedElement.lock();
        const int index = pair.after.focused >= 0 && focusedElement == elements.at(pair.after.focused)
                              ? -1
                              : int(elements.indexOf(focusedElement));
        const bool mustFind = pair.expect == redesign::Expect::Found;
        counts.mustFind += mustFind;
        counts.foundOfMust += mustFind && focused && index == pair.after.composer;
        if (focused && index == pair.after.composer)
            ++counts.found;
        else if (!focused && index < 0)
            ++counts.refused;
        else
            ++counts.wrong;
    }
    Counts all;
    std::printf("redesign pairs on the simulated browser\n");
    std::printf("%-10s %5s %6s %8s %6s %14s\n", "AI", "pairs", "found", "refused", "wrong", "recognition");
    for (auto it = perAi.cbegin(); it != perAi.cend(); ++it) {
        const Counts& c = it.value();
        std::printf("%-10s %5d %6d %8d %6d %11.3f ms\n", qPrintable(it.key()), c.pairs, c.found, c.refused,
                    c.wrong, double(c.nanoseconds) / c.pairs / 1e6);
        all.pairs += c.pairs;
        all.found += c.found;
        all.refused += c.refused;
        all.wrong += c.wrong;
        all.mustFind += c.mustFind;
        all.foundOfMust += c.foundOfMust;
    }
    std::printf("%-10s %5d %6d %8d %6d   found %.1f %%; of the %d that must be found, %.1f %%\n", "all",
                all.pairs, all.found, all.refused, all.wrong, 100.0 * all.found / std::max(all.pairs, 1),
                all.mustFind, 100.0 * all.foundOfMust / std::max(all.mustFind, 1));
    return all.wrong == 0 ? 0 : 1;
}
