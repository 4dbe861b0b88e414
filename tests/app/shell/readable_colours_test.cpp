// Text of the shell's pages stands out from its ground in every appearance (WCAG contrast of
// at least 4.5), measured on what is drawn.
#include "app/shell/dos_command_guide.h"
#include "app/shell/home_page.h"
#include "app/ui/vexa_theme.h"
#include "tests/app/shell/home_shell_fakes.h"
#include "tests/support/contrast.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vexa::app;
using vexa::test::shownContrast;
using vexa::test::spin;

namespace {

constexpr double kReadable = 4.5;

// A window of `appearance` as the program themes it, holding what `build` makes.
struct ThemedWindow {
    explicit ThemedWindow(const QString& appearance) {
        applyVexaTheme(&window, vexaThemeFor(appearance));
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(1400, 800);
    }
    void show() {
        window.show();
        spin();
    }
    QWidget window;
    QVBoxLayout* layout = nullptr;
};

TEST(ReadableColours, TheDosCommandGuidesTablesInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        ThemedWindow w(appearance);
        w.layout->addWidget(buildDosCommandGuidePage(&w.window, {}));
        w.show();
        const QList<QWidget*> tables = w.window.findChildren<QWidget*>(QStringLiteral("dos-guide-table"));
        ASSERT_EQ(tables.size(), 2);
        for (QWidget* table : tables) {
            const QList<QLabel*> cells = table->findChildren<QLabel*>();
            ASSERT_GE(cells.size(), 6);
            // The heading row and the first command row.
            for (QLabel* cell : cells.mid(0, 6))
                EXPECT_GE(shownContrast(cell), kReadable)
                    << appearance.toStdString() << ": " << cell->text().toStdString();
        }
    }
}

class PageTileTest : public vexa::test::HomeShellTest {};

TEST_F(PageTileTest, AHoveredPageTileInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        ThemedWindow w(appearance);
        HomePageArgs a = args(0, false);
        a.appearance = appearance;
        auto* page = new HomePage(a, clock, timers.factory(), &w.window, desktop.environment());
        w.layout->addWidget(page);
        w.show();
        const QList<QToolButton*> tiles = page->findChildren<QToolButton*>(
            QRegularExpression(QStringLiteral("^home-destination-")));
        ASSERT_FALSE(tiles.isEmpty());
        for (QToolButton* tile : tiles) {
            EXPECT_GE(shownContrast(tile, 4), kReadable) << appearance.toStdString() << " "
                                                         << tile->text().toStdString() << " at rest";
            tile->setAttribute(Qt::WA_UnderMouse, true);
            tile->update();
            EXPECT_GE(shownContrast(tile, 4), kReadable) << appearance.toStdString() << " "
                                                         << tile->text().toStdString() << " hovered";
            tile->setAttribute(Qt::WA_UnderMouse, false);
        }
    }
}

}  // namespace
