#include "app/pages/help_page.h"

#include "app/ui/vexa_theme.h"
#include "tests/support/contrast.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

using namespace vexa::app;
using vexa::test::spin;

namespace {

class HelpPageTest : public ::testing::Test {
protected:
    // A page as the shell shows it: sized, shown, its first frame drawn.
    std::unique_ptr<HelpPage> open(HelpPageArgs args) {
        auto page = std::make_unique<HelpPage>(std::move(args));
        page->resize(900, 700);
        page->show();
        spin();
        return page;
    }
    std::unique_ptr<HelpPage> open(const QString& section) {
        HelpPageArgs args;
        args.language = QStringLiteral("English");
        args.section = section;
        return open(std::move(args));
    }

    static QScrollBar* bar(HelpPage& page) { return page.scrollView()->verticalScrollBar(); }
    // Lets a running scroll reach its end at once.
    static void finishScroll(HelpPage& page) {
        if (QPropertyAnimation* animation = page.state().scrollAnimation())
            animation->setCurrentTime(animation->duration());
    }
    // Where a card's top edge sits in the visible part of the page.
    static int visibleTop(HelpPage& page, const QString& anchor) {
        QWidget* card = page.state().anchorKeys().value(anchor);
        return card->mapTo(page.scrollView()->viewport(), QPoint(0, 0)).y();
    }
};

TEST_F(HelpPageTest, OpeningAtASectionScrollsItNearTheTopAfterTheFirstFrame) {
    auto top = open(QStringLiteral("top"));
    EXPECT_EQ(top->state().scrollAnimation(), nullptr);
    EXPECT_EQ(bar(*top)->value(), 0);

    HelpPageArgs args;
    args.section = QStringLiteral("commands");
    auto page = std::make_unique<HelpPage>(std::move(args));
    page->resize(900, 700);
    EXPECT_EQ(page->state().scrollAnimation(), nullptr) << "nothing scrolls before the page is shown";
    page->show();
    spin();
    QPropertyAnimation* animation = page->state().scrollAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), HelpPageState::kSectionDuration);
    finishScroll(*page);
    const int viewport = page->scrollView()->viewport()->height();
    EXPECT_GT(bar(*page)->value(), 0);
    EXPECT_NEAR(visibleTop(*page, QStringLiteral("commands")), std::lround(0.04 * viewport), 1);
}

TEST_F(HelpPageTest, UnknownAnchorLeavesThePageAtItsTop) {
    auto page = open(QStringLiteral("no-such-section"));
    EXPECT_EQ(page->state().scrollAnimation(), nullptr);
    EXPECT_EQ(bar(*page)->value(), 0);
    page->state().goTo(QStringLiteral("Commands"));  // anchors compare exactly
    EXPECT_EQ(page->state().scrollAnimation(), nullptr);
}

TEST_F(HelpPageTest, EveryAnchorHasItsBoxInPageOrder) {
    auto page = open(QStringLiteral("top"));
    const QStringList anchors = HelpTexts::anchors();
    ASSERT_EQ(anchors.size(), 17);
    int previous = -1;
    for (const QString& anchor : anchors) {
        QWidget* box = page->state().anchorKeys().value(anchor);
        ASSERT_NE(box, nullptr) << anchor.toStdString();
        const int y = box->mapTo(page->scrollView()->widget(), QPoint(0, 0)).y();
        EXPECT_GT(y, previous) << anchor.toStdString();
        previous = y;
    }
    // The contents card carries no anchor; the last section still scrolls into place.
    page->state().goTo(QStringLiteral("troubleshooting"));
    finishScroll(*page);
    EXPECT_EQ(bar(*page)->value(), *page->state().targetFor(QStringLiteral("troubleshooting")));
}

TEST_F(HelpPageTest, ReturnButtonShowsOnlyWithACallbackAndFallsBackToReturn) {
    auto without = open(QStringLiteral("top"));
    EXPECT_EQ(without->returnButton(), nullptr);
    EXPECT_TRUE(without->findChild<QPushButton*>(QStringLiteral("help-return"))->isHidden());

    int returned = 0;
    HelpPageArgs args;
    args.section = QStringLiteral("settings");
    args.onReturn = [&returned] { ++returned; };
    auto unlabelled = open(args);
    ASSERT_NE(unlabelled->returnButton(), nullptr);
    EXPECT_FALSE(unlabelled->returnButton()->isHidden());
    EXPECT_EQ(unlabelled->returnButton()->text(), QStringLiteral("Return"));
    unlabelled->returnButton()->click();
    EXPECT_EQ(returned, 1);

    args.returnLabel = QStringLiteral("Return to Settings");
    auto labelled = open(args);
    EXPECT_EQ(labelled->returnButton()->text(), QStringLiteral("Return to Settings"));
}

