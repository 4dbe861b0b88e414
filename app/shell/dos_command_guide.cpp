#include "app/shell/dos_command_guide.h"

#include "app/ui/vexa_theme.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <initializer_list>
#include <iterator>
#include <utility>

namespace vexa::app {

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// What a slot's `sh` runs in place of each command, where it has a counterpart.
QStringList shFormsOf(const char* command) {
    static const QHash<QString, QStringList> forms{
        {"CALL", {"sh ./cleanup.sh"}},
        {"CD / CHDIR", {"cd ~/MyProject", "cd .."}},
        {"CLS", {"clear"}},
        {"CMD", {"sh", "sh ./backup.sh"}},
        {"COMP", {"cmp File1.dat File2.dat"}},
        {"COPY", {"cp Report.docx ~/Backup/", "cp *.xlsx /media/Backup/"}},
        {"DATE", {"date +%F"}},
        {"DEL / ERASE", {"rm Temp.txt", "rm *.tmp"}},
        {"DIR", {"ls -l", "ls *.xlsx"}},
        {"ECHO", {"echo Backup completed"}},
        {"EXIT", {"exit", "exit 1"}},
        {"FC", {"diff File1.txt File2.txt"}},
        {"FIND", {R"(grep "Error" Log.txt)", R"(ls | grep ".xlsx")"}},
        {"FOR", {R"(for f in *.txt; do echo "$f"; done)"}},
        {"IF / ELSE",
         {"[ -e Report.docx ] && cp Report.docx ~/Backup/",
          "if [ -e File.txt ]; then echo Found; else echo Missing; fi"}},
        {"MD / MKDIR", {"mkdir Backup", "mkdir -p ~/Project/Reports"}},
        {"MORE", {"less LongFile.txt", "ls -l | less"}},
        {"MOVE", {"mv Report.docx ~/Reports/"}},
        {"PATH", {R"(echo "$PATH")", R"(PATH="$HOME/tools:$PATH")"}},
        {"PING", {"ping -c 4 www.google.com"}},
        {"RD / RMDIR", {"rmdir EmptyFolder", "rm -r Temp"}},
        {"REM", {"# Name: DailyBackup"}},
        {"REN / RENAME", {"mv Report.docx ReportOld.docx"}},
        {"SET", {R"(Project="$HOME/MyProject")", "printf 'Enter your name: '; read Name"}},
        {"SORT", {"sort Names.txt", "cat Names.txt | sort"}},
        {"TIME", {"date +%T"}},
        {"TREE", {"find ~/MyProject"}},
        {"TYPE", {"cat Notes.txt"}},
        {"VER", {"uname -a"}},
        {"VOL", {"lsblk -o NAME,LABEL,UUID"}},
        {"ATTRIB", {"ls -l Report.docx", "chmod a-w Report.docx"}},
        {"CHKDSK", {"sudo fsck -n /dev/sdb1"}},
        {"DRIVERQUERY", {"lsmod"}},
        {"FINDSTR", {R"(grep -E "error|warning" Log.txt)", R"(grep -i "vexaai" *.txt)"}},
        {"GETMAC", {"ip link"}},
        {"HELP / command /?", {"man cp", "cp --help"}},
        {"HOSTNAME", {"hostname"}},
        {"IPCONFIG", {"ip address"}},
        {"NETSTAT", {"ss -tan"}},
        {"NSLOOKUP", {"getent hosts google.com"}},
        {"PAUSE", {"printf 'Press Enter to continue'; read _"}},
        {"ROBOCOPY", {"cp -a ~/Project/. ~/Backup/"}},
        {"START", {"xdg-open Report.docx", "xdg-open https://example.com"}},
        {"SYSTEMINFO", {"uname -a", "cat /etc/os-release"}},
        {"TASKKILL", {"pkill gedit", "kill 1234"}},
        {"TASKLIST", {"ps aux", "ps aux | grep gedit"}},
        {"TRACERT", {"tracepath www.google.com"}},
        {"WHERE", {"command -v python3", "find / -name python3"}},
        {"WHOAMI", {"whoami"}},
        {"XCOPY", {"cp -r ~/Project ~/Backup"}},
    };
    return forms.value(u8(command));
}

DosGuideEntry row(const char* command, const char* function, std::initializer_list<const char*> examples,
                  bool dangerous = false) {
    DosGuideEntry entry{u8(command), u8(function), {}, dangerous, shFormsOf(command)};
    for (const char* example : examples)
        entry.examples.append(u8(example));
    return entry;
}

constexpr bool kDangerous = true;

// The share of the table's width each column takes, and the narrowest each may get.
constexpr int kColumnStretch[] = {2, 4, 4, 4};
constexpr int kColumnMinimum[] = {110, 150, 150, 150};
constexpr int kLineWidth = 1;

}  // namespace

