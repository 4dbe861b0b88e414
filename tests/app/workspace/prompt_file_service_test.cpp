#include "app/workspace/prompt_file_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <stdexcept>

using namespace vexa::app;
using vexa::office::CellValue;

namespace vexa::app {
static void PrintTo(const PromptTemplate& p, std::ostream* os) {
    *os << "{" << p.name.toStdString() << " | " << p.description.toStdString() << " | "
        << p.text.toStdString() << "}";
}
}  // namespace vexa::app

namespace {

QString fixture(const QString& name) {
    return vexa::test::sourceDir() + QStringLiteral("/tests/app/workspace/fixtures/prompts/") + name;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class PromptFileServiceTest : public ::testing::Test {
protected:
    PromptFileServiceTest() { AppPreferences::resetForTesting(); }
    ~PromptFileServiceTest() override { AppPreferences::resetForTesting(); }

    QString selectProject() {
        const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
        VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
        return project;
    }

    vexa::test::TestHome home;
    PromptFileService service;
};

TEST_F(PromptFileServiceTest, SlotsAreKeptPerProjectWhateverTheCaseOfItsPath) {
    const QString project = QStringLiteral("/Work/Alpha");
    EXPECT_EQ(service.paths(project), (QList<std::optional<QString>>{{}, {}, {}, {}}));

    service.setPath(project, 1, QStringLiteral("  /p.xlsx  "));
    service.setPath(project, 4, QStringLiteral("/q.xlsx"));
    EXPECT_EQ(AppPreferences::instance().getString(QStringLiteral("promptFile./work/alpha.1")),
              QStringLiteral("/p.xlsx"));
    AppPreferences::resetForTesting();  // read back from the file, not the process's view
    EXPECT_EQ(service.paths(QStringLiteral("/work/ALPHA")),
              (QList<std::optional<QString>>{QStringLiteral("/p.xlsx"), {}, {}, QStringLiteral("/q.xlsx")}));
    EXPECT_EQ(service.paths(QStringLiteral("/Work/Beta")), (QList<std::optional<QString>>{{}, {}, {}, {}}));

    service.setPath(project, 1, QStringLiteral("   "));
    service.setPath(project, 4, std::nullopt);
    EXPECT_FALSE(AppPreferences::instance().containsKey(QStringLiteral("promptFile./work/alpha.1")));
    EXPECT_FALSE(AppPreferences::instance().containsKey(QStringLiteral("promptFile./work/alpha.4")));

    // A blank value written by someone else reads as an empty slot.
    AppPreferences::instance().setString(QStringLiteral("promptFile./work/alpha.2"), QStringLiteral("  "));
    EXPECT_EQ(service.paths(project), (QList<std::optional<QString>>{{}, {}, {}, {}}));

    EXPECT_THROW(service.setPath(project, 0, QStringLiteral("/p.xlsx")), std::out_of_range);
    EXPECT_THROW(service.setPath(project, 5, QStringLiteral("/p.xlsx")), std::out_of_range);
}

TEST_F(PromptFileServiceTest, StandardFileNeedsAProject) {
    try {
        service.ensureStandardFile();
        FAIL() << "no error";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No VexaAI project has been selected."));
    }
}

TEST_F(PromptFileServiceTest, StandardFileIsCreatedOnceWithTheSixPrompts) {
    const QString project = selectProject();
    const QString file = service.ensureStandardFile();
    EXPECT_EQ(file, QDir(project).filePath(QStringLiteral("VexaAI/PromptGeneral.xlsx")));

    const auto workbook = vexa::office::Workbook::openFile(file);
    EXPECT_EQ(workbook.sheetNames(), QStringList{QStringLiteral("Prompts")});
    const auto rows = workbook.sheet(QStringLiteral("Prompts"))->rows();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0], (QList<CellValue>{CellValue::text(QStringLiteral("Prompt Name")),
                                         CellValue::text(QStringLiteral("Description (Optional)")),
                                         CellValue::text(QStringLiteral("Prompt Text"))}));
    for (const auto& row : rows)
        for (const auto& cell : row)
            EXPECT_TRUE(cell.isEmpty() || cell.kind() == CellValue::Kind::Text);
    const QList<PromptTemplate> prompts = service.read(file);
    EXPECT_EQ(prompts, PromptFileService::standardPrompts());
    ASSERT_EQ(prompts.size(), 6);
    EXPECT_EQ(prompts[0].name, QStringLiteral("Describe an Image"));
    EXPECT_EQ(prompts[5].name, QStringLiteral("Request Summary"));

