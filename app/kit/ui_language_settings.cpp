#include "app/kit/ui_language_settings.h"

#include "app/kit/app_language.h"
#include "app/kit/ui_settings_file.h"

namespace vexa::app {

namespace {
const QString& fileName() {
    static const QString name = QStringLiteral("ui_language.dat");
    return name;
}
}  // namespace

QString UiLanguageSettings::filePath() { return ui_settings_file::path(fileName()); }

std::optional<QString> UiLanguageSettings::read() {
    std::optional<QString> text = ui_settings_file::readTrimmedText(fileName());
    if (!text || !AppLanguage::isLanguageName(*text))
        return std::nullopt;
    return text;
}

void UiLanguageSettings::write(const QString& language) {
    if (!AppLanguage::isLanguageName(language))
        return;
    ui_settings_file::replaceContent(fileName(), language.toUtf8());
}

}  // namespace vexa::app
