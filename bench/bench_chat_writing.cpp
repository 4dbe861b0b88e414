// Writing assistance of the Chat Center input, on a shown page (offscreen), with real timers:
//  - typing at a human pace: a prompt of --keys key presses (800), one every --key-gap-ms (150 ms),
//    so that the check of the word at the caret (120 ms) and the spelling scan of the whole input
//    (140 ms) run between keys as they do for a user; the prompt is made of general words, one in
//    --typo-every (10) misspelled (two inner letters swapped), and now and then a personal word;
//    30,000 general words and a personal vocabulary of --personal-words (20,000) words; a pause of
//    1.5 s every --pause-every keys lets the vocabulary's delayed save run, as it does when a user
//    stops to think. Every turn of the GUI thread's event loop in the whole run is timed (a key
//    press, and each pass over what is pending), checks, scans and saves included; passes that
//    found nothing to do (under 0.05 ms) are not counted as turns; how often the screen's values
//    changed per key, and how often its view was refreshed (at most once per turn);
//  - a full spelling scan (Review) of a 5,000-word input on the real spell checker (Enchant with
//    Hunspell, answering over the window channel as the runner does), and the longest time the
//    GUI thread spent in one turn of its event loop meanwhile.
// Prints "name value" lines for bench/run.
//   bench_chat_writing --asset assets/dict/en_general_30k.tsv [--keys 800] [--key-gap-ms 150]
//                      [--typo-every 10] [--misspell-every 50] [--personal-words 20000]
//                      [--pause-every 250]

#include "app/chat/chat_center_page.h"
#include "app/chat/chat_writing_controller.h"
#include "app/kit/app_preferences.h"
#include "app/kit/periodic_timer.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/custom_word_service.h"
#include "app/writing/general_vocabulary_service.h"
#include "app/writing/prediction_overlay_controller.h"
#include "app/writing/smart_text_editing_controller.h"
#include "bench/bench_args.h"
#include "bench/bench_home.h"
#include "engine/method_channel.h"
#include "platform/clock.h"
#include "platform/linux/enchant_spell_checker.h"
#include "runner/spell_checking.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace vexa;
using namespace vexa::app;

