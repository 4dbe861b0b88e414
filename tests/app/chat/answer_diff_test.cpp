#include "app/chat/answer_diff.h"
#include "app/chat/answer_diff_dialog.h"
#include "app/kit/file_work_queue.h"

#include "app/ui/draggable_dialog.h"
#include "app/ui/vexa_theme.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>

using namespace vexa::app;

namespace {

DiffPiece same(const char* text) { return {DiffKind::Same, QString::fromUtf8(text)}; }
DiffPiece removed(const char* text) { return {DiffKind::Removed, QString::fromUtf8(text)}; }
DiffPiece added(const char* text) { return {DiffKind::Added, QString::fromUtf8(text)}; }

// What each side shows: the pieces it keeps, joined.
QString side(const QList<DiffPiece>& pieces, DiffKind other) {
    QString text;
    for (const DiffPiece& piece : pieces)
        if (piece.kind != other)
            text += piece.text;
    return text;
}

std::string show(const QList<DiffPiece>& pieces) {
    QString out;
    for (const DiffPiece& p : pieces)
        out += (p.kind == DiffKind::Same      ? u'='
                : p.kind == DiffKind::Removed ? u'-'
                                              : u'+') +
               QStringLiteral("[") + p.text + QStringLiteral("]");
    return out.toStdString();
}

QString words(int count, const QString& stem) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << stem + QString::number(i % 997) + (i % 40 == 39 ? QStringLiteral(".\n") : QString());
    return list.join(u' ');
}

}  // namespace

TEST(AnswerDiff, MarksWordsThatOnlyOneSideHas) {
    const struct {
        const char* name;
        const char* left;
        const char* right;
        QList<DiffPiece> expected;
    } cases[] = {
        {"same", "one two", "one two", {same("one two")}},
        {"both empty", "", "", {}},
        {"left empty", "", "new text", {added("new text")}},
        {"right empty", "old\ntext", "", {removed("old\ntext")}},
        {"insert", "the cat sat", "the black cat sat", {same("the "), added("black "), same("cat sat")}},
        {"delete", "the black cat sat", "the cat sat", {same("the "), removed("black "), same("cat sat")}},
        {"replace", "the cat sat", "the dog sat", {same("the "), removed("cat"), added("dog"), same(" sat")}},
        {"replace a run as one",
         "keep a b keep",
         "keep c d keep",
         {same("keep "), removed("a b"), added("c d"), same(" keep")}},
        {"lines kept apart",
         "x\nsame line\ny\n",
         "z\nsame line\ny\n",
         {removed("x"), added("z"), same("\nsame line\ny\n")}},
        {"every line changed, each a word of its own",
         "a b c\nd e f\n",
         "a x c\nd e y\n",
         {same("a "), removed("b"), added("x"), same(" c\nd e "), removed("f"), added("y"), same("\n")}},
        {"lines with nothing in common stay one replacement",
         "a b\nc d\n",
         "x y\nz w\n",
         {removed("a b\nc d"), added("x y\nz w"), same("\n")}},
        {"arabic",
         "القطة جلست هنا",
         "القطة نامت هنا",
         {same("القطة "), removed("جلست"), added("نامت"), same(" هنا")}},
    };
    for (const auto& c : cases) {
        const QString left = QString::fromUtf8(c.left);
        const QString right = QString::fromUtf8(c.right);
        const QList<DiffPiece> pieces = diffAnswers(left, right);
        EXPECT_EQ(pieces, c.expected) << c.name << ": " << show(pieces);
        EXPECT_EQ(side(pieces, DiffKind::Added), left) << c.name;
        EXPECT_EQ(side(pieces, DiffKind::Removed), right) << c.name;
    }
}

// How long these take is bench_answers' figure; here, that both come back whole.
TEST(AnswerDiff, TwentyThousandWordAnswersDiffWhetherCloseOrUnrelated) {
    const QString base = words(20000, QStringLiteral("w"));
    QString edited = base;
    edited.replace(QStringLiteral("w5 "), QStringLiteral("changed "));
    const QString unrelated = words(20000, QStringLiteral("z"));
    for (const QString& other : {edited, unrelated}) {
        const QList<DiffPiece> pieces = diffAnswers(base, other);
        EXPECT_EQ(side(pieces, DiffKind::Added), base);
        EXPECT_EQ(side(pieces, DiffKind::Removed), other);
    }
    const QList<DiffPiece> close = diffAnswers(base, edited);
    EXPECT_TRUE(std::any_of(close.cbegin(), close.cend(), [](const DiffPiece& p) {
        return p.kind == DiffKind::Added && p.text.contains(QStringLiteral("changed"));
    }));
    EXPECT_FALSE(std::any_of(close.cbegin(), close.cend(), [](const DiffPiece& p) {
        return p.kind == DiffKind::Removed && p.text.contains(QStringLiteral("w6 "));
    })) << "only the changed words are marked";
}

