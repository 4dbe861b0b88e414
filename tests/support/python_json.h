#pragma once

// The system python (/usr/bin/python3, with Debian's python3-* modules) as an independent
// reader of the files we write: a script prints one JSON object, the test compares it.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::test {

// Runs `script` with `args` and returns the JSON object it printed. Adds a failure naming
// `what` when python fails or prints no object.
inline std::optional<QJsonObject> runPythonForJson(const QString& script, const QStringList& args,
                                                   const QString& what) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        ADD_FAILURE() << what.toStdString() << ": " << python.readAllStandardError().toStdString();
        return std::nullopt;
    }
    const QJsonDocument json = QJsonDocument::fromJson(python.readAllStandardOutput());
    if (!json.isObject()) {
        ADD_FAILURE() << what.toStdString() << ": python printed no JSON object";
        return std::nullopt;
    }
    return json.object();
}

// True when the system python can import `modules` (for example "openpyxl" or "docx, openpyxl").
inline bool pythonCanImport(const QString& modules) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import ") + modules});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace vexa::test
