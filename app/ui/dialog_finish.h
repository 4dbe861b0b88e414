#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vexa::app {

// A dialog's end as a coroutine sees it: its result once it finished (Rejected when it was
// destroyed first), and the coroutine waiting for it.
struct DialogFinishWatch {
    std::optional<int> result;
    std::coroutine_handle<> waiting;
};

struct DialogFinishAwaitable {
    std::shared_ptr<DialogFinishWatch> watch;
    bool await_ready() const noexcept { return watch->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { watch->waiting = handle; }
    int await_resume() const noexcept { return watch->result.value_or(QDialog::Rejected); }
};

// Starts watching `dialog` (null: already rejected). The waiting coroutine is resumed from
// the event loop, as it may delete the dialog.
std::shared_ptr<DialogFinishWatch> watchDialogFinish(QDialog* dialog);

// Completes with the dialog's result code once it has finished (Rejected when it was destroyed
// first), resumed from the event loop. The caller opens the dialog (`open()`, never `exec()`:
// a nested event loop would run other coroutines' continuations inside this one).
QCoro::Task<int> dialogFinished(QDialog* dialog);

// Opens `dialog` with `no` rejecting and `yes` accepting it, waits for its end and lets it go
// once the event loop is back: whether it was accepted.
QCoro::Task<bool> askAccepted(QDialog* dialog, QAbstractButton* no, QAbstractButton* yes);

// Opens `dialog` with each of `actions` closing it, waits for its end and lets it go once the event
// loop is back: the index of the action that closed it; none when it was closed otherwise.
QCoro::Task<std::optional<int>> askAction(QDialog* dialog, QList<QAbstractButton*> actions);

// The file and folder pickers below open over `parent`'s window in its appearance. They start in
// the folder the caller names when it exists, else in the folder of the last choice made in
// this process, else in the home folder: never in whatever folder the program was started in.

// The folder picker, awaited: the chosen folder, or none when it was cancelled.
QCoro::Task<std::optional<QString>> chooseExistingFolder(QWidget* parent, QString title, QString startFolder);
// The file picker for one existing file, filtered when `nameFilter` is given ("Excel workbooks
// (*.xlsx)"), awaited: the chosen file, or none when it was cancelled.
QCoro::Task<std::optional<QString>> chooseExistingFile(QWidget* parent, QString title,
                                                       QString nameFilter = {}, QString startFolder = {});
// The same for several existing files: the chosen files, or none when it was cancelled.
QCoro::Task<std::optional<QStringList>> chooseExistingFiles(QWidget* parent, QString title,
                                                            QString startFolder = {});
// The save-file picker, starting at `suggestedPath` (a proposed name, in its folder when it
// names one), filtered when `nameFilter` is given: the chosen path, or none when cancelled.
QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title, QString suggestedPath,
                                                   QString nameFilter = {});

// One file type a save-file picker offers: its filter ("Word documents (*.docx)") and suffix ("docx").
struct SaveFileType {
    QString filter;
    QString suffix;
};
// A file chosen in a picker that offers several types: its path, and the index of its type.
struct SaveFileChoice {
    QString path;
    int type = 0;
};
// The save-file picker offering `types`, the first one chosen at the start: a name without a
// suffix gets the chosen type's before the dialog asks whether to replace a file of that name, so
// the path returned is the one the user confirmed. Its type is the one its suffix names, else the
// one chosen; none when cancelled.
QCoro::Task<std::optional<SaveFileChoice>>
chooseSaveFileOfType(QWidget* parent, QString title, QString suggestedPath, QList<SaveFileType> types);

// Opens `dialog` (a dialog that keeps what it returns in an optional `dialogResult()`) and
// waits for it: that result when the dialog was accepted, else none. The dialog goes once the
// event loop is back.
template <class Dialog>
QCoro::Task<std::remove_cvref_t<decltype(std::declval<Dialog&>().dialogResult())>>
openForResult(Dialog* dialog) {
    using Result = std::remove_cvref_t<decltype(std::declval<Dialog&>().dialogResult())>;
    QPointer<Dialog> watched(dialog);
    dialog->open();
    QCoro::Task<int> closed = dialogFinished(dialog);
    const int code = co_await closed;
    Result result;
    if (watched) {
        if (code == QDialog::Accepted)
            result = watched->dialogResult();
        watched->deleteLater();
    }
    co_return result;
}

}  // namespace vexa::app
