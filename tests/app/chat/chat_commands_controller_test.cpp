#include "app/chat/chat_center_page.h"
#include "app/chat/chat_commands_controller.h"
#include "app/chat/chat_send_controller.h"
#include "app/kit/app_preferences.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/selected_files_store.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/chat/dialog_driver.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/app/support/recording_shell.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <qcoro/qcorotask.h>

using namespace vexa::app;
using vexa::test::answerFileDialog;
using vexa::test::dialogButton;
using vexa::test::dialogText;
using vexa::test::dialogTitle;
using vexa::test::press;
using vexa::test::shownDialog;
using vexa::test::spin;

namespace {

const QString kRule = QStringLiteral("\n\n") + QString(64, QChar(0x2500)) + QStringLiteral("\n\n");

class ChatCommandsControllerTest : public ::testing::Test {
protected:
    ChatCommandsControllerTest() {
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(project(), QStringLiteral("Alpha"));
        screen.pageArgs.projectDirectory = project();
        screen.services().shell = &shell;
        screen.manualClock.setNow(QDateTime(QDate(2026, 3, 4), QTime(15, 6, 7)));
    }
    ~ChatCommandsControllerTest() override {
        SelectedFilesStore::paths.clear();
        AppPreferences::resetForTesting();
    }

    QString project() const { return screen.home.path() + QStringLiteral("/Projects/Alpha"); }
    QString bridge() const { return project() + QStringLiteral("/VexaAI/Bridge.xlsx"); }
    ExcelRepository& workbook() { return screen.services().excelRepository; }
    void record(qint64 number, const QString& tag, const QString& type = ConversationTurn::kAiChat,
                const QString& prompt = QStringLiteral("a prompt")) {
        bridge_calls::saveSession(
            workbook(), {}, QStringLiteral("seed"), ExcelRepository::kSendToAiSource,
            {ConversationTurn(prompt, QString(), QString(),
                              {.threadNumber = number, .chatTag = tag, .recordType = type})});
    }
    // Types `input` and runs it as a command; the task, which a dialog may still hold open.
    QCoro::Task<bool> command(const QString& input) {
        screen.input->setPlainText(input);
        QCoro::Task<bool> task = commands.handleVexaCommand();
        spin();
        return task;
    }
    QStringList notices() { return vexa::test::takeNotices(screen); }

