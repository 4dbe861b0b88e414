#include "app/providers/my_ai_profile_store.h"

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

namespace vexa::app {
static void PrintTo(const MyAiProfile& p, std::ostream* os) {
    *os << "{" << p.slot << " | " << p.aiName.toStdString() << " | " << p.company.toStdString() << " | "
        << p.recommendedUrl.toStdString() << " | " << p.userUrl.toStdString() << " | "
        << p.companyHomepage.toStdString() << " | " << p.associatedPrimaryAi.toStdString() << " | "
        << p.selected << "}";
}
}  // namespace vexa::app

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

MyAiProfile profile(int slot, const char* name, const char* company, const char* recommended,
                    const char* user, const char* homepage, const char* primary = "ChatGPT",
                    bool selected = true) {
    return MyAiProfile{slot,
                       QString::fromUtf8(name),
                       QString::fromUtf8(company),
                       QString::fromUtf8(recommended),
                       QString::fromUtf8(user),
                       QString::fromUtf8(homepage),
                       QString::fromUtf8(primary),
                       selected};
}

class MyAiProfileStoreTest : public ::testing::Test {
protected:
    MyAiProfileStoreTest() { AppPreferences::resetForTesting(); }
    ~MyAiProfileStoreTest() override { AppPreferences::resetForTesting(); }

    void selectProject() {
        project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
        VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    }
    QString workbookPath() const { return QDir(project).filePath(QStringLiteral("My_AI.xlsx")); }

    vexa::test::TestHome home;
    QString project;
    MyAiProfileStore store;
};

TEST_F(MyAiProfileStoreTest, DerivedValuesOfAProfile) {
    const QList<MyAiProfile> empty = MyAiProfile::emptySlots();
    ASSERT_EQ(empty.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(empty[i], profile(i + 1, "", "", "", "", ""));
        EXPECT_EQ(empty[i].displayName(), QStringLiteral("My AI %1").arg(i + 1));
        EXPECT_FALSE(empty[i].isConfigured());
    }

    const struct {
        MyAiProfile p;
        const char* effectiveUrl;
        bool configured;
        const char* displayName;
    } cases[] = {
        {profile(1, " Kimi ", "", " https://rec.example/ ", "   ", ""), "https://rec.example/", true, "Kimi"},
        {profile(2, "Kimi", "", "https://rec.example/", " https://mine.example/ ", ""),
         "https://mine.example/", true, "Kimi"},
        {profile(3, "   ", "", "https://rec.example/", "", ""), "https://rec.example/", false, "My AI 3"},
        {profile(4, "Kimi", "", "", "  ", ""), "", false, "My AI 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.p.effectiveUrl(), QString::fromUtf8(c.effectiveUrl)) << c.p.slot;
        EXPECT_EQ(c.p.isConfigured(), c.configured) << c.p.slot;
        EXPECT_EQ(c.p.displayName(), QString::fromUtf8(c.displayName)) << c.p.slot;
    }
}

TEST_F(MyAiProfileStoreTest, WithoutProjectOrFileTheSlotsAreEmpty) {
    EXPECT_EQ(store.readAll(), MyAiProfile::emptySlots());
    EXPECT_EQ(store.file(), std::nullopt);
    store.save(profile(1, "Kimi", "", "", "https://www.kimi.com/", ""));  // does nothing

    selectProject();
    QDir(project).removeRecursively();
    EXPECT_EQ(store.readAll(), MyAiProfile::emptySlots());
    EXPECT_TRUE(QFileInfo(project).isDir());  // every use recreates the project folder
    EXPECT_FALSE(QFileInfo::exists(workbookPath()));
}

TEST_F(MyAiProfileStoreTest, HandEditedWorkbookReadsByHeading) {
    selectProject();
    writeBytes(workbookPath(),
               fileBytes(vexa::test::sourceDir() +
                         QStringLiteral("/tests/app/providers/fixtures/providers/hand_edited_my_ai.xlsx")));
    EXPECT_EQ(store.readAll(),
              (QList<MyAiProfile>{
                  profile(1, "Perplexity", "Perplexity", "https://www.perplexity.ai/", "",
                          "https://www.perplexity.ai/", "Claude", true),
                  // The later row for slot 2 wins; a blank Selected is true.
                  profile(2, "Later", "", "https://later.example/", "", "", "Gemini", true),
                  // "yes" is not "true"; a blank primary AI is ChatGPT.
                  profile(3, "Kimi", "Moonshot AI", "", "https://www.kimi.com/", "", "ChatGPT", false),
                  // A boolean FALSE cell.
                  profile(4, "Mistral", "", "https://chat.mistral.ai/chat", "", "", "ChatGPT", false),
              }));
}

TEST_F(MyAiProfileStoreTest, SaveWritesAllFourSlotsAndOpenpyxlReadsThem) {
    selectProject();
    store.save(profile(3, " Kimi ", "Moonshot AI", "https://www.kimi.com/", "", "https://www.moonshot.ai/",
                       "Claude", false));
    QList<MyAiProfile> expected = MyAiProfile::emptySlots();
    expected[2] = profile(3, "Kimi", "Moonshot AI", "https://www.kimi.com/", "", "https://www.moonshot.ai/",
                          "Claude", false);
    EXPECT_EQ(store.readAll(), expected);

    const char* const script = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["My AI Workspaces"]
rows = [[[type(v).__name__, v] for v in row] for row in ws.iter_rows(values_only=True)]
print(json.dumps({"sheets": wb.sheetnames, "rows": rows}))
)py";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), workbookPath()});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(json[QStringLiteral("sheets")].toVariant().toStringList(),
              QStringList{QStringLiteral("My AI Workspaces")});
    const QJsonArray rows = json[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 5);
    const auto str = [](const char* text) {
        return QJsonArray{QStringLiteral("str"), QString::fromUtf8(text)};
    };
    const QJsonArray none{QStringLiteral("NoneType"), QJsonValue()};
    const auto integer = [](int v) { return QJsonArray{QStringLiteral("int"), v}; };
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{str("Slot"), str("AI Name"), str("Company"),
                                             str("Recommended URL"), str("User URL"), str("Company Homepage"),
                                             str("Associated Primary AI"), str("Selected")}));
    // Texts exactly as held, untrimmed.
    EXPECT_EQ(rows[3].toArray(),
              (QJsonArray{integer(3), str(" Kimi "), str("Moonshot AI"), str("https://www.kimi.com/"), none,
                          str("https://www.moonshot.ai/"), str("Claude"), str("false")}));
    for (int slot : {1, 2, 4}) {
        EXPECT_EQ(rows[slot].toArray(),
                  (QJsonArray{integer(slot), none, none, none, none, none, str("ChatGPT"), str("true")}))
            << slot;
    }
}

