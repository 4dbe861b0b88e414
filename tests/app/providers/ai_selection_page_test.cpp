#include "app/providers/ai_selection_page.h"

#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"
#include "tests/support/file_work.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

using namespace vexa::app;
using vexa::test::spin;

namespace {

QCoro::Task<std::optional<QString>> answerNow(std::optional<QString> answer) { co_return answer; }

const QString kSpecial = QStringLiteral("Special AI");
// An AI the user added, and one the user added and then turned off.
const QString kLegacyPerplexity = QStringLiteral(
    R"([{"name":"Perplexity","url":"https://www.perplexity.ai/","titlePatterns":["Perplexity"]},)"
    R"({"name":"Retired","url":"https://retired.example/","enabled":false}])");

class AiSelectionPageTest : public ::testing::Test {
protected:
    AiSelectionPageTest() {
        AppPreferences::resetForTesting();
        qRegisterMetaType<std::chrono::milliseconds>();
    }
    ~AiSelectionPageTest() override {
        page.reset();
        AppPreferences::resetForTesting();
    }

    // A current project whose workbook lists the built-ins, the added AI Perplexity and the
    // disabled one.
    void givenProject() {
        project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
        VexaHomeService(clock).setHomePath(project, QStringLiteral("Alpha"));
        prefs().setString(AiProviderStore::kLegacyCustomKey, kLegacyPerplexity);
        store().ensureWorkbook();
    }
    void givenStoredSelection(const QStringList& names) { store().setSelectedProviderNames(names); }
    void givenSpecialAiUrl(const QString& url) {
        prefs().setString(AiSelectionPageState::kSpecialAiUrlKey, url);
    }

    // The page with a scripted address dialog; `answer` is what the dialog returns.
    void open() {
        AiSelectionPageArgs args;
        args.onSaved = [this](const QSet<QString>& names) { saved.append(names); };
        args.onClose = [this] { ++closes; };
        args.language = QStringLiteral("English");
        page = std::make_unique<AiSelectionPage>(std::move(args), nullptr, clock);
        page->state().setSpecialAiUrlPrompt([this](const QString& current) {
            prompts << current;
            return answerNow(answer);
        });
        notices = std::make_unique<QSignalSpy>(&page->state(), &AiSelectionPageState::noticeRequested);
        page->resize(720, 430);
        page->show();
        spin();
    }

    AiSelectionPageState& state() { return page->state(); }
    const AiProvider& provider(const QString& name) {
        for (const AiProvider& p : state().providers())
            if (p.name == name)
                return p;
        throw std::runtime_error("not listed");
    }
    AiProviderCard* card(const QString& name) {
        return page->findChild<AiProviderCard*>(QStringLiteral("select-ai-") + name);
    }
    QStringList noticeTexts() const {
        QStringList texts;
        for (const auto& call : *notices)
            texts << call.at(0).toString();
        return texts;
    }
    static vexa::platform::PreferenceStore& prefs() { return AppPreferences::instance(); }
    AiProviderStore store() { return AiProviderStore(VexaHomeService(clock), clock); }
    // The managed folder becomes a plain file, so every workbook write fails.
    void blockWorkbook() {
        const QString managed = QDir(project).filePath(QStringLiteral("VexaAI"));
        ASSERT_TRUE(QDir(managed).removeRecursively());
        QFile file(managed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    QString project;
    std::unique_ptr<AiSelectionPage> page;
    std::unique_ptr<QSignalSpy> notices;
    std::optional<QString> answer;
    QStringList prompts;
    // Each step's file work is done when the step returns; the test of the program's queue lets it go.
    std::optional<vexa::app::InlineFileWork> inlineWork{std::in_place};
    QList<QSet<QString>> saved;
    int closes = 0;
};

// Every enabled AI of the workbook is offered, those the user added too; a disabled one is not.
TEST_F(AiSelectionPageTest, LoadListsEveryEnabledAiAndSpecialAiAndRepairsTheStoredSelection) {
    struct Case {
        const char* name;
        QStringList stored;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"added AI only", {QStringLiteral("Perplexity")}, {QStringLiteral("Perplexity")}},
        {"Special AI only", {kSpecial}, {kSpecial}},
        {"disabled only", {QStringLiteral("Retired")}, {QStringLiteral("ChatGPT")}},
        {"disabled dropped, rest kept",
         {QStringLiteral("Retired"), QStringLiteral("Perplexity"), QStringLiteral("Claude"), kSpecial},
         {QStringLiteral("Claude"), QStringLiteral("Perplexity"), kSpecial}},
    };
    for (const Case& c : cases) {
        page.reset();
        givenProject();
        givenSpecialAiUrl(QStringLiteral("https://special.example/chat"));
        givenStoredSelection(c.stored);
        open();

        EXPECT_FALSE(state().loading()) << c.name;
        QStringList listed;
        for (const AiProvider& p : state().providers())
            listed << p.name;
        EXPECT_EQ(listed, (QStringList{"ChatGPT", "Gemini", "Claude", "Perplexity", kSpecial})) << c.name;
        EXPECT_EQ(provider(kSpecial).url, QStringLiteral("https://special.example/chat")) << c.name;
        EXPECT_EQ(provider(kSpecial).displayCompany(), QStringLiteral("Configured service")) << c.name;
        EXPECT_EQ(state().selected(), c.expected) << c.name;
        EXPECT_FALSE(state().hasChanges()) << c.name;
        // Written back at once, a disabled AI losing its mark.
        EXPECT_EQ(store().readSelectedProviderNames(), c.expected) << c.name;
        for (const AiProvider& p : state().providers())
            EXPECT_EQ(card(p.name)->checkBox()->isChecked(), c.expected.contains(p.name)) << c.name;
        EXPECT_FALSE(page->saveButton()->isEnabled()) << c.name;
    }
}

// Ten AIs: the cards go on in rows of four, each as wide as a card of the first row, all within
// the page's block; one the user ticks and saves is stored as selected. VEXA_SHOTS_DIR keeps the
// picture for a look.
TEST_F(AiSelectionPageTest, TenAisFallIntoRowsOfFourAndAnAddedOneIsSaved) {
    QJsonArray added;
    for (const char* name : {"Grok", "DeepSeek", "Qwen", "Kimi", "Mistral Le Chat", "Copilot"})
        added.append(QJsonObject{
            {QStringLiteral("name"), QString::fromUtf8(name)},
            {QStringLiteral("url"),
             QStringLiteral("https://%1.example/").arg(QString::fromUtf8(name).section(u' ', 0, 0))}});
    project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    VexaHomeService(clock).setHomePath(project, QStringLiteral("Alpha"));
    prefs().setString(AiProviderStore::kLegacyCustomKey,
                      QString::fromUtf8(QJsonDocument(added).toJson(QJsonDocument::Compact)));
    store().ensureWorkbook();
    open();

    const QList<AiProviderCard*> cards = page->cards();
    ASSERT_EQ(cards.size(), 10);
    page->layout()->activate();
    const QWidget* block = page->findChild<QWidget*>(QStringLiteral("ai-selection-block"));
    for (int k = 0; k < cards.size(); ++k) {
        SCOPED_TRACE(k);
        const QRect at = cards.at(k)->geometry();
        const QRect first = cards.at(k % AiSelectionPage::kCardsPerRow)->geometry();
        EXPECT_EQ(at.left(), first.left());
        EXPECT_EQ(at.width(), cards.at(0)->width());
        EXPECT_EQ(at.top() == cards.at(0)->y(), k < AiSelectionPage::kCardsPerRow);
        EXPECT_LE(at.right(), block->width());
        EXPECT_GE(at.height(), AiProviderCard::kMinHeight);
    }
    EXPECT_EQ(cards.at(9)->provider().name, kSpecial);
    // Each card tells what VexaAI knows of the AI's site: a built-in site's own profile, the generic
    // one, on the address the user gave, for an AI they added.
    EXPECT_TRUE(
        card(QStringLiteral("ChatGPT"))->toolTip().startsWith(QStringLiteral("Site profile: ChatGPT\n")));
    EXPECT_TRUE(card(QStringLiteral("Kimi"))
                    ->toolTip()
                    .startsWith(QStringLiteral("Site profile: generic\nChat hosts: kimi.example\n")))
        << card(QStringLiteral("Kimi"))->toolTip().toStdString();
    if (const QString shots = qEnvironmentVariable("VEXA_SHOTS_DIR"); !shots.isEmpty())
        page->grab().save(QDir(shots).filePath(QStringLiteral("select-ai-ten-720x430.png")));

    QTest::mouseClick(card(QStringLiteral("Mistral Le Chat")), Qt::LeftButton);
    spin();
    state().save();
    EXPECT_EQ(store().readSelectedProviderNames(),
              (QStringList{"ChatGPT", "Gemini", "Claude", "Mistral Le Chat"}));
}

TEST_F(AiSelectionPageTest, WithoutAProjectTheDefaultsAreShownAndTheSpecialFlagIsStillWritten) {
    prefs().setBool(AiProviderStore::kSpecialAiSelectedKey, true);
    open();
    EXPECT_EQ(state().selected(), (QStringList{"ChatGPT", "Gemini", "Claude", kSpecial}));
    QCoro::waitFor(state().toggle(provider(kSpecial), false));
    state().save();
    EXPECT_EQ(prefs().getBool(AiProviderStore::kSpecialAiSelectedKey), false);
    EXPECT_EQ(closes, 1);
}

TEST_F(AiSelectionPageTest, TickingSpecialAiAsksForAnAddressOnlyWhenNoneIsStored) {
    struct Case {
        const char* name;
        QString stored;
        std::optional<QString> answer;
        bool asks;
        bool ticked;
        QString storedAfter;
    };
    const QList<Case> cases = {
        {"dialog cancelled", {}, std::nullopt, true, false, {}},
        {"blank address counts as none", QStringLiteral("   "), std::nullopt, true, false,
         QStringLiteral("   ")},
        {"address given",
         {},
         QStringLiteral("https://x.example"),
         true,
         true,
         QStringLiteral("https://x.example")},
        {"address already stored", QStringLiteral("https://y.example"), std::nullopt, false, true,
         QStringLiteral("https://y.example")},
    };
    for (const Case& c : cases) {
        page.reset();
        prompts.clear();
        prefs().remove(AiSelectionPageState::kSpecialAiUrlKey);
        if (!c.stored.isNull())
            givenSpecialAiUrl(c.stored);
        answer = c.answer;
        open();
        card(kSpecial)->checkBox()->click();
        EXPECT_EQ(prompts.size(), c.asks ? 1 : 0) << c.name;
        EXPECT_EQ(state().isSelected(kSpecial), c.ticked) << c.name;
        EXPECT_EQ(card(kSpecial)->checkBox()->isChecked(), c.ticked) << c.name;
        EXPECT_EQ(AiSelectionPageState::storedSpecialAiUrl(), c.storedAfter) << c.name;
    }
}

TEST_F(AiSelectionPageTest, TheLastTickedAiCannotBeUntickedAndUndoingAChangeLeavesNothingToSave) {
    givenProject();
    givenStoredSelection({QStringLiteral("Gemini")});
    open();

    // Through the checkbox and through a tap on the card.
    card(QStringLiteral("Gemini"))->checkBox()->click();
    QTest::mouseClick(card(QStringLiteral("Gemini")), Qt::LeftButton);
    EXPECT_EQ(state().selected(), QStringList{QStringLiteral("Gemini")});
    EXPECT_TRUE(card(QStringLiteral("Gemini"))->checkBox()->isChecked());
    EXPECT_EQ(noticeTexts(), QStringList(2, AiSelectionPageState::kLastSelectionNotice));
    EXPECT_EQ(notices->at(0).at(1).value<std::chrono::milliseconds>(), std::chrono::milliseconds(4000));
    EXPECT_TRUE(page->noticeLabel()->isVisible());
    EXPECT_EQ(page->noticeLabel()->text(), AiSelectionPageState::kLastSelectionNotice);

    QTest::mouseClick(card(QStringLiteral("Claude")), Qt::LeftButton);
    EXPECT_TRUE(state().hasChanges());
    EXPECT_TRUE(page->saveButton()->isEnabled());
    card(QStringLiteral("Claude"))->checkBox()->click();
    EXPECT_FALSE(state().hasChanges());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    // Same names in another order is no change either.
    QCoro::waitFor(state().toggle(provider(QStringLiteral("Claude")), true));
    QCoro::waitFor(state().toggle(provider(QStringLiteral("Gemini")), false));
    QCoro::waitFor(state().toggle(provider(QStringLiteral("Gemini")), true));
    QCoro::waitFor(state().toggle(provider(QStringLiteral("Claude")), false));
    EXPECT_FALSE(state().hasChanges());
}

TEST_F(AiSelectionPageTest, SaveStoresHandsOnACopyAndClosesThenStaysLocked) {
    givenProject();
    open();
    QTest::mouseClick(card(QStringLiteral("ChatGPT")), Qt::LeftButton);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);

    const QSet<QString> expected{QStringLiteral("Gemini"), QStringLiteral("Claude")};
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first(), expected);
    EXPECT_EQ(closes, 1);
    const QStringList stored = store().readSelectedProviderNames();
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()), expected);
    EXPECT_FALSE(state().hasChanges());
    // The host takes the page away; until then nothing else runs.
    EXPECT_TRUE(state().saving());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_FALSE(page->cancelButton()->isEnabled());
    EXPECT_FALSE(page->configureButton()->isEnabled());
    QCoro::waitFor(state().toggle(provider(QStringLiteral("ChatGPT")), true));
    state().cancel();
    state().save();
    EXPECT_EQ(state().selected().size(), 2);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(saved.size(), 1);

    // A host that keeps the page and shows it again (the home shell's Back) gets a usable page.
    page->hide();
    page->show();
    spin();
    EXPECT_FALSE(state().saving());
    EXPECT_EQ(state().selected(), (QStringList{"Gemini", "Claude"}));
    QTest::mouseClick(card(QStringLiteral("ChatGPT")), Qt::LeftButton);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(page->cancelButton()->isEnabled());
}

