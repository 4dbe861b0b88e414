#pragma once

#include "app/kit/worker_task.h"
#include "app/providers/ai_provider.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vexa::app {

// The window memory of one provider: where its chat was last found. Keys are the
// AiProviderStore::kMemory* constants; a value that was never stored is empty text.
using ProviderWindowMemory = QMap<QString, QString>;
// The memory of every provider, in the order the Memory sheet holds it.
using ProviderMemoryList = QList<std::pair<QString, ProviderWindowMemory>>;

// The project's provider workbook VexaAI/AI_Providers.xlsx: the providers, who receives
// Send to AI, the last used provider and each provider's remembered browser window.
// Nothing is kept in memory but the window memory a worker has not written yet (recordMemory) and
// the last reading of the Memory sheet, used again only while the file is as it was read: every
// other call reads the workbook again and every change rewrites it whole, under the workbook's
// lock (platform/shared_file.h: each change is the facility's read, merge and replace). An activation or a
// selection made while another window holds the lock past the bound is kept beside the workbook
// and written once it is free (the facility tells the user). A change is refused with a
// FileSystemError in the user's words when something sits where the lock goes; a window recorded
// on a worker is then kept by this process (platform/shared_file.h: keepSharedFileChange) and written
// with the next activation or selection, and the shared files' notices say so once
// (takeSharedFileNotices). A workbook whose providers cannot be read (damaged, a renamed "Provider"
// heading) is never written: a change is refused with kNotWrittenMessage. A rewrite that would lose what
// the user wrote in a readable workbook (a column or sheet of their own) keeps their copy beside it
// first, and the shared files' notices say where. Without a project the readers give the defaults and
// the writers do nothing.
class AiProviderStore {
public:
    static inline const QString kFileName = QStringLiteral("AI_Providers.xlsx");
    static inline const QString kProvidersSheet = QStringLiteral("Providers");
    static inline const QString kMemorySheet = QStringLiteral("Memory");
    static inline const QString kSpecialAiName = QStringLiteral("Special AI");
    static inline const QString kEncodeFailedMessage =
        QStringLiteral("Excel could not create AI_Providers.xlsx.");
    static inline const QString kUnreadableMessage =
        QStringLiteral("AI_Providers.xlsx could not be read; it was left unchanged.");
    static inline const QString kNotWrittenMessage =
        QStringLiteral("AI_Providers.xlsx could not be read, so this change was not saved; the file was left "
                       "unchanged. Repair or replace it to save changes again.");

    // Preference keys.
    static inline const QString kSpecialAiSelectedKey = QStringLiteral("vexaAiSpecialAiSelected");
    static inline const QString kDefaultAppliedKey =
        QStringLiteral("aiSelectionAllBuiltInsDefaultApplied02021");
    static inline const QString kLegacyCustomKey = QStringLiteral("customAiProviders");

    // Keys of ProviderWindowMemory.
    static inline const QString kMemoryBrowser = QStringLiteral("browser");
    static inline const QString kMemoryTitle = QStringLiteral("title");
    static inline const QString kMemoryUpdated = QStringLiteral("updated");
    static inline const QString kMemorySuccessCount = QStringLiteral("successCount");
    static inline const QString kMemoryAutomationId = QStringLiteral("automationId");
    static inline const QString kMemoryWindowHandle = QStringLiteral("windowHandle");
    static inline const QString kMemoryTabIndex = QStringLiteral("tabIndex");

    // The clock gives the "updated" time of the window memory.
    explicit AiProviderStore(platform::Clock& clock = platform::SystemClock::instance());
    AiProviderStore(VexaHomeService home, platform::Clock& clock);

    // The providers of the workbook in row order (creating the workbook first when the
    // project has none). Without a project: the built-in providers followed by the legacy
    // custom providers. Throws FileSystemError kUnreadableMessage when the workbook cannot be
    // read, and what creating the workbook throws (ServiceError kEncodeFailedMessage,
    // FileSystemError).
    QList<AiProvider> readAll();
    // Creates the workbook when missing; else runs the one-time repair of a ChatGPT-only
    // selection. Nothing without a project.
    void ensureWorkbook();

    // The selection in workbook order, then "Special AI" when that is selected too.
    QStringList readSelectedProviderNames();
    // Keeps the names of listed providers (in the given order) as the selection and
    // stores whether "Special AI" is among the names.
    void setSelectedProviderNames(const QStringList& names);

    std::optional<QString> readLastProviderName();
    // Only a listed provider (exact name) can become the last used one.
    void setLastProviderName(const QString& name);

    // The memory stored under exactly `name`.
    std::optional<ProviderWindowMemory> readMemory(const QString& name);
    // The same without reading the workbook on the calling thread: the Memory sheet kept for the file
    // as it is now, or, when another window changed the file since, the one kept before while the file
    // is read again on its queue for the next activation.
    std::optional<ProviderWindowMemory> rememberedWindow(const QString& name);
    // Reads the Memory sheet on the workbook's queue when the file changed since it was last read.
    void readMemoryAhead();
    // Records a successful activation: counts it and remembers where the chat was found, written on the
    // calling thread (file work: a job of the queue, a tool, a test); what keeps it from the file is thrown.
    void recordMemory(const QString& name, const QString& automationId, const QString& browser,
                      const QString& tabIndex, const QString& title, const QString& windowHandle);
    // The same as a window records it: written in the workbook's queue, after the changes queued before
    // it, and the caller does not wait. The memory read from this process shows the window at once (its
    // count when the write lands); a write that fails is kept for the next one and told once.
    void queueMemory(const QString& name, const QString& automationId, const QString& browser,
                     const QString& tabIndex, const QString& title, const QString& windowHandle);

    // Every provider's memory in sheet order; empty without a readable Memory sheet.
    ProviderMemoryList readAllMemory();
    // The legacy custom providers of the preference store (read only).
    static QList<AiProvider> readLegacyCustom();
    // ChatGPT, Gemini and Claude.
    static QStringList defaultBuiltInSelection();
    // The workbook file, or none without a project. A copy left in the project folder is
    // moved into the managed folder first.
    std::optional<QString> file();
    // The workbook's file-work queue: its work waits behind this window's other work on it. Empty
    // without a project or when its folder cannot be had (the work then says why).
    QString fileKey();

private:
    VexaHomeService m_home;
    platform::Clock* m_clock;
};

}  // namespace vexa::app
