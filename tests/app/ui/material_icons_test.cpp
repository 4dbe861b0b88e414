#include "app/ui/material_icons.h"

#include "app/ui/vexa_theme.h"
#include "app/kit/app_preferences.h"
#include "app/shell/toolbox_page.h"
#include "tests/app/shell/home_shell_fakes.h"
#include "tests/app/support/recording_shell.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QToolButton>

using namespace vexa::app;
using vexa::test::k;
using Form = MaterialIcons::Form;

namespace {

// Pixels that the glyph covered noticeably.
int paintedPixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
    return painted;
}

// The colour of the most opaque pixel.
QColor inkOf(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QRgb ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(ink))
                ink = image.pixel(x, y);
    return QColor::fromRgb(ink);
}

QImage imageOf(const QIcon& icon, int size) { return icon.pixmap(size, size).toImage(); }

TEST(MaterialIconsTest, EveryNamedGlyphDrawsAtTheAskedSizeAndRatio) {
    const MaterialIcons& icons = MaterialIcons::shared();
    ASSERT_TRUE(icons.available()) << "fonts-material-design-icons-iconfont is not installed";
    for (const char* name : {"chat_bubble",
                             "settings",
                             "forum",
                             "folder",
                             "explore",
                             "handyman",
                             "help",
                             "terminal",
                             "desktop_windows",
                             "visibility",
                             "edit",
                             "content_cut",
                             "palette",
                             "lightbulb",
                             "keyboard",
                             "keyboard_alt",
                             "chevron_right",
                             "open_in_new",
                             "smart_toy",
                             "public",
                             "language",
                             "error",
                             "close",
                             "arrow_back",
                             "arrow_upward",
                             "vertical_align_top",
                             "waving_hand",
                             "rocket_launch",
                             "chat",
                             "share",
                             "edit_note",
                             "draw",
                             "save",
                             "build",
                             "content_paste",
                             "undo",
                             "redo",
                             "image",
                             "check_circle",
                             "shield",
                             "grid_view",
                             "crop",
                             "brush",
                             "info",
                             "delete",
                             "delete_outline",
                             "folder_open",
                             "insert_drive_file",
                             "description",
                             "content_copy",
                             "event",
                             "access_time"}) {
        for (Form form : {Form::filled, Form::outline}) {
            EXPECT_TRUE(icons.hasIcon(k(name))) << name;
            const QIcon icon = icons.icon(k(name), 22, Qt::white, form);
            ASSERT_FALSE(icon.isNull()) << name;
            const QPixmap one = icons.pixmap(k(name), 22, Qt::white, form);
            EXPECT_EQ(one.size(), QSize(22, 22)) << name;
            EXPECT_GT(paintedPixels(one), 0) << name;
            const QPixmap two = icons.pixmap(k(name), 22, Qt::white, form, 2.0);
            EXPECT_EQ(two.size(), QSize(44, 44)) << name;
            EXPECT_EQ(two.deviceIndependentSize(), QSizeF(22, 22)) << name;
        }
    }
    // The colour asked for is the colour drawn.
    const QImage red =
        icons.pixmap(k("folder"), 24, Qt::red).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(red.pixelColor(12, 12).rgb(), QColor(Qt::red).rgb());

    // A name the set does not know is said, in the category that fails any test meeting it;
    // no name at all asks for no icon.
    static QStringList said;
    said.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (context.category && QByteArray(context.category) == "vexa.icons")
                said << message;
        });
    for (const char* unknown : {"", "no_such_icon", "Chat_Bubble"}) {
        EXPECT_FALSE(icons.hasIcon(k(unknown))) << unknown;
        EXPECT_TRUE(icons.icon(k(unknown), 24, Qt::white).isNull()) << unknown;
    }
    EXPECT_FALSE(materialIconOr(nullptr, k("no_such_icon|folder"), 24, Qt::white).isNull());
    qInstallMessageHandler(previous);
    EXPECT_EQ(said.filter(k("no_such_icon")).size(), 3) << said.join(u'\n').toStdString();
    EXPECT_EQ(said.filter(k("Chat_Bubble")).size(), 2) << said.join(u'\n').toStdString();
    EXPECT_EQ(said.size(), 5) << said.join(u'\n').toStdString();
    EXPECT_TRUE(icons.pixmap(k("folder"), 0, Qt::white).isNull());
}

// Both kinds of outline: the font's own outline glyph (chat_bubble, help) and the stroked
// filled glyph (the others).
TEST(MaterialIconsTest, OutlineFormIsAnOutlineOfTheFilledGlyph) {
    const MaterialIcons& icons = MaterialIcons::shared();
    for (const char* name : {"chat_bubble", "help", "settings", "folder", "explore"}) {
        const QPixmap filled = icons.pixmap(k(name), 48, Qt::black, Form::filled);
        const QPixmap outline = icons.pixmap(k(name), 48, Qt::black, Form::outline);
        ASSERT_FALSE(outline.isNull()) << name;
        EXPECT_NE(filled.toImage(), outline.toImage()) << name;
        // Solid shapes: far fewer pixels painted, yet clearly something drawn.
        EXPECT_LT(paintedPixels(outline), paintedPixels(filled) * 3 / 4) << name;
        EXPECT_GT(paintedPixels(outline), paintedPixels(filled) / 10) << name;
    }
    // Thin shapes gain pixels around their edges, but still differ.
    for (const char* name : {"handyman", "keyboard_alt"})
        EXPECT_NE(icons.pixmap(k(name), 24, Qt::black, Form::filled).toImage(),
                  icons.pixmap(k(name), 24, Qt::black, Form::outline).toImage())
            << name;
}

