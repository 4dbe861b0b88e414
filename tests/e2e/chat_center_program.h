#pragma once

// The real program as the Chat Center's end-to-end tests drive it: started with the test's
// HOME on the shared real-browser desktop, showing its Chat Center in a page window of its
// own, and read and driven as a user would (accessibility tree, XTest keys, pointer clicks).
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/linux/xtest_input.h"
#include "tests/e2e/browser_delivery_support.h"
#include "tests/e2e/desktop_user.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <map>
#include <memory>

namespace vexa::test {

inline const QString kProgramTitle = QStringLiteral("VexaAI: The AI-Powered Work Center");
inline const QString kInputName = QStringLiteral("VexaAI Editor");
inline const QString kSendName = QStringLiteral("Send to AI");
inline const QString kTraceName = QStringLiteral("Activity trace");

// The program's project at `project`, named Alpha, with `ais` selected and `marked` the AI whose
// window is left in front after a send.
inline void givenChatProject(const QString& project, const QStringList& ais, const QString& marked) {
    app::AppPreferences::resetForTesting();
    app::VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    app::AiProviderStore providers;
    providers.setSelectedProviderNames(ais);
    providers.setLastProviderName(marked);
    app::AppPreferences::resetForTesting();
}

// The trace's lines without their time: "subject | step | detail".
inline QStringList withoutTimes(const QString& trace) {
    QStringList lines;
    for (const QString& line : trace.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype bar = line.indexOf(QLatin1String(" | "));
        lines << (bar < 0 ? line : line.mid(bar + 3));
    }
    return lines;
}

// The first index from `from` of a line that `pattern` matches in full; -1 when none does.
inline qsizetype indexOfLine(const QStringList& lines, const QString& pattern, qsizetype from) {
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    for (qsizetype i = from; i < lines.size(); ++i)
        if (re.match(lines[i]).hasMatch())
            return i;
    return -1;
}

// The program's environment: the desktop's display and bus, and the test's HOME.
inline QProcessEnvironment programEnvironment(const RealBrowserDesktop& real) {
    QProcessEnvironment env = real.a11y.environment();
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(QString::fromLatin1(var), qEnvironmentVariable(var));
    return env;
}

// The page labelled `page` is in front: its window is the foreground window and shows its tab
// (titled as the page was after its last submission).
inline void expectPageInFront(RealBrowserDesktop& real, const QString& page, platform::WindowId window) {
    QString title;
    for (const PageReport& report : real.server.reports())
        if (report.kind == QLatin1String("submission") && report.page == page)
            title = report.title + real.titleSuffix();
    const bool inFront = waitUntil(
        [&] {
            const auto info = real.windows().windowInfo(window);
            return real.windows().foregroundWindow() == window && info && info->title == title;
        },
        kDeadlineMs);
    const auto front = real.windows().windowInfo(real.windows().foregroundWindow());
    EXPECT_TRUE(inFront) << "in front: " << (front ? front->title.toStdString() : "nothing") << "; expected "
                         << title.toStdString();
}

// The real program with the test's HOME, showing its Chat Center in a page window of its own,
// on the shared desktop and its accessibility bus; read and driven as a user would.
class ChatCenterProgram {
public:
    ChatCenterProgram(RealBrowserDesktop& real, QProcessEnvironment environment, QString log)
        : m_real(real), m_environment(std::move(environment)), m_log(std::move(log)) {}
    ~ChatCenterProgram() { end(); }
    ChatCenterProgram(const ChatCenterProgram&) = delete;
    ChatCenterProgram& operator=(const ChatCenterProgram&) = delete;

    // Starts the program on the Chat Center, puts its window on the screen and in front and
    // waits until its chat input shows in the accessibility tree and the AI row the button
    // `loadedMark`, which shows once the recipients are loaded.
    bool start(QString& problem, const QString& loadedMark = QStringLiteral("Claude")) {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(m_environment);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(m_log, QIODevice::Append);
        m_process->start(QStringLiteral(VEXA_AI_BINARY), {QStringLiteral("--vexa-content-page=0")});
        if (!m_process->waitForStarted(10000)) {
            problem = QStringLiteral("vexa_ai did not start: ") + m_process->errorString();
            return false;
        }
        const qint64 pid = m_process->processId();
        if (!waitUntil([&] { return (window = shownWindowOf(m_real.windows(), pid, kProgramTitle)) != 0; },
                       kDeadlineMs)) {
            problem = QStringLiteral("the program showed no window") + logTail();
            return false;
        }
        // A page window started on its own stays where the runner creates it, off the screen;
        // the user moves it beside the browsers.
        const QRect place(300, 40, 1280, 940);
        m_real.windows().setGeometry(window, place);
        if (!waitUntil(
                [&] {
                    const auto info = m_real.windows().windowInfo(window);
                    return info && info->rect.topLeft() == place.topLeft();
                },
                kDeadlineMs) ||
            !m_real.bringToFront(window)) {
            problem = QStringLiteral("the program's window could not be placed in front");
            return false;
        }
        if (!waitUntil(
                [&] { return element(platform::AutomationCondition::nameEquals(kInputName)) != nullptr; },
                kDeadlineMs)) {
            problem = QStringLiteral("the chat input never showed in the accessibility tree: ") +
                      m_real.platform().automation.lastErrorText();
            return false;
        }
        // The recipients are loaded once the AI row shows the chip of the AI left in front.
        if (!waitUntil(
                [&] { return element(ByTypeAndName(platform::ControlType::Button, loadedMark)) != nullptr; },
                kDeadlineMs)) {
            problem = QStringLiteral("the AI row never showed ") + loadedMark;
            return false;
        }
        return true;
    }

