#pragma once

#include "app/chat/chat_center_context.h"
#include "app/chat/chat_center_services.h"
#include "app/chat/chat_commands_controller.h"
#include "app/chat/chat_conversation_controller.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_recipients_controller.h"
#include "app/chat/chat_send_controller.h"
#include "app/chat/chat_share_controller.h"
#include "app/chat/chat_special_ai_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/chat/chat_writing_controller.h"
#include "app/kit/app_preferences.h"
#include "app/writing/smart_text_editing_controller.h"
#include "platform/clock.h"
#include "tests/support/manual_timers.h"
#include "tests/support/test_home.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace vexa::test {

// A Chat Center without its page: real values and text controls, no channels unless a test
// hands in scripted ones, hand-driven timers, and a record of the rebuilds, hooks and notices
// the controller under test asked for.
// The screen's other concerns are real controllers over this context, made on first use; a test
// that tries one concern takes it from here so that the others reach the same one.
class FakeChatCenterContext final : public app::ChatCenterContext {
public:
    // The preference store is opened before any turn, as the program opens it at its start.
    FakeChatCenterContext() : m_services(environment(nullptr, nullptr), manualClock) {
        app::AppPreferences::instance();
    }
    // Services that talk to scripted runners (either channel may be null).
    FakeChatCenterContext(engine::MethodChannel* browserChannel, engine::MethodChannel* windowChannel)
        : m_services(environment(browserChannel, windowChannel), manualClock) {}

    app::ChatCenterFields& fields() override { return values; }
    app::ChatCenterServices& services() override { return m_services; }
    platform::Clock& clock() const override { return manualClock; }
    const app::ChatCenterPageArgs& args() const override { return pageArgs; }
    app::SmartTextEditingController* chatInputController() const override { return input; }
    QLineEdit* chatNumberController() const override { return number; }
    QLineEdit* chatTagController() const override { return tag; }
    QTextDocument* responseController() const override { return response; }
    bool mounted() const override { return isMounted; }
    bool disposed() const override { return isDisposed; }
    void rebuild() override { ++rebuilds; }
    void announce(const QString& operation) override { announced << operation; }
    std::unique_ptr<app::PeriodicTimer> makeTimer() override { return timers.factory()(); }
    void notice(const QString& text, std::chrono::milliseconds duration) override {
        notices.emplace_back(text, duration);
    }

    app::ChatTraceController& traceController() const override { return made(m_trace); }
    app::ChatRecipientsController& recipientsController() const override { return made(m_recipients); }
    app::ChatConversationController& conversationController() const override { return made(m_conversation); }
    app::ChatDraftsController& draftsController() const override { return made(m_drafts); }
    app::ChatSendController& sendController() const override { return made(m_send); }
    app::ChatWritingController& writingController() const override { return made(m_writing); }
    app::ChatShareController& shareController() const override { return made(m_share); }
    app::ChatSpecialAiController& specialAiController() const override { return made(m_specialAi); }
    app::ChatCommandsController& commandsController() const override { return made(m_commands); }

    TestHome home;
    mutable platform::ManualClock manualClock;
    ManualTimers timers;
    app::ChatCenterFields values;
    app::ChatCenterPageArgs pageArgs;
    bool isMounted = true;
    bool isDisposed = false;
    int rebuilds = 0;
    QStringList announced;
    std::vector<std::pair<QString, std::chrono::milliseconds>> notices;

    QWidget host;
    app::SmartTextEditingController* input = new app::SmartTextEditingController(&host);
    QLineEdit* number = new QLineEdit(&host);
    QLineEdit* tag = new QLineEdit(&host);
    QTextDocument* response = new QTextDocument(&host);

private:
    static app::ChatCenterEnvironment environment(engine::MethodChannel* browserChannel,
                                                  engine::MethodChannel* windowChannel) {
        app::ChatCenterEnvironment e;
        e.browserChannel = browserChannel;
        e.windowChannel = windowChannel;
        e.shell = nullptr;
        // Each step's file work is done when the step returns.
        e.fileWork = app::FileWork::OnCallerThread;
        return e;
    }

    template <typename Controller> Controller& made(std::unique_ptr<Controller>& slot) const {
        if (!slot)
            slot = std::make_unique<Controller>(const_cast<FakeChatCenterContext&>(*this));
        return *slot;
    }

    app::ChatCenterServices m_services;
    mutable std::unique_ptr<app::ChatTraceController> m_trace;
    mutable std::unique_ptr<app::ChatRecipientsController> m_recipients;
    mutable std::unique_ptr<app::ChatConversationController> m_conversation;
    mutable std::unique_ptr<app::ChatDraftsController> m_drafts;
    mutable std::unique_ptr<app::ChatSendController> m_send;
    mutable std::unique_ptr<app::ChatWritingController> m_writing;
    mutable std::unique_ptr<app::ChatShareController> m_share;
    mutable std::unique_ptr<app::ChatSpecialAiController> m_specialAi;
    mutable std::unique_ptr<app::ChatCommandsController> m_commands;
};

// What a whole Chat Center page under test runs on: the hand-driven clock and timers, and no
// channels or shell.
inline app::ChatCenterEnvironment offlinePageEnvironment(platform::ManualClock& clock, ManualTimers& timers) {
    app::ChatCenterEnvironment e;
    e.clock = &clock;
    e.timerFactory = timers.factory();
    e.browserChannel = nullptr;
    e.windowChannel = nullptr;
    e.shell = nullptr;
    e.fileWork = app::FileWork::OnCallerThread;
    return e;
}

// Ends this turn of the event loop for a page alone: its view, which refreshes once per turn,
// then shows the latest values. Nothing else that is pending runs.
inline void endTurn(QObject& page) { QCoreApplication::sendPostedEvents(&page, QEvent::MetaCall); }

}  // namespace vexa::test
