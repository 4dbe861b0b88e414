#pragma once

#include "app/kit/service_error.h"
#include "platform/shared_file.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace vexa::app {

// Runs `work` holding `file`'s lock, for a record that spans files beside it (each replaced in one
// rename by the work itself) and gives its result. A lock that cannot be had is thrown as a
// FileSystemError in the shared file's words, with the work not run; what the work throws passes
// through.
template <typename Work>
auto withSharedLock(platform::SharedFile& file, Work work, int waitMs = platform::kSharedFileLockWaitMs)
    -> decltype(work()) {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        if (const platform::SharedFileResult locked = file.withLock(work, waitMs); !locked.ok())
            throw FileSystemError(locked.message);
    } else {
        std::optional<Result> result;
        if (const platform::SharedFileResult locked = file.withLock([&] { result = work(); }, waitMs);
            !locked.ok())
            throw FileSystemError(locked.message);
        return std::move(*result);
    }
}

}  // namespace vexa::app
