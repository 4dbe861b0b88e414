// Writing assistance of the draft editor on a shown editor (offscreen) holding a 20,000-word draft,
// on the real spell checker (Enchant with Hunspell, answering over the window channel as the
// runner does, on its spelling thread), with real timers:
//  - the first refresh of the whole draft;
//  - one edit in the middle of the draft: the time from the key press to the new mark, of which
//    the refresh (from its timer to the marks) is the part after the 120 ms delay;
//  - one more typed word: the refresh's time, the words it sent to the checker, and the longest
//    turn of the GUI thread's event loop meanwhile.
// Prints "name value" lines for bench/run.
//   bench_draft_writing --asset assets/dict/en_general_30k.tsv [--words 20000] [--misspell-every 50]

#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_hooks.h"
#include "app/chat/vdraft_writing_assist.h"
#include "app/kit/app_preferences.h"
#include "app/kit/periodic_timer.h"
#include "app/writing/general_vocabulary_service.h"
#include "bench/bench_args.h"
#include "bench/bench_home.h"
#include "engine/method_channel.h"
#include "platform/clock.h"
#include "platform/linux/enchant_spell_checker.h"
#include "runner/spell_checking.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace vexa;
using namespace vexa::app;

namespace {

// When the refresh's timer fired last.
qint64 g_refreshFiredNs = 0;

// A precise real timer that notes when the refresh's delay ends; the editor's other timers
// (settings, recovery) never fire, as they are not the work measured.
class StampedTimer final : public PeriodicTimer {
public:
    StampedTimer() { m_timer.setTimerType(Qt::PreciseTimer); }
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override {
        m_timer.disconnect();
        m_active = true;
        if (interval != VDraftWritingAssist::kRefreshDelay)
            return;
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [tick = std::move(tick)] {
            g_refreshFiredNs = nowNs();
            tick();
        });
        m_timer.start(interval);
    }
    void stop() override {
        m_timer.stop();
        m_active = false;
    }
    bool isActive() const override { return m_active; }

private:
    QTimer m_timer;
    bool m_active = false;
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    useBenchHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString asset = argValue(args, QStringLiteral("--asset"), QStringLiteral("assets/dict/en_general_30k.tsv"));
    const int wordCount = std::max(1000, argValue(args, QStringLiteral("--words"), QStringLiteral("20000")).toInt());
    const int misspellEvery = argValue(args, QStringLiteral("--misspell-every"), QStringLiteral("50")).toInt();
    AppPreferences::resetForTesting();

    const std::optional<QStringList> wordList = generalWords(asset);
    if (!wordList) {
        std::fprintf(stderr, "bench_draft_writing: cannot read %s\n", qPrintable(asset));
        return 1;
    }
    const QStringList& general = *wordList;
    GeneralVocabularyService vocabulary(asset);

    // The runner's end of the window channel: the real spell checker, as the runner answers.
    engine::BinaryMessenger messenger;
    engine::MethodChannel runnerSide(messenger, engine::kWindowChannel, engine::Side::Runner);
    engine::MethodChannel appSide(messenger, engine::kWindowChannel, engine::Side::App);
    platform::linux_backend::EnchantSpellChecker speller;
    qint64 wordsSent = 0;
    runnerSide.setMethodCallHandler(
        [&speller, &wordsSent](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            if (call.method == QStringLiteral("checkSpellingBatch"))
                if (const engine::EncodableMap* map = call.arguments.asMap())
                    if (const auto it = map->find(QStringLiteral("words")); it != map->end() && it->second.asList())
                        wordsSent += qint64(it->second.asList()->size());
            runner::AnswerSpellingCall(speller, call, std::move(result));
        });

    // Sentences of general words, one word in `misspellEvery` with two letters swapped.
    QString draft;
    for (int i = 0; i < wordCount; ++i) {
        QString word = general.value((i * 7919) % general.size());
        if (misspellEvery > 0 && i % misspellEvery == 0 && word.size() > 3)
            std::swap(word[1], word[2]);
        draft += word;
        // A paragraph every 120 words (ten sentences), as a long answer has.
        draft += i % 120 == 119 ? QStringLiteral(".\n") : (i % 12 == 11 ? QStringLiteral(". ") : QStringLiteral(" "));
    }

