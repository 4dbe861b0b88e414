#include "app/providers/ai_provider_store.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/shared_file.h"
#include "tests/support/file_work.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace vexa::app;
using vexa::office::CellValue;

namespace vexa::app {
static void PrintTo(const AiProvider& p, std::ostream* os) {
    *os << "{" << p.name.toStdString() << " | " << p.url.toStdString() << " | ["
        << p.titlePatterns.join(QStringLiteral(", ")).toStdString() << "] | " << p.enabled << " | "
        << p.company.toStdString() << " | " << p.duplicateRule.toStdString() << " | " << p.isBuiltIn << "}";
}
}  // namespace vexa::app

namespace {

const QString kChatGpt = QStringLiteral("ChatGPT");
const QString kGemini = QStringLiteral("Gemini");
const QString kClaude = QStringLiteral("Claude");
const QString kSpecialAi = QStringLiteral("Special AI");

QString fixture(const QString& name) {
    return vexa::test::sourceDir() + QStringLiteral("/tests/app/providers/fixtures/providers/") + name;
}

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

AiProvider provider(const QString& name, const QString& url, const QStringList& patterns, bool enabled,
                    const QString& company, const QString& rule = AiProvider::kFirstActive,
                    bool builtIn = false) {
    return AiProvider{name, url, patterns, enabled, company, rule, builtIn};
}

QList<QList<CellValue>> sheetRows(const QString& path, const QString& sheet) {
    const auto workbook = vexa::office::Workbook::openFile(path);
    const auto* s = workbook.sheet(sheet);
    return s ? s->rows() : QList<QList<CellValue>>{};
}

class AiProviderStoreTest : public ::testing::Test {
protected:
    AiProviderStoreTest() { AppPreferences::resetForTesting(); }
    ~AiProviderStoreTest() override {
        // What a test left to be told is not the next one's.
        vexa::platform::takeSharedFileNotices();
        AppPreferences::resetForTesting();
    }

    // The shared files' notices that name `text`.
    static QStringList noticesNaming(const QString& text) {
        return vexa::platform::takeSharedFileNotices().filter(text);
    }

    QString selectProject() {
        project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
        VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
        return project;
    }
    QString workbookPath() const {
        return QDir(project).filePath(QStringLiteral("VexaAI/AI_Providers.xlsx"));
    }
    void saveWorkbook(const vexa::office::Workbook& workbook) const {
        QDir().mkpath(QFileInfo(workbookPath()).absolutePath());
        workbook.saveFile(workbookPath());
    }
    // A project whose provider workbook is the given fixture.
    void selectProjectWith(const QString& fixtureName) {
        selectProject();
        writeBytes(workbookPath(), fileBytes(fixture(fixtureName)));
    }
    static void setPreference(const QString& key, const QString& value) {
        AppPreferences::instance().setString(key, value);
    }
    static bool flag(const QString& key) { return AppPreferences::instance().getBool(key).value_or(false); }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock{QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7, 42))};
    QString project;
    AiProviderStore store{clock};
};

const QString kLegacyJson = QStringLiteral(
    R"([{"name":" Custom ","url":"https://www.custom.example/chat","titlePatterns":["Custom", "  ", 7],)"
    R"("company":null,"duplicateRule":"  "},)"
    R"({"name":"No address","url":"   "}])");

TEST_F(AiProviderStoreTest, BuiltInProvidersAreTheThreePrimaryAis) {
    const QList<AiProvider>& builtIns = AiProvider::builtInProviders();
    ASSERT_EQ(builtIns.size(), 3);
    EXPECT_EQ(builtIns[0], provider(kChatGpt, QStringLiteral("https://chatgpt.com/"), {kChatGpt}, true,
                                    QStringLiteral("OpenAI"), AiProvider::kFirstActive, true));
    EXPECT_EQ(builtIns[1], provider(kGemini, QStringLiteral("https://gemini.google.com/app"),
                                    {kGemini, QStringLiteral("Google Gemini")}, true,
                                    QStringLiteral("Google"), AiProvider::kIgnoreDuplicateTitles, true));
    EXPECT_EQ(builtIns[2], provider(kClaude, QStringLiteral("https://claude.ai/new"), {kClaude}, true,
                                    QStringLiteral("Anthropic"), AiProvider::kFirstActive, true));
    for (const AiProvider& p : builtIns)
        EXPECT_FALSE(p.host().isEmpty()) << p.name.toStdString();
    EXPECT_EQ(AiProviderStore::defaultBuiltInSelection(), (QStringList{kChatGpt, kGemini, kClaude}));
}

TEST_F(AiProviderStoreTest, DisplayCompanyFallsBackToTheHostThenProvider) {
    const struct {
        const char* company;
        const char* url;
        const char* expected;
    } cases[] = {
        {"  Acme  ", "https://www.example.com/", "Acme"},
        {"", "https://www.Example.com/chat", "example.com"},
        {"   ", "https://chat.example.org", "chat.example.org"},
        {"", "http://[::1", "Provider"},  // does not parse
        {"", "not an address", "Provider"},
        {"", "", "Provider"},
    };
    for (const auto& c : cases) {
        AiProvider p;
        p.company = QString::fromUtf8(c.company);
        p.url = QString::fromUtf8(c.url);
        EXPECT_EQ(p.displayCompany(), QString::fromUtf8(c.expected)) << c.url;
    }
}

