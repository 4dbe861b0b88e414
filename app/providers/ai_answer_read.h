#pragma once

#include "app/kit/answer_source.h"

#include <QDateTime>
#include <QString>

namespace vexa::app {

// What the page showed besides an answer, by the AI's page signs (see AiPageSigns).
enum class PageSign {
    None,
    SignIn,        // a signed-out page where the chat was
    Verification,  // a human check where the chat was
    UsageLimit,    // the site's limit message after the prompt
    SiteError,     // the site's error message after the prompt
    NoComposer,    // a page on the AI's host with neither the prompt nor a box to type into
    OffHost,       // no tab of the AI's window is on its chat host any more
};

// The names the runner's reply gives them ("signIn", "usageLimit", ...); None for any other.
PageSign pageSignFromName(const QString& name);

// An AI's answer as the runner read it from the page: the last answer after the prompt
// VexaAI sent, as plain text.
struct AiAnswerRead {
    bool observed = false;     // the provider's page passed the same checks as a paste and was read
    bool responding = false;   // the page is still writing the answer: `text` is what it shows so far
    QString text{};            // the answer; empty when there is none yet
    QString detail{};          // the runner's explanation, also why nothing was read
    bool hidden = false;       // the AI's tab is not the one its window shows
    bool later = false;        // not read now (the user has its browser window in front); read again later
    bool minimized = false;    // not read now: its hidden tab is in a minimised window
    bool covered = false;      // not read now: its window is covered and its browser does not update it
    bool promptFound = false;  // the page shows the prompt that was sent
    PageSign sign = PageSign::None;
    QString signText{};  // the page's own words for the sign (a limit message, quoted)
    // A limit or error message that opens the text as a message of its own, the answer after it.
    QString openingNotice{};
    QString address{};              // the page's address when it was read: the conversation the answer is in
    QList<AnswerSource> sources{};  // the links the answer shows, in page order
    QDateTime lookedAt{};           // when the runner read the page; invalid when it did not say

    bool operator==(const AiAnswerRead&) const = default;
};

}  // namespace vexa::app
