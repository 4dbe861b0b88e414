#include "app/shell/dos_command_guide.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

using namespace vexa::app;

namespace {

struct Row {
    const char* command;
    const char* function;
    std::vector<const char*> examples;
    bool dangerous;
};

// The guide as the product shows it, written out independently of the code's table.
const std::vector<Row> kShortRows{
    {"CALL", "Run another BAT file or call a labeled section.", {"CALL Cleanup.bat", "CALL :Backup"}, false},
    {"CD / CHDIR", "Change the current directory.", {"CD \\MyProject", "CD .."}, false},
    {"CLS", "Clear the Command Prompt screen.", {"CLS"}, false},
    {"CMD", "Open another Command Prompt or run a command.", {"CMD", "CMD /C Backup.bat"}, false},
    {"COMP", "Compare two files.", {"COMP File1.dat File2.dat"}, false},
    {"COPY",
     "Copy one or more files.",
     {"COPY Report.docx \\Backup\\*.*", "COPY *.xlsx D:\\Backup\\*.*"},
     false},
    {"DATE", "Display the system date.", {"DATE /T"}, false},
    {"DEL / ERASE", "Delete one or more files.", {"DEL Temp.txt", "DEL *.tmp"}, true},
    {"DIR", "Display files and subdirectories.", {"DIR", "DIR *.xlsx"}, false},
    {"ECHO",
     "Display text or control the display of BAT commands.",
     {"ECHO Backup completed", "@ECHO OFF"},
     false},
    {"EXIT", "Close Command Prompt or end a BAT file.", {"EXIT", "EXIT /B 1"}, false},
    {"FC", "Compare two files and display their differences.", {"FC File1.txt File2.txt"}, false},
    {"FIND",
     "Find text in a file or command output.",
     {"FIND \"Error\" Log.txt", "DIR | FIND \".xlsx\""},
     false},
    {"FOR",
     "Repeat a command for several files or values.",
     {"FOR %F IN (*.txt) DO ECHO %F", "FOR %%F IN (*.txt) DO ECHO %%F"},
     false},
    {"GOTO", "Jump to a labeled section of a BAT file.", {"GOTO Backup"}, false},
    {"IF / ELSE",
     "Run commands according to a condition.",
     {"IF EXIST Report.docx COPY Report.docx D:\\Backup\\",
      "IF EXIST File.txt (ECHO Found) ELSE (ECHO Missing)"},
     false},
    {"MD / MKDIR", "Create a directory.", {"MD Backup", "MKDIR D:\\Project\\Reports"}, false},
    {"MORE", "Display long output one screen at a time.", {"TYPE LongFile.txt | MORE", "DIR | MORE"}, false},
    {"MOVE", "Move files or directories.", {"MOVE Report.docx D:\\Reports\\"}, false},
    {"PATH", "Display or change the executable search path.", {"PATH", "PATH C:\\Tools;%PATH%"}, false},
    {"PING",
     "Test communication with a computer or website.",
     {"PING www.google.com", "PING 8.8.8.8"},
     false},
    {"RD / RMDIR", "Remove a directory.", {"RD EmptyFolder", "RD /S /Q Temp"}, true},
    {"REM",
     "Add a comment or information to a BAT file.",
     {"REM Name: DailyBackup", "REM Function: Back up important files"},
     false},
    {"REN / RENAME", "Rename a file or directory.", {"REN Report.docx ReportOld.docx"}, false},
    {"SET",
     "Create, display, or request a variable.",
     {"SET Project=D:\\MyProject", "SET /P Name=Enter your name:"},
     false},
    {"SORT",
     "Sort text into alphabetical or numerical order.",
     {"SORT Names.txt", "TYPE Names.txt | SORT"},
     false},
    {"TIME", "Display the system time.", {"TIME /T"}, false},
    {"TREE", "Display the directory structure.", {"TREE", "TREE D:\\MyProject /F"}, false},
    {"TYPE", "Display the contents of a text file.", {"TYPE Notes.txt"}, false},
    {"VER", "Display the DOS version (in DOS only).", {"VER"}, false},
    {"VOL", "Display a drive volume label and serial number.", {"VOL D:"}, false},
};

const std::vector<Row> kLongRows{
    {"ATTRIB", "Display or change file attributes.", {"ATTRIB Report.docx", "ATTRIB +R Report.docx"}, false},
    {"CHKDSK", "Check a disk for file-system problems.", {"CHKDSK D:"}, true},
    {"COLOR", "Change Command Prompt colors.", {"COLOR 0A", "COLOR 07"}, false},
    {"DRIVERQUERY", "Display installed device drivers.", {"DRIVERQUERY"}, false},
    {"FINDSTR",
     "Search text using multiple strings or patterns.",
     {"FINDSTR \"error warning\" Log.txt", "FINDSTR /I \"vexaai\" *.txt"},
     false},
    {"GETMAC", "Display network-adapter addresses.", {"GETMAC"}, false},
    {"HELP / command /?", "Display information about DOS commands.", {"HELP COPY", "ROBOCOPY /?"}, false},
    {"HOSTNAME", "Display the computer name.", {"HOSTNAME"}, false},
    {"IPCONFIG", "Display network configuration.", {"IPCONFIG", "IPCONFIG /ALL"}, false},
    {"NETSTAT", "Display network connections and ports.", {"NETSTAT", "NETSTAT -ANO"}, false},
    {"NSLOOKUP", "Look up domain-name and DNS information.", {"NSLOOKUP google.com"}, false},
    {"PAUSE", "Stop the BAT file until the user presses a key.", {"PAUSE"}, false},
    {"ROBOCOPY",
     "Reliably copy or synchronize directory trees.",
     {"ROBOCOPY D:\\Project D:\\Backup /E", "ROBOCOPY D:\\Source D:\\Target *.xlsx"},
     false},
    {"START",
     "Open a program, file, directory, or website.",
     {"START notepad.exe", "START \"\" Report.docx"},
     false},
    {"SYSTEMINFO", "Display detailed Windows and computer information.", {"SYSTEMINFO"}, false},
    {"TASKKILL",
     "End a running program or process.",
     {"TASKKILL /IM notepad.exe", "TASKKILL /PID 1234"},
     true},
    {"TASKLIST",
     "Display running programs and processes.",
     {"TASKLIST", "TASKLIST | FIND \"notepad\""},
     false},
    {"TITLE", "Change the Command Prompt window title.", {"TITLE VexaAI Backup"}, false},
    {"TRACERT", "Display the network route to a destination.", {"TRACERT www.google.com"}, false},
    {"WHERE", "Locate a command, program, or file.", {"WHERE notepad", "WHERE /R C:\\ python.exe"}, false},
    {"WHOAMI", "Display the current Windows user.", {"WHOAMI"}, false},
    {"XCOPY", "Copy files and directory trees.", {"XCOPY D:\\Project D:\\Backup /E /I"}, false},
};

void expectRows(const QList<DosGuideEntry>& actual, const std::vector<Row>& expected, const char* section) {
    ASSERT_EQ(actual.size(), static_cast<qsizetype>(expected.size())) << section;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Row& want = expected[i];
        const DosGuideEntry& got = actual[static_cast<qsizetype>(i)];
        QStringList examples;
        for (const char* example : want.examples)
            examples.append(QString::fromUtf8(example));
        EXPECT_EQ(got.command, QString::fromUtf8(want.command)) << section << " row " << i;
        EXPECT_EQ(got.function, QString::fromUtf8(want.function)) << want.command;
        EXPECT_EQ(got.examples, examples) << want.command;
        EXPECT_EQ(got.dangerous, want.dangerous) << want.command;
    }
}

