// The Hot Keys popup menu: its metrics and item rules as tables, and the menu itself on
// the offscreen platform, driven with keys and clicks while it waits for a choice.
#include "runner/popup_menu.h"

#include "engine/standard_codec.h"
#include "platform/sim/sim_desktop.h"
#include "runner/runner_window.h"
#include "runner/window_channel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace vexa::runner;
using namespace vexa::engine;
using vexa::platform::ManualClock;
using vexa::platform::WindowId;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimWindow;

namespace {

// ---- Metrics and items ------------------------------------------------------------------

TEST(PopupMenuRules, ColoursByAppearance) {
    const QColor white(255, 255, 255), black(0, 0, 0), teal(0x00, 0x70, 0x65);
    const struct {
        const char* appearance;
        QColor background, text, selectedBackground, selectedText;
    } cases[] = {
        {"White", white, black, QColor(0xD6, 0xEB, 0xE7), black},
        {"Deep Green", QColor(0x03, 0x14, 0x0F), white, teal, white},
        {"Deep Blue", QColor(0x06, 0x14, 0x26), white, teal, white},
        {"Black", QColor(0x19, 0x1C, 0x1F), white, teal, white},
        {"white", QColor(0x19, 0x1C, 0x1F), white, teal, white},
        {"", QColor(0x19, 0x1C, 0x1F), white, teal, white},
    };
    for (const auto& c : cases) {
        const MenuColors colours = MenuColorsForAppearance(QString::fromUtf8(c.appearance));
        EXPECT_EQ(colours.background, c.background) << c.appearance;
        EXPECT_EQ(colours.text, c.text) << c.appearance;
        EXPECT_EQ(colours.selectedBackground, c.selectedBackground) << c.appearance;
        EXPECT_EQ(colours.selectedText, c.selectedText) << c.appearance;
    }
}

TEST(PopupMenuRules, FontHeightTable) {
    const struct {
        double scale;
        int dpi;
        int pixels;
    } cases[] = {
        {1.0, 96, 14},  {2.0, 96, 17},   // held at 1.2: 16.8
        {0.5, 96, 12},                   // held at 0.85: 11.9
        {1.0, 144, 21}, {1.2, 144, 25},  // 25.2
        {0.85, 72, 10},                  // 8.9 is below the floor
        {1.1, 96, 15},  {std::nan(""), 96, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuFontPixelHeight(c.scale, c.dpi), c.pixels) << c.scale << " at " << c.dpi;
}

TEST(PopupMenuRules, ItemAndAnchorMetricsTable) {
    EXPECT_EQ(MenuItemSize(100, 16, 96), QSize(128, 30)) << "at least 30 tall";
    EXPECT_EQ(MenuItemSize(100, 25, 96), QSize(128, 35));
    EXPECT_EQ(MenuItemSize(100, 16, 144), QSize(142, 45));
    EXPECT_EQ(MenuItemSize(100, 40, 144), QSize(142, 55));
    EXPECT_EQ(MenuItemSize(0, 0, 120), QSize(35, 38));  // 12.5 and 37.5 round up
    EXPECT_EQ(MenuTextInset(96), 14);
    EXPECT_EQ(MenuTextInset(144), 21);

    EXPECT_EQ(MenuAnchorPoint(100, 40, 144), QPoint(150, 60));
    EXPECT_EQ(MenuAnchorPoint(10.9, 5.5, 96), QPoint(10, 5)) << "truncated";
    EXPECT_EQ(MenuAnchorPoint(-10.7, 3, 96), QPoint(-10, 3)) << "toward zero";
    EXPECT_EQ(MenuAnchorPoint(33, 7, 0), QPoint(33, 7)) << "an unknown DPI scales by 1";

    const QRect screen(0, 0, 1000, 800);
    EXPECT_EQ(FitMenuOnScreen({100, 100}, {200, 300}, screen), QRect(100, 100, 200, 300));
    EXPECT_EQ(FitMenuOnScreen({900, 100}, {200, 300}, screen), QRect(700, 100, 200, 300))
        << "opens leftwards";
    EXPECT_EQ(FitMenuOnScreen({100, 700}, {200, 300}, screen), QRect(100, 400, 200, 300)) << "opens upwards";
    EXPECT_EQ(FitMenuOnScreen({50, 100}, {2000, 300}, screen).topLeft(), QPoint(0, 100))
        << "wider than the screen: held at its left edge";
}

EncodableMap Item(const char* action, const char* label, const char* shortcut = "") {
    return {{QStringLiteral("action"), action},
            {QStringLiteral("label"), label},
            {QStringLiteral("shortcut"), shortcut}};
}

TEST(PopupMenuRules, ParseSkipsItemsWithoutActionOrLabelAndNumbersTheRest) {
    const EncodableMap args{
        {QStringLiteral("items"),
         EncodableList{
             Item("copy", "Copy", "Ctrl+C"),
             Item("", "No action"),
             EncodableValue("not a map"),
             Item("paste", ""),
             EncodableMap{{QStringLiteral("action"), "find"}, {QStringLiteral("label"), std::int32_t(3)}},
             Item("find", "Find & replace"),
         }}};
    const std::vector<NativeMenuItem> items = ParseMenuItems(&args);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].commandId, 1);
    EXPECT_EQ(items[0].action, QStringLiteral("copy"));
    EXPECT_EQ(items[0].shortcut, QStringLiteral("Ctrl+C"));
    EXPECT_EQ(items[1].commandId, 2) << "ids stay consecutive over the shown items";
    EXPECT_EQ(items[1].label, QStringLiteral("Find & replace"));
    EXPECT_EQ(items[1].tag, NativeMenuItem::kTag);

