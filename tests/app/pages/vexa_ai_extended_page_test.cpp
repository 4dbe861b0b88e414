#include "app/pages/vexa_ai_extended_page.h"

#include "app/kit/app_preferences.h"
#include "app/providers/ai_company_directory.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/file_work.h"
#include "tests/support/gui_turn.h"
#include "tests/support/manual_timers.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

using namespace vexa::app;
using vexa::engine::EncodableMap;
using vexa::test::k;
using vexa::test::spin;

namespace {

const AiCompanyEntry& directoryEntry(const QString& name) {
    for (const AiCompanyEntry& entry : aiCompanyDirectory())
        if (entry.name == name)
            return entry;
    throw std::runtime_error("no such entry");
}

class ExplorePageTest : public ::testing::Test {
protected:
    ExplorePageTest() {
        AppPreferences::resetForTesting();
        page = std::make_unique<VexaAiExtendedPage>(
            VexaAiExtendedPageArgs{QStringLiteral("English")}, nullptr,
            VexaAiExtendedPageEnvironment{&runner.app, &clock, timers.factory()});
        page->resize(1200, 900);
    }
    ~ExplorePageTest() override {
        page.reset();
        AppPreferences::resetForTesting();
    }

    // The runner finds the tab or not, and opens addresses or not.
    void runnerAnswers(bool tabFound, bool opens) {
        runner.answer = [tabFound, opens](const vexa::engine::MethodCall& call,
                                          vexa::engine::MethodResult& r) {
            const bool ok = call.method == QStringLiteral("activateProvider") ? tabFound : opens;
            r.success(EncodableMap{{k("success"), ok}});
        };
    }
    void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

