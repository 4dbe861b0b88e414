// The read-only views of the traffic workbook: the Traffic dialog's recent observations and
// the response-time export.

#include "app/providers/traffic/traffic_repository.h"

#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/kit/workbook_text.h"

#include <QFileInfo>

#include <algorithm>

namespace vexa::app {

using office::CellValue;
using office::Sheet;
using office::Workbook;

namespace {

constexpr qsizetype kRecentLimit = 30;

Workbook readTrafficWorkbook(const QString& path) {
    const QByteArray bytes = readSharedBytes(platform::SharedFile(path, office::kMaxPackageSize));
    try {
        return Workbook::fromBytes(bytes);
    } catch (const office::WorkbookError& error) {
        // Left as it is: only writes keep a copy and replace an unreadable workbook.
        throw FileSystemError(
            QStringLiteral("The traffic workbook %1 could not be read: %2").arg(path, error.message()));
    }
}

// A stamp as written ("2026-01-05 09:30:00.250"), read as local time; a few looser forms
// that a hand-edited workbook may hold are accepted too.
std::optional<QDateTime> parseLocalTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QStringList formats{
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss")};
    for (const QString& format : formats) {
        QDateTime parsed = QDateTime::fromString(trimmed, format);
        if (parsed.isValid())
            return parsed;
    }
    const QDate date = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    return std::nullopt;
}

std::optional<qint64> parseWhole(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

CellValue wholeCell(const QString& text) {
    const auto value = parseWhole(text);
    return value ? CellValue::integer(*value) : CellValue::empty();
}

}  // namespace

QList<RecentTrafficObservation> TrafficRepository::readRecentObservations() {
    const QString path = file();
    if (!QFileInfo::exists(path))
        return {};
    const Workbook workbook = readTrafficWorkbook(path);
    const Sheet* traffic = workbook.sheet(QStringLiteral("Traffic"));
    if (!traffic || traffic->rowCount() < 2)
        return {};
    const QList<QList<CellValue>> rows = traffic->rows();
    // The first column of a repeated heading wins here (the export takes the last).
    const HeadingMap columns =
        HeadingMap::fromRow(rows[0], HeadingMap::Match::Exact, HeadingMap::Duplicates::FirstWins);
    const QDateTime readingTime = m_clock->now();

    QList<RecentTrafficObservation> entries;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<CellValue>& row = rows[i];
        const QString provider = columns.text(row, QStringLiteral("Provider")).trimmed();
        if (provider.isEmpty())
            continue;
        RecentTrafficObservation entry;
        entry.detail = columns.text(row, QStringLiteral("Error / Missing Reason"));
        entry.outcome = columns.text(row, QStringLiteral("Outcome"));
        entry.provider = provider;
        entry.recordedAt =
            parseLocalTime(columns.text(row, QStringLiteral("Wake Requested")))
                .value_or(
                    parseLocalTime(columns.text(row, QStringLiteral("Cycle Start"))).value_or(readingTime));
        entry.wakeMilliseconds = parseWhole(columns.text(row, QStringLiteral("Wake MS")));
        entries.append(entry);
    }
    if (entries.size() > kRecentLimit)
        entries = entries.mid(entries.size() - kRecentLimit);
    std::reverse(entries.begin(), entries.end());
    return entries;
}

QString TrafficRepository::exportResponseCpuWorkbook() {
    const Target to = target();
    ensureWorkbookAt(to, *m_clock);
    const QString& path = to.path;
    const Workbook source = readTrafficWorkbook(path);

    Workbook exported =
        workbookWithSheet(QStringLiteral("Response Time"),
                          {QStringLiteral("Run ID"), QStringLiteral("Cycle ID"), QStringLiteral("Provider"),
                           QStringLiteral("Test"), QStringLiteral("Dispatch Time"),
                           QStringLiteral("Response Start"), QStringLiteral("Response Complete"),
                           QStringLiteral("First Response MS"), QStringLiteral("Complete Response MS"),
                           QStringLiteral("Outcome"), QStringLiteral("Missing / Error Reason")});
    Sheet& responses = *exported.sheet(QStringLiteral("Response Time"));
    Sheet& elapsed = exported.createSheet(QStringLiteral("PC Elapsed Time"));
    elapsed.appendRow(textRow({QStringLiteral("DateTime"), QStringLiteral("Provider"),
                               QStringLiteral("Source"), QStringLiteral("Primary AI"),
                               QStringLiteral("Prompt Characters"), QStringLiteral("Activation MS"),
                               QStringLiteral("Submission MS"), QStringLiteral("Total Dispatch MS"),
                               QStringLiteral("Result"), QStringLiteral("Failure Stage")}));
    Sheet& notes = exported.createSheet(QStringLiteral("Notes"));

    if (const Sheet* traffic = source.sheet(QStringLiteral("Traffic")); traffic && traffic->rowCount() >= 1) {
        const QList<QList<CellValue>> rows = traffic->rows();
        const HeadingMap columns =
            HeadingMap::fromRow(rows[0], HeadingMap::Match::Exact, HeadingMap::Duplicates::LastWins);
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QList<CellValue>& row = rows[i];
            for (const QString& test : {QStringLiteral("Test 1"), QStringLiteral("Test 2")}) {
                const QString dispatch = columns.text(row, test + QStringLiteral(" Dispatch"));
                const QString firstMs = columns.text(row, test + QStringLiteral(" First Response MS"));
                const QString completeMs = columns.text(row, test + QStringLiteral(" Complete MS"));
                if (dispatch.isEmpty() && firstMs.isEmpty() && completeMs.isEmpty())
                    continue;
                responses.appendRow(
                    {CellValue::text(columns.text(row, QStringLiteral("Run ID"))),
                     CellValue::text(columns.text(row, QStringLiteral("Cycle ID"))),
                     CellValue::text(columns.text(row, QStringLiteral("Provider"))), CellValue::text(test),
                     CellValue::text(dispatch),
                     CellValue::text(columns.text(row, test + QStringLiteral(" Response Start"))),
                     CellValue::text(columns.text(row, test + QStringLiteral(" Response Complete"))),
                     wholeCell(firstMs), wholeCell(completeMs),
                     CellValue::text(columns.text(row, QStringLiteral("Outcome"))),
                     CellValue::text(columns.text(row, QStringLiteral("Error / Missing Reason")))});
            }
        }
    }

