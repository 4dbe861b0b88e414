#pragma once

#include "app/kit/file_work_queue.h"
#include "app/workspace/symbolic_variable.h"
#include "app/workspace/symbolic_variable_store.h"
#include "platform/shell.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vexa::app {

// Which card the Files page shows.
enum class FilesView { folders, files, saveFolders };

// The Files page's shortcuts: five folder slots, five file slots and any number of save
// folders, each a symbolic variable that prompts can use as "&Folder1", "&File2",
// "&SaveFolder3". Reads the file once and afterwards saves its whole list after every change, on
// the file's queue: the page goes on while another window holds the file. A change the user makes
// before the first read is back shows at once and is made again on the list read, then saved.
// Testable without painting: dialogs, the shell and the clipboard come in as seams.
class FilesPageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 5;
    static constexpr int kSelectedFileCount = 5;
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    static inline const QString kPathCopied = QStringLiteral("Path copied.");
    static inline const QString kUnavailablePrefix = QStringLiteral("This location is unavailable: ");
    static inline const QString kNoProject = QStringLiteral("Project Directory not specified");
    static inline const QString kSaveFolderTitle = QStringLiteral("Choose a folder for saving files");

    // The user's answer to a folder dialog with this title, or to the open-file dialog; none
    // when it was closed without a choice.
    using FolderChooser = std::function<QCoro::Task<std::optional<QString>>(const QString& title)>;
    using FileChooser = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Seams {
        FolderChooser chooseFolder;
        FileChooser chooseFile;
        platform::Shell* shell = nullptr;              // opens folders and files
        std::function<void(const QString&)> copyText;  // the clipboard, plain text
    };

    explicit FilesPageState(Seams seams, QObject* parent = nullptr);

    // Reads the file as file work, then hands the first five file shortcuts to the selected-files
    // list. Until it is back the page shows only the changes made meanwhile and saves nothing.
    void load();

    const QList<SymbolicVariable>& entries() const { return m_entries; }
    FilesView view() const { return m_view; }
    void setView(FilesView view);

    // The index in entries() of the shortcut that slot n (1 to 5) of `kind` shows: the entry
    // named "File"/"Folder" + n (any case), else the n-th entry of that kind; none when empty.
    std::optional<qsizetype> slotEntry(const QString& kind, int n) const;
    // The indexes of the save folders, in list order.
    QList<qsizetype> saveEntries() const;
    // The name a new save folder takes: "SaveFolder" + (save folders + 1), or the next number
    // after it that no shortcut of any kind uses.
    QString nextSaveFolderName() const;

    // Replaces slot n's shortcut by a new one at the end of the list, then saves.
    void replaceSlot(const QString& kind, const QString& path, int n);
    QCoro::Task<> assignFolder(int n);
    QCoro::Task<> assignFile(int n);
    QCoro::Task<> addSaveFolder();
    // Removes the entry at `index`, then saves.
    void clearEntry(qsizetype index);

    void openFolder(qsizetype index);
    void showFile(qsizetype index);
    void copyPath(qsizetype index);
    void exploreProject(const std::optional<QString>& homePath);

    static QString folderDialogTitle(int n);

signals:
    void changed();
    void noticeRequested(const QString& text, std::chrono::milliseconds duration);

private:
    // Makes `change` on the list and saves it when it changed something (`change` answers whether);
    // before the file's list is back, `change` is made again on that list once it is.
    void edit(std::function<bool()> change);
    void save();
    void refreshSelectedFiles();
    void open(const QString& path, bool folder);
    void showUnavailable(const QString& text);

    Seams m_seams;
    SymbolicVariableStore m_store;
    QList<SymbolicVariable> m_entries;
    // The file's list is back from the load. Before, the page's list saved would remove what the
    // file holds: changes wait here instead, in the order made, to be made again on the list read.
    bool m_loaded = false;
    QList<std::function<bool()>> m_waitingEdits;
    FilesView m_view = FilesView::files;
};

}  // namespace vexa::app
