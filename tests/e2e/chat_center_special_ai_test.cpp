// Special AI end to end, with a real browser: the user has configured a Special AI service
// and chosen it as the only recipient in the AI selection. A prompt typed in the Chat Center of
// the real program and sent reaches the service's page exactly once, and the activity trace
// tells each step. With no window of the service open nothing is pasted anywhere: the address
// is handed to the desktop's opener and the trace and the notice say that nothing was sent.
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/ai_selection_page.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/e2e/chat_center_program.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace vexa::test {
namespace {

const QString kSpecialAi = QStringLiteral("Special AI");
// The service's host, which the browser resolves to the page server.
const QString kServiceHost = QStringLiteral("chat.vexa.test");
const QString kPrompt = QStringLiteral("Paint a lighthouse at dusk — 灯台");

struct SpecialAiCase {
    const char* label;
    TestBrowser browser;
    bool https = false;
};

void PrintTo(const SpecialAiCase& c, std::ostream* os) { *os << c.label; }

class ChatCenterSpecialAiTest : public ProviderBrowserTest<SpecialAiCase> {
protected:
    void SetUp() override {
        ProviderBrowserTest<SpecialAiCase>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // What the AI selection left behind: the project, the service's address, and Special AI
        // as the only recipient.
        app::AppPreferences::resetForTesting();
        app::VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
        app::AiProviderStore providers;
        providers.setSelectedProviderNames({kSpecialAi});
        ASSERT_EQ(providers.readSelectedProviderNames(), QStringList{kSpecialAi});
        ASSERT_TRUE(app::AppPreferences::instance().setString(app::AiSelectionPageState::kSpecialAiUrlKey,
                                                              serviceUrl()));
        app::AppPreferences::resetForTesting();

        // The desktop's opener, as the program finds it: it only notes each address it is given,
        // so that no browser of its own starts on the shared display.
        ASSERT_TRUE(QDir().mkpath(openerFolder()));
        QFile opener(QDir(openerFolder()).filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(openedLog()).toUtf8());
        opener.close();
        ASSERT_TRUE(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(addKeysFor(real.xvfb.display(), kPrompt));
    }

    QString openerFolder() const { return QDir(home.path()).filePath(QStringLiteral("opener")); }
    QString openedLog() const { return QDir(home.path()).filePath(QStringLiteral("opened.txt")); }
    // The addresses handed to the desktop's opener, in order.
    QStringList opened() const {
        QFile log(openedLog());
        return log.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

    // One per test: the page server and its record outlive each test.
    QString label() const {
        return QStringLiteral("special-%1")
            .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    QString serviceUrl() { return browsers.pageUrl(QStringLiteral("sim"), kServiceHost, label()); }

    // The program finds the desktop's opener of the test first on its PATH.
    QProcessEnvironment programEnvironment() const {
        QProcessEnvironment env = test::programEnvironment(real);
        env.insert(QStringLiteral("PATH"),
                   openerFolder() + u':' + env.value(QStringLiteral("PATH"), qEnvironmentVariable("PATH")));
        return env;
    }

    // Types the prompt, presses "Send to AI" and waits until the send has ended; the status
    // panel's lines without their times.
    QStringList send(ChatCenterProgram& program) {
        const QString typed = program.typePrompt({kPrompt});
        EXPECT_TRUE(typed.isEmpty()) << typed.toStdString() << program.logTail().toStdString();
        EXPECT_TRUE(program.click(kSendName));
        const bool ended =
            waitUntil([&] { return program.trace().contains(QLatin1String("Special AI | Batch Result | ")); },
                      kDeadlineMs, 200);
        const QStringList lines = withoutTimes(program.trace());
        EXPECT_TRUE(ended) << lines.join(u'\n').toStdString() << program.logTail().toStdString();
        return lines;
    }

    // The lines match `patterns` in this order, with any others between them.
    static void expectInOrder(const QStringList& lines, const QStringList& patterns) {
        qsizetype at = 0;
        for (const QString& pattern : patterns) {
            const qsizetype found = indexOfLine(lines, pattern, at);
            ASSERT_GE(found, 0) << "no line " << pattern.toStdString() << " after line " << at << " of:\n"
                                << lines.join(u'\n').toStdString();
            at = found + 1;
        }
    }

    // The trace lines every send to Special AI begins with, up to looking for its window.
    QStringList beginning() const {
        const QString n = QString::number(kPrompt.size());
        return {
            QStringLiteral("Special AI \\| Send Routing \\| SELECTED: included in saved recipient list"),
            QStringLiteral(
                "VexaAI \\| Dispatch Plan \\| Batch=[0-9a-f-]{36}; fixed order=Special AI; automatic "
                "provider testing/selection=OFF"),
            QStringLiteral("Special AI \\| Dispatch \\| START; %1 characters; prompt text not logged").arg(n),
            QStringLiteral(
                "Special AI \\| Clipboard \\| PASS: copied %1 characters; this does not confirm delivery")
                .arg(n),
            QStringLiteral(
                "Special AI \\| URL \\| Configured host=chat\\.vexa\\.test; URL path/query not logged"),
            QStringLiteral("Special AI \\| Locate/Activate \\| BEGIN: locate existing service window"),
        };
    }

    QStringList submissions() { return real.server.submissions(label()); }

    TestHome home;
    const QString project = QDir(home.path()).filePath(QStringLiteral("home/Projects/Alpha"));
};

TEST_P(ChatCenterSpecialAiTest, APromptSentToTheConfiguredServiceArrivesOnce) {
    QString problem;
    const platform::WindowId service =
        browsers.openWindow({serviceUrl()}, QStringLiteral("VexaChat"), QStringLiteral("Message"), problem);
    ASSERT_NE(service, 0u) << problem.toStdString();

    ChatCenterProgram program(real, programEnvironment(),
                              QDir(home.path()).filePath(QStringLiteral("vexa_ai.log")));
    ASSERT_TRUE(program.start(problem, kSpecialAi)) << problem.toStdString();
    const QStringList trace = send(program);

    const QString hwnd = QStringLiteral("0x") + QString::number(service, 16);
    expectInOrder(trace,
                  beginning() +
                      QStringList{
                          QStringLiteral("Special AI \\| Locate/Activate \\| PASS; window id=%1").arg(hwnd),
                          QStringLiteral("Special AI \\| Paste/Submit \\| BEGIN: verified window id=%1; "
                                         "native input checks follow")
                              .arg(hwnd),
                          QStringLiteral("Special AI \\| Paste/Submit \\| Native routine returned "
                                         "success; service acceptance is not guaranteed"),
                          QStringLiteral("Special AI \\| Result \\| ATTEMPTED: check service before "
                                         "retrying; prompt retained; elapsed=\\d+ ms"),
                          QStringLiteral("Special AI \\| Batch Result \\| General AI delivered: none; "
                                         "Special AI attempted, check service; prompt retained; "
                                         "retrying Send repeats delivery to all selected "
                                         "recipients"),
                      });
    EXPECT_FALSE(trace.join(u'\n').contains(QStringLiteral("lighthouse")))
        << "the trace holds no prompt text";

    // Once: a second submission would have come by the time the first is seen and the send ended.
    EXPECT_TRUE(waitUntil([&] { return !submissions().isEmpty(); }, kDeadlineMs));
    EXPECT_EQ(submissions(), QStringList{kPrompt});
    EXPECT_TRUE(opened().isEmpty()) << "the service was open: nothing is opened";
    EXPECT_EQ(program.text(kInputName), kPrompt) << "the prompt is kept after a send to Special AI";
    EXPECT_TRUE(waitUntil(
        [&] {
            return program.element(platform::AutomationCondition::nameEquals(
                       QStringLiteral("General AI delivered: none. Special AI: attempted\u2014check service. "
                                      "Prompt retained. Do "
                                      "not resend to successful recipients."))) != nullptr;
        },
        5000))
        << "the notice";
}

TEST_P(ChatCenterSpecialAiTest, WithNoWindowOfTheServiceNothingIsSentAndItsAddressIsOpened) {
    ChatCenterProgram program(real, programEnvironment(),
                              QDir(home.path()).filePath(QStringLiteral("vexa_ai.log")));
    QString problem;
    ASSERT_TRUE(program.start(problem, kSpecialAi)) << problem.toStdString();
    const QStringList trace = send(program);

    expectInOrder(trace, beginning() +
                             QStringList{
                                 QStringLiteral("Special AI \\| Locate/Activate \\| FAIL; window id=none"),
                                 QStringLiteral("Special AI \\| Paste/Submit \\| SKIPPED: no verified "
                                                "service window; no paste or submit attempted"),
                                 QStringLiteral("Special AI \\| Open URL \\| BEGIN: open saved service; "
                                                "opening alone does not send a prompt"),
                                 QStringLiteral("Special AI \\| Open URL \\| Open request completed; page "
                                                "readiness and delivery not verified"),
                                 QStringLiteral("Special AI \\| Result \\| NOT SENT: no verified window; "
                                                "prompt copied; click service input and paste manually; "
                                                "elapsed=\\d+ ms"),
                                 QStringLiteral("Special AI \\| Batch Result \\| General AI delivered: none; "
                                                "Special AI not verified; prompt retained; retrying Send "
                                                "repeats delivery to all selected recipients"),
                             });
    EXPECT_FALSE(trace.join(u'\n').contains(QStringLiteral("Paste/Submit | BEGIN")));
    EXPECT_EQ(opened(), QStringList{serviceUrl()});
    EXPECT_TRUE(submissions().isEmpty());
    EXPECT_EQ(program.text(kInputName), kPrompt);
    EXPECT_TRUE(waitUntil(
        [&] {
            return program.element(platform::AutomationCondition::nameEquals(
                       QStringLiteral("General AI delivered: none. Special AI: not verified\u2014see Status. "
                                      "Prompt retained. Do "
                                      "not resend to successful recipients."))) != nullptr;
        },
        5000))
        << "the notice";
}

INSTANTIATE_TEST_SUITE_P(Browsers, ChatCenterSpecialAiTest,
                         ::testing::Values(SpecialAiCase{"Chromium", TestBrowser::Chromium}),
                         [](const ::testing::TestParamInfo<SpecialAiCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace vexa::test