namespace {

// A personal word for a number: a general word with two letters more, so that it resembles the
// words typed (and their typos) as a real vocabulary does.
QString personalWord(const QStringList& plain, int n) {
    return plain.at(int((qint64(n) * 104729) % plain.size())) + QChar(u'a' + n % 26) +
           QChar(u'a' + n / 26 % 26);
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0
                          : values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    useBenchHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString asset =
        argValue(args, QStringLiteral("--asset"), QStringLiteral("assets/dict/en_general_30k.tsv"));
    const int keys = std::max(100, argValue(args, QStringLiteral("--keys"), QStringLiteral("800")).toInt());
    const int keyGapMs =
        std::max(0, argValue(args, QStringLiteral("--key-gap-ms"), QStringLiteral("150")).toInt());
    // One typed word in this many is misspelled (0: none).
    const int typoEvery =
        std::max(0, argValue(args, QStringLiteral("--typo-every"), QStringLiteral("10")).toInt());
    // One word in this many of the scanned input is misspelled (0: none).
    const int misspellEvery =
        argValue(args, QStringLiteral("--misspell-every"), QStringLiteral("50")).toInt();
    const int personalCount =
        std::max(0, argValue(args, QStringLiteral("--personal-words"), QStringLiteral("20000")).toInt());
    const int pauseEvery =
        std::max(1, argValue(args, QStringLiteral("--pause-every"), QStringLiteral("250")).toInt());

    AppPreferences::resetForTesting();
    platform::SystemClock& clock = platform::SystemClock::instance();
    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Bench"));
    VexaHomeService(clock).setHomePath(project, QStringLiteral("Bench"));
    GeneralVocabularyService::setAssetPath(asset);

    // The general words, for the scanned text; the personal ones, saved as the service saves.
    const std::optional<QStringList> wordList = generalWords(asset);
    if (!wordList) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(asset));
        return 1;
    }
    const QStringList& general = *wordList;
    // General words of plain letters: the prompt's words, and the stems of the personal ones.
    QStringList plain;
    for (const QString& word : general)
        if (word.size() >= 2 &&
            std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
            plain << word;
    {
        // Saved once, as the service saves (its file work on this thread here).
        CustomWordService words(clock, VexaHomeService(clock));
        words.ensureFile(project);
        for (int i = 0; i < personalCount; ++i)
            words.recordUsage(project, personalWord(plain, i));
    }

    // The runner's end of the window channel: the real spell checker, answering as the runner
    // does, on its spelling thread.
    engine::BinaryMessenger messenger;
    engine::MethodChannel runnerSide(messenger, engine::kWindowChannel, engine::Side::Runner);
    engine::MethodChannel appSide(messenger, engine::kWindowChannel, engine::Side::App);
    platform::linux_backend::EnchantSpellChecker speller;
    runnerSide.setMethodCallHandler(
        [&speller](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            runner::AnswerSpellingCall(speller, call, std::move(result));
        });

    ChatCenterEnvironment environment;
    environment.clock = &clock;
    environment.browserChannel = nullptr;
    environment.windowChannel = &appSide;
    environment.shell = nullptr;
    ChatCenterPageArgs pageArgs;
    pageArgs.userName = QStringLiteral("Bench");
    pageArgs.language = QStringLiteral("English");
    pageArgs.projectDirectory = project;
    ChatCenterPage page(pageArgs, nullptr, environment);
    page.resize(1100, 900);
    page.show();
    for (int i = 0; i < 50; ++i)
        app.processEvents();
    ChatCenterPageState& state = *page.state();
    SmartTextEditingController* input = state.chatInputController();
    input->setFocus();

    // Every turn of the GUI thread from the page's first show on: the window's first read of the
    // vocabulary, the key presses, the checks and saves their timers start.
    std::vector<double> turnMs;
    const auto pass = [&] {
        const qint64 start = nowNs();
        app.processEvents();
        const double ms = double(nowNs() - start) / 1e6;
        if (ms >= 0.05)
            turnMs.push_back(ms);
    };
    const auto idle = [&](std::chrono::milliseconds span) {
        const qint64 until = nowNs() + qint64(span.count()) * 1000000;
        while (nowNs() < until) {
            pass();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };

    // The prompt: general words of plain letters, one in `typoEvery` misspelled, every ninth a
    // personal word.
    QString typed;
    int typos = 0;
    for (int w = 0; typed.size() < keys; ++w) {
        QString word = plain.value((w * 7919) % plain.size());
        if (w % 9 == 8 && personalCount > 0) {
            word = personalWord(plain, (w * 31) % personalCount);
        } else if (typoEvery > 0 && w % typoEvery == typoEvery - 1 && word.size() > 3 &&
                   word[1] != word[2]) {  // swapping two like letters would misspell nothing
            std::swap(word[1], word[2]);
            ++typos;
        }
        typed += word + QLatin1Char(' ');
    }

    // Key press to popup update.
    std::vector<double> keyMs;
    int popups = 0;
    int changes = 0;
    int refreshes = 0;
    QObject::connect(&state, &ChatCenterPageState::changed, [&changes] { ++changes; });
    QObject::connect(&page, &ChatCenterPage::refreshed, [&refreshes] { ++refreshes; });
    for (int i = 0; i < keys; ++i) {
        const QChar c = typed.at(i);
        const Qt::Key key = c == u' ' ? Qt::Key_Space : Qt::Key(Qt::Key_A + (c.unicode() - u'a'));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        const qint64 start = nowNs();
        QApplication::sendEvent(input, &press);
        keyMs.push_back(double(nowNs() - start) / 1e6);
        turnMs.push_back(keyMs.back());
        popups += state.predictionOverlay()->isShown() ? 1 : 0;
        QApplication::sendEvent(input, &release);
        pass();
        // The next key comes a human's moment later: the check and the scan run meanwhile.
        idle(std::chrono::milliseconds(keyGapMs));
        if ((i + 1) % pauseEvery == 0)
            idle(std::chrono::milliseconds(1500));
    }
    idle(std::chrono::milliseconds(1500));
    const bool saved = !state.services().customWordService.hasUnsavedChanges();
    std::printf("keys %d\n", keys);
    std::printf("key_gap_ms %d\n", keyGapMs);
    std::printf("typo_every %d\n", typoEvery);
    std::printf("typos %d\n", typos);
    std::printf("input_marks %lld\n", static_cast<long long>(input->misspelledRanges().size()));
    std::printf("keys_with_popup %d\n", popups);
    std::printf("key_p50_ms %.3f\n", percentile(keyMs, 0.50));
    std::printf("key_p99_ms %.3f\n", percentile(keyMs, 0.99));
    std::printf("key_max_ms %.3f\n", percentile(keyMs, 1.0));
    std::printf("changes_per_key %.2f\n", double(changes) / keys);
    std::printf("refreshes_per_key %.2f\n", double(refreshes) / keys);
    std::printf("personal_words %d\n", personalCount);
    std::printf("turns %zu\n", turnMs.size());
    std::printf("turn_p99_ms %.3f\n", percentile(turnMs, 0.99));
    std::printf("longest_turn_ms %.3f\n", percentile(turnMs, 1.0));
    std::printf("counts_saved %d\n", saved ? 1 : 0);
    std::fflush(stdout);

    // A full scan of 5,000 words, one in fifty misspelled by default.
    QStringList words;
    for (int i = 0; i < 5000; ++i) {
        QString word = general.value((i * 7919) % general.size());
        if (misspellEvery > 0 && i % misspellEvery == 0 && word.size() > 3)
            std::swap(word[1], word[2]);
        words << word;
    }
    input->setPlainText(words.join(u' '));
    // The new text is laid out and painted first: that is the editor's work for any long paste,
    // not the scan's, and is shown apart.
    double pasteLongestTurnMs = 0;
    for (int i = 0; i < 50; ++i) {
        const qint64 start = nowNs();
        app.processEvents();
        pasteLongestTurnMs = std::max(pasteLongestTurnMs, double(nowNs() - start) / 1e6);
    }

    state.fields().writing.spellingCache.clear();
    // The trace keeps its newest lines only, and the typing filled it: the scan's line is looked
    // for in a trace of its own.
    state.fields().trace.statusLines.clear();
    const auto finished = [&] {
        const QStringList& lines = state.fields().trace.statusLines;
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.contains(QStringLiteral("possible error(s)"));
        });
    };
    const qint64 scanStart = nowNs();
    double longestTurnMs = 0;
    {
        const qint64 start = nowNs();
        startWithoutWaiting(state.reviewChatInput());
        longestTurnMs = double(nowNs() - start) / 1e6;
    }
    while (!finished()) {
        const qint64 start = nowNs();
        app.processEvents();
        longestTurnMs = std::max(longestTurnMs, double(nowNs() - start) / 1e6);
    }
    std::printf("scan_words %lld\n", static_cast<long long>(words.size()));
    std::printf("scan_marks %lld\n", static_cast<long long>(input->misspelledRanges().size()));
    std::printf("scan_ms %.1f\n", double(nowNs() - scanStart) / 1e6);
    std::printf("scan_longest_turn_ms %.2f\n", longestTurnMs);
    std::printf("paste_longest_turn_ms %.2f\n", pasteLongestTurnMs);
    runner::WaitForSpellingCalls();
    return 0;
}
