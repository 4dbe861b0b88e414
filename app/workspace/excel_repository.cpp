#include "app/workspace/excel_repository.h"

#include "app/workspace/answer_search_handover.h"

#include "app/workspace/bridge_turns.h"

#include "app/workspace/whole_answer_files.h"

#include "app/kit/file_io.h"
#include "app/kit/kept_change_retry.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/kit/workbook_text.h"
#include "office/workbook_content.h"
#include "office/xlsx_workbook.h"
#include "platform/shared_file.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QtDebug>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace vexa::app {

namespace {

using office::CellValue;
using office::Sheet;
using office::Workbook;
using office::WorkbookError;

const QString kProjectNameLabel = QStringLiteral("Project Name");
const QString kImportedChatTag = QStringLiteral("Imported Chat");
const QString kResponseHeading = QStringLiteral("Response");
const QString kNoteHeading = QStringLiteral("Note");
const QString kChatNumberHeading = QStringLiteral("Chat#");
const QString kThreadNumberHeading = QStringLiteral("Thread#");
// A follow-up's link to the turn it continues: a column after the 28 (and after "Response"), written
// only once a turn has one, so the 28 stay as every reader knows them.
const QString kContinuesHeading = QStringLiteral("Continues Chat#");

// The headings tried for each field of a row, in order; the first non-empty cell wins. The
// ones after the first are the names older files use.
const QStringList kThreadNumberHeadings{kChatNumberHeading, kThreadNumberHeading};
const QStringList kSavedAtHeadings{QStringLiteral("DateTime"), QStringLiteral("Saved At")};
const QStringList kChatTagHeadings{QStringLiteral("ChatTag"), QStringLiteral("Tag"),
                                   QStringLiteral("Chat Thread Name")};
const QStringList kProviderHeadings{QStringLiteral("AI"), QStringLiteral("AI Provider")};
const QStringList kPromptHeadings{QStringLiteral("Prompt"), QStringLiteral("Chat")};
const QStringList kResponseHeadings{kResponseHeading};
const QStringList kSourceHeadings{QStringLiteral("Future03"), QStringLiteral("Source")};
const QStringList kAttachmentHeadings{QStringLiteral("Attachment"), QStringLiteral("Attachment Paths")};
const QStringList kRecordTypeHeadings{QStringLiteral("Future02"), QStringLiteral("Record Type")};
const QStringList kSessionIdHeadings{QStringLiteral("Future01"), QStringLiteral("Session ID")};
const QStringList kSessionFileNameHeadings{QStringLiteral("Future04"), QStringLiteral("Session File Name")};
const QStringList kSessionFilePathHeadings{QStringLiteral("Future05"), QStringLiteral("Session File Path")};

// Columns of the standard layout (0-based).
enum Column {
    kChatNumberColumn = 0,
    kDateTimeColumn,
    kChatTagColumn,
    kAiColumn,
    kPromptColumn,
    kAttachmentColumn,
    kUrlColumn,
    kNoteColumn,
    kFuture01Column,
    kStandardColumnCount = 28,
};
constexpr int futureColumn(int n) { return kFuture01Column + n - 1; }

const QStringList kStandardHeadings = [] {
    QStringList headings{kChatNumberHeading,        QStringLiteral("DateTime"),
                         QStringLiteral("ChatTag"), QStringLiteral("AI"),
                         QStringLiteral("Prompt"),  QStringLiteral("Attachment"),
                         QStringLiteral("URL"),     kNoteHeading};
    for (int n = 1; n <= 20; ++n)
        headings.append(QStringLiteral("Future%1").arg(n, 2, 10, QLatin1Char('0')));
    return headings;
}();

// Headings whose cells become fields of a record; every other column is carried through a
// rewrite as it is.
const QSet<QString> kFieldHeadings = [] {
    QSet<QString> set{kNoteHeading, kContinuesHeading};
    for (const QStringList* list :
         {&kThreadNumberHeadings, &kSavedAtHeadings, &kChatTagHeadings, &kProviderHeadings, &kPromptHeadings,
          &kResponseHeadings, &kSourceHeadings, &kAttachmentHeadings, &kRecordTypeHeadings,
          &kSessionIdHeadings, &kSessionFileNameHeadings, &kSessionFilePathHeadings}) {
        for (const QString& heading : *list)
            set.insert(heading);
    }
    return set;
}();

// The writer's own DateTime form; such a text is written back as read, which keeps the
// microseconds an earlier version wrote and local times that a clock change makes ambiguous.
const QRegularExpression kWriterDateTimePattern(
    QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}([0-9]{3})?$"));

// One data row as a rewrite keeps it.
struct StoredRow {
    SavedTurn turn;
    // Cells of columns that feed no field (URL, Future06 to Future20, columns the user added),
    // by heading.
    QHash<QString, QString> carried;
    // The DateTime text as read, when it is in the writer's form.
    QString savedAtText;
};

// The whole workbook as a change sees it.
struct Contents {
    bool exists = false;
    QList<StoredRow> rows;      // every data row, in file order
    QStringList extraHeadings;  // headings the standard layout lacks, carried in file order
    bool hasResponseColumn = false;
    bool hasContinuesColumn = false;
    QStringList losses;  // what a rewrite cannot carry over; non-empty: keep a backup first
    // The file as the writer lays it out: the project's row, then the headings. With no losses, a
    // row can then be added after the others without a rewrite.
    bool writerLayout = false;
    QString projectName;         // B1, in the writer's layout
    QStringList columnHeadings;  // the heading row as it stands
    // The workbook as read, its "Answers" sheet not read yet. A rewrite writes that sheet's rows
    // back as they are (the answers are kept by saveAnswer alone, and a rewrite of the turns never
    // drops them), or keeps the sheet as it is stored when VexaAI cannot read it.
    std::optional<Workbook> workbook;
    bool hasAnswers = false;
};

bool isVisible(const SavedTurn& turn) {
    return !turn.prompt.trimmed().isEmpty() || !turn.response.trimmed().isEmpty();
}

void sortByThreadNumber(QList<StoredRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const StoredRow& a, const StoredRow& b) {
        return a.turn.threadNumber < b.turn.threadNumber;
    });
}

// The 28 cells the writer puts in a record's row, before carried cells are added.
QList<CellValue> standardCells(const StoredRow& row) {
    const SavedTurn& t = row.turn;
    QList<CellValue> cells(kStandardColumnCount);
    cells[kChatNumberColumn] = CellValue::integer(t.threadNumber);
    cells[kDateTimeColumn] = CellValue::text(
        row.savedAtText.isEmpty() ? ExcelRepository::formatDateTime(t.savedAt) : row.savedAtText);
    cells[kChatTagColumn] = CellValue::text(t.chatTag);
    cells[kAiColumn] = CellValue::text(t.provider);
    cells[kPromptColumn] = CellValue::text(t.prompt);
    cells[kAttachmentColumn] = CellValue::text(t.attachment);
    cells[kNoteColumn] = CellValue::text(t.recordType == ConversationTurn::kNote ? t.prompt : QString());
    cells[futureColumn(1)] = CellValue::text(t.sessionId);
    cells[futureColumn(2)] = CellValue::text(t.recordType);
    cells[futureColumn(3)] = CellValue::text(t.source);
    cells[futureColumn(4)] = CellValue::text(t.sessionFileName);
    cells[futureColumn(5)] = CellValue::text(t.sessionFilePath);
    return cells;
}

