#pragma once

#include "app/chat/chat_center_environment.h"
#include "app/chat/chat_center_page_state.h"

#include <QWidget>

namespace vexa::app {

class ChatCenterView;

// The Chat Center screen (page 0 of the home shell): a vertically scrolling column of rows
// that shows its state and forwards input to it. Built once per Chat Center key; the shell's
// rebuilds hand it new values through setArgs.
//
// The view shows the state once per turn of the event loop: every `changed()` of the state and
// every setArgs only mark the view stale, and one refresh at the end of the turn shows the
// latest values. A send to several AIs or a single key press changes the state many times in
// one turn. What the user works in (the chat input's text, caret and focus, the number and tag
// fields) belongs to the state's own controls and is never behind.
class ChatCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatCenterPage(ChatCenterPageArgs args, QWidget* parent = nullptr,
                            ChatCenterEnvironment environment = {});
    ~ChatCenterPage() override;

    const ChatCenterPageArgs& args() const { return m_state->args(); }
    // The shell rebuilt: new values for the same page.
    void setArgs(ChatCenterPageArgs args);
    ChatCenterPageState* state() const { return m_state; }
    // Whether the view waits for its refresh at the end of this turn.
    bool refreshPending() const { return m_refreshPending; }

signals:
    // The view shows the state's current values.
    void refreshed();

private:
    void scheduleRefresh();
    void refreshIfPending();
    // Shows the state now; a refresh still queued then finds nothing to do.
    void refresh();

    ChatCenterPageState* m_state;
    ChatCenterView* m_view;
    bool m_refreshPending = false;
};

}  // namespace vexa::app
