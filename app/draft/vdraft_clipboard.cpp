#include "app/draft/vdraft_clipboard.h"

#include "app/draft/vdraft_html_export.h"
#include "app/kit/channel_reply.h"
#include "app/kit/service_error.h"

#include <QRegularExpression>
#include <QStringList>

namespace vexa::app {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodChannel;
using engine::MethodReply;

namespace {

const QString kReadMethod = QStringLiteral("readVDraftClipboard");
const QString kWriteMethod = QStringLiteral("writeVDraftClipboard");
const QString kSuccess = QStringLiteral("success");

// White space as the editor's text rules have always read it (the script-language `\s`):
// ASCII blanks and line breaks plus the Unicode spaces, the line and paragraph separators and
// the byte-order mark, which pages copied from the web bring along.
bool isSpace(QChar c) {
    static constexpr char16_t kSpaces[] = u"\t\n\v\f\r \u00A0\u1680\u2028\u2029\u202F\u205F\u3000\uFEFF";
    return (c.unicode() >= 0x2000 && c.unicode() <= 0x200A) || QStringView(kSpaces).contains(c);
}
bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029'; }

// Whether a separator row begins at `at`, the first character after the blanks that open a
// line: an optional pipe, blanks, an optional colon, at least three hyphens, an optional
// colon, blanks, a pipe. Every step has one way to go, so one scan decides.
bool separatorRowAt(QStringView text, qsizetype at) {
    const qsizetype n = text.size();
    const auto skipSpaces = [&] {
        while (at < n && isSpace(text[at]))
            ++at;
    };
    if (at < n && text[at] == u'|') {
        ++at;
        skipSpaces();
    }
    if (at < n && text[at] == u':')
        ++at;
    const qsizetype hyphens = at;
    while (at < n && text[at] == u'-')
        ++at;
    if (at - hyphens < 3)
        return false;
    if (at < n && text[at] == u':')
        ++at;
    skipSpaces();
    return at < n && text[at] == u'|';
}

QString trimmed(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isSpace(text[from]))
        ++from;
    while (to > from && isSpace(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// The cells of a table line: trimmed, one leading and one trailing pipe dropped, split at
// every pipe (an escaped "\|" too), each cell trimmed.
QStringList cellsOf(const QString& line) {
    QString inner = trimmed(line);
    if (inner.startsWith(QLatin1Char('|')))
        inner.remove(0, 1);
    if (inner.endsWith(QLatin1Char('|')))
        inner.chop(1);
    QStringList cells = inner.split(QLatin1Char('|'));
    for (QString& cell : cells)
        cell = trimmed(cell);
    return cells;
}

// An optional colon, at least three hyphens, an optional colon.
bool isSeparatorCell(QStringView cell) {
    if (cell.startsWith(QLatin1Char(':')))
        cell = cell.mid(1);
    if (cell.endsWith(QLatin1Char(':')))
        cell.chop(1);
    return cell.size() >= 3 && std::all_of(cell.begin(), cell.end(), [](QChar c) { return c == u'-'; });
}

bool isSeparatorLine(const QString& line) {
    const QStringList cells = cellsOf(line);
    return std::all_of(cells.begin(), cells.end(), [](const QString& c) { return isSeparatorCell(c); });
}

void appendRow(QString& html, const QString& line, const QString& cellTag) {
    html += QStringLiteral("<tr>");
    for (const QString& cell : cellsOf(line))
        html += QLatin1Char('<') + cellTag + QLatin1Char('>') + VDraftHtmlExport::escape(cell) +
                QStringLiteral("</") + cellTag + QLatin1Char('>');
    html += QStringLiteral("</tr>");
}

QString textOf(const RunnerReply& reply, const QString& key) {
    const EncodableValue* value = reply.value(key);
    const QString* text = value ? value->asString() : nullptr;
    return text ? *text : QString();
}

// The call itself failed: that is no busy clipboard, so it goes to the caller at once.
void throwIfCallFailed(const RunnerReply& reply) {
    if (reply.kind() == RunnerReply::Kind::MissingHandler || reply.kind() == RunnerReply::Kind::Failure)
        throw ServiceError(reply.failureText());
}

}  // namespace

VDraftClipboard::VDraftClipboard(MethodChannel* channel, platform::Clock& clock)
    : m_channel(channel), m_clock(&clock) {}

QCoro::Task<VDraftClipboardContent> VDraftClipboard::read() const {
    // Copied so that the tries do not depend on this object once the first call is out.
    MethodChannel* const channel = m_channel;
    platform::Clock* const clock = m_clock;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QCoro::Task<MethodReply> pending = callRunner(channel, kReadMethod);
        const MethodReply reply = co_await pending;
        const RunnerReply read(reply, kReadMethod, engine::kWindowChannel);
        throwIfCallFailed(read);
        if (read.isTrue(kSuccess))
            co_return VDraftClipboardContent{textOf(read, QStringLiteral("html")),
                                             textOf(read, QStringLiteral("text"))};
        QCoro::Task<> pause = clock->delay(kRetryDelay);
        co_await pause;
    }
    throw StateError(kBusyMessage);
}

QCoro::Task<bool> VDraftClipboard::write(QString html, QString text) const {
    MethodChannel* const channel = m_channel;
    platform::Clock* const clock = m_clock;
    const EncodableMap arguments{{QStringLiteral("html"), EncodableValue(html)},
                                 {QStringLiteral("text"), EncodableValue(text)}};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QCoro::Task<MethodReply> pending = callRunner(channel, kWriteMethod, EncodableValue(arguments));
        const MethodReply reply = co_await pending;
        const RunnerReply written(reply, kWriteMethod, engine::kWindowChannel);
        throwIfCallFailed(written);
        if (written.isTrue(kSuccess))
            co_return true;
        QCoro::Task<> pause = clock->delay(kRetryDelay);
        co_await pause;
    }
    co_return false;
}

QString VDraftClipboard::failureText(const std::exception& error) {
    if (const auto* state = dynamic_cast<const StateError*>(&error))
        return QStringLiteral("Bad state: ") + state->message();
    return serviceErrorText(error);
}

bool VDraftClipboard::containsTable(const QString& html, const QString& text) {
    // The word boundary is the ASCII one, so "<tables" is no table but "<table>" and
    // "<TABLE class=…" are.
    static const QRegularExpression tableTag(QStringLiteral("<table\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (html.contains(tableTag))
        return true;
    // A row may start on any line, after blanks, and its blanks may run on across line breaks.
    // Scanned by hand: as a backtracking pattern this takes minutes on a large paste of blank
    // lines, since every line start retries the whole run of blanks after it.
    bool lineStarts = true;  // a line starts within the blanks before `i`, or at `i`
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isSpace(c)) {
            lineStarts = lineStarts || isLineBreak(c);
            continue;
        }
        if (lineStarts && separatorRowAt(text, i))
            return true;
        lineStarts = false;
    }
    return false;
}

QString VDraftClipboard::markdownHtml(const QString& text) {
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalized.split(QLatin1Char('\n'));
    const auto hasPipe = [](const QString& line) { return line.contains(QLatin1Char('|')); };

    QString html;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString& line = lines[i];
        if (i + 1 < lines.size() && hasPipe(line) && isSeparatorLine(lines[i + 1])) {
            html += QStringLiteral("<table>");
            appendRow(html, line, QStringLiteral("th"));
            i += 2;
            while (i < lines.size() && hasPipe(lines[i]))
                appendRow(html, lines[i++], QStringLiteral("td"));
            html += QStringLiteral("</table>");
            continue;
        }
        html += QStringLiteral("<p>") + VDraftHtmlExport::escape(line) + QStringLiteral("<br></p>");
        ++i;
    }
    return html;
}

}  // namespace vexa::app
