#include "app/main/project_activation.h"
#include "app/main/project_setup_page.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/vexa_theme.h"
#include "tests/support/file_work.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vexa::app;

using vexa::test::spin;

namespace {

template <typename T> QCoro::Task<T> readyValue(T value) { co_return value; }

const QString kGuideCreated =
    QStringLiteral("VexaAI Project Guide.docx was created in the project directory.");

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QCoro::Task<> created() { co_return; }

struct CreateCall {
    QString path;
    QString projectName;
    QString assistantName;
};

class ProjectSetupPageTest : public ::testing::Test {
protected:
    ProjectSetupPageTest() {
        AppPreferences::resetForTesting();
        // Opened before any turn, as the program opens it at its start.
        AppPreferences::instance();
        projects = home.path() + QStringLiteral("/Projects");
        QDir().mkpath(projects);
        page = std::make_unique<ProjectSetupPage>(
            [this](const QString& path, const QString& name, const QString& assistant) {
                calls.push_back({path, name, assistant});
                if (onCreate)
                    onCreate(path, name, assistant);
                return created();
            });
        page->state().setProjectsFolderPrompt([this](const QString& name) {
            prompts << name;
            return readyValue(promptAnswer);
        });
        page->state().setFolderChooser([this] {
            ++choices;
            return readyValue(chosenFolder);
        });
        page->resize(900, 560);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    ~ProjectSetupPageTest() override {
        page.reset();
        AppPreferences::resetForTesting();
    }

    void type(const QString& projectName, const QString& assistantName = QStringLiteral("Vexa")) {
        page->projectNameField()->clear();
        QTest::keyClicks(page->projectNameField(), projectName);
        page->assistantNameField()->clear();
        QTest::keyClicks(page->assistantNameField(), assistantName);
    }
    void clickCreate() { QTest::mouseClick(page->createButton(), Qt::LeftButton); }
    QString shownError() const {
        return page->errorLabel()->isVisible() ? page->errorLabel()->text() : QString();
    }
    bool projectNameSelectedAndFocused() const {
        return page->projectNameField()->hasFocus() &&
               page->projectNameField()->selectedText() == page->projectNameField()->text();
    }

    vexa::test::TestHome home;
    QString projects;
    std::unique_ptr<ProjectSetupPage> page;
    std::vector<CreateCall> calls;
    std::function<void(const QString&, const QString&, const QString&)> onCreate;
    QStringList prompts;
    bool promptAnswer = true;
    QString chosenFolder;
    int choices = 0;
};

TEST_F(ProjectSetupPageTest, StartsWithTheDefaultsAndFocusesTheProjectName) {
    EXPECT_EQ(page->assistantNameField()->text(), QStringLiteral("Vexa"));
    EXPECT_FALSE(page->errorLabel()->isVisible());
    EXPECT_TRUE(page->createButton()->isEnabled());
    QTRY_VERIFY(page->projectNameField()->hasFocus());
    // Enter in the project field moves on and selects the assistant's name.
    QTest::keyClick(page->projectNameField(), Qt::Key_Return);
    EXPECT_TRUE(page->assistantNameField()->hasFocus());
    EXPECT_EQ(page->assistantNameField()->selectedText(), QStringLiteral("Vexa"));
}

TEST_F(ProjectSetupPageTest, InvalidNamesShowTheMessageBeforeAnyDialog) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("   "), QStringLiteral("Please specify a project name.")},
        {QStringLiteral("Work:Q3"),
         QStringLiteral("The project name contains a character that file names cannot use.")},
        {QStringLiteral("Draft."), QStringLiteral("The project name cannot end with a period or a space.")},
    };
    for (const auto& [name, message] : cases) {
        type(name);
        clickCreate();
        EXPECT_EQ(shownError(), message) << name.toStdString();
        EXPECT_TRUE(projectNameSelectedAndFocused()) << name.toStdString();
        EXPECT_FALSE(page->state().busy());
    }
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(calls.empty());
    // Typing into the project name removes the error line.
    QTest::keyClicks(page->projectNameField(), QStringLiteral("x"));
    EXPECT_EQ(shownError(), QString());
}

TEST_F(ProjectSetupPageTest, CancellingTheFolderQuestionsLeavesThePageAsItWas) {
    type(QStringLiteral("Alpha"));
    promptAnswer = false;
    clickCreate();
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(choices, 0);

    promptAnswer = true;
    chosenFolder = QStringLiteral("  ");
    clickCreate();
    EXPECT_EQ(choices, 1);

    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(shownError(), QString());
    EXPECT_FALSE(page->state().busy());
    EXPECT_TRUE(page->createButton()->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(projects + QStringLiteral("/Alpha")));
}

