#include "platform/linux/qt_clipboard.h"

namespace vexa::platform::linux_backend {

qint64 QtClipboard::sequenceNumber() const { return 0; }

std::optional<ClipboardContent> QtClipboard::read() { return std::nullopt; }

std::optional<ClipboardImage> QtClipboard::readImage() { return std::nullopt; }

bool QtClipboard::writeHtmlAndText(const QByteArray&, const QString&) { return false; }

bool QtClipboard::writeText(const QString&) { return false; }

}  // namespace vexa::platform::linux_backend
