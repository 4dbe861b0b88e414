#pragma once

#include <QDialog>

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

}  // namespace vexa::app
