#include "app/ui/material_icons.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QWidget>
#include <QtMath>

#include <utility>

namespace vexa::app {

namespace {

Q_LOGGING_CATEGORY(lcIcons, "vexa.icons")

constexpr qreal kLoadPixelSize = 24;

// The font at `pixelSize` without falling back to other fonts: a glyph it lacks stays missing.
QRawFont rawFontFor(const QString& family, qreal pixelSize) {
    QFont font(family);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setStyleStrategy(QFont::NoFontMerging);
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0)
        return {};
    return raw;
}

// The glyph's outline in a `size` square: the font's em box centred in it.
std::optional<QPainterPath> glyphPath(const QRawFont& font, char16_t codePoint, int size) {
    QRawFont raw = font;
    raw.setPixelSize(size);
    const QChar character(codePoint);
    if (!raw.isValid() || !raw.supportsCharacter(character))
        return std::nullopt;
    const QList<quint32> indexes = raw.glyphIndexesForString(QString(character));
    if (indexes.size() != 1 || indexes.first() == 0)
        return std::nullopt;
    QPainterPath path = raw.pathForGlyph(indexes.first());
    if (path.isEmpty())
        return std::nullopt;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
    const qreal advance = advances.isEmpty() ? size : advances.first().x();
    const qreal height = raw.ascent() + raw.descent();
    path.translate((size - advance) / 2, (size - height) / 2 + raw.ascent());
    return path;
}

}  // namespace