TEST(MaterialIconsTest, FontIsFoundByItsFileOrByItsFamilyAndNullWithoutEither) {
    const struct {
        const char* name;
        QString path;
        QString family;
        bool available;
    } cases[] = {
        {"file", MaterialIcons::defaultFontPath(), k("Some Other Family"), true},
        {"family through fontconfig", k("/nonexistent/MaterialIcons-Regular.ttf"),
         MaterialIcons::defaultFamily(), true},
        {"neither", k("/nonexistent/MaterialIcons-Regular.ttf"), k("No Such Icon Family"), false},
        {"not a font file", vexa::test::sourceDir() + k("/CMakeLists.txt"), k("No Such Icon Family"), false},
        {"a text font has no icon glyphs", k("/nonexistent/x.ttf"), k("DejaVu Sans"), false},
    };
    for (const auto& c : cases) {
        const MaterialIcons icons(c.path, c.family);
        EXPECT_EQ(icons.icon(k("settings"), 24, Qt::white).isNull(), !c.available) << c.name;
        EXPECT_EQ(icons.pixmap(k("chat_bubble"), 24, Qt::white, Form::outline).isNull(), !c.available)
            << c.name;
        EXPECT_EQ(icons.hasIcon(k("settings")), c.available) << c.name;
    }
}

class PageBarIconsTest : public vexa::test::HomeShellTest {
protected:
    PageBarIconsTest() { AppPreferences::resetForTesting(); }
    ~PageBarIconsTest() override { AppPreferences::resetForTesting(); }

    QToolButton* tile(const HomePage& page, const char* name) const {
        return page.findChild<QToolButton*>(k(name));
    }
};

TEST_F(PageBarIconsTest, TileShowsTheFilledIconWhileSelectedAndTheOutlineOtherwise) {
    auto page = make(args(0, true));
    QToolButton* settings = tile(*page, "home-destination-2");
    QToolButton* toolbox = tile(*page, "home-destination-toolbox");
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(toolbox, nullptr);
    const int size = settings->iconSize().width();
    ASSERT_FALSE(settings->icon().isNull());
    EXPECT_EQ(settings->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(settings->text(), k("Settings"));
    EXPECT_FALSE(settings->property("vexaSelected").toBool());
    const QImage unselected = imageOf(settings->icon(), size);
    const QImage chatSelected = imageOf(tile(*page, "home-destination-0")->icon(), size);
    const QImage toolboxIcon = imageOf(toolbox->icon(), size);

    page->state().navigateTo(2);
    vexa::test::spin();
    settings = tile(*page, "home-destination-2");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->property("vexaSelected").toBool());
    EXPECT_EQ(imageOf(settings->icon(), size),
              imageOf(MaterialIcons::shared().icon(k("settings"), size, Qt::white), size));
    EXPECT_NE(imageOf(settings->icon(), size), unselected);
    EXPECT_NE(imageOf(tile(*page, "home-destination-0")->icon(), size), chatSelected);
    // The ToolBox tile is never selected: its outline icon stays.
    EXPECT_EQ(imageOf(tile(*page, "home-destination-toolbox")->icon(), size), toolboxIcon);
}

TEST(ToolBoxIconsTest, HeaderAndCardsDrawTheirIconsInTheThemeTextColour) {
    vexa::test::ScriptedRunner runner{vexa::engine::kWindowChannel};
    vexa::test::RecordingShell shell;
    WindowPresentationService windowService{&runner.app, &shell};
    ToolBoxPage toolBox({}, windowService);
    for (const char* appearance : {"White", "Deep Blue"}) {
        QWidget host;
        const VexaTheme theme = vexaThemeFor(k(appearance));
        applyVexaTheme(&host, theme);
        QWidget* page = toolBox.toolBoxPage(&host);
        auto* header = page->findChild<QLabel*>(k("toolbox-header-icon"));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->pixmap().deviceIndependentSize(), QSizeF(30, 30)) << appearance;
        EXPECT_EQ(inkOf(header->pixmap()), theme.textColor) << appearance;
        const QList<ToolBoxCard*> cards = page->findChildren<ToolBoxCard*>();
        ASSERT_EQ(cards.size(), 8);
        for (const ToolBoxCard* card : cards) {
            for (const char* part : {"toolbox-card-leading", "toolbox-card-trailing"}) {
                const auto* label = card->findChild<QLabel*>(k(part));
                ASSERT_NE(label, nullptr);
                EXPECT_FALSE(label->pixmap().isNull()) << card->title().toStdString() << " " << part;
                EXPECT_TRUE(label->text().isEmpty()) << card->title().toStdString() << " " << part;
                EXPECT_EQ(inkOf(label->pixmap()), theme.textColor) << card->title().toStdString();
            }
        }
    }
}

}  // namespace