TEST_F(AiSelectionPageTest, AFailedSaveShowsTheErrorAndLeavesThePageUsable) {
    givenProject();
    open();
    QCoro::waitFor(state().toggle(provider(QStringLiteral("Gemini")), false));
    blockWorkbook();
    page->saveButton()->click();

    ASSERT_EQ(notices->size(), 1);
    EXPECT_TRUE(noticeTexts().first().startsWith(AiSelectionPageState::kSaveFailedPrefix))
        << noticeTexts().first().toStdString();
    EXPECT_GT(noticeTexts().first().size(), AiSelectionPageState::kSaveFailedPrefix.size());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(state().saving());
    EXPECT_EQ(state().selected(), (QStringList{"ChatGPT", "Claude"}));
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(page->cancelButton()->isEnabled());
}

// The program's page (opened by a click on the home page or the Chat Center's row) makes, reads
// and writes the workbook as file work: in a project that has none yet, and saving while another
// window holds its lock, the GUI thread touches no file; the page says it is saving until the
// write has run, then closes.
TEST_F(AiSelectionPageTest, TheWorkbookIsMadeReadAndSavedAsFileWork) {
    project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    VexaHomeService(clock).setHomePath(project, QStringLiteral("Alpha"));
    const std::optional<QString> workbook = store().file();
    ASSERT_TRUE(workbook);
    ASSERT_FALSE(QFileInfo::exists(*workbook));
    inlineWork.reset();
    AppPreferences::setFileWork(FileWork::OnWorkerThread);
    const auto settle = [] {
        for (int turn = 0; turn < 3; ++turn) {
            vexa::test::settleFileWork();
            spin();
        }
    };
    const vexa::test::FileWorkOnThisThread gui;
    open();
    settle();
    EXPECT_FALSE(state().loading());
    ASSERT_FALSE(state().loadError()) << state().loadError()->toStdString();
    EXPECT_TRUE(QFileInfo::exists(*workbook));

    const QString claude = QStringLiteral("Claude");
    const bool ticked = state().isSelected(claude);
    QCoro::waitFor(state().toggle(provider(claude), !ticked));
    {
        vexa::test::OtherWindowHoldingLock other(*workbook);
        ASSERT_TRUE(other.holding());
        page->saveButton()->click();
        spin();
        EXPECT_TRUE(state().saving());
        EXPECT_EQ(closes, 0) << "the page closed before its selection was written";
    }
    settle();
    EXPECT_EQ(closes, 1);
    // Counted before the test's own look at the file below, which is no work of the page's.
    EXPECT_EQ(gui.done(), 0) << "the GUI thread did file work: " << qPrintable(gui.files());
    EXPECT_EQ(store().readSelectedProviderNames().contains(claude), !ticked);
}

