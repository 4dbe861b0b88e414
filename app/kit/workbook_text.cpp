#include "app/kit/workbook_text.h"

#include "app/kit/service_error.h"

namespace vexa::app {

WorkbookRow textRow(const QStringList& texts) {
    WorkbookRow row;
    row.reserve(texts.size());
    for (const QString& text : texts)
        row.append(CellValue::text(text));
    return row;
}

office::Workbook workbookWithSheet(const QString& name, const QStringList& headings) {
    office::Workbook workbook = office::Workbook::create();
    const QString defaultSheet = workbook.sheetNames().value(0);
    office::Sheet& sheet = workbook.createSheet(name);
    if (!defaultSheet.isEmpty() && defaultSheet.compare(name, Qt::CaseInsensitive) != 0)
        workbook.deleteSheet(defaultSheet);
    if (!headings.isEmpty())
        sheet.appendRow(textRow(headings));
    return workbook;
}

QByteArray encodedTextSheet(const QString& name, const QStringList& headings, const QList<QStringList>& rows,
                            const QString& fileName) {
    office::Workbook workbook = workbookWithSheet(name, headings);
    office::Sheet& sheet = *workbook.sheet(name);
    for (const QStringList& row : rows)
        sheet.appendRow(textRow(row));
    return encodedWorkbook<FileSystemError>(workbook, QStringLiteral("Could not encode %1.").arg(fileName));
}

bool isYesValue(const QString& text) {
    const QString v = text.trimmed().toLower();
    return v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("1") ||
           v == QLatin1String("y");
}

std::optional<QList<WorkbookRow>> rowsUnderHeadings(const office::Workbook& workbook,
                                                    const QStringList& names) {
    const office::Sheet* sheet = nullptr;
    for (const QString& name : names)
        if (!sheet)
            sheet = workbook.sheet(name);
    if (!sheet)
        sheet = workbook.sheetAt(0);
    if (!sheet)
        return std::nullopt;
    QList<WorkbookRow> rows = sheet->rows();
    if (!rows.isEmpty())
        rows.removeFirst();
    rows.removeIf([](const WorkbookRow& row) { return row.isEmpty(); });
    return rows;
}

QString cellText(const WorkbookRow& row, int column) {
    if (column < 0 || column >= row.size())
        return {};
    return row.at(column).toText();
}

HeadingMap HeadingMap::fromRow(const WorkbookRow& headings, Match match, Duplicates duplicates) {
    HeadingMap map;
    map.m_match = match;
    for (int c = 0; c < headings.size(); ++c) {
        QString heading = headings.at(c).toText();
        if (match == Match::Trimmed)
            heading = heading.trimmed();
        if (heading.isEmpty())
            continue;
        if (duplicates == Duplicates::FirstWins && map.m_columns.contains(heading))
            continue;
        map.m_columns.insert(heading, c);
    }
    return map;
}

int HeadingMap::column(const QString& heading) const {
    return m_columns.value(m_match == Match::Trimmed ? heading.trimmed() : heading, -1);
}

QString HeadingMap::text(const WorkbookRow& row, const QString& heading) const {
    return cellText(row, column(heading));
}

CellValue timeCell(const std::optional<QDateTime>& time, QString (*text)(const QDateTime&)) {
    return time && time->isValid() ? CellValue::text(text(*time)) : CellValue::empty();
}

}  // namespace vexa::app
