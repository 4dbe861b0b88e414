#pragma once

#include "platform/clipboard.h"

#include <QObject>
#include <QPointer>

#include <atomic>

namespace vexa::platform::linux_backend {

// The desktop's clipboard through Qt (the X11 CLIPBOARD selection under xcb).
//
// Other programs on Linux exchange HTML as plain "text/html": the "HTML Format"
// document is written as its HTML part, and plain HTML read from another program is
// given a header whose fragment is the part between the comment markers, or the
// body's content. Images are read as "image/png" when offered, as a bitmap block when
// only "image/bmp" is, and as PNG made from any other image format.
//
// QClipboard lives on the GUI thread: a call from another thread (the browser worker)
// is carried out there and waits for it. The sequence number counts the clipboard's
// change notices, ours and other programs'.
class QtClipboard final : public Clipboard {
public:
    QtClipboard();
    ~QtClipboard() override;
    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    qint64 sequenceNumber() const override;
    std::optional<ClipboardContent> read() override;
    std::optional<ClipboardImage> readImage() override;
    bool writeHtmlAndText(const QByteArray& htmlDocument, const QString& text) override;
    bool writeText(const QString& text) override;

private:
    // Starts counting change notices once a GUI application exists; GUI thread only.
    bool watch();

    QPointer<QObject> m_watcher;  // GUI thread only
    std::atomic<bool> m_watching{false};
    mutable std::atomic<qint64> m_sequence{1};
};

}  // namespace vexa::platform::linux_backend
