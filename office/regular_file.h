#pragma once

#include "platform/shared_file.h"

namespace vexa::office {

// Everything a package may unpack to, and so the most any reader takes from one user's file.
// Real workbooks and documents stay far below; a tiny file can claim far more.
inline constexpr qint64 kMaxPackageSize = qint64(512) << 20;

using platform::FileContent;

inline FileContent readRegularFile(const QString& path, qint64 maxSize = kMaxPackageSize) {
    return platform::readRegularFile(path, maxSize);
}

}  // namespace vexa::office