bool rowIsEmpty(const WorkbookRow& row) {
    return std::all_of(row.begin(), row.end(), [](const CellValue& v) { return v.toText().isEmpty(); });
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The workbook as the shared-file facility keeps it: every read, write, copy and move of it goes there.
platform::SharedFile bridgeFile(const QString& path,
                                platform::Clock& clock = platform::SystemClock::instance()) {
    return platform::SharedFile(path, office::kMaxPackageSize, clock);
}

// The headings of a sheet's heading row, by column and by text.
struct RowLayout {
    QStringList columnHeadings;
    QHash<QString, int> firstColumn;  // a repeated heading counts at its first column
};

RowLayout layoutOf(const QStringList& headings) {
    RowLayout layout{headings, {}};
    for (int c = 0; c < headings.size(); ++c) {
        if (!layout.firstColumn.contains(headings[c]))
            layout.firstColumn.insert(headings[c], c);
    }
    return layout;
}

// One data row (sheet row index r, the position-th data row) as a change keeps it; what a rewrite
// could not carry over is added to `losses`.
StoredRow storedRowOf(const WorkbookRow& row, int r, int position, const RowLayout& layout,
                      const QDateTime& now, QStringList& losses) {
    const QStringList& columnHeadings = layout.columnHeadings;
    const QHash<QString, int>& firstColumn = layout.firstColumn;
    QSet<QString> consumed;  // headings whose cell a field took as it is
    const auto field = [&](const QStringList& headings) {
        for (const QString& heading : headings) {
            const QString text = cellText(row, firstColumn.value(heading, -1));
            if (!text.isEmpty()) {
                consumed.insert(heading);
                return text;
            }
        }
        return QString();
    };

    StoredRow stored;
    SavedTurn& turn = stored.turn;

    const QString number = field(kThreadNumberHeadings);
    bool isNumber = false;
    turn.threadNumber = number.toLongLong(&isNumber);
    if (!isNumber) {
        turn.threadNumber = position;
        consumed -= QSet<QString>(kThreadNumberHeadings.begin(), kThreadNumberHeadings.end());
    }

    const QString savedAtText = field(kSavedAtHeadings);
    if (const auto savedAt = ExcelRepository::parseDateTime(savedAtText)) {
        turn.savedAt = *savedAt;
        if (kWriterDateTimePattern.match(savedAtText).hasMatch())
            stored.savedAtText = savedAtText;
    } else {
        turn.savedAt = now;
        consumed -= QSet<QString>(kSavedAtHeadings.begin(), kSavedAtHeadings.end());
    }

    turn.chatTag = field(kChatTagHeadings);
    if (turn.chatTag.isEmpty())
        turn.chatTag = kImportedChatTag;
    turn.provider = field(kProviderHeadings);
    const QString note = field({kNoteHeading});
    turn.prompt = note.isEmpty() ? field(kPromptHeadings) : note;
    turn.response = field(kResponseHeadings);
    turn.source = field(kSourceHeadings);
    turn.attachment = field(kAttachmentHeadings);
    turn.recordType = field(kRecordTypeHeadings);
    if (turn.recordType.isEmpty())
        turn.recordType = note.isEmpty() ? ConversationTurn::kAiChat : ConversationTurn::kNote;
    turn.sessionId = field(kSessionIdHeadings);
    turn.sessionFileName = field(kSessionFileNameHeadings);
    turn.sessionFilePath = field(kSessionFilePathHeadings);
    bool linked = false;
    const qint64 continued = field({kContinuesHeading}).toLongLong(&linked);
    if (linked)
        turn.continuesThread = continued;
    else
        consumed.remove(kContinuesHeading);

    // Every other cell is either carried as it is, or already says what the rewrite will say;
    // anything else would be lost by the rewrite.
    const QList<CellValue> written = standardCells(stored);
    for (int c = 0; c < row.size(); ++c) {
        const QString text = row[c].toText();
        if (text.isEmpty())
            continue;
        const QString heading = c < columnHeadings.size() ? columnHeadings[c] : QString();
        if (heading.isEmpty() || firstColumn.value(heading) != c) {
            losses.append(QStringLiteral("a cell without a heading of its own in row %1").arg(r + 1));
            continue;
        }
        if (!kFieldHeadings.contains(heading)) {
            stored.carried.insert(heading, text);
            continue;
        }
        const int standard = kStandardHeadings.indexOf(heading);
        const QString rewritten = heading == kResponseHeading ? turn.response
                                  : standard >= 0             ? written[standard].toText()
                                                              : QString();
        if (!consumed.contains(heading) && rewritten != text)
            losses.append(QStringLiteral("the \"%1\" cell of row %2").arg(heading).arg(r + 1));
    }
    return stored;
}

// Reads the workbook for a change or a look-up. Throws FileSystemError when it cannot be read.
Contents load(const QString& path, const QDateTime& now) {
    Contents contents;
    if (!QFileInfo::exists(path))
        return contents;
    contents.exists = true;

    // The answers' sheet is read only where answers are needed: a damaged one stops no turn.
    try {
        contents.workbook =
            office::workbookFromContent(bridgeFile(path).read(), path, Workbook::CellReading::OnDemand);
    } catch (const WorkbookError& error) {
        throw FileSystemError(error.message());
    }
    const Workbook& workbook = *contents.workbook;
    const Sheet* answers = workbook.sheet(ExcelRepository::kAnswersSheetName);
    const Sheet* sheet = workbook.sheet(ExcelRepository::kSheetName);
    if (!sheet && workbook.sheetCount() > 0 && workbook.sheetAt(0) != answers)
        sheet = workbook.sheetAt(0);
    contents.hasAnswers = answers && answers != sheet;

    QList<WorkbookRow> rows;
    try {
        for (const QString& name : workbook.sheetNames()) {
            const Sheet* other = workbook.sheet(name);
            if (other != sheet && other != answers && other->rowCount() > 0)
                contents.losses.append(QStringLiteral("the sheet \"%1\"").arg(name));
        }
        if (sheet)
            rows = sheet->rows();
    } catch (const WorkbookError& error) {
        throw FileSystemError(
            QStringLiteral("The Bridge workbook %1 cannot be read: %2").arg(shown(path), error.message()));
    }
    if (!sheet) {
        contents.losses.append(QStringLiteral("a file without a worksheet"));
        return contents;
    }

    const auto findHeadingRow = [&](const QString& marker) {
        for (int r = 0; r < std::min<int>(8, rows.size()); ++r) {
            for (const CellValue& cell : rows[r]) {
                if (cell.toText() == marker)
                    return r;
            }
        }
        return -1;
    };
    int headingRow = findHeadingRow(kChatNumberHeading);
    if (headingRow < 0)
        headingRow = findHeadingRow(kThreadNumberHeading);
    if (headingRow < 0) {
        if (std::any_of(rows.begin(), rows.end(), [](const WorkbookRow& row) { return !rowIsEmpty(row); }))
            contents.losses.append(QStringLiteral("a sheet without a recognisable heading row"));
        return contents;
    }

    // Row 1 of the standard layout names the project; the writer fills it in again.
    for (int r = 0; r < headingRow; ++r) {
        const WorkbookRow& row = rows[r];
        for (int c = 0; c < row.size(); ++c) {
            const bool projectNameRow = r == 0 && cellText(row, 0) == kProjectNameLabel;
            if (row[c].toText().isEmpty() || (projectNameRow && c <= 1))
                continue;
            contents.losses.append(QStringLiteral("rows above the headings"));
            r = headingRow;
            break;
        }
    }

    // Headings by column, compared exactly; a repeated heading counts at its first column.
    QStringList columnHeadings;
    for (const CellValue& cell : rows[headingRow])
        columnHeadings.append(cell.toText());
    const RowLayout layout = layoutOf(columnHeadings);
    for (int c = 0; c < columnHeadings.size(); ++c) {
        const QString& heading = columnHeadings[c];
        if (heading.isEmpty())
            continue;
        if (layout.firstColumn.value(heading) != c)
            contents.losses.append(QStringLiteral("the repeated heading \"%1\"").arg(heading));
        else if (!kFieldHeadings.contains(heading) && !kStandardHeadings.contains(heading))
            contents.extraHeadings.append(heading);
    }
    contents.hasResponseColumn = layout.firstColumn.contains(kResponseHeading);
    contents.hasContinuesColumn = layout.firstColumn.contains(kContinuesHeading);
    contents.columnHeadings = columnHeadings;
    contents.writerLayout = headingRow == 1 && cellText(rows[0], 0) == kProjectNameLabel &&
                            workbook.sheetCount() == (contents.hasAnswers ? 2 : 1) &&
                            workbook.sheetAt(0) == sheet && sheet->name() == ExcelRepository::kSheetName;
    contents.projectName = cellText(rows[0], 1);

    int position = 0;
    for (int r = headingRow + 1; r < rows.size(); ++r) {
        const WorkbookRow& row = rows[r];
        if (rowIsEmpty(row))
            continue;
        ++position;
        contents.rows.append(storedRowOf(row, r, position, layout, now, contents.losses));
    }
    return contents;
}

// The headings a rewrite writes in row 2.
QStringList writtenHeadings(const Contents& contents, bool withResponses, bool withLinks) {
    QStringList headings = kStandardHeadings;
    if (withResponses)
        headings.append(kResponseHeading);
    if (withLinks)
        headings.append(kContinuesHeading);
    headings += contents.extraHeadings;
    return headings;
}

QList<CellValue> rowCells(const StoredRow& row, const QStringList& headings, bool withResponses) {
    QList<CellValue> cells = standardCells(row);
    cells.resize(headings.size());
    if (withResponses)
        cells[kStandardColumnCount] = CellValue::text(row.turn.response);
    if (const qsizetype column = headings.indexOf(kContinuesHeading); column >= 0 && row.turn.continuesThread)
        cells[column] = CellValue::integer(*row.turn.continuesThread);
    for (auto it = row.carried.cbegin(); it != row.carried.cend(); ++it) {
        const int column = headings.indexOf(it.key());
        // A carried standard column (URL, Future06..) is one the writer itself leaves empty.
        if (column >= 0 && cells[column].isEmpty())
            cells[column] = CellValue::text(it.value());
    }
    return cells;
}

// What this process last wrote to a Bridge workbook (or read of it), kept while the file on disk is
// still that write: a send's look-ups then read no file, and its row is added to the stored sheet
// instead of the whole workbook being read and written again. Shared by the threads that save, in the
// shared files' cache (sharedFileCache) for the stamp the file had when it was written or read.
struct WrittenFile : BridgeView {
    QString projectName;
    QStringList headings;
    bool withResponses = false;
    bool withLinks = false;
    // False for a file read rather than written, when rows cannot simply be added after its own.
    bool appendable = true;

    // Counts a data row's turn in.
    void count(const SavedTurn& turn) {
        ++dataRows;
        highest = std::max(highest, turn.threadNumber);
        if (isVisible(turn))
            addVisible(turn);
    }

    // Adds a row as written, read back as load would read it.
    void add(const QList<CellValue>& cells, const RowLayout& layout) {
        QStringList unused;
        count(storedRowOf(cells, dataRows + 2, dataRows + 1, layout, QDateTime(), unused).turn);
    }

    // The workbook as a look-up read it; rows may be added after its own when it is laid out as
    // the writer lays it out and ordered by number, as the next write would leave it.
    static WrittenFile ofRead(const Contents& contents) {
        WrittenFile file;
        file.projectName = contents.projectName;
        file.withResponses = contents.hasResponseColumn;
        file.withLinks = contents.hasContinuesColumn;
        file.headings = writtenHeadings(contents, contents.hasResponseColumn, contents.hasContinuesColumn);
        bool ordered = true;
        for (const StoredRow& row : contents.rows) {
            ordered = ordered && row.turn.threadNumber > file.highest;
            file.count(row.turn);
        }
        file.appendable = contents.writerLayout && contents.losses.isEmpty() && ordered &&
                          contents.columnHeadings == file.headings;
        return file;
    }
};

// None when another window (or program) wrote the file since.
std::shared_ptr<const WrittenFile> writtenFile(const QString& path) {
    return sharedFileCache<WrittenFile>(path).current(bridgeFile(path));
}

// Also ends a failed read kept for the file.
void rememberWritten(const QString& path, WrittenFile file) {
    const std::optional<FileStamp> at = FileStamp::of(path);
    // A file gone at once is read afresh next time.
    sharedFileCache<WrittenFile>(path).put(at, at ? std::make_shared<const WrittenFile>(std::move(file))
                                                  : nullptr);
}

// The workbook as this process holds it, read (and kept) when the file is not what it last wrote
// or read; a read that failed is told again while the file stays as it was then.
std::shared_ptr<const WrittenFile> knownFile(const QString& path, const QDateTime& now) {
    const auto read = [&](const std::optional<FileStamp>& stamp) {
        if (!stamp) {
            // No workbook: no turns, and nothing to read.
            WrittenFile none;
            none.appendable = false;
            return none;
        }
        platform::tellWholeRead(path);
        return WrittenFile::ofRead(load(path, now));
    };
    return sharedFileCache<WrittenFile>(path).getRemembering(bridgeFile(path), read);
}

// What the user is told of an "Answers" sheet VexaAI cannot read: once for each run of failures,
// among the shared files' notices. Answers kept or read again end the run.
void tellAnswersRead(const QString& path, const QString& failure = QString()) {
    platform::SharedFileResult result;
    if (!failure.isEmpty())
        result = {platform::SharedFileResult::Status::ReadFailed, failure, std::nullopt};
    platform::tellSharedFileResult(bridgeFile(path), result);
}

// The rows of the answers' sheet; none when VexaAI cannot read it (its part damaged or too large).
// The sheet is then left as it is stored, answers are neither kept nor shown for the workbook, and
// the user is told so once; the turns go on as before.
std::optional<QList<WorkbookRow>> readableAnswerRows(const Sheet& sheet, const QString& path) {
    try {
        QList<WorkbookRow> rows = sheet.rows();
        tellAnswersRead(path);
        return rows;
    } catch (const WorkbookError& error) {
        tellAnswersRead(path, ExcelRepository::kUnreadAnswersMessage.arg(shown(path), error.message()));
        qWarning().noquote() << "Bridge workbook: the Answers sheet of" << shown(path) << "is left as it is -"
                             << error.message();
        return std::nullopt;
    }
}

// What a rewrite starts from: a new workbook with the answers' rows to write back, or, when that
// sheet cannot be read, the workbook as read with the sheet as it is stored beside an empty turns
// sheet, the other sheets gone as from a new one.
Workbook rewriteBase(const Contents& contents, const QString& path,
                     std::optional<QList<WorkbookRow>>& answerRows) {
    const Sheet* answers =
        contents.hasAnswers ? contents.workbook->sheet(ExcelRepository::kAnswersSheetName) : nullptr;
    answerRows = answers ? readableAnswerRows(*answers, path) : std::nullopt;
    if (!answers || answerRows) {
        Workbook workbook = Workbook::create();
        workbook.createSheet(ExcelRepository::kSheetName);
        workbook.deleteSheet(QStringLiteral("Sheet1"));
        return workbook;
    }
    Workbook workbook = *contents.workbook;
    for (const QString& name : workbook.sheetNames()) {
        if (name.compare(ExcelRepository::kSheetName, Qt::CaseInsensitive) != 0 &&
            name.compare(ExcelRepository::kAnswersSheetName, Qt::CaseInsensitive) != 0)
            workbook.deleteSheet(name);
    }
    if (Sheet* turns = workbook.sheet(ExcelRepository::kSheetName))
        turns->clear();
    else
        workbook.createSheet(ExcelRepository::kSheetName);
    return workbook;
}

QByteArray encode(const QString& path, const QString& projectName, const Contents& contents,
                  const QList<StoredRow>& rows, WrittenFile& written) {
    const bool withResponses =
        contents.hasResponseColumn ||
        std::any_of(rows.begin(), rows.end(), [](const StoredRow& r) { return !r.turn.response.isEmpty(); });
    const bool withLinks = contents.hasContinuesColumn ||
                           std::any_of(rows.begin(), rows.end(),
                                       [](const StoredRow& r) { return r.turn.continuesThread.has_value(); });
    const QStringList headings = writtenHeadings(contents, withResponses, withLinks);
    written = WrittenFile();
    written.projectName = projectName;
    written.headings = headings;
    written.withResponses = withResponses;
    written.withLinks = withLinks;
    const RowLayout layout = layoutOf(headings);

    std::optional<QList<WorkbookRow>> answerRows;
    Workbook workbook = rewriteBase(contents, path, answerRows);
    Sheet& sheet = *workbook.sheet(ExcelRepository::kSheetName);

    sheet.appendRow({CellValue::text(kProjectNameLabel), CellValue::text(projectName)});
    sheet.appendRow(textRow(headings));

    for (const StoredRow& row : rows) {
        const QList<CellValue> cells = rowCells(row, headings, withResponses);
        sheet.appendRow(cells);
        written.add(cells, layout);
    }
    if (answerRows) {
        Sheet& answers = workbook.createSheet(ExcelRepository::kAnswersSheetName);
        for (const WorkbookRow& row : *answerRows)
            answers.appendRow(row);
    }
    return encodedWorkbook(workbook, ExcelRepository::kEncodeFailedMessage);
}

void writeWorkbook(const QString& path, const QString& projectName, const Contents& contents,
                   const QList<StoredRow>& rows) {
    sharedFileCache<WrittenFile>(path).clear();
    WrittenFile written;
    QByteArray bytes;
    try {
        bytes = encode(path, projectName, contents, rows, written);
    } catch (const WorkbookError& error) {
        // An answers' sheet kept as stored is checked as it is copied: a part that cannot even be
        // inflated stops the write, and the file stays as it is.
        throw FileSystemError(
            QStringLiteral("The Bridge workbook %1 cannot be written: %2").arg(shown(path), error.message()));
    }
    if (contents.exists && !contents.losses.isEmpty()) {
        // The new layout cannot hold all of it: the file as it was stays beside the new one.
        const QString backup = firstFreeBackupPath(path);
        if (const QString reason = bridgeFile(path).keepCopyAs(backup); !reason.isEmpty())
            throw FileSystemError(QStringLiteral("Could not keep a copy of %1 as %2 before changing it: %3")
                                      .arg(shown(path), shown(backup), reason));
        qInfo().noquote() << "Bridge workbook: kept the previous file as" << shown(backup)
                          << "since the new layout"
                          << "cannot hold" << contents.losses.first();
    }
    throwUnlessOk(bridgeFile(path).replaceHeld(bytes));
    rememberWritten(path, std::move(written));
}

// Adds rows after those of the file this process last wrote, without reading or rewriting the
// rows it holds: the sheet's stored XML gets the new rows at its end. False (nothing written) when
// the file is no longer that write, or the rows would not simply follow its rows, which is when a
// whole rewrite is needed to sort, replace or add a column.
bool appendToWritten(const QString& path, const QString& projectName, const QList<StoredRow>& added) {
    std::optional<WrittenFile> known;
    if (const std::shared_ptr<const WrittenFile> kept = writtenFile(path))
        known = *kept;
    if (!known || !known->appendable || known->projectName != projectName || added.isEmpty())
        return false;
    qint64 last = known->highest;
    for (const StoredRow& row : added) {
        if (row.turn.threadNumber <= last || (!known->withResponses && !row.turn.response.isEmpty()) ||
            (!known->withLinks && row.turn.continuesThread))
            return false;
        last = row.turn.threadNumber;
    }
    QByteArray bytes;
    const RowLayout layout = layoutOf(known->headings);
    // From here the cache holds none of it: adding to this copy copies none of the rows it holds
    // (unless a window still holds the view).
    sharedFileCache<WrittenFile>(path).clear();
    try {
        Workbook workbook =
            Workbook::fromBytes(readSharedBytes(bridgeFile(path)), Workbook::CellReading::OnDemand);
        // The answers' sheet, when there is one, stays as it is stored.
        Sheet* sheet = workbook.sheet(ExcelRepository::kSheetName);
        const int sheets = workbook.sheet(ExcelRepository::kAnswersSheetName) ? 2 : 1;
        if (!sheet || workbook.sheetCount() != sheets || workbook.sheetAt(0) != sheet)
            return false;
        for (const StoredRow& row : added) {
            const QList<CellValue> cells = rowCells(row, known->headings, known->withResponses);
            sheet->appendRow(cells);
            known->add(cells, layout);
        }
        bytes = workbook.encode();
    } catch (const WorkbookError&) {
        // Damaged since it was written: the whole rewrite reports it.
        return false;
    }
    if (bytes.isEmpty())
        return false;
    throwUnlessOk(bridgeFile(path).replaceHeld(bytes));
    rememberWritten(path, std::move(*known));
    return true;
}

}  // namespace

