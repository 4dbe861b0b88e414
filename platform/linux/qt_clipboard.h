#pragma once

#include "platform/clipboard.h"

namespace vexa::platform::linux_backend {

// The clipboard through Qt. Not wired up yet: reads find nothing, writes are
// refused and the sequence number stays 0.
class QtClipboard final : public Clipboard {
public:
    qint64 sequenceNumber() const override;
    std::optional<ClipboardContent> read() override;
    std::optional<ClipboardImage> readImage() override;
    bool writeHtmlAndText(const QByteArray& htmlDocument, const QString& text) override;
    bool writeText(const QString& text) override;
};

}  // namespace vexa::platform::linux_backend