// A load that fails says why and offers Cancel and Retry, instead of a spinner without end or
// a guessed list; Retry loads again once the workbook can be reached.
TEST_F(AiSelectionPageTest, ALoadThatCannotReachTheWorkbookSaysWhyAndOffersCancelAndRetry) {
    givenProject();
    givenStoredSelection({QStringLiteral("Claude")});
    blockWorkbook();
    open();
    EXPECT_FALSE(state().loading());
    ASSERT_TRUE(state().loadError().has_value());
    EXPECT_TRUE(state().providers().isEmpty());
    EXPECT_TRUE(page->loadErrorPanel()->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("ai-selection-loading"))->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("ai-selection-block"))->isVisible());
    EXPECT_EQ(page->loadErrorLabel()->text(), AiSelectionPageState::kLoadFailedPrefix + *state().loadError());
    EXPECT_TRUE(page->retryButton()->isVisible());
    EXPECT_EQ(page->retryButton()->text(), QStringLiteral("Retry"));
    // Nothing can be ticked or saved on a guess.
    QCoro::waitFor(state().toggle(AiProvider::builtInProviders().at(1), true));
    state().save();
    EXPECT_TRUE(state().selected().isEmpty());
    EXPECT_TRUE(saved.isEmpty());

    // The workbook is reachable again: Retry lists the AIs with the stored ticks.
    const QString managed = QDir(project).filePath(QStringLiteral("VexaAI"));
    ASSERT_TRUE(QFile::remove(managed));
    ASSERT_TRUE(QDir().mkpath(managed));
    givenStoredSelection({QStringLiteral("Claude")});
    page->retryButton()->click();
    EXPECT_FALSE(state().loadError().has_value());
    EXPECT_FALSE(page->loadErrorPanel()->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("ai-selection-block"))->isVisible());
    EXPECT_EQ(state().providers().size(), 5);
    EXPECT_EQ(state().selected(), QStringList{QStringLiteral("Claude")});
    EXPECT_EQ(page->cards().size(), 5);

    // Cancel of a failed load closes the host.
    blockWorkbook();
    open();
    ASSERT_TRUE(page->loadErrorPanel()->isVisible());
    page->errorCancelButton()->click();
    EXPECT_EQ(closes, 1);
}

