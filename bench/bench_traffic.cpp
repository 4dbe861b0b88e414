// Appends one Chat Center send (one record per recipient, all in one rewrite, as the Chat
// Center writes them) to a period workbook that already holds many automated traffic rows, and
// for comparison the same records one append each. Every rewrite takes the lock, opens the
// workbook without reading its cells (the large "Traffic" part stays deflated), scans the
// "Traffic" columns the Summary is rebuilt from as that part is inflated, adds the new rows to the
// stored "Dispatch Traffic" sheet, encodes and replaces the whole workbook. Prints "name value"
// lines for bench/run.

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

TrafficTestObservation observation(int i, const QDateTime& base) {
    const QDateTime wake = base.addSecs(i * 20);
    TrafficTestObservation o;
    o.runId = QStringLiteral("9f0c3a8e-6d0b-4b8e-9a53-5d4c2b1a0f%1").arg(i % 100, 2, 10, QLatin1Char('0'));
    o.cycleId = QStringLiteral("c-%1").arg(i / 17);
    o.scheduledTime = wake;
    o.cycleStart = wake;
    o.provider = QString::fromLatin1(kProviders[i % 7]);
    o.company = o.provider + QStringLiteral(" Inc.");
    o.wakeRequested = wake;
    o.aiFound = wake.addMSecs(300 + i % 97);
    o.foregroundConfirmed = wake.addMSecs(301 + i % 97);
    o.composerReady = wake.addMSecs(900 + i % 311);
    o.wakeCondition = QStringLiteral("Ready");
    o.test1Dispatch = wake.addMSecs(1000);
    o.test1ResponseStart = wake.addMSecs(2400 + i % 700);
    o.test1ResponseComplete = wake.addMSecs(6100 + i % 900);
    o.test1Result = QStringLiteral("Response state verified");
    o.test2Dispatch = wake.addMSecs(7000);
    o.test2ResponseStart = wake.addMSecs(8200 + i % 500);
    o.test2ResponseComplete = wake.addMSecs(11000 + i % 1300);
    o.test2Result = QStringLiteral("Response state verified");
    o.outcome = i % 9 == 0 ? QStringLiteral("Incomplete") : QStringLiteral("Completed");
    o.computerId = QStringLiteral("corvanta-pc");
    return o;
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

    const QDateTime base = clock.now().addDays(-1);
    QList<TrafficTestObservation> existing;
    existing.reserve(rows);
    for (int i = 0; i < rows; ++i)
        existing.append(observation(i, base));
    const QString path = repository.appendObservations(existing);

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
        repository.appendRecords(records);
        sendMs.append(send.nsecsElapsed() / 1e6);
        sendCpuMs.append(cpuMs() - cpu);

        send.restart();
        cpu = cpuMs();
        for (const TrafficRecord& record : records) {
            QElapsedTimer one;
            one.start();
            repository.append(record);
            appendMs.append(one.nsecsElapsed() / 1e6);
        }
        oneByOneMs.append(send.nsecsElapsed() / 1e6);
        oneByOneCpuMs.append(cpuMs() - cpu);
    }
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    // Where one append's time goes: opening the file (its small parts, no cells), scanning the
    // three "Traffic" columns the Summary needs, encoding the changed workbook; beside it, a full
    // decode as every append made before.
    QList<double> openMs, scanMs, encodeMs, fullDecodeMs;
    const QByteArray bytes = readFileBytes(path);
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer step;
        step.start();
        vexa::office::Workbook workbook =
            vexa::office::Workbook::fromBytes(bytes, vexa::office::Workbook::CellReading::OnDemand);
        openMs.append(step.nsecsElapsed() / 1e6);
        step.restart();
        const qsizetype read = workbook.sheet(QStringLiteral("Traffic"))->columns({4, 11, 25}).rows.size();
        scanMs.append(step.nsecsElapsed() / 1e6);
        workbook.sheet(QStringLiteral("Dispatch Traffic"))->appendRow({vexa::office::CellValue::text("x")});
        TrafficRepository::refreshSummary(workbook);
        step.restart();
        const QByteArray encoded = workbook.encode();
        encodeMs.append(step.nsecsElapsed() / 1e6);
        step.restart();
        const vexa::office::Workbook whole = vexa::office::Workbook::fromBytes(bytes);
        fullDecodeMs.append(step.nsecsElapsed() / 1e6);
        if (read != rows + 1 || encoded.isEmpty() || whole.sheetCount() != 7)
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
    std::printf("summary_scan_ms %.2f\n", median(scanMs));
    std::printf("encode_ms %.2f\n", median(encodeMs));
    std::printf("full_decode_ms %.2f\n", median(fullDecodeMs));
    std::printf("file_bytes %lld\n", static_cast<long long>(QFileInfo(path).size()));
    AppPreferences::resetForTesting();
    return 0;
}
