#pragma once

#include "app/workspace/answer_search_sources.h"
#include "platform/shared_file.h"

namespace vexa::app::answer_search_sources {

// What this process just kept in a workbook, handed to the index so that it need not read the whole
// workbook again: the file's stamp before and after the write, both taken under the workbook's lock.
// The index takes it only when it was current with the file before the write; otherwise the stamps
// send it to read the file as ever. The last few are held until an update takes them.
struct KeptDocument {
    QString path;
    std::optional<platform::FileStamp> before;
    std::optional<platform::FileStamp> after;
    SearchDocument document;
};
inline constexpr int kMaxKeptDocuments = 256;
void handOver(KeptDocument kept);
QList<KeptDocument> takeHandedOver();

}  // namespace vexa::app::answer_search_sources
