#include "app/chat/chat_center_page.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/communication/communication_center_page.h"
#include "app/communication/schedule_manager_dialog.h"
#include "app/communication/share_dialog.h"
#include "app/draft/reading_view_dialog.h"
#include "app/kit/app_desktop.h"
#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/main/vexa_app.h"
#include "app/markup/quick_markup_dialog.h"
#include "app/pages/about_vexa_ai_page.h"
#include "app/pages/help_page.h"
#include "app/settings/settings_page.h"
#include "app/shell/home_page.h"
#include "app/shell/hot_keys_menu.h"
#include "app/shell/toolbox_page.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_shell.h"
#include "tests/app/shell/home_shell_fakes.h"
#include "tests/support/file_work.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <memory>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::test::spin;

namespace {

struct Setters {
    QStringList assistantNames;
    QStringList homePaths;
    QStringList appearances;
    QStringList languages;
    QList<double> fontScales;
};

class HomePageTest : public vexa::test::HomeShellTest {
protected:
    HomePageTest() { AppPreferences::resetForTesting(); }
    ~HomePageTest() override { AppPreferences::resetForTesting(); }

    // The shell's arguments, with setters that record what the shell hands back.
    HomePageArgs args(int contentPage, bool child, bool toolbox = false,
                      std::optional<QString> app = std::nullopt) {
        HomePageArgs a = HomeShellTest::args(contentPage, child, toolbox, std::move(app));
        a.onAssistantNameChanged = [this](const QString& v) { setters.assistantNames << v; };
        a.onHomePathChanged = [this](const QString& v) { setters.homePaths << v; };
        a.onAppearanceChanged = [this](const QString& v) { setters.appearances << v; };
        a.onLanguageChanged = [this](const QString& v) { setters.languages << v; };
        a.onFontScaleChanged = [this](double v) { setters.fontScales << v; };
        return a;
    }
    std::unique_ptr<HomePage> pageWindow(int start = 0) { return make(args(start, true)); }
    // A page window in `language`, shown `width` wide.
    std::unique_ptr<HomePage> shownPageWindow(const QString& language, int width) {
        HomePageArgs a = args(0, true);
        a.language = language;
        auto page = make(a);
        page->setLayoutDirection(AppLanguage::textDirection(language));
        page->resize(width, 800);
        page->show();
        spin(10);
        return page;
    }
    // Shows the window and runs what waited for its first frame.
    static void showFirstFrame(HomePage& page) {
        page.resize(1200, 800);
        page.show();
        spin();
    }

    template <class T> static T* find(const HomePage& page, const QString& name) {
        return page.findChild<T*>(name);
    }
    static void click(const HomePage& page, const QString& name) {
        auto* button = page.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
    }

