#pragma once

#include "app/chat/chat_center_environment.h"
#include "app/chat/chat_center_fields.h"
#include "app/kit/periodic_timer.h"
#include "app/kit/text_range.h"
#include "platform/clock.h"

#include <QString>

#include <chrono>
#include <memory>

class QLineEdit;
class QTextDocument;

namespace vexa::app {

struct ChatCenterServices;
class SmartTextEditingController;
class ChatTraceController;
class ChatRecipientsController;
class ChatConversationController;
class ChatDraftsController;
class ChatSendController;
class ChatWritingController;
class ChatShareController;
class ChatSpecialAiController;
class ChatCommandsController;
class PredictionOverlayController;

// What a Chat Center controller may use of its screen: the shared values, services and text
// controls, and the screen's lifecycle. Controllers reach each other only through this and the
// values, so each can be tried with a fake screen.
class ChatCenterContext {
public:
    virtual ChatCenterFields& fields() = 0;
    virtual ChatCenterServices& services() = 0;
    virtual platform::Clock& clock() const = 0;
    virtual const ChatCenterPageArgs& args() const = 0;

    virtual SmartTextEditingController* chatInputController() const = 0;
    virtual QLineEdit* chatNumberController() const = 0;
    virtual QLineEdit* chatTagController() const = 0;
    virtual QTextDocument* responseController() const = 0;

    // Shown and not yet disposed: work that finishes later checks this before it changes anything.
    virtual bool mounted() const = 0;
    // Disposed: nothing starts any more.
    virtual bool disposed() const = 0;
    // Announces a change of the values; the page shows them anew.
    virtual void rebuild() = 0;
    // A hook of a later piece of the screen ran, by its operation name.
    virtual void announce(const QString& operation) = 0;
    virtual std::unique_ptr<PeriodicTimer> makeTimer() = 0;
    // A short transient notice over the window for `duration`.
    virtual void notice(const QString& text, std::chrono::milliseconds duration) = 0;

    // The screen's other concerns, for work that crosses them (a send traces, records the turn
    // and reads the recipients).
    virtual ChatTraceController& traceController() const = 0;
    virtual ChatRecipientsController& recipientsController() const = 0;
    virtual ChatConversationController& conversationController() const = 0;
    virtual ChatDraftsController& draftsController() const = 0;
    virtual ChatSendController& sendController() const = 0;
    virtual ChatWritingController& writingController() const = 0;
    virtual ChatShareController& shareController() const = 0;
    virtual ChatSpecialAiController& specialAiController() const = 0;
    virtual ChatCommandsController& commandsController() const = 0;

    // The writing assistance as the draft work and its own helpers (spelling, prediction) use it.
    // It is built over them, so they reach it here and never include its class.
    // The user changed the chat input's text.
    void handleChatInputChanged();
    // The screen's own edit of the chat input: `text` in place of the range (clamped), caret after
    // it; the change handler does not run for it.
    void replaceInputRange(TextRange range, const QString& text);
    // The caret check and the spelling scan of the input as it is now, after their delays.
    void scheduleSmartInputCheck();
    void scheduleSpellingScan();
    PredictionOverlayController* predictionOverlay() const;

protected:
    ~ChatCenterContext() = default;
};

}  // namespace vexa::app
