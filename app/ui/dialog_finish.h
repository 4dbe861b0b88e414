#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>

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

// The folder picker over `parent`'s window, awaited: the chosen folder, or none when it was
// cancelled.
QCoro::Task<std::optional<QString>> chooseExistingFolder(QWidget* parent, QString title, QString startFolder);
// The file picker over `parent`'s window for one existing file, filtered when `nameFilter` is
// given ("Excel workbooks (*.xlsx)"), awaited: the chosen file, or none when it was cancelled.
QCoro::Task<std::optional<QString>> chooseExistingFile(QWidget* parent, QString title, QString nameFilter = {});

}  // namespace vexa::app