TEST_F(ProjectSetupPageTest, CreatesTheTrimmedProjectAndHandsItOn) {
    type(QStringLiteral("  Alpha  "), QStringLiteral("   "));
    chosenFolder = projects;
    QTest::keyClick(page->assistantNameField(), Qt::Key_Return);

    ASSERT_EQ(calls.size(), 1u);
    const QString expected = QDir(projects).filePath(QStringLiteral("Alpha"));
    EXPECT_EQ(calls[0].path, expected);
    EXPECT_EQ(calls[0].projectName, QStringLiteral("Alpha"));
    EXPECT_EQ(calls[0].assistantName, QStringLiteral("Vexa"));
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(page->state().homeService().loadHomePath(), expected);
    // Stays busy until the app state replaces the page; Enter does nothing meanwhile.
    EXPECT_TRUE(page->state().busy());
    EXPECT_FALSE(page->createButton()->isEnabled());
    QTest::keyClick(page->assistantNameField(), Qt::Key_Return);
    EXPECT_EQ(calls.size(), 1u);

    // The stored projects folder is used next time without asking.
    EXPECT_EQ(page->state().homeService().loadProjectRootPath(), projects);
}

TEST_F(ProjectSetupPageTest, FirstProjectGetsItsManagedFolderAndFiles) {
    QString notice;
    // As the window does it: the files are made on the project's file-work queue, not in the click.
    onCreate = [&notice](const QString& path, const QString& name, const QString& assistant) {
        queueFileWork(projectPreparationFile(path), FileWork::OnWorkerThread,
                      [&notice, path, name, assistant] {
                          notice = prepareFirstProject(path, name, {QStringLiteral("Black"), assistant, 1.0});
                      });
    };
    type(QStringLiteral("Alpha"), QStringLiteral("Nova"));
    chosenFolder = projects;
    clickCreate();
    vexa::test::settleFileWork();

    const QDir project(QDir(projects).filePath(QStringLiteral("Alpha")));
    EXPECT_EQ(notice, kGuideCreated);
    for (const QString& file :
         {QStringLiteral("VexaAI/Bridge.xlsx"), QStringLiteral("VexaAI/AI_Providers.xlsx"),
          QStringLiteral("VexaAI/Settings.xlsx"), QStringLiteral("VexaAI Project Guide.docx")})
        EXPECT_TRUE(QFileInfo::exists(project.filePath(file))) << file.toStdString();
    EXPECT_EQ(AppPreferences::instance().getString(QStringLiteral("assistantName")), QStringLiteral("Nova"));
    EXPECT_EQ(shownError(), QString());
}

TEST_F(ProjectSetupPageTest, FailuresComeBackAsErrorLines) {
    page->state().homeService().saveProjectRootPath(projects);
    QDir(projects).mkpath(QStringLiteral("Existing"));

    struct Case {
        QString name;
        std::function<void()> fail;
        QString message;
        bool selectsName;
    };
    const Case cases[] = {
        {QStringLiteral("Existing"), nullptr,
         QStringLiteral("Project name already exists. Please specify a different project name."), true},
        {QStringLiteral("Beta"), [] { throw FileSystemError(QStringLiteral("Disk full.")); },
         QStringLiteral("Disk full."), true},
        {QStringLiteral("Gamma"), [] { throw std::runtime_error("bad state"); },
         QStringLiteral("Could not create the project: bad state"), false},
    };
    for (const Case& c : cases) {
        onCreate = [fail = c.fail](const QString&, const QString&, const QString&) {
            if (fail)
                fail();
        };
        type(c.name);
        page->createButton()->setFocus();
        clickCreate();
        EXPECT_EQ(shownError(), c.message) << c.name.toStdString();
        EXPECT_FALSE(page->state().busy());
        EXPECT_TRUE(page->createButton()->isEnabled());
        EXPECT_EQ(projectNameSelectedAndFocused(), c.selectsName) << c.name.toStdString();
    }
    EXPECT_TRUE(prompts.isEmpty());
    // A name once used stays taken, whatever the case.
    type(QStringLiteral("BETA"));
    clickCreate();
    EXPECT_EQ(shownError(),
              QStringLiteral("Project name already exists. Please specify a different project name."));
}

TEST_F(ProjectSetupPageTest, FolderQuestionNamesTheProjectAndCancelRejects) {
    std::unique_ptr<DraggableDialog> dialog(
        ProjectSetupPage::createProjectsFolderDialog(page.get(), "Alpha"));
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Choose the VexaAI projects folder")));
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Select an existing parent folder, or use New folder to create one. "
                                      "VexaAI will then create the project \"Alpha\" inside it.")));
    EXPECT_NE(dialog->dragStrip(), nullptr);

    dialog->show();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("projects-folder-cancel")),
                      Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    dialog->show();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("projects-folder-continue")),
                      Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// The page's own folder question runs without a nested event loop: Create returns while it is
