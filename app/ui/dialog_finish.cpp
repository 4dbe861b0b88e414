#include "app/ui/dialog_finish.h"

#include "app/ui/vexa_theme.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <utility>

namespace vexa::app {

std::shared_ptr<DialogFinishWatch> watchDialogFinish(QDialog* dialog) {
    auto watch = std::make_shared<DialogFinishWatch>();
    if (!dialog) {
        watch->result = QDialog::Rejected;
        return watch;
    }
    const auto end = [watch](int result) {
        if (watch->result)
            return;
        watch->result = result;
        QTimer::singleShot(0, qApp, [watch] {
            if (std::coroutine_handle<> handle = std::exchange(watch->waiting, {}))
                handle.resume();
        });
    };
    QObject::connect(dialog, &QDialog::finished, dialog, end);
    QObject::connect(dialog, &QObject::destroyed, [end] { end(QDialog::Rejected); });
    return watch;
}

QCoro::Task<int> dialogFinished(QDialog* dialog) {
    // A named awaiter: awaiting a temporary aggregate with a shared_ptr miscompiles on g++ 12.
    DialogFinishAwaitable awaiter;
    awaiter.watch = watchDialogFinish(dialog);
    const int result = co_await awaiter;
    co_return result;
}

QCoro::Task<bool> askAccepted(QDialog* dialog, QAbstractButton* no, QAbstractButton* yes) {
    const QPointer<QDialog> watched(dialog);
    QObject::connect(no, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QAbstractButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    QCoro::Task<int> closed = dialogFinished(dialog);
    const int result = co_await closed;
    if (watched)
        watched->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<int>> askAction(QDialog* dialog, QList<QAbstractButton*> actions) {
    const QPointer<QDialog> watched(dialog);
    // Result codes past Accepted name the action that closed the dialog.
    constexpr int kFirstAction = QDialog::Accepted + 1;
    for (int i = 0; i < actions.size(); ++i)
        QObject::connect(actions[i], &QAbstractButton::clicked, dialog, [watched, i] {
            if (watched)
                watched->done(kFirstAction + i);
        });
    dialog->open();
    QCoro::Task<int> closed = dialogFinished(dialog);
    const int result = co_await closed;
    if (watched)
        watched->deleteLater();
    if (result < kFirstAction || result >= kFirstAction + actions.size())
        co_return std::nullopt;
    co_return result - kFirstAction;
}

namespace {

// The folder of the last file or folder chosen in any picker of this process.
QString& lastFolderUsed() {
    static QString folder;
    return folder;
}

QString startFolderFor(const QString& wanted) {
    for (const QString& folder : {wanted, lastFolderUsed()})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QFileInfo(folder).absoluteFilePath();
    return QDir::homePath();
}

void rememberChoice(const QString& chosen, bool folder) {
    lastFolderUsed() = folder ? chosen : QFileInfo(chosen).absolutePath();
}

template <class Dialog = QFileDialog>
Dialog* fileDialog(QWidget* parent, const QString& title, const QString& folder) {
    auto* dialog = new Dialog(parent, title, folder);
    // A dialog is a window of its own: the style sheet above it reaches it, the palette does
    // not, and the dark appearances' light text then stood on the toolkit's white ground.
    dialog->setPalette(vexaThemeOf(parent).palette());
    return dialog;
}

// Opens a prepared file dialog and gives its selection, none when it was cancelled.
QCoro::Task<std::optional<QStringList>> choices(QPointer<QFileDialog> dialog) {
    const bool folder = dialog->fileMode() == QFileDialog::Directory;
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    std::optional<QStringList> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles();
        rememberChoice(chosen->constFirst(), folder);
    }
    delete dialog.data();
    co_return chosen;
}

QCoro::Task<std::optional<QString>> firstChoice(QPointer<QFileDialog> dialog) {
    QCoro::Task<std::optional<QStringList>> choosing = choices(dialog);
    const std::optional<QStringList> chosen = co_await choosing;
    co_return chosen ? std::optional<QString>(chosen->constFirst()) : std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QString>> chooseExistingFolder(QWidget* parent, QString title,
                                                         QString startFolder) {
    QFileDialog* dialog = fileDialog(parent, title, startFolderFor(startFolder));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return firstChoice(dialog);
}

QCoro::Task<std::optional<QString>> chooseExistingFile(QWidget* parent, QString title, QString nameFilter,
                                                       QString startFolder) {
    QFileDialog* dialog = fileDialog(parent, title, startFolderFor(startFolder));
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!nameFilter.isEmpty())
        dialog->setNameFilter(nameFilter);
    return firstChoice(dialog);
}

QCoro::Task<std::optional<QStringList>> chooseExistingFiles(QWidget* parent, QString title,
                                                            QString startFolder) {
    QFileDialog* dialog = fileDialog(parent, title, startFolderFor(startFolder));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    return choices(dialog);
}

namespace {

// A save-file picker at `suggestedPath` (its name, in its folder when it names one), filtered by
// `nameFilters` when given.
template <class Dialog = QFileDialog>
Dialog* saveFileDialog(QWidget* parent, const QString& title, const QString& suggestedPath,
                       const QStringList& nameFilters) {
    const QFileInfo suggested(suggestedPath);
    const QString folder = startFolderFor(suggested.isAbsolute() ? suggested.absolutePath() : QString());
    auto* dialog = fileDialog<Dialog>(parent, title, folder);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    if (!suggestedPath.isEmpty())
        dialog->selectFile(suggested.isAbsolute() ? suggestedPath : QDir(folder).filePath(suggestedPath));
    return dialog;
}

// Gives a typed name the suffix of the type chosen when it is accepted: the dialog then asks about
// replacing the file of that name, not of the name as typed.
class TypedSaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QList<SaveFileType> types;

    int chosenType() const {
        for (qsizetype k = 0; k < types.size(); ++k)
            if (types.at(k).filter == selectedNameFilter())
                return int(k);
        return 0;
    }

    void accept() override {
        if (!types.isEmpty())
            setDefaultSuffix(types.at(chosenType()).suffix);
        QFileDialog::accept();
    }
};

}  // namespace

QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title, QString suggestedPath,
                                                   QString nameFilter) {
    QFileDialog* dialog = saveFileDialog(parent, title, suggestedPath,
                                         nameFilter.isEmpty() ? QStringList() : QStringList{nameFilter});
    // A name typed without a suffix gets the filter's before the dialog asks whether to replace a
    // file of that name: the file the caller writes is the one the user was asked about.
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.(\w+))"));
    if (const QRegularExpressionMatch first = pattern.match(nameFilter); first.hasMatch())
        dialog->setDefaultSuffix(first.captured(1));
    return firstChoice(dialog);
}

QCoro::Task<std::optional<SaveFileChoice>>
chooseSaveFileOfType(QWidget* parent, QString title, QString suggestedPath, QList<SaveFileType> types) {
    QStringList filters;
    for (const SaveFileType& type : std::as_const(types))
        filters << type.filter;
    QPointer<TypedSaveDialog> dialog = saveFileDialog<TypedSaveDialog>(parent, title, suggestedPath, filters);
    dialog->types = types;
    // The type is known only while the dialog is there: taken as it closes.
    auto chosenType = std::make_shared<int>(0);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosenType] {
        if (dialog)
            *chosenType = dialog->chosenType();
    });
    QCoro::Task<std::optional<QString>> choosing = firstChoice(dialog.data());
    const std::optional<QString> path = co_await choosing;
    if (!path)
        co_return std::nullopt;
    SaveFileChoice choice{*path, *chosenType};
    const QString suffix = QFileInfo(*path).suffix();
    for (qsizetype k = 0; k < types.size(); ++k)
        if (suffix.compare(types.at(k).suffix, Qt::CaseInsensitive) == 0)
            choice.type = int(k);
    co_return choice;
}

}  // namespace vexa::app
