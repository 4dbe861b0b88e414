#pragma once

#include "app/workspace/bridge_view.h"
#include "app/workspace/conversation_turn.h"
#include "app/workspace/saved_turn.h"
#include "app/workspace/turn_answer.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vexa::app {

// The project's record of conversation turns and notes: `Bridge.xlsx` in the managed folder,
// one sheet "Bridge" with the project name in row 1, 28 headings in row 2 and one row per
// record. The only code that reads or writes that file.
//
// Every change takes the lock file beside the workbook, reads the file afresh, changes the
// rows and replaces the file atomically, so window processes saving at the same moment keep
// each other's rows and a reader never sees a half-written file. A rewrite keeps every row it
// read (also those readAll leaves out), the cells of columns it does not know, and responses
// (in a "Response" column after the 28 headings, written only when there is one to keep) and the
// turn a follow-up continues (likewise in a "Continues Chat#" column after them).
// When a rewrite cannot carry something over (rows above the headings, further sheets, a
// file without recognisable headings, a cell it would have to change), the file is first
// kept whole under the next Bridge_Backup<n>.xlsx name.
//
// Every operation throws StateError "No VexaAI project has been selected." without a project,
// FileSystemError with a plain message when the workbook cannot be read, locked or written
// (a damaged workbook is then left exactly as it was), and StateError "Excel could not create
// the workbook." when encoding fails.
class ExcelRepository {
public:
    static inline const QString kFileName = QStringLiteral("Bridge.xlsx");
    static inline const QString kSheetName = QStringLiteral("Bridge");
    static inline const QString kSendToAiSource = QStringLiteral("VexaAI Send to AI");
    static inline const QString kClipboardBridgeSource = QStringLiteral("VexaAI Clipboard Bridge");
    static inline const QString kNoteCommandSource = QStringLiteral("VexaAI \\Note Command");
    static inline const QString kEncodeFailedMessage = QStringLiteral("Excel could not create the workbook.");

    explicit ExcelRepository(platform::Clock& clock = platform::SystemClock::instance());

    struct Target;

    // The 28 headings of row 2, in column order.
    static const QStringList& headings();

    // Writes an empty workbook (rows 1 and 2) when Bridge.xlsx does not exist.
    void ensureWorkbook();

    // The records in file order, leaving out rows whose prompt and response are both blank.
    // Empty when the file does not exist or has no recognisable heading row.
    QList<SavedTurn> readAll();
    // The workbook's turns for the look-ups (bridge_view.h). What a read finds is kept while the
    // file stays as it was read or last written by this process; another window's write is
    // noticed by the file's stamp and read again.
    std::shared_ptr<const BridgeView> view();
    // The same touching only the workbook: for the file-work queue.
    static std::shared_ptr<const BridgeView> viewAt(const Target& target);
    // The view this process last read or wrote, or was handed (hold), without touching the file,
    // not even its stamp: what a window's GUI thread answers from once a queued viewAt renewed it.
    // Throws what the last read threw; reads only when this process holds nothing of the workbook.
    std::shared_ptr<const BridgeView> lastView();
    void hold(const QString& path, std::shared_ptr<const BridgeView> view);
    // True when what this process keeps is the file as it is now, or when there is nothing to
    // read (no workbook, no project, a path refused): lastView then answers from it, or reports
    // why it cannot. Looks at the file's stamp. Never throws.
    bool isKnown();

    // Every change comes in two halves, so that the file work can run on a worker thread: `target`
    // finds the workbook, the project name and the time on the calling thread (they come from the
    // preference store and the clock); the change touches only the workbook, under its lock, and
    // `clock` times the wait for another window's lock.
    struct Target {
        QString path;
        QString projectName;
        QDateTime now;
    };
    Target target();
    platform::Clock& clock() const { return m_clock; }

    // Replaces (or adds) one row per turn that has a thread number, all stamped with one time,
    // sorts the rows by number and rewrites the workbook. Returns the workbook's path.
    static QString saveSessionTo(const Target& target, const QString& attachment, const QString& sessionId,
                                 const QString& source, const QList<ConversationTurn>& turns,
                                 platform::Clock& clock = platform::SystemClock::instance());

    // What addTurnTo did.
    struct AddedTurn {
        QString path;
        // The Chat# its row has; the turn's own number while it waits behind another window's lock
        // (it is numbered when it lands, as below).
        qint64 threadNumber = 0;
        // Waits behind another window's lock, in the record beside the workbook (the facility tells it).
        bool kept = false;
        // The turn it continues is no longer in the workbook as it was opened (the file was replaced,
        // or that row changed): the row was added without the link.
        bool linkDropped = false;
    };
    // A sent turn, as a row of its own that never takes the place of another: under the lock it
    // keeps its number when that is above every row, else it takes the one after the highest. A
    // follow-up (a turn with `continues`) names the turn it continues in the "Continues Chat#"
    // column while that row is still the one it was opened from.
    static AddedTurn addTurnTo(const Target& target, const QString& attachment, const QString& sessionId,
                               const QString& source, const ConversationTurn& turn,
                               platform::Clock& clock = platform::SystemClock::instance());