TEST_F(AiProviderStoreTest, JsonFormReadsLenientlyAndRoundTrips) {
    const AiProvider read = AiProvider::fromJson(QJsonDocument::fromJson(R"({
        "name": "  Perplexity ", "url": " https://www.perplexity.ai/ ", "company": null,
        "titlePatterns": [" Perplexity ", "", "   ", 42, null], "enabled": "false",
        "duplicateRule": "   ", "isBuiltIn": "true"})")
                                                     .object());
    EXPECT_EQ(read, provider(QStringLiteral("Perplexity"), QStringLiteral("https://www.perplexity.ai/"),
                             {QStringLiteral("Perplexity"), QStringLiteral("42")}, true, QString()));

    const AiProvider empty = AiProvider::fromJson(QJsonObject{{QStringLiteral("enabled"), false}});
    EXPECT_EQ(empty, provider(QString(), QString(), {}, false, QString()));

    const AiProvider gemini = AiProvider::builtInProviders().at(1);
    EXPECT_EQ(AiProvider::fromJson(gemini.toJson()), gemini);
}

TEST_F(AiProviderStoreTest, LegacyCustomProvidersNeedANameAndAnAddressAndAWellFormedList) {
    EXPECT_TRUE(AiProviderStore::readLegacyCustom().isEmpty());
    for (const char* bad : {"   ", "not json", R"({"name":"x","url":"https://x.example/"})",
                            R"([{"name":"x","url":"https://x.example/"}, 3])"}) {
        setPreference(AiProviderStore::kLegacyCustomKey, QString::fromUtf8(bad));
        EXPECT_TRUE(AiProviderStore::readLegacyCustom().isEmpty()) << bad;
    }
    setPreference(AiProviderStore::kLegacyCustomKey, kLegacyJson);
    EXPECT_EQ(AiProviderStore::readLegacyCustom(),
              (QList<AiProvider>{
                  provider(QStringLiteral("Custom"), QStringLiteral("https://www.custom.example/chat"),
                           {QStringLiteral("Custom"), QStringLiteral("7")}, true, QString())}));
}

TEST_F(AiProviderStoreTest, WithoutAProjectReadersGiveDefaultsAndWritersWriteNothing) {
    setPreference(AiProviderStore::kLegacyCustomKey, kLegacyJson);
    const QList<AiProvider> providers = store.readAll();
    EXPECT_EQ(providers, AiProvider::builtInProviders() + AiProviderStore::readLegacyCustom());
    EXPECT_EQ(store.readSelectedProviderNames(), AiProviderStore::defaultBuiltInSelection());
    EXPECT_EQ(store.readLastProviderName(), std::nullopt);
    EXPECT_TRUE(store.readAllMemory().isEmpty());
    EXPECT_EQ(store.file(), std::nullopt);

    store.ensureWorkbook();
    store.setLastProviderName(kClaude);
    store.recordMemory(kClaude, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("1"),
                       QStringLiteral("t"), QStringLiteral("5"));
    EXPECT_EQ(store.readMemory(kClaude), std::nullopt);
    EXPECT_FALSE(flag(AiProviderStore::kDefaultAppliedKey));
}

TEST_F(AiProviderStoreTest, ANewProjectGetsTheBuiltInsSelectedWithLegacyProvidersAfterThem) {
    setPreference(AiProviderStore::kLegacyCustomKey, kLegacyJson);
    selectProject();
    ASSERT_EQ(store.file(), workbookPath());

    // Read back from the new workbook: a blank company comes back as the one displayed.
    AiProvider custom = AiProviderStore::readLegacyCustom().value(0);
    custom.company = QStringLiteral("custom.example");
    EXPECT_EQ(store.readAll(), AiProvider::builtInProviders() + QList<AiProvider>{custom});
    EXPECT_TRUE(QFileInfo::exists(workbookPath()));
    EXPECT_TRUE(flag(AiProviderStore::kDefaultAppliedKey));
    EXPECT_EQ(store.readSelectedProviderNames(), (QStringList{kChatGpt, kGemini, kClaude}));
    EXPECT_EQ(store.readLastProviderName(), kChatGpt);
    EXPECT_TRUE(store.readAllMemory().isEmpty());

    const auto rows = sheetRows(workbookPath(), QStringLiteral("Providers"));
    ASSERT_EQ(rows.size(), 5);
    // A blank company is written as the host; the Domain column is the host.
    EXPECT_EQ(rows[4][1].toText(), QStringLiteral("custom.example"));
    EXPECT_EQ(rows[4][5].toText(), QStringLiteral("www.custom.example"));
    EXPECT_EQ(rows[4][3].toText(), QStringLiteral("No"));
    EXPECT_EQ(sheetRows(workbookPath(), QStringLiteral("Memory")).size(), 1);
}

TEST_F(AiProviderStoreTest, HandEditedWorkbookReadsByHeadingWithItsOwnValues) {
    selectProjectWith(QStringLiteral("hand_edited_providers.xlsx"));
    const QByteArray before = fileBytes(workbookPath());

    const QList<AiProvider> expected{
        provider(kChatGpt, QStringLiteral("https://chatgpt.com/"), {kChatGpt}, true,
                 QStringLiteral("OpenAI")),
        provider(kGemini, QStringLiteral("https://gemini.google.com/app"),
                 {kGemini, QStringLiteral("Google Gemini")}, true, QStringLiteral("Google"),
                 AiProvider::kIgnoreDuplicateTitles),
        provider(QStringLiteral("Perplexity"), QStringLiteral("https://www.perplexity.ai/"),
                 {QStringLiteral("Perplexity")}, false, QString()),
        provider(kClaude, QStringLiteral("https://claude.ai/new"), {kClaude}, true,
                 QStringLiteral("Anthropic")),
    };
    EXPECT_EQ(store.readAll(), expected);
    // The later of two "Selected" columns counts: "  TRUE  ", 1 and a boolean TRUE are yes; "yes." is not.
    EXPECT_EQ(store.readSelectedProviderNames(),
              (QStringList{kChatGpt, QStringLiteral("Perplexity"), kClaude}));
    // The blank-named row's Yes is not the last-used mark; "Y" is.
    EXPECT_EQ(store.readLastProviderName(), QStringLiteral("Perplexity"));

    const ProviderMemoryList memory = store.readAllMemory();
    ASSERT_EQ(memory.size(), 2);
    EXPECT_EQ(memory[0].first, kGemini);
    EXPECT_EQ(memory[0].second,
              (ProviderWindowMemory{{QStringLiteral("browser"), QString()},
                                    {QStringLiteral("title"), QStringLiteral("Gemini later")},
                                    {QStringLiteral("updated"), QString()},
                                    {QStringLiteral("successCount"), QStringLiteral("6")},
                                    {QStringLiteral("automationId"), QString()},
                                    {QStringLiteral("windowHandle"), QStringLiteral("777")},
                                    {QStringLiteral("tabIndex"), QStringLiteral("5")}}));
    EXPECT_EQ(memory[1].first, kClaude);
    EXPECT_EQ(store.readMemory(kClaude)->value(QStringLiteral("successCount")), QStringLiteral("7"));
    EXPECT_EQ(store.readMemory(kClaude)->value(QStringLiteral("tabIndex")), QStringLiteral("-1"));
    EXPECT_EQ(store.readMemory(kClaude)->value(QStringLiteral("windowHandle")), QString());
    EXPECT_EQ(store.readMemory(QStringLiteral("claude")), std::nullopt);

    // Reading changed nothing; the one-time repair found no ChatGPT-only selection.
    EXPECT_EQ(fileBytes(workbookPath()), before);
    EXPECT_TRUE(flag(AiProviderStore::kDefaultAppliedKey));
}

// The memory is read on every activation and kept between reads: what is kept follows each change of
// the file, whoever made it.
TEST_F(AiProviderStoreTest, MemoryReadAgainFollowsEveryChangeOfTheFile) {
    selectProjectWith(QStringLiteral("hand_edited_providers.xlsx"));
    const QByteArray handEdited = fileBytes(workbookPath());
    const auto count = [this] {
        return store.readMemory(kClaude)
            .value_or(ProviderWindowMemory{})
            .value(QStringLiteral("successCount"));
    };
    EXPECT_EQ(count(), QStringLiteral("7"));
    EXPECT_EQ(count(), QStringLiteral("7"));

    // Another window records an activation.
    AiProviderStore(clock).recordMemory(kClaude, QString(), QStringLiteral("chromium"), QStringLiteral("2"),
                                        QStringLiteral("Claude"), QStringLiteral("99"));
    EXPECT_EQ(count(), QStringLiteral("8"));
    // The user puts the hand-edited file back.
    writeBytes(workbookPath(), handEdited);
    EXPECT_EQ(count(), QStringLiteral("7"));
    ASSERT_TRUE(QFile::remove(workbookPath()));
    EXPECT_EQ(store.readMemory(kClaude), std::nullopt);
}

TEST_F(AiProviderStoreTest, OlderWorkbookWithoutSelectedColumnSelectsEnabledProviders) {
    // Older versions kept the workbook in the project folder itself: it is moved in.
    selectProject();
    const QString oldPlace = QDir(project).filePath(QStringLiteral("AI_Providers.xlsx"));
    writeBytes(oldPlace, fileBytes(fixture(QStringLiteral("older_providers.xlsx"))));
    EXPECT_EQ(store.readSelectedProviderNames(), (QStringList{kChatGpt, kGemini, QStringLiteral("Custom")}));
    EXPECT_EQ(store.readLastProviderName(), std::nullopt);
    EXPECT_TRUE(store.readAllMemory().isEmpty());
    EXPECT_EQ(store.readAll().size(), 4);
    EXPECT_FALSE(QFileInfo::exists(oldPlace));
    EXPECT_TRUE(QFileInfo::exists(workbookPath()));

    // A rewrite carries the selection over into the current layout.
    store.setLastProviderName(kGemini);
    EXPECT_EQ(store.readLastProviderName(), kGemini);
    EXPECT_EQ(store.readSelectedProviderNames(), (QStringList{kChatGpt, kGemini, QStringLiteral("Custom")}));
    EXPECT_EQ(sheetRows(workbookPath(), QStringLiteral("Providers")).at(0).size(), 10);
}

TEST_F(AiProviderStoreTest, ChatGptOnlySelectionIsRepairedOncePerUser) {
    selectProjectWith(QStringLiteral("chatgpt_only.xlsx"));
    ASSERT_EQ(store.readSelectedProviderNames(), QStringList{kChatGpt});

    store.ensureWorkbook();
    EXPECT_EQ(store.readSelectedProviderNames(), (QStringList{kChatGpt, kGemini, kClaude}));
    EXPECT_TRUE(flag(AiProviderStore::kDefaultAppliedKey));
    // Patched in place: the user's column and sheet stay.
    const auto workbook = vexa::office::Workbook::openFile(workbookPath());
    EXPECT_EQ(workbook.sheetNames(),
              (QStringList{QStringLiteral("Providers"), QStringLiteral("Memory"), QStringLiteral("Extra")}));
    const auto rows = workbook.sheet(QStringLiteral("Providers"))->rows();
    EXPECT_EQ(rows[3][10].toText(), QStringLiteral("keep 3"));
    EXPECT_EQ(rows[4][3].toText(), QStringLiteral("No"));

    // The user goes back to ChatGPT alone: the flag keeps it that way.
    selectProjectWith(QStringLiteral("chatgpt_only.xlsx"));
    const QByteArray before = fileBytes(workbookPath());
    store.readAll();
    EXPECT_EQ(fileBytes(workbookPath()), before);
    EXPECT_EQ(store.readSelectedProviderNames(), QStringList{kChatGpt});
}

TEST_F(AiProviderStoreTest, SpecialAiAndUnknownNamesSelectNoProvider) {
    selectProjectWith(QStringLiteral("older_providers.xlsx"));  // nothing marked as last used
    store.setSelectedProviderNames({kSpecialAi, QStringLiteral("Nobody")});
    EXPECT_EQ(store.readSelectedProviderNames(), QStringList{kSpecialAi});
    EXPECT_EQ(store.readLastProviderName(), kChatGpt);
    EXPECT_TRUE(flag(AiProviderStore::kSpecialAiSelectedKey));

    // The selection is stored in list order; Special AI leaves it.
    store.setSelectedProviderNames({kClaude, QStringLiteral("gemini"), kGemini, kClaude});
    EXPECT_EQ(store.readSelectedProviderNames(), (QStringList{kGemini, kClaude}));
    EXPECT_FALSE(flag(AiProviderStore::kSpecialAiSelectedKey));
    EXPECT_EQ(store.readLastProviderName(), kChatGpt);
}

TEST_F(AiProviderStoreTest, FirstKeptNameBecomesLastUsedWhenNoneIsRecorded) {
    selectProjectWith(QStringLiteral("older_providers.xlsx"));
    store.setSelectedProviderNames({kClaude, kChatGpt});
    EXPECT_EQ(store.readLastProviderName(), kClaude);
    EXPECT_EQ(store.readSelectedProviderNames(), (QStringList{kChatGpt, kClaude}));
}

TEST_F(AiProviderStoreTest, SetLastProviderNameTakesOnlyAListedName) {
    selectProject();
    store.ensureWorkbook();
    const QByteArray before = fileBytes(workbookPath());
    store.setLastProviderName(QStringLiteral("claude"));
    EXPECT_EQ(fileBytes(workbookPath()), before);
    store.setLastProviderName(kClaude);
    EXPECT_EQ(store.readLastProviderName(), kClaude);
    EXPECT_EQ(store.readSelectedProviderNames(), (QStringList{kChatGpt, kGemini, kClaude}));
}

TEST_F(AiProviderStoreTest, WindowMemoryCountsActivationsAndKeepsUnlistedProviders) {
    selectProject();
    store.recordMemory(QStringLiteral("Retired"), QStringLiteral("tab-9"), QStringLiteral("Firefox"),
                       QStringLiteral("3"), QStringLiteral("Old chat"), QStringLiteral("99"));
    for (int i = 0; i < 3; ++i) {
        store.recordMemory(kClaude, QStringLiteral("tab-1"), QStringLiteral("Chromium"), QString(),
                           QStringLiteral("Claude - chat %1").arg(i), QStringLiteral("4242"));
    }
    store.recordMemory(kChatGpt, {}, QStringLiteral("Chromium"), QStringLiteral("abc"), {}, {});

    const auto claude = store.readMemory(kClaude);
    ASSERT_TRUE(claude);
    EXPECT_EQ(*claude,
              (ProviderWindowMemory{{QStringLiteral("browser"), QStringLiteral("Chromium")},
                                    {QStringLiteral("title"), QStringLiteral("Claude - chat 2")},
                                    {QStringLiteral("updated"), QStringLiteral("2026-03-09T14:05:07.042")},
                                    {QStringLiteral("successCount"), QStringLiteral("3")},
                                    {QStringLiteral("automationId"), QStringLiteral("tab-1")},
                                    {QStringLiteral("windowHandle"), QStringLiteral("4242")},
                                    {QStringLiteral("tabIndex"), QStringLiteral("-1")}}));

    // Listed providers first, in list order; the unlisted entry after them.
    const auto rows = sheetRows(workbookPath(), QStringLiteral("Memory"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1][0].toText(), kChatGpt);
    EXPECT_EQ(rows[2][0].toText(), kClaude);
    EXPECT_EQ(rows[3][0].toText(), QStringLiteral("Retired"));
    EXPECT_EQ(rows[2][4], CellValue::integer(3));
    EXPECT_EQ(rows[2][7], CellValue::integer(-1));
    EXPECT_EQ(rows[1][7], CellValue::integer(-1));  // "abc" does not parse
    EXPECT_EQ(rows[3][7], CellValue::integer(3));

    // Rewrites for other reasons keep it all; the last-used mark stays ChatGPT's.
    store.setSelectedProviderNames({kGemini});
    EXPECT_EQ(store.readAllMemory().size(), 3);
    EXPECT_EQ(store.readMemory(QStringLiteral("Retired"))->value(QStringLiteral("title")),
              QStringLiteral("Old chat"));
    EXPECT_EQ(store.readLastProviderName(), kChatGpt);
}

// Three windows record activations at once. A folder with content where the workbook's lock goes
// stays until the user moves it: written without the lock, the windows dropped each other's
// activations (15 to 19 of 45 kept). Every activation that reports success is in the workbook;
// one that cannot be locked is refused with what is in the way.
TEST_F(AiProviderStoreTest, ConcurrentActivationsAreAllCountedOrRefused) {
    selectProject();
    store.ensureWorkbook();
    const QString lock = workbookPath() + QStringLiteral(".lock");
    const QString refusal =
        QStringLiteral("%1 is a folder where VexaAI keeps a lock file. Move it away and try again.")
            .arg(QDir::toNativeSeparators(lock));
    const auto count = [&] {
        const auto memory = store.readMemory(kClaude);
        return memory ? memory->value(AiProviderStore::kMemorySuccessCount).toInt() : 0;
    };
    for (const bool folderInTheWay : {true, false}) {
        SCOPED_TRACE(folderInTheWay ? "a folder at the lock path" : "a free lock path");
        if (folderInTheWay) {
            ASSERT_TRUE(vexa::test::plantSpecialFile(lock, vexa::test::SpecialFile::FolderWithContent));
        }
        const int before = count();
        std::atomic<int> written = 0;
        std::atomic<int> refused = 0;
        std::vector<std::thread> windows;
        for (int w = 0; w < 3; ++w) {
            windows.emplace_back([&, w] {
                // The program's clock: a manual one is for one thread, and these windows wait for
                // each other's lock for real.
                AiProviderStore window(vexa::platform::SystemClock::instance());
                for (int i = 0; i < 15; ++i) {
                    try {
                        window.recordMemory(kClaude, QStringLiteral("tab-1"), QStringLiteral("Chromium"),
                                            QString::number(w), QStringLiteral("Claude - chat %1").arg(i),
                                            QStringLiteral("4242"));
                        ++written;
                    } catch (const FileSystemError& error) {
                        EXPECT_EQ(error.message(), refusal);
                        ++refused;
                    }
                }
            });
        }
        for (std::thread& window : windows)
            window.join();
        EXPECT_EQ(count() - before, written.load()) << "every activation said to be written is counted";
        EXPECT_EQ(written.load() + refused.load(), 45);
        EXPECT_EQ(refused.load(), folderInTheWay ? 45 : 0);
        if (folderInTheWay) {
            EXPECT_TRUE(QFileInfo::exists(lock + QStringLiteral("/notes.txt")))
                << "the user's folder is left alone";
            QDir(lock).removeRecursively();
        }
    }
}

// A look-up while a worker writes the window it was handed: the file read may still be the old
// one when the worker has already forgotten the change, so the changes are taken before the read.
TEST_F(AiProviderStoreTest, ALookUpWhileTheWorkerWritesShowsTheWindowJustRecorded) {
    selectProject();
    store.ensureWorkbook();
    const QString file = *store.file();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const QString title = QStringLiteral("Claude - chat %1").arg(i);
        store.queueMemory(kClaude, QStringLiteral("tab-1"), QStringLiteral("Chromium"), QStringLiteral("0"),
                          title, QStringLiteral("4242"));
        const QFuture<void> written = queueFileJob(file, FileWork::OnWorkerThread, [] {});
        bool done = false;
        do {
            // Looked at before the read, so the last read comes after the write.
            done = written.isFinished();
            const ProviderWindowMemory memory = store.readMemory(kClaude).value_or(ProviderWindowMemory{});
            ASSERT_EQ(memory.value(AiProviderStore::kMemoryTitle), title);
        } while (!done);
    }
    EXPECT_EQ(store.readMemory(kClaude)->value(AiProviderStore::kMemorySuccessCount), QStringLiteral("20"));
}

