#pragma once

// The independent reader of our workbooks: the system python with openpyxl (Debian package
// python3-openpyxl).
#include "tests/support/python_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::test {

namespace detail {
// Defines dump(path): every sheet of an xlsx file as openpyxl reads it.
inline const QString kOpenpyxlDump = QStringLiteral(R"(
import json, sys, openpyxl
def dump(path):
    wb = openpyxl.load_workbook(path)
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
    return out
)");
}  // namespace detail

// Every sheet of an xlsx file as openpyxl reads it: {"sheets": [names], "<name>": [[cell]]},
// where a cell is null, {"s": text}, {"i": whole number}, {"f": number} or {"b": truth value}.
// Adds a failure when the file cannot be read.
inline std::optional<QJsonObject> readWithOpenpyxl(const QString& path) {
    return runPythonForJson(detail::kOpenpyxlDump +
                                QStringLiteral("sys.stdout.write(json.dumps(dump(sys.argv[1])))\n"),
                            {path}, QStringLiteral("openpyxl could not read ") + path);
}

// Several xlsx files in one run of python: {"<path>": what readWithOpenpyxl gives, or
// {"error": why} for a file openpyxl cannot open}.
inline std::optional<QJsonObject> readWorkbooksWithOpenpyxl(const QStringList& paths) {
    return runPythonForJson(detail::kOpenpyxlDump + QStringLiteral(R"(
out = {}
for path in sys.argv[1:]:
    try: out[path] = dump(path)
    except Exception as e: out[path] = {"error": repr(e)}
sys.stdout.write(json.dumps(out))
)"),
                            paths, QStringLiteral("openpyxl"));
}

inline bool haveOpenpyxl() { return pythonCanImport(QStringLiteral("openpyxl")); }

}  // namespace vexa::test
