#pragma once

// Shared pieces of the traffic workbook tests: a project in a temporary home, a manual clock
// and the independent reader.

#include "app/kit/app_preferences.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "tests/app/support/recording_shell.h"
#include "tests/support/openpyxl_reader.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <optional>

namespace vexa::test {

inline QByteArray fileBytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytesTo(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The rows of a sheet as texts (trailing empty cells dropped).
inline QList<QStringList> sheetTexts(const office::Workbook& workbook, const QString& name) {
    QList<QStringList> out;
    const office::Sheet* sheet = workbook.sheet(name);
    if (!sheet)
        return out;
    for (const auto& row : sheet->rows()) {
        QStringList texts;
        for (const auto& cell : row)
            texts.append(cell.toText());
        while (!texts.isEmpty() && texts.last().isEmpty())
            texts.removeLast();
        out.append(texts);
    }
    return out;
}

// A project "Alpha" in a temporary home, a manual clock on Wednesday 7 January 2026 14:30:05.250
// and a repository that opens files through a recording shell.
class TrafficFixture : public ::testing::Test {
protected:
    TrafficFixture() {
        app::AppPreferences::resetForTesting();
        app::VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    }
    ~TrafficFixture() override { app::AppPreferences::resetForTesting(); }

    QString trafficFolder() const { return project + QStringLiteral("/VexaAI/Traffic"); }
    QString
    workbookPath(const QString& name = QStringLiteral("VexaAI_Traffic_20260107_to_20260113.xlsx")) const {
        return trafficFolder() + QLatin1Char('/') + name;
    }
    static QDateTime at(int day, int h, int m, int s, int ms = 0) {
        return QDateTime(QDate(2026, 1, day), QTime(h, m, s, ms), Qt::LocalTime);
    }

    TestHome home;
    QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    platform::ManualClock clock{at(7, 14, 30, 5, 250)};
    RecordingShell shell;
    app::TrafficRepository repository{clock, &shell};
};

}  // namespace vexa::test
