#include "app/settings/settings_page.h"

#include "app/kit/answer_settings.h"
#include "app/kit/app_preferences.h"
#include "app/kit/preference_keys.h"
#include "app/kit/service_error.h"
#include "app/settings/create_project_dialog.h"
#include "app/settings/settings_texts.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/prompt_file_service.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_shell.h"
#include "tests/support/contrast.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>

#include <chrono>
#include <memory>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::test::spin;
namespace texts = vexa::app::settings_texts;

namespace {

QCoro::Task<std::optional<QString>> ready(std::optional<QString> answer) { co_return answer; }

class SettingsPageTest : public ::testing::Test {
protected:
    SettingsPageTest() {
        AppPreferences::resetForTesting();
        window.resize(1280, 900);
        window.show();
    }
    ~SettingsPageTest() override {
        page.reset();
        spin();
    }

    QString path(const QString& relative) const { return QDir(QDir::homePath()).filePath(relative); }

    QString makeFolder(const QString& relative) const {
        QDir().mkpath(path(relative));
        return path(relative);
    }

    // The page as the home shell builds it, over a project switch that behaves as the app
    // state's: the preference, then a rebuild with the new folder.
    void open(const QString& homePath = {}, double fontScale = 1.0,
              const QString& language = QStringLiteral("English")) {
        if (!homePath.isEmpty())
            VexaHomeService().setHomePath(homePath, VexaHomeService::lastNonEmptySegment(homePath), false);
        SettingsPageArgs args{QStringLiteral("Black"), fontScale, language, homePath, {}, {}, {}, {}, {}};
        args.onAppearanceChanged = [this](const QString& v) { appearances << v; };
        args.onFontScaleChanged = [this](double v) { scales << v; };
        args.onLanguageChanged = [this](const QString& v) { languages << v; };
        args.onHomePathChanged = [this](const QString& folder) {
            if (switchFailure)
                throw FileSystemError(*switchFailure);
            switched << folder;
            VexaHomeService().setHomePath(folder, VexaHomeService::lastNonEmptySegment(folder), false);
            SettingsPageArgs next = page->args();
            next.homePath = folder;
            page->setArgs(next);
        };
        SettingsPageEnvironment environment;
        environment.clock = &clock;
        environment.shell = &shell;
        environment.fileWork = [] { return FileWork::OnCallerThread; };
        environment.chooseFolder = [this](QWidget*, QString title, QString start) {
            folderRequests << (title + u'|' + start);
            return ready(folderAnswer);
        };
        environment.chooseFile = [this](QWidget*, QString title) {
            fileRequests << title;
            return ready(fileAnswer);
        };
        page = std::make_unique<SettingsPage>(args, &window, environment);
        page->resize(1000, 800);
        page->show();
        spin();
    }