TEST_F(MyAiProfileStoreTest, WriteAllTakesTheFirstProfileOfEachSlot) {
    selectProject();
    store.writeAll({profile(2, "First", "", "", "https://a.example/", ""),
                    profile(2, "Second", "", "", "https://b.example/", ""),
                    profile(7, "Outside", "", "", "https://c.example/", "")});
    QList<MyAiProfile> expected = MyAiProfile::emptySlots();
    expected[1] = profile(2, "First", "", "", "https://a.example/", "");
    EXPECT_EQ(store.readAll(), expected);

    EXPECT_THROW(store.save(profile(0, "Zero", "", "", "", "")), std::out_of_range);
    EXPECT_THROW(store.save(profile(5, "Five", "", "", "", "")), std::out_of_range);
}

// A damaged file, or a workbook of the user's own that merely shares the name, reads as empty
// slots: a save would replace it with them, so it is refused with the reason and the file stays.
TEST_F(MyAiProfileStoreTest, DamagedOrForeignFileReadsEmptyAndIsNeverWrittenOver) {
    selectProject();
    auto foreign = vexa::office::Workbook::create();
    foreign.sheetAt(0)->appendRow({vexa::office::CellValue::text(QStringLiteral("my data"))});
    const QString foreignPath = QDir(project).filePath(QStringLiteral("foreign.xlsx"));
    foreign.saveFile(foreignPath);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {{"damaged", QByteArray("not a workbook at all")}, {"foreign", fileBytes(foreignPath)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(workbookPath(), c.bytes);
        EXPECT_EQ(store.readAll(), MyAiProfile::emptySlots());
        try {
            store.save(profile(1, "Grok", "xAI", "https://grok.com/", "", "https://x.ai/"));
            ADD_FAILURE() << "a file the store cannot read was written over";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.message(), MyAiProfileStore::kNotWrittenMessage);
        }
        EXPECT_EQ(fileBytes(workbookPath()), c.bytes);
        EXPECT_FALSE(QFileInfo::exists(QDir(project).filePath(QStringLiteral("My_AI_Backup1.xlsx"))));
    }

    // Replaced by the user, it is saved again, and our own workbook is replaced without a copy.
    QFile::remove(workbookPath());
    store.save(profile(2, "Qwen", "", "", "https://chat.qwen.ai/", ""));
    store.save(profile(3, "Kimi", "", "", "https://www.kimi.com/", ""));
    EXPECT_FALSE(QFileInfo::exists(QDir(project).filePath(QStringLiteral("My_AI_Backup1.xlsx"))));
    EXPECT_EQ(store.readAll().at(1).aiName, QStringLiteral("Qwen"));
}

}  // namespace
