#include "app/kit/ui_font_settings.h"

#include "app/kit/ui_settings_file.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace vexa::app {

namespace {

const QString& fileName() {
    static const QString name = QStringLiteral("ui_font_scale.dat");
    return name;
}

// Plain decimal text only: no "inf"/"nan", hex, group separators or locale digits.
bool isDecimalNumber(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\z"));
    return pattern.match(text).hasMatch();
}

}  // namespace

QString UiFontSettings::filePath() { return ui_settings_file::path(fileName()); }

std::optional<double> UiFontSettings::read() {
    const std::optional<QString> text = ui_settings_file::readTrimmedText(fileName());
    if (!text || !isDecimalNumber(*text))
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < minimumScale || value > maximumScale)
        return std::nullopt;
    return value;
}

void UiFontSettings::write(double scale) {
    if (!std::isfinite(scale))
        return;
    ui_settings_file::replaceContent(fileName(), formatScale(scale).toUtf8());
}

QString UiFontSettings::formatScale(double scale) {
    QString text = QString::number(scale, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(scale) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace vexa::app
