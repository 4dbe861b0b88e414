#include "app/chat/chat_sessions_controller.h"
#include "app/kit/app_preferences.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/chat/dialog_driver.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/app/support/recording_shell.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/openpyxl_reader.h"
#include "tests/support/python_docx_reader.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>

using namespace vexa::app;
using vexa::test::answerFileDialog;
using vexa::test::dialogButton;
using vexa::test::dialogText;
using vexa::test::press;
using vexa::test::shownDialog;
using vexa::test::shownFileDialog;
using vexa::test::spin;

namespace {

const QString kConfirm = ChatSessionsController::kConfirmDialog;
const QString kReplace = ChatSessionsController::kReplaceDialog;

class ChatSessionsControllerTest : public ::testing::Test {
protected:
    ChatSessionsControllerTest() {
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(project(), QStringLiteral("Alpha"));
        QDir().mkpath(project());
        screen.pageArgs.projectDirectory = project();
        screen.services().shell = &shell;
        screen.manualClock.setNow(QDateTime(QDate(2026, 3, 4), QTime(15, 6, 7)));
    }
    ~ChatSessionsControllerTest() override { AppPreferences::resetForTesting(); }

    QString project() const { return screen.home.path() + QStringLiteral("/Projects/Alpha"); }
    QString folder() const { return project() + QStringLiteral("/VexaAI/SessionQ&A"); }
    // An open conversation with `provider`, shown as a user left it.
    void converse(const QString& provider, std::optional<QString> inFront) {
        screen.values.recipients.currentProviderName = provider;
        screen.values.recipients.foregroundAiName = std::move(inFront);
        screen.values.conversation.turns = {
            ConversationTurn(QStringLiteral("What is the capital of France?"), provider,
                             QStringLiteral("Paris."),
                             {.threadNumber = 4, .chatTag = QStringLiteral("capital-France")}),
            ConversationTurn(QStringLiteral("And of Spain?"), provider, QStringLiteral("Madrid."), {})};
        screen.values.conversation.currentTurnIndex = 1;
        screen.input->setPlainText(QStringLiteral("And of Spain?"));
        screen.response->setPlainText(QStringLiteral("Madrid."));
        screen.tag->setText(QStringLiteral("Spain"));
    }
    QCoro::Task<> save(bool saveAs = false) {
        QCoro::Task<> task = sessions.saveCompleteAiSession(saveAs);
        spin();
        return task;
    }
    static QString title(const QString& dialog) { return vexa::test::dialogTitle(dialog); }
    std::optional<QString> result() const { return screen.values.conversation.sessionSaveMessage; }