    // Closes the window as the user does and waits until the program has ended.
    void end() {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_real.windows().close(window);
        if (!m_process->waitForFinished(kDeadlineMs)) {
            ADD_FAILURE() << "the program did not end when its window was closed";
            m_process->kill();
            m_process->waitForFinished(10000);
        }
    }

    // The first element of the program's window that `condition` matches; null when none.
    platform::ElementPtr element(const platform::AutomationCondition& condition) {
        const auto frame = m_real.platform().automation.elementFromWindow(window);
        if (!frame.ok())
            return nullptr;
        const auto found = frame.value->findFirst(condition);
        return found.ok() ? found.value : nullptr;
    }

    // The element named `name`, found once and kept while it lasts: a walk of the program's
    // tree costs its GUI thread, which is busy sending.
    platform::ElementPtr named(const QString& name) {
        platform::ElementPtr& kept = m_named[name];
        if (!kept || kept->name() != name)
            kept = element(platform::AutomationCondition::nameEquals(name));
        return kept;
    }

    // The text of the element named `name` ("" when it cannot be read), line breaks as LF.
    QString text(const QString& name) {
        const platform::ElementPtr found = named(name);
        QString value = found ? found->value().value_or(QString()) : QString();
        return value.replace(QChar::LineSeparator, u'\n');
    }

    // The status panel's activity trace.
    QString trace() { return text(kTraceName); }

    // Clicks the middle of the element named `name`.
    bool click(const QString& name) {
        const platform::ElementPtr found = named(name);
        const auto rect = found ? found->boundingRectangle() : std::nullopt;
        if (!rect || rect->isEmpty())
            return false;
        Pointer pointer(m_real.xvfb.display());
        return pointer.click(rect->center());
    }

    // Clicks into the chat input and waits until it has the keyboard focus: keys sent before
    // that go elsewhere. Empty once it has, else why not.
    QString focusInput() {
        if (!m_real.bringToFront(window))
            return QStringLiteral("the program's window did not come to the front");
        // A click that lands while the window is still busy may be lost: the next one follows.
        const auto focused = [&] {
            const platform::ElementPtr input = named(kInputName);
            return input && input->hasKeyboardFocus().value_or(false);
        };
        if (!waitUntil([&] { return click(kInputName) && waitUntil(focused, 3000); }, kDeadlineMs))
            return QStringLiteral("the chat input did not take the focus");
        return {};
    }

    // Types `lines` into the chat input as the user does: a click into it, then the keys,
    // Shift+Enter between the lines. Empty once the input shows exactly that text, else why not.
    QString typePrompt(const QStringList& lines) {
        const QString prompt = lines.join(u'\n');
        if (const QString problem = focusInput(); !problem.isEmpty())
            return problem;
        platform::linux_backend::XTestInput keys(m_real.xvfb.display());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                keys.sendKeys(platform::chordEvents({platform::Key::Shift, platform::Key::Return}));
            if (!keys.typeText(lines[i]))
                return QStringLiteral("XTest could not type: ") + lines[i];
        }
        if (!waitUntil([&] { return text(kInputName) == prompt; }, kDeadlineMs))
            return QStringLiteral("the chat input shows: ") + text(kInputName);
        return {};
    }

    QString logTail() const {
        QFile log(m_log);
        return log.open(QIODevice::ReadOnly)
                   ? QStringLiteral("\nprogram log: ") + QString::fromUtf8(log.readAll().right(3000))
                   : QString();
    }

    platform::WindowId window = 0;

private:
    RealBrowserDesktop& m_real;
    QProcessEnvironment m_environment;
    QString m_log;
    std::unique_ptr<QProcess> m_process;
    std::map<QString, platform::ElementPtr> m_named;
};

}  // namespace vexa::test
