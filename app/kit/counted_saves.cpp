#include "app/kit/counted_saves.h"

#include "office/regular_file.h"

namespace vexa::app {

void tellWorkbookSave(const QString& file, const std::optional<QString>& message) {
    platform::tellSharedFileResult(
        platform::SharedFile(file, office::kMaxPackageSize),
        message ? platform::SharedFileResult{platform::SharedFileResult::Status::WriteFailed, *message, {}}
                : platform::SharedFileResult{});
}

}  // namespace vexa::app
