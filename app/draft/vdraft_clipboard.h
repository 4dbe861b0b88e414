#pragma once

#include "app/kit/app_desktop.h"
#include "engine/method_channel.h"
#include "platform/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>

namespace vexa::app {

// What a successful clipboard read found; either part may be empty.
struct VDraftClipboardContent {
    QString html;  // the HTML fragment on the clipboard
    QString text;  // the Unicode text on the clipboard

    bool operator==(const VDraftClipboardContent&) const = default;
};

// The draft editor's native clipboard: HTML and Unicode text read and written together
// through the runner (window channel, `readVDraftClipboard` / `writeVDraftClipboard`), and
// the two text tests that send pasted content to the table editor. Holds no state between
// calls; the channel and the clock must outlive every call.
class VDraftClipboard {
public:
    // Another program may hold the clipboard for a moment: each call is tried this often,
    // with this pause after every unsuccessful try.
    static constexpr int kAttempts = 3;
    static constexpr std::chrono::milliseconds kRetryDelay{30};
    static inline const QString kBusyMessage = QStringLiteral("Clipboard is busy. Please try Paste again.");

    // A null channel behaves as a runner without a handler.
    explicit VDraftClipboard(engine::MethodChannel* channel = AppDesktop::window(),
                             platform::Clock& clock = platform::SystemClock::instance());

    // The clipboard's HTML and text. Throws StateError(kBusyMessage) when the runner could not
    // open the clipboard on any try, and ServiceError when the call itself fails (no handler,
    // an error reply, a reply that is not a map); such failures are not retried.
    QCoro::Task<VDraftClipboardContent> read() const;

    // Replaces the clipboard with both formats. False when the runner refused on every try
    // (busy, or content above its size limits). Throws ServiceError as `read` does.
    QCoro::Task<bool> write(QString html, QString text) const;

    // The failure of `read` or `write` as the editor's notices show it: a busy clipboard reads
    // "Bad state: Clipboard is busy. Please try Paste again.".
    static QString failureText(const std::exception& error);

    // Whether pasted content holds a table: an HTML table element, or a Markdown separator row
    // (such as "|---|" or "| :---: |") at the start of a line of the text.
    static bool containsTable(const QString& html, const QString& text);

    // The text as HTML: Markdown pipe tables (a row with "|" over a separator row) become
    // <table> elements with a header row, every other line a paragraph <p>line<br></p>.
    static QString markdownHtml(const QString& text);

private:
    engine::MethodChannel* m_channel;
    platform::Clock* m_clock;
};

}  // namespace vexa::app
