#pragma once

#include "app/kit/worker_task.h"
#include "app/providers/traffic/traffic_record.h"
#include "app/providers/traffic/traffic_repository.h"
#include "platform/clock.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vexa::app {

class ChatTraceController;

// What one send has measured and learned, kept apart from the screen that sends. Each AI's
// traffic row is queued into the workbook of the project the send was planned in as soon as that
// AI's dispatch ends, and the phrases of the prompt once it has been delivered: a window closed
// or a project switched afterwards costs the trace lines, never the records. Shared by the send's
// steps and its screen; the queued work holds copies only.
class ChatSendRecords {
public:
    // The phrases a delivered prompt teaches: the prompt and the UI language it was written under.
    struct Phrases {
        QString prompt;
        QString language;
    };

    // `traffic`: the traffic workbook as the send was planned, or why there is none. `clock` must
    // outlive the send's steps (the program's clock does); `trace` is the screen's, heard while it
    // lasts.
    ChatSendRecords(std::variant<TrafficRepository::Target, QString> traffic, FileWork where,
                    platform::Clock& clock, QPointer<ChatTraceController> trace,
                    std::optional<Phrases> phrases);

    // Queues the AI's row now.
    void queueRow(const TrafficRecord& record);

    // A delivered AI whose dispatch still goes on (ChatGPT's look at its new title) keeps its
    // row here, with its stopwatch. Whoever comes first takes it with the total at that moment:
    // the dispatch's end, or the screen going away (queueHeldRow).
    void holdRow(TrafficRecord record, std::function<qint64()> totalMs);
    std::optional<TrafficRecord> takeHeldRow();
    void queueHeldRow();

    // The recipients of the send, in dispatch order, and those it has delivered to so far.
    void setRecipients(QStringList names) { m_recipients = std::move(names); }
    const QStringList& recipients() const { return m_recipients; }
    void noteDelivered(const QString& ai);
    const QStringList& delivered() const { return m_delivered; }

    // A paste whose answer has not come yet, with the row it leaves when the process ends first
    // (keepPasteCutAtExit). endPasteInFlight: the answer came; false when the cut row was kept.
    void holdPasteInFlight(QString ai, std::function<TrafficRecord()> cutRow);
    bool endPasteInFlight();
    std::optional<QString> pasteInFlight() const;
    static void keepPasteCutAtExit(const std::shared_ptr<ChatSendRecords>& records);

    // The phrases to learn, once: the first delivery takes them, later ones get none.
    std::optional<Phrases> takePhrases();
    // Learns them when the screen, and its phrase store, went before the delivery was known.
    void learnWithoutScreen(const Phrases& phrases) const;

private:
    std::variant<TrafficRepository::Target, QString> m_traffic;
    FileWork m_where;
    platform::Clock& m_clock;
    QPointer<ChatTraceController> m_trace;
    std::optional<Phrases> m_phrases;
    // Whether a traffic line of this send has named the workbook's path already.
    std::shared_ptr<bool> m_workbookNamed = std::make_shared<bool>(false);

    struct HeldRow {
        TrafficRecord record;
        std::function<qint64()> totalMs;
    };
    std::optional<HeldRow> m_held;

    struct PasteInFlight {
        QString ai;
        std::function<TrafficRecord()> cutRow;
    };
    std::optional<PasteInFlight> m_pasteInFlight;
    QStringList m_recipients;
    QStringList m_delivered;
};

}  // namespace vexa::app
