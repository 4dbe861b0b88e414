#include "app/providers/my_ai_profile_dialog.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/providers/my_ai_profile_store.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/file_work.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

using namespace vexa::app;
using vexa::engine::EncodableMap;
using vexa::test::k;
using vexa::test::ScriptedRunner;
using vexa::test::spin;

namespace vexa::app {
static void PrintTo(const MyAiProfile& p, std::ostream* os) {
    *os << "{slot=" << p.slot << " name=" << p.aiName.toStdString() << " user=" << p.userUrl.toStdString()
        << " recommended=" << p.recommendedUrl.toStdString()
        << " primary=" << p.associatedPrimaryAi.toStdString() << "}";
}
}  // namespace vexa::app

namespace {

MyAiProfile slotProfile(int slot, const QString& name = {}, const QString& recommended = {},
                        const QString& user = {}, const QString& primary = MyAiProfile::kDefaultPrimaryAi) {
    MyAiProfile profile = MyAiProfile::emptySlot(slot);
    profile.aiName = name;
    profile.recommendedUrl = recommended;
    profile.userUrl = user;
    profile.associatedPrimaryAi = primary;
    return profile;
}

// The failure's text, caught inside a coroutine as the Chat Center catches it.
QCoro::Task<QString> failureOf(QCoro::Task<std::optional<MyAiProfile>> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        co_return serviceErrorText(error);
    }
    co_return QString();
}

AiCompanyEntry entryNamed(const QString& name) {
    for (const AiCompanyEntry& entry : MyAiProfileDialogState::directory())
        if (entry.name == name)
            return entry;
    throw std::runtime_error("not in the directory");
}

class MyAiProfileDialogTest : public ::testing::Test {
protected:
    MyAiProfileDialogTest() {
        AppPreferences::resetForTesting();
        runner.replyWith(EncodableMap{{k("success"), true}});
        host.resize(1000, 800);
        host.show();
    }
    ~MyAiProfileDialogTest() override { AppPreferences::resetForTesting(); }

    void givenProject() {
        project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
        VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    }
    MyAiProfile storedSlot(int slot) { return MyAiProfileStore(VexaHomeService()).readAll().at(slot - 1); }

    // Opens the dialog through the Chat Center's entry; the returned task completes once the
    // dialog has closed and the profile is saved (and opened).
    QCoro::Task<std::optional<MyAiProfile>> configure(MyAiProfile profile,
                                                      QString language = QStringLiteral("English")) {
        QCoro::Task<std::optional<MyAiProfile>> task =
            showMyAiProfileConfiguration(&host, std::move(profile), std::move(language), service);
        dialog = host.findChild<MyAiProfileDialog*>();
        return task;
    }
    // As the user types: the field's old text selected and replaced.
    void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    void choose(const QString& name) {
        QComboBox* box = dialog->directoryBox();
        const int index = box->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    QStringList openedAddresses() {
        runner.waitForCalls(runner.calls.size() + 1);
        QStringList addresses;
        for (std::size_t i = 0; i < runner.calls.size(); ++i)
            addresses << *runner.argumentsOf(i).at(k("url")).asString();
        return addresses;
    }
    QString error() const {
        return dialog->errorLabel()->isVisible() ? dialog->errorLabel()->text() : QString();
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    ScriptedRunner runner{QStringLiteral("vexa_ai/browser")};
    AiWindowService service{&runner.app, clock};
    QWidget host;
    QString project;
    MyAiProfileDialog* dialog = nullptr;
};

TEST_F(MyAiProfileDialogTest, TitleNamesTheSlotInEachLanguage) {
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("English"), QStringLiteral("Set Up “My AI 2”")},
        {QStringLiteral("繁體中文"), QStringLiteral("設定「我的 AI 2」")},
        {QStringLiteral("简体中文"), QStringLiteral("设置“我的 AI 2”")},
        {QStringLiteral("Español"), QStringLiteral("Configurar “Mi IA 2”")},
    };
    for (const auto& [language, title] : cases)
        EXPECT_EQ(MyAiProfileDialog::titleText(language, 2), title) << language.toStdString();
    QCoro::Task<std::optional<MyAiProfile>> task = configure(slotProfile(3), QStringLiteral("Español"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("my-ai-title"))->text(),
              QStringLiteral("Configurar “Mi IA 3”"));
    dialog->cancelButton()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

TEST_F(MyAiProfileDialogTest, TheDirectoryLeavesOutThePrimaryAisAndTheStartFollowsTheProfile) {
    const QList<AiCompanyEntry> directory = MyAiProfileDialogState::directory();
    ASSERT_FALSE(directory.isEmpty());
    EXPECT_EQ(directory.first().name, QStringLiteral("Meta AI"));
    for (const AiCompanyEntry& entry : directory)
        EXPECT_FALSE(entry.builtInProvider.has_value()) << entry.name.toStdString();

    struct Case {
        MyAiProfile profile;
        QString choice, url, primary;
    };
    const QList<Case> cases = {
        {slotProfile(1, QStringLiteral("Kimi"), QStringLiteral("https://rec.example/"),
                     QStringLiteral(" https://mine.example/ "), QStringLiteral("Claude")),
         QStringLiteral("Kimi"), QStringLiteral("https://mine.example/"), QStringLiteral("Claude")},
        {slotProfile(2, QStringLiteral("kimi"), QStringLiteral(" https://rec.example/ "), {},
                     QStringLiteral("Copilot")),
         MyAiProfileDialogState::kCustomChoice, QStringLiteral("https://rec.example/"),
         QStringLiteral("ChatGPT")},
        {slotProfile(3), MyAiProfileDialogState::kCustomChoice, QString(), QStringLiteral("ChatGPT")},
    };
    for (const Case& c : cases) {
        MyAiProfileDialogState state(c.profile);
        EXPECT_EQ(state.directoryChoice(), c.choice) << c.profile.slot;
        EXPECT_EQ(state.url(), c.url) << c.profile.slot;
        EXPECT_EQ(state.associatedPrimaryAi(), c.primary) << c.profile.slot;
    }
}

// An untouched recommended address is stored empty, so the slot follows the directory; an
// edited one is the user's own.
TEST_F(MyAiProfileDialogTest, SavingAChosenApplicationStoresTheRecommendedAddressAsUntouched) {
    givenProject();
    const AiCompanyEntry kimi = entryNamed(QStringLiteral("Kimi"));

    QCoro::Task<std::optional<MyAiProfile>> task = configure(slotProfile(2));
    choose(QStringLiteral("Kimi"));
    EXPECT_EQ(dialog->nameField()->text(), kimi.name);
    EXPECT_EQ(dialog->urlField()->text(), kimi.chatUrl);
    dialog->primaryAiBox()->setCurrentIndex(1);
    emit dialog->primaryAiBox()->activated(1);
    dialog->saveButton()->click();
    const std::optional<MyAiProfile> saved = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->userUrl, QString());
    EXPECT_EQ(saved->recommendedUrl, kimi.chatUrl);
    EXPECT_EQ(saved->company, kimi.legalName);
    EXPECT_EQ(saved->companyHomepage, kimi.companyUrl);
    EXPECT_EQ(saved->associatedPrimaryAi, QStringLiteral("Gemini"));
    EXPECT_EQ(storedSlot(2), *saved);
    EXPECT_EQ(storedSlot(2).effectiveUrl(), kimi.chatUrl);
    spin();
    EXPECT_TRUE(runner.calls.empty()) << "Save opens nothing";