    EXPECT_TRUE(ParseMenuItems(nullptr).empty());
    const EncodableMap notAList{{QStringLiteral("items"), Item("copy", "Copy")}};
    EXPECT_TRUE(ParseMenuItems(&notAList).empty());
}

TEST(PopupMenuRules, OnlyListedRecordsWithAnIntactTagAreLive) {
    NativeMenuItem item;
    EXPECT_FALSE(IsLiveMenuItem(&item));
    EXPECT_FALSE(IsLiveMenuItem(nullptr));
    LiveMenuItems::Add(&item);
    EXPECT_TRUE(IsLiveMenuItem(&item));
    item.tag = 0;
    EXPECT_FALSE(IsLiveMenuItem(&item));
    LiveMenuItems::Remove(&item);
    EXPECT_TRUE(LiveMenuItems::IsEmpty());
}

// ---- The menu ---------------------------------------------------------------------------

class PopupMenuTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_window.Create(kRunnerTitle, QPoint(40, 30), kRunnerSize))
            << m_window.LastError().toStdString();
        SimWindow main;
        main.id = WindowId(m_window.WindowHandle());
        main.processId = m_desktop.ownProcess();
        main.rect = QRect(40, 30, 1280, 720);
        m_desktop.addWindow(main);
        // The main window shows after its first layout, as in the program, before any menu.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(m_window.isVisible());
    }

    static EncodableMap Menu(const char* appearance, int rtl = 0, double fontScale = 1.0) {
        return {
            {QStringLiteral("items"), EncodableList{Item("copy", "Copy", "Ctrl+C"), Item("paste", "Paste"),
                                                    Item("newLine", "A much longer label for a new line")}},
            {QStringLiteral("appearance"), appearance},
            {QStringLiteral("rtl"), std::int32_t(rtl)},
            {QStringLiteral("fontScale"), fontScale},
            {QStringLiteral("anchorX"), 100.0},
            {QStringLiteral("anchorY"), 40.0}};
    }

    // Shows the menu and, once it is open, lets `interact` look at it and close it.
    QString Show(const EncodableMap& args, std::function<void(PopupMenuWidget&)> interact) {
        bool sawMenu = false;
        QTimer opened;  // dies with this call, so it never fires into a later test
        opened.setSingleShot(true);
        QObject::connect(&opened, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<PopupMenuWidget*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            sawMenu = true;
            interact(*menu);
            if (menu->isVisible())
                menu->close();
        });
        opened.start(0);
        const QString action = ShowNativePopupMenu(m_window, args);
        EXPECT_TRUE(sawMenu || ParseMenuItems(&args).empty());
        EXPECT_TRUE(LiveMenuItems::IsEmpty()) << "no record stays live after the menu";
        return action;
    }

    ManualClock m_clock;
    SimDesktop m_desktop{m_clock};
    RunnerWindow m_window{EngineProject::fromDataFolder(QStringLiteral(VEXA_DATA_DIR)), m_desktop.platform()};
};

