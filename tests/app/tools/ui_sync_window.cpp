// A page window for the two-process test of the shared font scale and language: a VexaApp
// page window on the Settings page (offscreen), on the current HOME, with the real sync timer.
//
//   ui_sync_window watch <scale> <language>
//       prints "seen <ms since the epoch>" once its window shows both values
//   ui_sync_window change <scale> <language>
//       on the line "go" from standard input, chooses both on its Settings page and prints
//       "changed <ms since the epoch>", taken just before the choice
//
// Both print "ready" once the home view shows, and quit when standard input closes.

#include "tests/app/tools/shared_state_probe.h"
#include "tests/app/tools/window_tool_io.h"

#include <QApplication>
#include <QPushButton>

#include <cmath>
#include <cstdio>

using namespace vexa::app;
using vexa::test::shared_state::chipOf;
using vexa::test::window_tool::InputLines;
using vexa::test::window_tool::say;
using vexa::test::window_tool::stamped;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool watch = args.value(0) == QLatin1String("watch");
    const bool change = args.value(0) == QLatin1String("change");
    if (args.size() != 3 || (!watch && !change)) {
        std::fprintf(stderr, "usage: ui_sync_window watch|change <scale> <language>\n");
        return 64;
    }
    const double scale = args[1].toDouble();
    const QString language = args[2];

    VexaApp window(WindowSwitches{HomePages::settings, true, false, std::nullopt});
    window.resize(900, 600);
    window.show();

    bool ready = false;
    bool seen = false;
    const auto check = [&] {
        if (!ready && window.view() == VexaApp::View::home) {
            ready = true;
            say("ready");
        }
        if (!watch || !ready || seen)
            return;
        const QPushButton* shown = chipOf(window, QStringLiteral("settings-language-"), language);
        if (std::abs(window.state().fontScale() - scale) < 0.001 && window.state().language() == language &&
            shown && shown->isChecked()) {
            seen = true;
            say(stamped("seen"));
        }
    };
    // Connected after the window's own rebuild, so the check sees what the window shows.
    QObject::connect(&window.state(), &VexaAppState::changed, &app, check);

    InputLines input([&](const QByteArray& line) {
        if (line != "go" || !change)
            return;
        QPushButton* scaleChip = chipOf(window, QStringLiteral("settings-font-scale-"), scale);
        QPushButton* languageChip = chipOf(window, QStringLiteral("settings-language-"), language);
        if (!scaleChip || !languageChip) {
            std::fprintf(stderr, "ui_sync_window: the Settings page has no such choice\n");
            app.exit(2);
            return;
        }
        say(stamped("changed"));
        scaleChip->click();
        // The scale's rebuild may have made the chips anew.
        languageChip = chipOf(window, QStringLiteral("settings-language-"), language);
        if (languageChip)
            languageChip->click();
    });
    return app.exec();
}
