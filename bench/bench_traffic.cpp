// Appends one Chat Center send (one record per recipient, all in one rewrite, as the Chat
// Center writes them) to a period workbook whose "Dispatch Traffic" sheet already holds many
// rows (the sheet every send appends to), and for comparison the same records one append each.
// Every rewrite takes the lock, opens the workbook without reading its cells, decides on the
// heading row without reading the sheet, adds the new rows to the stored "Dispatch Traffic" part
// (joined to its stored deflate segments, nothing inflated), rebuilds the small "Summary" and
// replaces the workbook. Prints "name value" lines for bench/run.

#include "app/kit/app_preferences.h"
#include "app/kit/file_io.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace vexa::app;

namespace {

// This process's CPU time: on a busy machine the wall time also counts the waits for a CPU.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int intArg(const QStringList& args, const QString& name, int fallback) {
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

const char* const kProviders[] = {"ChatGPT", "Claude", "Gemini", "Perplexity", "Copilot", "DeepSeek", "Grok"};

TrafficRecord record(int i, const QDateTime& at) {
    TrafficRecord r;
    r.dispatchedAt = at;
    r.provider = QString::fromLatin1(kProviders[i % 7]);
    r.company = r.provider + QStringLiteral(" Inc.");
    r.isPrimaryAi = i % 3 == 0;
    r.promptCharacters = 120 + i % 900;
    r.activationMs = 250 + i % 131;
    r.submissionMs = 80 + i % 57;
    r.totalDispatchMs = 400 + i % 411;
    r.result = i % 11 == 0 ? QStringLiteral("Unverified") : QStringLiteral("Delivered");
    r.failureStage = i % 11 == 0 ? QStringLiteral("Paste / Submit") : QString();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // The preference store and the project live in a throw-away home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = intArg(args, QStringLiteral("--rows"), 10000);
    const int recipients = intArg(args, QStringLiteral("--recipients"), 5);
    const int repeat = std::max(1, intArg(args, QStringLiteral("--repeat"), 5));

    AppPreferences::resetForTesting();
    VexaHomeService().setHomePath(QDir(home.path()).filePath(QStringLiteral("Projects/Bench")),
                                  QStringLiteral("Bench"));
    vexa::platform::SystemClock& clock = vexa::platform::SystemClock::instance();
    TrafficRepository repository(clock, nullptr);

    // The week so far: `rows` sends' records, every one in "Dispatch Traffic".
    const QDateTime base = clock.now().addDays(-1);
    QList<TrafficRecord> existing;
    existing.reserve(rows);
    for (int i = 0; i < rows; ++i)
        existing.append(record(i, base.addSecs(i * 10)));
    const QString path = TrafficRepository::appendRecordsTo(repository.target(), existing);
    existing.clear();

    const auto sendRecords = [&clock, recipients] {
        QList<TrafficRecord> records;
        for (int k = 0; k < recipients; ++k) {
            TrafficRecord record;
            record.dispatchedAt = clock.now();
            record.provider = QString::fromLatin1(kProviders[k % 7]);
            record.company = record.provider + QStringLiteral(" Inc.");
            record.promptCharacters = 240;
            record.activationMs = 310;
            record.submissionMs = 95;
            record.totalDispatchMs = 520;
            record.result = QStringLiteral("Delivered");
            records.append(record);
        }
        return records;
    };
    QList<double> sendMs;
    QList<double> sendCpuMs;
    QList<double> oneByOneMs;
    QList<double> oneByOneCpuMs;
    QList<double> appendMs;
    for (int r = 0; r < repeat; ++r) {
        const QList<TrafficRecord> records = sendRecords();
        QElapsedTimer send;
        send.start();
        double cpu = cpuMs();
        TrafficRepository::appendRecordsTo(repository.target(), records);
        sendMs.append(send.nsecsElapsed() / 1e6);
        sendCpuMs.append(cpuMs() - cpu);

        send.restart();
        cpu = cpuMs();
        for (const TrafficRecord& record : records) {
            QElapsedTimer one;
            one.start();
            TrafficRepository::appendRecordsTo(repository.target(), {record});
            appendMs.append(one.nsecsElapsed() / 1e6);
        }
        oneByOneMs.append(send.nsecsElapsed() / 1e6);
        oneByOneCpuMs.append(cpuMs() - cpu);
    }
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    // Where one append's time goes: opening the file (its small parts, no cells), deciding on the
    // heading row, encoding the changed workbook; beside it, a full decode as every append made
    // before.
    QList<double> openMs, headingMs, encodeMs, fullDecodeMs;
    const QByteArray bytes = readFileBytes(path);
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer step;
        step.start();
        vexa::office::Workbook workbook =
            vexa::office::Workbook::fromBytes(bytes, vexa::office::Workbook::CellReading::OnDemand);
        openMs.append(step.nsecsElapsed() / 1e6);
        step.restart();
        vexa::office::Sheet* dispatch = workbook.sheet(QStringLiteral("Dispatch Traffic"));
        const int read = dispatch->rowCount();
        headingMs.append(step.nsecsElapsed() / 1e6);
        dispatch->appendRow({vexa::office::CellValue::text("x")});
        TrafficRepository::refreshSummary(workbook);
        step.restart();
        const QByteArray encoded = workbook.encode();
        encodeMs.append(step.nsecsElapsed() / 1e6);
        step.restart();
        const vexa::office::Workbook whole = vexa::office::Workbook::fromBytes(bytes);
        fullDecodeMs.append(step.nsecsElapsed() / 1e6);
        if (read < rows + 1 || encoded.isEmpty() || whole.sheetCount() != 7 ||
            whole.sheet(QStringLiteral("Dispatch Traffic"))->rowCount() != read)
            return 1;
    }
    std::printf("traffic_rows %d\n", rows);
    std::printf("recipients %d\n", recipients);
    std::printf("append_ms %.2f\n", median(appendMs));
    std::printf("send_ms %.2f\n", median(sendMs));
    std::printf("send_one_by_one_ms %.2f\n", median(oneByOneMs));
    std::printf("send_cpu_ms %.2f\n", median(sendCpuMs));
    std::printf("send_one_by_one_cpu_ms %.2f\n", median(oneByOneCpuMs));
    std::printf("open_ms %.2f\n", median(openMs));
    std::printf("heading_row_ms %.2f\n", median(headingMs));
    std::printf("encode_ms %.2f\n", median(encodeMs));
    std::printf("full_decode_ms %.2f\n", median(fullDecodeMs));
    std::printf("file_bytes %lld\n", static_cast<long long>(QFileInfo(path).size()));
    AppPreferences::resetForTesting();
    return 0;
}