TEST_F(AiProviderStoreTest, DamagedWorkbookIsReportedAndNeverWrittenOver) {
    setPreference(AiProviderStore::kLegacyCustomKey, kLegacyJson);
    selectProject();
    const QByteArray garbage("PK\x03\x04 this is not a workbook");
    writeBytes(workbookPath(), garbage);

    try {
        store.readAll();
        ADD_FAILURE() << "a damaged workbook must not read as the defaults";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.message(), AiProviderStore::kUnreadableMessage);
    }
    EXPECT_EQ(store.readSelectedProviderNames(), AiProviderStore::defaultBuiltInSelection());
    EXPECT_EQ(store.readLastProviderName(), std::nullopt);
    EXPECT_TRUE(store.readAllMemory().isEmpty());
    EXPECT_TRUE(flag(AiProviderStore::kDefaultAppliedKey));  // the failed repair still counts as done
    EXPECT_EQ(fileBytes(workbookPath()), garbage);

    // Every change is refused with the reason; the user's file stays as it is, with no copy.
    const auto refused = [](const char* what, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        try {
            change();
            ADD_FAILURE() << "a workbook that cannot be read must not be written over";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.message(), AiProviderStore::kNotWrittenMessage);
        }
    };
    refused("a new selection", [this] { store.setSelectedProviderNames({kClaude}); });
    refused("a last used AI", [this] { store.setLastProviderName(kClaude); });
    EXPECT_EQ(fileBytes(workbookPath()), garbage);
    EXPECT_FALSE(
        QFileInfo::exists(QDir(project).filePath(QStringLiteral("VexaAI/AI_Providers_Backup1.xlsx"))));

    // Once the user replaces it, changes are saved again.
    QFile::remove(workbookPath());
    store.setSelectedProviderNames({kClaude});
    EXPECT_EQ(store.readSelectedProviderNames(), QStringList{kClaude});
    EXPECT_EQ(store.readAll().size(), 4);
}

