// The traffic workbook's readers on whatever is left in the period's workbook: the recent
// observations and the response-time export read or fail with FileSystemError, and adding
// an observation (which reads the rows to rebuild the summary) keeps or replaces the file.

#include "app/kit/service_error.h"
#include "app/providers/traffic/traffic_repository.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "tests/support/traffic_calls.h"

#include <QFileInfo>

using vexa::app::TrafficRepository;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vexa::platform::ManualClock clock;
    static const QString path = [] {
        vexa::fuzz::prepareProject();
        return TrafficRepository(clock, nullptr).file();
    }();
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));

    TrafficRepository repository(clock, nullptr);
    try {
        (void)repository.readRecentObservations();
    } catch (const vexa::app::ServiceError&) {
    }
    try {
        (void)repository.exportResponseCpuWorkbook();
    } catch (const vexa::app::ServiceError&) {
    }
    vexa::app::TrafficTestObservation observation;
    observation.runId = QStringLiteral("run");
    observation.cycleId = QStringLiteral("cycle");
    observation.scheduledTime = clock.now();
    observation.cycleStart = clock.now();
    observation.provider = QStringLiteral("ChatGPT");
    observation.wakeRequested = clock.now();
    observation.aiFound = clock.now().addMSecs(1500);
    observation.test1Dispatch = clock.now().addSecs(2);
    observation.test1ResponseStart = clock.now().addSecs(3);
    observation.test1ResponseComplete = clock.now().addSecs(9);
    observation.outcome = QStringLiteral("OK");
    try {
        (void)traffic_calls::appendObservation(repository, observation);
        (void)repository.readRecentObservations();
    } catch (const vexa::app::ServiceError&) {
    }
    vexa::fuzz::keepOnly(QFileInfo(path).path(), {QFileInfo(path).fileName()});
    return 0;
}
