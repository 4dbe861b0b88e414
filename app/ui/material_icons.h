#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRawFont>
#include <QString>
#include <QStyle>

#include <optional>

namespace vexa::app {

// Icons drawn from the Material Icons font ("Material Icons", Debian package
// fonts-material-design-icons-iconfont). Glyphs are named as in the font's own style sheet
// ("chat_bubble", "settings", "handyman" ...). Without the font every icon is null so that
// callers keep their text-only look instead of showing a missing-glyph box.
// GUI thread only, like the pixmaps it draws.
class MaterialIcons {
public:
    // Filled: the glyph as it is. Outline: the font's outline glyph where it has one, else the
    // filled glyph's shape stroked with a thin pen.
    enum class Form { filled, outline };

    static QString defaultFontPath();  // where the Debian package installs the font
    static QString defaultFamily();    // "Material Icons"

    // The font is loaded once, on first use: from `fontPath`, or, when that file cannot be
    // loaded, as `family` through the system's font configuration.
    explicit MaterialIcons(QString fontPath = defaultFontPath(), QString family = defaultFamily());
    MaterialIcons(const MaterialIcons&) = delete;
    MaterialIcons& operator=(const MaterialIcons&) = delete;

    // The set over the installed font, shared by every screen of the process.
    static MaterialIcons& shared();

    // Whether the font could be loaded.
    bool available() const;
    // Whether `name` is a known glyph that the loaded font can draw.
    bool hasIcon(const QString& name) const;

    // `name` drawn in `color` into a square `size` device-independent pixels wide, at the
    // device pixel ratio `devicePixelRatio`. Null when the font or the glyph is missing.
    QPixmap pixmap(const QString& name, int size, const QColor& color, Form form = Form::filled,
                   qreal devicePixelRatio = 1.0) const;
    // The same as an icon holding the 1x and 2x pixmaps (and the application's ratio when it
    // is another one). Null when the font or the glyph is missing.
    QIcon icon(const QString& name, int size, const QColor& color, Form form = Form::filled) const;

private:
    struct Glyph {
        char16_t filled;
        std::optional<char16_t> outline;  // the font's own outline glyph, if it has one
    };
    static std::optional<Glyph> glyphFor(const QString& name);
    const QRawFont& font() const;  // not valid: no font

    QString m_fontPath;
    QString m_family;
    mutable bool m_loadTried = false;
    mutable QRawFont m_font;
    mutable QHash<QString, QIcon> m_icons;
};

// The first of `names` ("|"-separated, best first) that the shared set can draw, else the
// widget style's `fallback` (or a null icon).
QIcon materialIconOr(const QWidget* widget, const QString& names, int size, const QColor& color,
                     std::optional<QStyle::StandardPixmap> fallback = std::nullopt);

}  // namespace vexa::app
