#pragma once

#include "app/workspace/project_guide_document_service.h"
#include "platform/clock.h"

#include <QString>

#include <optional>

namespace vexa::app {

// The file work shared by the first project and every project switch.

// The notice for what ensuring the project guide did; empty when it changed nothing.
QString projectGuideNotice(const ProjectGuideEnsureResult& result);

// The look that a project's Settings.xlsx records.
struct ProjectLook {
    QString appearance;
    QString assistantName;
    double fontScale = 1.0;
};

// The file work of creating the first project, after VexaHomeService::createProject made the
// folder: stores the assistant's name, makes the folder the current project with its
// structure, ensures the guide, writes Settings.xlsx, the provider and Bridge workbooks and
// the assistant's profile. Returns the notice to show once the home shell is up (empty for
// none). Throws what the services throw; the project stays created and current.
QString prepareFirstProject(const QString& projectPath, const QString& projectName, const ProjectLook& look,
                            platform::Clock& clock = platform::SystemClock::instance());

// The notice that prepareProjectActivation gives when a project's files could not be made;
// the error text follows it.
inline const QString kProjectActivationWarningPrefix =
    QStringLiteral("VexaAI project initialization warning: ");

// The work after switching to an existing project: the guide, the structure, the provider
// and Bridge workbooks (an older Bridge.xlsx at the project root is moved in) and
// Settings.xlsx with `look`. Never throws. Returns the notice to show: what was moved,
// created or repaired; or, when something could not be made, the warning with the error's
// text (also written to the debug log), so the user learns that the project is incomplete.
QString prepareProjectActivation(const QString& projectPath, const ProjectLook& look,
                                 platform::Clock& clock = platform::SystemClock::instance());

// What a window's start found for the saved project: why its files could not be made, or the notice
// of what was moved, created or repaired (empty for none).
struct SavedProjectPreparation {
    std::optional<QString> failure;
    QString notice;
};

// The file work of a window's start: the saved project's folder, its provider and Bridge workbooks
// (an older Bridge.xlsx at the project root is moved in) and its guide. Never throws.
SavedProjectPreparation prepareSavedProject(const std::optional<QString>& projectPath,
                                            platform::Clock& clock = platform::SystemClock::instance());

// The file the queue orders a project's preparation by: its provider workbook, so a provider window
// recorded for the project is written after the workbook is made or repaired.
QString projectPreparationFile(const QString& projectPath);

}  // namespace vexa::app
