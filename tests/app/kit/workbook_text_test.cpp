#include "app/kit/workbook_text.h"

#include <gtest/gtest.h>

using namespace vexa::app;
using vexa::office::CellValue;

TEST(WorkbookText, YesValues) {
    for (const char* yes : {"yes", " TRUE ", "1", "Y", "Yes"})
        EXPECT_TRUE(isYesValue(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"", "no", "0", "false", "yes please", "t"})
        EXPECT_FALSE(isYesValue(QString::fromLatin1(no))) << no;
}

TEST(WorkbookText, HeadingMapsByRule) {
    const WorkbookRow headings{CellValue::text(QStringLiteral(" Name ")), CellValue(),
                               CellValue::text(QStringLiteral("Name")), CellValue::integer(7)};
    const WorkbookRow row{CellValue::text(QStringLiteral("a")), CellValue(), CellValue::text(QStringLiteral("b"))};

    auto exactFirst = HeadingMap::fromRow(headings, HeadingMap::Match::Exact, HeadingMap::Duplicates::FirstWins);
    EXPECT_EQ(exactFirst.text(row, QStringLiteral("Name")), QStringLiteral("b"));
    EXPECT_EQ(exactFirst.text(row, QStringLiteral(" Name ")), QStringLiteral("a"));
    EXPECT_EQ(exactFirst.column(QStringLiteral("7")), 3);
    EXPECT_EQ(exactFirst.text(row, QStringLiteral("7")), QString()) << "row too short reads as empty";

    auto trimmedFirst = HeadingMap::fromRow(headings, HeadingMap::Match::Trimmed, HeadingMap::Duplicates::FirstWins);
    auto trimmedLast = HeadingMap::fromRow(headings, HeadingMap::Match::Trimmed, HeadingMap::Duplicates::LastWins);
    EXPECT_EQ(trimmedFirst.text(row, QStringLiteral("Name")), QStringLiteral("a"));
    EXPECT_EQ(trimmedLast.text(row, QStringLiteral("Name")), QStringLiteral("b"));
    EXPECT_FALSE(trimmedLast.contains(QStringLiteral("Missing")));
}