    // An existing file is the user's: returned unread and unchanged, whatever it holds.
    writeBytes(file, "edited by the user");
    EXPECT_EQ(service.ensureStandardFile(), file);
    EXPECT_EQ(fileBytes(file), QByteArray("edited by the user"));
}

TEST_F(PromptFileServiceTest, OlderStandardFileIsMovedInUnchanged) {
    const QString project = selectProject();
    const QString legacy = QDir(project).filePath(QStringLiteral("VexaAI_Standard_Prompts.xlsx"));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("no_prompts_sheet.xlsx")), legacy));

    const QString file = service.ensureStandardFile();
    EXPECT_EQ(file, QDir(project).filePath(QStringLiteral("VexaAI/PromptGeneral.xlsx")));
    EXPECT_FALSE(QFile::exists(legacy));
    EXPECT_EQ(fileBytes(file), fileBytes(fixture(QStringLiteral("no_prompts_sheet.xlsx"))));
}

TEST_F(PromptFileServiceTest, ReadingAMissingOrBrokenFileSaysWhy) {
    const QString missing = QDir(home.path()).filePath(QStringLiteral("none.xlsx"));
    for (const QString& path : {missing, home.path()}) {
        try {
            service.read(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Prompt file was not found: ") + path);
        }
    }
    const QString notAWorkbook = QDir(home.path()).filePath(QStringLiteral("notes.xlsx"));
    writeBytes(notAWorkbook, "just text");
    EXPECT_THROW(service.read(notAWorkbook), vexa::office::WorkbookError);
    EXPECT_EQ(fileBytes(notAWorkbook), QByteArray("just text"));
}

// Workbooks made by openpyxl (tools/fixtures/make_prompt_fixtures.py).
TEST_F(PromptFileServiceTest, ReadsWorkbooksMadeByOtherPrograms) {
    const struct {
        const char* file;
        QList<PromptTemplate> expected;
    } cases[] = {
        // "Notes" comes first; the prompts are read from "Prompts". Values are trimmed, numbers
        // read as their text, rows without a name or a text are left out.
        {"other_sheet_first.xlsx",
         {{QStringLiteral("Padded"), QStringLiteral("spaced description"),
           QStringLiteral("Text with blanks around it.")},
          {QStringLiteral("Integer description"), QStringLiteral("42"),
           QStringLiteral("Description is a whole number.")},
          {QStringLiteral("Decimal description"), QStringLiteral("2.5"),
           QStringLiteral("Description is a decimal number.")},
          {QStringLiteral("Number text"), QString(), QStringLiteral("7")},
          {QStringLiteral("Last"), QString(), QStringLiteral("Line one\nLine two")}}},
        // No sheet "Prompts": the first sheet.
        {"no_prompts_sheet.xlsx",
         {{QStringLiteral("From first sheet"), QString(), QStringLiteral("Read from the first sheet.")}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service.read(fixture(QString::fromLatin1(c.file))), c.expected) << c.file;
}

TEST_F(PromptFileServiceTest, OpenpyxlReadsTheStandardFile) {
    const char* const script = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Prompts"]
rows = [[[type(v).__name__, v] for v in row] for row in ws.iter_rows(values_only=True)]
print(json.dumps({"sheets": wb.sheetnames, "columns": ws.max_column, "rows": rows}))
)py";
    selectProject();
    const QString file = service.ensureStandardFile();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

    EXPECT_EQ(json[QStringLiteral("sheets")].toVariant().toStringList(),
              QStringList{QStringLiteral("Prompts")});
    EXPECT_EQ(json[QStringLiteral("columns")].toInt(), 3);
    const QJsonArray rows = json[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 7);
    const auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
    EXPECT_EQ(cell(0, 0), (QJsonArray{QStringLiteral("str"), QStringLiteral("Prompt Name")}));
    EXPECT_EQ(cell(0, 1), (QJsonArray{QStringLiteral("str"), QStringLiteral("Description (Optional)")}));
    EXPECT_EQ(cell(0, 2), (QJsonArray{QStringLiteral("str"), QStringLiteral("Prompt Text")}));
    const QList<PromptTemplate> standard = PromptFileService::standardPrompts();
    for (int i = 0; i < standard.size(); ++i) {
        EXPECT_EQ(cell(i + 1, 0), (QJsonArray{QStringLiteral("str"), standard[i].name}));
        EXPECT_EQ(cell(i + 1, 2), (QJsonArray{QStringLiteral("str"), standard[i].text}));
        // An empty description is an empty cell.
        EXPECT_EQ(cell(i + 1, 1), standard[i].description.isEmpty()
                                      ? (QJsonArray{QStringLiteral("NoneType"), QJsonValue()})
                                      : (QJsonArray{QStringLiteral("str"), standard[i].description}));
    }
}

}  // namespace
