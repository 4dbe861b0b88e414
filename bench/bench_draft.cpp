// The draft editor on a long formatted draft: opening it, one keystroke at its end, one format
// change and the HTML export, each beside QTextEdit's own plain-text load of the same text in the
// same run. Prints "key value" lines for bench/run.
//
//   bench_draft [--chars 1000000] [--runs 2000] [--repeat 5]

#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_formatting.h"
#include "app/draft/vdraft_hooks.h"
#include "app/draft/vdraft_paste.h"
#include "app/kit/app_preferences.h"
#include "bench/bench_home.h"
#include "bench/bench_idle_timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace vexa::app;

namespace {

int argument(const QStringList& args, const QString& name, int fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

// Words in lines of about 90 characters: a long response pasted from a chat page.
QString draftText(int length) {
    static const QStringList words = {QStringLiteral("draft"),    QStringLiteral("editor"), QStringLiteral("keeps"),
                                      QStringLiteral("formatting"), QStringLiteral("beside"), QStringLiteral("the"),
                                      QStringLiteral("plain"),    QStringLiteral("text"),   QStringLiteral("of"),
                                      QStringLiteral("every"),    QStringLiteral("long"),   QStringLiteral("answer")};
    QString text;
    text.reserve(length);
    int line = 0;
    for (int i = 0; text.size() < length; ++i) {
        const QString& word = words.at(i % words.size());
        text += word;
        line += int(word.size()) + 1;
        if (line > 90) {
            text += QLatin1Char('\n');
            line = 0;
        } else {
            text += QLatin1Char(' ');
        }
    }
    text.truncate(length);
    return text;
}

// `count` runs of 20 characters spread evenly, cycling through bold, italic, a colour and a
// text background.
QList<VviewFormatRun> draftRuns(int length, int count) {
    const QList<VviewTextFormat> looks = {
        {.fontWeight = QFont::Bold},
        {.fontStyle = VviewFontStyle::Italic},
        {.textColor = 0xFFFF3030},
        {.backgroundColor = 0xFFFFDE59},
    };
    QList<VviewFormatRun> runs;
    const int step = length / std::max(count, 1);
    for (int i = 0; i < count; ++i)
        runs.append({i * step, std::min(i * step + 20, length), looks.at(i % looks.size())});
    return runs;
}

ReadingViewDialogEnvironment benchEnvironment() {
    ReadingViewDialogEnvironment env;
    env.timers = [] { return std::unique_ptr<PeriodicTimer>(std::make_unique<IdleTimer>()); };
    env.hooks = standardReadingViewHooks();
    // The recovery writes to disk after its debounce; that is not what is measured here.
    env.hooks.restoreVDraftRecovery = {};
    env.hooks.saveVDraftRecovery = {};
    env.hooks.scheduleVDraftRecoverySave = {};
    return env;
}

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The work done and the window painted, as the user would see it.
void paintNow(QWidget* widget) {
    QCoreApplication::processEvents();
    widget->repaint();
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    useBenchHome(home.path());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int length = argument(args, QStringLiteral("--chars"), 1'000'000);
    const int runCount = argument(args, QStringLiteral("--runs"), 2000);
    const int repeat = std::max(1, argument(args, QStringLiteral("--repeat"), 5));
    AppPreferences::resetForTesting();

    const QString text = draftText(length);
    const QList<VviewFormatRun> runs = draftRuns(length, runCount);

    QList<double> plainLoad, open, keystroke, formatChange, exportHtml, plainKeystroke;
    qsizetype exportedChars = 0;
    for (int round = 0; round < repeat; ++round) {
        // QTextEdit's own plain-text load of the same text, shown and painted.
        {
            QTextEdit plain;
            plain.resize(900, 700);
            plain.show();
            plainLoad << millisecondsOf([&] {
                plain.setPlainText(text);
                paintNow(&plain);
            });
            plain.moveCursor(QTextCursor::End);
            plainKeystroke << millisecondsOf([&] {
                QTest::keyClick(plain.viewport(), Qt::Key_X);
                paintNow(&plain);
            });
        }

        std::unique_ptr<ReadingViewDialog> dialog;
        open << millisecondsOf([&] {
            dialog = std::make_unique<ReadingViewDialog>(
                ReadingViewDialogArgs{text, QStringLiteral("English"), false, std::nullopt}, nullptr,
                benchEnvironment());
            // The draft's formatting arrives with it, as a restored draft's does.
            VviewRichTextController& controller = dialog->state().controller();
            controller.setValue(controller.value(), runs);
            dialog->resize(900, 700);
            dialog->show();
            paintNow(dialog.get());
        });
        VviewRichTextController& controller = dialog->state().controller();
        if (controller.runs().size() != runCount)
            std::fprintf(stderr, "bench_draft: %d runs instead of %d\n", int(controller.runs().size()), runCount);
        VDraftTextField* field = dialog->textField();
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();

        keystroke << millisecondsOf([&] {
            QTest::keyClick(field, Qt::Key_X);
            paintNow(dialog.get());
        });
        if (controller.text().size() != length + 1)
            std::fprintf(stderr, "bench_draft: the keystroke did not arrive\n");

        // Bold over a stretch in the middle of the draft.
        controller.setSelection({length / 2, length / 2 + 200});
        formatChange << millisecondsOf([&] {
            VDraftFormatting::applyTextStyle(dialog->state(), QStringLiteral("bold"));
            paintNow(dialog.get());
        });

        QString html;
        exportHtml << millisecondsOf([&] { html = VDraftPaste::htmlRange(dialog->state(), 0, length + 1); });
        exportedChars = html.size();
    }

    std::printf("chars %d\n", length);
    std::printf("runs %d\n", runCount);
    std::printf("rounds %d\n", repeat);
    std::printf("plain_load_ms %.2f\n", median(plainLoad));
    std::printf("plain_keystroke_ms %.2f\n", median(plainKeystroke));
    std::printf("open_ms %.2f\n", median(open));
    std::printf("keystroke_ms %.2f\n", median(keystroke));
    std::printf("keystroke_max_ms %.2f\n", *std::max_element(keystroke.begin(), keystroke.end()));
    std::printf("format_ms %.2f\n", median(formatChange));
    std::printf("export_ms %.2f\n", median(exportHtml));
    std::printf("export_chars %lld\n", static_cast<long long>(exportedChars));
    return 0;
}
