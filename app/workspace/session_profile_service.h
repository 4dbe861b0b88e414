#pragma once

#include <QString>
#include <QStringList>

namespace vexa::app {

// The assistant-name profiles: one small text file per name in
// <Documents>/VexaAI/Profiles, independent of the project. Keeps no state.
// File-system failures are thrown as FileSystemError.
class SessionProfileService {
public:
    // The name as a file name: characters Windows forbids become "-", trimmed, "Vexa"
    // when nothing is left, cut to 50 characters.
    static QString cleanName(const QString& name);
    // Writes the profile file of the clean name unless it already exists.
    void save(const QString& name);
    // Names of all profile files, "Vexa" always among them, sorted without regard to case.
    QStringList names();

private:
    static QString profileFolder();
};

}  // namespace vexa::app
