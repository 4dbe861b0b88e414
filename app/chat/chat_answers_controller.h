#pragma once

#include "app/chat/chat_answer_column.h"
#include "app/chat/chat_center_controller.h"
#include "app/providers/ai_answer_read.h"
#include "app/providers/ai_response_state.h"
#include "app/providers/response_state_watch.h"
#include "app/workspace/conversation_turn.h"
#include "app/workspace/turn_answer.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace vexa::app {

// What following the answers uses of the process. Empty readers take the screen's window service
// and the Bridge workbook; tests hand in their own.
struct ChatAnswersEnvironment {
    // Both look at the target's own page (its window and tab), never at the window in front.
    std::function<QCoro::Task<AiResponseState>(AnswerTarget)> readState{};
    std::function<QCoro::Task<AiAnswerRead>(AnswerTarget)> readAnswer{};
    // The same read at the user's asking: a hidden tab is shown for it (and put back) even in the
    // browser window they have in front. Without one, readAnswer.
    std::function<QCoro::Task<AiAnswerRead>(AnswerTarget)> readAnswerNow{};
    // Where the AI's browser window is, by the window system alone: the cheap look that waits for
    // the user to leave the window a hidden tab is in. Without one (and a readState of the test's
    // own), Unknown: the page's own looks wait instead.
    std::function<QCoro::Task<WindowPlace>(qint64)> windowPlace{};
    // Keeps one answer read in the Bridge its turn was recorded in; throws what the workbook
    // refused. Keeping the same turn's answer of the same AI again replaces it.
    std::function<QCoro::Task<>(AnswerBridge, TurnAnswer)> saveAnswer{};
    // Keeps the user's blind vote on one turn (each AI's "Won", "Lost" or "Tie") in the Bridge its
    // turn was recorded in; throws what the workbook refused.
    std::function<QCoro::Task<>(AnswerBridge, qint64, QList<std::pair<QString, QString>>)> saveVote{};
    // The answers the Bridge workbook keeps for one turn; throws what the workbook refused.
    std::function<QCoro::Task<QList<TurnAnswer>>(qint64)> readKept{};
    // Hands an address to the user's browser; false when it was not opened.
    std::function<QCoro::Task<bool>(QString)> openAddress{};
    // How long each AI's answer is followed after its delivery or a "Collect answers" click;
    // without one, the bound in Settings at the time.
    std::optional<std::chrono::minutes> bound{};
};

// The turn whose answers the view shows, as its heading names it.
struct AnswersTurn {
    qint64 threadNumber = 0;
    QString tag{};
    QString prompt{};
    bool operator==(const AnswersTurn&) const = default;
};