// Another window holds the workbook's lock and never lets go (a hung window), or something sits
// where the lock goes. Nothing is written without the lock: an activation or a selection made
// behind the hung window is kept beside the workbook, a window recorded on a worker behind what
// sits at the lock is kept in memory, shown and told once, and both are written with the next
// write, so no change is lost.
TEST_F(AiProviderStoreTest, WithoutTheLockNothingIsWrittenAndNoChangeIsLost) {
    using vexa::platform::SharedFileLock;
    selectProject();
    store.ensureWorkbook();
    const QByteArray before = fileBytes(workbookPath());
    const vexa::platform::SharedFile shared(workbookPath(), 1 << 20);
    // Written at once, or queued as a window does it.
    const auto record = [&](const QString& title, bool queued) {
        if (queued)
            store.queueMemory(kClaude, QStringLiteral("tab-1"), QStringLiteral("Chromium"),
                              QStringLiteral("0"), title, QStringLiteral("4242"));
        else
            store.recordMemory(kClaude, QStringLiteral("tab-1"), QStringLiteral("Chromium"),
                               QStringLiteral("0"), title, QStringLiteral("4242"));
    };
    {
        SharedFileLock otherWindow(shared.lockPath());
        ASSERT_EQ(otherWindow.tryOnce(), SharedFileLock::Try::Locked);
        record(QStringLiteral("Claude - now"), false);
        store.setSelectedProviderNames({kGemini});
        try {
            store.setLastProviderName(kGemini);
            ADD_FAILURE() << "written while another window held the lock";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.message(), vexa::platform::SharedFile::busyMessage(shared.path()));
        }
        EXPECT_EQ(fileBytes(workbookPath()), before);
        EXPECT_TRUE(QFileInfo::exists(shared.pendingPath()));
    }

    ASSERT_TRUE(vexa::test::plantSpecialFile(shared.lockPath(), vexa::test::SpecialFile::FolderWithContent));
    record(QStringLiteral("Claude - chat 1"), true);
    record(QStringLiteral("Claude - chat 2"), true);
    vexa::test::settleFileWork();
    EXPECT_EQ(fileBytes(workbookPath()), before);
    EXPECT_EQ(store.readMemory(kClaude)->value(AiProviderStore::kMemoryTitle),
              QStringLiteral("Claude - chat 2"))
        << "the window is shown while it waits";
    EXPECT_EQ(noticesNaming(QDir::toNativeSeparators(shared.lockPath())).size(), 1)
        << "two failures, told once";

    ASSERT_TRUE(QDir(shared.lockPath()).removeRecursively());
    record(QStringLiteral("Claude - chat 3"), true);
    vexa::test::settleFileWork();
    const ProviderWindowMemory memory = store.readMemory(kClaude).value_or(ProviderWindowMemory{});
    EXPECT_EQ(memory.value(AiProviderStore::kMemorySuccessCount), QStringLiteral("4"));
    EXPECT_EQ(memory.value(AiProviderStore::kMemoryTitle), QStringLiteral("Claude - chat 3"));
    EXPECT_EQ(store.readSelectedProviderNames(), QStringList{kGemini}) << "the kept selection was lost";
    EXPECT_FALSE(QFileInfo::exists(shared.pendingPath()));
    EXPECT_EQ(noticesNaming(QDir::toNativeSeparators(shared.lockPath())), QStringList());
}

