// The user's blind vote and the ranking of their AIs as a user meets them. VEXA_SHOTS_DIR keeps
// pictures of both in White, in English and in Arabic, for a look.
#include "app/chat/ai_ranking_view.h"
#include "app/chat/blind_vote_dialog.h"
#include "app/kit/app_language.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/vexa_theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace vexa::app;

namespace {

const QString kArabic = QStringLiteral("العربية");

AnswerColumn answered(const QString& ai, const QString& text,
                      AnswerOutcome outcome = AnswerOutcome::Answered) {
    AnswerColumn column{.state =
                            outcome == AnswerOutcome::Answered ? AnswerState::Done : AnswerState::NotRead,
                        .text = text,
                        .outcome = outcome};
    column.target.provider.name = ai;
    column.target.threadNumber = 4;
    return column;
}

QList<AnswerColumn> turn() {
    return {
        answered(QStringLiteral("ChatGPT"), QStringLiteral("As ChatGPT, I would water the tomatoes daily.")),
        answered(QStringLiteral("Claude"), QString(), AnswerOutcome::UsageLimit),
        answered(QStringLiteral("Gemini"), QStringLiteral("Water them twice a week, deeply.")),
        answered(QStringLiteral("Grok"), QStringLiteral("Grok here: mulch keeps the soil moist."))};
}

void spin() {
    for (int k = 0; k < 5; ++k)
        QApplication::processEvents();
}

void shoot(QWidget* widget, const QString& name) {
    if (const QString dir = qEnvironmentVariable("VEXA_SHOTS_DIR"); !dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Whether a label shows its whole text: no line of it is cut at its side.
bool whole(const QLabel* label) {
    return !label->isVisible() || label->wordWrap() ||
           label->fontMetrics().horizontalAdvance(label->text().section(u'\n', 0, 0)) <=
               label->contentsRect().width();
}

// The window a dialog opens over, in White and in `language`'s direction.
std::unique_ptr<QWidget> whiteWindow(const QString& language) {
    auto window = std::make_unique<QWidget>();
    applyVexaTheme(window.get(), vexaThemeFor(QStringLiteral("White")));
    window->setLayoutDirection(AppLanguage::textDirection(language));
    window->resize(1100, 700);
    window->show();
    return window;
}

QList<ProjectRanking> rankings() {
    QList<PairResult> pairs;
    for (int k = 0; k < 14; ++k)
        pairs << PairResult{QStringLiteral("Claude"), QStringLiteral("ChatGPT"), k % 4 ? 1.0 : 0.0, 900, 400};
    for (int k = 0; k < 12; ++k)
        pairs << PairResult{QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), k % 3 ? 1.0 : 0.5, 500, 500};
    pairs << PairResult{QStringLiteral("Grok"), QStringLiteral("Gemini"), 1.0, 300, 600};
    const RankingOptions options{.bootstrapRounds = 100};
    return {{QStringLiteral("Garden"), rankAis(pairs.mid(0, 14), options)},
            {QString(), rankAis(pairs, options)}};
}

}  // namespace

// Only the answered AIs, as letters, names hidden in the texts; the vote gives each AI its part.
TEST(BlindVote, LettersTheAnsweredAisAloneAndGivesEachItsPartOfTheVote) {
    QRandomGenerator random(11);
    const BlindVote vote(turn(), AiProvider::builtInProviders(), random);
    ASSERT_EQ(vote.entries().size(), 3) << "the AI at its limit is left out";
    QStringList ais;
    for (const BlindVote::Entry& entry : vote.entries()) {
        ais << entry.aiName;
        EXPECT_FALSE(entry.text.contains(entry.aiName)) << entry.text.toStdString();
    }
    ais.sort();
    EXPECT_EQ(ais,
              (QStringList{QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Grok")}));
    EXPECT_EQ(vote.entries().at(1).letter, QStringLiteral("B"));
    const QString b = vote.entries().at(1).aiName;
    for (const auto& [ai, part] : vote.votes(QStringLiteral("B")))
        EXPECT_EQ(part, ai == b ? QStringLiteral("Won") : QStringLiteral("Lost"));
    for (const auto& [ai, part] : vote.votes(std::nullopt))
        EXPECT_EQ(part, QStringLiteral("Tie"));
    EXPECT_TRUE(vote.canVote());
    QRandomGenerator again(11);
    EXPECT_FALSE(BlindVote(turn().mid(0, 2), {}, again).canVote()) << "one answer is nothing to vote between";
}

// The names show only after the vote, which is handed on; then the buttons rest. Pictures in
// White, English and Arabic, before and after.
TEST(BlindVote, TheNamesShowOnlyAfterTheVote) {
    for (const QString& language : {QStringLiteral("English"), kArabic}) {
        SCOPED_TRACE(language.toStdString());
        const std::unique_ptr<QWidget> window = whiteWindow(language);
        QRandomGenerator random(11);
        QList<QList<std::pair<QString, QString>>> kept;
        DraggableDialog* dialog = openBlindVoteDialog(window.get(), BlindVote(turn(), {}, random), language,
                                                      [&kept](const auto& votes) { kept << votes; });
        spin();
        auto* view = dialog->findChild<BlindVoteView*>();
        ASSERT_TRUE(view);
        QString shown;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            shown += label->text() + u'\n';
            EXPECT_TRUE(whole(label)) << label->text().toStdString();
        }
        for (const QPlainTextEdit* text : dialog->findChildren<QPlainTextEdit*>())
            shown += text->toPlainText() + u'\n';
        for (const QString& name :
             {QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Grok")})
            EXPECT_FALSE(shown.contains(name)) << shown.toStdString();
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        shoot(dialog,
              QStringLiteral("blind-vote-white-%1").arg(AppLanguage::isRtl(language) ? u"ar" : u"en"));

        QTest::mouseClick(view->bestButton(1), Qt::LeftButton);
        spin();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].size(), 3);
        EXPECT_FALSE(view->bestButton(0)->isEnabled());
        EXPECT_FALSE(view->tieButton()->isEnabled());
        const QString result = view->resultLabel()->text();
        EXPECT_TRUE(result.contains(QStringLiteral("A = "))) << result.toStdString();
        if (language == u"English") {
            EXPECT_TRUE(result.startsWith(QStringLiteral("You voted: "))) << result.toStdString();
        }
        shoot(dialog,
              QStringLiteral("blind-vote-voted-white-%1").arg(AppLanguage::isRtl(language) ? u"ar" : u"en"));
        dialog->close();
    }
}

// The table and the chart of this project's ranking, or of all projects'; a note where an AI has
// too few comparisons. Pictures in White, English and Arabic.
TEST(AiRankingView, ShowsThisProjectOrAllWithTheirIntervalsAndNotes) {
    for (const QString& language : {QStringLiteral("English"), kArabic}) {
        SCOPED_TRACE(language.toStdString());
        const std::unique_ptr<QWidget> window = whiteWindow(language);
        DraggableDialog* dialog =
            openAiRankingDialog(window.get(), rankings(), QStringLiteral("Garden"), language);
        spin();
        auto* view = dialog->findChild<AiRankingView*>();
        ASSERT_TRUE(view);
        QTableWidget* table = view->table();
        ASSERT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Claude"));
        EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("14"));
        EXPECT_TRUE(table->item(0, 5)->text().isEmpty());
        view->scope()->setCurrentIndex(1);
        spin();
        ASSERT_EQ(table->rowCount(), 4);
        EXPECT_EQ(view->shown().comparisons, 27);
        for (int r = 0; r < table->rowCount(); ++r)
            EXPECT_EQ(table->item(r, 5)->text().isEmpty(), table->item(r, 0)->text() != u"Grok")
                << "only Grok, with one comparison, has too few";
        // Every column's heading and cell has its room.
        for (int c = 0; c < table->columnCount() - 1; ++c)
            EXPECT_GE(table->columnWidth(c) + 1, table->horizontalHeader()->sectionSizeHint(c));
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            EXPECT_TRUE(whole(label)) << label->text().toStdString();
        shoot(dialog,
              QStringLiteral("ai-ranking-white-%1").arg(AppLanguage::isRtl(language) ? u"ar" : u"en"));
        dialog->close();
    }
}