    Setters setters;
};

// ---- Start page and window kinds.

TEST_F(HomePageTest, PagesAreBuiltWhenFirstShownAndKeptAfterwards) {
    auto page = pageWindow(HomePages::settings);
    EXPECT_NE(qobject_cast<SettingsPage*>(page->page(HomePages::settings)), nullptr);
    for (int index : {HomePages::chatCenter, HomePages::communicationCenter, HomePages::files,
                      HomePages::exploreAi, HomePages::help, HomePages::aiSelection, HomePages::about})
        EXPECT_EQ(page->page(index), nullptr) << index;
    // The Chat Center does not hold up the first frame of a window that starts elsewhere...
    EXPECT_TRUE(page->findChildren<ChatCenterPage*>().isEmpty());
    EXPECT_EQ(page->state().chatCenter(), nullptr);

    // ...and follows it: the shell reaches the Chat Center from every page.
    showFirstFrame(*page);
    EXPECT_NE(qobject_cast<ChatCenterPage*>(page->page(HomePages::chatCenter)), nullptr);
    EXPECT_NE(page->state().chatCenter(), nullptr);
    EXPECT_EQ(page->findChildren<ChatCenterPage*>().size(), 1);
    EXPECT_EQ(page->pageStack()->currentWidget(), page->page(HomePages::settings));

    page->state().navigateTo(HomePages::about);
    QPointer<QWidget> about = page->page(HomePages::about);
    ASSERT_NE(qobject_cast<AboutVexaAiPage*>(about.data()), nullptr);
    EXPECT_EQ(page->pageStack()->currentWidget(), about.data());
    EXPECT_EQ(page->pageStack()->count(), HomePages::count);

    QPointer<QWidget> settings = page->page(HomePages::settings);
    page->state().navigateTo(HomePages::settings);
    page->state().navigateTo(HomePages::about);
    spin();
    EXPECT_EQ(page->page(HomePages::about), about.data()) << "kept alive, not built again";
    EXPECT_EQ(page->page(HomePages::settings), settings.data());
    EXPECT_EQ(page->pageStack()->indexOf(about), HomePages::about);
}

TEST_F(HomePageTest, StartPageIsClampedToThePages) {
    const struct {
        int contentPage;
        int expected;
    } cases[] = {{9, 7}, {-1, 0}, {-40, 0}, {0, 0}, {3, 3}, {7, 7}};
    for (const auto& c : cases) {
        auto page = pageWindow(c.contentPage);
        EXPECT_EQ(page->state().currentPage(), c.expected) << c.contentPage;
        EXPECT_EQ(page->pageStack()->currentIndex(), c.expected) << c.contentPage;
    }
}

TEST_F(HomePageTest, ToolBoxAppWindowsShowOnlyTheirApp) {
    const struct {
        QString id;
        QString shown;  // object name of the app control
    } cases[] = {
        {QStringLiteral("paint"), QStringLiteral("home-unknown-toolbox-app")},
        {QString(), QStringLiteral("home-unknown-toolbox-app")},
        {QStringLiteral("vdraft"), QStringLiteral("reading-view-dialog")},
        {QStringLiteral("vmarkup"), QStringLiteral("quick-markup-dialog")},
        {QStringLiteral("dos"), QStringLiteral("dos-mode-page")},
    };
    for (const auto& c : cases) {
        auto page = make(args(0, true, false, c.id));
        ASSERT_NE(page->bodyWidget(), nullptr) << c.id.toStdString();
        EXPECT_EQ(page->bodyWidget()->objectName(), c.shown) << c.id.toStdString();
        EXPECT_EQ(page->pageBar(), nullptr) << "no page bar";
        EXPECT_EQ(page->pageStack(), nullptr) << "no pages";
        EXPECT_TRUE(page->findChildren<QShortcut*>().isEmpty()) << "no shortcuts";
        EXPECT_EQ(page->state().chatCenter(), nullptr);
    }
    auto paint = make(args(0, true, false, QStringLiteral("paint")));
    auto* label = qobject_cast<QLabel*>(paint->bodyWidget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Unknown ToolBox app."));
    EXPECT_EQ(paint->findChildren<QLabel*>().size(), 1) << "only the notice";

    auto draft = make(args(0, true, false, QStringLiteral("vdraft")));
    const auto& draftArgs = qobject_cast<ReadingViewDialog*>(draft->bodyWidget())->args();
    EXPECT_EQ(draftArgs.text, QString());
    EXPECT_FALSE(draftArgs.writingAssist);
    EXPECT_EQ(draftArgs.homePath, home.path() + QStringLiteral("/Projects/Alpha"));
}

TEST_F(HomePageTest, DosAppTurnsDosModeOnAfterTheFirstFrameAndRefreshesEverySecond) {
    auto page = std::make_unique<HomePage>(args(0, true, false, QStringLiteral("dos")), clock,
                                           timers.factory(), nullptr, desktop.environment());
    EXPECT_FALSE(page->state().dosMode());
    spin();
    EXPECT_TRUE(page->state().dosMode());
    EXPECT_TRUE(page->state().dosRefreshRunning());
    ASSERT_EQ(timers.made.size(), 1u);
    EXPECT_EQ(timers.made[0]->interval, 1000ms);
    EXPECT_EQ(page->state().dosEntries().size(), 16);
    EXPECT_EQ(page->state().dosEntries().last().name, QStringLiteral("BatchRun16"));
    page.reset();
    EXPECT_FALSE(timers.made[0]->active) << "disposing cancels the DOS refresh";

    // Navigating leaves DOS mode, even to the page already shown, and that page is pushed.
    auto again = std::make_unique<HomePage>(args(0, true, false, QStringLiteral("dos")), clock,
                                            timers.factory(), nullptr, desktop.environment());
    spin();
    ASSERT_TRUE(again->state().dosMode());
    again->state().navigateTo(0);
    EXPECT_FALSE(again->state().dosMode());
    EXPECT_FALSE(again->state().dosRefreshRunning());
    EXPECT_EQ(again->state().backPages(), QList<int>{0});
}

TEST_F(HomePageTest, LauncherShowsThePlainFillAndNoPages) {
    auto page = make(args(3, false));
    EXPECT_EQ(page->state().kind(), HomeWindowKind::launcher);
    ASSERT_NE(page->bodyWidget(), nullptr);
    EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("home-launcher-fill"));
    EXPECT_EQ(page->pageStack(), nullptr);
    EXPECT_EQ(page->state().chatCenter(), nullptr);
    // The launcher shows no page, so no tile says it is the one shown.
    for (const auto& [p, key] : page->state().destinationKeys())
        EXPECT_FALSE(find<QToolButton>(*page, key)->property("vexaSelected").toBool()) << key.toStdString();
    // Calls through the Chat Center's key are skipped without one.
    page->state().openShareNowFromCommunicationCenter();
    page->state().didChangeAppLifecycleState(Qt::ApplicationInactive);
    // A tile whose window could not be started only changes the selected tile here.
    click(*page, QStringLiteral("home-destination-4"));
    EXPECT_EQ(page->state().currentPage(), 4);
    EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("home-launcher-fill"));
    EXPECT_TRUE(
        find<QToolButton>(*page, QStringLiteral("home-destination-4"))->property("vexaSelected").toBool());
}

// ---- Page bar.