    vexa::test::FakeChatCenterContext screen;
    vexa::test::RecordingShell shell;
    ChatCommandsController& commands = screen.commandsController();
};

TEST_F(ChatCommandsControllerTest, NoteCommandSavesANewNoteRowAndShowsIt) {
    record(1, QStringLiteral("buy-milk"));
    SelectedFilesStore::paths = {QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.pdf")};
    const QList<ConversationTurn> openTurns = screen.values.conversation.turns;

    QCoro::Task<bool> saving = command(QStringLiteral("\n\\Note buy milk\n  and eggs  \n"));
    ASSERT_TRUE(saving.isReady());
    EXPECT_TRUE(QCoro::waitFor(std::move(saving)));

    const QList<SavedTurn> rows = workbook().readAll();
    ASSERT_EQ(rows.size(), 2);
    const SavedTurn& note = rows[1];
    EXPECT_EQ(note.threadNumber, 2);
    EXPECT_EQ(note.recordType, ConversationTurn::kNote);
    EXPECT_EQ(note.source, ExcelRepository::kNoteCommandSource);
    EXPECT_EQ(note.prompt, QStringLiteral("buy milk\nand eggs"));
    EXPECT_EQ(note.chatTag, QStringLiteral("buy-milk-2")) << "tags stay unique in the workbook";
    EXPECT_EQ(note.attachment, QStringLiteral("/tmp/a.txt\n/tmp/b.pdf"));
    EXPECT_EQ(notices(),
              QStringList{QStringLiteral("Note# 2 saved \u2014 Tag: buy-milk-2 \u2014 ") + bridge()});
    EXPECT_EQ(screen.input->text(), QString());
    EXPECT_EQ(screen.number->text(), QStringLiteral("2"));
    EXPECT_EQ(screen.tag->text(), QStringLiteral("buy-milk-2"));
    EXPECT_EQ(screen.values.conversation.turns, openTurns) << "a note leaves the open turns alone";

    QCoro::Task<bool> empty = command(QStringLiteral("\\note   \n \n"));
    EXPECT_TRUE(QCoro::waitFor(std::move(empty)));
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Enter note text after \\Note.")});
    EXPECT_EQ(workbook().readAll().size(), 2);
    EXPECT_EQ(screen.input->text(), QStringLiteral("\\note   \n \n"));
}

TEST_F(ChatCommandsControllerTest, ListingsShowTheMatchingRowsInNumberOrder) {
    record(3, QStringLiteral("Roadmap"));
    record(1, QStringLiteral(" Plan-Trip "));
    record(2, QStringLiteral("Budget"));
    bridge_calls::saveSession(
        workbook(), {}, QStringLiteral("seed"), ExcelRepository::kNoteCommandSource,
        {ConversationTurn(
             QStringLiteral("  call the PLANNER \n"), QString(), QString(),
             {.threadNumber = 5, .chatTag = QStringLiteral("Calls"), .recordType = QStringLiteral(" note ")}),
         ConversationTurn(QStringLiteral("pack"), QString(), QString(),
                          {.threadNumber = 4,
                           .chatTag = QStringLiteral("trip-list"),
                           .recordType = ConversationTurn::kNote})});
    const QString saved = QStringLiteral("2026-03-04 15:06:07");
    const struct {
        const char* line;
        QString dialog;
        QString title;
        QString text;
    } cases[] = {
        {"\\Tags", ChatCommandsController::kTagsDialog, "Saved Chat Names (5)",
         "Chat# 1  \u2014  Plan-Trip\nChat# 2  \u2014  Budget\nChat# 3  \u2014  Roadmap\nChat# 4  \u2014  "
         "trip-list\n"
         "Chat# 5  \u2014  Calls"},
        {"\\tags \"TRIP\"", ChatCommandsController::kTagsDialog, "Chat Names Containing \u201CTRIP\u201D (2)",
         "Chat# 1  \u2014  Plan-Trip\nChat# 4  \u2014  trip-list"},
        {"\\tags \"zzz\"", ChatCommandsController::kTagsDialog, "Chat Names Containing \u201Czzz\u201D (0)",
         "No Chat Names contain \u201Czzz\u201D."},
        {"\\Show", ChatCommandsController::kNotesDialog, "Saved Notes (2)",
         "Chat# 4  |  trip-list  |  " + saved + "\npack" + kRule + "Chat# 5  |  Calls  |  " + saved +
             "\ncall the PLANNER"},
        // The search looks at the tag and the note's text.
        {"\\show \"planner\"", ChatCommandsController::kNotesDialog,
         "Notes Containing \u201Cplanner\u201D (1)", "Chat# 5  |  Calls  |  " + saved + "\ncall the PLANNER"},
        {"\\show \"plan-trip\"", ChatCommandsController::kNotesDialog,
         "Notes Containing \u201Cplan-trip\u201D (0)", "No notes contain \u201Cplan-trip\u201D."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QCoro::Task<bool> listing = command(QString::fromUtf8(c.line));
        ASSERT_NE(shownDialog(c.dialog), nullptr);
        EXPECT_EQ(dialogTitle(c.dialog), c.title);
        EXPECT_EQ(dialogText(c.dialog), c.text);
        EXPECT_EQ(screen.input->text(), QString()) << "a listing clears the input";
        EXPECT_FALSE(listing.isReady()) << "the command lasts while its dialog is open";
        press(c.dialog, 0);
        ASSERT_TRUE(listing.isReady());
        EXPECT_TRUE(QCoro::waitFor(std::move(listing)));
    }

    // A search without its quotation marks lists nothing and keeps the line for mending.
    for (const char* line : {"\\tags trip", "\\show \"trip"}) {
        QCoro::Task<bool> refused = command(QString::fromUtf8(line));
        ASSERT_TRUE(refused.isReady()) << line;
        EXPECT_EQ(notices(), QStringList{ChatCommandsController::kQuotedFilterMessage}) << line;
        EXPECT_EQ(screen.input->text(), QString::fromUtf8(line));
    }
}

TEST_F(ChatCommandsControllerTest, AnUnreadableWorkbookIsReportedInItsOwnDialog) {
    QDir().mkpath(QFileInfo(bridge()).path());
    QFile file(bridge());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    for (const auto& [line, title] : {std::pair{"\\tags", "Could Not Read Chat Names"},
                                      std::pair{"\\show", "Could Not Read Saved Notes"}}) {
        QCoro::Task<bool> listing = command(QString::fromUtf8(line));
        const QString name = ChatCommandsController::kReadErrorDialog;
        ASSERT_NE(shownDialog(name), nullptr) << line;
        EXPECT_EQ(dialogTitle(name), QString::fromUtf8(title));
        EXPECT_TRUE(dialogText(name).startsWith(
            QStringLiteral("VexaAI could not read the current Bridge workbook.\n\n")));
        EXPECT_GT(dialogText(name).size(), 60) << "the reason follows";
        EXPECT_EQ(dialogButton(name, 0)->text(), QStringLiteral("Close"));
        EXPECT_EQ(screen.input->text(), QString());
        press(name, 0);
        EXPECT_TRUE(listing.isReady());
        EXPECT_EQ(shownDialog(ChatCommandsController::kTagsDialog), nullptr);
    }
}

TEST_F(ChatCommandsControllerTest, OtherCommandsLeaveTheirLineInTheInput) {
    for (const auto& [line, notice] :
         {std::pair{"\\instruction for Claude",
                    "\\instruction is reserved for reusable project or AI instructions."},
          std::pair{"\\shw", "Unknown VexaAI command: \\shw. Did you mean \\show?"}}) {
        QCoro::Task<bool> running = command(QString::fromUtf8(line));
        EXPECT_TRUE(QCoro::waitFor(std::move(running)));
        EXPECT_EQ(notices(), QStringList{QString::fromUtf8(notice)});
        EXPECT_EQ(screen.input->text(), QString::fromUtf8(line));
    }

    QCoro::Task<bool> help = command(QStringLiteral("\\help"));
    const QString name = ChatCommandsController::kCommandsDialog;
    EXPECT_EQ(dialogTitle(name), QStringLiteral("VexaAI Commands"));
    const QStringList lines = dialogText(name).split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[2],
              QStringLiteral("\\Show \"word or phrase\" \u2014 Display matching NoteTags or note text."));
    EXPECT_EQ(
        lines[5],
        QStringLiteral("\\View \u2014 Select and view a complete saved ChatGPT, Gemini, or Claude DOCX."));
    EXPECT_EQ(dialogButton(name, 0)->text(), QStringLiteral("OK"));
    press(name, 0);
    EXPECT_TRUE(help.isReady());

    QCoro::Task<bool> notCommand = command(QStringLiteral("  tell me \\note"));
    EXPECT_FALSE(QCoro::waitFor(std::move(notCommand)));
    EXPECT_TRUE(screen.notices.empty());
}

TEST_F(ChatCommandsControllerTest, AttachReplacesTheSelectedFilesUnlessCancelled) {
    QDir().mkpath(project());
    QStringList files;
    for (const char* name : {"one.txt", "two words.pdf"}) {
        files << QDir(project()).filePath(QString::fromUtf8(name));
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SelectedFilesStore::paths = {QStringLiteral("/kept.txt")};
    QCoro::Task<bool> cancelled = command(QStringLiteral("\\attach"));
    answerFileDialog({});
    ASSERT_TRUE(cancelled.isReady());
    EXPECT_EQ(SelectedFilesStore::paths, QStringList{QStringLiteral("/kept.txt")});

    QCoro::Task<bool> chosen = command(QStringLiteral("\\Attach"));
    answerFileDialog(files);
    ASSERT_TRUE(chosen.isReady());
    EXPECT_EQ(SelectedFilesStore::paths, files);
    EXPECT_EQ(screen.input->text(), QStringLiteral("\\Attach"));
}

TEST_F(ChatCommandsControllerTest, ViewShowsASavedSessionReadOnly) {
    QDir().mkpath(project());
    const QString other = QDir(project()).filePath(QStringLiteral("Notes_2026.docx"));
    QFile(other).open(QIODevice::WriteOnly);
    QCoro::Task<bool> refused = command(QStringLiteral("\\view"));
    answerFileDialog({other});
    ASSERT_TRUE(refused.isReady());
    EXPECT_EQ(notices(), QStringList{QStringLiteral(
                             "Choose a DOCX whose filename begins with ChatGPT_, Gemini_, or Claude_.")});

    const QString target = QDir(project()).filePath(QStringLiteral("chatgpt_2026-03-04_capital_France.docx"));
    screen.services().sessionDocumentService.save(
        {}, project(), QStringLiteral("capital France"), 7, QStringLiteral("ChatGPT"), target,
        {ConversationTurn(QStringLiteral("What is the capital of France?"), QStringLiteral("ChatGPT"),
                          QStringLiteral("Paris."))});
    QCoro::Task<> viewing = commands.viewSavedAiSession();
    answerFileDialog({target});
    const QString name = ChatCommandsController::kViewDialog;
    ASSERT_NE(shownDialog(name), nullptr);
    EXPECT_EQ(dialogTitle(name), QStringLiteral("Viewing chatgpt_2026-03-04_capital_France.docx"));
    EXPECT_TRUE(dialogText(name).contains(QStringLiteral("Chat #: 7\n")));
    EXPECT_TRUE(dialogText(name).contains(QStringLiteral("\nParis.")));
    EXPECT_EQ(screen.number->text(), QStringLiteral("7"));
    EXPECT_EQ(screen.tag->text(), QStringLiteral("2026-03-04 capital France"));
    dialogButton(name, 0)->click();
    spin();
    EXPECT_EQ(shell.openedPaths, QStringList{target});
    ASSERT_NE(shownDialog(name), nullptr) << "Open in Word Processor leaves the view open";
    EXPECT_EQ(dialogButton(name, 1)->text(), QStringLiteral("Close View"));
    press(name, 1);
    EXPECT_TRUE(viewing.isReady());

    // A document that is not one.
    const QString broken = QDir(project()).filePath(QStringLiteral("Claude_broken.docx"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    QCoro::Task<> failing = commands.viewSavedAiSession();
    answerFileDialog({broken});
    ASSERT_TRUE(failing.isReady());
    const QStringList said = notices();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Could not view the saved conversation: ")))
        << said[0].toStdString();
}

TEST_F(ChatCommandsControllerTest, ANoteThatCannotBeSavedIsAFailedSend) {
    QDir().mkpath(QFileInfo(bridge()).path());
    QFile file(bridge());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    screen.input->setPlainText(QStringLiteral("\\note keep this"));
    QCoro::Task<> sending = screen.sendController().sendChatToAi();
    spin();
    ASSERT_TRUE(sending.isReady());
    const QStringList said = notices();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Could not send or save the prompt: ")))
        << said[0].toStdString();
    EXPECT_FALSE(screen.values.flags.isSending);
    EXPECT_EQ(screen.input->text(), QStringLiteral("\\note keep this"));
}

TEST_F(ChatCommandsControllerTest, TheCommandRowRunsTheListingsAndThePickers) {
    vexa::test::ManualTimers timers;
    ChatCenterPageArgs args;
    args.projectDirectory = project();
    ChatCenterPage page(args, nullptr, vexa::test::offlinePageEnvironment(screen.manualClock, timers));
    spin();
    page.findChild<QPushButton*>(QStringLiteral("chat-center-tags-command"))->click();
    spin();
    EXPECT_EQ(dialogTitle(ChatCommandsController::kTagsDialog), QStringLiteral("Saved Chat Names (0)"));
    press(ChatCommandsController::kTagsDialog, 0);
    page.findChild<QPushButton*>(QStringLiteral("chat-center-show-command"))->click();
    spin();
    EXPECT_EQ(dialogTitle(ChatCommandsController::kNotesDialog), QStringLiteral("Saved Notes (0)"));
    EXPECT_EQ(dialogText(ChatCommandsController::kNotesDialog),
              QStringLiteral("No notes were found in the current Bridge workbook."));
    press(ChatCommandsController::kNotesDialog, 0);
    page.findChild<QPushButton*>(QStringLiteral("view-saved-ai-session"))->click();
    spin();
    ASSERT_NE(vexa::test::shownFileDialog(), nullptr);
    EXPECT_EQ(vexa::test::shownFileDialog()->windowTitle(), ChatCommandsController::kViewFileTitle);
    answerFileDialog({});
    page.findChild<QPushButton*>(QStringLiteral("chat-center-prompt-file-2"))->click();
    spin();
    ASSERT_NE(vexa::test::shownFileDialog(), nullptr);
    EXPECT_EQ(vexa::test::shownFileDialog()->windowTitle(), QStringLiteral("Select Prompt File 2"));
    answerFileDialog({});
}

}  // namespace