// A rewrite starts from what the store reads of the workbook. A readable workbook with what the
// store does not keep (a column or a sheet of the user's own) is kept beside it first, and the user
// is told where. A workbook as the store writes it gets no copy.
TEST_F(AiProviderStoreTest, AWorkbookTheStoreDoesNotFollowIsKeptBeforeARewrite) {
    const QStringList headings{"Provider", "Company",        "Enabled",        "Selected", "URL",
                               "Domain",   "Title Patterns", "Duplicate Rule", "Built In", "Last Used"};
    const auto texts = [](const QStringList& values) {
        QList<CellValue> row;
        for (const QString& value : values)
            row.append(CellValue::text(value));
        return row;
    };
    const struct {
        const char* what;
        QList<QList<CellValue>> providers;
        QString otherSheet;
    } cases[] = {
        {"a column of the user's own",
         {texts(headings + QStringList{"Notes"}),
          texts(
              {"ChatGPT", "OpenAI", "Yes", "Yes", "https://chatgpt.com/", "", "", "", "", "", "work only"})},
         {}},
        {"a sheet of the user's own",
         {texts(headings), texts({"ChatGPT", "OpenAI", "Yes", "Yes", "https://chatgpt.com/"})},
         QStringLiteral("My notes")},
    };
    selectProject();
    AppPreferences::instance().setBool(AiProviderStore::kDefaultAppliedKey, true);
    const QString backup = QDir(project).filePath(QStringLiteral("VexaAI/AI_Providers_Backup1.xlsx"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(backup);
        auto workbook = vexa::office::Workbook::create();
        const QString first = workbook.sheetAt(0)->name();
        auto& sheet = workbook.createSheet(AiProviderStore::kProvidersSheet);
        for (const auto& row : c.providers)
            sheet.appendRow(row);
        if (!c.otherSheet.isEmpty())
            workbook.createSheet(c.otherSheet).appendRow(texts({"keep this"}));
        workbook.deleteSheet(first);
        saveWorkbook(workbook);
        const QByteArray users = fileBytes(workbookPath());

        store.recordMemory(kClaude, QStringLiteral("tab-1"), QStringLiteral("Chromium"), QStringLiteral("0"),
                           QStringLiteral("Claude - chat"), QStringLiteral("4242"));
        EXPECT_EQ(fileBytes(backup), users) << "the user's workbook is kept whole";
        EXPECT_EQ(noticesNaming(QDir::toNativeSeparators(backup)).size(), 1)
            << "the user is told where, once";
        EXPECT_EQ(store.readMemory(kClaude)->value(AiProviderStore::kMemorySuccessCount),
                  QStringLiteral("1"));

        // Once the workbook is the store's own again, it is rewritten without a copy.
        QFile::remove(backup);
        store.setLastProviderName(kChatGpt);
        EXPECT_FALSE(QFileInfo::exists(backup));
        EXPECT_EQ(noticesNaming(QDir::toNativeSeparators(backup)), QStringList());
    }
}

// The "Provider" heading renamed by hand: no row can be told, so a rewrite would replace the user's
// providers (their own Mistral row among them) with the built-ins. A recorded activation is refused
// with the reason, on the caller's thread as on a worker (kept in memory, told once), and the
// user's file stays exactly as it is, with no copy beside it.
TEST_F(AiProviderStoreTest, AnActivationNeverWritesOverAWorkbookWithARenamedHeading) {
    selectProject();
    AppPreferences::instance().setBool(AiProviderStore::kDefaultAppliedKey, true);
    auto workbook = vexa::office::Workbook::create();
    const QString first = workbook.sheetAt(0)->name();
    auto& sheet = workbook.createSheet(AiProviderStore::kProvidersSheet);
    for (const QStringList& row :
         {QStringList{"AI Name", "Company", "Enabled", "Selected", "URL"},
          QStringList{"Mistral", "Mistral AI", "Yes", "Yes", "https://chat.mistral.ai/"}}) {
        QList<CellValue> cells;
        for (const QString& text : row)
            cells.append(CellValue::text(text));
        sheet.appendRow(cells);
    }
    workbook.deleteSheet(first);
    saveWorkbook(workbook);
    const QByteArray users = fileBytes(workbookPath());
    const QString backup = QDir(project).filePath(QStringLiteral("VexaAI/AI_Providers_Backup1.xlsx"));

    try {
        store.recordMemory(kClaude, QStringLiteral("tab-1"), QStringLiteral("Chromium"), QStringLiteral("0"),
                           QStringLiteral("Claude - chat"), QStringLiteral("4242"));
        ADD_FAILURE() << "the activation wrote over a workbook the store cannot read";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.message(), AiProviderStore::kNotWrittenMessage);
    }
    EXPECT_EQ(fileBytes(workbookPath()), users);
    EXPECT_FALSE(QFileInfo::exists(backup));

    store.queueMemory(kClaude, QStringLiteral("tab-2"), QStringLiteral("Chromium"), QStringLiteral("0"),
                      QStringLiteral("Claude - chat 2"), QStringLiteral("4242"));
    vexa::test::settleFileWork();
    EXPECT_EQ(fileBytes(workbookPath()), users) << "the user's file stays as it is";
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_EQ(store.readMemory(kClaude)->value(AiProviderStore::kMemoryTitle),
              QStringLiteral("Claude - chat 2"))
        << "the window is still remembered by this window";
    EXPECT_EQ(vexa::platform::takeSharedFileNotices(), QStringList{AiProviderStore::kNotWrittenMessage})
        << "a failure is told once, with the shared files'";
}