TEST_F(PopupMenuTest, KeysChooseAnItemAndEscapeDismisses) {
    EXPECT_EQ(Show(Menu("White"),
                   [](PopupMenuWidget& menu) {
                       QTest::keyClick(&menu, Qt::Key_Down);
                       QTest::keyClick(&menu, Qt::Key_Down);
                       EXPECT_EQ(menu.HighlightedIndex(), 1);
                       QTest::keyClick(&menu, Qt::Key_Return);
                   }),
              QStringLiteral("paste"));
    EXPECT_EQ(Show(Menu("White"),
                   [](PopupMenuWidget& menu) {
                       QTest::keyClick(&menu, Qt::Key_Up);
                       EXPECT_EQ(menu.HighlightedIndex(), 2) << "up from nothing wraps to the last";
                       QTest::keyClick(&menu, Qt::Key_Escape);
                   }),
              QString());
}

TEST_F(PopupMenuTest, ClickingAnItemChoosesIt) {
    EXPECT_EQ(Show(Menu("Deep Blue"),
                   [](PopupMenuWidget& menu) {
                       QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.ItemRects().at(2).center());
                   }),
              QStringLiteral("newLine"));
    EXPECT_EQ(Show(Menu("Deep Blue"),
                   [](PopupMenuWidget& menu) {
                       QTest::mouseClick(&menu, Qt::RightButton, {}, menu.ItemRects().at(0).center());
                   }),
              QStringLiteral("copy"))
        << "the right button chooses too";
}

TEST_F(PopupMenuTest, ItemsAreMeasuredFromTheScaledFont) {
    Show(Menu("White", 0, 2.0), [](PopupMenuWidget& menu) {
        EXPECT_EQ(menu.font().pixelSize(), 17) << "scale 2.0 is held at 1.2";
        EXPECT_EQ(menu.font().family(), QStringLiteral("Segoe UI"));
        const QFontMetrics metrics(menu.font());
        const auto& rects = menu.ItemRects();
        ASSERT_EQ(rects.size(), 3u);
        const QSize longest =
            MenuItemSize(metrics.horizontalAdvance(QStringLiteral("A much longer label for a new line")),
                         metrics.height(), 96);
        EXPECT_EQ(menu.width(), longest.width()) << "every item as wide as the widest";
        EXPECT_EQ(rects[0].height(), MenuItemSize(0, metrics.height(), 96).height());
        EXPECT_EQ(rects[1].top(), rects[0].bottom() + 1);
        EXPECT_EQ(menu.height(), rects[2].bottom() + 1);
    });
}

