#pragma once

#include "app/workspace/prompt_template.h"
#include "app/workspace/vexa_home_service.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// The four prompt-file slots of each project (paths of prompt workbooks, kept in the
// preference store) and the project's standard prompt workbook `PromptGeneral.xlsx`.
class PromptFileService {
public:
    static constexpr int kSlotCount = 4;
    static inline const QString kStandardFileName = QStringLiteral("PromptGeneral.xlsx");
    static inline const QString kLegacyStandardFileName = QStringLiteral("VexaAI_Standard_Prompts.xlsx");

    PromptFileService() = default;

    // The current project's PromptGeneral.xlsx, created with the six standard prompts when
    // missing (an older copy in the project folder is moved in first). An existing file is
    // returned unread and unchanged. Throws StateError without a project, ServiceError
    // "Could not create the standard prompt file." when the workbook cannot be encoded, and
    // FileSystemError when it cannot be written.
    QString ensureStandardFile();

    // Slots 1 to 4 of the project, in order: the stored path, or none when the slot is empty.
    // `projectPath` as the callers hold it (trimmed); its case does not matter.
    QList<std::optional<QString>> paths(const QString& projectPath) const;
    // Stores the trimmed path in slot 1..4, or empties the slot when the path is none or
    // blank. Throws std::out_of_range for another slot number, FileSystemError when the
    // preference store cannot be written.
    void setPath(const QString& projectPath, int slot, const std::optional<QString>& path);

    // The prompts of a workbook in row order: sheet "Prompts" (else the first sheet), row 1
    // being headings; rows without a name or a text are left out. Throws StateError
    // "Prompt file was not found: <path>" when there is no file, and office::WorkbookError
    // (the reader's own message) when the file is not a readable workbook.
    QList<PromptTemplate> read(const QString& path) const;

    // The standard prompts that a new PromptGeneral.xlsx holds, in order.
    static QList<PromptTemplate> standardPrompts();

private:
    static QString key(const QString& projectPath, int slot);

    VexaHomeService m_home;
};

}  // namespace vexa::app
