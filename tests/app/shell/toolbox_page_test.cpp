#include "app/shell/toolbox_page.h"

#include "app/ui/vexa_theme.h"
#include "tests/app/support/recording_shell.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

using namespace vexa::app;
using vexa::test::k;
using vexa::test::RecordingShell;
using vexa::test::ScriptedRunner;

namespace {

class ToolBoxPageTest : public ::testing::Test {
protected:
    ToolBoxPageTest() {
        ToolBoxPageHooks hooks;
        hooks.openToolBoxChildWindow = [this](const QString& app) { calls.append(k("child:") + app); };
        hooks.openCleanBackground = [this] { calls.append(k("cleanBackground")); };
        hooks.showHotKeysReference = [this] { calls.append(k("hotKeys")); };
        hooks.showNotice = [this](const QString& text) { notices.append(text); };
        toolBox = std::make_unique<ToolBoxPage>(hooks, windowService);
    }

    QList<ToolBoxCard*> cards(QWidget* page) const { return page->findChildren<ToolBoxCard*>(); }

    ScriptedRunner runner{vexa::engine::kWindowChannel};
    RecordingShell shell;
    WindowPresentationService windowService{&runner.app, &shell};
    QStringList calls;
    QStringList notices;
    std::unique_ptr<ToolBoxPage> toolBox;
};

TEST_F(ToolBoxPageTest, CardsInOrderWithTheirTextsTrailingIconsAndIdentities) {
    struct Card {
        const char* title;
        const char* subtitle;
        ToolBoxCard::Trailing trailing;
        const char* identity;
    };
    using T = ToolBoxCard::Trailing;
    const std::vector<Card> expected{
        {"DOS Mode", "Terminal, file manager, text editor, and sixteen batch commands.", T::chevron,
         "toolbox-dos-mode"},
        {"Clean Background",
         "Open or restore the clean workspace background. Move or close it using its title bar.", T::chevron,
         "toolbox-clean-background"},
        {"Quick Draft (Vdraft)",
         "Paste or edit text in a large reading area, or load readable text from a webpage URL.", T::chevron,
         ""},
        {"Quick Markup (Vmarkup)",
         "Open an image or blank canvas, add arrows, shapes, text, and numbered/(a)/[A] markers, then save "
         "as PNG.",
         T::chevron, ""},
        {"Screenshot Tool", "Desktop \u2022 Capture and quickly mark up part of the screen.",
         T::openInNewWindow, ""},
        {"Image Editor", "Desktop \u2022 Draw, add text and shapes, and edit images.", T::openInNewWindow,
         ""},
        {"Google Drawings", "Google \u2022 Simple shapes, arrows, text, images, and diagrams.",
         T::openInNewWindow, ""},
        {"Hot Key Tools", "Open the existing Hot Keys reference and utilities.", T::chevron, ""},
    };
    QWidget host;
    QWidget* page = toolBox->toolBoxPage(&host);
    const QList<ToolBoxCard*> shown = cards(page);
    ASSERT_EQ(shown.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ToolBoxCard* card = shown[static_cast<qsizetype>(i)];
        EXPECT_EQ(card->title(), k(expected[i].title)) << i;
        EXPECT_EQ(card->subtitle(), k(expected[i].subtitle)) << i;
        EXPECT_EQ(card->trailing(), expected[i].trailing) << expected[i].title;
        EXPECT_EQ(card->objectName(), k(expected[i].identity)) << expected[i].title;
    }

    // The "More Tools" heading stands between the fourth and the fifth card.
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts.append(label->text());
    const qsizetype more = texts.indexOf(k("More Tools"));
    ASSERT_GE(more, 0);
    EXPECT_GT(more, texts.indexOf(k("Quick Markup (Vmarkup)")));
    EXPECT_LT(more, texts.indexOf(k("Screenshot Tool")));
    EXPECT_TRUE(texts.contains(k("ToolBox")));
    EXPECT_TRUE(texts.contains(k("Useful V tools in one place.")));
}

TEST_F(ToolBoxPageTest, EachCardRunsItsAction) {
    runner.replyWith(vexa::engine::EncodableMap{{k("success"), true}});
    QWidget host;
    const QList<ToolBoxCard*> shown = cards(toolBox->toolBoxPage(&host));
    ASSERT_EQ(shown.size(), 8);

    for (int i : {0, 1, 2, 3, 7})
        shown[i]->click();
    EXPECT_EQ(calls, (QStringList{k("child:dos"), k("cleanBackground"), k("child:vdraft"), k("child:vmarkup"),
                                  k("hotKeys")}));

    shown[4]->click();
    runner.waitForCalls(1);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].method, k("openScreenCapture"));
    for (int i = 0; i < 20; ++i)  // let the ignored reply come back
        QCoreApplication::processEvents();

    shown[5]->click();
    ASSERT_EQ(shell.starts.size(), 1);
    EXPECT_EQ(shell.starts[0].counterpart, vexa::platform::Counterpart::Paint);

    shown[6]->click();
    EXPECT_EQ(shell.addresses, QStringList{WindowPresentationService::kGoogleDrawingsAddress});
    EXPECT_TRUE(notices.isEmpty()) << "started tools say nothing";
}