    // The page's dialog of that name while it is shown.
    QDialog* shown(const QString& key) const {
        for (QDialog* dialog : window.findChildren<QDialog*>(key))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    QString textOf(const QString& key) const {
        QStringList all;
        if (QDialog* dialog = shown(key))
            for (QLabel* label : dialog->findChildren<QLabel*>())
                all << label->text();
        return all.join(u'\n');
    }
    // Presses the dialog's button at `index` (left to right); false when it is not shown.
    bool answer(const QString& key, int index) {
        spin();
        QDialog* dialog = shown(key);
        if (!dialog)
            return false;
        auto* button = dialog->findChild<QPushButton*>(key + u'-' + QString::number(index));
        if (!button)
            return false;
        button->click();
        spin();
        return true;
    }

    // "Open Existing Project…" through "Continue" to the folder dialog answering `folder`.
    void openFolder(const QString& folder) {
        folderAnswer = folder;
        page->openButton()->click();
        ASSERT_TRUE(answer(SettingsPageState::kConfirmSwitchKey, 1));
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    vexa::platform::sim::SimDesktop desktop{clock};
    vexa::platform::sim::SimShell shell{desktop};
    QWidget window;
    std::unique_ptr<SettingsPage> page;
    std::optional<QString> folderAnswer;
    std::optional<QString> fileAnswer;
    std::optional<QString> switchFailure;
    QStringList folderRequests, fileRequests, switched, appearances, languages;
    QList<double> scales;
};

// ---- Opening a project

TEST_F(SettingsPageTest, OpeningRefusesAProjectsWorkingFolderInAnyCase) {
    const QString alpha = makeFolder(QStringLiteral("Projects/Alpha"));
    open(alpha);
    for (const char* name :
         {"VexaAI", "temp", "ATTACHMENTS", "Knowledge", "backup", "SessionQ&A", "Traffic"}) {
        const QString folder = alpha + u'/' + QString::fromUtf8(name) + u'/';  // a trailing separator too
        const bool existed = QFileInfo::exists(folder);  // the project's own VexaAI folder does
        openFolder(folder);
        EXPECT_EQ(textOf(SettingsPageState::kOpenFailedKey),
                  texts::kOpenFailedTitle + u'\n' +
                      texts::subfolderRefused(QString::fromUtf8(name).toLower()));
        ASSERT_TRUE(answer(SettingsPageState::kOpenFailedKey, 0)) << name;
        EXPECT_EQ(QFileInfo::exists(folder), existed) << name << ": nothing is created";
    }
    EXPECT_TRUE(switched.isEmpty());
    EXPECT_FALSE(page->state().busy());
    // The folder dialog starts beside the current project.
    EXPECT_EQ(folderRequests.value(0), texts::kFolderDialogTitle + u'|' + path(QStringLiteral("Projects")));
}

TEST_F(SettingsPageTest, OpeningAsksToInitializeOnlyAFolderWithoutWorkingFiles) {
    const struct {
        const char* name;
        const char* folder;  // made inside the chosen folder
        const char* file;    // written inside the chosen folder
        bool asked;
    } cases[] = {
        {"only Bridge.xlsx", nullptr, "Bridge.xlsx", false},
        {"only Settings.xlsx", nullptr, "Settings.xlsx", false},
        {"only Attachments", "Attachments", nullptr, false},
        {"a VexaAI folder", "VexaAI", nullptr, false},
        {"a folder named Bridge.xlsx", "Bridge.xlsx", nullptr, true},
        {"nothing", nullptr, nullptr, true},
    };
    open();
    int n = 0;
    for (const auto& c : cases) {
        const QString folder = makeFolder(QStringLiteral("Projects/P%1").arg(++n));
        if (c.folder)
            QDir(folder).mkpath(QString::fromUtf8(c.folder));
        if (c.file) {
            QFile file(QDir(folder).filePath(QString::fromUtf8(c.file)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        openFolder(folder);
        EXPECT_EQ(shown(SettingsPageState::kInitializeKey) != nullptr, c.asked) << c.name;
        if (c.asked) {
            EXPECT_EQ(textOf(SettingsPageState::kInitializeKey),
                      texts::initializeTitle({}) + u'\n' + texts::initializeText({}));
            ASSERT_TRUE(answer(SettingsPageState::kInitializeKey, 1)) << c.name;
        }
        EXPECT_EQ(switched.value(n - 1), folder) << c.name;
        EXPECT_TRUE(page->state().busy()) << c.name << ": busy until the user has read where it went";
        EXPECT_FALSE(page->openButton()->isEnabled());
        EXPECT_FALSE(page->busyIndicator()->isHidden());
        EXPECT_EQ(textOf(SettingsPageState::kOpenedKey), texts::kProjectChangedTo + u'\n' + folder) << c.name;
        ASSERT_TRUE(answer(SettingsPageState::kOpenedKey, 0)) << c.name;
        EXPECT_FALSE(page->state().busy()) << c.name;
        EXPECT_TRUE(page->openButton()->isEnabled());
        EXPECT_EQ(page->projectLabel()->text(), folder);
    }

    // The current project chosen again switches to it again.
    openFolder(switched.constLast());
    ASSERT_TRUE(answer(SettingsPageState::kOpenedKey, 0));
    EXPECT_EQ(switched.size(), n + 1);
}

TEST_F(SettingsPageTest, CancellingAnyQuestionChangesNothingAndNeverSetsBusy) {
    const QString empty = makeFolder(QStringLiteral("Projects/Empty"));
    open();
    const struct {
        const char* name;
        std::optional<QString> chosen;
        int confirm;  // the button pressed in "Change Project"
        bool initialize;
    } cases[] = {
        {"Cancel in Change Project", empty, 0, false},
        {"no folder chosen", std::nullopt, 1, false},
        {"a blank folder", QStringLiteral("  "), 1, false},
        {"Cancel in Initialize This Folder?", empty, 1, true},
    };
    for (const auto& c : cases) {
        folderRequests.clear();
        folderAnswer = c.chosen;
        page->openButton()->click();
        EXPECT_FALSE(page->state().busy()) << c.name;
        ASSERT_TRUE(answer(SettingsPageState::kConfirmSwitchKey, c.confirm)) << c.name;
        EXPECT_EQ(folderRequests.size(), c.confirm) << c.name;
        if (c.initialize) {
            ASSERT_TRUE(answer(SettingsPageState::kInitializeKey, 0)) << c.name;
        }
        EXPECT_FALSE(page->state().busy()) << c.name;
        EXPECT_EQ(shown(SettingsPageState::kOpenedKey), nullptr) << c.name;
    }
    // Escape counts as Cancel.
    page->openButton()->click();
    spin();
    QTest::keyClick(shown(SettingsPageState::kConfirmSwitchKey), Qt::Key_Escape);
    spin();
    EXPECT_TRUE(switched.isEmpty());
    EXPECT_FALSE(page->state().busy());
    EXPECT_EQ(page->projectLabel()->text(), QStringLiteral("Not selected"));
    // Without a project the folder dialog starts at the stored root for new projects.
    VexaHomeService().saveProjectRootPath(path(QStringLiteral("Roots")));
    openFolder(QString());
    EXPECT_EQ(folderRequests.constLast(), texts::kFolderDialogTitle + u'|' + path(QStringLiteral("Roots")));
}

TEST_F(SettingsPageTest, AClickOutsideCancelsExactlyTheDialogsThatAllowIt) {
    const QString alpha = makeFolder(QStringLiteral("Projects/Alpha"));
    const QString empty = makeFolder(QStringLiteral("Projects/Empty"));
    open(alpha);
    // A click on the window's corner, away from the centred dialog, sent in through the window.
    const auto clickOutside = [this](const QString& key) {
        spin();
        if (!shown(key))
            return false;
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        spin();
        return true;
    };

    // "Change Project": closed, counts as not confirmed.
    page->openButton()->click();
    ASSERT_TRUE(clickOutside(SettingsPageState::kConfirmSwitchKey));
    EXPECT_EQ(shown(SettingsPageState::kConfirmSwitchKey), nullptr);
    EXPECT_TRUE(folderRequests.isEmpty());

    // "Initialize This Folder?" and the opened project stay.
    openFolder(empty);
    ASSERT_TRUE(clickOutside(SettingsPageState::kInitializeKey));
    ASSERT_TRUE(answer(SettingsPageState::kInitializeKey, 1));
    ASSERT_TRUE(clickOutside(SettingsPageState::kOpenedKey));
    ASSERT_TRUE(answer(SettingsPageState::kOpenedKey, 0));
    EXPECT_EQ(switched, QStringList{empty});

    // An open failure and the file information close.
    openFolder(alpha + QStringLiteral("/VexaAI"));
    ASSERT_TRUE(clickOutside(SettingsPageState::kOpenFailedKey));
    EXPECT_EQ(shown(SettingsPageState::kOpenFailedKey), nullptr);
    page->infoButton()->click();
    ASSERT_TRUE(clickOutside(SettingsPageState::kFileInfoKey));
    EXPECT_EQ(shown(SettingsPageState::kFileInfoKey), nullptr);

    // A creation failure closes and ends busy; the creation result stays.
    for (const QString& name : {QStringLiteral("Alpha"), QStringLiteral("Beta")}) {
        page->createButton()->click();
        spin();
        auto* dialog = qobject_cast<CreateProjectDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The dialog starts on the projects folder, where Alpha already is.
        QTest::keyClicks(dialog->nameField(), name);
        dialog->createButton()->click();
        const QString key = name == QStringLiteral("Alpha") ? SettingsPageState::kCreateFailedKey
                                                            : SettingsPageState::kCreatedKey;
        ASSERT_TRUE(clickOutside(key)) << name.toStdString();
        EXPECT_EQ(shown(key) != nullptr, key == SettingsPageState::kCreatedKey) << name.toStdString();
        EXPECT_EQ(page->state().busy(), key == SettingsPageState::kCreatedKey) << name.toStdString();
        if (shown(key)) {
            ASSERT_TRUE(answer(key, 0));
        }
    }
    EXPECT_EQ(switched, QStringList{empty});
    EXPECT_FALSE(page->state().busy());
}

TEST_F(SettingsPageTest, OpeningNeverMakesAFolderAndAFailedSwitchSaysWhy) {
    open();
    const QString missing = path(QStringLiteral("Projects/Typo"));
    openFolder(missing);
    EXPECT_EQ(textOf(SettingsPageState::kOpenFailedKey),
              texts::kOpenFailedTitle + u'\n' + VexaHomeService::kProjectFolderMissingMessage);
    ASSERT_TRUE(answer(SettingsPageState::kOpenFailedKey, 0));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(switched.isEmpty());

    const QString beta = makeFolder(QStringLiteral("Projects/Beta"));
    QDir(beta).mkpath(QStringLiteral("VexaAI"));
    switchFailure = QStringLiteral("The preferences could not be written.");
    openFolder(beta);
    EXPECT_FALSE(page->state().busy());
    EXPECT_EQ(textOf(SettingsPageState::kOpenFailedKey), texts::kOpenFailedTitle + u'\n' + *switchFailure);
    ASSERT_TRUE(answer(SettingsPageState::kOpenFailedKey, 0));
    EXPECT_EQ(shown(SettingsPageState::kOpenedKey), nullptr) << "no claim that the project changed";
    EXPECT_EQ(page->projectLabel()->text(), QStringLiteral("Not selected"));
}

// ---- Creating a project

TEST_F(SettingsPageTest, CreatingPreviewsAndMakesTheFolderThenOpensItOnRequest) {
    const QString alpha = makeFolder(QStringLiteral("Projects/Alpha"));
    open(alpha);
    for (const bool openIt : {false, true}) {
        const QString name = openIt ? QStringLiteral("Alpha") : QStringLiteral("Gamma");
        page->createButton()->click();
        spin();
        auto* dialog = qobject_cast<CreateProjectDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The list starts on the folder that holds the projects.
        const QString projects = dialog->state().drive();
        EXPECT_EQ(std::optional<QString>(projects), VexaHomeService().loadProjectRootPath());
        QTest::keyClicks(dialog->directoryField(), QStringLiteral("/Work//Sub/"));
        QTest::keyClicks(dialog->nameField(), name);
        const QString target = QDir(projects).filePath(QStringLiteral("Work/Sub/") + name);
        EXPECT_EQ(dialog->previewLabel()->text(), target);
        dialog->createButton()->click();
        spin();
        EXPECT_TRUE(page->state().busy());
        EXPECT_TRUE(QFileInfo(target).isDir());
        EXPECT_EQ(textOf(SettingsPageState::kCreatedKey),
                  texts::kCreatedTitle + u'\n' + texts::createdText(name));
        ASSERT_TRUE(answer(SettingsPageState::kCreatedKey, openIt ? 1 : 0));
        EXPECT_FALSE(page->state().busy());
        EXPECT_EQ(shown(SettingsPageState::kConfirmSwitchKey), nullptr);
        EXPECT_EQ(shown(SettingsPageState::kOpenedKey), nullptr);
        EXPECT_EQ(switched, openIt ? QStringList{target} : QStringList{}) << name.toStdString();
        EXPECT_EQ(VexaHomeService().loadProjectRootPath(),
                  QDir(projects).filePath(QStringLiteral("Work/Sub")));
    }
}

TEST_F(SettingsPageTest, CreatingAnExistingFolderSaysSoInTheUiLanguage) {
    const QString alpha = makeFolder(QStringLiteral("Projects/Alpha"));
    open(alpha, 1.0, QStringLiteral("Español"));
    page->createButton()->click();
    spin();
    auto* dialog = qobject_cast<CreateProjectDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The dialog starts on the projects folder, where Alpha already is.
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Alpha"));
    dialog->createButton()->click();
    spin();
    EXPECT_EQ(textOf(SettingsPageState::kCreateFailedKey),
              texts::kCreateFailedTitle + u'\n' +
                  QStringLiteral("Esta carpeta de proyecto ya existe. Elija otro nombre de proyecto o use "
                                 "“Abrir proyecto existente”."));
    EXPECT_TRUE(page->state().busy()) << "until the message is closed";
    ASSERT_TRUE(answer(SettingsPageState::kCreateFailedKey, 0));
    EXPECT_FALSE(page->state().busy());
    EXPECT_TRUE(switched.isEmpty());

    // Cancel in the dialog ends the flow without busy.
    page->createButton()->click();
    spin();
    dialog = qobject_cast<CreateProjectDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    spin();
    EXPECT_FALSE(page->state().busy());
    EXPECT_EQ(shown(SettingsPageState::kCreatedKey), nullptr);
}

// ---- Prompt files

TEST_F(SettingsPageTest, PromptSlotsFollowTheProject) {
    open();
    for (QPushButton* slot : page->promptFileButtons())
        EXPECT_FALSE(slot->isEnabled()) << "no project";
    EXPECT_FALSE(page->browseButton()->isEnabled());
    EXPECT_TRUE(page->createButton()->isEnabled());

    // Another project whose slot 2 is set already.
    const QString beta = makeFolder(QStringLiteral("Projects/Beta"));
    QDir(beta).mkpath(QStringLiteral("VexaAI"));
    const QString own = path(QStringLiteral("Prompts/Mine.xlsx"));
    PromptFileService().setPath(beta, 2, own);
    openFolder(beta);
    ASSERT_TRUE(answer(SettingsPageState::kOpenedKey, 0));

    const QString standard = QDir(beta).filePath(QStringLiteral("VexaAI/PromptGeneral.xlsx"));
    EXPECT_TRUE(QFileInfo(standard).isFile());
    const QStringList expected{standard, own, texts::choosePromptFile({}), texts::choosePromptFile({})};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(page->promptFileButtons()[i]->isEnabled());
        EXPECT_EQ(page->promptFileButtons()[i]->toolTip(), expected[i]) << "slot " << i + 1;
    }
    EXPECT_EQ(PromptFileService().paths(beta).value(2), std::nullopt) << "slots 2 to 4 are never filled";

    // A chosen workbook replaces slot 4; a cancelled choice changes nothing.
    fileAnswer = path(QStringLiteral("Prompts/Four.xlsx"));
    page->promptFileButtons()[3]->click();
    spin();
    fileAnswer.reset();
    page->promptFileButtons()[1]->click();
    spin();
    EXPECT_EQ(fileRequests,
              (QStringList{QStringLiteral("Select Prompt File 4"), QStringLiteral("Select Prompt File 2")}));
    EXPECT_EQ(page->promptFileButtons()[3]->toolTip(), *PromptFileService().paths(beta).value(3));
    EXPECT_EQ(page->promptFileButtons()[1]->toolTip(), own);
}

TEST_F(SettingsPageTest, StoreFailuresBecomeNoticesAndPagesOfMissingFoldersAreNotMade) {
    // The managed folder is a file: the standard workbook cannot be made.
    const QString broken = makeFolder(QStringLiteral("Projects/Broken"));
    QFile blocker(QDir(broken).filePath(QStringLiteral("VexaAI")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open();
    QSignalSpy notices(page.get(), &SettingsPage::noticeRequested);
    VexaHomeService().setHomePath(broken, QStringLiteral("Broken"), false);
    SettingsPageArgs args = page->args();
    args.homePath = broken;
    page->setArgs(args);
    spin();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_FALSE(notices[0][0].toString().isEmpty());
    EXPECT_EQ(page->promptFileButtons()[0]->toolTip(), texts::choosePromptFile({}));

    // A callback of the app state that fails is a notice too, not an exception out of a slot.
    args.onLanguageChanged = [](const QString&) {
        throw FileSystemError(QStringLiteral("Language file is read-only."));
    };
    page->setArgs(args);
    page->languageChips()[3]->click();
    spin();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1][0].toString(), QStringLiteral("Language file is read-only."));

    // A project folder that has gone is not made again by the page.
    const QString gone = path(QStringLiteral("Projects/Gone"));
    args.homePath = gone;
    page->setArgs(args);
    spin();
    EXPECT_FALSE(QFileInfo::exists(gone));
    page->browseButton()->click();
    EXPECT_EQ(textOf(SettingsPageState::kOpenFailedKey),
              texts::kOpenFailedTitle + u'\n' + VexaHomeService::kProjectFolderMissingMessage);
    ASSERT_TRUE(answer(SettingsPageState::kOpenFailedKey, 0));
}

TEST_F(SettingsPageTest, BrowseOpensTheFileManagerOrSaysWhyNot) {
    const QString alpha = makeFolder(QStringLiteral("Projects/Alpha"));
    open(alpha);
    page->browseButton()->click();
    ASSERT_EQ(shell.requests().size(), 1);
    EXPECT_EQ(shell.requests()[0].counterpart, vexa::platform::Counterpart::FileManager);
    EXPECT_EQ(shell.requests()[0].target, alpha);

    shell.setFailing(true);
    page->browseButton()->click();
    EXPECT_TRUE(textOf(SettingsPageState::kOpenFailedKey)
                    .startsWith(texts::kOpenFailedTitle + u'\n' + texts::kFileManagerFailedPrefix));
    ASSERT_TRUE(answer(SettingsPageState::kOpenFailedKey, 0));
}

// ---- Chips

TEST_F(SettingsPageTest, FontChipIsSelectedWithinAThousandth) {
    const struct {
        double scale;
        int selected;  // -1: none
    } cases[] = {{1.0004, 2}, {0.95, -1}, {0.85, 0}, {1.2, 4}, {1.0011, -1}};
    for (const auto& c : cases) {
        open({}, c.scale);
        for (int i = 0; i < page->fontScaleChips().size(); ++i)
            EXPECT_EQ(page->fontScaleChips()[i]->isChecked(), i == c.selected) << c.scale << " chip " << i;
    }
    EXPECT_EQ(page->fontScaleChips()[2]->text(), QStringLiteral("Medium (Default)"));

    // A press always hands its value on, also for the selected chip, and the selection stays
    // with the app state's value until it changes.
    open({}, 1.0);
    page->fontScaleChips()[2]->click();
    page->fontScaleChips()[2]->click();
    page->fontScaleChips()[4]->click();
    EXPECT_EQ(scales, (QList<double>{1.0, 1.0, 1.2}));
    EXPECT_TRUE(page->fontScaleChips()[2]->isChecked());
    EXPECT_FALSE(page->fontScaleChips()[4]->isChecked());
    page->appearanceChips()[2]->click();
    page->languageChips()[1]->click();
    EXPECT_EQ(appearances, QStringList{QStringLiteral("Deep Green")});
    EXPECT_EQ(languages, QStringList{QStringLiteral("简体中文")});
}

TEST_F(SettingsPageTest, CleanBackgroundWritesItsKeysAndANewRequestForEveryYes) {
    auto& prefs = AppPreferences::instance();
    prefs.setBool(preference_keys::kCleanBackgroundTemporarilyClosed, true);
    open();
    EXPECT_TRUE(page->cleanBackgroundChips()[1]->isChecked()) << "No (Default) when the key is missing";

    const qint64 now = clock.now().toMSecsSinceEpoch() * 1000;
    page->cleanBackgroundChips()[0]->click();
    EXPECT_EQ(prefs.getBool(preference_keys::kCleanBackgroundEnabled), true);
    EXPECT_EQ(prefs.getBool(preference_keys::kCleanBackgroundTemporarilyClosed), false);
    EXPECT_EQ(prefs.getInt(preference_keys::kCleanBackgroundReopenRequest), now);
    EXPECT_TRUE(page->cleanBackgroundChips()[0]->isChecked());

    // Pressed again within the same clock tick: still a different request.
    page->cleanBackgroundChips()[0]->click();
    const qint64 second = prefs.getInt(preference_keys::kCleanBackgroundReopenRequest).value_or(0);
    EXPECT_GT(second, now);

    // "No (Default)" writes only the first key.
    prefs.setBool(preference_keys::kCleanBackgroundTemporarilyClosed, true);
    page->cleanBackgroundChips()[1]->click();
    EXPECT_EQ(prefs.getBool(preference_keys::kCleanBackgroundEnabled), false);
    EXPECT_EQ(prefs.getBool(preference_keys::kCleanBackgroundTemporarilyClosed), true);
    EXPECT_EQ(prefs.getInt(preference_keys::kCleanBackgroundReopenRequest), second);
    EXPECT_TRUE(page->cleanBackgroundChips()[1]->isChecked());

    // A new page reads what another window wrote to the file.
    vexa::platform::PreferenceStore other;
    other.setBool(preference_keys::kCleanBackgroundEnabled, true);
    open();
    EXPECT_TRUE(page->cleanBackgroundChips()[0]->isChecked());
}

TEST_F(SettingsPageTest, TextsFollowTheLanguageAndTheFileInformationStaysEnglish) {
    open({}, 1.0, QStringLiteral("简体中文"));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("settings-title"))->text(), QStringLiteral("设置"));
    EXPECT_EQ(page->appearanceChips()[2]->text(), QStringLiteral("深绿色"));
    EXPECT_EQ(page->languageChips()[5]->text(), QStringLiteral("العربية"));
    SettingsPageArgs args = page->args();
    args.language = QStringLiteral("اردو");
    page->setArgs(args);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("settings-title"))->text(), QStringLiteral("ترتیبات"));
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(page->languageChips()[6]->isChecked());

