#include "app/chat/chat_send_records.h"

#include "app/chat/chat_trace_controller.h"
#include "app/writing/vsmart_input_service.h"

#include <QCoreApplication>
#include <QtDebug>

#include <exception>
#include <utility>

namespace vexa::app {

ChatSendRecords::ChatSendRecords(std::variant<TrafficRepository::Target, QString> traffic, FileWork where,
                                 platform::Clock& clock, QPointer<ChatTraceController> trace,
                                 std::optional<Phrases> phrases)
    : m_traffic(std::move(traffic)), m_where(where), m_clock(clock), m_trace(std::move(trace)),
      m_phrases(std::move(phrases)) {}

void ChatSendRecords::queueRow(const TrafficRecord& record) {
    if (const QString* failure = std::get_if<QString>(&m_traffic)) {
        ChatTraceController::traceTraffic(m_trace, {record}, QString(), *failure);
        return;
    }
    // The row's line belongs to its AI's block, however long the workbook keeps it waiting.
    ChatTraceController::TrafficTraceSpot spot{QString(), m_workbookNamed};
    if (m_trace)
        spot = m_trace->trafficSpot(m_workbookNamed);
    ChatTraceController::queueTraffic(m_trace, m_where, std::get<TrafficRepository::Target>(m_traffic),
                                      {record}, spot);
}

void ChatSendRecords::holdRow(TrafficRecord record, std::function<qint64()> totalMs) {
    m_held = HeldRow{std::move(record), std::move(totalMs)};
}

std::optional<TrafficRecord> ChatSendRecords::takeHeldRow() {
    if (!m_held)
        return std::nullopt;
    TrafficRecord record = std::move(m_held->record);
    record.totalDispatchMs = m_held->totalMs();
    m_held.reset();
    return record;
}

void ChatSendRecords::queueHeldRow() {
    if (const std::optional<TrafficRecord> record = takeHeldRow())
        queueRow(*record);
}

void ChatSendRecords::holdPasteInFlight(QString ai, std::function<TrafficRecord()> cutRow) {
    m_pasteInFlight = PasteInFlight{std::move(ai), std::move(cutRow)};
}

bool ChatSendRecords::endPasteInFlight() { return std::exchange(m_pasteInFlight, std::nullopt).has_value(); }

std::optional<QString> ChatSendRecords::pasteInFlight() const {
    return m_pasteInFlight ? std::optional<QString>(m_pasteInFlight->ai) : std::nullopt;
}

void ChatSendRecords::keepPasteCutAtExit(const std::shared_ptr<ChatSendRecords>& records) {
    if (!records || !records->m_pasteInFlight || !QCoreApplication::instance())
        return;
    // The answer may still come while the process lives on (a screen replaced by another): then
    // that answer is the row. Only a process that ends first keeps the cut one.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     QCoreApplication::instance(), [kept = records] {
                         if (!kept->m_pasteInFlight)
                             return;
                         const TrafficRecord row = kept->m_pasteInFlight->cutRow();
                         kept->m_pasteInFlight.reset();
                         kept->queueRow(row);
                     });
}

void ChatSendRecords::noteDelivered(const QString& ai) {
    if (!m_delivered.contains(ai))
        m_delivered.append(ai);
}

std::optional<ChatSendRecords::Phrases> ChatSendRecords::takePhrases() {
    return std::exchange(m_phrases, std::nullopt);
}

void ChatSendRecords::learnWithoutScreen(const Phrases& phrases) const {
    try {
        // Queued with all it needs: no store is made here that would wait for its save on closing.
        VSmartInputService::learnPromptQueued(phrases.prompt, phrases.language, m_clock, m_where);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Smart Input: the learned phrases could not be saved:" << error.what();
    }
}

}  // namespace vexa::app
