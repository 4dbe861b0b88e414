#pragma once

#include "app/chat/chat_center_environment.h"
#include "app/chat/chat_center_page_state.h"

#include <QWidget>

namespace vexa::app {

class ChatCenterView;

// The Chat Center screen (page 0 of the home shell): a vertically scrolling column of rows
// that shows its state and forwards input to it. Built once per Chat Center key; the shell's
// rebuilds hand it new values through setArgs.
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

private:
    void refresh();

    ChatCenterPageState* m_state;
    ChatCenterView* m_view;
};

}  // namespace vexa::app