QString MaterialIcons::defaultFontPath() {
    return QStringLiteral(
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

QString MaterialIcons::defaultFamily() { return QStringLiteral("Material Icons"); }

MaterialIcons::MaterialIcons(QString fontPath, QString family)
    : m_fontPath(std::move(fontPath)), m_family(std::move(family)) {}

MaterialIcons& MaterialIcons::shared() {
    static MaterialIcons icons;
    return icons;
}

std::optional<MaterialIcons::Glyph> MaterialIcons::glyphFor(const QString& name) {
    static const QHash<QString, Glyph> glyphs = {
        {QStringLiteral("chat_bubble"), {0xe0ca, 0xe0cb}},
        {QStringLiteral("settings"), {0xe8b8, std::nullopt}},
        {QStringLiteral("forum"), {0xe0bf, std::nullopt}},
        {QStringLiteral("folder"), {0xe2c7, std::nullopt}},
        {QStringLiteral("explore"), {0xe87a, std::nullopt}},
        {QStringLiteral("handyman"), {0xf10b, std::nullopt}},
        {QStringLiteral("help"), {0xe887, 0xe8fd}},
        {QStringLiteral("terminal"), {0xeb8e, std::nullopt}},
        {QStringLiteral("desktop_windows"), {0xe30c, std::nullopt}},
        {QStringLiteral("visibility"), {0xe8f4, std::nullopt}},
        {QStringLiteral("edit"), {0xe3c9, std::nullopt}},
        {QStringLiteral("keyboard_alt"), {0xf028, std::nullopt}},
        {QStringLiteral("content_cut"), {0xe14e, std::nullopt}},
        {QStringLiteral("palette"), {0xe40a, std::nullopt}},
        {QStringLiteral("lightbulb"), {0xe0f0, 0xe90f}},
        {QStringLiteral("keyboard"), {0xe312, std::nullopt}},
        {QStringLiteral("chevron_right"), {0xe5cc, std::nullopt}},
        {QStringLiteral("more_horiz"), {0xe5d3, std::nullopt}},
        {QStringLiteral("open_in_new"), {0xe89e, std::nullopt}},
        {QStringLiteral("open_in_full"), {0xf1ce, std::nullopt}},
        {QStringLiteral("close_fullscreen"), {0xf1cf, std::nullopt}},
        {QStringLiteral("smart_toy"), {0xf06c, std::nullopt}},
        {QStringLiteral("public"), {0xe80b, std::nullopt}},
        {QStringLiteral("language"), {0xe894, std::nullopt}},
        {QStringLiteral("error"), {0xe000, 0xe001}},
        {QStringLiteral("close"), {0xe5cd, std::nullopt}},
        {QStringLiteral("arrow_back"), {0xe5c4, std::nullopt}},
        {QStringLiteral("arrow_upward"), {0xe5d8, std::nullopt}},
        {QStringLiteral("vertical_align_top"), {0xe25a, std::nullopt}},
        {QStringLiteral("waving_hand"), {0xe766, std::nullopt}},
        {QStringLiteral("rocket_launch"), {0xeb9b, std::nullopt}},
        {QStringLiteral("chat"), {0xe0b7, std::nullopt}},
        {QStringLiteral("share"), {0xe80d, std::nullopt}},
        {QStringLiteral("edit_note"), {0xe745, std::nullopt}},
        {QStringLiteral("draw"), {0xe746, std::nullopt}},
        {QStringLiteral("save"), {0xe161, std::nullopt}},
        {QStringLiteral("build"), {0xe869, std::nullopt}},
        {QStringLiteral("content_paste"), {0xe14f, std::nullopt}},
        {QStringLiteral("undo"), {0xe166, std::nullopt}},
        {QStringLiteral("redo"), {0xe15a, std::nullopt}},
        {QStringLiteral("image"), {0xe3f4, std::nullopt}},
        {QStringLiteral("check_circle"), {0xe86c, 0xe92d}},
        {QStringLiteral("shield"), {0xe9e0, std::nullopt}},
        {QStringLiteral("grid_view"), {0xe9b0, std::nullopt}},
        {QStringLiteral("crop"), {0xe3be, std::nullopt}},
        {QStringLiteral("brush"), {0xe3ae, std::nullopt}},
        {QStringLiteral("info"), {0xe88e, 0xe88f}},
        {QStringLiteral("show_chart"), {0xe6e1, std::nullopt}},
        {QStringLiteral("add"), {0xe145, std::nullopt}},
        {QStringLiteral("table_chart"), {0xe265, std::nullopt}},
        {QStringLiteral("alarm"), {0xe855, std::nullopt}},
        {QStringLiteral("schedule"), {0xe8b5, std::nullopt}},
        {QStringLiteral("account_circle"), {0xe853, std::nullopt}},
        {QStringLiteral("calendar_today"), {0xe935, std::nullopt}},
        {QStringLiteral("line_weight"), {0xe91a, std::nullopt}},
        {QStringLiteral("fit_screen"), {0xea10, std::nullopt}},
        {QStringLiteral("cleaning_services"), {0xf0ff, std::nullopt}},
        {QStringLiteral("history"), {0xe889, std::nullopt}},
        {QStringLiteral("north_east"), {0xf1e1, std::nullopt}},
        {QStringLiteral("category"), {0xe574, std::nullopt}},
        {QStringLiteral("text_fields"), {0xe262, std::nullopt}},
        {QStringLiteral("font_download"), {0xe167, std::nullopt}},
        {QStringLiteral("delete"), {0xe872, std::nullopt}},
        {QStringLiteral("delete_outline"), {0xe92e, std::nullopt}},
        {QStringLiteral("folder_open"), {0xe2c8, std::nullopt}},
        {QStringLiteral("insert_drive_file"), {0xe24d, std::nullopt}},
        {QStringLiteral("description"), {0xe873, std::nullopt}},
        {QStringLiteral("content_copy"), {0xe14d, std::nullopt}},
        {QStringLiteral("event"), {0xe878, std::nullopt}},
        {QStringLiteral("access_time"), {0xe192, std::nullopt}},
    };
    auto it = glyphs.constFind(name);
    if (it == glyphs.constEnd()) {
        // A button or mark asking for it would be left blank: said, so that a test meeting it fails.
        if (!name.isEmpty())
            qCWarning(lcIcons) << "No Material icon is named" << name;
        return std::nullopt;
    }
    return it.value();
}

const QRawFont& MaterialIcons::font() const {
    if (!m_loadTried) {
        m_loadTried = true;
        // Fonts need the GUI application.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // Read straight from the file rather than added to the application's font database:
            // adding a font resets the database and its caches for every widget of the process.
            QFile file(m_fontPath);
            if (file.open(QIODevice::ReadOnly))
                m_font = QRawFont(file.readAll(), kLoadPixelSize);
            if (!m_font.isValid())
                m_font = rawFontFor(m_family, kLoadPixelSize);
        }
    }
    return m_font;
}

bool MaterialIcons::available() const { return font().isValid(); }

bool MaterialIcons::hasIcon(const QString& name) const {
    const std::optional<Glyph> glyph = glyphFor(name);
    return glyph && available() && glyphPath(font(), glyph->filled, 24).has_value();
}

QPixmap MaterialIcons::pixmap(const QString& name, int size, const QColor& color, Form form,
                              qreal devicePixelRatio) const {
    const std::optional<Glyph> glyph = glyphFor(name);
    if (!glyph || size <= 0 || devicePixelRatio <= 0 || !available())
        return {};
    const bool ownOutline = form == Form::outline && glyph->outline.has_value();
    const char16_t codePoint = ownOutline ? *glyph->outline : glyph->filled;
    // Drawn at device pixels so that the outline is as sharp as the font allows.
    const int devicePixels = qCeil(size * devicePixelRatio);
    const std::optional<QPainterPath> path = glyphPath(font(), codePoint, devicePixels);
    if (!path)
        return {};

    QPixmap pixmap(devicePixels, devicePixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (form == Form::outline && !ownOutline) {
        // A thin pen around the filled shape, so every outline icon reads as one.
        QPen pen(color, qMax(1.0, devicePixels / 16.0));
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(*path, pen);
    } else {
        painter.fillPath(*path, color);
    }
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon MaterialIcons::icon(const QString& name, int size, const QColor& color, Form form) const {
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(name)
                            .arg(size)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(form == Form::outline ? 1 : 0);
    if (auto it = m_icons.constFind(key); it != m_icons.constEnd())
        return it.value();
    QIcon result;
    QList<qreal> ratios{1.0, 2.0};
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        app && !ratios.contains(app->devicePixelRatio()))
        ratios.append(app->devicePixelRatio());
    for (qreal ratio : ratios) {
        const QPixmap drawn = pixmap(name, size, color, form, ratio);
        if (drawn.isNull())
            return {};
        result.addPixmap(drawn);
    }
    m_icons.insert(key, result);
    return result;
}

QIcon materialIconOr(const QWidget* widget, const QString& names, int size, const QColor& color,
                     std::optional<QStyle::StandardPixmap> fallback) {
    for (const QString& candidate : names.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QIcon icon = MaterialIcons::shared().icon(candidate, size, color);
        if (!icon.isNull())
            return icon;
    }
    return fallback && widget ? widget->style()->standardIcon(*fallback) : QIcon();
}

}  // namespace vexa::app