const QList<DosGuideEntry>& dosGuideShortCommands() {
    static const QList<DosGuideEntry> rows{
        row("CALL", "Run another BAT file or call a labeled section.", {"CALL Cleanup.bat", "CALL :Backup"}),
        row("CD / CHDIR", "Change the current directory.", {R"(CD \MyProject)", "CD .."}),
        row("CLS", "Clear the Command Prompt screen.", {"CLS"}),
        row("CMD", "Open another Command Prompt or run a command.", {"CMD", "CMD /C Backup.bat"}),
        row("COMP", "Compare two files.", {"COMP File1.dat File2.dat"}),
        row("COPY", "Copy one or more files.",
            {R"(COPY Report.docx \Backup\*.*)", R"(COPY *.xlsx D:\Backup\*.*)"}),
        row("DATE", "Display the system date.", {"DATE /T"}),
        row("DEL / ERASE", "Delete one or more files.", {"DEL Temp.txt", "DEL *.tmp"}, kDangerous),
        row("DIR", "Display files and subdirectories.", {"DIR", "DIR *.xlsx"}),
        row("ECHO", "Display text or control the display of BAT commands.",
            {"ECHO Backup completed", "@ECHO OFF"}),
        row("EXIT", "Close Command Prompt or end a BAT file.", {"EXIT", "EXIT /B 1"}),
        row("FC", "Compare two files and display their differences.", {"FC File1.txt File2.txt"}),
        row("FIND", "Find text in a file or command output.",
            {R"(FIND "Error" Log.txt)", R"(DIR | FIND ".xlsx")"}),
        row("FOR", "Repeat a command for several files or values.",
            {"FOR %F IN (*.txt) DO ECHO %F", "FOR %%F IN (*.txt) DO ECHO %%F"}),
        row("GOTO", "Jump to a labeled section of a BAT file.", {"GOTO Backup"}),
        row("IF / ELSE", "Run commands according to a condition.",
            {R"(IF EXIST Report.docx COPY Report.docx D:\Backup\)",
             "IF EXIST File.txt (ECHO Found) ELSE (ECHO Missing)"}),
        row("MD / MKDIR", "Create a directory.", {"MD Backup", R"(MKDIR D:\Project\Reports)"}),
        row("MORE", "Display long output one screen at a time.", {"TYPE LongFile.txt | MORE", "DIR | MORE"}),
        row("MOVE", "Move files or directories.", {R"(MOVE Report.docx D:\Reports\)"}),
        row("PATH", "Display or change the executable search path.", {"PATH", R"(PATH C:\Tools;%PATH%)"}),
        row("PING", "Test communication with a computer or website.",
            {"PING www.google.com", "PING 8.8.8.8"}),
        row("RD / RMDIR", "Remove a directory.", {"RD EmptyFolder", "RD /S /Q Temp"}, kDangerous),
        row("REM", "Add a comment or information to a BAT file.",
            {"REM Name: DailyBackup", "REM Function: Back up important files"}),
        row("REN / RENAME", "Rename a file or directory.", {"REN Report.docx ReportOld.docx"}),
        row("SET", "Create, display, or request a variable.",
            {R"(SET Project=D:\MyProject)", "SET /P Name=Enter your name:"}),
        row("SORT", "Sort text into alphabetical or numerical order.",
            {"SORT Names.txt", "TYPE Names.txt | SORT"}),
        row("TIME", "Display the system time.", {"TIME /T"}),
        row("TREE", "Display the directory structure.", {"TREE", R"(TREE D:\MyProject /F)"}),
        row("TYPE", "Display the contents of a text file.", {"TYPE Notes.txt"}),
        row("VER", "Display the DOS version (in DOS only).", {"VER"}),
        row("VOL", "Display a drive volume label and serial number.", {"VOL D:"}),
    };
    return rows;
}