TEST_F(HomePageTest, PageBarHasTheLogoTheTilesInOrderAndTheHistoryButtons) {
    auto page = pageWindow();
    auto* logo = find<QToolButton>(*page, QStringLiteral("vexaai-logo-home"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->toolTip(), QStringLiteral("About VexaAI"));
    EXPECT_EQ(logo->accessibleName(), QStringLiteral("About VexaAI"));
    EXPECT_EQ(logo->iconSize(), QSize(62, 44));
    EXPECT_EQ(page->pageBar()->height(), 52);

    auto* back = find<QToolButton>(*page, QStringLiteral("page-back-right"));
    auto* forward = find<QToolButton>(*page, QStringLiteral("page-forward-right"));
    ASSERT_TRUE(back && forward);
    EXPECT_EQ(back->toolTip(), QStringLiteral("Page Back (Alt+Left)"));
    EXPECT_EQ(forward->toolTip(), QStringLiteral("Page Forward (Alt+Right)"));

    QList<int> keyed;
    for (const auto& [p, key] : page->state().destinationKeys())
        keyed << p;
    EXPECT_EQ(keyed, (QList<int>{0, 2, 1, 3, 4, -1, 5}));

    const struct {
        QString language;
        QStringList labels;  // in bar order
    } cases[] = {
        {QStringLiteral("English"),
         {"Chat Center", "Settings", "Comm Center", "Files", "Explore AI", "ToolBox", "Help"}},
        {QStringLiteral("繁體中文"), {"對話中心", "設定", "通訊中心", "檔案", "探索 AI", "工具箱", "說明"}},
        {QStringLiteral("简体中文"), {"对话中心", "设置", "通讯中心", "文件", "探索 AI", "工具箱", "帮助"}},
        {QStringLiteral("Español"),
         {"Chat Center", "Configuración", "Centro Com.", "Archivos", "Explorar IA", "Herramientas", "Ayuda"}},
    };
    for (const auto& c : cases) {
        HomePageArgs a = page->state().args();
        a.language = c.language;
        page->setArgs(a);
        QStringList labels;
        for (const auto& [p, key] : page->state().destinationKeys())
            labels << find<QToolButton>(*page, key)->text();
        EXPECT_EQ(labels, c.labels) << c.language.toStdString();
    }
    EXPECT_FALSE(page->state().hasDestinationAction(-1)) << "the ToolBox tile has no destination action";
}

// Every tile, Help last, stays whole on the bar at any width the window gets: long labels are
// cut (keeping the whole one as tooltip), and at narrow widths the tiles show icons alone.
TEST_F(HomePageTest, TheToolBoxWindowMarksItsOwnTileAndNoPage) {
    auto page = make(args(0, true, true));
    ASSERT_EQ(page->state().kind(), HomeWindowKind::toolBoxWindow);
    QStringList marked;
    for (const auto& [p, key] : page->state().destinationKeys())
        if (auto* tile = find<QToolButton>(*page, key); tile && tile->property("vexaSelected").toBool())
            marked << key;
    EXPECT_EQ(marked, QStringList{QStringLiteral("home-destination-toolbox")});
}

TEST_F(HomePageTest, PageBarKeepsEveryTileInViewInEveryLanguage) {
    const struct {
        const char* language;
        int width;
        bool whole;  // every label shown uncut
    } cases[] = {
        {"English", 1280, true}, {"العربية", 1280, false}, {"العربية", 1024, false},
        {"اردو", 1280, false},   {"हिन्दी", 1280, false},   {"Español", 900, false},
        {"العربية", 640, false}, {"العربية", 1180, true},  // whole in less padding rather than cut
    };
    for (const auto& c : cases) {
        const QString language = QString::fromUtf8(c.language);
        SCOPED_TRACE(std::string(c.language) + " at " + std::to_string(c.width));
        auto page = shownPageWindow(language, c.width);
        QWidget* bar = page->pageBar();
        for (const QScrollBar* scroll : bar->findChildren<QScrollBar*>())
            EXPECT_FALSE(scroll->isVisible()) << "no scroll bar on the page bar";
        const QWidget* hotKeys = find<QWidget>(*page, QStringLiteral("home-hot-keys-slot"));
        const QRect hotKeysRect(hotKeys->mapTo(bar, QPoint(0, 0)), hotKeys->size());
        for (const auto& [p, key] : page->state().destinationKeys()) {
            auto* tile = find<QToolButton>(*page, key);
            ASSERT_NE(tile, nullptr);
            SCOPED_TRACE(key.toStdString());
            EXPECT_TRUE(tile->isVisible());
            EXPECT_EQ(tile->visibleRegion().boundingRect(), tile->rect()) << "not clipped";
            const QRect r(tile->mapTo(bar, QPoint(0, 0)), tile->size());
            EXPECT_TRUE(bar->rect().contains(r));
            EXPECT_FALSE(r.intersects(hotKeysRect));
            EXPECT_GE(tile->width(), tile->sizeHint().width()) << "the tile has the room its label needs";
            EXPECT_EQ(tile->toolTip(), tile->accessibleName());
            EXPECT_FALSE(tile->toolTip().isEmpty());
            if (c.whole) {
                EXPECT_EQ(tile->text(), tile->toolTip());
            }
        }
        const auto* help = find<QToolButton>(*page, page->state().destinationKeys().last().second);
        EXPECT_EQ(help->toolTip(), HomePageState::destinationLabel(HomePages::help, language));
    }
}

// In a narrow window the tiles show their icons alone, each with the room it needs, and those
// there is no room for wait behind "More" at the row's end, with their whole labels and icons;
// "More" opens from the keyboard and its entries act as the tiles do.
TEST_F(HomePageTest, NarrowPageBarKeepsEveryTileReachable) {
    const struct {
        const char* language;
        int width;  // 1: the narrowest the window allows
    } cases[] = {{"English", 420}, {"العربية", 420}, {"English", 1}};
    for (const auto& c : cases) {
        const QString language = QString::fromUtf8(c.language);
        SCOPED_TRACE(std::string(c.language) + " at " + std::to_string(c.width));
        auto page = shownPageWindow(language, c.width);
        QWidget* bar = page->pageBar();
        const auto wholeInBar = [bar](QWidget* w) {
            EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << "not clipped";
            EXPECT_TRUE(bar->rect().contains(QRect(w->mapTo(bar, QPoint(0, 0)), w->size())));
            EXPECT_GE(w->width(), w->sizeHint().width()) << "the room it needs";
        };
        auto* more = find<QToolButton>(*page, QStringLiteral("home-destinations-more"));
        ASSERT_NE(more, nullptr);
        QStringList behindMore;
        for (const auto& [p, key] : page->state().destinationKeys()) {
            auto* tile = find<QToolButton>(*page, key);
            ASSERT_NE(tile, nullptr);
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(tile->toolTip(), tile->accessibleName());
            if (!tile->isVisible()) {
                behindMore << key;
                continue;
            }
            wholeInBar(tile);
            EXPECT_FALSE(tile->icon().isNull());
            EXPECT_EQ(tile->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
        ASSERT_FALSE(behindMore.isEmpty()) << "seven icons do not fit beside the bar's other controls";
        EXPECT_EQ(behindMore.last(), page->state().destinationKeys().last().second)
            << "Help waits at the end";
        ASSERT_TRUE(more->isVisible());
        wholeInBar(more);
        EXPECT_FALSE(more->accessibleName().isEmpty());
        EXPECT_EQ(more->toolTip(), more->accessibleName());
        EXPECT_TRUE(more->focusPolicy() & Qt::TabFocus);

        // Opened with Space, as a keyboard user does: it lists exactly the hidden tiles, each with
        // its whole label and icon, and Return on the last one presses that tile.
        auto* help = find<QToolButton>(*page, behindMore.last());
        QSignalSpy pressed(help, &QToolButton::clicked);
        QStringList listed;
        bool complete = true;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                listed << action->objectName();
                auto* tile = find<QToolButton>(*page, action->objectName());
                complete = complete && tile && action->text() == tile->toolTip() && !action->icon().isNull();
            }
            menu->setActiveAction(menu->actions().last());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        more->setFocus();
        QTest::keyClick(more, Qt::Key_Space);
        spin(2);
        EXPECT_EQ(listed, behindMore);
        EXPECT_TRUE(complete);
        EXPECT_EQ(pressed.count(), 1);
    }
}

TEST_F(HomePageTest, ReturnLabels) {
    const struct {
        std::optional<int> page;
        std::optional<QString> label;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {0, QStringLiteral("Return to Chat Center")},
        {1, QStringLiteral("Return to Communication Center")},
        {2, QStringLiteral("Return to Settings")},
        {3, QStringLiteral("Return to Files")},
        {4, QStringLiteral("Return to Explore AI")},
        {5, QStringLiteral("Return to VexaAI")},
        {7, QStringLiteral("Return to VexaAI")},
        {-1, QStringLiteral("Return to VexaAI")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomePageState::returnLabelFor(c.page), c.label) << c.page.value_or(-99);
}

// ---- History.

TEST_F(HomePageTest, HelpRoundTripThenBackAndForward) {
    auto page = pageWindow();
    auto* back = find<QToolButton>(*page, QStringLiteral("page-back-right"));
    auto* forward = find<QToolButton>(*page, QStringLiteral("page-forward-right"));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    click(*page, QStringLiteral("save-more-info"));
    EXPECT_EQ(page->state().currentPage(), 5);
    EXPECT_EQ(page->state().helpSection(), QStringLiteral("commands"));
    auto* help = qobject_cast<HelpPage*>(page->page(5));
    ASSERT_NE(help, nullptr);
    ASSERT_NE(help->returnButton(), nullptr);
    EXPECT_EQ(help->returnButton()->text(), QStringLiteral("Return to Chat Center"));
    EXPECT_TRUE(back->isEnabled());

    help->returnButton()->click();
    EXPECT_EQ(page->state().currentPage(), 0);
    EXPECT_EQ(page->state().helpSection(), QStringLiteral("top"));
    EXPECT_FALSE(page->state().helpReturnPage());
    EXPECT_EQ(page->state().backPages(), (QList<int>{0, 5}));

    click(*page, QStringLiteral("page-back-right"));
    EXPECT_EQ(page->state().currentPage(), 5);
    EXPECT_TRUE(forward->isEnabled());
    click(*page, QStringLiteral("page-forward-right"));
    EXPECT_EQ(page->state().currentPage(), 0);
    EXPECT_EQ(page->pageStack()->currentIndex(), 0);
    EXPECT_FALSE(forward->isEnabled());
}

TEST_F(HomePageTest, OpenHelpWhileHelpIsShownPushesNothingButMakesANewHelpPage) {
    auto page = pageWindow(2);
    click(*page, QStringLiteral("settings-help"));
    EXPECT_EQ(page->state().backPages(), QList<int>{2});
    QPointer<QWidget> first = page->page(5);
    EXPECT_EQ(qobject_cast<HelpPage*>(first.data())->args().section, QStringLiteral("settings"));

    page->state().openHelp(QStringLiteral("files"), 3);
    EXPECT_EQ(page->state().backPages(), QList<int>{2}) << "nothing pushed";
    EXPECT_EQ(page->state().helpVisitCount(), 2);
    auto* second = qobject_cast<HelpPage*>(page->page(5));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data()) << "recreated";
    EXPECT_EQ(second->args().section, QStringLiteral("files"));
    EXPECT_EQ(second->returnButton()->text(), QStringLiteral("Return to Files"));
    EXPECT_EQ(page->pageStack()->currentWidget(), second);
    spin();
    EXPECT_TRUE(first.isNull()) << "the old Help page is gone";

    // The Help tile's fallback opens the top without a return button.
    click(*page, QStringLiteral("home-destination-5"));
    auto* top = qobject_cast<HelpPage*>(page->page(5));
    EXPECT_EQ(top->args().section, QStringLiteral("top"));
    EXPECT_EQ(top->returnButton(), nullptr);
    EXPECT_TRUE(top->findChild<QPushButton*>(QStringLiteral("help-return"))->isHidden());
}

TEST_F(HomePageTest, NavigateToTheShownPageDoesNothing) {
    auto page = pageWindow();
    page->state().navigateTo(3);
    page->state().goPageBack();
    ASSERT_EQ(page->state().forwardPages(), QList<int>{3});
    QSignalSpy changed(&page->state(), &HomePageState::changed);
    page->state().navigateTo(0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(page->state().forwardPages(), QList<int>{3});
    EXPECT_TRUE(page->state().backPages().isEmpty());
    // Back and Forward on empty lists do nothing either.
    page->state().goPageBack();
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(HomePageTest, LogoOpensAboutInPlaceAndReturnGoesBack) {
    const struct {
        const char* name;
        bool toolbox;
        int start;
        QString mainButton;
        int returnsTo;
        QString bodyAfterReturn;
    } cases[] = {
        {"page window on Settings", false, 2, QStringLiteral("Continue to Chat Center"), 2,
         QStringLiteral("home-pages")},
        {"ToolBox window", true, 0, QStringLiteral("Return to ToolBox"), 0, QStringLiteral("toolbox-page")},
    };
    for (const auto& c : cases) {
        auto page = make(args(c.start, true, c.toolbox));
        if (c.toolbox) {
            EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("toolbox-page")) << c.name;
        }
        click(*page, QStringLiteral("vexaai-logo-home"));
        EXPECT_EQ(page->state().currentPage(), 7) << c.name;
        EXPECT_EQ(page->bodyWidget()->objectName(), QStringLiteral("home-pages")) << c.name;
        auto* about = qobject_cast<AboutVexaAiPage*>(page->page(7));
        ASSERT_NE(about, nullptr) << c.name;
        auto* main = about->findChild<QPushButton*>(QStringLiteral("about-return"));
        EXPECT_EQ(main->text(), c.mainButton) << c.name;
        main->click();
        spin();
        EXPECT_EQ(page->state().currentPage(), c.returnsTo) << c.name;
        EXPECT_FALSE(page->state().aboutReturnPage()) << c.name;
        EXPECT_EQ(page->bodyWidget()->objectName(), c.bodyAfterReturn) << c.name;
        if (c.toolbox) {
            EXPECT_EQ(page->pageStack(), nullptr) << "pages discarded on return to the ToolBox page";
            EXPECT_EQ(page->state().chatCenter(), nullptr);
        }
    }
}

TEST_F(HomePageTest, ContinueWithNothingRememberedGoesToTheWindowsStartPage) {
    // Logo, About, Continue, Page Back to About (nothing remembered now), Continue again.
    const struct {
        const char* name;
        bool toolbox;
        int start;
        QString bodyAfterReturn;
    } cases[] = {
        {"Chat Center window", false, HomePages::chatCenter, QStringLiteral("home-pages")},
        {"Settings window", false, HomePages::settings, QStringLiteral("home-pages")},
        {"Files window", false, HomePages::files, QStringLiteral("home-pages")},
        {"ToolBox window", true, 0, QStringLiteral("toolbox-page")},
    };
    for (const auto& c : cases) {
        desktop.launcher.starts.clear();
        desktop.launcher.failWith.clear();
        auto page = make(args(c.start, true, c.toolbox));
        click(*page, QStringLiteral("vexaai-logo-home"));
        click(*page, QStringLiteral("about-return"));
        spin();
        ASSERT_EQ(page->state().currentPage(), c.start) << c.name;
        click(*page, QStringLiteral("page-back-right"));
        ASSERT_EQ(page->state().currentPage(), HomePages::about) << c.name;
        ASSERT_FALSE(page->state().aboutReturnPage()) << c.name;

        click(*page, QStringLiteral("about-return"));
        spin();
        EXPECT_EQ(page->state().currentPage(), c.start) << c.name;
        EXPECT_EQ(page->bodyWidget()->objectName(), c.bodyAfterReturn) << c.name;
        EXPECT_TRUE(desktop.launcher.starts.empty()) << c.name << ": no other window starts";
    }
}

TEST_F(HomePageTest, AboutExploreAndAiSelectionCloseNavigate) {
    auto page = pageWindow(7);
    showFirstFrame(*page);
    click(*page, QStringLiteral("about-explore"));
    EXPECT_EQ(page->state().currentPage(), 4);
    page->state().navigateTo(6);
    // The page reads and writes its workbook as file work; a step ends when that has run.
    const auto settle = [] {
        for (int turn = 0; turn < 3; ++turn) {
            vexa::test::settleFileWork();
            spin();
        }
    };
    settle();
    // A reload of the Chat Center's providers ends My Web mode: the mark shows it happened.
    page->state().chatCenter()->fields().recipients.myWebActive = true;
    // Save needs a change: untick one of the three default AIs.
    auto* claude = page->findChild<QWidget*>(QStringLiteral("select-ai-Claude"));
    ASSERT_NE(claude, nullptr);
    claude->findChild<QCheckBox*>()->click();
    click(*page, QStringLiteral("ai-selection-save"));
    settle();
    EXPECT_EQ(page->state().currentPage(), 0);
    EXPECT_FALSE(page->state().chatCenter()->fields().recipients.myWebActive);
}

TEST_F(HomePageTest, ContinueOnTheAboutWindowGoesWhereTheChatCenterTileGoes) {
    // The About window that the launcher's logo opens has no page to return to.
    const struct {
        const char* name;
        bool windowsStart;
        QStringList started;
        int pageAfter;
    } cases[] = {
        {"the Chat Center window opens", true, {QStringLiteral("--vexa-content-page=0")}, 7},
        {"no window can start: the page in place", false, {}, 0},
    };
    for (const auto& c : cases) {
        desktop.launcher.starts.clear();
        desktop.launcher.failWith = c.windowsStart ? QString() : QStringLiteral("no such program");
        auto page = pageWindow(7);
        auto* main = page->findChild<QPushButton*>(QStringLiteral("about-return"));
        ASSERT_NE(main, nullptr) << c.name;
        EXPECT_EQ(main->text(), QStringLiteral("Continue to Chat Center")) << c.name;
        main->click();
        spin();
        EXPECT_EQ(desktop.launcher.startedSwitches(), c.started) << c.name;
        EXPECT_EQ(page->state().currentPage(), c.pageAfter) << c.name;
    }
}

TEST_F(HomePageTest, DestinationsNavigateInPlaceOnlyWhenTheirWindowIsNotHandled) {
    auto page = pageWindow(2);
    desktop.launcher.failWith.clear();
    // Pressing the Settings tile in a Settings window brings that window forward.
    click(*page, QStringLiteral("home-destination-2"));
    EXPECT_TRUE(desktop.launcher.starts.empty());
    EXPECT_EQ(page->state().currentPage(), 2);
    EXPECT_TRUE(page->state().backPages().isEmpty());

    click(*page, QStringLiteral("home-destination-toolbox"));
    EXPECT_EQ(desktop.launcher.startedSwitches(), QStringList{"--vexa-open-toolbox"});
    EXPECT_EQ(page->state().currentPage(), 2) << "the ToolBox tile ignores the result";

    desktop.launcher.failWith = QStringLiteral("no such program");
    click(*page, QStringLiteral("home-destination-3"));
    EXPECT_EQ(page->state().currentPage(), 3);
    EXPECT_EQ(page->state().backPages(), QList<int>{2});
}

TEST_F(HomePageTest, DestinationAtUsesHalfOpenTileRectangles) {
    auto page = pageWindow();
    page->resize(1400, 700);
    page->show();
    spin(10);
    auto* tile = find<QToolButton>(*page, QStringLiteral("home-destination-2"));
    ASSERT_TRUE(tile->isVisible());
    const QRect r(tile->mapTo(page.get(), QPoint(0, 0)), tile->size());
    auto* toolbox = find<QToolButton>(*page, QStringLiteral("home-destination-toolbox"));
    const QPoint toolboxCentre = toolbox->mapTo(page.get(), toolbox->rect().center());

    const struct {
        const char* name;
        QPoint at;
        bool found;
    } cases[] = {
        {"top-left corner", r.topLeft(), true},
        {"last pixel inside", QPoint(r.x() + r.width() - 1, r.y() + r.height() - 1), true},
        {"right edge", QPoint(r.x() + r.width(), r.center().y()), false},
        {"bottom edge", QPoint(r.center().x(), r.y() + r.height()), false},
        {"left of it", QPoint(r.x() - 1, r.center().y()), false},
        {"ToolBox tile", toolboxCentre, false},
        {"body", QPoint(600, 500), false},
    };
    for (const auto& c : cases) {
        const auto action = page->state().destinationAt(c.at);
        EXPECT_EQ(static_cast<bool>(action), c.found) << c.name;
    }
    const auto action = page->state().destinationAt(r.center());
    action();
    EXPECT_EQ(page->state().currentPage(), 2) << "runs the Settings tile's activation";
    page->state().dispose();
    const auto late = page->state().destinationAt(r.center());
    page->state().navigateTo(0);
    if (late)
        late();
    EXPECT_EQ(page->state().currentPage(), 0) << "nothing once the shell is gone";
}

TEST_F(HomePageTest, AltLeftAndAltRightGoBackAndForward) {
    auto page = pageWindow();
    page->show();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->state().navigateTo(3);
    auto* input = find<QPlainTextEdit>(*page, QStringLiteral("chat-center-input"));
    page->setFocus();
    QTest::keyClick(page.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(page->state().currentPage(), 0);
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(page->state().currentPage(), 3) << "also from a control inside the shell";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(page->state().currentPage(), 3) << "nothing ahead";
}

// ---- Callbacks of the pages.

TEST_F(HomePageTest, CommunicationCenterReachesTheChatCenterAndSchedulingIsShared) {
    auto page = pageWindow(1);
    showFirstFrame(*page);
    ASSERT_NE(page->state().chatCenter(), nullptr);
    // The Chat Center of the window opens its dialogs for the page.
    const auto closeOpen = []<class Dialog>(Dialog*) {
        spin();
        Dialog* open = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
                open = dialog;
        if (open)
            open->reject();
        spin();
        return open != nullptr;
    };
    // The page is built again with the flag: its Schedules card is there only while it is on.
    EXPECT_EQ(find<QPushButton>(*page, QStringLiteral("communication-center-open-schedules")), nullptr);
    click(*page, QStringLiteral("communication-center-share-now"));
    EXPECT_TRUE(closeOpen(static_cast<ShareDialog*>(nullptr)));

    click(*page, QStringLiteral("chat-center-scheduling"));
    spin();
    EXPECT_TRUE(page->state().communicationSchedulingEnabled());
    click(*page, QStringLiteral("communication-center-open-schedules"));
    EXPECT_TRUE(closeOpen(static_cast<ScheduleManagerDialog*>(nullptr)));
    click(*page, QStringLiteral("chat-center-scheduling"));
    EXPECT_FALSE(page->state().communicationSchedulingEnabled());
}

TEST_F(HomePageTest, SettingsHandsItsChoicesToTheAppState) {
    auto page = pageWindow(2);
    click(*page, QStringLiteral("settings-appearance-3"));
    click(*page, QStringLiteral("settings-language-5"));
    click(*page, QStringLiteral("settings-font-scale-4"));
    EXPECT_EQ(setters.appearances, QStringList{"Deep Blue"});
    EXPECT_EQ(setters.languages, QStringList{"العربية"});
    EXPECT_EQ(setters.fontScales, QList<double>{1.2});
}

TEST_F(HomePageTest, NavigationClearsTheChatCenterMessageBar) {
    auto page = pageWindow();
    ChatCenterPageState* chat = page->state().chatCenter();
    chat->showUserMessage(QStringLiteral("Schedules saved."));
    page->state().navigateTo(3);
    EXPECT_FALSE(chat->userMessage());
}

TEST_F(HomePageTest, GoingInactiveSavesTheDraftAndDisposeUnregisters) {
    auto page = pageWindow();
    ChatCenterPageState* chat = page->state().chatCenter();
    spin();  // the first draft restore ends; saves count from here
    const auto storedDraft = [] {
        return RecoveryStore::readText(ChatDraftsController::kLatestRecoveryKey).value_or(QString());
    };
    const struct {
        Qt::ApplicationState state;
        bool saves;
    } cases[] = {{Qt::ApplicationInactive, true},
                 {Qt::ApplicationSuspended, true},
                 {Qt::ApplicationHidden, false},
                 {Qt::ApplicationActive, false}};
    // The draft is written on a worker; a turn ends when that write has landed.
    const auto settle = [] {
        spin();
        fileWorkPool().waitForDone();
        spin();
    };
    QString saved;
    for (const auto& c : cases) {
        const QString typed = QStringLiteral("draft before state %1").arg(int(c.state));
        chat->chatInput()->setPlainText(typed);
        emit qGuiApp->applicationStateChanged(c.state);
        settle();
        if (c.saves)
            saved = typed;
        EXPECT_EQ(storedDraft(), saved) << c.state;
    }
    page->state().dispose();
    chat = page->state().chatCenter();
    if (chat)
        chat->chatInput()->setPlainText(QStringLiteral("typed after the page went"));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    EXPECT_NE(storedDraft(), QStringLiteral("typed after the page went")) << "no listener after dispose";
}

TEST_F(HomePageTest, ChatCenterHotKeyEditing) {
    auto page = pageWindow();
    ChatCenterPageState* chat = page->state().chatCenter();
    QPlainTextEdit* input = chat->chatInput();
    input->setPlainText(QStringLiteral("hello world"));
    chat->selectAllFromHotKeys();
    EXPECT_EQ(input->textCursor().selectedText(), QStringLiteral("hello world"));
    chat->copyFromHotKeys();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello world"));
    QTextCursor cursor = input->textCursor();
    cursor.clearSelection();
    cursor.setPosition(5);
    input->setTextCursor(cursor);
    chat->pasteFromHotKeys();
    EXPECT_EQ(input->toPlainText(), QStringLiteral("hellohello world world")) << "inserted at the caret";
    EXPECT_EQ(input->textCursor().position(), 16) << "the caret after the pasted text";
}

TEST_F(HomePageTest, SelectAllShowsTheChatCenterWithTheDraftAnotherWindowLeft) {
    // The draft reads and saves run on the file workers; a step ends when they have landed.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            spin();
            fileWorkPool().waitForDone();
        }
        spin();
    };
    // Window A starts on Settings: its Chat Center is built behind it, with the draft as it was.
    auto windowA = pageWindow(HomePages::settings);
    showFirstFrame(*windowA);
    settle();
    ChatCenterPageState* chatA = windowA->state().chatCenter();
    ASSERT_NE(chatA, nullptr);
    EXPECT_EQ(chatA->chatInput()->toPlainText(), QString());

    // Window B's Chat Center changes the working draft meanwhile.
    auto windowB = pageWindow();
    settle();
    ChatCenterPageState* chatB = windowB->state().chatCenter();
    clock.advance(1s);
    chatB->chatInput()->setPlainText(QStringLiteral("typed in window B"));
    [[maybe_unused]] QCoro::Task<> saving = chatB->saveWorkingDraft();
    settle();

    // Select All in A shows A's Chat Center with B's draft, selected.
    [[maybe_unused]] QCoro::Task<> selecting = windowA->state().hotKeys()->runHotKey(HotKeyAction::selectAll);
    QPlainTextEdit* inputA = chatA->chatInput();
    for (int i = 0; i < 50 && inputA->textCursor().selectedText() != QStringLiteral("typed in window B"); ++i)
        settle();
    EXPECT_EQ(windowA->state().currentPage(), HomePages::chatCenter);
    EXPECT_EQ(inputA->textCursor().selectedText(), QStringLiteral("typed in window B"));

    // A's own change stays when it is shown again and nobody else changed the draft.
    windowA->state().navigateTo(HomePages::settings);
    clock.advance(1s);
    inputA->setPlainText(QStringLiteral("typed in window A"));
    windowA->state().navigateTo(HomePages::chatCenter);
    settle();
    EXPECT_EQ(inputA->toPlainText(), QStringLiteral("typed in window A"));

    // B's next change reaches A when A shows its Chat Center again from another page.
    windowA->state().navigateTo(HomePages::settings);
    settle();
    clock.advance(1s);
    chatB->chatInput()->setPlainText(QStringLiteral("B again"));
    [[maybe_unused]] QCoro::Task<> savingAgain = chatB->saveWorkingDraft();
    settle();
    windowA->state().navigateTo(HomePages::chatCenter);
    settle();
    EXPECT_EQ(inputA->toPlainText(), QStringLiteral("B again"));
}

// ---- With the app state.

class HomeInAppTest : public HomePageTest {
protected:
    QString givenProject(const QString& name) {
        const QString path = QDir(home.path()).filePath(QStringLiteral("Projects/") + name);
        QDir().mkpath(path);
        VexaHomeService().setHomePath(path, name, false);
        return path;
    }
    std::unique_ptr<VexaApp> pageWindowApp() {
        givenProject(QStringLiteral("Alpha"));
        auto app = std::make_unique<VexaApp>(WindowSwitches{0, true, false, std::nullopt}, clock, nullptr,
                                             true, timers.factory());
        // The project is prepared before the test steps on, as the manual clock needs.
        app->state().setFileWork(FileWork::OnCallerThread);
        spin();
        return app;
    }
};

TEST_F(HomeInAppTest, ProfileChooserUsesTheNameAfterTheReleaseDelay) {
    auto app = pageWindowApp();
    HomePage* home = app->homePage();
    ASSERT_NE(home, nullptr);
    const struct {
        const char* name;
        QString typed;
        bool use;
        QString expected;
    } cases[] = {
        {"empty name", QString(), true, QStringLiteral("Vexa")},
        {"new name", QStringLiteral("  Ada  "), true, QStringLiteral("Ada")},
        {"cancel", QStringLiteral("Bob"), false, QStringLiteral("Ada")},
    };
    app->state().setAssistantName(QStringLiteral("Zed"));
    for (const auto& c : cases) {
        const QString before = app->state().assistantName();
        app->findChild<QPushButton*>(QStringLiteral("chat-center-name"))->click();
        spin();
        QDialog* dialog = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QStringLiteral("profile-dialog") && window->isVisible())
                dialog = qobject_cast<QDialog*>(window);
        ASSERT_NE(dialog, nullptr) << c.name;
        QString title;
        for (auto* label : dialog->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Choose a Session Profile"))
                title = label->text();
        EXPECT_EQ(title, QStringLiteral("Choose a Session Profile")) << c.name;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("profile-name"));
        EXPECT_EQ(name->text(), before) << c.name;
        name->setText(c.typed);
        const QPointer<QDialog> answered(dialog);
        dialog->findChild<QPushButton*>(QString::fromLatin1(c.use ? "profile-use" : "profile-cancel"))
            ->click();
        spin();
        EXPECT_FALSE(answered) << c.name << ": the dialog goes once answered";
        clock.advance(349ms);
        EXPECT_EQ(app->state().assistantName(), before) << c.name << ": released only after 350 ms";
        clock.advance(1ms);
        spin();
        EXPECT_EQ(app->state().assistantName(), c.expected) << c.name;
    }
}

QCoro::Task<std::optional<QString>> readyFolder(QString folder) { co_return folder; }

TEST_F(HomeInAppTest, ChangingTheProjectRenewsTheChatCenterAndKeepsTheHistory) {
    auto app = pageWindowApp();
    HomePage* home = app->homePage();
    QPointer<ChatCenterPageState> oldChat = home->state().chatCenter();
    ASSERT_TRUE(oldChat);
    oldChat->chatInput()->setPlainText(QStringLiteral("draft for Alpha"));
    home->state().navigateTo(2);

    const QString beta = QDir(this->home.path()).filePath(QStringLiteral("Projects/Beta"));
    QDir().mkpath(beta);
    auto* settings = qobject_cast<SettingsPage*>(home->page(2));
    ASSERT_NE(settings, nullptr);
    settings->state().setFolderChooser([beta](QWidget*, QString, QString) { return readyFolder(beta); });
    // Each of the page's questions answered with the button at `index`.
    const auto press = [&app](const QString& key, int index) {
        spin();
        auto* button = app->findChild<QPushButton*>(key + u'-' + QString::number(index));
        ASSERT_NE(button, nullptr) << key.toStdString();
        button->click();
        spin();
    };
    settings->openButton()->click();
    press(SettingsPageState::kConfirmSwitchKey, 1);
    press(SettingsPageState::kInitializeKey, 1);
    press(SettingsPageState::kOpenedKey, 0);
    EXPECT_EQ(app->state().homePath(), beta);
    // A folder that is not there is refused, never made.
    const QString typo = QDir(this->home.path()).filePath(QStringLiteral("Projects/Btea"));
    EXPECT_THROW(app->state().setVexaHomePath(typo), FileSystemError);
    EXPECT_FALSE(QFileInfo::exists(typo));
    EXPECT_EQ(app->state().homePath(), beta);
    EXPECT_EQ(app->homePage(), home) << "the same shell";
    EXPECT_EQ(home->state().currentPage(), 2);
    EXPECT_EQ(home->state().backPages(), QList<int>{0});
    ChatCenterPageState* newChat = home->state().chatCenter();
    ASSERT_NE(newChat, nullptr);
    EXPECT_TRUE(oldChat.isNull()) << "the old Chat Center is discarded";
    // The unsent prompt is the working draft, saved before the old one goes (not only 180 ms
    // after the last key), which the new Chat Center reads back as it starts.
    EXPECT_EQ(newChat->chatInput()->toPlainText(), QStringLiteral("draft for Alpha"));
    EXPECT_EQ(qobject_cast<ChatCenterPage*>(home->page(0))->args().projectDirectory, beta);

    // Values that are not the project only refresh the same Chat Center.
    app->state().setLanguage(QStringLiteral("Español"));
    EXPECT_EQ(home->state().chatCenter(), newChat);
    EXPECT_EQ(app->findChild<QToolButton*>(QStringLiteral("home-destination-2"))->text(),
              QStringLiteral("Configuración"));
}

TEST_F(HomeInAppTest, ShellNoticesShowInTheAppsNoticeLine) {
    auto app = pageWindowApp();
    app->resize(900, 600);
    app->show();
    spin();
    emit app->homePage()->state().noticeRequested(QStringLiteral("Could not open VexaAI window: gone"),
                                                  10000ms);
    EXPECT_EQ(app->noticeLabel()->text(), QStringLiteral("Could not open VexaAI window: gone"));
    EXPECT_TRUE(app->noticeLabel()->isVisible());
}

TEST_F(HomeInAppTest, AnOutsideToolThatIsNotInstalledIsSaidInTheToolBoxWindow) {
    givenProject(QStringLiteral("Alpha"));
    vexa::platform::ManualClock desktopClock;
    vexa::platform::sim::SimDesktop desktop{desktopClock};
    desktop.shell().setFailing(true);
    AppDesktop::installShell(&desktop.shell());
    auto app = std::make_unique<VexaApp>(WindowSwitches{0, true, true, std::nullopt}, clock, nullptr, true,
                                         timers.factory());
    // The project is prepared before the test steps on, as the manual clock needs.
    app->state().setFileWork(FileWork::OnCallerThread);
    app->resize(1000, 700);
    app->show();
    spin();
    ToolBoxCard* paint = nullptr;
    for (ToolBoxCard* card : app->findChildren<ToolBoxCard*>())
        if (card->title() == QStringLiteral("Image Editor"))
            paint = card;
    ASSERT_NE(paint, nullptr);
    paint->click();
    spin();
    EXPECT_TRUE(app->noticeLabel()->isVisible());
    EXPECT_EQ(app->noticeLabel()->text(), QStringLiteral("No paint program is installed."));
    app.reset();
    AppDesktop::installShell(nullptr);
}

}  // namespace

