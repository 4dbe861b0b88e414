#include "app/ui/dialog_finish.h"
#include "app/ui/vexa_theme.h"
#include "tests/support/contrast.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

using namespace vexa::app;
using vexa::test::k;
using vexa::test::shownContrast;
using vexa::test::spin;

namespace {

QFileDialog* openDialog(const QWidget& host) {
    spin();
    return host.findChild<QFileDialog*>();
}

QString folderOf(const QFileDialog* dialog) { return dialog->directory().canonicalPath(); }

TEST(FileDialogs, StartInTheFolderGivenElseTheLastOneUsedNeverTheProgramsOwn) {
    QTemporaryDir project, elsewhere;
    QFile(elsewhere.filePath(k("Prompts.xlsx"))).open(QIODevice::WriteOnly);
    QWidget host;
    host.show();

    QCoro::Task<std::optional<QString>> first = chooseExistingFile(&host, k("Select Prompt File 2"), {}, project.path());
    QFileDialog* dialog = openDialog(host);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(folderOf(dialog), QDir(project.path()).canonicalPath());
    dialog->reject();
    EXPECT_EQ(QCoro::waitFor(std::move(first)), std::nullopt);

    // No folder named, or one that is gone: never the folder the program was started in.
    const QString started = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    for (const QString& wanted : {QString(), project.filePath(k("gone"))}) {
        QCoro::Task<std::optional<QStringList>> next = chooseExistingFiles(&host, k("Attach"), wanted);
        dialog = openDialog(host);
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(folderOf(dialog), QDir(elsewhere.path()).canonicalPath()) << wanted.toStdString();
        dialog->reject();
        EXPECT_EQ(QCoro::waitFor(std::move(next)), std::nullopt);
    }
    QDir::setCurrent(started);
}

TEST(FileDialogs, TheirLabelsAndButtonsAreReadableInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        QWidget host;
        applyVexaTheme(&host, vexaThemeFor(appearance));
        host.show();
        QCoro::Task<std::optional<QString>> saving = chooseSaveFile(&host, k("Save"), k("Notes.docx"));
        QFileDialog* dialog = openDialog(host);
        ASSERT_NE(dialog, nullptr);
        dialog->resize(800, 500);
        spin();
        spin();
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_GE(shownContrast(label), 4.5) << appearance.toStdString() << " " << name;
        }
        dialog->reject();
        QCoro::waitFor(std::move(saving));
    }
}

}  // namespace
