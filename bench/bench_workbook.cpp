// Writes, or reads back, a workbook shaped like the Bridge workbook (project name row, 28
// headings, 10,000 records by default with Chat# a whole number and every column the Chat
// Center fills), the work bench/openpyxl_workbook.py does with openpyxl. One operation per
// process: a fresh process meets the cost of its first heap pages and threads, as a user does
// once a window opens, so bench/run starts one for each operation. Prints one line per
// measurement, "name value", for bench/run.
//   bench_workbook --write FILE [--rows N]   build the workbook and save it
//   bench_workbook --read FILE               open a workbook and read every value of "Bridge"

#include "bench/bench_args.h"
#include "office/xlsx_workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

using vexa::office::CellValue;
using vexa::office::Workbook;

namespace {

// Prompts are not all English: a few words outside ASCII take the paths other scripts take.
const char* const kWords[] = {"please", "summarise", "the",      "attached", "report",  "and",     "list",
                              "three",  "risks",     "for",      "our",      "next",    "release", "explain",
                              "why",    "this",      "function", "fails",    "when",    "input",   "is",
                              "empty",  "translate", "into",     "español",  "compare", "options", "with",
                              "coûts",  "draft",     "a",        "日本語で"};
const char* const kProviders[] = {"ChatGPT", "Claude", "Gemini", "Perplexity", "Copilot", "DeepSeek"};
constexpr int kColumns = 28;

// One record as the Bridge workbook lays it out: column A a whole number, the rest text
// (empty text for the URL, the Note of a chat turn and the fifteen spare columns).
struct Record {
    qint64 chat = 0;
    QStringList texts;  // columns B to AB
};

QList<Record> bridgeRecords(int rows) {
    QList<Record> records;
    records.reserve(rows);
    // The same generator and seed as the python script, so that both sides write the same cells.
    Lcg random(12345);
    for (int r = 0; r < rows; ++r) {
        Record record;
        record.chat = r / 2 + 1;  // a send to two AIs shares its number
        QStringList& t = record.texts;
        t.resize(kColumns - 1);
        const bool note = r % 7 == 0;
        t[0] = QStringLiteral("2025-01-%1T%2:%3:%4.%5")
                   .arg(r % 28 + 1, 2, 10, QLatin1Char('0'))
                   .arg(r / 60 % 24, 2, 10, QLatin1Char('0'))
                   .arg(r % 60, 2, 10, QLatin1Char('0'))
                   .arg(r * 7 % 60, 2, 10, QLatin1Char('0'))
                   .arg(r * 37 % 1000, 3, 10, QLatin1Char('0'));
        t[1] = QStringLiteral("Thread %1").arg(random.next() % 500);
        t[2] = note ? QString() : QString::fromLatin1(kProviders[random.next() % 6]);
        const int length = 100 + int(random.next() % 301);
        QString prompt;
        while (prompt.size() < length) {
            if (!prompt.isEmpty())
                prompt += QLatin1Char(' ');
            prompt += QString::fromUtf8(kWords[random.next() % 32]);
        }
        t[3] = prompt.left(length);
        if (r % 10 == 0)
            t[4] =
                QStringLiteral("/home/user/Documents/notes-%1.txt\n/home/user/Documents/data-%1.csv").arg(r);
        // t[5], the URL, stays empty.
        t[6] = note ? t[3] : QString();
        t[7] = QStringLiteral("%1-%2-4%3-a%4-%5")
                   .arg(random.next() % 0xffffffffULL, 8, 16, QLatin1Char('0'))
                   .arg(random.next() % 0xffff, 4, 16, QLatin1Char('0'))
                   .arg(random.next() % 0xfff, 3, 16, QLatin1Char('0'))
                   .arg(random.next() % 0xfff, 3, 16, QLatin1Char('0'))
                   .arg(random.next() % 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
        t[8] = note ? QStringLiteral("Note") : QStringLiteral("AI Chat");
        t[9] = note ? QStringLiteral("VexaAI \\Note Command") : QStringLiteral("VexaAI Send to AI");
        if (r % 3 == 0) {
            t[10] = QStringLiteral("Session_%1.docx").arg(r / 3);
            t[11] = QStringLiteral("/home/user/VexaAI/Sessions/Session_%1.docx").arg(r / 3);
        }
        records.append(record);
    }
    return records;
}

QList<QString> headings() {
    QList<QString> heading = {"Chat#", "DateTime", "ChatTag", "AI", "Prompt", "Attachment", "URL", "Note"};
    for (int i = 1; heading.size() < kColumns; ++i)
        heading.append(QStringLiteral("Future%1").arg(i, 2, 10, QLatin1Char('0')));
    return heading;
}

// Builds the workbook and saves it; the time of both.
void writeOnce(const QString& path, int rows) {
    const QList<Record> records = bridgeRecords(rows);
    const QList<QString> heading = headings();
    QElapsedTimer timer;
    timer.start();
    Workbook wb = Workbook::create();
    wb.deleteSheet(QStringLiteral("Sheet1"));
    auto& sheet = wb.createSheet(QStringLiteral("Bridge"));
    sheet.appendRow(
        {CellValue::text(QStringLiteral("Project Name")), CellValue::text(QStringLiteral("Bench"))});
    QList<CellValue> cellsOfRow;
    for (const QString& text : heading)
        cellsOfRow.append(CellValue::text(text));
    sheet.appendRow(cellsOfRow);
    for (const Record& record : records) {
        cellsOfRow.clear();
        cellsOfRow.append(CellValue::integer(record.chat));
        for (const QString& text : record.texts)
            cellsOfRow.append(CellValue::text(text));
        sheet.appendRow(cellsOfRow);
    }
    wb.saveFile(path);
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("rows %d\ncolumns %d\nfile_bytes %lld\nwrite_ms %.1f\n", rows, kColumns,
                static_cast<long long>(QFileInfo(path).size()), ms);
}

// Opens the workbook and reads every value of its Bridge sheet; the time of both, and what was
// read, so that bench/run can check that both sides read the same cells.
void readOnce(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    const Workbook read = Workbook::openFile(path);
    qint64 cells = 0, characters = 0, numbers = 0;
    for (const QList<CellValue>& row : read.sheet(QStringLiteral("Bridge"))->rows()) {
        for (const CellValue& cell : row) {
            if (!cell.isEmpty()) {
                ++cells;
                characters += cell.toText().size();
                numbers += cell.kind() == CellValue::Kind::Number ? 1 : 0;
            }
        }
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("cells %lld\ncharacters %lld\nnumbers %lld\nread_ms %.1f\n", static_cast<long long>(cells),
                static_cast<long long>(characters), static_cast<long long>(numbers), ms);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const QString writePath = option(QStringLiteral("--write"), QString());
    const QString readPath = option(QStringLiteral("--read"), QString());
    if (writePath.isEmpty() == readPath.isEmpty()) {
        std::fprintf(stderr, "bench_workbook: give either --write FILE or --read FILE\n");
        return 2;
    }
    try {
        if (!writePath.isEmpty())
            writeOnce(writePath, option(QStringLiteral("--rows"), QStringLiteral("10000")).toInt());
        else
            readOnce(readPath);
    } catch (const vexa::office::WorkbookError& error) {
        std::fprintf(stderr, "bench_workbook: %s\n", error.what());
        return 1;
    }
    return 0;
}
