#include "app/settings/create_project_dialog.h"

#include "app/kit/app_preferences.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace vexa::app;

namespace {

QCoro::Task<std::optional<QString>> readyFolder(std::optional<QString> folder) { co_return folder; }

const QString kNameEndsBadly = QStringLiteral("The project name cannot end with a period or a space.");
const QString kNoName = QStringLiteral("Please specify a project name.");
const QString kBadDirectory = QStringLiteral("The directory contains a character that file names cannot use.");

class CreateProjectDialogTest : public ::testing::Test {
protected:
    CreateProjectDialogTest() {
        AppPreferences::resetForTesting();
        // Two stand-in drives, so that a folder on neither can be chosen.
        for (const char* drive : {"C", "D", "E"})
            QDir().mkpath(folder(drive));
        drives = {{QStringLiteral("C:/"), folder("C")}, {QStringLiteral("D:/"), folder("D")}};
    }

    QString folder(const char* relative) const { return home.path() + u'/' + QString::fromUtf8(relative); }

    CreateProjectDialogArgs args(const QString& rootPath = {}) const {
        return {rootPath, &VexaHomeService::validateProjectName, QStringLiteral("English"), drives};
    }

    vexa::test::TestHome home;
    QList<ProjectDrive> drives;
};

TEST_F(CreateProjectDialogTest, StartsOnTheDriveOfTheProjectsFolderWithEmptyFields) {
    const struct {
        QString root;
        QString drive;
    } cases[] = {
        {folder("D/Projects"), folder("D")},
        {folder("D") + u'/', folder("D")},
        {QStringLiteral("  ") + folder("D/Projects") + QStringLiteral("  "), folder("D")},
        {folder("C/Projects"), folder("C")},
        {folder("E/Projects"), folder("C")},  // on no offered drive: the first one
        {folder("Dx"), folder("C")},          // a sibling that only begins like D
        {QString(), folder("C")},
    };
    for (const auto& c : cases) {
        CreateProjectDialogState state(args(c.root));
        EXPECT_EQ(state.drive(), c.drive) << c.root.toStdString();
        EXPECT_TRUE(state.directory().isEmpty()) << "the root's folders are not copied into the path";
        EXPECT_TRUE(state.projectName().isEmpty());
        EXPECT_FALSE(state.canCreateProject());
    }

    // The offered drives themselves: the home folder first, then "/".
    const QList<ProjectDrive> offered = defaultProjectDrives();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].folder, QDir::homePath());
    EXPECT_EQ(offered[0].label, QDir::homePath() + u'/');
    EXPECT_EQ(offered[1].folder, QStringLiteral("/"));
    // The projects folder chosen at first run is offered first and is where the dialog starts;
    // a root that is one of the defaults, or that does not exist, adds nothing.
    const QString home = QDir::homePath();
    const QString projects = home + QStringLiteral("/VexaAI Projects");
    QDir().mkpath(projects);
    const struct {
        QString root;
        QString drive;
        QStringList folders;
    } realCases[] = {
        {projects, projects, {projects, home, QStringLiteral("/")}},
        {projects + u'/', projects, {projects, home, QStringLiteral("/")}},
        {home + QStringLiteral("/Missing"), home, {home, QStringLiteral("/")}},
        {home, home, {home, QStringLiteral("/")}},
        {QStringLiteral("/srv/projects"), QStringLiteral("/"), {home, QStringLiteral("/")}},
        {QString(), home, {home, QStringLiteral("/")}},
    };
    for (const auto& c : realCases) {
        CreateProjectDialogState state({c.root, {}, QStringLiteral("English"), {}});
        EXPECT_EQ(state.drive(), c.drive) << c.root.toStdString();
        QStringList folders;
        for (const ProjectDrive& d : state.drives())
            folders << d.folder;
        EXPECT_EQ(folders, c.folders) << c.root.toStdString();
    }
}

