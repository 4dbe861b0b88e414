#pragma once

#include "app/kit/app_desktop.h"
#include "engine/method_channel.h"
#include "platform/clock.h"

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

// Asks the runner's spell checker (window channel, `checkSpelling`) about one word. Holds no
// state; every failure (no handler, an error reply, no answer within three seconds, a malformed
// reply) reads as "not supported", and `check` never throws.
class SpellingService {
public:
    static constexpr std::chrono::milliseconds kReplyLimit{3000};
    static constexpr int kMaxSuggestions = 8;

    // A null channel behaves as a runner without a handler. The clock times the reply limit.
    explicit SpellingService(engine::MethodChannel* channel = AppDesktop::window(),
                             platform::Clock& clock = platform::SystemClock::instance());

    // `language` is a language tag, usually AppLanguage::spellingLocale of the UI language.
    // A word of at most one character (after trimming) is answered correct without asking.
    QCoro::Task<SpellingResult> check(QString word, QString language = QStringLiteral("en-US"));

private:
    engine::MethodChannel* m_channel;
    platform::Clock* m_clock;
};

}  // namespace vexa::app