const QList<DosGuideEntry>& dosGuideLongCommands() {
    static const QList<DosGuideEntry> rows{
        row("ATTRIB", "Display or change file attributes.", {"ATTRIB Report.docx", "ATTRIB +R Report.docx"}),
        row("CHKDSK", "Check a disk for file-system problems.", {"CHKDSK D:"}, kDangerous),
        row("COLOR", "Change Command Prompt colors.", {"COLOR 0A", "COLOR 07"}),
        row("DRIVERQUERY", "Display installed device drivers.", {"DRIVERQUERY"}),
        row("FINDSTR", "Search text using multiple strings or patterns.",
            {R"(FINDSTR "error warning" Log.txt)", R"(FINDSTR /I "vexaai" *.txt)"}),
        row("GETMAC", "Display network-adapter addresses.", {"GETMAC"}),
        row("HELP / command /?", "Display information about DOS commands.", {"HELP COPY", "ROBOCOPY /?"}),
        row("HOSTNAME", "Display the computer name.", {"HOSTNAME"}),
        row("IPCONFIG", "Display network configuration.", {"IPCONFIG", "IPCONFIG /ALL"}),
        row("NETSTAT", "Display network connections and ports.", {"NETSTAT", "NETSTAT -ANO"}),
        row("NSLOOKUP", "Look up domain-name and DNS information.", {"NSLOOKUP google.com"}),
        row("PAUSE", "Stop the BAT file until the user presses a key.", {"PAUSE"}),
        row("ROBOCOPY", "Reliably copy or synchronize directory trees.",
            {R"(ROBOCOPY D:\Project D:\Backup /E)", R"(ROBOCOPY D:\Source D:\Target *.xlsx)"}),
        row("START", "Open a program, file, directory, or website.",
            {"START notepad.exe", R"(START "" Report.docx)"}),
        row("SYSTEMINFO", "Display detailed Windows and computer information.", {"SYSTEMINFO"}),
        row("TASKKILL", "End a running program or process.",
            {"TASKKILL /IM notepad.exe", "TASKKILL /PID 1234"}, kDangerous),
        row("TASKLIST", "Display running programs and processes.",
            {"TASKLIST", R"(TASKLIST | FIND "notepad")"}),
        row("TITLE", "Change the Command Prompt window title.", {"TITLE VexaAI Backup"}),
        row("TRACERT", "Display the network route to a destination.", {"TRACERT www.google.com"}),
        row("WHERE", "Locate a command, program, or file.", {"WHERE notepad", R"(WHERE /R C:\ python.exe)"}),
        row("WHOAMI", "Display the current Windows user.", {"WHOAMI"}),
        row("XCOPY", "Copy files and directory trees.", {R"(XCOPY D:\Project D:\Backup /E /I)"}),
    };
    return rows;
}

const QStringList& dosGuideNotes() {
    static const QStringList notes{
        u8("\u2022 Each example is displayed on a separate line."),
        u8("\u2022 Commands marked \u26a0 can delete data, terminate programs, or modify a disk."),
        u8("\u2022 BAT files use %%F; commands typed directly in Command Prompt use %F."),
        u8("\u2022 Put paths containing spaces inside quotation marks."),
        u8("\u2022 ROBOCOPY is generally preferable to XCOPY for directory backups."),
    };
    return notes;
}

QList<QList<DosGuideCell>> dosGuideTable(const QList<DosGuideEntry>& rows) {
    QList<QList<DosGuideCell>> table;
    table.append({{QStringLiteral("Command"), true},
                  {QStringLiteral("Function"), true},
                  {QStringLiteral("Examples"), true},
                  {DosGuide::kShColumnHeading, true}});
    for (const DosGuideEntry& entry : rows) {
        const QString command = entry.dangerous ? DosGuide::kDangerMark + entry.command : entry.command;
        const QString sh =
            entry.shForms.isEmpty() ? DosGuide::kNoShForm : entry.shForms.join(QLatin1Char('\n'));
        table.append({{command, false},
                      {entry.function, false},
                      {entry.examples.join(QLatin1Char('\n')), false},
                      {sh, false}});
    }
    return table;
}

