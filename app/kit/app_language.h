#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>
#include <utility>

namespace vexa::app {

// The seven UI languages by the names shown to the user and stored everywhere
// (preference store, ui_language.dat), in menu order: "English", "简体中文", "繁體中文",
// "Español", "हिन्दी", "العربية", "اردو".
const QStringList& appLanguageNames();

// Translation and language facts for the UI. Every screen gets the current language
// name from the app state and passes it here. Names compare exactly: any other text,
// an empty one included, behaves as English and left to right.
class AppLanguage {
public:
    // True when `language` is exactly one of appLanguageNames().
    static bool isLanguageName(const QString& language);

    // The text for `language`. Note the argument order: Traditional Chinese comes before
    // Simplified Chinese. A given text is returned as it is, even when empty. For Hindi,
    // Arabic and Urdu a text that is not given falls back to the built-in table (looked up
    // by the exact English text), then to the English text.
    static QString t(const QString& language, const QString& english, const QString& traditionalChinese,
                     const QString& simplifiedChinese, const QString& spanish,
                     const std::optional<QString>& hindi = std::nullopt,
                     const std::optional<QString>& arabic = std::nullopt,
                     const std::optional<QString>& urdu = std::nullopt);

    // True only for "العربية" and "اردو".
    static bool isRtl(const QString& language);
    static Qt::LayoutDirection textDirection(const QString& language);

    // The locale handed to the spell checker: "en-US", "zh-CN", "zh-TW", "es-ES", "hi-IN",
    // "ar-SA", "ur-PK"; "en-US" for any other text.
    static QString spellingLocale(const QString& language);

    // The built-in table for "हिन्दी", "العربية" or "اردو" as (English text, translation)
    // pairs in table order; empty for every other language.
    static QList<std::pair<QString, QString>> builtInTranslations(const QString& language);
};

}  // namespace vexa::app
