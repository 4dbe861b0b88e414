#include "app/files/files_page_state.h"

#include "app/workspace/selected_files_store.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

namespace vexa::app {

namespace {

QString slotName(const QString& kind, int n) {
    return (kind == SymbolicVariable::kFile ? QStringLiteral("File") : QStringLiteral("Folder")) +
           QString::number(n);
}

}  // namespace

FilesPageState::FilesPageState(Seams seams, QObject* parent) : QObject(parent), m_seams(std::move(seams)) {}

QString FilesPageState::folderDialogTitle(int n) {
    return QStringLiteral("Choose Folder %1 for browsing and drag-and-drop").arg(n);
}

void FilesPageState::load() {
    const QPointer<FilesPageState> self(this);
    const SymbolicVariableStore store = m_store;
    // Read in the file's queue, behind this window's saves of it: another window may hold its lock,
    // and the file may sit on a share that answers slowly.
    const auto contents = std::make_shared<SymbolicVariableStore::Contents>();
    queueFileWork(
        store.path(), [store, contents] { *contents = store.inspect(); },
        [self, contents] {
            if (!self)
                return;
            self->m_loaded = true;
            self->m_entries = contents->variables;
            // What the user picked meanwhile joins the list read, as it would have had it been back.
            const QList<std::function<bool()>> edits = std::exchange(self->m_waitingEdits, {});
            bool changedList = false;
            for (const std::function<bool()>& change : edits)
                changedList = change() || changedList;
            self->refreshSelectedFiles();
            emit self->changed();
            // A damaged file reads as empty; the user hears why before a save replaces it.
            if (!contents->problem.isEmpty())
                emit self->noticeRequested(contents->problem, kNoticeDuration);
            if (changedList)
                self->save();
        });
}

void FilesPageState::setView(FilesView view) {
    m_view = view;
    emit changed();
}

std::optional<qsizetype> FilesPageState::slotEntry(const QString& kind, int n) const {
    const QString name = slotName(kind, n);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const SymbolicVariable& entry = m_entries.at(i);
        if (entry.kind == kind && entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    int position = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).kind == kind && ++position == n)
            return i;
    }
    return std::nullopt;
}

QList<qsizetype> FilesPageState::saveEntries() const {
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).kind == SymbolicVariable::kSave)
            indexes.append(i);
    }
    return indexes;
}

QString FilesPageState::nextSaveFolderName() const {
    // Counting alone would give a second "SaveFolder2" after SaveFolder1 was removed, and a
    // prompt's "&SaveFolder2" would then mean two folders.
    for (qsizetype number = saveEntries().size() + 1;; ++number) {
        const QString name = QStringLiteral("SaveFolder") + QString::number(number);
        const bool used =
            std::any_of(m_entries.cbegin(), m_entries.cend(), [&name](const SymbolicVariable& e) {
                return e.name.compare(name, Qt::CaseInsensitive) == 0;
            });
        if (!used)
            return name;
    }
}

void FilesPageState::replaceSlot(const QString& kind, const QString& path, int n) {
    edit([this, kind, path, n] {
        if (const std::optional<qsizetype> index = slotEntry(kind, n))
            m_entries.removeAt(*index);
        m_entries.append(SymbolicVariable{slotName(kind, n), path, kind});
        return true;
    });
}

QCoro::Task<> FilesPageState::assignFolder(int n) {
    if (!m_seams.chooseFolder)
        co_return;
    const QPointer<FilesPageState> self(this);
    QCoro::Task<std::optional<QString>> asked = m_seams.chooseFolder(folderDialogTitle(n));
    const std::optional<QString> path = co_await asked;
    if (!self || !path || path->trimmed().isEmpty())
        co_return;
    replaceSlot(SymbolicVariable::kBrowse, *path, n);
}

QCoro::Task<> FilesPageState::assignFile(int n) {
    if (!m_seams.chooseFile)
        co_return;
    const QPointer<FilesPageState> self(this);
    QCoro::Task<std::optional<QString>> asked = m_seams.chooseFile();
    const std::optional<QString> path = co_await asked;
    if (!self || !path || path->trimmed().isEmpty())
        co_return;
    replaceSlot(SymbolicVariable::kFile, *path, n);
}