QWidget* dosGuideSection(const QString& title, const QList<DosGuideEntry>& rows, QWidget* parent) {
    const VexaTheme theme = vexaThemeOf(parent);
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* heading = new QLabel(title, section);
    QFont titleFont = heading->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    heading->setFont(titleFont);
    heading->setWordWrap(true);
    column->addWidget(heading);

    // The divider colour shows through the one-pixel gaps between the cells and around them. The
    // columns share the page's width, their texts wrapping, so every column shows in a narrow
    // window.
    auto* table = new QFrame(section);
    table->setObjectName(QStringLiteral("dos-guide-table"));
    table->setAttribute(Qt::WA_StyledBackground);
    table->setStyleSheet(QStringLiteral("#dos-guide-table { background: %1; }").arg(css(theme.divider)));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(kLineWidth, kLineWidth, kLineWidth, kLineWidth);
    grid->setSpacing(kLineWidth);
    const QList<QList<DosGuideCell>> cells = dosGuideTable(rows);
    for (int r = 0; r < cells.size(); ++r) {
        for (int c = 0; c < cells[r].size(); ++c) {
            const DosGuideCell& cell = cells[r][c];
            auto* label = new QLabel(cell.text, table);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setMinimumWidth(kColumnMinimum[c]);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setMargin(8);
            label->setAutoFillBackground(true);
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window,
                             cell.heading ? theme.scheme.surfaceContainerHighest : theme.background);
            label->setPalette(palette);
            label->setProperty("vexaHeadingCell", cell.heading);
            if (cell.heading) {
                QFont bold = label->font();
                bold.setWeight(QFont::Bold);
                label->setFont(bold);
            }
            grid->addWidget(label, r, c);
        }
    }
    for (int c = 0; c < int(std::size(kColumnStretch)); ++c)
        grid->setColumnStretch(c, kColumnStretch[c]);
    column->addWidget(table);
    return section;
}

DosScrollPage dosScrollPage(QWidget* parent, const QString& objectName, int spacing) {
    const VexaTheme theme = vexaThemeOf(parent);
    DosScrollPage frame;
    frame.page = new QScrollArea(parent);
    frame.page->setObjectName(objectName);
    frame.page->setFrameShape(QFrame::NoFrame);
    frame.page->setWidgetResizable(true);
    // Under the page from the start, so the sections built on it find the window's theme.
    frame.body = new QWidget(frame.page);
    frame.body->setAutoFillBackground(true);
    QPalette palette = frame.body->palette();
    palette.setColor(QPalette::Window, theme.background);
    frame.body->setPalette(palette);
    frame.column = new QVBoxLayout(frame.body);
    frame.column->setContentsMargins(24, 20, 24, 24);
    frame.column->setSpacing(spacing);
    return frame;
}

QWidget* buildDosCommandGuidePage(QWidget* parent, std::function<void()> onBack) {
    const DosScrollPage frame = dosScrollPage(parent, QStringLiteral("dos-command-guide-page"), 16);
    QScrollArea* page = frame.page;
    QWidget* body = frame.body;
    QVBoxLayout* column = frame.column;

    // The guide is an English reference of Command Prompt, read left to right in every language.
    page->setLayoutDirection(Qt::LeftToRight);

    auto* header = new QHBoxLayout;
    auto* book = new QLabel(u8("\U0001F4D6"), body);
    book->setStyleSheet(QStringLiteral("color: #FFC107;"));
    header->addWidget(book);
    auto* title = new QLabel(DosGuide::kTitle, body);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto* back = new QPushButton(u8("\u2190 ") + DosGuide::kBackButton, body);
    back->setObjectName(QStringLiteral("dos-guide-back-button"));
    QObject::connect(back, &QPushButton::clicked, back, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    header->addWidget(back);
    column->addLayout(header);

    auto* slotsRunSh = new QLabel(DosGuide::kSlotsRunSh, body);
    slotsRunSh->setObjectName(QStringLiteral("dos-guide-slots-run-sh"));
    slotsRunSh->setTextFormat(Qt::PlainText);
    slotsRunSh->setWordWrap(true);
    QFont plainFont = slotsRunSh->font();
    plainFont.setWeight(QFont::Bold);
    slotsRunSh->setFont(plainFont);
    column->addWidget(slotsRunSh);

    column->addWidget(dosGuideSection(DosGuide::kShortSectionTitle, dosGuideShortCommands(), body));
    column->addWidget(dosGuideSection(DosGuide::kLongSectionTitle, dosGuideLongCommands(), body));

    auto* notesHeading = new QLabel(DosGuide::kNotesHeading, body);
    QFont notesFont = notesHeading->font();
    notesFont.setWeight(QFont::Bold);
    notesHeading->setFont(notesFont);
    column->addWidget(notesHeading);
    for (const QString& line : dosGuideNotes()) {
        auto* note = new QLabel(line, body);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    column->addStretch(1);
    page->setWidget(body);
    return page;
}

}  // namespace vexa::app
