// Text of the shell's pages stands out from its ground in every appearance (WCAG contrast of
// at least 4.5, icons 3), measured on the pixels the text itself adds to what is drawn.
#include "app/shell/dos_command_guide.h"
#include "app/shell/dos_mode.h"
#include "app/shell/home_kinds.h"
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
using vexa::test::iconContrast;
using vexa::test::kReadableIcon;
using vexa::test::kReadableText;
using vexa::test::spin;
using vexa::test::textContrast;

namespace {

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
            for (QLabel* cell : cells.mid(0, 6)) {
                const auto measured = textContrast(cell);
                EXPECT_GE(measured.ratio, kReadableText)
                    << appearance.toStdString() << ": " << cell->text().toStdString() << " " << measured;
            }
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
        const QList<QToolButton*> tiles =
            page->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^home-destination-")));
        ASSERT_FALSE(tiles.isEmpty());
        for (QToolButton* tile : tiles) {
            EXPECT_GE(textContrast(tile).ratio, kReadableText)
                << appearance.toStdString() << " " << tile->text().toStdString() << " at rest";
            tile->setAttribute(Qt::WA_UnderMouse, true);
            tile->update();
            EXPECT_GE(textContrast(tile).ratio, kReadableText)
                << appearance.toStdString() << " " << tile->text().toStdString() << " hovered";
            tile->setAttribute(Qt::WA_UnderMouse, false);
        }
    }
}

// The shown labels and icons of `body`: every text readable, every icon visible.
void expectReadable(QWidget* body, const std::string& where) {
    int texts = 0;
    for (QLabel* label : body->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(body))
            continue;
        const QString text = label->text();
        // A lone pictograph (the guide's book) is an icon, drawn in its own colours.
        const bool pictograph = !text.isEmpty() && text.size() <= 2 && !text.front().isLetterOrNumber();
        if (pictograph) {
            const auto measured = textContrast(label);
            EXPECT_GE(measured.ratio, kReadableIcon)
                << where << ": " << text.toStdString() << " " << measured;
        } else if (!text.isEmpty()) {
            // The guide's long tables: their first rows stand for the rest.
            if (++texts > 40)
                continue;
            const auto measured = textContrast(label);
            EXPECT_GE(measured.ratio, kReadableText)
                << where << ": \"" << label->text().left(40).toStdString() << "\" " << measured;
        } else if (!label->pixmap().isNull()) {
            const auto measured = iconContrast(label);
            EXPECT_GE(measured.ratio, kReadableIcon)
                << where << ": icon " << label->objectName().toStdString() << " " << measured;
        }
    }
    EXPECT_GT(texts, 3) << where;
}

class LiveAppearanceTest : public vexa::test::HomeShellTest {};

// The program applies a new appearance to its window and hands the shell the new name; the page
// on show takes the new ground with the new text colour.
TEST_F(LiveAppearanceTest, TheToolBoxPageAndTheDosGuideRestyleWholeOnALiveChange) {
    const std::pair<const char*, const char*> changes[] = {
        {"White", "Black"}, {"White", "Deep Blue"}, {"Deep Blue", "White"}};
    for (const auto& [from, to] : changes) {
        for (const bool guide : {false, true}) {
            const std::string where =
                std::string(guide ? "DOS Command Guide " : "ToolBox ") + from + " to " + to;
            ThemedWindow w(QString::fromLatin1(from));
            HomePageArgs a = guide ? args(0, true, false, ToolBoxApps::dos) : args(0, true, true);
            a.appearance = QString::fromLatin1(from);
            auto* page = new HomePage(a, clock, timers.factory(), &w.window, desktop.environment());
            w.layout->addWidget(page);
            w.show();
            if (guide) {
                ASSERT_NE(page->state().dos(), nullptr);
                page->state().dos()->openDosCommandGuide();
                spin();
            }
            applyVexaTheme(&w.window, vexaThemeFor(QString::fromLatin1(to)));
            a.appearance = QString::fromLatin1(to);
            page->setArgs(a);
            spin();
            QWidget* body = page->bodyWidget();
            ASSERT_NE(body, nullptr) << where;
            EXPECT_EQ(body->objectName(),
                      guide ? QStringLiteral("dos-command-guide-page") : QStringLiteral("toolbox-page"));
            expectReadable(body, where);
        }
    }
}

}  // namespace
