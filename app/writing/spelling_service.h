#pragma once

#include "app/kit/app_desktop.h"
#include "engine/method_channel.h"
#include "platform/clock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vexa::app {

// One answer of the spell checker; a fresh value for every check.
struct SpellingResult {
    bool supported = false;   // a checker for the language exists and answered
    bool misspelled = false;  // the checker reported the word as misspelled
    QStringList suggestions;  // the checker's suggestions in its order, at most 8

    bool operator==(const SpellingResult&) const = default;
};

// Asks the runner's spell checker (window channel, `checkSpelling`) about one word, or about
// many at once (`checkSpellingBatch`). Holds no state; every failure (no handler, an error
// reply, no answer within three seconds, a malformed reply) reads as "not supported", and no
// check throws. The time limit of a call ends with its reply.
class SpellingService {
public:
    static constexpr std::chrono::milliseconds kReplyLimit{3000};
    static constexpr int kMaxSuggestions = 8;
    // Words sent in one batch call at most; a longer list takes several calls in a row.
    static constexpr int kMaxWordsPerCall = 2000;

    // A null channel behaves as a runner without a handler. The clock times the reply limit.
    explicit SpellingService(engine::MethodChannel* channel = AppDesktop::window(),
                             platform::Clock& clock = platform::SystemClock::instance());

    // `language` is a language tag, usually AppLanguage::spellingLocale of the UI language.
    // A word of at most one character (after trimming) is answered correct without asking.
    QCoro::Task<SpellingResult> check(QString word, QString language = QStringLiteral("en-US"));
    // Whether each word is misspelled, one result per word in order, with no suggestions: the
    // checker's slow part is left to `check` of the few words whose suggestions are shown. Words
    // of at most one character are answered correct without asking; a failed or late call
    // answers "not supported" for each of its words.
    QCoro::Task<QList<SpellingResult>> checkMany(QStringList words,
                                                 QString language = QStringLiteral("en-US"));

    // The channel the checks go through (null: none).
    engine::MethodChannel* channel() const { return m_channel; }

private:
    engine::MethodChannel* m_channel;
    platform::Clock* m_clock;
};

}  // namespace vexa::app