ExcelRepository::ExcelRepository(platform::Clock& clock) : m_home(clock), m_clock(clock) {}

const QStringList& ExcelRepository::headings() { return kStandardHeadings; }

QString ExcelRepository::workbookPath() { return m_home.managedFile(kFileName); }

void ExcelRepository::ensureWorkbook() {
    const QString path = workbookPath();
    if (QFileInfo::exists(path))
        return;
    withSharedLock(bridgeFile(path, m_clock), [&] {
        // Another window may have written it while this one waited.
        if (QFileInfo::exists(path))
            return;
        writeWorkbook(path, m_home.loadProjectName().value_or(QString()), Contents(), {});
    });
}

QList<SavedTurn> ExcelRepository::readAll() { return view()->visible; }

std::shared_ptr<const BridgeView> ExcelRepository::view() { return knownFile(workbookPath(), m_clock.now()); }

std::shared_ptr<const BridgeView> ExcelRepository::viewAt(const Target& target) {
    return knownFile(target.path, target.now);
}

std::shared_ptr<const BridgeView> ExcelRepository::lastView() {
    const QString path = workbookPath();
    if (std::shared_ptr<const BridgeView> kept = sharedFileCache<WrittenFile>(path).kept()) {
        hold(path, kept);
        return kept;
    }
    if (std::exception_ptr failed = sharedFileCache<WrittenFile>(path).failure())
        std::rethrow_exception(failed);
    if (m_held && m_heldPath == path)
        return m_held;
    return view();
}

