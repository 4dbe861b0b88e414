#include "app/chat/chat_recipients_controller.h"

#include "app/chat/chat_ai_row_texts.h"
#include "app/chat/chat_center_page.h"
#include "app/chat/chat_center_view.h"
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/ai_selection_page.h"
#include "app/providers/my_ai_profile_store.h"
#include "app/ui/draggable_dialog.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/file_work.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <qcoro/qcorotask.h>

using namespace vexa::app;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::office::CellValue;
using vexa::test::k;
using vexa::test::spin;

namespace {

const QString kChatGpt = QStringLiteral("ChatGPT");
const QString kGemini = QStringLiteral("Gemini");
const QString kClaude = QStringLiteral("Claude");
const QString kSpecial = QStringLiteral("Special AI");
const QString kPerplexity = QStringLiteral("Perplexity");

// One row of a hand-made provider workbook.
struct ProviderRow {
    QString name;
    bool enabled = true;
    bool selected = false;
    bool builtIn = false;
    bool lastUsed = false;
};

QSet<QString> setOf(const QStringList& names) { return QSet<QString>(names.cbegin(), names.cend()); }

QStringList labelTexts(QWidget* parent) {
    QStringList texts;
    for (QLabel* label : parent->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

QStringList names(const QList<AiProvider>& providers) {
    QStringList list;
    for (const AiProvider& p : providers)
        list << p.name;
    return list;
}

class ChatRecipientsControllerTest : public ::testing::Test {
protected:
    ChatRecipientsControllerTest() {
        AppPreferences::resetForTesting();
        screen.services().aiWindowService = AiWindowService(&runner.app, screen.manualClock);
        screen.pageArgs.language = QStringLiteral("English");
    }
    ~ChatRecipientsControllerTest() override {
        spin();
        AppPreferences::resetForTesting();
    }

    void givenProject() {
        project = QDir(screen.home.path()).filePath(QStringLiteral("Projects/Alpha"));
        VexaHomeService(screen.manualClock).setHomePath(project, QStringLiteral("Alpha"));
    }
    QString workbookPath() const {
        return QDir(project).filePath(QStringLiteral("VexaAI/AI_Providers.xlsx"));
    }
    // A project whose provider workbook holds exactly these rows.
    void givenWorkbook(const QList<ProviderRow>& rows) {
        givenProject();
        // The one-time repair of a ChatGPT-only selection is not what these tests are about.
        AppPreferences::instance().setBool(AiProviderStore::kDefaultAppliedKey, true);
        auto workbook = vexa::office::Workbook::create();
        auto& sheet = workbook.createSheet(AiProviderStore::kProvidersSheet);
        const auto yes = [](bool v) {
            return CellValue::text(v ? QStringLiteral("Yes") : QStringLiteral("No"));
        };
        sheet.appendRow(
            {CellValue::text(QStringLiteral("Provider")), CellValue::text(QStringLiteral("Enabled")),
             CellValue::text(QStringLiteral("Selected")), CellValue::text(QStringLiteral("URL")),
             CellValue::text(QStringLiteral("Built In")), CellValue::text(QStringLiteral("Last Used"))});
        for (const ProviderRow& row : rows) {
            const QString url = QStringLiteral("https://%1.example/").arg(row.name.toLower().remove(u' '));
            sheet.appendRow({CellValue::text(row.name), yes(row.enabled), yes(row.selected),
                             CellValue::text(url), yes(row.builtIn), yes(row.lastUsed)});
        }
        QDir().mkpath(QFileInfo(workbookPath()).absolutePath());
        QFile file(workbookPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(workbook.encode());
    }
    // The three Primary AIs with these selected, `last` marked last used, plus a custom one.
    void givenSelection(const QStringList& selected, const QString& last = QString()) {
        QList<ProviderRow> rows;
        for (const QString& name : {kChatGpt, kGemini, kClaude})
            rows << ProviderRow{name, true, selected.contains(name), true, name == last};
        rows << ProviderRow{kPerplexity, true, selected.contains(kPerplexity), false, false};
        givenWorkbook(rows);
    }
    AiProviderStore store() {
        return AiProviderStore(VexaHomeService(screen.manualClock), screen.manualClock);
    }

    // The runner finds the provider's tab and answers with this window handle.
    void runnerFinds(qint64 handle) {
        runner.replyWith(EncodableMap{
            {k("success"), true},
            {k("windowHandle"), std::int64_t{handle}},
            {k("logs"), EncodableList{EncodableMap{{k("step"), "Foreground Verification"},
                                                   {k("result"), "PASS: window in front"}}}},
        });
    }
    void runnerFindsNothing() {
        runner.replyWith(EncodableMap{
            {k("success"), false},
            {k("logs"), EncodableList{EncodableMap{{k("step"), "Discovery"}, {k("result"), "FAIL: no tab"}}}},
        });
    }
    void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    ChatRecipientFields& recipients() { return screen.values.recipients; }
    template <class T = QDialog> T* openDialog(const QString& key) { return screen.host.findChild<T*>(key); }

    vexa::test::FakeChatCenterContext screen;
    vexa::test::ScriptedRunner runner{QStringLiteral("vexa_ai/browser")};
    ChatRecipientsController& controller = screen.recipientsController();
    QString project;
};

// ---- Loading.

TEST_F(ChatRecipientsControllerTest, LoadingKeepsOnlyWhatCanBeSentToAndStoresTheRepairBack) {
    struct Case {
        const char* name;
        QList<ProviderRow> rows;
        bool specialAiSelected;
        QStringList selection;  // expected, in list order
        std::optional<QString> foreground;
        bool rewritten;
    };
    const std::vector<Case> cases{
        {"an AI the user added and set Selected stays selected",
         {{kChatGpt, true, true, true}, {kGemini, true, false, true}, {kPerplexity, true, true, false}},
         false,
         {kChatGpt, kPerplexity},
         kChatGpt,
         false},
        {"an added AI that is disabled drops out",
         {{kChatGpt, true, true, true}, {kPerplexity, false, true, false}},
         false,
         {kChatGpt},
         kChatGpt,
         true},
        {"only a disabled Primary AI: ChatGPT instead",
         {{kChatGpt, true, false, true}, {kGemini, false, true, true}},
         false,
         {kChatGpt},
         kChatGpt,
         true},
        {"only a disabled Primary AI and ChatGPT disabled: nothing",
         {{kChatGpt, false, false, true}, {kGemini, false, true, true}},
         false,
         {},
         std::nullopt,
         true},
        {"a last used AI that is not selected gives way to the first selected",
         {{kChatGpt, true, false, true, true}, {kGemini, true, true, true}, {kClaude, true, true, true}},
         false,
         {kGemini, kClaude},
         kGemini,
         false},
        {"the last used AI stays in front",
         {{kChatGpt, true, true, true}, {kGemini, true, true, true}, {kClaude, true, true, true, true}},
         false,
         {kChatGpt, kGemini, kClaude},
         kClaude,
         false},
        {"Special AI last used and selected",
         {{kChatGpt, true, true, true}, {kSpecial, true, false, false, true}},
         true,
         {kChatGpt, kSpecial},
         kSpecial,
         false},
    };
    for (const Case& c : cases) {
        givenWorkbook(c.rows);
        AppPreferences::instance().setBool(AiProviderStore::kSpecialAiSelectedKey, c.specialAiSelected);
        const QByteArray bytes = [&] {
            QFile f(workbookPath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        recipients().myWebActive = true;
        recipients().specialAiActive = !c.foreground;
        screen.rebuilds = 0;

        run(controller.loadAiProviders());

        const ChatRecipientFields& r = recipients();
        EXPECT_EQ(r.selectedProviderNames, setOf(c.selection)) << c.name;
        EXPECT_EQ(r.foregroundAiName, c.foreground) << c.name;
        EXPECT_EQ(r.currentProviderName, c.foreground.value_or(QString())) << c.name;
        EXPECT_EQ(r.specialAiActive, c.foreground == kSpecial) << c.name;
        EXPECT_FALSE(r.myWebActive) << c.name;
        EXPECT_EQ(screen.values.conversation.turns[0].provider, c.selection.join(QStringLiteral(", ")))
            << c.name;
        EXPECT_EQ(setOf(store().readSelectedProviderNames()), setOf(c.selection)) << c.name;
        QFile after(workbookPath());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll() != bytes, c.rewritten) << c.name;
        EXPECT_EQ(screen.rebuilds, 1) << c.name;
        EXPECT_TRUE(screen.notices.empty()) << c.name;
    }
}

TEST_F(ChatRecipientsControllerTest, LoadingSortsProvidersAndReadsTheAddressAndTheFourWorkspaces) {
    givenWorkbook({{kChatGpt, true, true, true},
                   {kPerplexity, true, false, false},
                   {kGemini, false, true, true},
                   {QStringLiteral("Grok"), false, false, false},
                   {kClaude, true, false, true},
                   {kSpecial, true, false, false}});
    AppPreferences::instance().setString(AiSelectionPageState::kSpecialAiUrlKey,
                                         QStringLiteral("  https://special.example/chat \n"));
    MyAiProfile second = MyAiProfile::emptySlot(2);
    second.aiName = QStringLiteral("Helper");
    second.userUrl = QStringLiteral("https://helper.example/");
    MyAiProfileStore(VexaHomeService(screen.manualClock)).save(second);

    run(controller.loadAiProviders());

    const ChatRecipientFields& r = recipients();
    EXPECT_EQ(names(r.primaryProviders), (QStringList{kChatGpt, kClaude}));
    EXPECT_EQ(names(r.customProviders), (QStringList{kPerplexity, kSpecial}));
    EXPECT_EQ(r.specialAiUrl, QStringLiteral("https://special.example/chat"));
    ASSERT_EQ(r.myAiProfiles.size(), 4);
    EXPECT_EQ(r.myAiProfiles[1].aiName, QStringLiteral("Helper"));
    EXPECT_EQ(r.myAiProfiles[3], MyAiProfile::emptySlot(4));

    // The candidates: Primary AIs, custom providers but a listed "Special AI", then the
    // configured Special AI.
    const QList<AiProvider> candidates = controller.aiProviders();
    EXPECT_EQ(names(candidates), (QStringList{kChatGpt, kClaude, kPerplexity, kSpecial}));
    const AiProvider& special = candidates.last();
    EXPECT_EQ(special.url, QStringLiteral("https://special.example/chat"));
    EXPECT_TRUE(special.titlePatterns.isEmpty());
    EXPECT_EQ(special.company, QStringLiteral("Configured service"));
    EXPECT_TRUE(special.enabled);
    EXPECT_FALSE(special.isBuiltIn);
    EXPECT_EQ(controller.providerByName(kSpecial), special);
    EXPECT_EQ(controller.providerByName(kClaude)->url, QStringLiteral("https://claude.example/"));
    EXPECT_EQ(controller.providerByName(QStringLiteral("claude")), std::nullopt) << "names compare exactly";
    EXPECT_EQ(controller.providerByName(kGemini), std::nullopt) << "disabled";
}

TEST_F(ChatRecipientsControllerTest, AnUnusableWorkbookShowsTheBuiltInsAndSaysSo) {
    givenProject();
    const QString managed = QDir(project).filePath(QStringLiteral("VexaAI"));
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    const auto fileBytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const struct {
        const char* name;
        bool blockFolder;  // else the workbook is damaged
    } cases[] = {{"the managed folder is a plain file", true}, {"the workbook is damaged", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.notices.clear();
        QString kept;
        if (c.blockFolder) {
            // The workbook can be neither read nor made.
            ASSERT_TRUE(QDir(managed).removeRecursively());
            ASSERT_TRUE(writeFile(managed, {}));
            kept = managed;
        } else {
            QFile::remove(managed);
            ASSERT_TRUE(QDir().mkpath(managed));
            // A selection that the load would otherwise repair and write back.
            AppPreferences::instance().setBool(AiProviderStore::kSpecialAiSelectedKey, true);
            ASSERT_TRUE(writeFile(workbookPath(), "PK\x03\x04 this is not a workbook"));
            kept = workbookPath();
        }
        const QByteArray before = fileBytes(kept);

        run(controller.loadAiProviders());

        EXPECT_EQ(recipients().primaryProviders, AiProvider::builtInProviders());
        EXPECT_EQ(recipients().foregroundAiName, kChatGpt);
        ASSERT_EQ(screen.notices.size(), 1u);
        EXPECT_TRUE(screen.notices[0].first.startsWith(ChatRecipientsController::kLoadFailedPrefix));
        EXPECT_EQ(fileBytes(kept), before) << "nothing was written over it";
        EXPECT_EQ(QDir(managed).entryList({QStringLiteral("AI_Providers_Backup*")}, QDir::Files),
                  QStringList());
    }
}

// A window's start in a project that has no provider workbook yet: the program's Chat Center makes
// and reads it as file work, never on its GUI thread, and the row fills in once that has run.
TEST_F(ChatRecipientsControllerTest, TheWorkbookIsMadeAndReadAsFileWorkWhenTheScreenStarts) {
    givenProject();
    AppPreferences::setFileWork(FileWork::OnWorkerThread);
    screen.services().fileWork = FileWork::OnWorkerThread;
    {
        const vexa::test::FileWorkOnThisThread gui;
        startWithoutWaiting(controller.loadAiProviders());
        for (int turn = 0; turn < 3; ++turn) {
            vexa::test::settleFileWork();
            spin();
        }
        EXPECT_EQ(gui.done(), 0) << "the GUI thread did file work: " << qPrintable(gui.files());
    }
    EXPECT_TRUE(QFileInfo::exists(workbookPath()));
    QStringList primary;
    for (const AiProvider& provider : store().readAll())
        if (provider.enabled && provider.isBuiltIn)
            primary.append(provider.name);
    EXPECT_FALSE(primary.isEmpty());
    EXPECT_EQ(names(recipients().primaryProviders), primary);
    EXPECT_EQ(recipients().selectedProviderNames, setOf(store().readSelectedProviderNames()));
    EXPECT_FALSE(recipients().selectedProviderNames.isEmpty());
}

// The Primary AIs' chips in their fixed order, then every other selected AI's in the workbook's.
TEST_F(ChatRecipientsControllerTest, ChipsAreTheSelectedPrimaryAisInTheirFixedOrderThenTheOthers) {
    givenWorkbook({{QStringLiteral("Grok"), true, true, false},
                   {kClaude, true, true, true},
                   {kGemini, true, false, true},
                   {kChatGpt, true, true, true},
                   {kPerplexity, true, true, false},
                   {QStringLiteral("Kimi"), true, false, false}});
    run(controller.loadAiProviders());
    recipients().selectedProviderNames << kSpecial;
    QStringList labels;
    for (const AiSlot& slot : controller.displayAiSlots()) {
        labels << slot.label;
        EXPECT_EQ(slot.provider, controller.providerByName(slot.label));
    }
    EXPECT_EQ(labels, (QStringList{kChatGpt, kClaude, QStringLiteral("Grok"), kPerplexity}));
}

// ---- The orange circle and the chip's name.

TEST_F(ChatRecipientsControllerTest, TheCircleMarksAndRemembersTheAiEvenWhenItsWindowIsNotFound) {
    givenSelection({kChatGpt, kGemini, kClaude}, kChatGpt);
    run(controller.loadAiProviders());
    for (bool found : {true, false}) {
        const QString name = found ? kGemini : kClaude;
        if (found)
            runnerFinds(77);
        else
            runnerFindsNothing();
        recipients().specialAiActive = true;
        recipients().myWebActive = true;
        screen.values.trace.userMessage = QStringLiteral("old message");

        run(controller.selectProvider(name));

        const ChatRecipientFields& r = recipients();
        EXPECT_EQ(r.foregroundAiName, name);
        EXPECT_EQ(r.currentProviderName, name);
        EXPECT_FALSE(r.specialAiActive);
        EXPECT_FALSE(r.myWebActive);
        EXPECT_EQ(store().readLastProviderName(), name);
        EXPECT_EQ(runner.calls.back().method, QStringLiteral("activateProvider"));
        EXPECT_EQ(runner.argumentsOf(runner.calls.size() - 1).at(k("name")),
                  vexa::engine::EncodableValue(name));
        EXPECT_EQ(screen.values.trace.userMessage,
                  found ? std::nullopt
                        : std::optional<QString>(QStringLiteral("No ongoing Claude session found.")));
        EXPECT_EQ(r.lastWindowHandles.value(name, -1), found ? 77 : -1);
        const QString traced = screen.values.trace.statusLines.join(u'\n');
        EXPECT_TRUE(
            traced.contains(found ? QStringLiteral("PASS: window in front") : QStringLiteral("FAIL: no tab")))
            << traced.toStdString();
    }
}

TEST_F(ChatRecipientsControllerTest, TheNameLeavesMyWebFirstAndMovesTheMarkOnlyWhenTheWindowIsFound) {
    givenSelection({kChatGpt, kGemini}, kChatGpt);
    run(controller.loadAiProviders());
    recipients().myWebActive = true;
    runner.holdReplies = true;
    startWithoutWaiting(controller.bringProviderToForeground(kGemini));
    runner.waitForCalls(1);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_FALSE(recipients().myWebActive) << "My Web is left before the activation";
    EXPECT_EQ(recipients().foregroundAiName, kChatGpt);

    runner.held.back()->success(EncodableMap{{k("success"), false}});
    spin();
    EXPECT_EQ(recipients().foregroundAiName, kChatGpt) << "a failure moves nothing";
    EXPECT_EQ(screen.values.trace.userMessage, QStringLiteral("No ongoing Gemini session found."));

    runner.holdReplies = false;
    runnerFinds(91);
    recipients().specialAiActive = true;
    run(controller.bringProviderToForeground(kGemini));
    EXPECT_EQ(recipients().foregroundAiName, kGemini);
    EXPECT_FALSE(recipients().specialAiActive);
    EXPECT_EQ(recipients().currentProviderName, kChatGpt) << "the name click does not change the turns' AI";
    EXPECT_EQ(recipients().lastWindowHandles.value(kGemini), 91);
    EXPECT_FALSE(screen.values.trace.userMessage);
    EXPECT_EQ(store().readLastProviderName(), kChatGpt) << "only the circle is remembered";
}

TEST_F(ChatRecipientsControllerTest, UnknownNamesAndAGoneScreenChangeNothing) {
    givenSelection({kChatGpt}, kChatGpt);
    run(controller.loadAiProviders());
    run(controller.selectProvider(QStringLiteral("chatgpt")));
    run(controller.bringProviderToForeground(kPerplexity + QStringLiteral("X")));
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(recipients().foregroundAiName, kChatGpt);

    runner.holdReplies = true;
    startWithoutWaiting(controller.bringProviderToForeground(kChatGpt));
    runner.waitForCalls(1);
    ASSERT_EQ(runner.calls.size(), 1u);
    screen.isMounted = false;
    runner.held.back()->success(EncodableMap{{k("success"), false}});
    spin();
    EXPECT_FALSE(screen.values.trace.userMessage);
    EXPECT_TRUE(screen.values.trace.statusLines.isEmpty());
}

// ---- Dialogs.

TEST_F(ChatRecipientsControllerTest, SelectAiHostsTheSelectionPageAndASaveReloadsTheRow) {
    // The page's reads and saves are done when each step returns.
    const vexa::app::InlineFileWork inlineWork;
    givenSelection({kChatGpt}, kChatGpt);
    run(controller.loadAiProviders());
    screen.values.trace.userMessage = QStringLiteral("old message");

    for (bool save : {false, true}) {
        startWithoutWaiting(controller.openAiSelection());
        spin();
        EXPECT_FALSE(screen.values.trace.userMessage);
        QDialog* dialog = openDialog(ChatRecipientsController::kSelectionDialogKey);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isModal());
        auto* page = dialog->findChild<AiSelectionPage*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->size(), ChatRecipientsController::kSelectionPageSize);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select AI"));

        if (save) {
            const AiProvider claude = *controller.providerByName(kClaude);
            QCoro::waitFor(page->state().toggle(claude, true));
            page->saveButton()->click();
        } else {
            page->cancelButton()->click();
        }
        spin();
        EXPECT_EQ(openDialog(ChatRecipientsController::kSelectionDialogKey), nullptr) << save;
        EXPECT_EQ(recipients().selectedProviderNames,
                  save ? (QSet<QString>{kChatGpt, kClaude}) : QSet<QString>{kChatGpt})
            << save;
    }
}

TEST_F(ChatRecipientsControllerTest, PrimaryAndSecondaryInfoDescribesTheRowAndOpensTheConfigurations) {
    struct Case {
        QString button;
        QString configuration;  // the title of the address form that follows; none: nothing follows
    };
    const std::vector<Case> cases{
        {ChatRecipientsController::kConfigureSpecialAiKey, QStringLiteral("Configure Special AI")},
        {ChatRecipientsController::kConfigureMyWebKey, QStringLiteral("Configure My Web")},
        {ChatRecipientsController::kInfoCloseKey, QString()},
    };
    for (const Case& c : cases) {
        screen.announced.clear();
        startWithoutWaiting(controller.showPrimarySecondaryAiInfo());
        spin();
        auto* dialog = openDialog<DraggableDialog>(ChatRecipientsController::kPrimarySecondaryInfoKey);
        ASSERT_NE(dialog, nullptr);
        const QString shown = labelTexts(dialog).join(u'\n');
        EXPECT_TRUE(shown.contains(QStringLiteral("Primary & Secondary AI — More Info")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Clicking an AI name brings that AI to the foreground and, "
                                                  "when its window is found, moves the orange "
                                                  "circle to it for this session.")));
        EXPECT_FALSE(shown.contains(QStringLiteral("does not move the orange circle")));

        auto* button = dialog->findChild<QPushButton*>(c.button);
        ASSERT_NE(button, nullptr) << c.button.toStdString();
        button->click();
        EXPECT_EQ(openDialog(ChatSpecialAiController::kAddressDialogKey), nullptr)
            << "the dialog closes before the configuration starts";
        spin();
        EXPECT_EQ(openDialog(ChatRecipientsController::kPrimarySecondaryInfoKey), nullptr);
        QDialog* form = openDialog(ChatSpecialAiController::kAddressDialogKey);
        if (c.configuration.isEmpty()) {
            EXPECT_EQ(form, nullptr);
        } else {
            ASSERT_NE(form, nullptr) << c.button.toStdString();
            EXPECT_TRUE(labelTexts(form).contains(c.configuration)) << c.button.toStdString();
            form->reject();
            spin();
        }
    }
}

TEST_F(ChatRecipientsControllerTest, InfoDialogsSpeakTheUiLanguage) {
    screen.pageArgs.language = QStringLiteral("Español");
    startWithoutWaiting(controller.showOtherApplicationsInfo());
    spin();
    auto* dialog = openDialog<DraggableDialog>(ChatRecipientsController::kOtherApplicationsInfoKey);
    ASSERT_NE(dialog, nullptr);
    const QStringList texts = labelTexts(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("Otras aplicaciones — Más información")));
    EXPECT_TRUE(texts.contains(chat_ai_row_texts::otherApplicationsInfoText(QStringLiteral("Español"))));
    auto* close = dialog->findChild<QPushButton*>(ChatRecipientsController::kInfoCloseKey);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Cerrar"));
    close->click();
    spin();
    EXPECT_EQ(openDialog(ChatRecipientsController::kOtherApplicationsInfoKey), nullptr);

    // Hindi, Arabic and Urdu have their own wording, not the English fallback.
    for (const char* language : {"हिन्दी", "العربية", "اردو"}) {
        const QString l = QString::fromUtf8(language);
        EXPECT_NE(chat_ai_row_texts::otherApplicationsInfoText(l),
                  chat_ai_row_texts::otherApplicationsInfoText(QStringLiteral("English")))
            << language;
        EXPECT_NE(chat_ai_row_texts::primarySecondaryInfoText(l),
                  chat_ai_row_texts::primarySecondaryInfoText(QStringLiteral("English")))
            << language;
    }
}

// ---- The row on the screen.

TEST_F(ChatRecipientsControllerTest, TheRowShowsOneChipPerSelectedAiWithTheMark) {
    givenSelection({kClaude, kChatGpt, kPerplexity}, kClaude);
    ChatCenterPageArgs args;
    args.language = QStringLiteral("English");
    args.projectDirectory = project;
    ChatCenterEnvironment environment;
    environment.clock = &screen.manualClock;
    environment.timerFactory = screen.timers.factory();
    environment.browserChannel = &runner.app;
    environment.windowChannel = nullptr;
    environment.shell = nullptr;
    environment.fileWork = FileWork::OnCallerThread;
    auto page = std::make_unique<ChatCenterPage>(std::move(args), nullptr, environment);
    spin();
    ChatCenterPageState* s = page->state();

    const auto chips = [&] {
        QStringList shown;
        for (RadioChip* chip : page->findChildren<RadioChip*>()) {
            if (chip->objectName().startsWith(QStringLiteral("primary-ai-")) && !chip->isHidden())
                shown << chip->nameButton()->text() +
                             (chip->radio()->isChecked() ? QStringLiteral("*") : QString());
        }
        return shown;
    };
    EXPECT_EQ(chips(), (QStringList{kChatGpt, kClaude + QStringLiteral("*"), kPerplexity}));

    // Every mark reaches the accessibility layer with a name that says what it does.
    const struct {
        const char* radio;
        const char* name;
    } marks[] = {{"primary-ai-ChatGPT-radio", "Leave ChatGPT in front"},
                 {"primary-ai-Claude-radio", "Leave Claude in front"},
                 {"primary-ai-Perplexity-radio", "Leave Perplexity in front"},
                 {"special-ai-button-radio", "Special AI"},
                 {"my-web-button-radio", "My Web"}};
    for (const auto& m : marks) {
        auto* radio = page->findChild<QRadioButton*>(QString::fromLatin1(m.radio));
        ASSERT_NE(radio, nullptr) << m.radio;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(radio);
        ASSERT_NE(accessible, nullptr) << m.radio;
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(m.name)) << m.radio;
    }

    // The circle moves the mark at once.
    runnerFindsNothing();
    page->findChild<QRadioButton*>(QStringLiteral("primary-ai-ChatGPT-radio"))->click();
    spin();
    EXPECT_EQ(chips(), (QStringList{kChatGpt + QStringLiteral("*"), kClaude, kPerplexity}));
    EXPECT_EQ(s->userMessage(), QStringLiteral("No ongoing ChatGPT session found."));

    // While Special AI holds the mark no chip shows it; a found window from a name takes it back.
    s->fields().recipients.specialAiActive = true;
    s->rebuild();
    vexa::test::endTurn(*page);
    EXPECT_EQ(chips(), (QStringList{kChatGpt, kClaude, kPerplexity}));
    runnerFinds(5);
    page->findChild<QPushButton*>(QStringLiteral("primary-ai-Claude"))->click();
    spin();
    EXPECT_EQ(chips(), (QStringList{kChatGpt, kClaude + QStringLiteral("*"), kPerplexity}));
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("primary-ai-Claude"))->toolTip(),
              QStringLiteral("Bring Claude to the foreground"));

    // An AI that leaves the selection leaves the row with the next refresh.
    s->fields().recipients.selectedProviderNames = {kClaude};
    s->rebuild();
    vexa::test::endTurn(*page);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("primary-ai-ChatGPT")), nullptr);
    EXPECT_EQ(chips(), (QStringList{kClaude + QStringLiteral("*")}));
    page.reset();
}

}  // namespace
