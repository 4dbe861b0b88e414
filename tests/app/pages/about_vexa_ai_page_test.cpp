#include "app/pages/about_vexa_ai_page.h"

#include "app/ui/vexa_theme.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace vexa::app;

namespace {

QPushButton* button(const QWidget& page, const char* key) {
    return page.findChild<QPushButton*>(QString::fromUtf8(key));
}

QStringList reasonTexts(const QWidget& page) {
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>(QStringLiteral("about-reason")))
        if (label->isVisibleTo(&page))
            texts << label->text();
    return texts;
}

TEST(AboutVexaAiPageTest, ButtonsNameTheirWayAndCallTheShell) {
    const struct {
        const char* language;
        bool inToolBox;
        const char* main;
        const char* explore;
    } cases[] = {
        {"English", false, "Continue to Chat Center", "Explore AI"},
        {"English", true, "Return to ToolBox", "Explore AI"},
        {"繁體中文", true, "返回工具箱", "探索 AI"},
        {"简体中文", false, "继续前往对话中心", "探索 AI"},
        {"Español", true, "Volver a Herramientas", "Explorar IA"},
        {"Español", false, "Continuar al Chat Center", "Explorar IA"},
    };
    for (const auto& c : cases) {
        int returns = 0;
        int explores = 0;
        AboutVexaAiPage page({QString::fromUtf8(c.language), [&returns] { ++returns; },
                              [&explores] { ++explores; }, c.inToolBox});
        EXPECT_EQ(button(page, "about-return")->text(), QString::fromUtf8(c.main)) << c.language;
        EXPECT_EQ(button(page, "about-explore")->text(), QString::fromUtf8(c.explore)) << c.language;
        button(page, "about-return")->click();
        button(page, "about-explore")->click();
        button(page, "about-explore")->click();
        EXPECT_EQ(returns, 1);
        EXPECT_EQ(explores, 2);
    }
}

TEST(AboutVexaAiPageTest, ShowsTheTenReasonsAndTheSitesParagraph) {
    AboutVexaAiPage page({QStringLiteral("English"), {}, {}, false});
    ASSERT_NE(page.findChild<QWidget*>(QStringLiteral("about-vexaai-page")), nullptr);
    ASSERT_NE(page.findChild<QLabel*>(QStringLiteral("about-vexaai-sites-text")), nullptr);
    const QStringList shown = reasonTexts(page);
    EXPECT_EQ(shown, page.reasons());
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.first(), QStringLiteral("Work effectively with one Primary AI."));
    EXPECT_EQ(shown.last(),
              QStringLiteral("Expand to additional AI providers and specialized tools as your needs grow."));
    EXPECT_EQ(page.findChildren<QLabel*>(QStringLiteral("about-reason-icon")).size(), 10);
    // The check marks are drawn (with or without the icon font).
    EXPECT_FALSE(page.findChild<QLabel*>(QStringLiteral("about-reason-icon"))->pixmap().isNull());
}

TEST(AboutVexaAiPageTest, BannerStacksTheLogoOnNarrowPages) {
    const struct {
        int width;
        bool stacked;
        QSize logo;
        Qt::Alignment nameAlignment;
    } cases[] = {
        {600, true, AboutVexaAiPage::kStackedLogoSize, Qt::AlignHCenter},
        {1200, false, AboutVexaAiPage::kWideLogoSize, Qt::AlignLeft | Qt::AlignAbsolute},
        {600, true, AboutVexaAiPage::kStackedLogoSize, Qt::AlignHCenter},  // and back again
    };
    AboutVexaAiPage page({QStringLiteral("English"), {}, {}, false});
    page.show();
    for (const auto& c : cases) {
        page.resize(c.width, 800);
        vexa::test::spin();
        EXPECT_EQ(page.bannerStacked(), c.stacked) << c.width;
        EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("about-logo"))->size(), c.logo) << c.width;
        EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("about-name"))->alignment() &
                      Qt::AlignHorizontal_Mask,
                  c.nameAlignment)
            << c.width;
    }
    // The threshold is the banner's own width, which never passes 900.
    page.resize(3000, 800);
    vexa::test::spin();
    EXPECT_LE(page.findChild<QWidget*>(QStringLiteral("about-banner"))->width(),
              AboutVexaAiPage::kMaxContentWidth);
}

TEST(AboutVexaAiPageTest, LanguageSetsDirectionAndTextsAndTheButtonsKeepWorking) {
    int returns = 0;
    AboutVexaAiPage page({QStringLiteral("English"), [&returns] { ++returns; }, {}, false});
    EXPECT_EQ(page.layoutDirection(), Qt::LeftToRight);
    const QStringList english = reasonTexts(page);

    for (const char* language : {"العربية", "اردو"}) {
        AboutVexaAiPageArgs args = page.args();
        args.language = QString::fromUtf8(language);
        page.setArgs(args);
        vexa::test::spin();
        EXPECT_EQ(page.layoutDirection(), Qt::RightToLeft) << language;
        // Texts start at the right even where they stay English.
        for (const char* key : {"about-name", "about-reason", "about-vexaai-sites-text"})
            EXPECT_TRUE(page.findChild<QLabel*>(QString::fromUtf8(key))->alignment() & Qt::AlignRight)
                << language << " " << key;
        EXPECT_NE(reasonTexts(page), english) << language;
        EXPECT_EQ(reasonTexts(page).size(), 10) << language;
    }

    AboutVexaAiPageArgs args = page.args();
    args.language = QStringLiteral("Español");
    args.inToolBox = true;
    page.setArgs(args);
    vexa::test::spin();
    EXPECT_EQ(page.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(reasonTexts(page).first(), QStringLiteral("Trabaje de forma eficaz con una IA principal."));
    // Only the rebuilt buttons remain, and they reach the shell.
    ASSERT_EQ(page.findChildren<QPushButton*>(QStringLiteral("about-return")).size(), 1);
    EXPECT_EQ(button(page, "about-return")->text(), QStringLiteral("Volver a Herramientas"));
    button(page, "about-return")->click();
    EXPECT_EQ(returns, 1);
}

TEST(AboutVexaAiPageTest, TextsAreBlackOnLightAndWhiteOnDark) {
    const struct {
        const char* appearance;
        QColor text;
    } cases[] = {{"White", Qt::black}, {"Black", Qt::white}, {"Deep Blue", Qt::white}};
    for (const auto& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* page = new AboutVexaAiPage({QStringLiteral("English"), {}, {}, false}, &window);
        layout->addWidget(page);
        applyVexaTheme(&window, vexaThemeFor(QString::fromUtf8(c.appearance)));
        window.show();
        vexa::test::spin();
        for (const char* key : {"about-name", "about-reason", "about-vexaai-sites-text"}) {
            QLabel* label = page->findChild<QLabel*>(QString::fromUtf8(key));
            ASSERT_NE(label, nullptr) << key;
            label->ensurePolished();
            EXPECT_EQ(label->palette().color(QPalette::WindowText), c.text) << c.appearance << " " << key;
        }
    }
}

}  // namespace
