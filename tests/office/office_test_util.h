#pragma once

// Shared by the office tests: readable failure output, hand-made packages and the python
// reader used for interoperability.

#include "office/xlsx_workbook.h"
#include "office/zip_package.h"
#include "tests/support/qt_test_helpers.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

inline void PrintTo(const QByteArray& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vexa::office {
inline void PrintTo(const CellValue& v, std::ostream* os) {
    static const char* const kinds[] = {"Empty", "Text", "Number", "Bool"};
    *os << kinds[int(v.kind())] << '(' << v.toText().toStdString() << ')';
}
}  // namespace vexa::office

namespace vexa::office::test {

inline QByteArray xmlPart(const char* body) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + body;
}

// A workbook package written by hand, as other producers lay theirs out. `sheets` are
// (name, worksheet XML); their parts go to xl/worksheets/sheetN.xml.
inline QByteArray handMadeWorkbook(const QList<QPair<QString, QByteArray>>& sheets,
                                   const QByteArray& sharedStrings = {}) {
    QByteArray types = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    QByteArray list;
    QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QList<QPair<QString, QByteArray>> parts;
    for (int i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        list +=
            "<sheet name=\"" + sheets[i].first.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        types +=
            "<Override PartName=\"/xl/worksheets/sheet" + n +
            ".xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        parts.append(
            {QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), xmlPart(sheets[i].second.constData())});
    }
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rIdS\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>";
        types +=
            "<Override PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        parts.append({QStringLiteral("xl/sharedStrings.xml"), xmlPart(sharedStrings.constData())});
    }
    types += "</Types>";
    rels += "</Relationships>";
    parts.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"), xmlPart(rels.constData())});
    parts.prepend(
        {QStringLiteral("xl/workbook.xml"),
         xmlPart(("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
                  list + "</sheets></workbook>")
                     .constData())});
    parts.prepend(
        {QStringLiteral("_rels/.rels"),
         xmlPart("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")});
    parts.prepend({QStringLiteral("[Content_Types].xml"), xmlPart(types.constData())});
    return writeZipPackage(parts);
}

// One worksheet document around the given sheetData content.
inline QByteArray worksheet(const QByteArray& sheetData) {
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           sheetData + "</sheetData></worksheet>";
}

inline QString cellText(const Sheet& sheet, int column, int row) { return sheet.cell(column, row).toText(); }

// The system python with openpyxl (the Debian package), as an independent reader and writer.
inline const QString kPython = QStringLiteral("/usr/bin/python3");

inline bool haveOpenpyxl() {
    static const bool available = [] {
        QProcess p;
        p.start(kPython, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return available;
}

// Runs a python script with arguments; its standard output, or nullopt (with the error printed).
inline std::optional<QByteArray> runPython(const QString& script, const QStringList& args = {}) {
    QProcess p;
    p.start(kPython, QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fprintf(stderr, "python failed: %s\n", p.readAllStandardError().constData());
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

}  // namespace vexa::office::test
