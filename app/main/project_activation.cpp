#include "app/main/project_activation.h"

#include "app/kit/app_preferences.h"
#include "app/kit/preference_keys.h"
#include "app/kit/service_error.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/session_profile_service.h"
#include "app/workspace/vexa_home_service.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>

#include <functional>
#include <optional>

namespace vexa::app {

namespace {

const QString kManagedFolder = QStringLiteral("VexaAI");

QString managedFile(const QString& projectPath, const QString& name) {
    return VexaHomeService::join(VexaHomeService::join(projectPath, kManagedFolder), name);
}

// What happened to the project's Bridge workbook and guide, in the order the user reads it.
QString preparedNotice(bool moved, bool created, const ProjectGuideEnsureResult& guide) {
    QStringList parts;
    if (moved)
        parts << QStringLiteral("Existing Bridge.xlsx was moved into the project VexaAI folder.");
    else if (created)
        parts << QStringLiteral("Bridge.xlsx was created for this project.");
    if (guide.action != ProjectGuideAction::unchanged)
        parts << projectGuideNotice(guide);
    return parts.join(u' ');
}

}  // namespace

QString projectPreparationFile(const QString& projectPath) {
    return managedFile(projectPath, AiProviderStore::kFileName);
}

QString projectGuideNotice(const ProjectGuideEnsureResult& result) {
    switch (result.action) {
    case ProjectGuideAction::unchanged:
        return {};
    case ProjectGuideAction::created:
        return QStringLiteral("VexaAI Project Guide.docx was created in the project directory.");
    case ProjectGuideAction::repaired:
        return QStringLiteral("VexaAI Project Guide.docx") +
               QStringLiteral(" was repaired. The unreadable original was preserved as ") +
               result.backupPath.value_or(QString()) + QStringLiteral(".");
    }
    return {};
}

QString prepareFirstProject(const QString& projectPath, const QString& projectName, const ProjectLook& look,
                            platform::Clock& clock) {
    AppPreferences::instance().setString(preference_keys::kAssistantName, look.assistantName);
    VexaHomeService home(clock);
    home.setHomePath(projectPath, projectName, true);
    const ProjectGuideEnsureResult guide = ProjectGuideDocumentService(clock).ensure(projectPath);
    home.writeSettings(look.appearance, look.assistantName, look.fontScale);
    AiProviderStore(VexaHomeService(clock), clock).ensureWorkbook();
    ExcelRepository(clock).ensureWorkbook();
    SessionProfileService().save(look.assistantName);
    return projectGuideNotice(guide);
}

QString prepareProjectActivation(const QString& projectPath, const ProjectLook& look,
                                 platform::Clock& clock) {
    std::optional<QString> failure;
    bool moved = false;
    bool created = false;
    ProjectGuideEnsureResult guide;
    try {
        if (!QFileInfo::exists(managedFile(projectPath, ExcelRepository::kFileName))) {
            moved = QFileInfo::exists(VexaHomeService::join(projectPath, ExcelRepository::kFileName));
            created = !moved;
        }
        guide = ProjectGuideDocumentService(clock).ensure(projectPath);

        // Each preparation runs even when another fails, so the project gets as much as can
        // be made; the first failure is the one reported.
        VexaHomeService home(clock);
        const auto attempt = [&failure](const std::function<void()>& step) {
            try {
                step();
            } catch (const std::exception& error) {
                if (!failure)
                    failure = serviceErrorText(error);
            }
        };
        attempt([&] { home.ensureProjectStructure(projectPath); });
        attempt([&] { AiProviderStore(VexaHomeService(clock), clock).ensureWorkbook(); });
        attempt([&] { ExcelRepository(clock).ensureWorkbook(); });
        if (!failure)
            home.writeSettings(look.appearance, look.assistantName, look.fontScale);
    } catch (const std::exception& error) {
        failure = serviceErrorText(error);
    }

    if (failure) {
        const QString warning = kProjectActivationWarningPrefix + *failure;
        qWarning().noquote() << warning;
        return warning;
    }
    return preparedNotice(moved, created, guide);
}

SavedProjectPreparation prepareSavedProject(const std::optional<QString>& projectPath,
                                            platform::Clock& clock) {
    SavedProjectPreparation prepared;
    try {
        VexaHomeService(clock).ensureSavedHomeExists();
        if (projectPath) {
            // Looked at before anything is written, to tell the user what happened.
            const bool managedExists =
                QFileInfo::exists(managedFile(*projectPath, ExcelRepository::kFileName));
            const bool rootExists =
                QFileInfo::exists(VexaHomeService::join(*projectPath, ExcelRepository::kFileName));
            AiProviderStore(VexaHomeService(clock), clock).ensureWorkbook();
            ExcelRepository(clock).ensureWorkbook();
            const ProjectGuideEnsureResult guide = ProjectGuideDocumentService(clock).ensure(*projectPath);
            prepared.notice =
                preparedNotice(!managedExists && rootExists, !managedExists && !rootExists, guide);
        }
    } catch (const std::exception& error) {
        prepared.failure = serviceErrorText(error);
        prepared.notice.clear();
    }
    return prepared;
}

}  // namespace vexa::app