TEST_F(HelpPageTest, ContentsAndMoreInfoGoToTheirSections) {
    auto page = open(QStringLiteral("top"));
    struct Case {
        const char *button, *anchor;
    };
    const std::vector<Case> cases{
        {"help-contents-interface-overview", "interface-overview"},
        {"help-contents-vmarkup", "vmarkup"},
        {"help-more-info-1", "quick-start"},
        {"help-more-info-2", "chat-center"},
        {"help-more-info-3", "ai-selection"},
        {"help-more-info-4", "sharing"},
    };
    for (const Case& c : cases) {
        bar(*page)->setValue(0);
        auto* button = page->findChild<QPushButton*>(QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        finishScroll(*page);
        EXPECT_EQ(bar(*page)->value(), *page->state().targetFor(QString::fromUtf8(c.anchor))) << c.button;
        EXPECT_GT(bar(*page)->value(), 0) << c.button;
    }
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("help-more-info-4"))->text(),
              QStringLiteral("More Info…"));
}

TEST_F(HelpPageTest, EveryBackToContentsButtonScrollsToTheHeader) {
    auto page = open(QStringLiteral("top"));
    QList<QAbstractButton*> backs;
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->objectName().startsWith(QStringLiteral("help-back-")))
            backs.append(button);
    ASSERT_EQ(backs.size(), 15) << "one per section card";
    auto* floating = page->findChild<QToolButton*>(QStringLiteral("help-floating-top"));
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->toolTip(), QStringLiteral("Back to Help Contents"));
    EXPECT_FALSE(floating->isHidden());
    backs.append(floating);

    for (QAbstractButton* button : backs) {
        bar(*page)->setValue(bar(*page)->maximum() / 2);
        button->click();
        QPropertyAnimation* animation = page->state().scrollAnimation();
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->duration(), HelpPageState::kTopDuration);
        finishScroll(*page);
        EXPECT_EQ(bar(*page)->value(), 0) << button->objectName().toStdString();
    }
}

TEST_F(HelpPageTest, SectionsHoldTheirParagraphsBulletsAndSteps) {
    auto page = open(QStringLiteral("top"));
    struct Case {
        const char* anchor;
        int paragraphs, bullets, numbered;
    };
    const std::vector<Case> cases{
        {"welcome", 2, 4, 0},      {"quick-start", 0, 0, 10}, {"chat-center", 0, 9, 0},
        {"ai-selection", 1, 8, 0}, {"commands", 1, 9, 0},     {"settings", 0, 7, 0},
        {"files", 0, 7, 0},        {"sharing", 0, 8, 0},      {"explore-ai", 1, 5, 0},
        {"vdraft", 0, 8, 0},       {"vmarkup", 0, 9, 0},      {"toolbox", 0, 4, 0},
        {"windows", 0, 6, 0},      {"saving", 0, 6, 0},       {"troubleshooting", 1, 6, 0},
    };
    for (const Case& c : cases) {
        QWidget* card = page->state().anchorKeys().value(QString::fromUtf8(c.anchor));
        ASSERT_NE(card, nullptr) << c.anchor;
        const auto paragraphs = card->findChildren<QLabel*>(QStringLiteral("help-paragraph"));
        const auto bullets = card->findChildren<QWidget*>(QStringLiteral("help-bullet"));
        const auto numbered = card->findChildren<QWidget*>(QStringLiteral("help-numbered"));
        EXPECT_EQ(paragraphs.size(), c.paragraphs) << c.anchor;
        EXPECT_EQ(bullets.size(), c.bullets) << c.anchor;
        EXPECT_EQ(numbered.size(), c.numbered) << c.anchor;
        // Paragraphs come first, and body text can be selected and copied.
        if (!paragraphs.isEmpty() && !bullets.isEmpty()) {
            EXPECT_LT(paragraphs.last()->y(), bullets.first()->y()) << c.anchor;
        }
        for (QLabel* label : paragraphs)
            EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        if (!numbered.isEmpty()) {
            EXPECT_EQ(numbered.last()->findChild<QLabel*>(QStringLiteral("help-item-marker"))->text(),
                      QStringLiteral("10."));
        }
    }
}

// The page keeps each text's height per width: after a new text or a new text size, every
// wrapped text still gets the height its lines need, as a label made anew would.
// The Chat Center's section tells of its Answers view: reading answers back, the wait, comparing
// them in another AI and their differences.
TEST(HelpTextsTest, TheChatCenterSectionTellsOfTheAnswersView) {
    QString chatCenter;
    for (const HelpSection& section : HelpTexts::sections(QStringLiteral("English")))
        if (section.anchor == QStringLiteral("chat-center"))
            chatCenter = section.bullets.join(u'\n');
    for (const char* told : {"Answers shows", "\u201CCollect answers\u201D", "Settings \u203A Answers",
                             "\u201CCompare in...\u201D", "\u201CShow differences...\u201D"})
        EXPECT_TRUE(chatCenter.contains(QString::fromUtf8(told))) << told;
}

