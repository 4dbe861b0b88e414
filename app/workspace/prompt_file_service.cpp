#include "app/workspace/prompt_file_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/kit/workbook_text.h"
#include "office/workbook_content.h"
#include "office/xlsx_workbook.h"
#include "platform/shared_file_write.h"

#include <QFileInfo>

#include <stdexcept>

namespace vexa::app {

namespace {

const QString kPromptsSheet = QStringLiteral("Prompts");

void throwUnlessSaved(bool saved) {
    if (!saved)
        throw FileSystemError(QStringLiteral("The setting could not be saved to %1.")
                                  .arg(AppPreferences::instance().filePath()));
}

}  // namespace

QList<PromptTemplate> PromptFileService::standardPrompts() {
    return {
        {QStringLiteral("Describe an Image"),
         QStringLiteral("Explain the information shown in an attached image."),
         QStringLiteral(
             "Attached is an image. Please describe the information shown in the image and explain its "
             "important details clearly.")},
        {QStringLiteral("Analysis"), QString(),
         QStringLiteral(
             "Analyze the attached information. Identify the main findings, supporting evidence, risks, "
             "limitations, and practical implications.")},
        {QStringLiteral("Improve Writing"), QString(),
         QStringLiteral(
             "Improve the following writing for clarity, organization, grammar, and professional tone "
             "while preserving its original meaning.")},
        {QStringLiteral("Compare Options"), QString(),
         QStringLiteral("Compare the following options using consistent criteria. Explain advantages, "
                        "disadvantages, tradeoffs, risks, and your recommendation.")},
        {QStringLiteral("Create Action Plan"), QString(),
         QStringLiteral("Create a practical action plan with priorities, responsible parties, dependencies, "
                        "milestones, and clear next steps.")},
        {QStringLiteral("Request Summary"), QString(),
         QStringLiteral(
             "Please summarize the current AI chat session using clear headings and bullet points. "
             "Include main conclusions, supporting reasons, important facts and numbers, "
             "recommendations and action items, and questions requiring follow-up.")},
    };
}

QString PromptFileService::ensureStandardFile() {
    const QString file = m_home.managedFile(kStandardFileName, {kLegacyStandardFileName});
    if (QFileInfo(file).isFile())
        return file;

    office::Workbook workbook = office::Workbook::create();
    office::Sheet& sheet = workbook.createSheet(kPromptsSheet);
    workbook.deleteSheet(QStringLiteral("Sheet1"));
    sheet.appendRow({CellValue::text(QStringLiteral("Prompt Name")),
                     CellValue::text(QStringLiteral("Description (Optional)")),
                     CellValue::text(QStringLiteral("Prompt Text"))});
    for (const PromptTemplate& prompt : standardPrompts())
        sheet.appendRow({CellValue::text(prompt.name), CellValue::text(prompt.description),
                         CellValue::text(prompt.text)});
    const QByteArray bytes =
        encodedWorkbook<ServiceError>(workbook, QStringLiteral("Could not create the standard prompt file."));
    // In one rename under the file's lock, and only when no other window made it meanwhile: an
    // interrupted write must not leave a torn workbook, which later calls would return as the
    // standard file without looking at it.
    platform::SharedFile shared(file, office::kMaxPackageSize);
    const platform::SharedFileResult result = platform::writeWholeSharedFile(shared, bytes, true);
    if (!result.ok())
        throw FileSystemError(result.message);
    return file;
}

QString PromptFileService::key(const QString& projectPath, int slot) {
    return QStringLiteral("promptFile.%1.%2").arg(projectPath.toLower()).arg(slot);
}

QList<std::optional<QString>> PromptFileService::paths(const QString& projectPath) const {
    const platform::PreferenceStore& store = AppPreferences::instance();
    QList<std::optional<QString>> result;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const QString stored = store.getString(key(projectPath, slot)).value_or(QString()).trimmed();
        result.append(stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));
    }
    return result;
}

void PromptFileService::setPath(const QString& projectPath, int slot, const std::optional<QString>& path) {
    if (slot < 1 || slot > kSlotCount)
        throw std::out_of_range("prompt-file slot must be 1 to 4");
    platform::PreferenceStore& store = AppPreferences::instance();
    const QString trimmed = path.value_or(QString()).trimmed();
    throwUnlessSaved(trimmed.isEmpty() ? store.remove(key(projectPath, slot))
                                       : store.setString(key(projectPath, slot), trimmed));
}

QList<PromptTemplate> PromptFileService::read(const QString& path) const {
    if (!QFileInfo(path).isFile())
        throw StateError(QStringLiteral("Prompt file was not found: ") + path);

    const office::Workbook workbook =
        office::workbookFromContent(platform::SharedFile(path, office::kMaxPackageSize).read(), path);
    const office::Sheet* sheet = workbook.sheet(kPromptsSheet);
    if (!sheet && workbook.sheetCount() > 0)
        sheet = workbook.sheetAt(0);
    if (!sheet)
        return {};

    QList<PromptTemplate> prompts;
    const QList<WorkbookRow> rows = sheet->rows();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const WorkbookRow& row = rows.at(r);
        PromptTemplate prompt{cellText(row, 0).trimmed(), cellText(row, 1).trimmed(),
                              cellText(row, 2).trimmed()};
        if (!prompt.name.isEmpty() && !prompt.text.isEmpty())
            prompts.append(prompt);
    }
    return prompts;
}

}  // namespace vexa::app