    // Edited, and without a scheme: the user's own address, made secure.
    task = configure(*saved);
    EXPECT_EQ(dialog->directoryBox()->currentText(), QStringLiteral("Kimi"));
    type(dialog->urlField(), QStringLiteral("kimi.example/mine"));
    dialog->saveButton()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task))->userUrl, QStringLiteral("https://kimi.example/mine"));
    EXPECT_EQ(storedSlot(2).userUrl, QStringLiteral("https://kimi.example/mine"));
}

TEST_F(MyAiProfileDialogTest, CustomAfterAnApplicationKeepsItsValuesAndDetailsShowThem) {
    MyAiProfileDialog shown(&host, slotProfile(1), service, QStringLiteral("English"));
    dialog = &shown;
    shown.show();
    spin();
    EXPECT_FALSE(shown.restoreButton()->isVisible());
    shown.detailsButton()->click();
    EXPECT_EQ(shown.detailsButton()->text(), QStringLiteral("Less…"));
    EXPECT_FALSE(shown.restoreButton()->isVisible()) << "no recommended address yet";

    choose(QStringLiteral("DeepSeek"));
    const AiCompanyEntry deepSeek = entryNamed(QStringLiteral("DeepSeek"));
    choose(MyAiProfileDialogState::kCustomChoice);
    EXPECT_EQ(shown.state().name(), deepSeek.name);
    EXPECT_EQ(shown.state().url(), deepSeek.chatUrl);
    EXPECT_EQ(shown.state().company(), deepSeek.legalName);
    EXPECT_TRUE(shown.restoreButton()->isVisible());
    EXPECT_EQ(shown.recommendedLabel()->text(), QStringLiteral("Recommended URL: ") + deepSeek.chatUrl);
    EXPECT_EQ(shown.companyLabel()->text(), QStringLiteral("Provider: ") + deepSeek.legalName);

    type(shown.urlField(), QStringLiteral("https://elsewhere.example"));
    shown.restoreButton()->click();
    EXPECT_EQ(shown.urlField()->text(), deepSeek.chatUrl);
    shown.detailsButton()->click();
    EXPECT_FALSE(shown.restoreButton()->isVisible());
}

