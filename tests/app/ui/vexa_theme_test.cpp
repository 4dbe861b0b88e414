#include "app/ui/vexa_theme.h"

#include "tests/support/contrast.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

using namespace vexa::app;

namespace {

QColor argb(quint32 v) { return QColor::fromRgba(v); }

struct ThemeCase {
    const char* appearance;
    bool dark;
    quint32 background, surface, seed, filled, filledDisabled, divider;
};

}  // namespace

TEST(VexaTheme, BaseColoursPerAppearance) {
    const ThemeCase cases[] = {
        {"White", false, 0xFFF8FAF8, 0xFFFFFFFF, 0xFF176B50, 0xFF176B50, 0xFF5F6864, 0xFFCBD4CF},
        {"Black", true, 0xFF0F1113, 0xFF191C1F, 0xFF92D6BC, 0xFF176B50, 0xFF39413E, 0x3DFFFFFF},
        {"Deep Green", true, 0xFF010B08, 0xFF03140F, 0xFF2FAE7E, 0xFF176B50, 0xFF39413E, 0x3DFFFFFF},
        {"Deep Blue", true, 0xFF020B18, 0xFF061426, 0xFF1976C9, 0xFF0D5A9E, 0xFF39413E, 0x3DFFFFFF},
    };
    for (const ThemeCase& c : cases) {
        SCOPED_TRACE(c.appearance);
        const VexaTheme t = vexaThemeFor(QString::fromUtf8(c.appearance));
        EXPECT_EQ(t.dark, c.dark);
        EXPECT_EQ(t.background, argb(c.background));
        EXPECT_EQ(t.scheme.surface, argb(c.surface));
        EXPECT_EQ(t.inputFill, argb(c.surface)) << "inputs are filled with the surface colour";
        EXPECT_EQ(t.cardColor, argb(c.surface));
        EXPECT_EQ(t.appBarBackground, argb(c.surface));
        EXPECT_EQ(t.focusedBorder, argb(c.seed));
        EXPECT_EQ(t.filledButtonBackground, argb(c.filled));
        EXPECT_EQ(t.filledButtonForeground, QColor(Qt::white));
        EXPECT_EQ(t.filledButtonDisabledBackground, argb(c.filledDisabled));
        EXPECT_EQ(t.filledButtonDisabledForeground, argb(0xB3FFFFFF));
        EXPECT_EQ(t.divider, argb(c.divider));
        EXPECT_EQ(t.cardOutline, argb(c.divider));
        EXPECT_EQ(t.textColor, c.dark ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(t.disabledColor, c.dark ? argb(0x8AFFFFFF) : QColor(Qt::black));
        EXPECT_EQ(t.fontFamily, c.dark ? QString() : QStringLiteral("Segoe UI"));
        EXPECT_EQ(t.fontWeight, 400);
        EXPECT_EQ(t.palette().color(QPalette::Window), argb(c.background));
        EXPECT_EQ(t.palette().color(QPalette::WindowText), t.textColor);
    }
}

TEST(VexaTheme, SchemeOverridesOnTopOfTheSeedScheme) {
    const VexaTheme green = vexaThemeFor(QStringLiteral("Deep Green"));
    EXPECT_EQ(green.scheme.primary, argb(0xFF16845F));
    EXPECT_EQ(green.scheme.primaryContainer, argb(0xFF06291E));
    EXPECT_EQ(green.scheme.secondaryContainer, argb(0xFF052319));
    EXPECT_EQ(green.scheme.tertiaryContainer, argb(0xFF06271D));
    EXPECT_EQ(green.scheme.surfaceContainerHighest, argb(0xFF051E16));
    EXPECT_EQ(green.filledButtonBackground, argb(0xFF176B50)) << "filled buttons keep the green of White";

    const VexaTheme blue = vexaThemeFor(QStringLiteral("Deep Blue"));
    EXPECT_EQ(blue.scheme.primary, argb(0xFF1568AE));
    EXPECT_EQ(blue.scheme.primaryContainer, argb(0xFF0A3155));
    EXPECT_EQ(blue.scheme.secondaryContainer, argb(0xFF082A49));
    EXPECT_EQ(blue.scheme.tertiaryContainer, argb(0xFF0A304F));
    EXPECT_EQ(blue.scheme.surfaceContainerHighest, argb(0xFF092541));

    for (const char* dark : {"Black", "Deep Green", "Deep Blue"}) {
        SCOPED_TRACE(dark);
        const VexaColorScheme s = vexaThemeFor(QString::fromUtf8(dark)).scheme;
        for (const QColor& on : {s.onSurface, s.onSurfaceVariant, s.onPrimary, s.onPrimaryContainer,
                                 s.onSecondary, s.onSecondaryContainer, s.onTertiary, s.onTertiaryContainer})
            EXPECT_EQ(on, QColor(Qt::white));
    }
    // Black keeps the generated scheme: a light (tone 80) primary of the seed's hue.
    const QColor blackPrimary = vexaThemeFor(QStringLiteral("Black")).scheme.primary;
    EXPECT_GT(blackPrimary.lightnessF(), 0.6);
    EXPECT_NEAR(blackPrimary.hslHueF() * 360.0, argb(0xFF92D6BC).hslHueF() * 360.0, 12.0);
    const VexaColorScheme light = vexaThemeFor(QStringLiteral("White")).scheme;
    for (const QColor& on : {light.onSurface, light.onSurfaceVariant, light.onPrimaryContainer,
                             light.onSecondaryContainer, light.onTertiaryContainer})
        EXPECT_EQ(on, QColor(Qt::black));
    EXPECT_EQ(light.onPrimary, QColor(Qt::white)) << "generated: tone 100 on a tone-40 primary";
    // A tone-40 primary keeps the seed's green hue.
    EXPECT_LT(light.primary.lightnessF(), 0.5);
    EXPECT_NEAR(light.primary.hslHueF() * 360.0, argb(0xFF176B50).hslHueF() * 360.0, 12.0);
    EXPECT_EQ(vexaThemeFor(QStringLiteral("Black")).scheme.primaryContainer,
              vexaThemeFor(QStringLiteral("Black")).scheme.primaryContainer)
        << "pure";
}

// A selected row or a checked toggle: its text on the primary colour reads in every appearance.
TEST(VexaTheme, TextOnTheSelectionColourIsReadableInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        const VexaTheme theme = vexaThemeFor(appearance);
        EXPECT_GE(vexa::test::contrastRatio(theme.selectedText, theme.scheme.primary), vexa::test::kReadableText)
            << appearance.toStdString();
        EXPECT_EQ(theme.palette().color(QPalette::HighlightedText), theme.selectedText) << appearance.toStdString();
    }
    // Where white reads on the primary, selections keep it.
    for (const char* appearance : {"White", "Deep Green", "Deep Blue"})
        EXPECT_EQ(vexaThemeFor(QString::fromLatin1(appearance)).selectedText, QColor(Qt::white)) << appearance;
}