    QStringList methods() const {
        QStringList names;
        for (const auto& call : runner.calls)
            names << call.method;
        return names;
    }
    QPushButton* button(const QString& objectName) const { return page->findChild<QPushButton*>(objectName); }
    QString noticeBarText() const {
        return page->findChild<QLabel*>(QStringLiteral("explore-ai-notice-text"))->text();
    }
    bool noticeBarShown() const {
        return !page->findChild<QWidget*>(QStringLiteral("explore-ai-notice"))->isHidden();
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
    vexa::test::ScriptedRunner runner{QStringLiteral("vexa_ai/browser")};
    std::unique_ptr<VexaAiExtendedPage> page;
};

TEST_F(ExplorePageTest, GridKeepsTheUsRowsEmptySlotAndAlternatesAccents) {
    const QList<QWidget*> places = page->slotWidgets();
    ASSERT_EQ(places.size(), 18);
    const QStringList expected{"ChatGPT",     "Gemini",          "Meta AI", "Claude",     "Grok",
                               "Perplexity",  "Amazon Nova",     "",        "Doubao",     "Qwen",
                               "DeepSeek",    "Tencent Yuanbao", "Kimi",    "Z.ai (GLM)", "MiniMax",
                               "Xiaomi MiMo", "Mistral",         "Command"};
    for (int i = 0; i < places.size(); ++i) {
        const QString name = expected.at(i);
        if (name.isEmpty())
            EXPECT_EQ(places.at(i)->objectName(), VexaAiExtendedPage::kEmptySlotName);
        else
            EXPECT_EQ(places.at(i)->objectName(), QStringLiteral("explore-ai-card-") + name);
    }
    EXPECT_TRUE(places.at(7)->findChildren<QWidget*>().isEmpty()) << "the empty slot holds nothing";

    // Rows 1, 3 and 5 green, 2 and 4 blue.
    const std::vector<std::pair<int, QColor>> accents{{0, QColor(0x34, 0xD3, 0x99)},
                                                      {1, QColor(0x20, 0xB7, 0xE8)},
                                                      {2, QColor(0x34, 0xD3, 0x99)},
                                                      {3, QColor(0x20, 0xB7, 0xE8)},
                                                      {4, QColor(0x34, 0xD3, 0x99)}};
    for (const auto& [row, colour] : accents)
        EXPECT_EQ(VexaAiExtendedPage::accentForRow(row), colour) << row;
}

TEST_F(ExplorePageTest, GridFollowsTheTextScaleAndScrollsSidewaysWhenNarrow) {
    page->show();
    spin();
    EXPECT_DOUBLE_EQ(page->textScale(), 1.0);
    EXPECT_EQ(page->slotWidgets().first()->height(), 120);
    EXPECT_EQ(page->grid()->minimumWidth(), 880);

    QFont larger = QApplication::font();
    larger.setPointSizeF(larger.pointSizeF() * 1.2);
    page->setFont(larger);
    page->resize(700, 900);
    spin();
    EXPECT_NEAR(page->textScale(), 1.2, 1e-9);
    EXPECT_EQ(page->slotWidgets().first()->height(), 142) << "112 x 1.2 + 8";
    EXPECT_EQ(page->grid()->minimumWidth(), 840) << "700 x 1.2, the cards compact";
    EXPECT_GE(page->grid()->width(), 840) << "the grid keeps its least width and scrolls instead";
    auto* sideways = page->findChild<QScrollArea*>(QStringLiteral("explore-ai-grid-scroll"));
    EXPECT_GT(sideways->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(sideways->height(), page->grid()->height()) << "the grid is shown whole";
}

// In an 800-pixel window all four columns of cards show whole, without scrolling sideways: "Home"
// shows by its icon alone there, and keeps its name for a screen reader and in its tip.
TEST_F(ExplorePageTest, FourColumnsOfCardsShowWholeAt800Pixels) {
    page->resize(800, 600);
    page->show();
    spin();
    auto* sideways = page->findChild<QScrollArea*>(QStringLiteral("explore-ai-grid-scroll"));
    EXPECT_EQ(sideways->horizontalScrollBar()->maximum(), 0) << "the fourth column is cut";
    const QRect shown = sideways->viewport()->rect();
    for (QWidget* slot : page->slotWidgets()) {
        const QRect at(slot->mapTo(sideways->viewport(), QPoint(0, 0)), slot->size());
        EXPECT_TRUE(shown.contains(at)) << slot->objectName().toStdString();
        for (const QPushButton* button : slot->findChildren<QPushButton*>())
            EXPECT_GE(button->width(), button->minimumSizeHint().width())
                << button->objectName().toStdString();
    }
    auto* home = page->findChild<QPushButton*>(QStringLiteral("explore-ai-home-ChatGPT"));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->accessibleName(), QStringLiteral("Home"));

    // Wide again, "Home" is written out.
    page->resize(1200, 900);
    spin();
    EXPECT_EQ(home->text(), QStringLiteral("Home"));
}

TEST_F(ExplorePageTest, OpenAiPicksActivationOrAddressAndTellsTheOutcome) {
    struct Case {
        const char* name;
        bool tabFound, opens;
        QStringList calls;
        const char* text;
        bool error;
    };
    const std::vector<Case> cases{
        {"ChatGPT", true, true, {"activateProvider"}, "ChatGPT is in the foreground.", false},
        {"ChatGPT",
         false,
         true,
         {"activateProvider", "openExternalUrl"},
         "ChatGPT website opened. Sign in if needed.",
         false},
        {"Claude",
         false,
         false,
         {"activateProvider", "openExternalUrl"},
         "Could not find or open Claude.",
         true},
        {"Grok", true, true, {"openExternalUrl"}, "Grok opened for testing.", false},
        {"Grok", true, false, {"openExternalUrl"}, "Could not open Grok.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " tab=" + std::to_string(c.tabFound) +
                     " opens=" + std::to_string(c.opens));
        runner.calls.clear();
        page->state().dismissNotice();
        runnerAnswers(c.tabFound, c.opens);
        const AiCompanyEntry& entry = directoryEntry(QString::fromUtf8(c.name));
        run(page->state().openAi(entry));

        EXPECT_EQ(methods(), c.calls);
        if (c.calls.contains(QStringLiteral("activateProvider"))) {
            // The built-in definition, not the directory row, is what the runner looks for.
            EXPECT_EQ(runner.argumentsOf(0).at(k("domain")).asString()->toStdString(),
                      QUrl(AiProvider::builtInProviders().at(c.name == std::string("ChatGPT") ? 0 : 2).url)
                          .host()
                          .toStdString());
        }
        if (c.calls.contains(QStringLiteral("openExternalUrl"))) {
            EXPECT_EQ(
                runner.argumentsOf(std::size_t(c.calls.size() - 1)).at(k("url")).asString()->toStdString(),
                entry.chatUrl.toStdString());
        }
        EXPECT_TRUE(page->state().busy().isEmpty());
        if (c.error) {
            EXPECT_EQ(page->state().notice(), QString::fromUtf8(c.text));
            EXPECT_TRUE(page->state().noticeIsError());
            EXPECT_TRUE(noticeBarShown());
            EXPECT_EQ(noticeBarText(), QString::fromUtf8(c.text));
        } else {
            EXPECT_EQ(page->state().transientNotice(), QString::fromUtf8(c.text));
            EXPECT_FALSE(page->state().notice());
            EXPECT_FALSE(noticeBarShown());
        }
    }
}

TEST_F(ExplorePageTest, SuccessNoticeLastsThreeSecondsAndClearsAnEarlierError) {
    runnerAnswers(false, false);
    run(page->state().openAi(directoryEntry(QStringLiteral("Kimi"))));
    ASSERT_TRUE(page->state().noticeIsError());

    runnerAnswers(true, true);
    run(page->state().openAi(directoryEntry(QStringLiteral("ChatGPT"))));
    EXPECT_FALSE(page->state().notice()) << "a success removes the error";
    EXPECT_FALSE(noticeBarShown());
    auto* transient = page->findChild<QLabel*>(QStringLiteral("explore-ai-transient"));
    EXPECT_FALSE(transient->isHidden());
    EXPECT_EQ(transient->text(), QStringLiteral("ChatGPT is in the foreground."));
    EXPECT_EQ(timers.lastInterval(), std::chrono::milliseconds(3000));

    // A second success replaces the first and gets its own three seconds.
    run(page->state().openCompany(directoryEntry(QStringLiteral("Gemini"))));
    EXPECT_EQ(page->state().transientNotice(), QStringLiteral("Google LLC homepage opened."));
    timers.elapse();
    EXPECT_FALSE(page->state().transientNotice());
    EXPECT_TRUE(transient->isHidden());
    spin();
    EXPECT_FALSE(timers.last().active) << "the timer goes with its notice";
}

TEST_F(ExplorePageTest, ErrorBarStaysUntilDismissed) {
    runnerAnswers(false, false);
    button(QStringLiteral("explore-ai-open-Grok"))->click();
    spin();
    ASSERT_TRUE(noticeBarShown());
    EXPECT_EQ(noticeBarText(), QStringLiteral("Could not open Grok."));
    timers.elapse();
    EXPECT_TRUE(noticeBarShown()) << "errors do not time out";

    auto* dismiss = page->findChild<QToolButton*>(QStringLiteral("explore-ai-notice-dismiss"));
    EXPECT_EQ(dismiss->toolTip(), QStringLiteral("Dismiss message"));
    dismiss->click();
    EXPECT_FALSE(page->state().notice());
    EXPECT_FALSE(page->state().noticeIsError());
    EXPECT_FALSE(noticeBarShown());
}

TEST_F(ExplorePageTest, HomeOpensTheCompanyPageWithTheFullCompanyName) {
    const AiCompanyEntry& entry = directoryEntry(QStringLiteral("Tencent Yuanbao"));
    runnerAnswers(true, true);
    QPushButton* home = button(QStringLiteral("explore-ai-home-Tencent Yuanbao"));
    EXPECT_EQ(home->toolTip(), QStringLiteral("Provider Homepage"));
    home->click();
    spin();
    ASSERT_EQ(methods(), QStringList{"openExternalUrl"});
    EXPECT_EQ(runner.argumentsOf(0).at(k("url")).asString()->toStdString(), entry.companyUrl.toStdString());
    EXPECT_EQ(page->state().transientNotice(), QStringLiteral("Tencent Holdings Ltd. homepage opened."));

    runnerAnswers(true, false);
    run(page->state().openCompany(entry));
    EXPECT_EQ(page->state().notice(), QStringLiteral("Could not open the Tencent Holdings Ltd. homepage."));
    EXPECT_TRUE(page->state().busy().isEmpty()) << "Home marks nothing busy";
}

TEST_F(ExplorePageTest, OneOpenAiPerApplicationWhileOthersMayRun) {
    runner.holdReplies = true;
    QPushButton* open = button(QStringLiteral("explore-ai-open-Gemini"));
    open->click();
    open->click();  // disabled: ignored
    page->state().openAi(
        directoryEntry(QStringLiteral("Gemini")));  // a second run of the same card does nothing
    page->state().openAi(directoryEntry(QStringLiteral("Qwen")));
    runner.waitForCalls(2);
    spin();
    EXPECT_EQ(methods(), (QStringList{"activateProvider", "openExternalUrl"}));
    EXPECT_EQ(page->state().busy(), (QSet<QString>{"Gemini", "Qwen"}));
    EXPECT_FALSE(open->isEnabled());

    for (auto& held : runner.held)
        held->success(EncodableMap{{k("success"), true}});
    runner.held.clear();
    spin();
    EXPECT_TRUE(page->state().busy().isEmpty());
    EXPECT_TRUE(open->isEnabled());
    EXPECT_EQ(page->state().transientNotice(), QStringLiteral("Qwen opened for testing."));
}

// Another window holds the provider workbook's lock while it writes: "Open AI" brings the AI forward
// without a frozen turn (the window memory waits in the workbook's queue, never on the GUI thread),
// and the window is remembered once the other window lets go.
TEST_F(ExplorePageTest, OpenAiBehindAnotherWindowsLockNeverHoldsTheWindow) {
    const QString project = home.path() + QStringLiteral("/Projects/Alpha");
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(VexaHomeService().setHomePath(project, QStringLiteral("Alpha")));
    const QString workbook = *AiProviderStore(VexaHomeService(), clock).file();
    runner.answer = [](const vexa::engine::MethodCall&, vexa::engine::MethodResult& r) {
        r.success(EncodableMap{{k("success"), true},
                               {k("selectedTitle"), QStringLiteral("ChatGPT")},
                               {k("browser"), QStringLiteral("chromium")},
                               {k("windowHandle"), std::int64_t{42}}});
    };
    vexa::test::OtherWindowHoldingLock otherWindow(workbook);
    ASSERT_TRUE(otherWindow.holding());
    // The page's state alone, on the program's clock: a wait for the lock would be a real one, and
    // the turns measured hold the press's own work, not the cards' drawing.
    VexaAiExtendedPageState state(VexaAiExtendedPageEnvironment{&runner.app, nullptr, timers.factory()});

    std::optional<QCoro::Task<void>> pressed;
    vexa::test::resetLongestGuiTurn();
    vexa::test::asGuiTurn([&] { pressed.emplace(state.openAi(directoryEntry(QStringLiteral("ChatGPT")))); });
    ASSERT_TRUE(vexa::test::settleUntil([&] { return pressed->isReady(); }));
    EXPECT_LE(vexa::test::longestGuiTurn(), std::chrono::milliseconds(16));
    EXPECT_EQ(state.transientNotice(), QStringLiteral("ChatGPT is in the foreground."));
    EXPECT_TRUE(state.busy().isEmpty());

    otherWindow.release();
    vexa::test::settleFileWork();
    const std::optional<ProviderWindowMemory> remembered =
        AiProviderStore(VexaHomeService(), clock).readMemory(QStringLiteral("ChatGPT"));
    ASSERT_TRUE(remembered.has_value());
    EXPECT_EQ(remembered->value(AiProviderStore::kMemoryTitle), QStringLiteral("ChatGPT"));
}

TEST_F(ExplorePageTest, PageClosedDuringAWaitShowsNothing) {
    runner.holdReplies = true;
    page->state().openAi(directoryEntry(QStringLiteral("ChatGPT")));
    page->state().openCompany(directoryEntry(QStringLiteral("Kimi")));
    runner.waitForCalls(2);
    ASSERT_EQ(runner.held.size(), 2u);
    page.reset();
    for (auto& held : runner.held)
        held->success(EncodableMap{{k("success"), false}});
    runner.held.clear();
    spin();
    EXPECT_EQ(runner.calls.size(), 2u) << "no address is opened for a page that is gone";
}

TEST_F(ExplorePageTest, TextsFollowTheLanguage) {
    struct Case {
        const char *language, *title, *open, *home, *tip;
    };
    const std::vector<Case> cases{
        {"English", "Explore AI", "Open AI", "Home", "Provider Homepage"},
        {"繁體中文", "探索 AI", "開啟 AI", "首頁", "供應商首頁"},
        {"简体中文", "探索 AI", "打开 AI", "主页", "提供商主页"},
        {"Español", "Explorar IA", "Abrir IA", "Inicio", "Página del proveedor"},
    };
    for (const Case& c : cases) {
        page->setArgs({QString::fromUtf8(c.language)});
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("explore-ai-title"))->text(),
                  QString::fromUtf8(c.title));
        EXPECT_EQ(button(QStringLiteral("explore-ai-open-Claude"))->text(), QString::fromUtf8(c.open));
        EXPECT_EQ(button(QStringLiteral("explore-ai-home-Claude"))->text(), QString::fromUtf8(c.home));
        EXPECT_EQ(button(QStringLiteral("explore-ai-home-Claude"))->toolTip(), QString::fromUtf8(c.tip));
    }
    // The action notices stay English.
    runnerAnswers(true, false);
    run(page->state().openAi(directoryEntry(QStringLiteral("MiniMax"))));
    EXPECT_EQ(page->state().notice(), QStringLiteral("Could not open MiniMax."));
}

}  // namespace