    vexa::test::FakeChatCenterContext screen;
    vexa::test::RecordingShell shell;
    ChatSessionsController sessions{screen};
};

TEST_F(ChatSessionsControllerTest, NothingIsSavedWithoutAPrimaryAiOrTurnsOrInNoteMode) {
    const struct {
        const char* what;
        QString provider;
        std::optional<QString> inFront;
        QString input;
        std::optional<QString> message;
    } cases[] = {
        {"no Primary AI", "Perplexity", "Special AI", "hello",
         "Not saved: Select ChatGPT, Gemini, or Claude first."},
        {"nothing said", "Claude", std::nullopt, "", "Not saved: There is no Chat or Response to save."},
        {"note mode", "Claude", std::nullopt, "\\note keep", std::nullopt},
    };
    for (const auto& c : cases) {
        screen.values.conversation = {};
        screen.values.recipients.currentProviderName = c.provider;
        screen.values.recipients.foregroundAiName = c.inFront;
        screen.input->setPlainText(c.input);
        screen.response->clear();
        QCoro::Task<> saving = save();
        ASSERT_TRUE(saving.isReady()) << c.what;
        EXPECT_EQ(result(), c.message) << c.what;
        EXPECT_EQ(screen.values.conversation.sessionSaveFailed, c.message.has_value()) << c.what;
        EXPECT_EQ(shownDialog(kConfirm), nullptr) << c.what;
    }
}

TEST_F(ChatSessionsControllerTest, DifferentSelectedAndActiveAisCannotBeConfirmed) {
    converse(QStringLiteral("ChatGPT"), QStringLiteral("Claude"));
    QCoro::Task<> saving = save();
    EXPECT_EQ(title(kConfirm), QStringLiteral("Possible wrong AI provider"));
    EXPECT_EQ(dialogText(kConfirm),
              QStringLiteral(
                  "This session would be saved as Claude, but the selected AI and active AI do not match."
                  "\n\nSelected AI: ChatGPT\nActive AI: Claude\n\nChoose the correct AI before saving."));
    EXPECT_EQ(dialogButton(kConfirm, 0)->text(), QStringLiteral("Choose Different AI"));
    EXPECT_EQ(dialogButton(kConfirm, 1)->text(), QStringLiteral("Save as Claude"));
    EXPECT_FALSE(dialogButton(kConfirm, 1)->isEnabled());
    press(kConfirm, 0);
    ASSERT_TRUE(saving.isReady());
    EXPECT_EQ(result(), std::nullopt);
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(ChatSessionsControllerTest, FirstSaveAsksForANameLaterSavesOnlyWhetherToReplace) {
    // Special AI has no canonical name: the session is Gemini's, without a mismatch.
    converse(QStringLiteral("Gemini"), QStringLiteral("Special AI"));
    QCoro::Task<> first = save();
    EXPECT_EQ(title(kConfirm), QStringLiteral("Confirm session AI"));
    EXPECT_EQ(dialogText(kConfirm),
              QStringLiteral("Saving this complete session as: Gemini\n\nConfirm that this "
                             "conversation belongs to Gemini."));
    press(kConfirm, 1);
    QFileDialog* asking = shownFileDialog();
    ASSERT_NE(asking, nullptr);
    EXPECT_EQ(asking->windowTitle(), QStringLiteral("Save the complete Gemini session as"));
    EXPECT_EQ(QFileInfo(asking->selectedFiles().value(0)).fileName(),
              QStringLiteral("Gemini_2026-03-04_Spain.docx"));
    answerFileDialog({QDir(folder()).filePath(QStringLiteral("my session"))});
    ASSERT_TRUE(first.isReady());

    const QString document = QDir(folder()).filePath(QStringLiteral("Gemini_my session.docx"));
    const QString index = QDir(folder()).filePath(QStringLiteral("Gemini_Bridge.xlsx"));
    EXPECT_EQ(result(), QStringLiteral("Saved with Gemini at 3:06 PM\nDOCX: %1\nSession Q&A Bridge: %2")
                            .arg(document, index));
    EXPECT_FALSE(screen.values.conversation.sessionSaveFailed);
    EXPECT_EQ(AppPreferences::instance().getString(QStringLiteral("vexaAiCompleteSessionTarget") +
                                                   QStringLiteral("gemini")),
              document);
    // The current turn took its identity: the next number and its own tag.
    EXPECT_EQ(screen.number->text(), QStringLiteral("5"));
    EXPECT_EQ(screen.tag->text(), QStringLiteral("Spain"));
    ASSERT_EQ(screen.values.conversation.savedSessionChoices.size(), 1);
    EXPECT_EQ(screen.values.conversation.savedSessionChoices[0].label, QStringLiteral("Gemini | #5 | Spain"));

    // Written by the program, read by independent readers.
    if (vexa::test::havePythonDocx() && vexa::test::haveOpenpyxl()) {
        const auto docx = vexa::test::readDocumentsWithPythonDocx({document});
        ASSERT_TRUE(docx);
        QStringList paragraphs;
        for (const QJsonValue& p : (*docx)[document].toObject()[QStringLiteral("paragraphs")].toArray())
            paragraphs << p.toString();
        for (const char* said : {"Spain", "AI: Gemini", "Chat #: 5", "What is the capital of France?",
                                 "Paris.", "And of Spain?", "Madrid."})
            EXPECT_TRUE(paragraphs.contains(QString::fromUtf8(said))) << said;
        const auto workbook = vexa::test::readWithOpenpyxl(index);
        ASSERT_TRUE(workbook);
        const QJsonArray rows = (*workbook)[QStringLiteral("Saved Conversations")].toArray();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1].toArray()[0].toObject()[QStringLiteral("i")].toInt(), 5);
        EXPECT_EQ(rows[1].toArray()[5].toObject()[QStringLiteral("s")].toString(), document);
    }