TEST(DosCommandGuideTest, RowsOfBothSectionsAreExact) {
    expectRows(dosGuideShortCommands(), kShortRows, "short commands");
    expectRows(dosGuideLongCommands(), kLongRows, "long commands");
}

TEST(DosCommandGuideTest, ExactlyFourCommandsCarryTheWarningMark) {
    QStringList marked;
    for (const QList<DosGuideEntry>* section : {&dosGuideShortCommands(), &dosGuideLongCommands()}) {
        for (const QList<DosGuideCell>& row : dosGuideTable(*section).mid(1)) {
            if (row.first().text.startsWith(QString::fromUtf8("\u26a0 ")))
                marked.append(row.first().text);
        }
    }
    EXPECT_EQ(marked,
              (QStringList{QString::fromUtf8("\u26a0 DEL / ERASE"), QString::fromUtf8("\u26a0 RD / RMDIR"),
                           QString::fromUtf8("\u26a0 CHKDSK"), QString::fromUtf8("\u26a0 TASKKILL")}));
}

TEST(DosCommandGuideTest, TableHasAHeadingRowThenOneRowPerCommand) {
    const QList<DosGuideEntry> rows{
        {QStringLiteral("RD / RMDIR"),
         QStringLiteral("Remove a directory."),
         {QStringLiteral("RD EmptyFolder"), QStringLiteral("RD /S /Q Temp")},
         true,
         {QStringLiteral("rmdir EmptyFolder"), QStringLiteral("rm -r Temp")}},
        {QStringLiteral("VER"),
         QStringLiteral("Display the DOS version (in DOS only)."),
         {QStringLiteral("VER")},
         false,
         {}},
    };
    const QList<QList<DosGuideCell>> expected{
        {{QStringLiteral("Command"), true},
         {QStringLiteral("Function"), true},
         {QStringLiteral("Examples"), true},
         {QStringLiteral("In sh on this system"), true}},
        {{QString::fromUtf8("\u26a0 RD / RMDIR"), false},
         {QStringLiteral("Remove a directory."), false},
         {QStringLiteral("RD EmptyFolder\nRD /S /Q Temp"), false},
         {QStringLiteral("rmdir EmptyFolder\nrm -r Temp"), false}},
        {{QStringLiteral("VER"), false},
         {QStringLiteral("Display the DOS version (in DOS only)."), false},
         {QStringLiteral("VER"), false},
         {QString::fromUtf8("\u2014"), false}},
    };
    EXPECT_EQ(dosGuideTable(rows), expected);
}