TEST_F(CreateProjectDialogTest, PreviewFollowsDrivePathAndName) {
    const struct {
        QString drive;
        QString directory;
        QString name;
        QString preview;
    } cases[] = {
        {folder("C"), QString(), QString(), folder("C/[Enter new project name]")},
        {folder("C"), QStringLiteral(" /Work//Sub/ "), QStringLiteral("Alpha"), folder("C/Work/Sub/Alpha")},
        {folder("C"), QStringLiteral("\\Work\\\\Sub/\\"), QStringLiteral("  Alpha  "),
         folder("C/Work/Sub/Alpha")},
        {folder("D"), QStringLiteral("//"), QStringLiteral("Beta"), folder("D/Beta")},
        {folder("D"), QStringLiteral("Work"), QStringLiteral("   "),
         folder("D/Work/[Enter new project name]")},
    };
    for (const auto& c : cases) {
        CreateProjectDialogState state(args());
        state.setDrive(c.drive);
        state.setDirectory(c.directory);
        state.setProjectName(c.name);
        EXPECT_EQ(state.previewPath(), c.preview)
            << (c.directory + QStringLiteral(" / ") + c.name).toStdString();
    }

    // The file-system root as the drive gives no doubled separator.
    CreateProjectDialogState root({QStringLiteral("/"), {}, QStringLiteral("English"), {}});
    root.setDirectory(QStringLiteral("data"));
    root.setProjectName(QStringLiteral("Alpha"));
    EXPECT_EQ(root.previewPath(), QStringLiteral("/data/Alpha"));
}

TEST_F(CreateProjectDialogTest, ThePreviewIsWhereTheProjectIsCreated) {
    VexaHomeService service;
    const struct {
        QString directory;
        QString name;
    } cases[] = {{QStringLiteral(" /Work//Sub/ "), QStringLiteral("Alpha")},
                 {QString(), QStringLiteral("Beta")},
                 {QStringLiteral("\\Deep\\Er"), QStringLiteral(" Gamma ")}};
    for (const auto& c : cases) {
        CreateProjectDialogState state(args(folder("D/Projects")));
        state.setDirectory(c.directory);
        state.setProjectName(c.name);
        const std::optional<NewProjectRequest> request = state.submit();
        ASSERT_TRUE(request) << c.name.toStdString();
        EXPECT_EQ(service.createProjectOnly(request->directory, request->drive, request->name),
                  state.previewPath());
        EXPECT_TRUE(QFileInfo(state.previewPath()).isDir());
    }
}

TEST_F(CreateProjectDialogTest, SubmitChecksNameThenPath) {
    const struct {
        QString directory;
        QString name;
        std::optional<QString> error;
    } cases[] = {
        {QStringLiteral(" /Work//Sub/ "), QStringLiteral("Alpha"), std::nullopt},
        {QStringLiteral("a\\b/c"), QStringLiteral("Alpha"), std::nullopt},
        {QString(), QStringLiteral("Alpha."), kNameEndsBadly},
        {QString(), QStringLiteral("   "), kNoName},
        {QString(), QStringLiteral("Al|pha"),
         QStringLiteral("The project name contains a character that file names cannot use.")},
        {QStringLiteral("Work:1"), QStringLiteral("Alpha"), kBadDirectory},
        {QStringLiteral("a\"b"), QStringLiteral("Alpha"), kBadDirectory},
        {QStringLiteral("a*b"), QStringLiteral("Alpha"), kBadDirectory},
        {QStringLiteral("Work:1"), QStringLiteral("Alpha."), kNameEndsBadly},  // the name is checked first
    };
    for (const auto& c : cases) {
        CreateProjectDialogState state(args(folder("D/Projects")));
        state.setDirectory(c.directory);
        state.setProjectName(c.name);
        const std::optional<NewProjectRequest> request = state.submit();
        EXPECT_EQ(state.errorText(), c.error) << (c.directory + QStringLiteral(" / ") + c.name).toStdString();
        EXPECT_EQ(request.has_value(), !c.error.has_value());
        if (request) {
            // The path is trimmed only; the separators stay as typed.
            EXPECT_EQ(*request, (NewProjectRequest{folder("D"), c.directory.trimmed(), c.name.trimmed()}));
        }
    }

    // The validator sees the name exactly as typed, and its message is shown as it is.
    QStringList seen;
    CreateProjectDialogArgs custom = args();
    custom.validateName = [&seen](const QString& name) -> std::optional<QString> {
        seen << name;
        return QStringLiteral("Taken.");
    };
    CreateProjectDialogState state(custom);
    state.setProjectName(QStringLiteral(" Alpha "));
    EXPECT_FALSE(state.submit());
    EXPECT_EQ(seen, QStringList{QStringLiteral(" Alpha ")});
    EXPECT_EQ(state.errorText(), QStringLiteral("Taken."));
}

