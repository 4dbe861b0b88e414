#pragma once

// The independent reader of our documents: the system python with python-docx (Debian package
// python3-docx).
#include "tests/support/python_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::test {

// The body paragraphs of several docx files as python-docx reads them, in one run of python:
// {"<path>": {"paragraphs": [text]}}, or {"<path>": {"error": why}} for a file it cannot open.
inline std::optional<QJsonObject> readDocumentsWithPythonDocx(const QStringList& paths) {
    static const QString script = QStringLiteral(R"(
import json, sys, docx
out = {}
for path in sys.argv[1:]:
    try: out[path] = {"paragraphs": [p.text for p in docx.Document(path).paragraphs]}
    except Exception as e: out[path] = {"error": repr(e)}
sys.stdout.write(json.dumps(out))
)");
    return runPythonForJson(script, paths, QStringLiteral("python-docx"));
}

inline bool havePythonDocx() { return pythonCanImport(QStringLiteral("docx")); }

}  // namespace vexa::test
