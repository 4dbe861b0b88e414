// Writes and reads back a conversation-log shaped workbook (10,000 rows x 28 text columns by
// default), the work bench/openpyxl_workbook.py does with openpyxl. Prints one line per
// measurement, "name value", for bench/run.

#include "office/xlsx_workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using vexa::office::CellValue;
using vexa::office::Workbook;

namespace {

// The same generator as the python script, so that both sides write the same cells.
class Lcg {
public:
    quint64 next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return m_state >> 33;
    }

private:
    quint64 m_state = 12345;
};

const char* const kWords[] = {"please", "summarise", "the",      "attached", "report",  "and",     "list",
                              "three",  "risks",     "for",      "our",      "next",    "release", "explain",
                              "why",    "this",      "function", "fails",    "when",    "input",   "is",
                              "empty",  "translate", "into",     "Spanish",  "compare", "options", "with",
                              "costs",  "draft",     "a",        "reply"};
const char* const kProviders[] = {"ChatGPT", "Claude", "Gemini", "Perplexity", "Copilot", "DeepSeek"};
constexpr int kColumns = 28;

QList<QList<QString>> conversationLog(int rows) {
    QList<QList<QString>> table;
    table.reserve(rows + 1);
    QList<QString> heading = {"Chat#", "DateTime", "ChatTag", "AI", "Prompt", "Attachment", "URL", "Note"};
    for (int i = 1; heading.size() < kColumns; ++i)
        heading.append(QStringLiteral("Future%1").arg(i, 2, 10, QLatin1Char('0')));
    table.append(heading);
    Lcg random;
    for (int r = 0; r < rows; ++r) {
        QList<QString> row(kColumns);
        row[0] = QString::number(r + 1);
        row[1] = QStringLiteral("2025-01-%1T%2:%3:%4")
                     .arg(r % 28 + 1, 2, 10, QLatin1Char('0'))
                     .arg(r / 60 % 24, 2, 10, QLatin1Char('0'))
                     .arg(r % 60, 2, 10, QLatin1Char('0'))
                     .arg(r * 7 % 60, 2, 10, QLatin1Char('0'));
        row[2] = QStringLiteral("T") + QString::number(random.next(), 16);
        row[3] = QString::fromLatin1(kProviders[random.next() % 6]);
        const int length = 100 + int(random.next() % 301);
        QString prompt;
        while (prompt.size() < length) {
            if (!prompt.isEmpty())
                prompt += QLatin1Char(' ');
            prompt += QLatin1String(kWords[random.next() % 32]);
        }
        row[4] = prompt.left(length);
        if (r % 10 == 0)
            row[5] = QStringLiteral("/home/user/Documents/notes-%1.txt").arg(r);
        row[6] = QStringLiteral("https://chat.example.com/c/") + QString::number(random.next(), 16);
        if (r % 5 == 0)
            row[7] = QStringLiteral("follow up");
        table.append(row);
    }
    return table;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const int rows = option(QStringLiteral("--rows"), QStringLiteral("10000")).toInt();
    const int repeat = std::max(1, option(QStringLiteral("--repeat"), QStringLiteral("5")).toInt());
    const QString path = option(QStringLiteral("--out"), QStringLiteral("bench_workbook.xlsx"));

    const QList<QList<QString>> table = conversationLog(rows);
    QList<double> writes, reads;
    qint64 cells = 0, characters = 0;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        Workbook wb = Workbook::create();
        wb.deleteSheet(QStringLiteral("Sheet1"));
        auto& sheet = wb.createSheet(QStringLiteral("Bridge"));
        QList<CellValue> cellsOfRow;
        for (const QList<QString>& row : table) {
            cellsOfRow.clear();
            for (const QString& text : row)
                cellsOfRow.append(CellValue::text(text));
            sheet.appendRow(cellsOfRow);
        }
        wb.saveFile(path);
        writes.append(timer.nsecsElapsed() / 1e6);

        timer.restart();
        const Workbook read = Workbook::openFile(path);
        cells = characters = 0;
        for (const QList<CellValue>& row : read.sheet(QStringLiteral("Bridge"))->rows()) {
            for (const CellValue& cell : row) {
                if (!cell.isEmpty()) {
                    ++cells;
                    characters += cell.toText().size();
                }
            }
        }
        reads.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf(
        "rows %d\ncolumns %d\nfile_bytes %lld\ncells %lld\ncharacters %lld\nwrite_ms %.1f\nread_ms %.1f\n",
        rows, kColumns, static_cast<long long>(QFileInfo(path).size()), static_cast<long long>(cells),
        static_cast<long long>(characters), median(writes), median(reads));
    return 0;
}
