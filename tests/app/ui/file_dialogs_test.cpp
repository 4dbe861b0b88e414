#include "app/ui/dialog_finish.h"
#include "app/ui/vexa_theme.h"
#include "tests/support/contrast.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeView>

using namespace vexa::app;
using vexa::test::areaContrast;
using vexa::test::k;
using vexa::test::kReadableText;
using vexa::test::spin;
using vexa::test::textContrast;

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
            EXPECT_GE(textContrast(label).ratio, kReadableText) << appearance.toStdString() << " " << name;
        }
        dialog->reject();
        QCoro::waitFor(std::move(saving));
    }
}

// Draws no icons, so that a row holds nothing but its text.
class NoIcons : public QFileIconProvider {
public:
    QIcon icon(IconType) const override { return {}; }
    QIcon icon(const QFileInfo&) const override { return {}; }
};

TEST(FileDialogs, TheSelectedRowIsReadableInEveryAppearance) {
    QTemporaryDir folder;
    QFile(folder.filePath(k("Notes.docx"))).open(QIODevice::WriteOnly);
    NoIcons noIcons;
    for (const QString& appearance : vexaAppearanceNames()) {
        QWidget host;
        applyVexaTheme(&host, vexaThemeFor(appearance));
        host.show();
        QCoro::Task<std::optional<QString>> choosing =
            chooseExistingFile(&host, k("Open"), {}, folder.path());
        QFileDialog* dialog = openDialog(host);
        ASSERT_NE(dialog, nullptr);
        dialog->setIconProvider(&noIcons);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->resize(800, 500);
        dialog->selectFile(folder.filePath(k("Notes.docx")));
        auto* view = dialog->findChild<QTreeView*>(k("treeView"));
        ASSERT_NE(view, nullptr);
        for (int column = 1; column < view->model()->columnCount(view->rootIndex()); ++column)
            view->hideColumn(column);
        // The folder is read on the file system model's own thread: its row comes when it comes.
        QModelIndex row;
        ASSERT_TRUE(vexa::test::waitUntil([&] {
            spin(1);
            row = view->model()->index(0, 0, view->rootIndex());
            if (row.isValid() && !view->selectionModel()->isSelected(row))
                view->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
            return row.isValid() && view->selectionModel()->isSelected(row);
        })) << appearance.toStdString();
        spin();
        // Inside the row, clear of any focus frame.
        const QRect area = view->visualRect(row).adjusted(3, 3, -3, -3).translated(view->viewport()->pos());
        const auto measured = areaContrast(view, area);
        EXPECT_GE(measured.ratio, kReadableText) << appearance.toStdString() << " " << measured;
        dialog->reject();
        QCoro::waitFor(std::move(choosing));
        dialog = nullptr;
    }
}

}  // namespace