    // Numbers the turn (sets its threadNumber) one above the highest number in the workbook and
    // adds it as a note row. Returns the workbook's path.
    static QString appendNewNoteTo(const Target& target, const QString& attachment, ConversationTurn& turn,
                                   const QString& sessionId,
                                   platform::Clock& clock = platform::SystemClock::instance());

    // Gives the first record with that number the trimmed tag and rewrites the workbook; false
    // (and nothing written) when no record has that number.
    static bool updateTagIn(const Target& target, qint64 threadNumber, const QString& tag,
                            platform::Clock& clock = platform::SystemClock::instance());

    // The answers read from the AIs' pages, in a sheet of their own beside the turns: one row
    // per turn and AI, replaced when the answer is read again. A workbook without the sheet
    // has no answers yet.
    static inline const QString kAnswersSheetName = QStringLiteral("Answers");
    static const QStringList& answerHeadings();
    // After those, written only once a row has a value: "Verdict", "Kept Verdict", "Judged Lengths",
    // "Judge Answered", "Vote".
    static const QStringList& answerJudgeHeadings();
    // Excel keeps at most this many characters in a cell; a longer answer is kept whole in a
    // text file beside the workbook (see whole_answer_files) and its cell is cut to the limit,
    // the note at its end naming that file (%1, relative to the workbook's folder). Reading the
    // answer back reads the file.
    static constexpr qsizetype kMaxCellText = 32767;
    static inline const QString kAnswerCutNote =
        QStringLiteral(" [cut: the whole answer is in the file %1 beside this workbook]");
    // The same for more sources than their cell holds: the cell lists the whole ones that fit, then
    // this line naming the file that lists them all; reading them back reads the file.
    static inline const QString kSourcesCutNote =
        QStringLiteral("[cut: every source is in the file %1 beside this workbook]");
    // Replaces the row of the answer's turn and AI (or adds one), stamped with the time of the
    // save; the turns' sheet and every other row stay as they are. Writes the workbook first
    // when there is none.
    // An "Answers" sheet VexaAI cannot read (its part damaged or too large) is left as it is
    // stored, through every change: no answer is kept in it or read from it while it stays so,
    // and the user is told so once among the shared files' notices (takeSharedFileNotices). The
    // turns are recorded and read as ever.
    static inline const QString kUnreadAnswersMessage = QStringLiteral(
        "The Answers sheet of the Bridge workbook %1 cannot be read (%2). It is left as it is: answers are "
        "not kept or shown for this workbook until the sheet is repaired or removed.");
    static void saveAnswerTo(const Target& target, const TurnAnswer& answer,
                             platform::Clock& clock = platform::SystemClock::instance());
    // The user's blind vote on a turn: each AI's "Won", "Lost" or "Tie" in the Vote cell of its
    // latest attempt's row; every other cell stays as it is.
    static void saveVoteTo(const Target& target, qint64 threadNumber,
                           const QList<std::pair<QString, QString>>& votes,
                           platform::Clock& clock = platform::SystemClock::instance());
    // The answers of those turns (of every turn when `threadNumbers` is empty), in sheet order.
    // None when the workbook or its sheet does not exist.
    static QList<TurnAnswer> readAnswersFrom(const QString& path, const QSet<qint64>& threadNumbers = {});
    // The turns, each given the answers the workbook keeps for it; an answer the turn holds
    // already stands over the workbook's for the same AI.
    static QList<ConversationTurn> withKeptAnswers(const QString& path, QList<ConversationTurn> turns);

    // Retires Bridge.xlsx under the first free Bridge_Backup<n>.xlsx and writes an empty one.
    // Returns the backup's path, or none when there was no workbook (an empty one is written
    // all the same).
    static std::optional<QString>
    startNewBridgeFileAt(const Target& target, platform::Clock& clock = platform::SystemClock::instance());

    // Local ISO-8601 text without a zone: date, "T", time with milliseconds.
    static QString formatDateTime(const QDateTime& time);
    // ISO-8601 date or date-time text ("2025-03-01", "2025-03-01 10:15", "2025-03-01T10:15:00.123456",
    // "20250301T101500Z", "…+02:00"), as local time; none when the text is not one.
    static std::optional<QDateTime> parseDateTime(const QString& text);

private:
    QString workbookPath();

    VexaHomeService m_home;
    platform::Clock& m_clock;
    QString m_heldPath;
    std::shared_ptr<const BridgeView> m_held;
};

}  // namespace vexa::app