    // The second Save asks only whether to replace; the previous version becomes the backup.
    QCoro::Task<> second = save();
    press(kConfirm, 1);
    EXPECT_EQ(title(kReplace), QStringLiteral("Replace the complete saved session?"));
    EXPECT_EQ(dialogText(kReplace),
              QStringLiteral(
                  "AI: Gemini\nFile: Gemini_my session.docx\nDirectory: %1\nFull path: %2\n\nThe previous "
                  "DOCX contents will be replaced by the entire current session. VexaAI will keep one "
                  "Backup copy.")
                  .arg(QDir::toNativeSeparators(folder()), document));
    EXPECT_EQ(shownFileDialog(), nullptr);
    press(kReplace, 2);
    ASSERT_TRUE(second.isReady());
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("Gemini_my session_Backup.docx"))));

    // "Save As…" of the replace question (a Save As from the start) and the Save As button
    // always ask for a name.
    for (const bool saveAs : {false, true}) {
        QCoro::Task<> again = save(saveAs);
        press(kConfirm, 1);
        if (!saveAs) {
            press(kReplace, 1);
            press(kConfirm, 1);
        }
        ASSERT_NE(shownFileDialog(), nullptr) << saveAs;
        answerFileDialog({});
        EXPECT_TRUE(again.isReady()) << saveAs;
    }

    // A remembered document that is gone is written again without a question.
    ASSERT_TRUE(QFile::remove(document));
    QCoro::Task<> third = save();
    press(kConfirm, 1);
    ASSERT_TRUE(third.isReady());
    EXPECT_EQ(shownFileDialog(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(document));
}

// The dialog asks about the name the user gives; the file the AI's prefix makes of it is another
// one, asked about before it is replaced.
TEST_F(ChatSessionsControllerTest, AFileTheAisPrefixNamesIsReplacedOnlyAfterTheQuestion) {
    converse(QStringLiteral("Gemini"), QStringLiteral("Special AI"));
    QDir().mkpath(folder());
    const QString theirs = QDir(folder()).filePath(QStringLiteral("Gemini_mine.docx"));
    {
        QFile file(theirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("their own document");
    }
    for (const int answer : {0, 2}) {
        QCoro::Task<> saving = save();
        press(kConfirm, 1);
        answerFileDialog({QDir(folder()).filePath(QStringLiteral("mine"))});
        EXPECT_EQ(title(kReplace), QStringLiteral("Replace the complete saved session?")) << answer;
        press(kReplace, answer);
        ASSERT_TRUE(saving.isReady()) << answer;
        QFile file(theirs);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll() == "their own document", answer == 0) << answer;
    }
    // Replaced after the question, the earlier version is kept as the backup.
    QFile backup(QDir(folder()).filePath(QStringLiteral("Gemini_mine_Backup.docx")));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), QByteArray("their own document"));
}

TEST_F(ChatSessionsControllerTest, ATargetOutsideTheProjectsFolderIsForgotten) {
    converse(QStringLiteral("Claude"), std::nullopt);
    const QString elsewhere =
        screen.home.path() + QStringLiteral("/Projects/Beta/VexaAI/SessionQ&A/Claude_x.docx");
    QDir().mkpath(QFileInfo(elsewhere).path());
    QFile(elsewhere).open(QIODevice::WriteOnly);
    AppPreferences::instance().setString(
        ChatSessionsController::saveTargetPreferenceKey(QStringLiteral("Claude")), elsewhere);
    QCoro::Task<> saving = save();
    press(kConfirm, 1);
    EXPECT_EQ(shownDialog(kReplace), nullptr);
    ASSERT_NE(shownFileDialog(), nullptr) << "the first Save in this project asks for a name";
    answerFileDialog({});
    EXPECT_TRUE(saving.isReady());
}