TEST_F(AiProviderStoreTest, WorkbookWithoutProviderRowsGivesTheBuiltInsAlone) {
    setPreference(AiProviderStore::kLegacyCustomKey, kLegacyJson);
    selectProject();
    AppPreferences::instance().setBool(AiProviderStore::kDefaultAppliedKey, true);
    const struct {
        const char* name;
        QString sheet;
    } cases[] = {{"headings only", QStringLiteral("Providers")},
                 {"no Providers sheet", QStringLiteral("Other")}};
    for (const auto& c : cases) {
        auto workbook = vexa::office::Workbook::create();
        workbook.createSheet(c.sheet).appendRow({CellValue::text(QStringLiteral("Provider"))});
        saveWorkbook(workbook);
        EXPECT_EQ(store.readAll(), AiProvider::builtInProviders()) << c.name;
        EXPECT_EQ(store.readSelectedProviderNames(), AiProviderStore::defaultBuiltInSelection()) << c.name;
        EXPECT_EQ(store.readLastProviderName(), std::nullopt) << c.name;
    }
    // The foreign workbook is kept before the first rewrite.
    store.setLastProviderName(kGemini);
    EXPECT_TRUE(
        QFileInfo::exists(QDir(project).filePath(QStringLiteral("VexaAI/AI_Providers_Backup1.xlsx"))));
    EXPECT_EQ(store.readLastProviderName(), kGemini);
}