// The Answers view's concern: after a send, each delivered AI's answer is followed on its own page
// until it is done, then kept. Done is a state seen twice, never a timer: the page shows none of its
// answering controls and two reads a settle time apart found the same text. Reading waits while a
// send or the traffic test uses the browser and while the user types in the chat input, so it never
// takes the keyboard from them; a hidden tab that must be shown to be read is looked at seldom, and
// never shown while the user has its browser window in front: its answer waits, past the bound if
// need be, until they leave that window or ask for the read. A time is that of the look that saw the
// change; one not seen within kSeenWithin of the look before is only a bound ("by then").
class ChatAnswersController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLookInterval{1000};
    // Two reads of a quiet page this far apart that agree make its answer done.
    static constexpr std::chrono::milliseconds kSettle{3000};
    // A tab its window does not show is looked at no more often than this when it must be shown to
    // be read (a browser that exposes only the shown tab's page): each look shows it for a moment.
    static constexpr std::chrono::milliseconds kHiddenLook{4000};
    // The same for a hidden tab the browser lets us read as it is.
    static constexpr std::chrono::milliseconds kHiddenReadableLook{2000};
    // While the user has the window a hidden tab is in in front, the page itself is asked this
    // seldom (is the tab still there); the window system is asked every kLookInterval.
    static constexpr std::chrono::milliseconds kInFrontRecheck{15000};
    // The user left that window after the bound: the answer is followed this much longer.
    static constexpr std::chrono::milliseconds kAfterLeaving{30000};
    // A change seen by a look further than this from the look before is only known "by then".
    static constexpr std::chrono::milliseconds kSeenWithin{5000};
    // Keystrokes closer together than this are the user typing.
    static constexpr std::chrono::milliseconds kTypingPause{2000};
    static constexpr std::chrono::milliseconds kBusyLook{500};
    // While the page writes, the column shows the text so far, read this often.
    static constexpr std::chrono::milliseconds kTextSoFarLook{5000};
    // Up to this many characters, a shown page that writes is read at every look instead.
    static constexpr qsizetype kShortAnswer = 2000;
    // A workbook that refuses an answer (another window holds it, a write failed) is asked again
    // this much later, this many times in all, before the user is told it was not kept.
    static constexpr std::chrono::milliseconds kKeepRetry{10000};
    static constexpr int kKeepAttempts = 3;

    explicit ChatAnswersController(ChatCenterContext& context, ChatAnswersEnvironment environment = {},
                                   QObject* parent = nullptr);

    // What the view shows: the shown turn's kept answers, else the answers being followed.
    const QList<AnswerColumn>& columns() const { return m_kept ? *m_kept : m_columns; }
    // The answers of the last send being followed, whichever turn the view shows meanwhile.
    const QList<AnswerColumn>& followedColumns() const { return m_columns; }
    // Whose answers those are: the turn shown with its kept answers, else the turn followed;
    // none before the first send.
    std::optional<AnswersTurn> shownTurn() const;
    std::chrono::minutes bound() const;

    // A send or a re-send starts delivering its prompt to these AIs, in dispatch order.
    void noteSendStarting(const QStringList& ais) { emit sendStarting(ais); }
    // An AI took the prompt while the send goes on to others: until the send ends and its column is
    // followed, its page is looked at (state looks only: nothing shown, read or typed) for the moments
    // it begins and ends to answer.
    void watchStart(const AnswerTarget& target);
    // A send ended: its delivered AIs replace the columns and are followed from now on.
    void follow(const QList<AnswerTarget>& targets);
    // "Collect answers": every column is read now and followed again within the bound.
    void collectAnswers();
    // The followed turn's AIs whose outcome is named and is not Answered (only `ai` when given):
    // those "Ask again" sends the turn's prompt to once more.
    QList<AnswerTarget> failedTargets(const QString& ai = {}) const;
    // "Ask again where it failed", or a column's own "Ask again" for `ai`: asks for the failed AIs'
    // re-send, or tells that there is none.
    void askAgain(const QString& ai = {});
    // A re-send ended: each of its AIs' column starts over as the turn's next attempt and is followed.
    void replaceColumns(const QList<AnswerTarget>& targets);
    // "Continue the same conversations": on once a kept turn is shown. While on, the next send to
    // an AI goes to the conversation that the shown turn's column of that AI keeps.
    bool continuesConversations() const { return m_continue; }
    void setContinueConversations(bool on);
    // The conversation address the next send to `ai` continues; empty when the toggle is off or the
    // shown turn keeps none for it.
    QString keptConversation(const QString& ai) const;
    // "Read it now" on a column whose tab waits hidden in the window the user has in front: the tab
    // is shown for the read and the user's tab put back.
    void readNow(const QString& ai);
    // The user typed in the chat input.
    void noteTyping();
    // A click on a source an answer showed: an http or https address goes to the user's browser;
    // any other (a script, a file) is never opened. Returns whether it was handed on.
    bool openSource(const QString& address);
    // A turn came into the chat input. Another numbered turn shows its kept answers (`held`
    // when the turn brings them, else those its workbook keeps, read on the file worker); the
    // answers being followed go on being followed and kept meanwhile, and show again with
    // their own turn, one not numbered yet, or a "Collect answers" click.
    void showTurn(qint64 threadNumber, const QList<TurnAnswer>& held);
    // The same for a turn of the conversation: the view names it, and its kept answers stand in
    // the order its send named the AIs.
    void showConversationTurn(const vexa::app::ConversationTurn& turn);

    // "Judge in..." put the round's first packet in the chat input for `judged`: the send that
    // delivers it makes its AI's column a verdict, its letters mapped to the AIs. Once that verdict
    // has been read, the judge is asked again with the second order (in the conversation the first
    // was read from, or a new one), and the second verdict's column keeps what both agree on.
    // `judgeAnswered`: the judge is one of the AIs it judges.
    void noteJudgeRound(const JudgeRound& round, const QList<AnswerColumn>& judged, bool judgeAnswered);
    // The answers a judge is to look at: those shown (verdicts left out), or while only verdicts
    // show, the answers the last judge was handed, so another judge needs no AI asked again.
    QList<AnswerColumn> judgedAnswers() const;

    // The user's blind vote on the shown turn: each AI's "Won", "Lost" or "Tie", kept with the turn.
    void vote(const QList<std::pair<QString, QString>>& votes);

    void dispose() override;

signals:
    void columnsChanged();
    void sendStarting(const QStringList& ais);
    // The send road is to deliver the turn's prompt once more to these AIs, each into its own tab.
    void askAgainRequested(const QList<vexa::app::AnswerTarget>& targets);