TEST_F(AiSelectionPageTest, ADamagedWorkbookIsSaidAndLeftAsItIs) {
    givenProject();
    const QString workbook = QDir(project).filePath(QStringLiteral("VexaAI/AI_Providers.xlsx"));
    const QByteArray damaged("PK\x03\x04 this is not a workbook");
    {
        QFile file(workbook);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    open();
    EXPECT_FALSE(state().loading());
    EXPECT_TRUE(page->loadErrorPanel()->isVisible());
    EXPECT_EQ(page->loadErrorLabel()->text(),
              AiSelectionPageState::kLoadFailedPrefix + AiProviderStore::kUnreadableMessage);
    QFile file(workbook);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    EXPECT_EQ(
        QDir(QFileInfo(workbook).absolutePath()).entryList({QStringLiteral("AI_Providers*")}, QDir::Files),
        QStringList{QStringLiteral("AI_Providers.xlsx")})
        << "no copy either: nothing was replaced";
}

TEST_F(AiSelectionPageTest, CancelRestoresTheTicksButKeepsAConfiguredAddress) {
    givenProject();
    open();
    answer = QStringLiteral("https://z.example");
    QCoro::waitFor(state().toggle(provider(kSpecial), true));
    QCoro::waitFor(state().toggle(provider(QStringLiteral("Claude")), false));
    ASSERT_TRUE(state().hasChanges());
    page->cancelButton()->click();
    EXPECT_EQ(state().selected(), (QStringList{"ChatGPT", "Gemini", "Claude"}));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(AiSelectionPageState::storedSpecialAiUrl(), QStringLiteral("https://z.example"));
    EXPECT_EQ(store().readSelectedProviderNames(), (QStringList{"ChatGPT", "Gemini", "Claude"}));
}

TEST_F(AiSelectionPageTest, ConfigureButtonStoresTheAddressWithoutTicking) {
    open();
    answer = QStringLiteral("https://w.example");
    page->configureButton()->click();
    EXPECT_EQ(prompts, QStringList{QString()});
    EXPECT_EQ(AiSelectionPageState::storedSpecialAiUrl(), QStringLiteral("https://w.example"));
    EXPECT_FALSE(state().isSelected(kSpecial));
    EXPECT_FALSE(state().hasChanges());
}

TEST(AiSelectionSpecialAiUrlTest, DialogShowsTheErrorForABadAddressAndClosesOnlyOnAGoodOneOrOutside) {
    QWidget host;
    host.resize(800, 600);
    host.show();

    SpecialAiUrlDialog dialog(&host, QStringLiteral("https://old.example"));
    dialog.show();
    spin();
    EXPECT_EQ(dialog.field()->text(), QStringLiteral("https://old.example"));
    EXPECT_EQ(dialog.field()->width(), SpecialAiUrlDialog::kFieldWidth);
    dialog.field()->clear();
    QTest::keyClicks(dialog.field(), QStringLiteral("bad address"));
    dialog.saveButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.errorLabel()->isVisible());
    EXPECT_EQ(dialog.errorLabel()->text(), AiSelectionPageState::kInvalidUrlMessage);

    dialog.field()->clear();
    QTest::keyClicks(dialog.field(), QStringLiteral("new.example/chat"));
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.url(), QStringLiteral("https://new.example/chat"));

    SpecialAiUrlDialog outside(&host, QString());
    outside.show();
    spin();
    QTest::keyClicks(outside.field(), QStringLiteral("https://typed.example"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(-10, -10), outside.mapToGlobal(QPointF(-10, -10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&outside, &press);
    spin();
    EXPECT_FALSE(outside.isVisible());
    EXPECT_EQ(outside.result(), QDialog::Rejected);
    EXPECT_FALSE(outside.url());
}

TEST_F(AiSelectionPageTest, TextsFollowTheLanguage) {
    open();
    struct Case {
        QString language;
        QString title;
        QString save;
    };
    const QList<Case> cases = {
        {QStringLiteral("English"), QStringLiteral("Select AI"), QStringLiteral("Save")},
        {QStringLiteral("繁體中文"), QStringLiteral("選擇 AI"), QStringLiteral("儲存")},
        {QStringLiteral("简体中文"), QStringLiteral("选择 AI"), QStringLiteral("保存")},
        {QStringLiteral("Español"), QStringLiteral("Selección de IA"), QStringLiteral("Guardar")},
        {QStringLiteral("العربية"), QStringLiteral("اختيار الذكاء الاصطناعي"), QStringLiteral("حفظ")},
    };
    for (const Case& c : cases) {
        AiSelectionPageArgs args = page->args();
        args.language = c.language;
        page->setArgs(std::move(args));
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("ai-selection-title"))->text(), c.title);
        EXPECT_EQ(page->saveButton()->text(), c.save);
        EXPECT_EQ(page->layoutDirection(), AppLanguage::textDirection(c.language));
        // The Special AI texts stay English.
        EXPECT_EQ(page->configureButton()->text(), QStringLiteral("Configure Special AI"));
    }
    // Callbacks handed over later are the ones the page calls.
    int laterCloses = 0;
    AiSelectionPageArgs args = page->args();
    args.onClose = [&laterCloses] { ++laterCloses; };
    page->setArgs(std::move(args));
    page->cancelButton()->click();
    EXPECT_EQ(laterCloses, 1);
    EXPECT_EQ(closes, 0);
}

// The address dialog runs without a nested event loop: asking returns at once and the answer
// arrives once the dialog has closed; a dialog closed by its window answers nothing.
TEST(AiSelectionSpecialAiUrlTest, AskingAnswersWhenTheDialogClosesWithoutBlocking) {
    QWidget host;
    host.resize(800, 600);
    host.show();

    QCoro::Task<std::optional<QString>> asked =
        SpecialAiUrlDialog::ask(&host, QStringLiteral("https://old.example"));
    EXPECT_FALSE(asked.isReady());
    auto* dialog = host.findChild<SpecialAiUrlDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->clear();
    QTest::keyClicks(dialog->field(), QStringLiteral("new.example/chat"));
    dialog->saveButton()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(asked)), QStringLiteral("https://new.example/chat"));
    spin();
    EXPECT_EQ(host.findChild<SpecialAiUrlDialog*>(), nullptr);

    QCoro::Task<std::optional<QString>> dismissed = SpecialAiUrlDialog::ask(&host, QString());
    host.findChild<SpecialAiUrlDialog*>()->reject();
    EXPECT_EQ(QCoro::waitFor(std::move(dismissed)), std::nullopt);
}

}  // namespace
