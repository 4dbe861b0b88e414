#pragma once

#include "app/workspace/scheduled_share.h"
#include "app/workspace/share_profile.h"
#include "app/workspace/share_request.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace vexa::app {

// The Share and Schedules dialogs as the Chat Center opens them. They belong to the
// communication screens, which the Chat Center may not include; the home shell hands them in.
// Each opens over `parent`'s window and completes when the dialog has closed: none on Cancel.
struct ChatShareDialogs {
    // `attachmentFolder`: where "Add File…" starts, the project's folder.
    std::function<QCoro::Task<std::optional<ShareRequest>>(
        QWidget* parent, ShareProfile profile, QString message, QString language, QString attachmentFolder)>
        share{};
    std::function<QCoro::Task<std::optional<QList<ScheduledShare>>>(
        QWidget* parent, QList<ScheduledShare> schedules, QString message, QString language)>
        schedules{};
};

}  // namespace vexa::app
