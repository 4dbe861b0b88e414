#pragma once

#include "app/kit/service_error.h"
#include "office/xlsx_workbook.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

using office::CellValue;
using WorkbookRow = QList<CellValue>;

// "yes", "true", "1" and "y", trimmed, in any case.
bool isYesValue(const QString& text);

// A cell of a row as text: empty when the row is too short or the cell is empty.
QString cellText(const WorkbookRow& row, int column);

// A row of text cells, one for each text.
WorkbookRow textRow(const QStringList& texts);

// A new workbook whose only sheet is `name`, with `headings` as its first row when there are any.
office::Workbook workbookWithSheet(const QString& name, const QStringList& headings = {});

// The bytes of a new workbook whose only sheet is `name`, with `headings` and then `rows` of text. Throws
// FileSystemError ("Could not encode <fileName>.") when it cannot be encoded.
QByteArray encodedTextSheet(const QString& name, const QStringList& headings, const QList<QStringList>& rows,
                            const QString& fileName);

// The rows under the headings of the first sheet of `names` the workbook has, else of its first
// sheet, with the empty rows left out; none when it has no sheet.
std::optional<QList<WorkbookRow>> rowsUnderHeadings(const office::Workbook& workbook,
                                                    const QStringList& names);

// Finds columns by their heading text.
class HeadingMap {
public:
    enum class Match { Exact, Trimmed };
    enum class Duplicates { FirstWins, LastWins };

    HeadingMap() = default;
    // Empty headings are ignored.
    static HeadingMap fromRow(const WorkbookRow& headings, Match match, Duplicates duplicates);

    // -1 when the heading is absent.
    int column(const QString& heading) const;
    bool contains(const QString& heading) const { return column(heading) >= 0; }
    // The cell under `heading`; empty when the heading is missing or the row too short.
    QString text(const WorkbookRow& row, const QString& heading) const;

private:
    Match m_match = Match::Exact;
    QHash<QString, int> m_columns;
};

// A text cell of the time in a store's own form (`text`); empty when there is no valid time.
CellValue timeCell(const std::optional<QDateTime>& time, QString (*text)(const QDateTime&));

// The workbook's bytes to write; `Error` (a StateError unless the store says) with `failedMessage`
// when encoding gives none.
template <typename Error = StateError>
QByteArray encodedWorkbook(const office::Workbook& workbook, const QString& failedMessage) {
    QByteArray bytes = workbook.encode();
    if (bytes.isEmpty())
        throw Error(failedMessage);
    return bytes;
}

}  // namespace vexa::app