TEST(AnswerDiffDialog, ShowsBothAnswersWithMarksThatNeedNoColourAndClosesItself) {
    QWidget window;
    applyVexaTheme(&window, vexaThemeFor(QStringLiteral("Deep Green")));
    window.resize(1200, 800);
    window.show();
    QPointer<DraggableDialog> dialog = openAnswerDiffDialog(
        &window, {QStringLiteral("ChatGPT"), QStringLiteral("<b>the</b> cat sat\n")},
        {QStringLiteral("Gemini"), QStringLiteral("<b>the</b> dog sat\n")}, QStringLiteral("العربية"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    auto* view = dialog->findChild<AnswerDiffView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->firstText()->toPlainText(), QStringLiteral("<b>the</b> cat sat\n"))
        << "both answers show while the differences are found";
    QSignalSpy found(view, &AnswerDiffView::differencesFound);
    ASSERT_TRUE(view->differencesMarked() || found.wait(30000));
    EXPECT_EQ(view->firstText()->toPlainText(), QStringLiteral("<b>the</b> cat sat\n"))
        << "text is never markup";
    EXPECT_EQ(view->secondText()->toPlainText(), QStringLiteral("<b>the</b> dog sat\n"));

    const auto formatAt = [](QTextBrowser* text, const QString& word) {
        const QTextBlock block = text->document()->firstBlock();
        const int at = int(block.text().indexOf(word));
        for (const QTextLayout::FormatRange& range : block.textFormats())
            if (range.start <= at && at < range.start + range.length)
                return range.format;
        return QTextCharFormat();
    };
    EXPECT_TRUE(formatAt(view->firstText(), QStringLiteral("cat")).fontStrikeOut());
    EXPECT_FALSE(formatAt(view->firstText(), QStringLiteral("sat")).fontStrikeOut());
    EXPECT_TRUE(formatAt(view->secondText(), QStringLiteral("dog")).fontUnderline());

    dialog->findChild<QPushButton*>(QStringLiteral("answer-diff-dialog-0"))->click();
    vexa::test::spin();
    EXPECT_TRUE(dialog.isNull()) << "deleted on close";
}

// Counts the characters the two texts take in or change between two events the application
// delivers: the most any one turn of the GUI thread handled.
class TurnWork : public QObject {
public:
    explicit TurnWork(const QList<QTextDocument*>& documents) {
        qApp->installEventFilter(this);
        for (QTextDocument* document : documents)
            connect(document, &QTextDocument::contentsChange, this,
                    [this](int, int removed, int added) { m_turn += std::max(removed, added); });
    }
    ~TurnWork() override { qApp->removeEventFilter(this); }
    // The turn in progress counts too: a constructor that did everything ran outside any event.
    int largest() const { return std::max(m_largest, m_turn); }
    int turns() const { return m_turns; }
    void startCounting() { m_turn = 0; }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        if (m_turn > 0)
            ++m_turns;
        m_largest = std::max(m_largest, m_turn);
        m_turn = 0;
        return false;
    }

private:
    int m_turn = 0;
    int m_largest = 0;
    int m_turns = 0;
};

// Two 20,000-word answers go in and are marked a part per turn, whether they differ a little or
// throughout, and each text ends whole with its marks where the words differ.
TEST(AnswerDiffDialog, LongAnswersFillAndMarkAPartPerTurn) {
    QString base;
    for (int k = 0; k < 20000; ++k)
        base += QStringLiteral("w%1").arg(k % 997) +
                (k % 40 == 39 ? QStringLiteral(".\r\n") : QStringLiteral(" "));
    QString close = base;
    close.replace(QStringLiteral("w5 "), QStringLiteral("changed "));
    QString unrelated = base;
    unrelated.replace(u'w', u'z');
    QString expectedFirst = base;
    expectedFirst.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString* other : {&close, &unrelated}) {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        QPointer<DraggableDialog> dialog = openAnswerDiffDialog(
            &window, {QStringLiteral("ChatGPT"), base}, {QStringLiteral("Gemini"), *other}, QString());
        auto* view = dialog->findChild<AnswerDiffView*>();
        ASSERT_NE(view, nullptr);
        // Counted from the dialog's opening: its own turn counts as one.
        const int opening = int(view->firstText()->document()->characterCount() +
                                view->secondText()->document()->characterCount());
        TurnWork parts({view->firstText()->document(), view->secondText()->document()});
        QSignalSpy found(view, &AnswerDiffView::differencesFound);
        ASSERT_TRUE(view->differencesMarked() || found.wait(60000));
        EXPECT_LE(opening, 2 * AnswerDiffView::kPartCharacters + 2)
            << "the opening turn puts in a part of each";
        EXPECT_LE(parts.largest(), 2 * AnswerDiffView::kPartCharacters);
        EXPECT_GT(parts.turns(), 20);
        EXPECT_EQ(view->firstText()->toPlainText(), expectedFirst);
        const QTextBlock last = view->secondText()->document()->lastBlock().previous();
        const QTextCharFormat lastFormat =
            last.textFormats().isEmpty() ? QTextCharFormat() : last.textFormats().constLast().format;
        EXPECT_EQ(lastFormat.fontUnderline(), other == &unrelated) << "marked to the end";
        dialog->close();
        vexa::test::spin();
    }
}

// Closed before two long answers' differences are found: the late result touches nothing.
TEST(AnswerDiffDialog, AClosedDialogIgnoresDifferencesFoundLate) {
    QWidget window;
    window.show();
    QString first, second;
    for (int k = 0; k < 20000; ++k) {
        first += QStringLiteral("w%1 ").arg(k);
        second += QStringLiteral("w%1 ").arg(k % 7 == 0 ? -k : k);
    }
    QPointer<DraggableDialog> dialog = openAnswerDiffDialog(&window, {QStringLiteral("ChatGPT"), first},
                                                            {QStringLiteral("Gemini"), second}, QString());
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("answer-diff-dialog-0"))->click();
    vexa::test::spin();
    EXPECT_TRUE(dialog.isNull());
    ASSERT_TRUE(vexa::app::waitForQueuedFileWork(QDeadlineTimer(60000)));
    vexa::test::spin();
}