TEST_F(CreateProjectDialogTest, AnyEditOrDriveChoiceRemovesTheMessage) {
    const std::function<void(CreateProjectDialogState&)> edits[] = {
        [](CreateProjectDialogState& s) { s.setProjectName(QStringLiteral("Alpha")); },
        [](CreateProjectDialogState& s) { s.setDirectory(QStringLiteral("Work")); },
        [this](CreateProjectDialogState& s) { s.setDrive(folder("D")); },
    };
    for (const auto& edit : edits) {
        CreateProjectDialogState state(args());
        state.setProjectName(QStringLiteral("Alpha."));
        ASSERT_FALSE(state.submit());
        ASSERT_TRUE(state.errorText());
        edit(state);
        EXPECT_FALSE(state.errorText());
    }
    // A folder that is not an offered drive is no choice at all.
    CreateProjectDialogState state(args());
    state.setDrive(folder("E"));
    EXPECT_EQ(state.drive(), folder("C"));
}

TEST_F(CreateProjectDialogTest, BrowseTakesAFolderOnAnOfferedDrive) {
    const QString wrongDrive = QStringLiteral("Please select a folder under C:/ or D:/.");
    const struct {
        std::optional<QString> chosen;
        QString drive;
        QString directory;
        std::optional<QString> error;
    } cases[] = {
        {folder("D"), folder("D"), QString(), std::nullopt},  // the drive itself: an empty path
        {folder("C/Work/Sub"), folder("C"), QStringLiteral("Work/Sub"), std::nullopt},
        {folder("D/Work/../Other/"), folder("D"), QStringLiteral("Other"), std::nullopt},
        {folder("E/Work"), folder("C"), QStringLiteral("Typed"), wrongDrive},
        {std::nullopt, folder("C"), QStringLiteral("Typed"), std::nullopt},  // cancelled
        {QStringLiteral("   "), folder("C"), QStringLiteral("Typed"), std::nullopt},
    };
    for (const auto& c : cases) {
        CreateProjectDialogState state(args());
        state.setDirectory(QStringLiteral("Typed"));
        QStringList titles;
        state.setFolderPicker([&titles, chosen = c.chosen](const QString& title) {
            titles << title;
            return readyFolder(chosen);
        });
        QCoro::waitFor(state.browseDirectory());
        EXPECT_EQ(titles, QStringList{QStringLiteral("Select a folder under C:/ or D:/")});
        EXPECT_EQ(state.drive(), c.drive) << c.chosen.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(state.directory(), c.directory)
            << c.chosen.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(state.errorText(), c.error) << c.chosen.value_or(QStringLiteral("(none)")).toStdString();
    }

    // A good choice removes an earlier message; a cancelled one leaves it.
    CreateProjectDialogState state(args());
    state.applyChosenFolder(folder("E"));
    ASSERT_EQ(state.errorText(), wrongDrive);
    state.applyChosenFolder(std::nullopt);
    EXPECT_EQ(state.errorText(), wrongDrive);
    state.applyChosenFolder(folder("D/Work"));
    EXPECT_FALSE(state.errorText());
}

// ---- The dialog

class CreateProjectDialogWidgetTest : public CreateProjectDialogTest {
protected:
    CreateProjectDialogWidgetTest() {
        window.resize(1280, 720);
        window.show();
    }

    std::unique_ptr<CreateProjectDialog> open(const QString& root = {}) {
        auto dialog = std::make_unique<CreateProjectDialog>(&window, args(root));
        dialog->show();
        vexa::test::spin();
        return dialog;
    }

    QWidget window;
};

TEST_F(CreateProjectDialogWidgetTest, TypingDrivesPreviewButtonAndEnter) {
    auto dialog = open(folder("D/Projects"));
    EXPECT_EQ(QApplication::focusWidget(), dialog->nameField());
    EXPECT_EQ(dialog->driveField()->currentText(), QStringLiteral("D:/"));
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    EXPECT_EQ(dialog->previewLabel()->text(), folder("D/[Enter new project name]"));

    // Enter with a blank name does nothing.
    QTest::keyClicks(dialog->nameField(), QStringLiteral("  "));
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    EXPECT_FALSE(dialog->createButton()->isEnabled());

    emit dialog->driveField()->activated(0);
    QTest::keyClicks(dialog->directoryField(), QStringLiteral("/Work//Sub/"));
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Alpha"));
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    EXPECT_EQ(dialog->previewLabel()->text(), folder("C/Work/Sub/Alpha"));

    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->projectRequest(),
              (NewProjectRequest{folder("C"), QStringLiteral("/Work//Sub/"), QStringLiteral("Alpha")}));
}