    page->infoButton()->click();
    spin();
    const QString info = textOf(SettingsPageState::kFileInfoKey);
    EXPECT_TRUE(
        info.startsWith(texts::kFileInfoTitle + u'\n' + QStringLiteral("VexaAI creates these items")));
    EXPECT_TRUE(info.contains(QStringLiteral("\n\nRETENTION RULE\n\nWhen uncertain, keep the file.")));
    ASSERT_TRUE(answer(SettingsPageState::kFileInfoKey, 0));

    QStringList sections;
    args.onOpenHelp = [&sections](const QString& s) { sections << s; };
    page->setArgs(args);
    page->moreButton()->click();
    EXPECT_EQ(sections, QStringList{QStringLiteral("settings")});
}

}  // namespace

// In a right-to-left language every heading reads in that language and from the right, the
// Clean Background one as the others.
TEST_F(SettingsPageTest, HeadingsReadFromTheRightInArabic) {
    const QString arabic = QStringLiteral("العربية");
    window.setLayoutDirection(Qt::RightToLeft);
    open({}, 1.0, arabic);
    const std::pair<const char*, QString> headings[] = {{"Appearance", QStringLiteral("المظهر")},
                                                        {"Clean Background", QStringLiteral("خلفية نظيفة")}};
    for (const auto& [english, translated] : headings) {
        SCOPED_TRACE(english);
        QLabel* heading = nullptr;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page.get()) &&
                (label->text() == QString::fromLatin1(english) || label->text() == translated))
                heading = label;
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), translated);
        // The heading's ink lies at the label's right end.
        const QImage drawn = heading->grab().toImage();
        const QRgb ground = drawn.pixel(0, drawn.height() - 1);
        int leftmost = drawn.width();
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != ground)
                    leftmost = std::min(leftmost, x);
        EXPECT_GT(leftmost, drawn.width() / 2) << heading->text().toStdString();
    }
}