// The columns of one item's row that are not background, i.e. where its label is drawn.
std::pair<int, int> InkColumns(const QImage& image, const QRect& item, const QColor& background) {
    int first = -1, last = -1;
    for (int x = item.left(); x <= item.right(); ++x) {
        for (int y = item.top(); y <= item.bottom(); ++y) {
            if (image.pixelColor(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(PopupMenuTest, DrawnInTheAppearancesColoursAndDirection) {
    const MenuColors colours = MenuColorsForAppearance(QStringLiteral("Deep Green"));
    Show(Menu("Deep Green"), [&](PopupMenuWidget& menu) {
        QTest::keyClick(&menu, Qt::Key_Down);
        const QImage image = menu.grab().toImage();
        const auto& rects = menu.ItemRects();
        EXPECT_EQ(image.pixelColor(rects[0].topLeft() + QPoint(1, 1)), colours.selectedBackground);
        EXPECT_EQ(image.pixelColor(rects[1].topLeft() + QPoint(1, 1)), colours.background);
        const auto [first, last] = InkColumns(image, rects[1], colours.background);
        EXPECT_GE(first, MenuTextInset(96)) << "the label starts after the inset";
        EXPECT_LT(last, menu.width() / 2) << "a short label sits at the left";
    });
    Show(Menu("Deep Green", 1), [&](PopupMenuWidget& menu) {
        const QImage image = menu.grab().toImage();
        const auto [first, last] = InkColumns(image, menu.ItemRects()[1], colours.background);
        EXPECT_GT(first, menu.width() / 2) << "right-to-left labels are right-aligned";
        EXPECT_LE(last, menu.width() - MenuTextInset(96));
    });
}

TEST_F(PopupMenuTest, ABooleanRtlReadsAsLeftToRight) {
    EncodableMap args = Menu("Black");
    args[QStringLiteral("rtl")] = true;
    const MenuColors colours = MenuColorsForAppearance(QStringLiteral("Black"));
    Show(args, [&](PopupMenuWidget& menu) {
        const auto [first, last] = InkColumns(menu.grab().toImage(), menu.ItemRects()[1], colours.background);
        EXPECT_LT(last, menu.width() / 2);
        Q_UNUSED(first);
    });
}

TEST_F(PopupMenuTest, OpensAtTheAnchorScaledByTheMainWindowsDpi) {
    m_desktop.monitors().first().dpi = 144;
    Show(Menu("White"), [&](PopupMenuWidget& menu) {
        EXPECT_EQ(menu.pos(), m_window.mapToGlobal(QPoint(150, 60)));
        EXPECT_EQ(menu.font().pixelSize(), 21);
        EXPECT_EQ(menu.ItemRects()[0].height(),
                  MenuItemSize(0, QFontMetrics(menu.font()).height(), 144).height());
    });
}

TEST_F(PopupMenuTest, NothingToShowAnswersAtOnce) {
    EXPECT_EQ(Show({}, [](PopupMenuWidget&) { ADD_FAILURE() << "no menu expected"; }), QString());
    EncodableMap noItems = Menu("White");
    noItems[QStringLiteral("items")] = EncodableList{Item("", "Label only")};
    EXPECT_EQ(ShowNativePopupMenu(m_window, noItems), QString());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(PopupMenuTest, ChannelMethodQueuesOnTheWorkerAndRepliesWithTheAction) {
    ChannelMethodTable table;
    RegisterPopupMenuWindowMethods(table);
    EXPECT_EQ(table.placement(QStringLiteral("showNativeHotKeysMenu"), ServeOn::GuiThread), ServeOn::Worker);
    const auto call = [&](EncodableValue args, std::function<void(PopupMenuWidget&)> interact) {
        QTimer opened;
        opened.setSingleShot(true);
        QObject::connect(&opened, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<PopupMenuWidget*>(QApplication::activePopupWidget()))
                interact(*menu);
        });
        opened.start(0);
        EncodableMap reply;
        table.dispatch(m_window, {QStringLiteral("showNativeHotKeysMenu"), std::move(args)},
                       std::make_unique<MethodResult>([&reply](const QByteArray& bytes) {
                           if (auto decoded = codec::decodeReply(bytes); decoded && decoded->value().asMap())
                               reply = *decoded->value().asMap();
                       }));
        return reply;
    };
    const EncodableMap chosen = call(Menu("White"), [](PopupMenuWidget& menu) { menu.Choose(0); });
    EXPECT_EQ(chosen, (EncodableMap{{QStringLiteral("success"), true}, {QStringLiteral("action"), "copy"}}));
    const EncodableMap dismissed = call(Menu("White"), [](PopupMenuWidget& menu) { menu.close(); });
    EXPECT_EQ(dismissed, (EncodableMap{{QStringLiteral("success"), false}, {QStringLiteral("action"), ""}}));
    const EncodableMap notAMap = call(EncodableValue(std::int32_t(5)), [](PopupMenuWidget&) {});
    EXPECT_EQ(notAMap, (EncodableMap{{QStringLiteral("success"), false}, {QStringLiteral("action"), ""}}));
}

}  // namespace