void ExcelRepository::hold(const QString& path, std::shared_ptr<const BridgeView> view) {
    m_heldPath = path;
    m_held = std::move(view);
}

bool ExcelRepository::isKnown() {
    try {
        const QString path = workbookPath();
        const std::optional<FileStamp> stamp = FileStamp::of(path);
        if (stamp && !writtenFile(path) && !sharedFileCache<WrittenFile>(path).failureAt(stamp))
            return false;
        // Reads nothing: the file is known, or there is none.
        hold(path, knownFile(path, m_clock.now()));
        return true;
    } catch (const std::exception&) {
        // No project, or a path refused: nothing to read ahead, and the look-up says why.
        return true;
    }
}

ExcelRepository::Target ExcelRepository::target() {
    return {workbookPath(), m_home.loadProjectName().value_or(QString()), m_clock.now()};
}

namespace {

// Turns that wait behind another window's lock are kept beside the workbook as bytes
// (platform/shared_file.h) and saved, in the order made, with the next save in any window.
const QString kKeptKind = QStringLiteral("bridge-turns");
// Marks what follows the turns in the kept bytes: how each is written. A reader that knows nothing
// of it stops at the turns.
constexpr quint32 kTurnWaysMagic = 0x56544e32;  // "VTN2"

// One turn to write under the workbook's lock.
struct TurnChange {
    SavedTurn turn{};
    // A turn of its own: its row is added, numbered under the lock (its own number when that is
    // above every row, else the next one), never put in the place of another turn's row.
    bool added = false;
    // The turn it follows up, as that was opened: the link is written only when its row is still it.
    std::optional<ContinuedTurn> continues{};
};

QByteArray keptTurns(const QString& projectName, const QList<TurnChange>& changes) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << projectName << qint32(changes.size());
    for (const TurnChange& change : changes) {
        const SavedTurn& t = change.turn;
        out << t.sessionId << t.threadNumber << t.savedAt << t.provider << t.prompt << t.response << t.source
            << t.chatTag << t.attachment << t.recordType << t.sessionFileName << t.sessionFilePath;
    }
    out << kTurnWaysMagic;
    for (const TurnChange& change : changes) {
        const ContinuedTurn continues = change.continues.value_or(ContinuedTurn());
        out << change.added << change.continues.has_value() << continues.threadNumber << continues.sessionId
            << continues.prompt;
    }
    return bytes;
}