TEST_F(SettingsPageTest, AnswersGroupStoresTheWaitAndTheInstructionAndRestoresTheDefault) {
    AnswerSettings::setReadBound(std::chrono::minutes(9));
    open();
    ASSERT_NE(page->answerBoundField(), nullptr);
    EXPECT_EQ(page->answerBoundField()->value(), 9) << "shows what is stored";
    EXPECT_EQ(page->answerBoundField()->minimum(), 1);
    EXPECT_EQ(page->answerBoundField()->maximum(), 60);
    EXPECT_EQ(page->compareInstructionField()->toPlainText(), AnswerSettings::defaultCompareInstruction());

    page->answerBoundField()->setValue(25);
    page->compareInstructionField()->setPlainText(QStringLiteral("Merge them."));
    vexa::platform::PreferenceStore file;  // what another window reads
    EXPECT_EQ(file.getInt(QStringLiteral("answerReadBoundMinutes")), 25);
    EXPECT_EQ(file.getString(QStringLiteral("answerCompareInstruction")), QStringLiteral("Merge them."));

    page->restoreInstructionButton()->click();
    EXPECT_EQ(page->compareInstructionField()->toPlainText(), AnswerSettings::defaultCompareInstruction());
    EXPECT_FALSE(vexa::platform::PreferenceStore().containsKey(QStringLiteral("answerCompareInstruction")))
        << "the default stays the product's, not a copy kept as the user's";

    // The judge's rubric, the same way.
    ASSERT_NE(page->judgeRubricField(), nullptr);
    EXPECT_EQ(page->judgeRubricField()->toPlainText(), AnswerSettings::defaultJudgeRubric());
    page->judgeRubricField()->setPlainText(QStringLiteral("Only say which is right."));
    EXPECT_EQ(vexa::platform::PreferenceStore().getString(QStringLiteral("answerJudgeRubric")),
              QStringLiteral("Only say which is right."));
    EXPECT_EQ(AnswerSettings::judgeRubric(), QStringLiteral("Only say which is right."));
    page->restoreRubricButton()->click();
    EXPECT_EQ(page->judgeRubricField()->toPlainText(), AnswerSettings::defaultJudgeRubric());
    EXPECT_FALSE(vexa::platform::PreferenceStore().containsKey(QStringLiteral("answerJudgeRubric")));
}

