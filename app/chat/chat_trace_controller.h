#pragma once

#include "app/chat/chat_center_controller.h"

namespace vexa::app {

// The activity trace of the status panel and the inline message bar.
class ChatTraceController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr int kStatusLineLimit = 500;

    using ChatCenterController::ChatCenterController;

    // Hides the message bar when it shows a message (and only then rebuilds).
    void clearUserMessage();
    // Shows `text` in the message bar until cleared.
    void showUserMessage(const QString& text);
    // Appends one trace line while the screen is shown, keeping the newest kStatusLineLimit.
    void addStatusLine(const QString& line);
    // The status panel's Clear: the trace only (the compact results stay).
    void clearStatusLines();

    QCoro::Task<> loadLauncherSizingTrace();
    QCoro::Task<> copyStatus();
};

}  // namespace vexa::app