std::pair<QString, QList<TurnChange>> turnsKept(const QByteArray& bytes) {
    QDataStream in(bytes);
    QString projectName;
    qint32 size = 0;
    in >> projectName >> size;
    QList<TurnChange> changes;
    for (qint32 i = 0; i < size && in.status() == QDataStream::Ok; ++i) {
        SavedTurn t;
        in >> t.sessionId >> t.threadNumber >> t.savedAt >> t.provider >> t.prompt >> t.response >>
            t.source >> t.chatTag >> t.attachment >> t.recordType >> t.sessionFileName >> t.sessionFilePath;
        changes.append(TurnChange{t});
    }
    if (in.status() != QDataStream::Ok)
        return {};
    // Kept by an older version: each turn replaces the row of its number, as it did then.
    quint32 magic = 0;
    if (in.atEnd() || (in >> magic, magic != kTurnWaysMagic))
        return {projectName, changes};
    for (TurnChange& change : changes) {
        bool linked = false;
        ContinuedTurn continues;
        in >> change.added >> linked >> continues.threadNumber >> continues.sessionId >> continues.prompt;
        if (linked)
            change.continues = continues;
    }
    if (in.status() != QDataStream::Ok) {
        // Damaged after its turns: none of them may take another's row.
        for (TurnChange& change : changes) {
            change.added = true;
            change.continues.reset();
        }
    }
    return {projectName, changes};
}

// Whether the row a follow-up was opened from is still that turn: the file may have been replaced
// (another Bridge file started, a copy put in its place) or the row changed since.
bool stillTheTurnOpened(const BridgeView& view, const QList<SavedTurn>& earlier,
                        const ContinuedTurn& opened) {
    const auto same = [&opened](const SavedTurn& turn) {
        return turn.threadNumber == opened.threadNumber && turn.sessionId == opened.sessionId &&
               turn.prompt == opened.prompt;
    };
    const std::optional<SavedTurn> row = view.findByThreadNumber(opened.threadNumber);
    return (row && same(*row)) || std::any_of(earlier.begin(), earlier.end(), same);
}

// The added turns numbered after every row the workbook holds under the lock (and after the turns
// written before them), each linked to the turn it continues while that is still in the workbook.
void numberAddedTurns(const QString& path, const QDateTime& now, QList<TurnChange>& changes) {
    if (std::none_of(changes.begin(), changes.end(), [](const TurnChange& c) { return c.added; }))
        return;
    const std::shared_ptr<const WrittenFile> known = knownFile(path, now);
    qint64 next = known->nextThreadNumber();
    QList<SavedTurn> earlier;
    for (TurnChange& change : changes) {
        SavedTurn& turn = change.turn;
        if (change.added) {
            turn.threadNumber = std::max(turn.threadNumber, next);
            turn.continuesThread.reset();
            if (change.continues && stillTheTurnOpened(*known, earlier, *change.continues))
                turn.continuesThread = change.continues->threadNumber;
        }
        next = std::max(next, BridgeView::numberAfter(turn.threadNumber, 1));
        earlier.append(turn);
    }
}

// Holding the lock: each added turn gets a row of its own, each other turn replaces the row of its
// number or is added. Answers the turns as written.
QList<SavedTurn> saveTurnsLocked(const QString& path, const QString& projectName, const QDateTime& now,
                                 QList<TurnChange> changes) {
    numberAddedTurns(path, now, changes);
    QList<SavedTurn> turns;
    // New turns after those this window wrote last (every send) are added to the stored sheet.
    QList<StoredRow> added;
    for (const TurnChange& change : std::as_const(changes)) {
        turns.append(change.turn);
        StoredRow row;
        row.turn = change.turn;
        added.append(row);
    }
    if (appendToWritten(path, projectName, added))
        return turns;

    Contents contents = load(path, now);
    QList<StoredRow> rows = contents.rows;
    for (const SavedTurn& turn : std::as_const(turns)) {
        StoredRow replacement;
        int replaced = 0;
        for (auto it = rows.begin(); it != rows.end();) {
            if (it->turn.threadNumber != turn.threadNumber) {
                ++it;
                continue;
            }
            // Cells the user keeps in columns of their own stay with the turn.
            for (auto cell = it->carried.cbegin(); cell != it->carried.cend(); ++cell) {
                if (!replacement.carried.contains(cell.key()))
                    replacement.carried.insert(cell.key(), cell.value());
            }
            ++replaced;
            it = rows.erase(it);
        }
        if (replaced > 1)
            contents.losses.append(
                QStringLiteral("%1 rows numbered %2").arg(replaced).arg(turn.threadNumber));
        replacement.turn = turn;
        rows.append(replacement);
    }
    sortByThreadNumber(rows);
    writeWorkbook(path, projectName, contents, rows);
    return turns;
}

// Writes the kept changes and then the caller's own, which is the last of them; `own` (when given)
// gets its turns as written.
platform::SharedFile::ApplyChanges keptTurnsWriter(const QString& path, const QDateTime& now,
                                                   std::shared_ptr<QList<SavedTurn>> own = nullptr) {
    return [path, now, own](const QList<QByteArray>& changes) {
        QString projectName;
        QList<TurnChange> all;
        qsizetype last = 0;
        for (const QByteArray& change : changes) {
            auto [name, kept] = turnsKept(change);
            projectName = name;
            last = kept.size();
            all += kept;
        }
        const QList<SavedTurn> written = saveTurnsLocked(path, projectName, now, all);
        if (own)
            *own = written.mid(written.size() - last);
    };
}

SavedTurn savedTurnOf(const ConversationTurn& turn, qint64 number, const QDateTime& now,
                      const QString& attachment, const QString& sessionId, const QString& source) {
    return SavedTurn{sessionId,
                     number,
                     now,
                     turn.provider,
                     turn.prompt.trimmed(),
                     turn.response.trimmed(),
                     source,
                     turn.chatTag.trimmed(),
                     attachment,
                     turn.recordType,
                     turn.sessionFileName,
                     turn.sessionFilePath};
}

// Any window that reads the workbook writes the turns another window kept behind a lock now free.
[[maybe_unused]] const bool kKeptWriterRegistered = platform::registerKeptChangesWriter(
    kKeptKind, office::kMaxPackageSize, [](const QString& path, const QList<QByteArray>& changes) {
        keptTurnsWriter(path, QDateTime::currentDateTime())(changes);
    });

}  // namespace

QString ExcelRepository::saveSessionTo(const Target& target, const QString& attachment,
                                       const QString& sessionId, const QString& source,
                                       const QList<ConversationTurn>& turns, platform::Clock& clock) {
    const QString path = target.path;
    QList<TurnChange> saved;
    for (const ConversationTurn& turn : turns) {
        if (turn.threadNumber)
            saved.append(
                TurnChange{savedTurnOf(turn, *turn.threadNumber, target.now, attachment, sessionId, source)});
    }
    platform::SharedFile workbook(path, office::kMaxPackageSize, clock);
    throwUnlessSettled(saveKeeping(workbook, kKeptKind, keptTurns(target.projectName, saved),
                                   keptTurnsWriter(path, target.now)));
    return path;
}

ExcelRepository::AddedTurn ExcelRepository::addTurnTo(const Target& target, const QString& attachment,
                                                      const QString& sessionId, const QString& source,
                                                      const ConversationTurn& turn, platform::Clock& clock) {
    const QString path = target.path;
    const qint64 proposed = turn.threadNumber.value_or(1);
    const TurnChange change{savedTurnOf(turn, proposed, target.now, attachment, sessionId, source), true,
                            turn.continues};
    const auto own = std::make_shared<QList<SavedTurn>>();
    platform::SharedFile workbook(path, office::kMaxPackageSize, clock);
    const platform::SharedFileResult result =
        throwUnlessSettled(saveKeeping(workbook, kKeptKind, keptTurns(target.projectName, {change}),
                                       keptTurnsWriter(path, target.now, own)));
    AddedTurn added{.path = path, .threadNumber = proposed};
    if (result.status == platform::SharedFileResult::Status::Kept || own->isEmpty()) {
        // Numbered and linked when it lands; until then it is told as kept.
        added.kept = true;
        return added;
    }
    added.threadNumber = own->constLast().threadNumber;
    added.linkDropped = turn.continues && !own->constLast().continuesThread;
    return added;
}

