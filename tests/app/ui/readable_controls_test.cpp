// The theme's own drawing of the small controls every screen shares (check boxes, radio buttons,
// links) stands out from its ground in every appearance, on a page and on a card:
// measured on the pixels the control draws.
#include "app/ui/vexa_theme.h"

#include "tests/support/contrast.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace vexa::app;
using vexa::test::kReadableIcon;
using vexa::test::kReadableText;

namespace {

struct Controls {
    QList<QAbstractButton*> indicators;
    QPushButton* link = nullptr;
};

// One of each control laid out on `ground`.
Controls addControls(QWidget* ground) {
    auto* layout = new QVBoxLayout(ground);
    Controls made;
    for (const bool checked : {false, true}) {
        auto* box = new QCheckBox(QStringLiteral("Special AI"), ground);
        box->setChecked(checked);
        auto* radio = new QRadioButton(QStringLiteral("ChatGPT"), ground);
        radio->setAutoExclusive(false);
        radio->setChecked(checked);
        layout->addWidget(box);
        layout->addWidget(radio);
        made.indicators << box << radio;
    }
    made.link = new QPushButton(QStringLiteral("Go to the top"), ground);
    made.link->setProperty("vexaTextButton", true);
    made.link->setFlat(true);
    layout->addWidget(made.link);
    return made;
}

TEST(ReadableControls, IndicatorsAndLinksInEveryAppearanceOnPageAndCard) {
    for (const QString& appearance : vexaAppearanceNames()) {
        QWidget window;
        applyVexaTheme(&window, vexaThemeFor(appearance));
        auto* layout = new QHBoxLayout(&window);
        auto* page = new QWidget(&window);
        auto* card = new QFrame(&window);
        card->setProperty("vexaCard", true);
        layout->addWidget(page);
        layout->addWidget(card);
        const std::pair<const char*, Controls> grounds[] = {{"page", addControls(page)},
                                                            {"card", addControls(card)}};
        window.resize(600, 300);
        window.show();
        vexa::test::spin();
        for (const auto& [where, controls] : grounds) {
            const std::string at = appearance.toStdString() + " " + where + ": ";
            for (QAbstractButton* indicator : controls.indicators) {
                const auto measured = vexa::test::indicatorContrast(indicator);
                EXPECT_GE(measured.ratio, kReadableIcon)
                    << at << indicator->metaObject()->className()
                    << (indicator->isChecked() ? " on " : " off ") << measured;
            }
            const auto link = vexa::test::textContrast(controls.link);
            EXPECT_GE(link.ratio, kReadableText) << at << "link " << link;
        }
    }
}

// A field's hint reads in every appearance, in the plain field kinds the screens use, whether
// it sits on the page or on a card.
TEST(ReadableControls, PlaceholdersInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        QWidget window;
        applyVexaTheme(&window, vexaThemeFor(appearance));
        auto* layout = new QVBoxLayout(&window);
        auto* card = new QFrame(&window);
        card->setProperty("vexaCard", true);
        auto* cardLayout = new QVBoxLayout(card);
        auto* line = new QLineEdit(&window);
        auto* onCard = new QLineEdit(card);
        auto* rich = new QTextEdit(&window);
        auto* plain = new QPlainTextEdit(&window);
        for (QLineEdit* field : {line, onCard})
            field->setPlaceholderText(QStringLiteral("Search prompts"));
        rich->setPlaceholderText(QStringLiteral("Type your message"));
        plain->setPlaceholderText(QStringLiteral("Type your message"));
        layout->addWidget(line);
        layout->addWidget(rich);
        layout->addWidget(plain);
        cardLayout->addWidget(onCard);
        layout->addWidget(card);
        window.resize(500, 400);
        window.show();
        vexa::test::spin();
        const std::string at = appearance.toStdString() + ": ";
        for (QLineEdit* field : {line, onCard}) {
            const auto measured = vexa::test::placeholderContrast(field);
            EXPECT_GE(measured.ratio, kReadableText) << at << "line field " << measured;
        }
        const auto richMeasured = vexa::test::placeholderContrast(rich);
        EXPECT_GE(richMeasured.ratio, kReadableText) << at << "text field " << richMeasured;
        const auto plainMeasured = vexa::test::placeholderContrast(plain);
        EXPECT_GE(plainMeasured.ratio, kReadableText) << at << "plain field " << plainMeasured;
        // The hint still looks like a hint: not the colour of typed text.
        EXPECT_NE(line->palette().color(QPalette::PlaceholderText), line->palette().color(QPalette::Text))
            << at;
    }
}

}  // namespace