// open, a second Create asks nothing more, and cancelling creates nothing.
TEST_F(ProjectSetupPageTest, TheFolderQuestionIsAwaitedAndCreateWaitsForIt) {
    page = std::make_unique<ProjectSetupPage>(
        [this](const QString& path, const QString& name, const QString& assistant) {
            calls.push_back({path, name, assistant});
            return created();
        });
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    type(QStringLiteral("Alpha"));
    clickCreate();
    const auto questions = [this] { return page->findChildren<DraggableDialog*>().size(); };
    QTRY_COMPARE(questions(), 1);
    clickCreate();
    spin();
    EXPECT_EQ(questions(), 1);
    page->findChild<DraggableDialog*>()->reject();
    QTRY_COMPARE(questions(), 0);
    spin();  // the waiting Create resumes from the event loop
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(page->state().busy());
}

TEST(ProjectSetupPageThemeTest, FollowsTheAppearanceOfItsWindow) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    QWidget root;
    auto* page = new ProjectSetupPage({}, vexa::platform::SystemClock::instance(), &root);
    root.resize(900, 500);
    page->resize(900, 500);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const auto buttonColour = [page] {
        const QImage image = page->createButton()->grab().toImage();
        return image.pixelColor(4, image.height() / 2);
    };
    for (const QString& appearance : {QStringLiteral("Deep Blue"), QStringLiteral("White")}) {
        const VexaTheme theme = vexaThemeFor(appearance);
        applyVexaTheme(&root, theme);
        QTRY_COMPARE(buttonColour(), theme.filledButtonBackground);
    }
    AppPreferences::resetForTesting();
}

class ProjectActivationTest : public ::testing::Test {
protected:
    ProjectActivationTest() { AppPreferences::resetForTesting(); }
    ~ProjectActivationTest() override { AppPreferences::resetForTesting(); }

    QString switchTo(const QString& name) {
        const QString path = QDir(home.path()).filePath(name);
        QDir().mkpath(path);
        VexaHomeService().setHomePath(path, name, false);
        return path;
    }
    static QString activate(const QString& path) {
        return prepareProjectActivation(path, {QStringLiteral("White"), QStringLiteral("Vexa"), 1.0});
    }

    vexa::test::TestHome home;
};

TEST_F(ProjectActivationTest, NoticesSayWhatWasMovedCreatedOrRepaired) {
    const QString fresh = switchTo(QStringLiteral("Fresh"));
    EXPECT_EQ(activate(fresh), QStringLiteral("Bridge.xlsx was created for this project. ") + kGuideCreated);
    EXPECT_TRUE(QFileInfo::exists(fresh + QStringLiteral("/VexaAI/Settings.xlsx")));
    // A complete project: nothing to say.
    EXPECT_EQ(activate(fresh), QString());

    const QString older = switchTo(QStringLiteral("Older"));
    writeFile(older + QStringLiteral("/Bridge.xlsx"), QByteArray("kept as it was"));
    writeFile(older + QStringLiteral("/VexaAI Project Guide.docx"), QByteArray("not a package"));
    const QString backup = older + QStringLiteral("/VexaAI Project Guide (Unreadable Backup).docx");
    EXPECT_EQ(activate(older),
              QStringLiteral("Existing Bridge.xlsx was moved into the project VexaAI folder. "
                             "VexaAI Project Guide.docx was repaired. The unreadable original "
                             "was preserved as ") +
                  backup + QStringLiteral("."));
    EXPECT_TRUE(QFileInfo::exists(backup));
    QFile moved(older + QStringLiteral("/VexaAI/Bridge.xlsx"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("kept as it was"));
}

TEST_F(ProjectActivationTest, FilesThatCannotBeMadeAreReportedInTheNotice) {
    const QString broken = switchTo(QStringLiteral("Broken"));
    // A file where the managed folder belongs.
    writeFile(broken + QStringLiteral("/VexaAI"), QByteArray("in the way"));
    const QString notice = activate(broken);
    EXPECT_TRUE(notice.startsWith(kProjectActivationWarningPrefix)) << notice.toStdString();
    EXPECT_GT(notice.size(), kProjectActivationWarningPrefix.size());
    // The switch itself stays in force.
    EXPECT_EQ(VexaHomeService().loadHomePath(), broken);
}

}  // namespace