    if (const Sheet* dispatch = source.sheet(QStringLiteral("Dispatch Traffic"));
        dispatch && dispatch->rowCount() >= 1) {
        const QList<QList<CellValue>> rows = dispatch->rows();
        const HeadingMap columns =
            HeadingMap::fromRow(rows[0], HeadingMap::Match::Exact, HeadingMap::Duplicates::LastWins);
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QList<CellValue>& row = rows[i];
            const auto text = [&](const char* heading) {
                return columns.text(row, QString::fromLatin1(heading));
            };
            if (text("Provider").isEmpty())
                continue;
            elapsed.appendRow({CellValue::text(text("DateTime")), CellValue::text(text("Provider")),
                               CellValue::text(text("Source")), CellValue::text(text("Primary AI")),
                               wholeCell(text("Prompt Characters")), wholeCell(text("Activation MS")),
                               wholeCell(text("Submission MS")), wholeCell(text("Total Dispatch MS")),
                               CellValue::text(text("Result")), CellValue::text(text("Failure Stage"))});
        }
    }

    notes.appendRow(textRow({QStringLiteral("Item"), QStringLiteral("Explanation")}));
    notes.appendRow(
        textRow({QStringLiteral("AI response time"),
                 QStringLiteral("Measured wall-clock time from verified dispatch to a verified response "
                                "event. Missing measurements remain blank.")}));
    notes.appendRow(
        textRow({QStringLiteral("VexaAI/PC elapsed time"),
                 QStringLiteral("Local wall-clock time used to activate an AI window and paste/submit "
                                "the prompt.")}));
    notes.appendRow(
        textRow({QStringLiteral("Provider CPU time"),
                 QStringLiteral("Not available. AI providers do not expose their private server CPU "
                                "usage to VexaAI.")}));
    notes.appendRow(
        textRow({QStringLiteral("Collection logic"),
                 QStringLiteral("This export uses existing Traffic data only. It does not run a test or "
                                "change sending and timing logic.")}));

    const QString exportPath = exportPathFor(path);
    writeFileAtomically(exportPath, encodedWorkbook(exported, kEncodeFailedMessage));
    return exportPath;
}

}  // namespace vexa::app
