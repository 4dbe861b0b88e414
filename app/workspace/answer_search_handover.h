#pragma once

#include "app/workspace/turn_answer.h"
#include "platform/shared_file.h"

#include <QList>

namespace vexa::app::answer_search_sources {

// What this process just kept in a workbook, handed to the index so that it need not read the whole
// workbook again: the file's stamp before and after the write, both taken under the workbook's lock.
// The index takes it only when it was current with the file before the write; otherwise the stamps
// send it to read the file as ever. The last few are held until an update takes them.
// It holds the answer as the Bridge keeps it, not as the index shapes it: the Bridge hands over
// without knowing the search, which reads the Bridge's workbooks.
struct KeptAnswer {
    QString path;
    std::optional<platform::FileStamp> before;
    std::optional<platform::FileStamp> after;
    TurnAnswer answer;
    // The turn's time, for an answer with no time of its own.
    QDateTime turnTime;
};
inline constexpr int kMaxKeptAnswers = 256;
void handOver(KeptAnswer kept);
QList<KeptAnswer> takeHandedOver();

}  // namespace vexa::app::answer_search_sources