    ReadingViewDialogEnvironment environment;
    environment.timers = [] { return std::make_unique<StampedTimer>(); };
    environment.hooks = standardReadingViewHooks();
    platform::SystemClock& clock = platform::SystemClock::instance();
    addWritingAssistHooks(environment.hooks, {&appSide, &clock, &vocabulary});
    ReadingViewDialog dialog({draft, QStringLiteral("English"), true, std::nullopt}, nullptr, environment);
    dialog.resize(1100, 900);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    VDraftTextField* field = dialog.textField();
    field->setFocus();
    VviewRichTextController& controller = dialog.state().controller();

    // Waits until the marks include [start, end) (or, for an empty range, any marks), and
    // answers when they came and the longest turn of the event loop meanwhile.
    qint64 marksAtNs = 0;
    TextRange awaited{0, 0};
    QObject::connect(&controller, &VviewRichTextController::changed, &controller, [&] {
        const QList<TextRange>& marks = controller.misspelledRanges();
        if (!marksAtNs && (awaited.isEmpty() ? !marks.isEmpty() : marks.contains(awaited)))
            marksAtNs = nowNs();
    });
    const auto waitForMarks = [&](TextRange range) {
        marksAtNs = 0;
        awaited = range;
        double longest = 0;
        const qint64 limit = nowNs() + qint64(30) * 1000 * 1000 * 1000;
        while (!marksAtNs && nowNs() < limit) {
            const qint64 start = nowNs();
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
            longest = std::max(longest, double(nowNs() - start) / 1e6);
        }
        return longest;
    };
    // Puts the caret after the word that ends nearest the middle of the draft.
    const auto caretInTheMiddle = [&](int from) {
        int at = int(controller.text().indexOf(QLatin1Char(' '), from));
        controller.setSelection(VviewTextSelection::collapsed(at));
        app.processEvents();
        return at;
    };

    const qint64 openNs = nowNs();
    const double firstLongest = waitForMarks({0, 0});
    std::printf("words %d\n", wordCount);
    std::printf("chars %lld\n", static_cast<long long>(draft.size()));
    std::printf("first_marks %lld\n", static_cast<long long>(controller.misspelledRanges().size()));
    std::printf("first_refresh_ms %.1f\n", double(marksAtNs - g_refreshFiredNs) / 1e6);
    std::printf("first_open_to_marks_ms %.1f\n", double(marksAtNs - openNs) / 1e6);
    std::printf("first_longest_turn_ms %.2f\n", firstLongest);
    std::printf("first_words_sent %lld\n", static_cast<long long>(wordsSent));

    // One edit: a misspelled word typed in the middle of the draft.
    int at = caretInTheMiddle(int(draft.size() / 2));
    const qint64 editNs = nowNs();
    QTest::keyClicks(field, QStringLiteral(" teh"));
    waitForMarks({at + 1, at + 4});
    std::printf("edit_to_marks_ms %.1f\n", double(marksAtNs - editNs) / 1e6);
    std::printf("edit_refresh_ms %.2f\n", double(marksAtNs - g_refreshFiredNs) / 1e6);

    // One more typed word and its blank, elsewhere in the draft.
    at = caretInTheMiddle(int(draft.size() / 3));
    wordsSent = 0;
    QTest::keyClicks(field, QStringLiteral(" wnat "));
    const double longest = waitForMarks({at + 1, at + 5});
    std::printf("word_refresh_ms %.2f\n", double(marksAtNs - g_refreshFiredNs) / 1e6);
    std::printf("word_words_sent %lld\n", static_cast<long long>(wordsSent));
    std::printf("word_longest_turn_ms %.2f\n", longest);
    std::printf("marks %lld\n", static_cast<long long>(controller.misspelledRanges().size()));
    runner::WaitForSpellingCalls();
    return 0;
}
