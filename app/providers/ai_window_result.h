#pragma once

#include "app/kit/answer_outcome.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::app {

// What one browser-channel operation ended with. Never carries an exception: whatever
// went wrong is in `success` and the trace lines.
struct AiWindowResult {
    bool success = false;
    // Activity-trace lines; at least one in every result.
    QStringList logs{};
    // The provider's browser window (activation), or the handle passed in (focus).
    std::optional<qint64> windowHandle{};
    // The trimmed title of the tab an activation selected; none when empty.
    std::optional<QString> selectedTitle{};
    // Where the activated tab stands among its window's tabs; none when not known.
    std::optional<int> tabIndex{};
    // An activation for a kept conversation that did not reach it: how that names the AI's part of
    // the turn (Page changed, or Not delivered for an address that is never opened), and why.
    AnswerOutcome conversationOutcome = AnswerOutcome::None;
    QString conversationDetail{};
    // A paste and submit: the page itself showed it took the prompt (the box emptied after showing
    // it, or the page answers since). A success without it was sent on weaker signs.
    bool verified = false;
    // A paste and submit: the limit or error messages the page showed before the submit, as the
    // runner folded them; a read of this turn does not take them for its own.
    QStringList standingNotices{};
    // A paste and submit that typed nothing because the page no longer shows a composer its profile
    // describes well enough: PageChanged, with what the runner saw.
    AnswerOutcome pasteOutcome = AnswerOutcome::None;
    QString pasteDetail{};

    bool operator==(const AiWindowResult&) const = default;
};

// How a traffic record names a paste and submit: "Delivered" only with the page's own evidence.
inline QString deliveryResultText(const AiWindowResult& paste) {
    return paste.success && paste.verified ? QStringLiteral("Delivered") : QStringLiteral("Unverified");
}

}  // namespace vexa::app
