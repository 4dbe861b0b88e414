#include "app/chat/answer_compare.h"

#include "app/chat/chat_recipients_controller.h"
#include "app/kit/answer_settings.h"
#include "tests/app/chat/fake_chat_center_context.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace vexa::app;

TEST(ComposeComparePrompt, InstructionPromptThenEachAnswerUnderItsNameInOrderBlanksLeftOut) {
    const QString code = QStringLiteral("```python\ndef f(x):\n\treturn x  # keep\n```\n");
    const QString arabic = QStringLiteral("الإجابة هي \u200f42\u200f.");
    const QString composed =
        composeComparePrompt(QStringLiteral("Compare them."), QStringLiteral("What is 6×7?"),
                             {{QStringLiteral("Gemini"), arabic},
                              {QStringLiteral("ChatGPT"), QStringLiteral(" \n ")},
                              {QStringLiteral("Claude"), code},
                              {QStringLiteral("Special AI"), QString()}});
    EXPECT_EQ(composed, QStringLiteral("Compare them.\n\nPrompt:\nWhat is 6×7?\n\nAnswer from Gemini:\n") +
                            arabic + QStringLiteral("\n\nAnswer from Claude:\n") + code);
}

TEST(ComposeComparePrompt, ABlankInstructionOrPromptLeavesNoEmptySection) {
    EXPECT_EQ(
        composeComparePrompt(QString(), QString(), {{QStringLiteral("Claude"), QStringLiteral("Yes.")}}),
        QStringLiteral("Answer from Claude:\nYes."));
}

TEST(CompareIn, MenuListsWhatASendCanReachAsItsOnlyRecipientAndHandsOnThePick) {
    ChatRecipientFields recipients;
    recipients.customProviders = {{QStringLiteral("Mine"), QStringLiteral("https://mine.example/")}};
    recipients.specialAiUrl = QStringLiteral("https://special.example/");
    const QList<AiProvider> targets = compareTargets(recipients);
    QStringList names;
    for (const AiProvider& p : targets)
        names << p.name;
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude"),
                           QStringLiteral("Mine"), QStringLiteral("Special AI")}));

    QWidget parent;
    QStringList picked;
    QMenu* menu = buildCompareMenu(&parent, targets, [&picked](const AiProvider& p) { picked << p.name; });
    ASSERT_EQ(menu->actions().size(), 5);
    menu->findChild<QAction*>(QStringLiteral("compare-in-Gemini"))->trigger();
    EXPECT_EQ(picked, QStringList{QStringLiteral("Gemini")});
}

// A compare is one prompt for one AI: what the user typed stays, the row of AIs and the saved
// selection stay theirs, and only this prompt carries the AI picked.
TEST(CompareIn, PlacingKeepsTheTypedTextAndTheSelectionAndTargetsThePickedAiForThisPromptOnly) {
    vexa::test::FakeChatCenterContext screen;
    ChatRecipientFields& r = screen.values.recipients;
    const QSet<QString> all{QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")};
    r.selectedProviderNames = all;
    r.foregroundAiName = QStringLiteral("ChatGPT");
    screen.input->setPlainText(QStringLiteral("half-written"));
    const QString composed =
        composeComparePrompt(AnswerSettings::defaultCompareInstruction(), QStringLiteral("Hi"),
                             {{QStringLiteral("ChatGPT"), QStringLiteral("Hello")}});

    placeComparePrompt(screen, AiProvider::builtInProviders().at(2), composed);

    EXPECT_EQ(screen.input->text(), QStringLiteral("half-written\n\n") + composed);
    EXPECT_EQ(r.sendAloneTo, QStringLiteral("Claude"));
    EXPECT_EQ(r.selectedProviderNames, all);
    EXPECT_EQ(r.foregroundAiName, QStringLiteral("ChatGPT"));
    EXPECT_FALSE(r.specialAiActive);
    EXPECT_GE(screen.rebuilds, 1);
    EXPECT_TRUE(screen.announced.isEmpty()) << "nothing is sent";

    // Another AI picked for the same compare: the prompt is not put in twice.
    placeComparePrompt(screen, AiProvider::builtInProviders().at(1), composed);
    EXPECT_EQ(screen.input->text(), QStringLiteral("half-written\n\n") + composed);
    EXPECT_EQ(r.sendAloneTo, QStringLiteral("Gemini"));

    screen.input->undo();
    EXPECT_EQ(screen.input->text(), QStringLiteral("half-written")) << "one undo step takes the compare out";

    // Into an input holding only blanks the compare goes alone.
    screen.input->setPlainText(QStringLiteral(" \n"));
    placeComparePrompt(screen, AiProvider::builtInProviders().at(0), composed);
    EXPECT_EQ(screen.input->text(), composed);
}
