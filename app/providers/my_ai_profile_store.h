#pragma once

#include "app/providers/my_ai_profile.h"
#include "app/workspace/vexa_home_service.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vexa::app {

// The four My AI workspaces of the project, kept in <project>/My_AI.xlsx (sheet
// "My AI Workspaces", one row per slot), a shared file (platform/shared_file.h): a save reads,
// changes and replaces it under its lock, so a window's GUI thread queues it. Nothing is kept in
// memory. Without a project the slots read empty and writes do nothing.
class MyAiProfileStore {
public:
    static inline const QString kFileName = QStringLiteral("My_AI.xlsx");
    static inline const QString kSheetName = QStringLiteral("My AI Workspaces");
    static inline const QString kEncodeFailedMessage = QStringLiteral("Excel could not create My_AI.xlsx.");
    static inline const QString kNotWrittenMessage = QStringLiteral(
        "My_AI.xlsx could not be read, so this change was not saved; the file was left unchanged. "
        "Repair or replace it to save changes again.");

    MyAiProfileStore() = default;
    explicit MyAiProfileStore(VexaHomeService home) : m_home(std::move(home)) {}

    // Slots 1 to 4 in order. A missing, damaged or foreign file reads as four empty slots.
    QList<MyAiProfile> readAll();
    // Replaces the profile's slot and rewrites the workbook. Throws std::out_of_range for a
    // slot outside 1 to 4, ServiceError kEncodeFailedMessage and FileSystemError.
    void save(const MyAiProfile& profile);
    // Writes slots 1 to 4: for each the first profile of the list with that slot, else
    // an empty one. A file that cannot be read as this workbook is never written over: throws
    // FileSystemError kNotWrittenMessage and leaves it as it is.
    void writeAll(const QList<MyAiProfile>& profiles);

    // <project>/My_AI.xlsx (the project folder is created when missing), or none without a
    // project.
    std::optional<QString> file();

private:
    void change(const std::function<void(QList<MyAiProfile>&)>& edit);

    VexaHomeService m_home;
};

}  // namespace vexa::app
