#include "app/ui/dialog_finish.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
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

namespace {

// Opens a prepared file dialog and gives its first selection, none when it was cancelled.
QCoro::Task<std::optional<QString>> firstChoice(QPointer<QFileDialog> dialog) {
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog.data();
    co_return chosen;
}

}  // namespace

QCoro::Task<std::optional<QString>> chooseExistingFolder(QWidget* parent, QString title, QString startFolder) {
    auto* dialog = new QFileDialog(parent, title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return firstChoice(dialog);
}

QCoro::Task<std::optional<QString>> chooseExistingFile(QWidget* parent, QString title, QString nameFilter) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!nameFilter.isEmpty())
        dialog->setNameFilter(nameFilter);
    return firstChoice(dialog);
}

QCoro::Task<std::optional<QStringList>> chooseExistingFiles(QWidget* parent, QString title) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    std::optional<QStringList> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles();
    delete dialog.data();
    co_return chosen;
}

QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title, QString suggestedPath,
                                                   QString nameFilter) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!nameFilter.isEmpty())
        dialog->setNameFilter(nameFilter);
    if (!suggestedPath.isEmpty())
        dialog->selectFile(suggestedPath);
    return firstChoice(dialog);
}

}  // namespace vexa::app
