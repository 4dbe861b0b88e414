#include "app/ui/font_names.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

using namespace vexa::app;

namespace {

// A family the desktop draws as itself, and one it lacks ("Segoe UI" on this desktop).
TEST(FontNames, ChoicesNameTheFamilyThatIsReallyDrawn) {
    QString installed;
    for (const QString& family : QFontDatabase::families())
        if (!family.contains(u'[') && QFontInfo(QFont(family)).family() == family) {
            installed = family;
            break;
        }
    ASSERT_FALSE(installed.isEmpty());
    if (QFontDatabase::hasFamily(QStringLiteral("Segoe UI")))
        GTEST_SKIP() << "this desktop has Segoe UI";

    const QString standIn = drawnFontFamily(QStringLiteral("Segoe UI"));
    EXPECT_FALSE(standIn.isEmpty());
    EXPECT_NE(standIn, QStringLiteral("Segoe UI"));
    EXPECT_FALSE(standIn.contains(u'[')) << "no foundry";
    const struct {
        QString family;
        QString drawn;
        QString label;
    } cases[] = {
        {installed, installed, installed},
        {QStringLiteral("Segoe UI"), standIn, QStringLiteral("Segoe UI (") + standIn + u')'},
        {QString(), QFontInfo(QFont()).family().section(QStringLiteral(" ["), 0, 0), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drawnFontFamily(c.family), c.drawn) << c.family.toStdString();
        if (!c.label.isEmpty()) {
            EXPECT_EQ(fontChoiceLabel(c.family), c.label) << c.family.toStdString();
        }
    }
}

}  // namespace
