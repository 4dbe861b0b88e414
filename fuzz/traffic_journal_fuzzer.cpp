// The traffic event journal as a crash or a user may leave it (torn lines, no line end, any
// bytes): an event is appended on a line of its own after the content as it was, which is
// never rewritten.

#include "app/kit/service_error.h"
#include "app/providers/traffic/traffic_repository.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "tests/support/traffic_calls.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

using vexa::app::TrafficRepository;

using vexa::fuzz::contentOf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vexa::platform::ManualClock clock;
    static const QString path = [] {
        vexa::fuzz::prepareProject();
        return TrafficRepository(clock, nullptr).eventJournal();
    }();
    const QByteArray input = vexa::fuzz::bytes(data, size);
    vexa::fuzz::writeInput(path, input);

    vexa::app::TrafficEvent event;
    event.at = clock.now();
    event.runId = QStringLiteral("run");
    event.provider = QStringLiteral("Claude, \"Pro\"");
    event.stage = QStringLiteral("Wake");
    event.result = QStringLiteral("OK");
    event.detail = QString::fromUtf8(input.left(64));
    try {
        traffic_calls::appendEvent(TrafficRepository(clock, nullptr), event);
    } catch (const vexa::app::ServiceError&) {
        return 0;
    }
    const QByteArray after = contentOf(path);
    const QByteArray line = TrafficRepository::journalLine(event).toUtf8() + "\r\n";
    const QByteArray before = input.isEmpty() ? after.left(after.indexOf('\n') + 1) : input;
    const QByteArray lineEnd = before.endsWith('\n') ? QByteArray() : QByteArray("\r\n");
    if (after != before + lineEnd + line) {
        std::fprintf(stderr, "the journal lost what it held or the event\n");
        std::abort();
    }
    return 0;
}
