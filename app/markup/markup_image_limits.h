#pragma once

// The editor's limits on the images it reads and makes, and a new image that fails loudly:
// shared by the editor's state and the merge, which sit beside each other.

#include <QColor>
#include <QImage>
#include <QSize>

namespace vexa::app {

// The largest image accepted, on a side and decoded (an 8K screenshot fits).
inline constexpr int kMarkupMaxImageSide = 16384;
inline constexpr qint64 kMarkupMaxDecodedBytes = qint64(512) * 1024 * 1024;

// A new image of `size` filled with `fill`; throws, naming the size, when it cannot be
// allocated, rather than leaving an empty file.
QImage allocatedMarkupImage(QSize size, const QColor& fill);

}  // namespace vexa::app