TEST_F(AiProviderStoreTest, BlankTitlePatternsReadAsTheProviderName) {
    selectProject();
    AppPreferences::instance().setBool(AiProviderStore::kDefaultAppliedKey, true);
    auto workbook = vexa::office::Workbook::create();
    auto& sheet = workbook.createSheet(QStringLiteral("Providers"));
    sheet.appendRow(
        {CellValue::text(QStringLiteral("Provider")), CellValue::text(QStringLiteral("Title Patterns"))});
    sheet.appendRow(
        {CellValue::text(QStringLiteral("A")), CellValue::text(QStringLiteral(" One |   | Two "))});
    sheet.appendRow({CellValue::text(QStringLiteral("B")), CellValue::text(QStringLiteral("   "))});
    sheet.appendRow({CellValue::text(QStringLiteral("C")), CellValue::text(QStringLiteral("||"))});
    saveWorkbook(workbook);
    const QList<AiProvider> providers = store.readAll();
    ASSERT_EQ(providers.size(), 3);
    EXPECT_EQ(providers[0].titlePatterns, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(providers[1].titlePatterns, QStringList{QStringLiteral("B")});
    EXPECT_EQ(providers[2].titlePatterns, QStringList{QStringLiteral("C")});
    // Missing Enabled, Built In and Duplicate Rule columns.
    EXPECT_TRUE(providers[0].enabled);
    EXPECT_FALSE(providers[0].isBuiltIn);
    EXPECT_EQ(providers[0].duplicateRule, AiProvider::kFirstActive);
}

TEST_F(AiProviderStoreTest, OpenpyxlReadsTheWorkbookAsDefined) {
    const char* const script = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for name in wb.sheetnames:
    out[name] = [[[type(v).__name__, v] for v in row] for row in wb[name].iter_rows(values_only=True)]
print(json.dumps(out))
)py";
    selectProject();
    store.recordMemory(kGemini, QStringLiteral("auto-7"), QStringLiteral("Chromium"), QStringLiteral("2"),
                       QStringLiteral("Gemini"), QStringLiteral("31337"));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), workbookPath()});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

    EXPECT_EQ(json[QStringLiteral("sheets")].toVariant().toStringList(),
              (QStringList{QStringLiteral("Providers"), QStringLiteral("Memory")}));
    const auto str = [](const char* text) {
        return QJsonArray{QStringLiteral("str"), QString::fromUtf8(text)};
    };

    const QJsonArray providers = json[QStringLiteral("Providers")].toArray();
    ASSERT_EQ(providers.size(), 4);
    EXPECT_EQ(providers[0].toArray(),
              (QJsonArray{str("Provider"), str("Company"), str("Enabled"), str("Selected"), str("URL"),
                          str("Domain"), str("Title Patterns"), str("Duplicate Rule"), str("Built In"),
                          str("Last Used")}));
    EXPECT_EQ(providers[2].toArray(), (QJsonArray{str("Gemini"), str("Google"), str("Yes"), str("Yes"),
                                                  str("https://gemini.google.com/app"),
                                                  str("gemini.google.com"), str("Gemini | Google Gemini"),
                                                  str("IgnoreDuplicateTitles"), str("Yes"), str("No")}));
    EXPECT_EQ(providers[1].toArray()[9], str("Yes"));  // ChatGPT stays last used

    const QJsonArray memory = json[QStringLiteral("Memory")].toArray();
    ASSERT_EQ(memory.size(), 2);
    EXPECT_EQ(
        memory[0].toArray(),
        (QJsonArray{str("Provider"), str("Last Browser"), str("Last Title"), str("Last Updated"),
                    str("Success Count"), str("Automation ID"), str("Window Handle"), str("Tab Index")}));
    EXPECT_EQ(memory[1].toArray(),
              (QJsonArray{str("Gemini"), str("Chromium"), str("Gemini"), str("2026-03-09T14:05:07.042"),
                          QJsonArray{QStringLiteral("int"), 1}, str("auto-7"), str("31337"),
                          QJsonArray{QStringLiteral("int"), 2}}));
}

}  // namespace
