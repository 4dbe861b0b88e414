#pragma once

#include "app/chat/chat_center_context.h"
#include "app/chat/chat_center_services.h"
#include "app/writing/smart_text_editing_controller.h"
#include "platform/clock.h"
#include "tests/support/manual_timers.h"
#include "tests/support/test_home.h"

#include <QLineEdit>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <memory>

namespace vexa::test {

// A Chat Center without its page: real values and text controls, no channels, hand-driven
// timers, and a record of the rebuilds and hooks the controller under test asked for.
class FakeChatCenterContext final : public app::ChatCenterContext {
public:
    FakeChatCenterContext() : m_services(environment(), manualClock) {}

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

    TestHome home;
    mutable platform::ManualClock manualClock;
    ManualTimers timers;
    app::ChatCenterFields values;
    app::ChatCenterPageArgs pageArgs;
    bool isMounted = true;
    bool isDisposed = false;
    int rebuilds = 0;
    QStringList announced;

    QWidget host;
    app::SmartTextEditingController* input = new app::SmartTextEditingController(&host);
    QLineEdit* number = new QLineEdit(&host);
    QLineEdit* tag = new QLineEdit(&host);
    QTextDocument* response = new QTextDocument(&host);

private:
    static app::ChatCenterEnvironment environment() {
        app::ChatCenterEnvironment e;
        e.browserChannel = nullptr;
        e.windowChannel = nullptr;
        e.shell = nullptr;
        return e;
    }

    app::ChatCenterServices m_services;
};

}  // namespace vexa::test