TEST(DosCommandGuideTest, PageShowsTitlesSectionsNotesAndBackButton) {
    int backs = 0;
    QWidget host;
    std::unique_ptr<QWidget> page(buildDosCommandGuidePage(&host, [&] { ++backs; }));
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts.append(label->text());
    for (const char* text :
         {"DOS Command Guide", "1. Common Short Commands\u20142 to 4 Characters (Used More Often)",
          "2. Longer Commands\u20145 or More Characters (Used Less)",
          "Notes:", "\u2022 Each example is displayed on a separate line.",
          "\u2022 Commands marked \u26a0 can delete data, terminate programs, or modify a disk.",
          "\u2022 BAT files use %%F; commands typed directly in Command Prompt use %F.",
          "\u2022 Put paths containing spaces inside quotation marks.",
          "\u2022 ROBOCOPY is generally preferable to XCOPY for directory backups.", "\u26a0 TASKKILL",
          "FINDSTR \"error warning\" Log.txt\nFINDSTR /I \"vexaai\" *.txt"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;

    // Two tables, each with a heading row of four heavier cells.
    const QList<QWidget*> tables = page->findChildren<QWidget*>(QStringLiteral("dos-guide-table"));
    ASSERT_EQ(tables.size(), 2);
    for (QWidget* table : tables) {
        int headings = 0;
        for (const QLabel* cell : table->findChildren<QLabel*>()) {
            if (cell->property("vexaHeadingCell").toBool()) {
                ++headings;
                EXPECT_GT(cell->font().weight(), QFont::Normal) << cell->text().toStdString();
            }
        }
        EXPECT_EQ(headings, 4);
    }
    EXPECT_EQ(tables[0]->findChildren<QLabel*>().size(), 4 * 32);
    EXPECT_EQ(tables[1]->findChildren<QLabel*>().size(), 4 * 23);

    auto* back = page->findChild<QPushButton*>(QStringLiteral("dos-guide-back-button"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->text().endsWith(QStringLiteral("Back to DOS Mode")));
    back->click();
    EXPECT_EQ(backs, 1);
}

// The slots run their commands with sh: the guide says so at its top, and beside each Command
// Prompt command stands its sh form where sh has one.
TEST(DosCommandGuideTest, TheGuideSaysSlotsRunWithShAndGivesEachCommandsShForm) {
    QWidget host;
    std::unique_ptr<QWidget> page(buildDosCommandGuidePage(&host, [] {}));
    auto* notice = page->findChild<QLabel*>(QStringLiteral("dos-guide-slots-run-sh"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text().contains(QStringLiteral("run with sh"))) << notice->text().toStdString();
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_LT(texts.indexOf(notice->text()), texts.indexOf(QStringLiteral("Command"))) << "at the top";
    const struct {
        const char* command;
        QStringList sh;
    } cases[] = {
        {"COPY", {"cp Report.docx ~/Backup/", "cp *.xlsx /media/Backup/"}},
        {"CLS", {"clear"}},
        {"START", {"xdg-open Report.docx", "xdg-open https://example.com"}},
        {"GOTO", {}},
    };
    for (const auto& c : cases) {
        bool found = false;
        for (const QList<DosGuideEntry>* section : {&dosGuideShortCommands(), &dosGuideLongCommands()})
            for (const DosGuideEntry& entry : *section)
                if (entry.command == QLatin1String(c.command)) {
                    found = true;
                    EXPECT_EQ(entry.shForms, c.sh) << c.command;
                }
        EXPECT_TRUE(found) << c.command;
    }
}

// At 800 pixels, and in a right-to-left language, every column of the tables shows whole inside
// the window, the Examples with their text.
TEST(DosCommandGuideTest, EveryColumnShowsInANarrowWindowAndRightToLeft) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QWidget window;
        window.setLayoutDirection(direction);
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(buildDosCommandGuidePage(&window, [] {}));
        window.show();
        QApplication::processEvents();
        const QList<QWidget*> tables = window.findChildren<QWidget*>(QStringLiteral("dos-guide-table"));
        ASSERT_EQ(tables.size(), 2);
        for (QWidget* table : tables) {
            const QRect inWindow(table->mapTo(&window, QPoint(0, 0)), table->size());
            EXPECT_GE(inWindow.left(), 0);
            EXPECT_LE(inWindow.right(), window.width()) << "the table runs past the window";
            int examples = 0;
            for (const QLabel* cell : table->findChildren<QLabel*>()) {
                EXPECT_TRUE(table->rect().contains(cell->geometry())) << cell->text().toStdString();
                EXPECT_GT(cell->width(), 60) << cell->text().toStdString();
                if (cell->text() == QStringLiteral("Examples")) {
                    ++examples;
                    const QLabel* first = nullptr;
                    for (const QLabel* other : table->findChildren<QLabel*>())
                        if (other->x() == cell->x() && other->y() > cell->y() &&
                            (!first || other->y() < first->y()))
                            first = other;
                    ASSERT_NE(first, nullptr);
                    EXPECT_FALSE(first->text().isEmpty());
                    EXPECT_GE(first->height(), first->heightForWidth(first->width())) << "cut short";
                }
            }
            EXPECT_EQ(examples, 1);
        }
    }
}

}  // namespace