TEST_F(ToolBoxPageTest, OutsideToolsThatDoNotStartSayWhatIsMissing) {
    QWidget host;
    const QList<ToolBoxCard*> shown = cards(toolBox->toolBoxPage(&host));
    ASSERT_EQ(shown.size(), 8);
    const QString noSnipper = k("No screenshot tool is installed (gnome-screenshot, spectacle, flameshot).");
    const struct {
        const char* card;
        int index;
        vexa::engine::EncodableMap runnerReply;
        QString notice;
    } cases[] = {
        {"Snipping Tool, the runner's reason",
         4,
         {{k("success"), false}, {k("message"), noSnipper}},
         noSnipper},
        {"Snipping Tool, no reason given",
         4,
         {{k("success"), false}},
         k("Could not start a screenshot tool.")},
        {"Paint", 5, {}, k("not installed")},
        {"Google Drawings", 6, {}, k("not installed")},
    };
    shell.succeeds = false;
    for (const auto& c : cases) {
        notices.clear();
        runner.replyWith(c.runnerReply);
        shown[c.index]->click();
        for (int i = 0; i < 50 && notices.isEmpty(); ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(notices, QStringList{c.notice}) << c.card;
    }
}

TEST_F(ToolBoxPageTest, TitleIsBlackInTheLightAppearanceAndWhiteInTheDarkOnes) {
    for (const char* appearance : {"White", "Black", "Deep Green", "Deep Blue"}) {
        QWidget host;
        applyVexaTheme(&host, vexaThemeFor(k(appearance)));
        QWidget* page = toolBox->toolBoxPage(&host);
        auto* title = page->findChild<QLabel*>(k("toolbox-title"));
        ASSERT_NE(title, nullptr);
        const bool light = k(appearance) == k("White");
        EXPECT_TRUE(title->styleSheet().contains(light ? k("#000000") : k("#FFFFFF"))) << appearance;
        EXPECT_EQ(page->findChild<QWidget*>(k("toolbox-column"))->maximumWidth(), ToolBoxPage::kMaxWidth);
    }
}

}  // namespace

TEST_F(ToolBoxPageTest, TheColumnFillsTheWidthUpToItsMaximumAtTheTopLeft) {
    const struct {
        int windowWidth;
        int columnWidth;
    } cases[] = {{1100, ToolBoxPage::kMaxWidth}, {500, 500}};
    for (const auto& c : cases) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = qobject_cast<QScrollArea*>(toolBox->toolBoxPage(&host));
        ASSERT_NE(page, nullptr);
        page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(page);
        host.resize(c.windowWidth, 2000);
        host.show();
        QCoreApplication::processEvents();
        QWidget* column = page->findChild<QWidget*>(k("toolbox-column"));
        EXPECT_EQ(column->width(), c.columnWidth) << c.windowWidth;
        EXPECT_EQ(column->mapTo(page->widget(), QPoint(0, 0)), QPoint(0, 0)) << c.windowWidth;
    }
}