// The wait's spin box shows its step arrows in every appearance, and a screen reader hears what it
// sets, in the page's language.
TEST_F(SettingsPageTest, TheAnswerWaitShowsItsArrowsAndSaysWhatItSets) {
    for (const QString& language : {QStringLiteral("English"), QString::fromUtf8("العربية")}) {
        open({}, 1.0, language);
        EXPECT_EQ(page->answerBoundField()->accessibleName(), settings_texts::answerWaitLabel(language));
    }
    for (const QString& appearance : vexaAppearanceNames()) {
        applyVexaTheme(&window, vexaThemeFor(appearance));
        open();
        QSpinBox* box = page->answerBoundField();
        box->setValue(30);  // both arrows can step
        const QImage drawn = box->grab().toImage();
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        for (const QStyle::SubControl control : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            // The middle of the button, clear of its edges and the box's frame.
            const QRect area = box->style()
                                   ->subControlRect(QStyle::CC_SpinBox, &option, control, box)
                                   .adjusted(5, 4, -5, -4)
                                   .intersected(drawn.rect());
            ASSERT_FALSE(area.isEmpty()) << appearance.toStdString();
            const QRgb ground =
                vexa::test::commonestColour(drawn, [&](int x, int y) { return area.contains(x, y); });
            double best = 1;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    best =
                        std::max(best, vexa::test::contrastRatio(QColor(drawn.pixel(x, y)), QColor(ground)));
            EXPECT_GE(best, vexa::test::kReadableIcon)
                << appearance.toStdString() << " arrow " << int(control);
        }
    }
}
