#pragma once

#include <QString>

namespace vexa::app {

// An AI's answer as the runner read it from the page: the last answer after the prompt
// VexaAI sent, as plain text.
struct AiAnswerRead {
    bool observed = false;    // the provider's page passed the same checks as a paste and was read
    bool responding = false;  // the page is still writing the answer: `text` is what it shows so far
    QString text{};           // the answer; empty when there is none yet
    QString detail{};         // the runner's explanation, also why nothing was read
    bool hidden = false;      // the AI's tab is not the one its window shows
    bool later = false;       // not read now (the user has its browser window in front); read again later

    bool operator==(const AiAnswerRead&) const = default;
};

}  // namespace vexa::app