// One address rule for every typed address: http or https with a host, and nothing else.
TEST_F(MyAiProfileDialogTest, SaveAndOpenFollowTheAddressRule) {
    struct Case {
        QString typed;
        std::optional<QString> saved;  // none: refused
    };
    const QList<Case> cases = {
        {QStringLiteral("https://chat.example/app"), QStringLiteral("https://chat.example/app")},
        {QStringLiteral("  chat.example  "), QStringLiteral("https://chat.example")},
        {QStringLiteral("http://localhost:8080/"), QStringLiteral("http://localhost:8080/")},
        {QStringLiteral("ftp://host"), std::nullopt},
        {QStringLiteral("https://ftp://host"), std::nullopt},
        {QStringLiteral("mailto:someone@example.com"), std::nullopt},
        {QStringLiteral("https://"), std::nullopt},
        {QStringLiteral("https://chat example"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        MyAiProfileDialogState state(slotProfile(4, QStringLiteral("Mine")));
        state.setUrl(c.typed);
        const std::optional<MyAiDialogResult> result = state.finish(true);
        if (c.saved) {
            ASSERT_TRUE(result.has_value()) << c.typed.toStdString();
            EXPECT_EQ(result->profile.userUrl, *c.saved);
            EXPECT_TRUE(result->openAfterSave);
            EXPECT_FALSE(state.errorText().has_value());
            EXPECT_EQ(state.addressToOpen(), c.saved);
        } else {
            EXPECT_FALSE(result.has_value()) << c.typed.toStdString();
            EXPECT_EQ(state.errorText(), MyAiProfileDialogState::kSaveMessage) << c.typed.toStdString();
            EXPECT_EQ(state.addressToOpen(), std::nullopt);
            EXPECT_EQ(state.errorText(), MyAiProfileDialogState::kOpenMessage) << c.typed.toStdString();
        }
    }
    // A good address with no name is refused too; choosing an application clears the message.
    MyAiProfileDialogState unnamed(
        slotProfile(1, QStringLiteral("  "), QStringLiteral("https://rec.example")));
    EXPECT_FALSE(unnamed.finish(false).has_value());
    EXPECT_EQ(unnamed.errorText(), MyAiProfileDialogState::kSaveMessage);
    unnamed.selectDirectory(MyAiProfileDialogState::kCustomChoice);
    EXPECT_FALSE(unnamed.errorText().has_value());
}

TEST_F(MyAiProfileDialogTest, OpenLeavesTheDialogOpenAndSaveAndOpenOpensTheSavedAddress) {
    givenProject();
    QCoro::Task<std::optional<MyAiProfile>> task = configure(slotProfile(1, QStringLiteral("Mine")));
    dialog->openButton()->click();
    spin();
    EXPECT_EQ(error(), MyAiProfileDialogState::kOpenMessage);
    EXPECT_TRUE(runner.calls.empty());

    type(dialog->urlField(), QStringLiteral("mine.example/chat"));
    dialog->openButton()->click();
    EXPECT_EQ(openedAddresses(), QStringList{QStringLiteral("https://mine.example/chat")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(error(), MyAiProfileDialogState::kOpenMessage) << "Open does not clear an earlier message";
    EXPECT_FALSE(storedSlot(1).isConfigured());

    type(dialog->nameField(), QString());
    dialog->saveAndOpenButton()->click();
    EXPECT_EQ(error(), MyAiProfileDialogState::kSaveMessage);
    EXPECT_TRUE(dialog->isVisible());
    type(dialog->nameField(), QStringLiteral("Mine"));
    dialog->saveAndOpenButton()->click();
    const std::optional<MyAiProfile> saved = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(storedSlot(1).effectiveUrl(), QStringLiteral("https://mine.example/chat"));
    EXPECT_EQ(openedAddresses(), (QStringList{QStringLiteral("https://mine.example/chat"),
                                              QStringLiteral("https://mine.example/chat")}));
}

// The caller hears of a failed save; nothing is opened then.
TEST_F(MyAiProfileDialogTest, AStoreThatCannotWriteReachesTheCallerAndOpensNothing) {
    givenProject();
    // The project folder is a plain file: the workbook cannot be written.
    ASSERT_TRUE(QDir(project).removeRecursively());
    QFile blocker(project);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCoro::Task<std::optional<MyAiProfile>> task =
        configure(slotProfile(1, QStringLiteral("Mine"), QStringLiteral("https://mine.example")));
    dialog->saveAndOpenButton()->click();
    EXPECT_FALSE(QCoro::waitFor(failureOf(std::move(task))).isEmpty());
    spin();
    EXPECT_TRUE(runner.calls.empty());
}

// Another window holds My_AI.xlsx's lock while it saves a slot of its own: Save returns at once,
// writes nothing without the lock, and lands once the other window lets go.
TEST_F(MyAiProfileDialogTest, SaveBehindAnotherWindowsLockNeverWaitsNorWritesWithoutIt) {
    givenProject();
    const QString file = *MyAiProfileStore(VexaHomeService()).file();
    vexa::test::OtherWindowHoldingLock otherWindow(file);
    ASSERT_TRUE(otherWindow.holding());
    QCoro::Task<std::optional<MyAiProfile>> task =
        configure(slotProfile(3, QStringLiteral("Mine"), QStringLiteral("https://mine.example")));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    spin();
    EXPECT_FALSE(task.isReady());
    EXPECT_FALSE(QFileInfo::exists(file)) << "written without the lock";

    otherWindow.release();
    ASSERT_TRUE(vexa::test::settleUntil([&] { return task.isReady(); }));
    EXPECT_EQ(storedSlot(3).aiName, QStringLiteral("Mine"));
}

}  // namespace
