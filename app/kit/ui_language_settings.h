#pragma once

#include <QString>

#include <optional>

namespace vexa::app {

// The UI language shared by all window processes through `ui_language.dat`: one of the
// seven language names (appLanguageNames()), UTF-8, no line break.
class UiLanguageSettings {
public:
    // Path of ui_language.dat (the folder is created when missing).
    static QString filePath();

    // The stored name when the trimmed file text is exactly one of the seven names;
    // otherwise (missing, unreadable, invalid UTF-8, other case, unknown) no value.
    static std::optional<QString> read();

    // Stores `language` when it is exactly one of the seven names; any other text is
    // ignored and leaves the file as it was. Failures are swallowed.
    static void write(const QString& language);
};

}  // namespace vexa::app
