#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vexa::app {

class ChatCenterPage;

// What the home shell hands the Chat Center, in its order.
struct ChatCenterPageArgs {
    QString userName;  // shown after "Name: "; pressing it runs onChooseProfile
    QString language;  // UI language name
    QString projectDirectory;
    std::function<void()> onChooseProfile;
    std::function<void(const QString& section)> onOpenHelp;  // the help entry passes "commands"
    bool communicationSchedulingEnabled = false;
    std::function<void(bool enabled)> onCommunicationSchedulingChanged;
};

// The live state of a Chat Center, which the home shell and the Hot Keys reach through the
// shell's key. Lives exactly as long as its page.
class ChatCenterPageState : public QObject {
    Q_OBJECT
public:
    explicit ChatCenterPageState(ChatCenterPage* page);

    // Hides the message bar when it shows a message.
    void clearUserMessage();
    QCoro::Task<> saveWorkingDraft();
    QCoro::Task<> loadAiProviders();
    QCoro::Task<> showShare(std::optional<QString> preparedMessage = std::nullopt);
    QCoro::Task<> showSchedules();
    QCoro::Task<> findFromHotKeys();
    // Selects the whole chat input and focuses it.
    void selectAllFromHotKeys();
    // Puts a non-empty selection of the chat input on the clipboard as plain text.
    QCoro::Task<> copyFromHotKeys();
    // Replaces the selection (or appends) with the clipboard's plain text, caret after it.
    QCoro::Task<> pasteFromHotKeys();

    // The inline message bar: shows `text` until cleared.
    void showUserMessage(const QString& text);
    std::optional<QString> userMessage() const;
    QPlainTextEdit* chatInput() const;

signals:
    // An operation whose work the Chat Center's own screen adds was asked for; lets the shell's
    // callers be observed until then.
    void operationRequested(const QString& name);

private:
    ChatCenterPage* m_page;
};

// The Chat Center screen (page 0). Until its own work lands: the name, the help entry, the
// scheduling toggle, the chat input and the message bar.
class ChatCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatCenterPage(ChatCenterPageArgs args, QWidget* parent = nullptr);

    const ChatCenterPageArgs& args() const { return m_args; }
    // The shell rebuilt: new values for the same page.
    void setArgs(ChatCenterPageArgs args);
    ChatCenterPageState* state() const { return m_state; }

private:
    friend class ChatCenterPageState;
    void refresh();

    ChatCenterPageArgs m_args;
    ChatCenterPageState* m_state;
    QPushButton* m_name;
    QCheckBox* m_scheduling;
    QPlainTextEdit* m_input;
    QLabel* m_message;
};

}  // namespace vexa::app
