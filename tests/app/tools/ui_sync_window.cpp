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

#include "app/main/vexa_app.h"
#include "app/settings/settings_page.h"

#include <QApplication>
#include <QPushButton>
#include <QDateTime>
#include <QSocketNotifier>

#include <unistd.h>

#include <cmath>
#include <cstdio>

using namespace vexa::app;

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray stamped(const char* word) {
    return QByteArray(word) + ' ' + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
}

// The Settings page's chip ("<prefix><index>") that carries `value`.
QPushButton* chipOf(const QWidget& window, const QString& prefix, const QVariant& value) {
    for (QPushButton* chip : window.findChildren<QPushButton*>()) {
        if (!chip->objectName().startsWith(prefix) || !chip->parent())
            continue;
        const QVariant carried = chip->property("vexaValue");
        if (value.typeId() == QMetaType::Double ? std::abs(carried.toDouble() - value.toDouble()) < 0.001
                                                : carried == value)
            return chip;
    }
    return nullptr;
}

}  // namespace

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

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, static_cast<qsizetype>(n));
        while (pending.contains('\n')) {
            const QByteArray line = pending.left(pending.indexOf('\n')).trimmed();
            pending.remove(0, pending.indexOf('\n') + 1);
            if (line != "go" || !change)
                continue;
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
        }
    });
    return app.exec();
}
