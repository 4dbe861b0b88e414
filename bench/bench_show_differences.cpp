// "Show differences..." on two 20,000-word answers that differ at every 7th word: the GUI thread's
// turns from the click that opens the view to the differences marked. Prints "key value" lines for
// bench/run: the click's own turn, the first paint, the longest turn after the click (the first
// paint included) and how many turns took over 16 ms (target: none), and the time until all is
// marked; beside them the same dialog's click and first paint on two short answers.
//   bench_show_differences [--rounds 3]
// Offscreen unless QT_QPA_PLATFORM says otherwise.

#include "app/chat/answer_diff_dialog.h"
#include "app/ui/draggable_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr double kFrameMs = 16.0;

// `count` words in lines of 40, as a long answer's paragraphs; every `changeEvery`th word its own
// in the second answer.
QString AnswerWords(int count, int changeEvery) {
    QStringList list;
    for (int i = 0; i < count; ++i) {
        const bool changed = changeEvery > 0 && i % changeEvery == changeEvery - 1;
        list << (changed ? QStringLiteral("other") : QStringLiteral("w")) + QString::number(i % 997) +
                    (i % 40 == 39 ? QStringLiteral(".\n") : QString());
    }
    return list.join(u' ');
}

QString LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 0)
                                          : QStringLiteral("?");
}

struct Round {
    double click = 0;
    double firstPaint = 0;
    double longest = 0;
    int turns = 0;
    int overFrame = 0;
    qint64 markedMs = 0;
    bool marked = false;
};

Round OneRound(const QString& first, const QString& second) {
    Round round;
    QWidget window;
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    QElapsedTimer turn;
    turn.start();
    // The click's handler: the view opens over the Answers view and returns at once.
    vexa::app::DraggableDialog* dialog = vexa::app::openAnswerDiffDialog(
        &window, {QStringLiteral("ChatGPT"), first}, {QStringLiteral("Gemini"), second}, {});
    auto* view = dialog->findChild<vexa::app::AnswerDiffView*>();
    round.click = double(turn.nsecsElapsed()) / 1e6;
    QElapsedTimer whole;
    whole.start();
    while (!view->differencesMarked() && whole.elapsed() < 120000) {
        turn.restart();
        // One pass of the loop: every event ready now, as the window's own loop would run them.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double ms = double(turn.nsecsElapsed()) / 1e6;
        // The first lays out and paints the new dialog; it counts as any other turn does.
        if (round.turns == 0)
            round.firstPaint = ms;
        round.longest = std::max(round.longest, ms);
        round.overFrame += ms > kFrameMs ? 1 : 0;
        ++round.turns;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    round.marked = view->differencesMarked();
    round.markedMs = whole.elapsed();
    delete dialog;
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--rounds"));
    const int rounds = at >= 0 && at + 1 < args.size() ? std::max(1, args[at + 1].toInt()) : 3;

    // The dialog's own cost, whatever its answers: the same click on two short answers (the
    // process's first dialog also loads fonts and styles, so it comes first and is not counted).
    OneRound(QStringLiteral("a short answer"), QStringLiteral("another short answer"));
    const Round brief = OneRound(QStringLiteral("a short answer"), QStringLiteral("another short answer"));
    std::printf("show_differences_short_click_turn_ms %.1f (the dialog's own cost; first paint %.1f ms)\n",
                brief.click, brief.firstPaint);

    const QString first = AnswerWords(20000, 0);
    const QString second = AnswerWords(20000, 7);
    std::vector<Round> all;
    for (int n = 0; n < rounds; ++n)
        all.push_back(OneRound(first, second));
    // The round with the median longest turn stands for the others; the worst beside it.
    std::vector<Round> byLongest = all;
    std::sort(byLongest.begin(), byLongest.end(),
              [](const Round& a, const Round& b) { return a.longest < b.longest; });
    const Round& median = byLongest[byLongest.size() / 2];
    double worstClick = 0;
    for (const Round& round : all)
        worstClick = std::max(worstClick, round.click);
    std::printf("show_differences_every_7th_word_click_turn_ms %.1f (target 16 ms; worst of %d %.1f)\n",
                median.click, rounds, worstClick);
    std::printf("show_differences_every_7th_word_first_paint_ms %.1f\n", median.firstPaint);
    std::printf("show_differences_every_7th_word_longest_gui_turn_ms %.1f (target 16 ms; worst of %d %.1f)\n",
                median.longest, rounds, byLongest.back().longest);
    std::printf("show_differences_every_7th_word_turns_over_16_ms %d (of %d turns; target 0)\n",
                median.overFrame, median.turns);
    std::printf("show_differences_every_7th_word_marked_ms %lld%s (load %s)\n", qlonglong(median.markedMs),
                median.marked ? "" : " (never marked)", qPrintable(LoadAverage()));
    return 0;
}
