#include "app/draft/vdraft_block_background_painter.h"
#include "app/draft/vview_rich_text.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>

#include <ostream>

using namespace vexa::app;

namespace vexa::app {
static void PrintTo(const VviewTextFormat& f, std::ostream* os) {
    *os << '{';
    if (f.fontSize)
        *os << " size=" << *f.fontSize;
    if (f.fontFamily)
        *os << " family=" << f.fontFamily->toStdString();
    if (f.textColor)
        *os << " color=" << std::hex << *f.textColor << std::dec;
    if (f.fontWeight)
        *os << " weight=" << int(*f.fontWeight);
    if (f.fontStyle)
        *os << (*f.fontStyle == VviewFontStyle::Italic ? " italic" : " normal");
    if (f.backgroundColor)
        *os << " bg=" << std::hex << *f.backgroundColor << std::dec;
    if (f.blockBackgroundColor)
        *os << " block=" << std::hex << *f.blockBackgroundColor << std::dec;
    *os << " }";
}
static void PrintTo(const VviewFormatRun& r, std::ostream* os) {
    *os << '[' << r.start << ".." << r.end << ") ";
    PrintTo(r.format, os);
}
}  // namespace vexa::app

namespace {

const VviewTextFormat kBold{.fontWeight = QFont::Bold};
const VviewTextFormat kItalic{.fontStyle = VviewFontStyle::Italic};
const VviewTextFormat kRed{.textColor = 0xFFFF0000};
constexpr QRgb kYellow = 0xFFFFFF00;

using Runs = QList<VviewFormatRun>;

// Formats [start, end) the way a toolbar command does: through the selection.
void formatRange(VviewRichTextController& controller, int start, int end, const VviewTextFormat& changes) {
    const VviewTextSelection kept = controller.selection();
    controller.setSelection({start, end});
    ASSERT_TRUE(controller.applyToSelection([&](const VviewTextFormat& f) { return f.copyWith(changes); }));
    controller.setSelection(kept);
}

// One keystroke, paste or deletion: [start, end) becomes `insert`, the caret after it.
void edit(VviewRichTextController& controller, int start, int end, const QString& insert) {
    QString text = controller.text();
    text.replace(start, end - start, insert);
    const int caret = start + int(insert.size());
    controller.setValue({text, VviewTextSelection::collapsed(caret), {-1, -1}});
}

struct EditCase {
    const char* name;
    Runs before;
    int start;
    int end;
    QString insert;
    std::optional<VviewTextFormat> typing;
    Runs after;
};

// "Hello brave world": "Hello" 0..5, "brave" 6..11, "world" 12..17.
TEST(VviewRichTextControllerTest, RunsFollowEveryEdit) {
    const QList<EditCase> cases = {
        {"typing inside a run splits it", {{6, 11, kBold}}, 8, 8, "XY", {}, {{6, 8, kBold}, {10, 13, kBold}}},
        {"typing at a run's start moves it", {{6, 11, kBold}}, 6, 6, "XY", {}, {{8, 13, kBold}}},
        {"typing at a run's end does not extend it", {{6, 11, kBold}}, 11, 11, "XY", {}, {{6, 11, kBold}}},
        {"typing before a run shifts it", {{6, 11, kBold}}, 0, 0, "XY", {}, {{8, 13, kBold}}},
        {"deleting across runs keeps both outer pieces",
         {{0, 5, kBold}, {6, 11, kItalic}},
         3,
         8,
         "",
         {},
         {{0, 3, kBold}, {3, 6, kItalic}}},
        {"deleting a range holding a whole run removes it", {{6, 11, kBold}}, 5, 12, "", {}, {}},
        {"deleting plain text between equal runs joins them",
         {{0, 5, kBold}, {6, 11, kBold}},
         5,
         6,
         "",
         {},
         {{0, 10, kBold}}},
        {"replacing a selection inside a run drops the replaced part",
         {{6, 11, kBold}},
         7,
         9,
         "ZZZ",
         {},
         {{6, 7, kBold}, {10, 12, kBold}}},
        {"replacing the middle keeps the runs of the common start and end",
         {{0, 5, kBold}, {6, 11, kItalic}, {12, 17, kRed}},
         0,
         17,
         "Hello cruel world",
         {},
         {{0, 5, kBold}, {12, 17, kRed}}},
        {"typed text gets the typing format as a run of its own beside an equal run",
         {{6, 11, kBold}},
         11,
         11,
         "XY",
         kBold,
         {{6, 11, kBold}, {11, 13, kBold}}},
        {"typing format inside a run",
         {{6, 11, kBold}},
         8,
         8,
         "XY",
         kItalic,
         {{6, 8, kBold}, {8, 10, kItalic}, {10, 13, kBold}}},
        {"typing format over a replaced selection",
         {{0, 5, kBold}},
         2,
         4,
         "Z",
         kRed,
         {{0, 2, kBold}, {2, 3, kRed}, {3, 4, kBold}}},
        {"a deletion adds no typing run", {{6, 11, kBold}}, 7, 9, "", kItalic, {{6, 9, kBold}}},
        {"an empty typing format adds no run", {}, 0, 0, "XY", VviewTextFormat{}, {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        VviewRichTextController controller(QStringLiteral("Hello brave world"));
        for (const VviewFormatRun& run : c.before)
            formatRange(controller, run.start, run.end, run.format);
        ASSERT_EQ(controller.runs(), c.before);
        controller.setTypingFormat(c.typing);
        edit(controller, c.start, c.end, c.insert);
        EXPECT_EQ(controller.runs(), c.after);
        EXPECT_EQ(controller.lastText(), controller.text());

        // The text field's way: the same edit in place with its stretch given.
        VviewRichTextController inPlace(QStringLiteral("Hello brave world"));
        for (const VviewFormatRun& run : c.before)
            formatRange(inPlace, run.start, run.end, run.format);
        inPlace.setTypingFormat(c.typing);
        const quint64 revision = inPlace.textRevision();
        inPlace.replaceText(c.start, c.end, c.insert,
                            VviewTextSelection::collapsed(c.start + int(c.insert.size())));
        EXPECT_EQ(inPlace.value(), controller.value());
        EXPECT_EQ(inPlace.runs(), c.after);
        // The change it notes leads back to the text before it.
        EXPECT_EQ(inPlace.textRevision(), revision + 1);
        const VviewTextChange& change = inPlace.lastTextChange();
        QString before = inPlace.text();
        before.replace(change.range.start, change.range.newEnd - change.range.start, change.removed);
        EXPECT_EQ(before, QStringLiteral("Hello brave world"));
    }
}

TEST(VviewRichTextControllerTest, SelectionChangesAndEqualValuesLeaveRunsAlone) {
    VviewRichTextController controller(QStringLiteral("Hello brave world"));
    formatRange(controller, 6, 11, kBold);
    controller.setTypingFormat(kItalic);
    QSignalSpy spy(&controller, &VviewRichTextController::changed);

    controller.setSelection({2, 9});
    controller.setSelection(VviewTextSelection::collapsed(4));
    EXPECT_EQ(spy.count(), 2);
    controller.setValue(controller.value());  // unchanged: no notification
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(controller.runs(), (Runs{{6, 11, kBold}}));
}

TEST(VviewRichTextControllerTest, ReceiversOfChangedSeeRebasedRuns) {
    VviewRichTextController controller(QStringLiteral("Hello brave world"));
    formatRange(controller, 6, 11, kBold);
    Runs seen;
    QObject::connect(&controller, &VviewRichTextController::changed, [&] { seen = controller.runs(); });
    edit(controller, 0, 0, QStringLiteral(">> "));
    EXPECT_EQ(seen, (Runs{{9, 14, kBold}}));
}

// Offsets count UTF-16 code units; a run never starts or ends inside a surrogate pair.
TEST(VviewRichTextControllerTest, SurrogatePairs) {
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600
    const QString beam = QString::fromUtf8("\xF0\x9F\x98\x81");  // U+1F601, same high surrogate
    ASSERT_EQ(grin.size(), 2);

    VviewRichTextController controller(QStringLiteral("a") + grin + QStringLiteral("b"));
    formatRange(controller, 1, 3, kBold);
    edit(controller, 0, 0, grin);  // one character, two code units, before the run
    EXPECT_EQ(controller.runs(), (Runs{{3, 5, kBold}}));
    edit(controller, 5, 5, QStringLiteral("x"));  // after the run's last code unit
    EXPECT_EQ(controller.runs(), (Runs{{3, 5, kBold}}));

    // Swapping the emoji for one that differs only in its low half replaces the whole
    // character: the old run goes and the typed run covers both halves.
    controller.setTypingFormat(kItalic);
    edit(controller, 3, 5, beam);
    EXPECT_EQ(controller.runs(), (Runs{{3, 5, kItalic}}));

    // Likewise for one that shares only the low half (U+1F201): no half-formatted character.
    controller.setTypingFormat(std::nullopt);
    edit(controller, 3, 5, QString::fromUtf8("\xF0\x9F\x88\x81"));
    EXPECT_EQ(controller.runs(), Runs{});
}

TEST(VviewRichTextControllerTest, FormatAtTakesTheFirstCoveringRun) {
    VviewRichTextController controller(QStringLiteral("Hello brave world"));
    formatRange(controller, 0, 5, kBold);
    formatRange(controller, 6, 11, kItalic);
    const QList<std::pair<int, VviewTextFormat>> cases = {
        {-1, {}}, {0, kBold}, {4, kBold}, {5, {}}, {6, kItalic}, {10, kItalic}, {11, {}}, {17, {}}, {40, {}},
    };
    for (const auto& [offset, expected] : cases)
        EXPECT_EQ(controller.formatAt(offset), expected) << "offset " << offset;
}

TEST(VviewRichTextControllerTest, ApplyToSelectionNeedsASelectedText) {
    struct Case {
        const char* name;
        QString text;
        VviewTextSelection selection;
        bool applied;
        Runs after;
    };
    const QList<Case> cases = {
        {"collapsed", "Hello", VviewTextSelection::collapsed(2), false, {}},
        {"no selection", "Hello", {}, false, {}},
        {"one end negative", "Hello", {-1, 3}, false, {}},
        {"empty text", "", {0, 3}, false, {}},
        {"beyond the text is clamped", "Hello", {2, 100}, true, {{2, 5, kBold}}},
        {"wholly beyond the text", "Hello", {7, 9}, false, {}},
        {"backwards selection", "Hello", {4, 1}, true, {{1, 4, kBold}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VviewRichTextController controller(c.text);
        controller.setSelection(c.selection);
        QSignalSpy spy(&controller, &VviewRichTextController::changed);
        EXPECT_EQ(controller.applyToSelection([](const VviewTextFormat& f) { return f.copyWith(kBold); }),
                  c.applied);
        EXPECT_EQ(controller.runs(), c.after);
        EXPECT_EQ(spy.count(), c.applied ? 1 : 0);
    }
}

TEST(VviewRichTextControllerTest, ApplyToSelectionRecutsAndJoins) {
    VviewRichTextController controller(QStringLiteral("Hello brave world"));
    formatRange(controller, 0, 17, kBold);

    // Clearing the middle keeps the format on both sides.
    controller.setSelection({6, 11});
    ASSERT_TRUE(controller.applyToSelection([](const VviewTextFormat&) { return VviewTextFormat{}; }));
    EXPECT_EQ(controller.runs(), (Runs{{0, 6, kBold}, {11, 17, kBold}}));

    // A background command swaps one background for the other.
    controller.setSelection({0, 3});
    const auto textBackground = [](const VviewTextFormat& f) {
        return f.withoutBackground().copyWith({.backgroundColor = kYellow});
    };
    const auto blockBackground = [](const VviewTextFormat& f) {
        return f.withoutBackground().copyWith({.blockBackgroundColor = kYellow});
    };
    ASSERT_TRUE(controller.applyToSelection(textBackground));
    ASSERT_TRUE(controller.applyToSelection(blockBackground));
    const VviewTextFormat boldBlock{.fontWeight = QFont::Bold, .blockBackgroundColor = kYellow};
    EXPECT_EQ(controller.runs(), (Runs{{0, 3, boldBlock}, {3, 6, kBold}, {11, 17, kBold}}));
    EXPECT_EQ(controller.blockBackgroundRuns(), (Runs{{0, 3, boldBlock}}));

    // Typed runs stay apart from an equal neighbour until the next format command.
    controller.setTypingFormat(kBold);
    edit(controller, 17, 17, QStringLiteral("!!"));
    EXPECT_EQ(controller.runs().size(), 4);
    controller.setSelection({0, 1});
    ASSERT_TRUE(controller.applyToSelection([](const VviewTextFormat& f) { return f; }));
    EXPECT_EQ(controller.runs(), (Runs{{0, 3, boldBlock}, {3, 6, kBold}, {11, 19, kBold}}));
}

TEST(VviewRichTextControllerTest, MaterializeDefaultsFreezesTheTextAttributesOnly) {
    const VviewTextFormat defaults{.fontSize = 20,
                                   .fontFamily = QStringLiteral("Segoe UI"),
                                   .textColor = 0xFF000000,
                                   .fontWeight = QFont::Normal,
                                   .fontStyle = VviewFontStyle::Normal,
                                   .backgroundColor = kYellow,
                                   .blockBackgroundColor = kYellow};
    const VviewTextFormat plain = defaults.withoutBackground();

    VviewRichTextController empty;
    empty.materializeDefaults(defaults);
    EXPECT_EQ(empty.runs(), Runs{});

    VviewRichTextController controller(QStringLiteral("Hello brave world"));
    formatRange(controller, 0, 5, kBold.copyWith(kRed));
    // Differs from its neighbour only in holding the default size: the two join once frozen.
    formatRange(controller, 5, 6, kBold.copyWith(kRed).copyWith({.fontSize = 20}));
    formatRange(controller, 12, 17, {.backgroundColor = 0xFF00FF00});
    ASSERT_EQ(controller.runs().size(), 3);
    QSignalSpy spy(&controller, &VviewRichTextController::changed);

    controller.materializeDefaults(defaults);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(controller.runs(),
              (Runs{{0, 6, plain.copyWith({.textColor = 0xFFFF0000, .fontWeight = QFont::Bold})},
                    {6, 12, plain},
                    {12, 17, plain.copyWith({.backgroundColor = 0xFF00FF00})}}));
}

TEST(VviewTextFormatTest, ValueSemantics) {
    const VviewTextFormat boldRed = kBold.copyWith(kRed);
    EXPECT_EQ(boldRed, (VviewTextFormat{.textColor = 0xFFFF0000, .fontWeight = QFont::Bold}));
    EXPECT_EQ(boldRed.copyWith({}), boldRed);  // nothing given: nothing cleared
    EXPECT_EQ(boldRed.copyWith({.fontWeight = QFont::Light}).fontWeight, QFont::Light);
    EXPECT_TRUE(VviewTextFormat{}.isEmpty());
    EXPECT_FALSE(VviewTextFormat{.fontStyle = VviewFontStyle::Normal}.isEmpty());  // present, if default

    const VviewTextFormat both{.fontSize = 13.5, .backgroundColor = kYellow, .blockBackgroundColor = kYellow};
    EXPECT_EQ(both.withoutBackground(), VviewTextFormat{.fontSize = 13.5});

    // The same colour in another attribute is another format, also to the hash.
    const VviewTextFormat glyph{.backgroundColor = kYellow};
    const VviewTextFormat block{.blockBackgroundColor = kYellow};
    EXPECT_NE(glyph, block);
    EXPECT_NE(qHash(glyph), qHash(block));
    EXPECT_EQ(qHash(kBold.copyWith(kRed)), qHash(kRed.copyWith(kBold)));
    EXPECT_EQ((QSet<VviewTextFormat>{kBold, kRed, kBold.copyWith({})}.size()), 2);
}

TEST(VviewRichTextControllerTest, MisspelledMarks) {
    VviewRichTextController controller(QStringLiteral("Helo wrld"));
    formatRange(controller, 0, 4, kBold);
    const VviewTextValue value = controller.value();
    QSignalSpy spy(&controller, &VviewRichTextController::changed);

    controller.markMisspelledRanges({{0, 4}, {-1, 2}, {3, 3}, {7, 5}, {5, 10}, {5, 9}});
    EXPECT_EQ(controller.misspelledRanges(), (QList<TextRange>{{0, 4}, {5, 9}}));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(controller.value(), value);
    EXPECT_EQ(controller.runs(), (Runs{{0, 4, kBold}}));

    const QList<std::pair<TextRange, bool>> probes = {
        {{4, 5}, false}, {{3, 4}, true}, {{0, 9}, true}, {{9, 9}, false}, {{8, 9}, true}};
    for (const auto& [range, expected] : probes)
        EXPECT_EQ(controller.isMisspelled(range), expected) << range.start << ".." << range.end;

    // Marks follow their words through edits; a marked word the edit touches loses its mark.
    edit(controller, 0, 0, QStringLiteral("  "));
    EXPECT_EQ(controller.misspelledRanges(), (QList<TextRange>{{2, 6}, {7, 11}}));
    edit(controller, 8, 9, QStringLiteral("x"));
    EXPECT_EQ(controller.misspelledRanges(), (QList<TextRange>{{2, 6}}));
    edit(controller, 6, 6, QStringLiteral("!"));
    EXPECT_EQ(controller.misspelledRanges(), (QList<TextRange>{{2, 6}}));
}

TEST(VviewRichTextControllerTest, TextSpan) {
    const VviewBaseTextStyle base{
        .fontSize = 20, .fontFamily = QStringLiteral("Segoe UI"), .color = 0xFF000000};

    VviewRichTextController empty;
    const VviewTextSpan none = empty.buildTextSpan(base);
    EXPECT_TRUE(none.children.isEmpty());
    EXPECT_EQ(none.style, base.charFormat());

    VviewRichTextController controller(QStringLiteral("Hello world"));
    formatRange(controller, 0, 5,
                {.fontSize = 13.5,
                 .textColor = 0xFFFF0000,
                 .fontWeight = QFont::Bold,
                 .fontStyle = VviewFontStyle::Italic,
                 .backgroundColor = kYellow});
    formatRange(controller, 6, 11, {.blockBackgroundColor = kYellow});
    controller.markMisspelledRanges({{3, 8}});  // crosses the end of the first run
    const VviewTextSpan span = controller.buildTextSpan(base);

    struct Expected {
        int start;
        int end;
        QString text;
        bool styled;
        bool wavy;
    };
    const QList<Expected> expected = {
        {0, 3, "Hel", true, false}, {3, 5, "lo", true, true},     {5, 6, " ", false, true},
        {6, 8, "wo", false, true},  {8, 11, "rld", false, false},
    };
    ASSERT_EQ(span.children.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const VviewTextSegment& segment = span.children[i];
        EXPECT_EQ(segment.start, expected[i].start);
        EXPECT_EQ(segment.end, expected[i].end);
        EXPECT_EQ(segment.text, expected[i].text);
        const QTextCharFormat& f = segment.format;
        EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Segoe UI"});
        EXPECT_EQ(f.fontPointSize(), expected[i].styled ? 13.5 * 0.75 : 15.0);
        EXPECT_EQ(f.foreground().color().rgba(), expected[i].styled ? 0xFFFF0000 : 0xFF000000);
        EXPECT_EQ(f.fontWeight(), expected[i].styled ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(f.fontItalic(), expected[i].styled);
        // Only the glyph background shows here; block backgrounds are the painter's.
        EXPECT_EQ(f.hasProperty(QTextFormat::BackgroundBrush), expected[i].styled);
        if (expected[i].styled) {
            EXPECT_EQ(f.background().color().rgba(), kYellow);
        }
        EXPECT_EQ(f.underlineStyle(),
                  expected[i].wavy ? QTextCharFormat::WaveUnderline : QTextCharFormat::NoUnderline);
        if (expected[i].wavy) {
            EXPECT_EQ(f.underlineColor().rgba(), VviewRichTextController::kMisspellingUnderlineColour);
        }
    }

    // A block that starts inside a segment takes the cut pieces, relative to itself.
    const QList<QTextLayout::FormatRange> ranges = span.formatRanges(4, 3);
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(std::make_pair(ranges[0].start, ranges[0].length), std::make_pair(0, 1));
    EXPECT_EQ(std::make_pair(ranges[1].start, ranges[1].length), std::make_pair(1, 1));
    EXPECT_EQ(std::make_pair(ranges[2].start, ranges[2].length), std::make_pair(2, 1));
    EXPECT_EQ(ranges[0].format, span.children[1].format);
}

// --- block background bars ---

const VviewBaseTextStyle kBase{.fontSize = 20};
const double kPitch = 20 * 1.55;

VviewFormatRun blockRun(int start, int end, QRgb colour = kYellow) {
    return {start, end, {.blockBackgroundColor = colour}};
}

QList<double> barTops(const QList<VDraftBlockBackgroundPainter::Bar>& bars) {
    QList<double> tops;
    for (const auto& bar : bars)
        tops.append(bar.rect.top());
    return tops;
}

TEST(VDraftBlockBackgroundPainterTest, OneFullWidthBarPerTouchedLine) {
    const QString text = QStringLiteral("first line\nsecond\n\nfourth");
    // A run over part of the second line only, and one ending on the empty third line's feed.
    const VDraftBlockBackgroundPainter painter(text, {blockRun(12, 14), blockRun(17, 19, 0xFF00FF00)}, kBase,
                                               Qt::LeftToRight, 1.0, 0);
    const auto bars = painter.bars({400, 300});
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0],
              (VDraftBlockBackgroundPainter::Bar{QRectF(18, 17.5 + kPitch, 364, kPitch + 1), kYellow}));
    EXPECT_EQ(barTops(bars.mid(1)), (QList<double>{17.5 + kPitch, 17.5 + 2 * kPitch}));
    EXPECT_EQ(bars[1].color, 0xFF00FF00u);

    // Nothing to draw without room for a line, without text or without runs.
    EXPECT_TRUE(painter.bars({36, 300}).isEmpty());
    EXPECT_FALSE(painter.bars({37, 300}).isEmpty());
    EXPECT_TRUE(VDraftBlockBackgroundPainter({}, {blockRun(0, 1)}, kBase, Qt::LeftToRight, 1, 0)
                    .bars({400, 300})
                    .isEmpty());
    EXPECT_TRUE(
        VDraftBlockBackgroundPainter(text, {}, kBase, Qt::LeftToRight, 1, 0).bars({400, 300}).isEmpty());
}

TEST(VDraftBlockBackgroundPainterTest, WrappedRunPaintsEachLineOnce) {
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("word ");
    const VDraftBlockBackgroundPainter painter(text, {blockRun(0, int(text.size()))}, kBase, Qt::LeftToRight,
                                               1.0, 0);
    const QList<double> tops = barTops(painter.bars({150, 2000}));
    ASSERT_GT(tops.size(), 2);
    for (qsizetype i = 0; i < tops.size(); ++i)
        EXPECT_DOUBLE_EQ(tops[i], 17.5 + double(i) * kPitch);

    // Scrolled: lines wholly above or below the canvas are skipped.
    const VDraftBlockBackgroundPainter scrolled(text, {blockRun(0, int(text.size()))}, kBase, Qt::LeftToRight,
                                                1.0, 2 * kPitch + 20);
    const QList<double> visible = barTops(scrolled.bars({150, 2 * kPitch}));
    ASSERT_FALSE(visible.isEmpty());
    EXPECT_LT(visible.size(), tops.size());
    for (double top : visible)
        EXPECT_TRUE(top + kPitch + 1 >= 0 && top <= 2 * kPitch) << top;
}

TEST(VDraftBlockBackgroundPainterTest, PaintsClippedBarsAndRepaintsOnChange) {
    const QString text = QStringLiteral("a\nb");
    const VDraftBlockBackgroundPainter painter(text, {blockRun(0, 1)}, kBase, Qt::LeftToRight, 1.0, 0);
    QImage image(100, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        painter.paint(&p, QSizeF(100, 30));
    }
    EXPECT_EQ(image.pixel(50, 25), kYellow);      // beyond the glyph, across the width
    EXPECT_EQ(image.pixel(10, 25), 0xFFFFFFFFu);  // the padding stays clear
    EXPECT_EQ(image.pixel(90, 25), 0xFFFFFFFFu);

    const auto with = [&](auto change) {
        QString t = text;
        QList<VviewFormatRun> runs{blockRun(0, 1)};
        VviewBaseTextStyle style = kBase;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        double scale = 1.0;
        double scroll = 0;
        change(t, runs, style, direction, scale, scroll);
        return VDraftBlockBackgroundPainter(t, runs, style, direction, scale, scroll);
    };
    EXPECT_FALSE(with([](auto&...) {}).shouldRepaint(painter));
    EXPECT_TRUE(with([](QString& t, auto&...) { t += "c"; }).shouldRepaint(painter));
    EXPECT_TRUE(
        with([](QString&, QList<VviewFormatRun>& r, auto&...) { r[0].end = 2; }).shouldRepaint(painter));
    EXPECT_TRUE(with([](QString&, auto&, VviewBaseTextStyle& s, auto&...) {
                    s.fontSize = 21;
                }).shouldRepaint(painter));
    EXPECT_TRUE(with([](QString&, auto&, auto&, Qt::LayoutDirection& d, auto&...) {
                    d = Qt::RightToLeft;
                }).shouldRepaint(painter));
    EXPECT_TRUE(with([](QString&, auto&, auto&, auto&, double& scale, double&) {
                    scale = 1.5;
                }).shouldRepaint(painter));
    EXPECT_TRUE(with([](QString&, auto&, auto&, auto&, double&, double& scroll) {
                    scroll = 4;
                }).shouldRepaint(painter));
}

}  // namespace