QString ExcelRepository::appendNewNoteTo(const Target& target, const QString& attachment,
                                         ConversationTurn& turn, const QString& sessionId,
                                         platform::Clock& clock) {
    const QString path = target.path;
    return withSharedLock(bridgeFile(path, clock), [&] {
        // One above the number of every row: the note is added after them all.
        const qint64 number = knownFile(path, target.now)->nextThreadNumber();
        turn.threadNumber = number;
        saveTurnsLocked(
            path, target.projectName, target.now,
            {TurnChange{SavedTurn{sessionId, number, target.now, QString(), turn.prompt.trimmed(), QString(),
                                  kNoteCommandSource, turn.chatTag.trimmed(), attachment,
                                  ConversationTurn::kNote, turn.sessionFileName, turn.sessionFilePath}}});
        return path;
    });
}

bool ExcelRepository::updateTagIn(const Target& target, qint64 threadNumber, const QString& tag,
                                  platform::Clock& clock) {
    const QString path = target.path;
    return withSharedLock(bridgeFile(path, clock), [&] {
        Contents contents = load(path, target.now);
        for (StoredRow& row : contents.rows) {
            if (row.turn.threadNumber == threadNumber && isVisible(row.turn)) {
                row.turn = row.turn.withChatTag(tag.trimmed());
                writeWorkbook(path, target.projectName, contents, contents.rows);
                return true;
            }
        }
        return false;
    });
}

std::optional<QString> ExcelRepository::startNewBridgeFileAt(const Target& target, platform::Clock& clock) {
    const QString path = target.path;
    return withSharedLock(bridgeFile(path, clock), [&] {
        std::optional<QString> backup;
        if (QFileInfo::exists(path)) {
            const QString kept = firstFreeBackupPath(path);
            platform::SharedFile file = bridgeFile(path, clock);
            if (!file.moveAside(kept).isEmpty()) {
                if (const QString reason = file.keepCopyAs(kept); !reason.isEmpty())
                    throw FileSystemError(
                        QStringLiteral("Could not keep %1 as %2: %3").arg(shown(path), shown(kept), reason));
                // The new empty workbook replaces the file below even when it cannot be removed.
                file.remove();
            }
            backup = kept;
        }
        writeWorkbook(path, target.projectName, Contents(), {});
        return backup;
    });
}

QString ExcelRepository::formatDateTime(const QDateTime& time) {
    // A format's digits are the same under every system locale.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

std::optional<QDateTime> ExcelRepository::parseDateTime(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                       "(?:[Tt ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QString fraction = m.captured(7);
    const int msec = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8).trimmed();
    if (zone.isEmpty())
        return QDateTime(date, time);
    int offsetSeconds = 0;
    if (!m.captured(9).isEmpty()) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toLocalTime();
}

const QStringList& ExcelRepository::answerHeadings() {
    static const QStringList headings{
        QStringLiteral("Thread#"),        QStringLiteral("Saved At"),     QStringLiteral("Tag"),
        QStringLiteral("AI Provider"),    QStringLiteral("Answer"),       QStringLiteral("Answer Started"),
        QStringLiteral("Answer Ended"),   QStringLiteral("Read At"),      QStringLiteral("Outcome"),
        QStringLiteral("Outcome Detail"), QStringLiteral("Conversation"), QStringLiteral("Judge Map"),
        QStringLiteral("Attempt"),        QStringLiteral("Sources"),      QStringLiteral("Start Bounded"),
        QStringLiteral("End Bounded")};
    return headings;
}

const QStringList& ExcelRepository::answerJudgeHeadings() {
    static const QStringList headings{QStringLiteral("Verdict"), QStringLiteral("Kept Verdict"),
                                      QStringLiteral("Judged Lengths"), QStringLiteral("Judge Answered"),
                                      QStringLiteral("Vote")};
    return headings;
}

