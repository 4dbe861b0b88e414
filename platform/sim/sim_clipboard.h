#pragma once

#include "platform/clipboard.h"

namespace vexa::platform::sim {

// A clipboard in memory. Every change, ours or another program's, moves the
// sequence number on.
class SimClipboard final : public Clipboard {
public:
    // While locked, another program holds the clipboard open: reads and writes fail
    // and a paste into a page brings nothing.
    void setLocked(bool locked) { m_locked = locked; }
    // Another program puts an image on the clipboard (replacing everything else).
    void putImage(const ClipboardImage& image);

    QString text() const { return m_text; }
    QByteArray htmlDocument() const { return m_html; }
    // What Ctrl+V in a page receives.
    QString pasteText() const { return m_locked ? QString() : m_text; }

    qint64 sequenceNumber() const override { return m_sequence; }
    std::optional<ClipboardContent> read() override;
    std::optional<ClipboardImage> readImage() override;
    bool writeHtmlAndText(const QByteArray& htmlDocument, const QString& text) override;
    bool writeText(const QString& text) override;

private:
    QString m_text;
    QByteArray m_html;
    std::optional<ClipboardImage> m_image;
    qint64 m_sequence = 1;
    bool m_locked = false;
};

}  // namespace vexa::platform::sim
