// The Bridge workbook's Answers sheet on whatever a user, Excel or another program left in
// Bridge.xlsx: reading the answers gives answers, none, or a ServiceError; an answer saved reads
// back, unless the Answers sheet cannot be read, when the workbook is left as it is; and a turn is
// recorded whatever that sheet holds.

#include "app/kit/service_error.h"
#include "app/workspace/excel_repository.h"
#include "fuzz/fuzz_support.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/shared_file.h"
#include "tests/support/bridge_calls.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

using vexa::app::ConversationTurn;
using vexa::app::ExcelRepository;
using vexa::app::TurnAnswer;
using vexa::office::Workbook;

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Whether the workbook holds an Answers sheet that cannot be read (or cannot be opened at all).
bool answersUnreadable(const QString& path) {
    try {
        const Workbook workbook = Workbook::openFile(path, Workbook::CellReading::OnDemand);
        if (const vexa::office::Sheet* sheet = workbook.sheet(ExcelRepository::kAnswersSheetName))
            (void)sheet->rows();
        return false;
    } catch (const vexa::office::WorkbookError&) {
        return true;
    }
}

}  // namespace

using vexa::fuzz::contentOf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vexa::platform::ManualClock clock;
    static const QString path = vexa::fuzz::prepareBridgeWorkbook(clock);
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));
    (void)vexa::platform::takeSharedFileNotices();

    ExcelRepository repository(clock);
    try {
        (void)ExcelRepository::readAnswersFrom(path);
        (void)ExcelRepository::withKeptAnswers(
            path,
            {ConversationTurn(QStringLiteral("p"), QStringLiteral("AI"), QString(), {.threadNumber = 1})});
        const TurnAnswer answer{.threadNumber = 7,
                                .savedAt = clock.now(),
                                .tag = QStringLiteral("t"),
                                .provider = QStringLiteral("Fuzz AI"),
                                .text = QStringLiteral("an answer"),
                                .readAt = clock.now()};
        const bool unreadable = answersUnreadable(path);
        const QByteArray before = contentOf(path);
        bridge_calls::saveAnswer(repository, answer);
        if (unreadable && contentOf(path) != before)
            fault("a workbook whose Answers sheet cannot be read was changed by an answer");
        bool kept = false;
        for (const TurnAnswer& read : bridge_calls::readAnswers(repository, answer.threadNumber))
            kept = kept || (read.provider == answer.provider && read.text == answer.text);
        if (!unreadable && !kept)
            fault("a saved answer did not read back");
        const qint64 number = repository.view()->nextThreadNumber();
        bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                                  {ConversationTurn(QStringLiteral("sent"), QStringLiteral("AI"), QString(),
                                                    {.threadNumber = number})});
        const std::optional<vexa::app::SavedTurn> sent = repository.view()->findByThreadNumber(number);
        if (!sent || sent->prompt != QStringLiteral("sent"))
            fault("a turn was not recorded");
    } catch (const vexa::app::ServiceError&) {
    }
    vexa::fuzz::keepOnly(QFileInfo(path).absolutePath(), {ExcelRepository::kFileName});
    return 0;
}
