#include "app/ui/dialog_finish.h"

#include <QApplication>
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

}  // namespace vexa::app
