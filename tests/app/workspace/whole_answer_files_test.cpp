#include "app/kit/service_error.h"
#include "app/workspace/whole_answer_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace whole = vexa::app::whole_answer_files;
using vexa::app::TurnAnswer;

namespace {

class WholeAnswerFilesTest : public ::testing::Test {
protected:
    QString workbook() const { return dir.filePath(QStringLiteral("Bridge.xlsx")); }
    QString folder() const { return dir.filePath(whole::kFolderName); }
    // What is beside the answers in their folder once a call ended: no lock is left behind.
    QStringList leftBeside() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
    TurnAnswer answer{
        .threadNumber = 7, .provider = QStringLiteral("Chat/GPT"), .text = QStringLiteral("Ünïcode answer")};
    const QDateTime at = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
};

TEST_F(WholeAnswerFilesTest, AFileWrittenIsReadBackAndRemovedLeavingNoLockBehind) {
    const QString note = whole::write(workbook(), answer, at);
    EXPECT_EQ(note, whole::kFolderName + QStringLiteral("/Thread 7 - Chat_GPT - 20260102-030405006.txt"));
    EXPECT_EQ(whole::read(workbook(), note), answer.text);
    EXPECT_EQ(leftBeside(), QStringList{note.mid(whole::kFolderName.size() + 1)});

    whole::remove(workbook(), note);
    EXPECT_EQ(whole::read(workbook(), note), std::nullopt);
    EXPECT_TRUE(leftBeside().isEmpty());
}

TEST_F(WholeAnswerFilesTest, RemovingWhatIsNotThereMakesNoFolder) {
    whole::remove(workbook(), whole::kFolderName + QStringLiteral("/Thread 1 - A - 1.txt"));
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(WholeAnswerFilesTest, SomethingInTheWayIsRefusedInTheWordsOfAWrite) {
    const QString name = QStringLiteral("Thread 7 - Chat_GPT - 20260102-030405006.txt");
    ASSERT_TRUE(QDir(folder()).mkpath(name));
    try {
        whole::write(workbook(), answer, at);
        FAIL() << "written over a folder";
    } catch (const vexa::app::FileSystemError& error) {
        EXPECT_EQ(
            QString::fromUtf8(error.what()),
            QStringLiteral("%1 is a folder where VexaAI keeps a file of its own. Move it away and try again.")
                .arg(QDir(folder()).filePath(name)));
    }
    EXPECT_TRUE(QFileInfo(QDir(folder()).filePath(name)).isDir());
}

TEST_F(WholeAnswerFilesTest, AFolderThatCannotBeMadeIsNamed) {
    // A file where the folder belongs.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        whole::write(workbook(), answer, at);
        FAIL() << "written without its folder";
    } catch (const vexa::app::FileSystemError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("The folder %1 could not be made beside the Bridge workbook").arg(folder()));
    }
}

}  // namespace