namespace {

enum AnswerJudgeColumn {
    kVerdictColumn = 0,
    kKeptVerdictColumn,
    kJudgedLengthsColumn,
    kJudgeAnsweredColumn,
    kVoteColumn
};

enum AnswerColumn {
    kAnswerThreadColumn = 0,
    kAnswerSavedAtColumn,
    kAnswerTagColumn,
    kAnswerProviderColumn,
    kAnswerTextColumn,
    kAnswerStartedColumn,
    kAnswerEndedColumn,
    kAnswerReadAtColumn,
    kAnswerOutcomeColumn,
    kAnswerOutcomeDetailColumn,
    kAnswerConversationColumn,
    kAnswerJudgeMapColumn,
    kAnswerAttemptColumn,
    kAnswerSourcesColumn,
    kAnswerStartBoundedColumn,
    kAnswerEndBoundedColumn,
};

// "Yes" when the time beside it is only when the change had happened by; empty when it was seen.
const QString kBoundedYes = QStringLiteral("Yes");

// A row kept before attempts were counted is the turn's first.
int attemptOf(const QString& cell) {
    bool isNumber = false;
    const int attempt = cell.trimmed().toInt(&isNumber);
    return isNumber && attempt > 0 ? attempt : 1;
}

QString cellAnswerText(const QString& text, const QString& wholeFile) {
    if (text.size() <= ExcelRepository::kMaxCellText)
        return text;
    const QString note = ExcelRepository::kAnswerCutNote.arg(wholeFile);
    qsizetype keep = ExcelRepository::kMaxCellText - note.size();
    // Never half a character before the note.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + note;
}

// The sources as whole lines, as many as a cell holds, a line never cut; when they do not all fit,
// the last line is the note naming the file that lists them all (`wholeFile`).
QString cellSourcesText(const QList<AnswerSource>& sources, const QString& wholeFile) {
    QString text = answerSourcesText(sources);
    if (text.size() <= ExcelRepository::kMaxCellText)
        return text;
    const QString note = ExcelRepository::kSourcesCutNote.arg(wholeFile);
    const qsizetype end = text.lastIndexOf(u'\n', ExcelRepository::kMaxCellText - note.size() - 1);
    return end < 0 ? note : text.left(end) + u'\n' + note;
}

// A note at the end of a cell, the file it names relative to the workbook's folder.
std::optional<QString> noteFileOf(const QString& cell, const QString& noteText) {
    const QRegularExpression note(
        QRegularExpression::escape(noteText.section(QStringLiteral("%1"), 0, 0)) + QStringLiteral("(.+)") +
        QRegularExpression::escape(noteText.section(QStringLiteral("%1"), 1)) + QStringLiteral("$"));
    const QRegularExpressionMatch m = note.match(QStringView(cell).right(1000));
    return m.hasMatch() ? std::optional<QString>(m.captured(1)) : std::nullopt;
}

// The note is a line of its own, the cell's last (its only one when no whole source fit before it).
std::optional<QString> wholeSourcesFileOf(const QString& cell) {
    if (!cell.contains(ExcelRepository::kSourcesCutNote.section(QStringLiteral("%1"), 0, 0)))
        return std::nullopt;
    const std::optional<QString> file = noteFileOf(cell.section(u'\n', -1), ExcelRepository::kSourcesCutNote);
    return file && cell.section(u'\n', -1) == ExcelRepository::kSourcesCutNote.arg(*file) ? file
                                                                                          : std::nullopt;
}

// The sources a cell lists, read whole from the file its note names; those the cell lists when the
// file is gone or is not theirs (it does not begin with them).
QList<AnswerSource> wholeSources(const QString& workbookPath, const QString& cell) {
    const std::optional<QString> file = wholeSourcesFileOf(cell);
    if (!file)
        return answerSourcesFromText(cell);
    const QString kept = cell.left(std::max<qsizetype>(0, cell.lastIndexOf(u'\n')));
    const std::optional<QString> whole = whole_answer_files::read(workbookPath, *file);
    return answerSourcesFromText(whole && whole->startsWith(kept) ? *whole : kept);
}

// The file a cut answer's note names, relative to the workbook's folder.
std::optional<QString> wholeAnswerFileOf(const QString& cell) {
    if (cell.size() < ExcelRepository::kMaxCellText - 1000)
        return std::nullopt;
    return noteFileOf(cell, ExcelRepository::kAnswerCutNote);
}

// A cut answer read whole from the file its note names; the cell as it is when the file is
// gone or is not this answer's (its beginning is not what the cell kept).
QString wholeAnswerText(const QString& workbookPath, const QString& cell) {
    const std::optional<QString> file = wholeAnswerFileOf(cell);
    if (!file)
        return cell;
    const std::optional<QString> whole = whole_answer_files::read(workbookPath, *file);
    const QStringView kept =
        QStringView(cell).left(cell.size() - ExcelRepository::kAnswerCutNote.arg(*file).size());
    return whole && whole->startsWith(kept) ? *whole : cell;
}

bool sameAi(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The sheet's columns for the answer headings, by heading; headings a user's copy lacks are
// added after its last one.
QList<int> answerColumns(Sheet& sheet) {
    const QStringList& headings = ExcelRepository::answerHeadings();
    if (sheet.rowCount() == 0)
        sheet.appendRow(textRow(headings));
    const WorkbookRow headingRow = sheet.rows().value(0);
    const HeadingMap map =
        HeadingMap::fromRow(headingRow, HeadingMap::Match::Trimmed, HeadingMap::Duplicates::FirstWins);
    QList<int> columns;
    int next = headingRow.size();
    for (const QString& heading : headings) {
        int column = map.column(heading);
        if (column < 0) {
            column = next++;
            sheet.setCell(column, 0, CellValue::text(heading));
        }
        columns.append(column);
    }
    return columns;
}

// The judge's and the vote's columns come after the others, each only once a row has a value for
// it: a workbook that never had a judge or a vote keeps the columns it had. -1: no such column.
QList<int> answerJudgeColumns(Sheet& sheet, const QList<CellValue>& values) {
    const QStringList& headings = ExcelRepository::answerJudgeHeadings();
    const WorkbookRow headingRow = sheet.rows().value(0);
    const HeadingMap map =
        HeadingMap::fromRow(headingRow, HeadingMap::Match::Trimmed, HeadingMap::Duplicates::FirstWins);
    QList<int> columns;
    int next = headingRow.size();
    for (qsizetype k = 0; k < headings.size(); ++k) {
        int column = map.column(headings[k]);
        if (column < 0 && !values[k].toText().isEmpty()) {
            column = next++;
            sheet.setCell(column, 0, CellValue::text(headings[k]));
        }
        columns.append(column);
    }
    return columns;
}

std::optional<TurnAnswer> answerOf(const WorkbookRow& row, const HeadingMap& map) {
    const QStringList& headings = ExcelRepository::answerHeadings();
    const auto text = [&](int column) { return map.text(row, headings[column]); };
    bool isNumber = false;
    TurnAnswer answer;
    answer.threadNumber = text(kAnswerThreadColumn).trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    answer.savedAt = ExcelRepository::parseDateTime(text(kAnswerSavedAtColumn)).value_or(QDateTime());
    answer.tag = text(kAnswerTagColumn);
    answer.provider = text(kAnswerProviderColumn);
    answer.text = text(kAnswerTextColumn);
    answer.startedAt = ExcelRepository::parseDateTime(text(kAnswerStartedColumn));
    answer.endedAt = ExcelRepository::parseDateTime(text(kAnswerEndedColumn));
    answer.readAt = ExcelRepository::parseDateTime(text(kAnswerReadAtColumn)).value_or(QDateTime());
    // A row from before outcomes were named has neither column: None, an answer as it always was.
    answer.outcome = answerOutcomeFromName(text(kAnswerOutcomeColumn));
    answer.outcomeDetail = text(kAnswerOutcomeDetailColumn);
    answer.conversation = text(kAnswerConversationColumn);
    answer.judgeMap = text(kAnswerJudgeMapColumn);
    answer.attempt = attemptOf(text(kAnswerAttemptColumn));
    answer.sources = answerSourcesFromText(text(kAnswerSourcesColumn));
    answer.startBounded = text(kAnswerStartBoundedColumn).trimmed() == kBoundedYes;
    answer.endBounded = text(kAnswerEndBoundedColumn).trimmed() == kBoundedYes;
    const QStringList& judge = ExcelRepository::answerJudgeHeadings();
    answer.verdict = map.text(row, judge[kVerdictColumn]);
    answer.keptVerdict = map.text(row, judge[kKeptVerdictColumn]);
    answer.judgedLengths = map.text(row, judge[kJudgedLengthsColumn]);
    answer.judgeAnswered = map.text(row, judge[kJudgeAnsweredColumn]).trimmed() == kBoundedYes;
    answer.vote = map.text(row, judge[kVoteColumn]).trimmed();
    return answer;
}

Workbook openOnDemand(const QString& path) {
    try {
        return Workbook::fromBytes(readSharedBytes(bridgeFile(path)), Workbook::CellReading::OnDemand);
    } catch (const WorkbookError& error) {
        throw FileSystemError(
            QStringLiteral("The Bridge workbook %1 cannot be read: %2").arg(shown(path), error.message()));
    }
}

}  // namespace

void ExcelRepository::saveAnswerTo(const Target& target, const TurnAnswer& answer, platform::Clock& clock) {
    const QString& path = target.path;
    withSharedLock(bridgeFile(path, clock), [&] {
        if (!QFileInfo::exists(path))
            writeWorkbook(path, target.projectName, Contents(), {});
        // The file as it is under the lock, for the search index's hand-over below.
        const std::optional<FileStamp> before = FileStamp::of(path);
        // The turns' sheet is not touched: what this process knows of it stays true.
        const std::shared_ptr<const WrittenFile> known = writtenFile(path);
        Workbook workbook = openOnDemand(path);
        if (const Sheet* kept = workbook.sheet(kAnswersSheetName); kept && !readableAnswerRows(*kept, path))
            return;
        // Too long for a cell: the whole answer goes to its file first, so the note never
        // names a file that is not there.
        const QString wholeFile = answer.text.size() > kMaxCellText
                                      ? whole_answer_files::write(path, answer, target.now)
                                      : QString();
        // The same for more sources than a cell lists.
        QString sourcesFile;
        const auto dropWritten = [&] {
            whole_answer_files::remove(path, wholeFile);
            whole_answer_files::remove(path, sourcesFile);
        };
        try {
            if (answerSourcesText(answer.sources).size() > kMaxCellText)
                sourcesFile = whole_answer_files::writeSources(path, answer, target.now);
        } catch (...) {
            dropWritten();
            throw;
        }
        std::optional<QString> replacedFile;
        std::optional<QString> replacedSources;
        try {
            Sheet& sheet = workbook.createSheet(kAnswersSheetName);
            const QList<int> columns = answerColumns(sheet);
            const QList<CellValue> cells{CellValue::integer(answer.threadNumber),
                                         CellValue::text(formatDateTime(target.now)),
                                         CellValue::text(answer.tag),
                                         CellValue::text(answer.provider),
                                         CellValue::text(cellAnswerText(answer.text, wholeFile)),
                                         timeCell(answer.startedAt, formatDateTime),
                                         timeCell(answer.endedAt, formatDateTime),
                                         timeCell(answer.readAt, formatDateTime),
                                         CellValue::text(answerOutcomeName(answer.outcome)),
                                         CellValue::text(answer.outcomeDetail),
                                         CellValue::text(answer.conversation),
                                         CellValue::text(answer.judgeMap),
                                         CellValue::integer(answer.attempt),
                                         CellValue::text(cellSourcesText(answer.sources, sourcesFile)),
                                         CellValue::text(answer.startBounded ? kBoundedYes : QString()),
                                         CellValue::text(answer.endBounded ? kBoundedYes : QString())};
            const QList<WorkbookRow> rows = sheet.rows();
            int rowIndex = rows.size();
            for (int r = 1; r < rows.size() && rowIndex == rows.size(); ++r) {
                bool isNumber = false;
                const qint64 number =
                    cellText(rows[r], columns[kAnswerThreadColumn]).trimmed().toLongLong(&isNumber);
                if (isNumber && number == answer.threadNumber &&
                    sameAi(cellText(rows[r], columns[kAnswerProviderColumn]), answer.provider) &&
                    attemptOf(cellText(rows[r], columns[kAnswerAttemptColumn])) == answer.attempt)
                    rowIndex = r;
            }
            if (rowIndex < rows.size()) {
                replacedFile = wholeAnswerFileOf(cellText(rows[rowIndex], columns[kAnswerTextColumn]));
                replacedSources = wholeSourcesFileOf(cellText(rows[rowIndex], columns[kAnswerSourcesColumn]));
            }
            for (int c = 0; c < cells.size(); ++c)
                sheet.setCell(columns[c], rowIndex, cells[c]);
            const QList<CellValue> judgeCells{CellValue::text(answer.verdict),
                                              CellValue::text(answer.keptVerdict),
                                              CellValue::text(answer.judgedLengths),
                                              CellValue::text(answer.judgeAnswered ? kBoundedYes : QString()),
                                              CellValue::text(answer.vote)};
            const QList<int> judgeColumns = answerJudgeColumns(sheet, judgeCells);
            // A vote is written by its own save: an answer read again keeps the vote cast on it.
            for (qsizetype c = 0; c < judgeCells.size(); ++c)
                if (judgeColumns[c] >= 0 && (c != kVoteColumn || !answer.vote.isEmpty()))
                    sheet.setCell(judgeColumns[c], rowIndex, judgeCells[c]);
            const QByteArray bytes = encodedWorkbook(workbook, kEncodeFailedMessage);
            sharedFileCache<WrittenFile>(path).clear();
            throwUnlessOk(bridgeFile(path, clock).replaceHeld(bytes));
        } catch (const WorkbookError& error) {
            dropWritten();
            throw FileSystemError(
                QStringLiteral("The answer could not be kept in %1: %2").arg(shown(path), error.message()));
        } catch (...) {
            // Not kept: no note names the whole answer's file.
            dropWritten();
            throw;
        }
        if (known)
            rememberWritten(path, *known);
        // The search index takes the answer from here instead of reading the whole workbook again.
        TurnAnswer kept = answer;
        kept.savedAt = parseDateTime(formatDateTime(target.now)).value_or(target.now);
        answer_search_sources::handOver({path, before, FileStamp::of(path), std::move(kept), target.now});
        // The answer it replaces no longer needs its own file.
        if (replacedFile && *replacedFile != wholeFile)
            whole_answer_files::remove(path, *replacedFile);
        if (replacedSources && *replacedSources != sourcesFile)
            whole_answer_files::remove(path, *replacedSources);
        // Answers are kept again: a sheet that cannot be read later is told of anew.
        tellAnswersRead(path);
    });
}

void ExcelRepository::saveVoteTo(const Target& target, qint64 threadNumber,
                                 const QList<std::pair<QString, QString>>& votes, platform::Clock& clock) {
    const QString& path = target.path;
    withSharedLock(bridgeFile(path, clock), [&] {
        if (!QFileInfo::exists(path))
            throw FileSystemError(QStringLiteral("The Bridge workbook %1 is not there.").arg(shown(path)));
        const std::shared_ptr<const WrittenFile> known = writtenFile(path);
        Workbook workbook = openOnDemand(path);
        Sheet* sheet = workbook.sheet(kAnswersSheetName);
        if (!sheet || !readableAnswerRows(*sheet, path))
            throw FileSystemError(
                QStringLiteral("The answers of Chat# %1 are not in %2.").arg(threadNumber).arg(shown(path)));
        try {
            const QList<int> columns = answerColumns(*sheet);
            QList<CellValue> values(answerJudgeHeadings().size(), CellValue::text(QString()));
            values[kVoteColumn] = CellValue::text(QStringLiteral("Tie"));
            const int voteColumn = answerJudgeColumns(*sheet, values)[kVoteColumn];
            const QList<WorkbookRow> rows = sheet->rows();
            for (const auto& [ai, vote] : votes) {
                // Each AI's latest attempt carries the vote: it is the answer the user was shown.
                int latest = -1;
                int latestAttempt = 0;
                for (int r = 1; r < rows.size(); ++r) {
                    bool isNumber = false;
                    const qint64 number =
                        cellText(rows[r], columns[kAnswerThreadColumn]).trimmed().toLongLong(&isNumber);
                    const int attempt = attemptOf(cellText(rows[r], columns[kAnswerAttemptColumn]));
                    if (isNumber && number == threadNumber &&
                        sameAi(cellText(rows[r], columns[kAnswerProviderColumn]), ai) &&
                        attempt > latestAttempt) {
                        latest = r;
                        latestAttempt = attempt;
                    }
                }
                if (latest > 0)
                    sheet->setCell(voteColumn, latest, CellValue::text(vote));
            }
            const QByteArray bytes = encodedWorkbook(workbook, kEncodeFailedMessage);
            sharedFileCache<WrittenFile>(path).clear();
            throwUnlessOk(bridgeFile(path, clock).replaceHeld(bytes));
        } catch (const WorkbookError& error) {
            throw FileSystemError(
                QStringLiteral("The vote could not be kept in %1: %2").arg(shown(path), error.message()));
        }
        if (known)
            rememberWritten(path, *known);
    });
}

QList<TurnAnswer> ExcelRepository::readAnswersFrom(const QString& path, const QSet<qint64>& threadNumbers) {
    if (!QFileInfo::exists(path))
        return {};
    Workbook workbook = openOnDemand(path);
    const Sheet* sheet = workbook.sheet(kAnswersSheetName);
    if (!sheet)
        return {};
    // A sheet VexaAI cannot read has no answers to give (readableAnswerRows tells why).
    const QList<WorkbookRow> rows = readableAnswerRows(*sheet, path).value_or(QList<WorkbookRow>());
    if (rows.isEmpty())
        return {};
    const HeadingMap map =
        HeadingMap::fromRow(rows[0], HeadingMap::Match::Trimmed, HeadingMap::Duplicates::FirstWins);
    QList<TurnAnswer> answers;
    for (int r = 1; r < rows.size(); ++r) {
        std::optional<TurnAnswer> answer = answerOf(rows[r], map);
        if (answer && (threadNumbers.isEmpty() || threadNumbers.contains(answer->threadNumber))) {
            answer->text = wholeAnswerText(path, answer->text);
            answer->sources = wholeSources(path, map.text(rows[r], answerHeadings()[kAnswerSourcesColumn]));
            answers.append(std::move(*answer));
        }
    }
    return answers;
}

QList<ConversationTurn> ExcelRepository::withKeptAnswers(const QString& path, QList<ConversationTurn> turns) {
    QSet<qint64> numbers;
    for (const ConversationTurn& turn : turns) {
        if (turn.threadNumber)
            numbers.insert(*turn.threadNumber);
    }
    if (numbers.isEmpty())
        return turns;
    const QList<TurnAnswer> kept = readAnswersFrom(path, numbers);
    for (ConversationTurn& turn : turns) {
        for (const TurnAnswer& answer : kept) {
            if (!turn.threadNumber || answer.threadNumber != *turn.threadNumber)
                continue;
            // The turn shows each AI's latest attempt; the earlier ones stay in the sheet.
            const auto held =
                std::find_if(turn.answers.begin(), turn.answers.end(),
                             [&](const TurnAnswer& a) { return sameAi(a.provider, answer.provider); });
            if (held == turn.answers.end())
                turn.answers.append(answer);
            else if (held->attempt < answer.attempt)
                *held = answer;
        }
    }
    return turns;
}

QList<SavedTurn> bridge_turns::readFrom(const QString& path) {
    platform::tellWholeRead(path);
    return WrittenFile::ofRead(load(path, QDateTime())).visible;
}

}  // namespace vexa::app
