#pragma once

#include <QString>

namespace vexa::platform {

// The per-user folders the product reads and writes, as native paths. Apart from the
// private temporary fallback, nothing here creates a folder: that is the caller's job.
class StandardFolders {
public:
    // The user's Documents folder (XDG user dirs; normally ~/Documents).
    static QString documents();
    // Local application data: XDG_DATA_HOME, by default ~/.local/share.
    static QString localAppData();
    // Roaming application data: XDG_CONFIG_HOME, by default ~/.config.
    static QString roamingAppData();
    // The temporary folder (TMPDIR, else /tmp).
    static QString temp();

    // An existing folder for per-user working files: <localAppData>/<subfolder>, created
    // when missing. When local application data is unset, not absolute, or the folder
    // cannot be created or written, falls back to privateTempFolder(subfolder).
    // Empty only when neither can be had.
    static QString localAppDataOrTempFallback(const QString& subfolder = QStringLiteral("VexaAI"));

    // A folder under temp() that only this user can enter: <temp>/<name>-<uid>, created
    // with mode 0700. An existing one is used only if it is a real directory (not a
    // symlink), owned by this user and exactly 0700; otherwise, since someone else may
    // have planted it, a fresh folder <temp>/<name>-<uid>-XXXXXX is made with mkdtemp.
    // Empty when no folder could be created.
    static QString privateTempFolder(const QString& name);
};

} // namespace vexa::platform