TEST_F(CreateProjectDialogWidgetTest, ErrorsShowAndGoWithTheNextKeystroke) {
    auto dialog = open();
    QTest::keyClicks(dialog->directoryField(), QStringLiteral("Work:1"));
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Alpha"));
    dialog->createButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    EXPECT_EQ(dialog->errorLabel()->text(), kBadDirectory);
    EXPECT_FALSE(dialog->projectRequest());

    QTest::keyClick(dialog->directoryField(), Qt::Key_Backspace);
    EXPECT_FALSE(dialog->errorLabel()->isVisible());

    dialog->cancelButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->projectRequest());
}

TEST_F(CreateProjectDialogWidgetTest, BrowseFillsTheFields) {
    auto dialog = open();
    dialog->state().setFolderPicker(
        [this](const QString&) { return readyFolder(folder("D/Work")); });
    dialog->browseButton()->click();
    EXPECT_EQ(dialog->driveField()->currentText(), QStringLiteral("D:/"));
    EXPECT_EQ(dialog->directoryField()->text(), QStringLiteral("Work"));
}

TEST_F(CreateProjectDialogWidgetTest, AskReturnsTheRequestOrNothing) {
    const auto answer = [this](bool create) {
        QTimer::singleShot(0, &window, [create] {
            auto* dialog = qobject_cast<CreateProjectDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::keyClicks(dialog->nameField(), QStringLiteral("Alpha"));
            (create ? dialog->createButton() : dialog->cancelButton())->click();
        });
        return QCoro::waitFor(CreateProjectDialog::ask(&window, args()));
    };
    EXPECT_EQ(answer(true), (NewProjectRequest{folder("C"), QString(), QStringLiteral("Alpha")}));
    EXPECT_FALSE(answer(false));
}

TEST_F(CreateProjectDialogWidgetTest, TextsFollowTheLanguage) {
    CreateProjectDialogArgs spanish = args();
    spanish.language = QStringLiteral("Español");
    CreateProjectDialog dialog(&window, spanish);
    EXPECT_EQ(dialog.createButton()->text(), QStringLiteral("Crear proyecto"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("create-project-title"))->text(),
              QStringLiteral("Crear proyecto nuevo"));
    dialog.state().setDirectory(QStringLiteral("a|b"));
    dialog.state().setProjectName(QStringLiteral("Alpha"));
    dialog.submit();
    EXPECT_EQ(dialog.errorLabel()->text(),
              QStringLiteral("El directorio contiene un carácter que los nombres de archivo no pueden usar."));

    CreateProjectDialogArgs arabic = args();
    arabic.language = QStringLiteral("العربية");
    EXPECT_EQ(CreateProjectDialog(&window, arabic).layoutDirection(), Qt::RightToLeft);

    // The list holds folders, and its words say so in every language.
    const struct {
        const char* language;
        const char* intro;
        const char* caption;
    } cases[] = {
        {"English",
         "Choose a folder, then enter the new project name. A directory path under the folder is optional.",
         "Folder"},
        {"Español",
         "Elija una carpeta y luego escriba el nombre del proyecto nuevo. La ruta de un directorio en la "
         "carpeta "
         "es opcional.",
         "Carpeta"},
        {"繁體中文", "請選擇資料夾，然後輸入新專案名稱。資料夾下的目錄路徑可省略。", "資料夾"},
        {"العربية", nullptr, "المجلد"},
        {"हिन्दी", nullptr, "फ़ोल्डर"},
    };
    for (const auto& c : cases) {
        CreateProjectDialogArgs a = args();
        a.language = QString::fromUtf8(c.language);
        CreateProjectDialog dialog(&window, a);
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        if (c.intro) {
            EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("create-project-intro"))->text(),
                      QString::fromUtf8(c.intro))
                << c.language;
        }
        EXPECT_TRUE(labels.contains(QString::fromUtf8(c.caption))) << c.language;
    }
}

}  // namespace
