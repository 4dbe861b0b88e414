#pragma once

#include "app/chat/answer_judge.h"
#include "app/kit/answer_outcome.h"
#include "app/kit/answer_source.h"
#include "app/providers/ai_provider.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace vexa::app {

// The Bridge workbook a turn was recorded in, fixed when the turn is sent: its answers are kept
// there, whichever project the window shows by the time they are read.
struct AnswerBridge {
    QString path{};
    QString projectName{};
    bool operator==(const AnswerBridge&) const = default;
};

// An AI that a send delivered the prompt to, whose answer the Answers view follows.
struct AnswerTarget {
    AiProvider provider{};
    std::optional<qint64> windowHandle{};
    std::optional<int> tabIndex{};  // the AI's tab among its window's tabs, as the send found it
    QString prompt{};               // as pasted: the answer is the page's message after it
    qint64 threadNumber = 0;
    QString tag{};
    QDateTime deliveredAt{};
    AnswerBridge bridge{};  // none for a turn not recorded: the shown project's Bridge then
    JudgeMap judgeMap{};    // a blind judge's: which letter of its packet was which AI
    // A judge's: which of its two orders this verdict answers (1, 2; 0 for none), each judged
    // answer's length, and whether the judge was one of the AIs it judged.
    int judgeOrder = 0;
    QString judgedLengths{};
    bool judgeAnswered = false;
    // Set when the send did not deliver the prompt to this AI: the send's own reason. Nothing is read then.
    QString notDelivered{};
    // How that names the AI's part of the turn: Not delivered, or Page changed for a kept
    // conversation the site no longer shows.
    AnswerOutcome failedAs = AnswerOutcome::NotDelivered;
    // The kept conversation the prompt was sent to continue (its address as kept); empty for a
    // send to whatever tab of the AI was found.
    QString conversation{};
    int attempt = 1;  // 2, 3 ... when the AI was asked again in the same turn
    // The limit or error messages the AI's page showed before the send: not this turn's outcome.
    QStringList standingNotices{};
};

enum class AnswerState { Waiting, Answering, Done, NotRead };

// What a column says beside its state: kept as what happened, not as words, so that the column
// speaks the language the user picks later.
struct AnswerNote {
    enum class Kind {
        None,
        NoAnswerYet,
        Unreadable,
        NoAnswerWithin,   // minutes
        StillAnswering,   // minutes
        BrowserBusy,      // minutes
        Typing,           // minutes
        HiddenInFront,    // detail: the AI; its tab is hidden in the browser window the user has in front
        HiddenMinimized,  // detail: the AI; its tab is hidden in a minimised browser window
        CoveredWindow,    // detail: the AI; its window is covered and its browser does not update it
        EndedWithoutAnswer,
        NotKept,  // detail: what the workbook said
        Page,     // detail: what the read of the page said
    };
    Kind kind = Kind::None;
    qint64 minutes = 0;
    QString detail{};

    bool isEmpty() const { return kind == Kind::None; }
    bool operator==(const AnswerNote&) const = default;
};

// One column of the Answers view: what is known of one AI's answer so far. Text once read is
// never dropped by a later look that fails.
struct AnswerColumn {
    AnswerTarget target{};
    AnswerState state = AnswerState::Waiting;
    AnswerNote note{};  // why it was not read, or what the column waits for
    QString text{};     // whole, however long
    // The page's first and last change seen. A time is only a bound ("by then") when no earlier
    // look saw the page before that change.
    std::optional<QDateTime> startedAt{};
    std::optional<QDateTime> endedAt{};
    bool startBounded = false;
    bool endBounded = false;
    std::optional<QDateTime> readAt{};
    // How the AI's part of the turn ended, once named; while it is followed, a page it may come back
    // from (a human check) shows here for the time being.
    AnswerOutcome outcome = AnswerOutcome::None;
    QString outcomeDetail{};  // what was seen: the site's words quoted, or the send's or the read's reason
    QString conversation{};   // the page's address at the last read that saw it
    QList<AnswerSource> sources{};  // the links the answer shows, in page order
    // A judge's second order: what both orders together keep (keptVerdictText), once it ended.
    QString keptVerdict{};
    // The user's blind vote on the turn, for this AI: "Won", "Lost" or "Tie"; empty before a vote.
    QString vote{};

    // Milliseconds from the delivery to the answer's start and end, as the traffic test counts them.
    std::optional<qint64> msToStart() const;
    std::optional<qint64> msToEnd() const;
};

// How the column is handed on to a judge, a compare, the differences or an export: Answered only
// for an answer its page finished (or one kept before outcomes were named) that is not the site's
// own limit or error message, which stands for its outcome instead; a blank one is No answer.
// Anything else is the column's outcome, None while it is still followed.
AnswerOutcome handedOnAs(const AnswerColumn& column);

// "Waiting", "Answering", "Done", "Not read".
QString answerStateText(AnswerState state, const QString& language = {});
// The note in the UI language; what the page or the workbook said stands as they said it.
QString answerNoteText(const AnswerNote& note, const QString& language = {});
// "Start: 4.2 s   End: 1 min 05 s", a dash for a time not known; an answer over before it was
// seen ended "≤" the time it was read. A kept answer whose delivery time is not known shows the
// clock's times: "Start: 5:05:03 PM   End: ≤ 5:05:40 PM".
QString answerTimesText(const AnswerColumn& column, const QString& language = {});
// "Showing the first 200,000 of 10,485,760 characters; the whole answer is kept."
QString answerCutText(qsizetype shown, qsizetype whole, const QString& language = {});
// "Read it now": the action that reads a hidden tab's answer in the browser window the user has in front.
QString answerReadNowText(const QString& language = {});
// "4.2 s", "1 min 05 s", with the language's units.
QString answerDurationText(qint64 ms, const QString& language = {});

}  // namespace vexa::app

Q_DECLARE_METATYPE(vexa::app::AnswerTarget)
