#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace vexa::app {

// One row of the DOS Command Guide. The guide is a fixed English reference, the same in
// every UI language; beside each command stands what a slot's `sh` runs in its place.
struct DosGuideEntry {
    QString command;
    QString function;
    QStringList examples;  // shown one per line
    bool dangerous = false;
    QStringList shForms;  // the same work in `sh`, one per line; none where sh has no counterpart

    bool operator==(const DosGuideEntry&) const = default;
};

// One table cell of the guide.
struct DosGuideCell {
    QString text;
    bool heading = false;

    bool operator==(const DosGuideCell&) const = default;
};

namespace DosGuide {
inline const QString kTitle = QStringLiteral("DOS Command Guide");
inline const QString kBackButton = QStringLiteral("Back to DOS Mode");
inline const QString kShortSectionTitle =
    QStringLiteral("1. Common Short Commands\u20142 to 4 Characters (Used More Often)");
inline const QString kLongSectionTitle =
    QStringLiteral("2. Longer Commands\u20145 or More Characters (Used Less)");
inline const QString kNotesHeading = QStringLiteral("Notes:");
inline const QString kDangerMark = QStringLiteral("\u26a0 ");
inline const QString kShColumnHeading = QStringLiteral("In sh on this system");
inline const QString kNoShForm = QStringLiteral("\u2014");
inline const QString kSlotsRunSh = QStringLiteral(
    "On this system the BAT slots run with sh, not with Command Prompt: the DOS commands below are a "
    "reference, and a slot runs only what sh understands. Write a slot's commands in the sh form shown "
    "beside each command.");
}  // namespace DosGuide

// The rows of the two sections, in order.
const QList<DosGuideEntry>& dosGuideShortCommands();
const QList<DosGuideEntry>& dosGuideLongCommands();
// The lines under "Notes:".
const QStringList& dosGuideNotes();

// The cells of one section's table: the heading row ("Command", "Function", "Examples",
// "In sh on this system"), then per entry the command (with the danger mark when dangerous), the
// function, the examples joined by line breaks and the sh forms so joined (a dash when none).
QList<QList<DosGuideCell>> dosGuideTable(const QList<DosGuideEntry>& rows);

// One titled table of the guide: the title, then the table as wide as the page, its columns
// sharing the width.
QWidget* dosGuideSection(const QString& title, const QList<DosGuideEntry>& rows, QWidget* parent);

// The frame of the DOS pages: a borderless scroll area named `objectName` whose body has
// the theme's background and one column (24/20/24/24 margins, `spacing` apart). The caller
// fills the column, then hands the body to the scroll area with setWidget.
struct DosScrollPage {
    QScrollArea* page = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;
};
DosScrollPage dosScrollPage(QWidget* parent, const QString& objectName, int spacing);

// The whole guide page; `onBack` runs when "Back to DOS Mode" is pressed.
QWidget* buildDosCommandGuidePage(QWidget* parent, std::function<void()> onBack);

}  // namespace vexa::app