TEST(VexaTheme, UnknownNamesGetTheDefaultDarkTheme) {
    for (const char* name : {"white", "", "Purple"}) {
        SCOPED_TRACE(name);
        const VexaTheme t = vexaThemeFor(QString::fromUtf8(name));
        EXPECT_TRUE(t.dark);
        EXPECT_EQ(t.background, argb(0xFF0F1113));
    }
}

TEST(VexaTheme, AppliedThemeReachesDescendantsAndScalesFonts) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* inner = new QWidget(&root);
    auto* field = new QLineEdit(inner);
    layout->addWidget(inner);
    EXPECT_EQ(vexaThemeOf(field).appearance, QStringLiteral("Black")) << "no theme applied yet";

    const VexaTheme white = vexaThemeFor(QStringLiteral("White"));
    applyVexaTheme(&root, white);
    EXPECT_EQ(vexaThemeOf(field).appearance, QStringLiteral("White"));
    EXPECT_EQ(field->palette().color(QPalette::Base), argb(0xFFFFFFFF));
    EXPECT_EQ(inner->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_TRUE(root.styleSheet().contains(QStringLiteral("border-radius: 6px")));

    // Switching to a dark theme reaches the descendants' palettes too (screens paint from them).
    root.show();
    QCoreApplication::processEvents();
    inner->hide();  // a page kept alive out of sight must follow too once shown
    applyVexaTheme(&root, vexaThemeFor(QStringLiteral("Deep Blue")));
    inner->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(inner->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(inner->palette().color(QPalette::Window), argb(0xFF020B18));
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(inner->palette().color(QPalette::Highlight), argb(0xFF1568AE));

    QFont base;
    base.setPointSizeF(10.0);
    base.setBold(true);
    const QFont scaled = white.font(base, 1.2);
    EXPECT_DOUBLE_EQ(scaled.pointSizeF(), 12.0);
    EXPECT_EQ(scaled.weight(), QFont::Normal);
    EXPECT_EQ(scaled.families().value(0), QStringLiteral("Segoe UI"));
}