QCoro::Task<> FilesPageState::addSaveFolder() {
    if (!m_seams.chooseFolder)
        co_return;
    const QPointer<FilesPageState> self(this);
    QCoro::Task<std::optional<QString>> asked = m_seams.chooseFolder(kSaveFolderTitle);
    const std::optional<QString> path = co_await asked;
    if (!self || !path || path->trimmed().isEmpty())
        co_return;
    // The name and whether the path is listed are taken from the list the change is made on.
    edit([this, folder = *path] {
        for (const qsizetype index : saveEntries()) {
            if (m_entries.at(index).path == folder)
                return false;
        }
        m_entries.append(SymbolicVariable{nextSaveFolderName(), folder, SymbolicVariable::kSave});
        return true;
    });
}

void FilesPageState::clearEntry(qsizetype index) {
    if (index < 0 || index >= m_entries.size())
        return;
    // The shortcut itself, wherever it stands in the list it is removed from: a slot by its name, a
    // save folder by its path (its name comes from the list it joined, which may be the file's).
    edit([this, removed = m_entries.at(index)] {
        return m_entries.removeIf([&removed](const SymbolicVariable& entry) {
            return entry.kind == removed.kind && entry.path == removed.path &&
                   (removed.kind == SymbolicVariable::kSave || entry.name == removed.name);
        }) > 0;
    });
}

void FilesPageState::edit(std::function<bool()> change) {
    const bool changedList = change();
    if (m_loaded) {
        if (changedList)
            save();
        return;
    }
    m_waitingEdits.append(std::move(change));
    emit changed();
}

void FilesPageState::save() {
    const QPointer<FilesPageState> self(this);
    const SymbolicVariableStore store = m_store;
    const QList<SymbolicVariable> entries = m_entries;
    emit changed();
    queueFileWork(
        store.path(), [store, entries] { store.writeAll(entries); },
        [self] {
            if (!self)
                return;
            self->refreshSelectedFiles();
            emit self->changed();
        },
        [self](const QString& text) {
            // The change stays in the page's list; the user learns that it was not kept.
            qWarning().noquote() << "Files: the shortcuts were not saved -" << text;
            if (self)
                emit self->noticeRequested(text, kNoticeDuration);
        });
}

void FilesPageState::refreshSelectedFiles() {
    QStringList paths;
    for (const SymbolicVariable& entry : std::as_const(m_entries)) {
        if (entry.kind == SymbolicVariable::kFile && paths.size() < kSelectedFileCount)
            paths.append(entry.path);
    }
    SelectedFilesStore::paths = paths;
}

void FilesPageState::open(const QString& path, bool folder) {
    const QFileInfo info(path);
    const bool exists = folder ? info.isDir() : info.isFile();
    if (!exists || !m_seams.shell || !m_seams.shell->openPath(path).ok) {
        showUnavailable(path);
        return;
    }
}

void FilesPageState::openFolder(qsizetype index) {
    if (index >= 0 && index < m_entries.size())
        open(m_entries.at(index).path, true);
}

void FilesPageState::showFile(qsizetype index) {
    if (index >= 0 && index < m_entries.size())
        open(m_entries.at(index).path, false);
}

void FilesPageState::copyPath(qsizetype index) {
    if (index < 0 || index >= m_entries.size())
        return;
    if (m_seams.copyText)
        m_seams.copyText(m_entries.at(index).path);
    emit noticeRequested(kPathCopied, kNoticeDuration);
}

void FilesPageState::exploreProject(const std::optional<QString>& homePath) {
    const QString path = homePath.value_or(QString()).trimmed();
    if (path.isEmpty()) {
        showUnavailable(kNoProject);
        return;
    }
    open(path, true);
}

void FilesPageState::showUnavailable(const QString& text) {
    emit noticeRequested(kUnavailablePrefix + text, kNoticeDuration);
}

}  // namespace vexa::app