TEST_F(HelpPageTest, WrappedTextsKeepTheHeightTheirTextNeedsAfterChanges) {
    auto page = open(QStringLiteral("top"));
    const auto fits = [&page](QLabel* label) {
        QLabel fresh(label->text());
        fresh.setTextFormat(Qt::PlainText);
        fresh.setWordWrap(true);
        fresh.setTextInteractionFlags(label->textInteractionFlags());
        fresh.setFont(label->font());
        return label->height() == fresh.heightForWidth(label->width());
    };
    QLabel* sharing = page->state()
                          .anchorKeys()
                          .value(QStringLiteral("sharing"))
                          ->findChild<QLabel*>(QStringLiteral("help-item-text"));
    QLabel* paragraph = page->findChild<QLabel*>(QStringLiteral("help-paragraph"));
    ASSERT_TRUE(sharing && paragraph);
    ASSERT_TRUE(fits(sharing) && fits(paragraph));
    const int sharingHeight = sharing->height();

    HelpPageArgs chinese = page->args();
    chinese.language = QStringLiteral("简体中文");
    page->setArgs(chinese);
    spin();
    EXPECT_TRUE(fits(sharing)) << sharing->text().toStdString();
    EXPECT_NE(sharing->height(), sharingHeight) << "the new text needs another height";

    QFont larger = page->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.6);
    page->setFont(larger);
    spin();
    EXPECT_TRUE(fits(sharing));
    EXPECT_TRUE(fits(paragraph));
}

TEST_F(HelpPageTest, OnlyTheTitleAndSharingFollowTheLanguage) {
    struct Case {
        const char *language, *title, *sharing;
    };
    const std::vector<Case> cases{
        {"English", "VexaAI Help", "Sharing"},
        {"繁體中文", "VexaAI 說明", "分享與通訊"},
        {"简体中文", "VexaAI 帮助", "分享与通信"},
        {"Español", "Ayuda de VexaAI", "Compartir y comunicar"},
    };
    HelpPageArgs args;
    args.language = QStringLiteral("English");
    auto page = open(args);
    auto titleOf = [&page](const char* anchor) {
        return page->state()
            .anchorKeys()
            .value(QString::fromUtf8(anchor))
            ->findChild<QLabel*>(QStringLiteral("help-section-title"))
            ->text();
    };
    for (const Case& c : cases) {
        // A language change in place, as the shell does on a rebuild.
        HelpPageArgs next = page->args();
        next.language = QString::fromUtf8(c.language);
        page->setArgs(next);
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("help-title"))->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(titleOf("sharing"), QString::fromUtf8(c.sharing));
        EXPECT_EQ(titleOf("commands"), QStringLiteral("VexaAI Commands"));
        EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("help-contents-sharing"))->text(),
                  QStringLiteral("9.  Sharing"));
        EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("help-contents-interface-overview"))->text(),
                  QStringLiteral("1.  Understanding the Work Center and Chat Center"));
    }
    // The Sharing items changed with the language, the other sections' did not.
    const QWidget* sharing = page->state().anchorKeys().value(QStringLiteral("sharing"));
    const QString firstItem = sharing->findChild<QWidget*>(QStringLiteral("help-bullet"))
                                  ->findChild<QLabel*>(QStringLiteral("help-item-text"))
                                  ->text();
    EXPECT_TRUE(firstItem.startsWith(QStringLiteral("El Comm Center"))) << firstItem.toStdString();
}

TEST_F(HelpPageTest, ANewSectionScrollsThereAfterTheNextFrame) {
    auto page = open(QStringLiteral("top"));
    HelpPageArgs next = page->args();
    next.section = QStringLiteral("files");
    page->setArgs(next);
    EXPECT_EQ(page->state().scrollAnimation(), nullptr) << "not before the next frame";
    spin();
    finishScroll(*page);
    EXPECT_EQ(bar(*page)->value(), *page->state().targetFor(QStringLiteral("files")));
}

TEST_F(HelpPageTest, PageClosedBeforeItsFirstScrollDoesNothing) {
    HelpPageArgs args;
    args.section = QStringLiteral("vdraft");
    auto page = std::make_unique<HelpPage>(std::move(args));
    page->show();
    page.reset();  // the scroll was only scheduled
    spin();
}

}  // namespace

namespace {

TEST_F(HelpPageTest, ItsLinksReadInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        QWidget window;
        applyVexaTheme(&window, vexaThemeFor(appearance));
        auto* layout = new QVBoxLayout(&window);
        HelpPageArgs args;
        args.language = QStringLiteral("English");
        args.section = QStringLiteral("top");
        auto* page = new HelpPage(std::move(args), &window);
        layout->addWidget(page);
        window.resize(900, 700);
        window.show();
        spin();
        int links = 0;
        for (QPushButton* link : page->findChildren<QPushButton*>()) {
            if (!link->property("vexaTextButton").toBool() || !link->isVisibleTo(page) || ++links > 6)
                continue;
            const auto measured = vexa::test::textContrast(link);
            EXPECT_GE(measured.ratio, vexa::test::kReadableText)
                << appearance.toStdString() << ": " << link->text().toStdString() << " " << measured;
        }
        EXPECT_GT(links, 0) << appearance.toStdString();
    }
}

}  // namespace
