#include "tests/office/office_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vexa::office;

TEST(CellValue, TextOfEachKind) {
    struct Case {
        CellValue value;
        const char* text;
    };
    const Case cases[] = {
        {CellValue::empty(), ""},
        {CellValue::text(QStringLiteral(" a b ")), " a b "},
        {CellValue::integer(12), "12"},
        {CellValue::integer(-7), "-7"},
        {CellValue::integer(std::numeric_limits<qint64>::max()), "9223372036854775807"},
        {CellValue::number(12.0), "12"},
        {CellValue::number(-0.0), "0"},
        {CellValue::number(1e15), "1000000000000000"},
        {CellValue::number(1e20), "100000000000000000000"},
        {CellValue::number(0.1), "0.1"},
        {CellValue::number(2.5), "2.5"},
        {CellValue::number(1.0 / 3.0), "0.3333333333333333"},
        {CellValue::number(0.1 + 0.2), "0.30000000000000004"},
        {CellValue::number(1e-7), "1e-07"},
        {CellValue::boolean(true), "TRUE"},
        {CellValue::boolean(false), "FALSE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.toText(), QString::fromUtf8(c.text)) << c.text;
}

TEST(CellValue, ShortestTextReadsBackToTheSameDouble) {
    for (double v : {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308, -2.2250738585072014e-308})
        EXPECT_EQ(CellValue::number(v).toText().toDouble(), v);
}

TEST(CellValue, KindsIntegersAndEquality) {
    EXPECT_TRUE(CellValue::text(QString()).isEmpty()) << "empty text is an empty cell";
    EXPECT_EQ(CellValue::integer(42).kind(), CellValue::Kind::Number);
    EXPECT_TRUE(CellValue::number(42.0).isInteger());
    EXPECT_FALSE(CellValue::number(42.5).isInteger());
    EXPECT_FALSE(CellValue::number(1e300).isInteger());
    EXPECT_EQ(CellValue::number(42.0), CellValue::integer(42));

    bool ok = false;
    EXPECT_EQ(CellValue::integer(qint64(1) << 60).toInteger(&ok), qint64(1) << 60);
    EXPECT_TRUE(ok);
    EXPECT_EQ(CellValue::text(QStringLiteral(" 17 ")).toInteger(&ok), 17);
    EXPECT_TRUE(ok);
    EXPECT_EQ(CellValue::number(2.75).toInteger(&ok), 2);
    EXPECT_FALSE(ok);
    CellValue::text(QStringLiteral("abc")).toInteger(&ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(CellValue::text(QStringLiteral("1")), CellValue::integer(1));
}

// A cell keeps its text and its number in the same room: copying, moving and assigning any kind
// over any other must leave exactly the value given.
TEST(CellValue, EveryKindCopiesMovesAndAssignsOverEveryOther) {
    const QList<CellValue> values = {
        CellValue(), CellValue::text(QStringLiteral("some text long enough to be allocated")),
        CellValue::integer(-42), CellValue::number(2.5), CellValue::boolean(true)};
    for (const CellValue& from : values) {
        for (const CellValue& over : values) {
            SCOPED_TRACE(from.toText().toStdString() + " over " + over.toText().toStdString());
            CellValue copied = over;
            copied = from;
            EXPECT_EQ(copied, from);
            EXPECT_EQ(copied.toText(), from.toText());
            CellValue source = from;
            CellValue moved = over;
            moved = std::move(source);
            EXPECT_EQ(moved, from);
            CellValue constructed(std::move(moved));
            EXPECT_EQ(constructed, from);
            copied = copied;  // assigning a cell to itself keeps it
            EXPECT_EQ(copied, from);
        }
    }
}