TEST_F(ChatSessionsControllerTest, TheSavedSessionCarriesTheAnswersTheBridgeKeepsUnderTheirTurn) {
    converse(QStringLiteral("ChatGPT"), std::nullopt);
    const QDateTime readAt = screen.manualClock.now();
    ExcelRepository bridge(screen.manualClock);
    bridge_calls::saveAnswer(
        bridge, TurnAnswer{4, readAt, QStringLiteral("capital-France"), QStringLiteral("Gemini"),
                           QStringLiteral("Paris, on the Seine."), std::nullopt, std::nullopt, readAt});
    bridge_calls::saveAnswer(bridge, TurnAnswer{9, readAt, QString(), QStringLiteral("Claude"),
                                                QStringLiteral("another turn's"), std::nullopt, std::nullopt,
                                                readAt});
    QCoro::Task<> saving = save();
    press(kConfirm, 1);
    answerFileDialog({QDir(folder()).filePath(QStringLiteral("with answers"))});
    ASSERT_TRUE(saving.isReady());
    ASSERT_FALSE(screen.values.conversation.sessionSaveFailed) << result().value_or(QString()).toStdString();

    const SavedSessionDocument session = AiSessionDocumentService().readSession(
        QDir(folder()).filePath(QStringLiteral("ChatGPT_with answers.docx")));
    ASSERT_EQ(session.turns.size(), 2);
    ASSERT_EQ(session.turns[0].answers.size(), 1);
    EXPECT_EQ(session.turns[0].answers[0].provider, QStringLiteral("Gemini"));
    EXPECT_EQ(session.turns[0].answers[0].text, QStringLiteral("Paris, on the Seine."));
    EXPECT_EQ(session.turns[0].answers[0].threadNumber, 4);
    EXPECT_TRUE(session.turns[1].answers.isEmpty());
}

TEST_F(ChatSessionsControllerTest, TheListShowsSessionDocumentsNewestFirst) {
    AiSessionDocumentService documents(screen.manualClock);
    const auto write = [&](const QString& name, std::optional<qint64> number, const QString& provider,
                           int age) {
        const QString path = QDir(folder()).filePath(name);
        documents.save({}, folder(), QStringLiteral("Chat ") + name, number, provider, path,
                       {ConversationTurn(QStringLiteral("q"), provider, QStringLiteral("a"))});
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime(QDate(2026, 1, 1), QTime(12, 0)).addSecs(-age),
                         QFileDevice::FileModificationTime);
        return path;
    };
    const QString older = write(QStringLiteral("ChatGPT_old.docx"), 3, QStringLiteral("ChatGPT"), 100);
    const QString newer =
        write(QStringLiteral("claude_new.DOCX"), std::nullopt, QStringLiteral("Claude"), 10);
    write(QStringLiteral("ChatGPT_old_BACKUP.docx"), 3, QStringLiteral("ChatGPT"), 1);
    write(QStringLiteral("Gemini_x.docx"), 2, QStringLiteral("Gemini"), 1);
    QFile::rename(QDir(folder()).filePath(QStringLiteral("Gemini_x.docx")),
                  QDir(folder()).filePath(QStringLiteral("Other_x.docx")));
    QFile broken(QDir(folder()).filePath(QStringLiteral("Gemini_broken.docx")));
    broken.open(QIODevice::WriteOnly);
    broken.write("no document");
    broken.close();
    screen.values.conversation.selectedSavedSession = QStringLiteral("/gone.docx");

    QCoro::Task<> loading = sessions.loadSavedSessionChoices();
    ASSERT_TRUE(loading.isReady());
    const QList<SavedSessionChoice>& choices = screen.values.conversation.savedSessionChoices;
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].path, newer);
    EXPECT_EQ(choices[0].label, QStringLiteral("Claude | Chat claude_new.DOCX"));
    EXPECT_EQ(choices[1].path, older);
    EXPECT_EQ(choices[1].label, QStringLiteral("ChatGPT | #3 | Chat ChatGPT_old.docx"));
    EXPECT_EQ(screen.values.conversation.selectedSavedSession, std::nullopt);

    QCoro::Task<> opening = sessions.openSavedSessionChoice(older);
    EXPECT_EQ(shell.openedPaths, QStringList{older});
    shell.succeeds = false;
    QCoro::Task<> failing = sessions.openSavedSessionChoice(older);
    EXPECT_EQ(screen.values.trace.userMessage,
              QStringLiteral("Could not open the selected Session Q&A file: not installed"));
}

}  // namespace
