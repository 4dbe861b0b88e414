#include "app/chat/chat_drafts_controller.h"
#include "app/chat/prompt_library_dialog.h"
#include "app/kit/app_preferences.h"
#include "app/workspace/prompt_file_service.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/chat/dialog_driver.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/app/support/recording_shell.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

using namespace vexa::app;
using vexa::test::answerFileDialog;
using vexa::test::shownDialog;
using vexa::test::shownFileDialog;
using vexa::test::spin;

namespace {

using Dialog = PromptLibraryDialog;

template <typename T> T* part(QWidget* dialog, const QString& key) {
    return dialog ? dialog->findChild<T*>(key) : nullptr;
}

QStringList listed(QWidget* dialog) {
    QStringList names;
    auto* list = part<QListWidget>(dialog, Dialog::kListKey);
    for (int row = 0; list && row < list->count(); ++row)
        names << list->item(row)->text().section(u'\n', 0, 0);
    return names;
}

TEST(PromptLibraryDialogTest, SearchListsPromptsWhoseNameDescriptionOrTextHoldIt) {
    const QList<PromptTemplate> prompts{
        {QStringLiteral("Summarise"), QStringLiteral("Short and CLEAR"),
         QStringLiteral("Summarise this text.")},
        {QStringLiteral("Translate"), QString(), QStringLiteral("Translate into Spanish.")},
        {QStringLiteral("Review"), QStringLiteral("for code"), QStringLiteral("Find the bugs.")},
    };
    const struct {
        const char* search;
        QList<int> found;
    } cases[] = {
        {"", {0, 1, 2}}, {"   ", {0, 1, 2}}, {"  clear ", {0}},        {"SPANISH", {1}},
        {"review", {2}}, {"IS", {0, 1}},     {"clear summarise", {0}}, {"nothing", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dialog::matches(prompts, QString::fromUtf8(c.search)), c.found) << c.search;

    QWidget host;
    Dialog dialog(&host, 2, prompts);
    EXPECT_EQ(dialog.dragStrip()->findChild<QLabel*>()->text(), QStringLiteral("Prompt File 2"));
    EXPECT_EQ(dialog.size(), QSize(Dialog::kWidth, Dialog::kHeight));
    EXPECT_EQ(part<QLabel>(&dialog, Dialog::kHeadingKey)->text(), QStringLiteral("Summarise"));
    EXPECT_EQ(part<QPlainTextEdit>(&dialog, Dialog::kEditorKey)->toPlainText(),
              QStringLiteral("Summarise this text."));
    part<QLineEdit>(&dialog, Dialog::kSearchKey)->setText(QStringLiteral("  FIND "));
    EXPECT_EQ(listed(&dialog), QStringList{QStringLiteral("Review")});
    auto* list = part<QListWidget>(&dialog, Dialog::kListKey);
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(part<QLabel>(&dialog, Dialog::kHeadingKey)->text(), QStringLiteral("Review"));
    EXPECT_EQ(part<QPlainTextEdit>(&dialog, Dialog::kEditorKey)->toPlainText(),
              QStringLiteral("Find the bugs."));
    EXPECT_EQ(dialog.selected(), 2);
    part<QLineEdit>(&dialog, Dialog::kSearchKey)->clear();
    EXPECT_EQ(listed(&dialog), (QStringList{QStringLiteral("Summarise"), QStringLiteral("Translate"),
                                            QStringLiteral("Review")}));
    EXPECT_TRUE(list->item(2)->isSelected()) << "the chosen prompt stays marked";

    auto* use = part<QPushButton>(&dialog, Dialog::kUseKey);
    part<QPlainTextEdit>(&dialog, Dialog::kEditorKey)->setPlainText(QStringLiteral(" \n\t"));
    EXPECT_FALSE(use->isEnabled());

    Dialog empty(&host, 1, {});
    EXPECT_EQ(part<QLabel>(&empty, Dialog::kHeadingKey)->text(), QStringLiteral("Prompt Editor"));
    EXPECT_EQ(part<QPlainTextEdit>(&empty, Dialog::kEditorKey)->toPlainText(), QString());
    EXPECT_FALSE(part<QPushButton>(&empty, Dialog::kUseKey)->isEnabled());
    EXPECT_EQ(empty.selected(), std::nullopt);
}

// The editor never shows a prompt the search has left out of the list.
TEST(PromptLibraryDialogTest, ThePreviewFollowsTheSearch) {
    const QList<PromptTemplate> prompts{
        {QStringLiteral("Summarise"), QString(), QStringLiteral("Summarise this text.")},
        {QStringLiteral("Translate"), QString(), QStringLiteral("Translate into Spanish.")},
        {QStringLiteral("Review"), QString(), QStringLiteral("Find the bugs in this text.")},
    };
    QWidget host;
    Dialog dialog(&host, 1, prompts);
    // Each search in turn: the heading and the selection shown after it.
    const struct {
        const char* search;
        const char* heading;
        std::optional<int> selected;
    } steps[] = {
        {"spanish", "Translate", 1},  // the selected Summarise is filtered out: the first match shows
        {"", "Translate", 1},         // a selection still listed stays
        {"text", "Summarise", 0},     // Translate is filtered out
        {"bugs", "Review", 2},       {"nothing", "Prompt Editor", std::nullopt},  // no match: nothing shows
        {"", "Summarise", 0},
    };
    for (const auto& s : steps) {
        part<QLineEdit>(&dialog, Dialog::kSearchKey)->setText(QString::fromUtf8(s.search));
        EXPECT_EQ(part<QLabel>(&dialog, Dialog::kHeadingKey)->text(), QString::fromUtf8(s.heading))
            << s.search;
        EXPECT_EQ(dialog.selected(), s.selected) << s.search;
        const QString shown = part<QPlainTextEdit>(&dialog, Dialog::kEditorKey)->toPlainText();
        EXPECT_EQ(shown, s.selected ? prompts[*s.selected].text : QString()) << s.search;
        EXPECT_EQ(part<QPushButton>(&dialog, Dialog::kUseKey)->isEnabled(), s.selected.has_value())
            << s.search;
    }
}

class ChatPromptFilesTest : public ::testing::Test {
protected:
    ChatPromptFilesTest() {
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(project(), QStringLiteral("Alpha"));
        QDir().mkpath(project());
        screen.pageArgs.projectDirectory = QStringLiteral("  ") + project() + QStringLiteral(" ");
        screen.services().shell = &shell;
    }
    ~ChatPromptFilesTest() override { AppPreferences::resetForTesting(); }

    QString project() const { return screen.home.path() + QStringLiteral("/Projects/Alpha"); }
    std::optional<QString> stored(int slot) const {
        return PromptFileService().paths(project()).value(slot - 1);
    }
    QCoro::Task<> open(int slot) {
        QCoro::Task<> task = drafts.openPromptFile(slot);
        spin();
        return task;
    }
    QStringList notices() { return vexa::test::takeNotices(screen); }
    static QDialog* library() { return shownDialog(Dialog::kName); }
    static void click(const QString& key) {
        part<QPushButton>(library(), key)->click();
        spin();
    }

    vexa::test::FakeChatCenterContext screen;
    vexa::test::RecordingShell shell;
    ChatDraftsController& drafts = screen.draftsController();
};

TEST_F(ChatPromptFilesTest, ANewProjectOpensItsStandardPromptsAndUsePromptReplacesTheWholeInput) {
    QCoro::Task<> loading = drafts.loadPromptFiles();
    ASSERT_TRUE(loading.isReady());
    const QString standard = PromptFileService().ensureStandardFile();
    EXPECT_EQ(screen.values.drafts.promptFilePaths[0], standard);
    EXPECT_EQ(screen.values.drafts.promptFilePaths[1], std::nullopt);
    EXPECT_EQ(stored(1), standard);

    screen.input->setPlainText(QStringLiteral("keep nothing of this"));
    QTextCursor cursor = screen.input->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    screen.input->setTextCursor(cursor);

    QCoro::Task<> opening = open(1);
    EXPECT_EQ(shownFileDialog(), nullptr);
    ASSERT_NE(library(), nullptr);
    const QList<PromptTemplate> prompts = PromptFileService::standardPrompts();
    EXPECT_EQ(listed(library()).size(), prompts.size());
    EXPECT_EQ(part<QLabel>(library(), Dialog::kHeadingKey)->text(), prompts[0].name);
    click(Dialog::kOpenInExcelKey);
    EXPECT_EQ(shell.openedPaths, QStringList{standard}) << "the workbook itself, not its folder";
    EXPECT_TRUE(shell.shownFiles.isEmpty());
    ASSERT_NE(library(), nullptr) << "Open in Spreadsheet leaves the library open";
    part<QPlainTextEdit>(library(), Dialog::kEditorKey)->setPlainText(QStringLiteral("  Edited prompt\n "));
    click(Dialog::kUseKey);
    ASSERT_TRUE(opening.isReady());
    EXPECT_EQ(screen.input->text(), QStringLiteral("Edited prompt"));
    EXPECT_EQ(screen.input->textCursor().position(), 13);
    EXPECT_FALSE(screen.input->textCursor().hasSelection());
}

TEST_F(ChatPromptFilesTest, AnEmptySlotAsksForAWorkbookAndAnUnreadableOneCanBeChanged) {
    startWithoutWaiting(drafts.loadPromptFiles());
    QCoro::Task<> cancelled = open(2);
    ASSERT_NE(shownFileDialog(), nullptr);
    EXPECT_EQ(shownFileDialog()->windowTitle(), QStringLiteral("Select Prompt File 2"));
    answerFileDialog({});
    ASSERT_TRUE(cancelled.isReady());
    EXPECT_EQ(stored(2), std::nullopt);
    EXPECT_EQ(library(), nullptr);

    const QString broken = QDir(project()).filePath(QStringLiteral("broken.xlsx"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    QCoro::Task<> opening = open(2);
    answerFileDialog({broken});
    EXPECT_EQ(stored(2), broken);
    EXPECT_EQ(screen.values.drafts.promptFilePaths[1], broken);
    const QStringList said = notices();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Prompt File 2 could not be opened: ")))
        << said[0].toStdString();
    ASSERT_NE(library(), nullptr) << "the library opens, empty, so that the file can be changed";
    EXPECT_EQ(part<QLabel>(library(), Dialog::kProblemKey)->text(), said[0]);
    EXPECT_TRUE(listed(library()).isEmpty());
    click(Dialog::kChangeFileKey);
    ASSERT_TRUE(opening.isReady());
    EXPECT_EQ(stored(2), std::nullopt);
    EXPECT_EQ(screen.values.drafts.promptFilePaths[1], std::nullopt);

    // A missing workbook says so, and the slot keeps it until it is changed.
    const QString missing = QDir(project()).filePath(QStringLiteral("gone.xlsx"));
    PromptFileService().setPath(project(), 2, missing);
    startWithoutWaiting(drafts.loadPromptFiles());
    QCoro::Task<> again = open(2);
    EXPECT_EQ(shownFileDialog(), nullptr);
    EXPECT_EQ(notices(),
              QStringList{QStringLiteral("Prompt File 2 could not be opened: Prompt file was not found: ") +
                          missing});
    click(Dialog::kCancelKey);
    ASSERT_TRUE(again.isReady());
    EXPECT_EQ(stored(2), missing);
}

TEST_F(ChatPromptFilesTest, ChangeFileOnSlotOneBringsBackTheStandardWorkbook) {
    const QString own = QDir(project()).filePath(QStringLiteral("own.xlsx"));
    QFile::copy(PromptFileService().ensureStandardFile(), own);
    PromptFileService().setPath(project(), 1, own);
    startWithoutWaiting(drafts.loadPromptFiles());
    EXPECT_EQ(screen.values.drafts.promptFilePaths[0], own);
    QCoro::Task<> opening = open(1);
    click(Dialog::kChangeFileKey);
    ASSERT_TRUE(opening.isReady());
    EXPECT_EQ(screen.values.drafts.promptFilePaths[0], PromptFileService().ensureStandardFile());
}

TEST_F(ChatPromptFilesTest, WithoutAProjectNothingIsLoadedOrStored) {
    screen.pageArgs.projectDirectory = QStringLiteral("   ");
    QCoro::Task<> loading = drafts.loadPromptFiles();
    ASSERT_TRUE(loading.isReady());
    QCoro::Task<> opening = open(2);
    ASSERT_TRUE(opening.isReady());
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Select a project before using Prompt Files.")});
    EXPECT_EQ(shownFileDialog(), nullptr);
    EXPECT_EQ(screen.values.drafts.promptFilePaths[0], std::nullopt);
    EXPECT_EQ(stored(1), std::nullopt);
}

}  // namespace