private:
    struct Watch;
    QCoro::Task<> followColumn(qsizetype index, quint64 generation, bool readAtOnce);
    QCoro::Task<> watchStartOf(AnswerTarget target, quint64 watch);
    // One look at the page, a state look or a read; true when the column is done.
    QCoro::Task<bool> lookOnce(qsizetype index, quint64 generation, Watch& watch);
    // What one read of the page makes of the column; true when it is done.
    bool takeRead(qsizetype index, const AiAnswerRead& read, const QDateTime& at, Watch& watch);
    // Waits, asking only the window system, while the user has the window of the column's hidden tab
    // in front; false when the column is no longer followed.
    QCoro::Task<bool> waitForLeaving(qsizetype index, quint64 generation, Watch& watch);
    // A look the runner did not make because the AI's window is covered and its browser stopped
    // updating it: the column says so and waits, past the bound if need be. True when it was so.
    bool takeCovered(qsizetype index, bool covered, Watch& watch);
    // takeRead's part for the answer's text, once the page's signs named nothing.
    bool takeAnswer(qsizetype index, const AiAnswerRead& read, const QDateTime& at, Watch& watch);
    // What the page's signs make of the column: whether it is done, or none when they name nothing.
    std::optional<bool> takeSign(qsizetype index, const AiAnswerRead& read, Watch& watch);
    void seenAnswering(qsizetype index, const QDateTime& at, Watch& watch);
    // The page looked at `at` showed something it had not: the time kept for the change, and whether
    // it is only a bound.
    void dateChange(std::optional<QDateTime>& time, bool& bounded, const QDateTime& at, bool seenBefore,
                    const Watch& watch) const;
    QCoro::Task<> nameUndelivered(qsizetype index, quint64 generation);
    // The bound passed: the column says what it last knew.
    void endAtBound(qsizetype index, const Watch& watch);
    // Waits while the browser or the keyboard is someone else's; false when the column is no
    // longer followed or its deadline passed first.
    QCoro::Task<bool> waitForTurn(qsizetype index, quint64 generation);
    bool browserBusy() const;
    bool userTyping() const;
    AnswerNote busyWhy() const;
    bool following(qsizetype index, quint64 generation) const;
    void notRead(qsizetype index, AnswerNote why);
    QCoro::Task<> keep(qsizetype index);
    QCoro::Task<> openAddress(QString address);
    void notKept(const AnswerBridge& bridge, const TurnAnswer& answer, const QString& why);
    void changed();
    void startFollowing(qsizetype index);
    QCoro::Task<> showKept(qint64 threadNumber, quint64 request);
    // What the shared files have to say once (the Bridge's Answers sheet that cannot be read among
    // them), shown as a notice.
    void tellWorkbookNotice();
    void showFollowed();

    ChatAnswersEnvironment m_environment;
    QList<AnswerColumn> m_columns;
    // One per column: a newer follow of the column makes the older one stop at its next step.
    QList<quint64> m_generations;
    QList<QDateTime> m_deadlines;
    QList<bool> m_readNow;  // per column: the user asked for the read now
    // What the looks made while the send went on saw of each delivered AI's start, by AI.
    struct EarlyStart {
        quint64 watch = 0;
        qint64 threadNumber = 0;
        QDateTime quietAt{};                   // the last look that saw the page not answering
        std::optional<QDateTime> startedAt{};  // the first that saw it answering
        bool startBounded = true;
        QDateTime answeringAt{};  // the last look that saw it answering
        QDateTime endedAt{};      // the first look after that which saw it quiet again
    };
    QHash<QString, EarlyStart> m_earlyStarts;
    // Per followed column: what the looks made during the send saw, for its follow to go on from.
    QList<EarlyStart> m_early;
    quint64 m_nextEarlyWatch = 0;
    quint64 m_nextGeneration = 0;
    std::optional<qint64> m_lastKeystrokeMs;
    std::optional<QList<AnswerColumn>> m_kept;
    AnswersTurn m_keptTurn;
    QStringList m_keptOrder;  // the shown turn's AIs as its send named them
    // A newer turn shown makes an older read of kept answers show nothing.
    quint64 m_keptRequest = 0;
    // The newest keep of each turn's answer of each AI: an older one still being tried again stops.
    QHash<QString, quint64> m_keeping;
    quint64 m_nextKeep = 0;
    // The judge's second order asked once its first verdict is kept; what it keeps of both.
    void askSecondOrder(qsizetype index);
    void judgeFields(const AnswerColumn& column, TurnAnswer& answer);
    QCoro::Task<> keepVote(AnswerBridge bridge, qint64 threadNumber,
                           QList<std::pair<QString, QString>> votes);
    bool isPendingJudge(const AnswerTarget& target) const;
    struct PendingJudge {
        JudgeRound round;
        QList<AnswerColumn> judged;
        bool judgeAnswered = false;
        // Once the first order's send was delivered: its judge and turn, and what its verdict said.
        QString ai{};
        qint64 threadNumber = 0;
        std::optional<JudgeRanking> firstRead{};
        bool secondAsked = false;
    };
    std::optional<PendingJudge> m_pendingJudge;
    QList<AnswerColumn> m_judged;
    bool m_continue = false;
};

}  // namespace vexa::app