namespace {

// Where a drawn chevron points: its tip is the ink farthest out at the middle row, its open end
// at the top row. +1: to the right, -1: to the left.
int chevronDirection(const QImage& picture) {
    const auto inkSpan = [&picture](int y) {
        int sum = 0, count = 0;
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 128) {
                sum += x;
                ++count;
            }
        return count ? double(sum) / count : -1.0;
    };
    double top = -1.0;
    for (int y = 0; y < picture.height() && top < 0; ++y)
        top = inkSpan(y);
    const double middle = inkSpan(picture.height() / 2);
    return middle > top ? 1 : -1;
}

}  // namespace

TEST_F(HomePageTest, ToolBoxChevronsPointTheWayTheRowReads) {
    for (const char* language : {"English", "العربية"}) {
        SCOPED_TRACE(language);
        HomePageArgs a = args(0, true, true);
        a.language = QString::fromUtf8(language);
        auto page = make(a);
        page->setLayoutDirection(AppLanguage::textDirection(a.language));
        showFirstFrame(*page);
        int chevrons = 0;
        for (ToolBoxCard* card : page->findChildren<ToolBoxCard*>()) {
            if (card->trailing() != ToolBoxCard::Trailing::chevron)
                continue;
            auto* mark = card->findChild<QLabel*>(QStringLiteral("toolbox-card-trailing"));
            ASSERT_NE(mark, nullptr);
            ASSERT_FALSE(mark->pixmap().isNull()) << "the icon font is installed";
            ++chevrons;
            EXPECT_EQ(chevronDirection(mark->pixmap().toImage().convertToFormat(QImage::Format_ARGB32)),
                      AppLanguage::isRtl(a.language) ? -1 : 1)
                << card->title().toStdString();
        }
        EXPECT_GE(chevrons, 4);
    }
}
