#pragma once

// The independent reader of our workbooks: the system python with openpyxl (Debian package
// python3-openpyxl).
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <optional>

namespace vexa::test {

// Every sheet of an xlsx file as openpyxl reads it: {"sheets": [names], "<name>": [[cell]]},
// where a cell is null, {"s": text}, {"i": whole number}, {"f": number} or {"b": truth value}.
// Adds a failure when the file cannot be read.
inline std::optional<QJsonObject> readWithOpenpyxl(const QString& path) {
    static const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for ws in wb.worksheets:
    rows = []
    for row in ws.iter_rows(values_only=True):
        cells = []
        for v in row:
            if v is None: cells.append(None)
            elif isinstance(v, bool): cells.append({"b": v})
            elif isinstance(v, int): cells.append({"i": v})
            elif isinstance(v, float): cells.append({"f": v})
            else: cells.append({"s": str(v)})
        while cells and cells[-1] is None: cells.pop()
        rows.append(cells)
    out[ws.title] = rows
sys.stdout.write(json.dumps(out))
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": "
                      << python.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

inline bool haveOpenpyxl() {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace vexa::test
