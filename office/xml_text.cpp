#include "office/xml_text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace vexa::office::detail {

namespace {

// Deeper nesting than any package part has; bounds the stack on hostile input.
constexpr size_t kMaxDepth = 512;

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

QByteArrayView localPart(QByteArrayView name) {
    const void* colon = memchr(name.data(), ':', size_t(name.size()));
    return colon ? name.sliced(static_cast<const char*>(colon) - name.data() + 1) : name;
}

qsizetype find(const char* data, qsizetype size, qsizetype from, const char* needle, qsizetype needleSize) {
    if (from >= size)
        return -1;
    const void* hit = memmem(data + from, size_t(size - from), needle, size_t(needleSize));
    return hit ? static_cast<const char*>(hit) - data : -1;
}

void appendUtf8(QByteArray& out, char32_t cp) {
    char buf[4];
    int n = 0;
    if (cp < 0x80) {
        buf[n++] = char(cp);
    } else if (cp < 0x800) {
        buf[n++] = char(0xC0 | (cp >> 6));
        buf[n++] = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        buf[n++] = char(0xE0 | (cp >> 12));
        buf[n++] = char(0x80 | ((cp >> 6) & 0x3F));
        buf[n++] = char(0x80 | (cp & 0x3F));
    } else {
        buf[n++] = char(0xF0 | (cp >> 18));
        buf[n++] = char(0x80 | ((cp >> 12) & 0x3F));
        buf[n++] = char(0x80 | ((cp >> 6) & 0x3F));
        buf[n++] = char(0x80 | (cp & 0x3F));
    }
    out.append(buf, n);
}

// Resolves the reference starting at raw[i] == '&'; returns the number of bytes consumed, 0 when
// it is not a reference we know (the '&' is then kept as written).
qsizetype appendReference(QByteArray& out, QByteArrayView raw, qsizetype i) {
    const qsizetype limit = std::min(raw.size(), i + 12);
    qsizetype semi = -1;
    for (qsizetype k = i + 1; k < limit; ++k) {
        if (raw[k] == ';') {
            semi = k;
            break;
        }
    }
    if (semi < 0)
        return 0;
    const QByteArrayView name = raw.sliced(i + 1, semi - i - 1);
    char32_t cp = 0;
    if (name == "lt")
        cp = '<';
    else if (name == "gt")
        cp = '>';
    else if (name == "amp")
        cp = '&';
    else if (name == "quot")
        cp = '"';
    else if (name == "apos")
        cp = '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const QByteArrayView digits = name.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return 0;
        quint32 value = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        if (ec != std::errc() || end != digits.data() + digits.size())
            return 0;
        const bool valid = value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        cp = valid ? char32_t(value) : char32_t(0xFFFD);
    } else {
        return 0;
    }
    appendUtf8(out, cp);
    return semi - i + 1;
}

// Value of "_xHHHH_" at s[i], or -1.
inline int ooxmlEscapeAt(const char16_t* s, qsizetype n, qsizetype i) {
    if (i + 7 > n || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
        return -1;
    int value = 0;
    for (int k = 2; k < 6; ++k) {
        const int h = hexDigitValue(s[i + k]);
        if (h < 0)
            return -1;
        value = value * 16 + h;
    }
    return value;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Cell text is mostly printable ASCII other than & < > and _, which goes out as it is, a byte for
// each unit: the length of such a run at `s` (of `n` units), written to `out` eight units at a
// time. `out` must have room for n bytes. Without SSE2, the caller's loop takes every unit.
qsizetype plainAsciiRun(const char16_t* s, qsizetype n, char* out) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i belowPrintable = _mm_set1_epi16(0x1F), aboveAscii = _mm_set1_epi16(0x80);
    const __m128i amp = _mm_set1_epi16('&'), lt = _mm_set1_epi16('<'), gt = _mm_set1_epi16('>'),
                  underscore = _mm_set1_epi16('_');
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Signed compares: units from 0x8000 up count as negative, below printable.
        const __m128i ascii =
            _mm_and_si128(_mm_cmpgt_epi16(units, belowPrintable), _mm_cmplt_epi16(units, aboveAscii));
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, amp), _mm_cmpeq_epi16(units, lt)),
                         _mm_or_si128(_mm_cmpeq_epi16(units, gt), _mm_cmpeq_epi16(units, underscore)));
        const int plain = _mm_movemask_epi8(_mm_andnot_si128(special, ascii));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
        if (plain != 0xFFFF)
            return i + std::countr_one(unsigned(plain)) / 2;
    }
#else
    Q_UNUSED(s);
    Q_UNUSED(n);
    Q_UNUSED(out);
#endif
    return i;
}

}  // namespace

XmlScanner::XmlScanner(QByteArrayView document) : m_data(document.data()), m_size(document.size()) {
    m_attributes.reserve(8);
    m_stack.reserve(16);
}

XmlScanner::XmlScanner(QByteArrayView fragment, const std::vector<QByteArrayView>& openElements)
    : XmlScanner(fragment) {
    m_stack = openElements;
    m_sawRoot = !openElements.empty();
}

XmlScanner::XmlScanner(QByteArrayView document, qsizetype begin, qsizetype end,
                       const std::vector<QByteArrayView>& openElements)
    : XmlScanner(document.first(end), openElements) {
    m_pos = begin;
    m_tokenBegin = m_tokenEnd = begin;
}

QByteArrayView XmlScanner::prefix() const {
    const qsizetype colon = m_name.indexOf(':');
    return colon < 0 ? QByteArrayView("") : m_name.first(colon);
}

const XmlAttribute* XmlScanner::attribute(QByteArrayView localName) const {
    for (const XmlAttribute& a : m_attributes) {
        if (sameName(a.localName(), localName))
            return &a;
    }
    return nullptr;
}

QByteArrayView XmlScanner::attributeValue(QByteArrayView localName) const {
    const XmlAttribute* a = attribute(localName);
    return a ? a->value : QByteArrayView();
}

XmlScanner::Token XmlScanner::fail() {
    m_token = Invalid;
    m_failed = true;
    m_pos = m_size;
    m_stack.clear();
    m_pendingEnd = false;
    m_sawRoot = false;
    return m_token;
}

XmlScanner::Token XmlScanner::next() {
    if (m_failed)
        return Invalid;
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_selfClosing = false;
        m_attributes.clear();
        m_tokenBegin = m_tokenEnd;
        return m_token = EndElement;
    }
    m_selfClosing = false;
    for (;;) {
        if (m_pos >= m_size) {
            m_tokenBegin = m_tokenEnd = m_size;
            if (!m_stack.empty() || !m_sawRoot) {
                return fail();
            }
            return m_token = EndOfDocument;
        }
        const char* p = m_data + m_pos;
        const qsizetype remaining = m_size - m_pos;
        if (*p != '<') {
            const void* lt = memchr(p, '<', size_t(remaining));
            const qsizetype end = lt ? static_cast<const char*>(lt) - m_data : m_size;
            m_tokenBegin = m_pos;
            m_tokenEnd = end;
            m_pos = end;
            if (m_stack.empty())
                continue;  // whitespace or a byte-order mark around the root element
            m_text = QByteArrayView(p, end - m_tokenBegin);
            m_cdata = false;
            return m_token = Text;
        }
        if (remaining >= 2 && p[1] == '/') {
            qsizetype i = m_pos + 2;
            const qsizetype nameBegin = i;
            while (i < m_size && !isSpace(m_data[i]) && m_data[i] != '>')
                ++i;
            const QByteArrayView name(m_data + nameBegin, i - nameBegin);
            while (i < m_size && isSpace(m_data[i]))
                ++i;
            if (i >= m_size || m_data[i] != '>' || m_stack.empty() || !sameName(m_stack.back(), name)) {
                return fail();
            }
            m_stack.pop_back();
            m_name = name;
            m_localName = localPart(name);
            m_attributes.clear();
            m_tokenBegin = m_pos;
            m_tokenEnd = m_pos = i + 1;
            return m_token = EndElement;
        }
        if (remaining >= 9 && memcmp(p, "<![CDATA[", 9) == 0) {
            const qsizetype close = find(m_data, m_size, m_pos + 9, "]]>", 3);
            if (close < 0 || m_stack.empty()) {
                return fail();
            }
            m_text = QByteArrayView(m_data + m_pos + 9, close - m_pos - 9);
            m_cdata = true;
            m_tokenBegin = m_pos;
            m_tokenEnd = m_pos = close + 3;
            return m_token = Text;
        }
        if (remaining >= 4 && memcmp(p, "<!--", 4) == 0) {
            const qsizetype close = find(m_data, m_size, m_pos + 4, "-->", 3);
            if (close < 0) {
                return fail();
            }
            m_pos = close + 3;
            continue;
        }
        if (remaining >= 2 && p[1] == '?') {
            const qsizetype close = find(m_data, m_size, m_pos + 2, "?>", 2);
            if (close < 0) {
                return fail();
            }
            m_pos = close + 2;
            continue;
        }
        if (remaining >= 2 && p[1] == '!') {
            if (!skipMarkupDeclaration()) {
                return fail();
            }
            continue;
        }
        return scanStartTag();
    }
}

bool XmlScanner::skipMarkupDeclaration() {
    // <!DOCTYPE ...> with an optional [internal subset]; quoted strings may hold brackets.
    int bracketDepth = 0;
    for (qsizetype i = m_pos + 2; i < m_size; ++i) {
        const char c = m_data[i];
        if (c == '"' || c == '\'') {
            const void* q = memchr(m_data + i + 1, c, size_t(m_size - i - 1));
            if (!q)
                return false;
            i = static_cast<const char*>(q) - m_data;
        } else if (c == '[') {
            ++bracketDepth;
        } else if (c == ']') {
            --bracketDepth;
        } else if (c == '>' && bracketDepth <= 0) {
            m_pos = i + 1;
            return true;
        }
    }
    return false;
}

XmlScanner::Token XmlScanner::scanStartTag() {
    qsizetype i = m_pos + 1;
    const qsizetype nameBegin = i;
    while (i < m_size) {
        const char c = m_data[i];
        if (isSpace(c) || c == '>' || c == '/')
            break;
        if (c == '<' || c == '=' || c == '"' || c == '\'') {
            return fail();
        }
        ++i;
    }
    if (i == nameBegin || (m_stack.empty() && m_sawRoot) || m_stack.size() >= kMaxDepth) {
        return fail();
    }
    m_name = QByteArrayView(m_data + nameBegin, i - nameBegin);
    m_localName = localPart(m_name);
    m_attributes.clear();
    bool selfClosing = false;
    for (;;) {
        const qsizetype spaceBegin = i;
        while (i < m_size && isSpace(m_data[i]))
            ++i;
        if (i >= m_size) {
            return fail();
        }
        const char c = m_data[i];
        if (c == '>') {
            ++i;
            break;
        }
        if (c == '/') {
            if (i + 1 >= m_size || m_data[i + 1] != '>') {
                return fail();
            }
            i += 2;
            selfClosing = true;
            break;
        }
        if (i == spaceBegin) {  // attributes must be separated by whitespace
            return fail();
        }
        XmlAttribute attr;
        attr.begin = i;
        while (i < m_size && !isSpace(m_data[i]) && m_data[i] != '=' && m_data[i] != '>' &&
               m_data[i] != '/' && m_data[i] != '<')
            ++i;
        attr.name = QByteArrayView(m_data + attr.begin, i - attr.begin);
        attr.local = localPart(attr.name);
        while (i < m_size && isSpace(m_data[i]))
            ++i;
        if (attr.name.isEmpty() || i >= m_size || m_data[i] != '=') {
            return fail();
        }
        ++i;
        while (i < m_size && isSpace(m_data[i]))
            ++i;
        if (i >= m_size || (m_data[i] != '"' && m_data[i] != '\'')) {
            return fail();
        }
        const char quote = m_data[i];
        attr.valueBegin = i + 1;
        const void* close = memchr(m_data + attr.valueBegin, quote, size_t(m_size - attr.valueBegin));
        if (!close) {
            return fail();
        }
        const qsizetype valueEnd = static_cast<const char*>(close) - m_data;
        attr.value = QByteArrayView(m_data + attr.valueBegin, valueEnd - attr.valueBegin);
        if (attr.value.contains('<')) {
            return fail();
        }
        i = attr.end = valueEnd + 1;
        m_attributes.push_back(attr);
    }
    m_sawRoot = true;
    m_selfClosing = selfClosing;
    m_tokenBegin = m_pos;
    m_tokenEnd = m_pos = i;
    if (selfClosing)
        m_pendingEnd = true;
    else
        m_stack.push_back(m_name);
    return m_token = StartElement;
}

bool XmlScanner::skipElement() {
    if (m_token != StartElement)
        return false;
    const size_t target = m_pendingEnd ? m_stack.size() : m_stack.size() - 1;
    for (;;) {
        const Token t = next();
        if (t == EndElement && m_stack.size() == target)
            return true;
        if (t == Invalid || t == EndOfDocument)
            return false;
    }
}

bool XmlScanner::readElementText(QByteArray& out) {
    if (m_token != StartElement)
        return false;
    const size_t target = m_pendingEnd ? m_stack.size() : m_stack.size() - 1;
    for (;;) {
        const Token t = next();
        if (t == Text)
            appendText(out);
        else if (t == EndElement && m_stack.size() == target)
            return true;
        else if (t == Invalid || t == EndOfDocument)
            return false;
    }
}

void XmlScanner::appendText(QByteArray& out) const {
    if (!m_cdata) {
        appendDecoded(out, m_text, false);
        return;
    }
    if (!m_text.contains('\r')) {
        out.append(m_text);
        return;
    }
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const char c = m_text[i];
        if (c == '\r') {
            out.append('\n');
            if (i + 1 < m_text.size() && m_text[i + 1] == '\n')
                ++i;
        } else {
            out.append(c);
        }
    }
}

void appendDecoded(QByteArray& out, QByteArrayView raw, bool attribute) {
    bool plain = !raw.contains('&') && !raw.contains('\r');
    if (plain && attribute)
        plain = !raw.contains('\t') && !raw.contains('\n');
    if (plain) {
        out.append(raw);
        return;
    }
    out.reserve(out.size() + raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '&') {
            const qsizetype used = appendReference(out, raw, i);
            if (used > 0) {
                i += used - 1;
                continue;
            }
            out.append('&');
        } else if (c == '\r') {
            // XML folds CR LF and lone CR into LF; a CR that must survive is written &#13;.
            out.append(attribute ? ' ' : '\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else if (attribute && (c == '\t' || c == '\n')) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
}

QString decodeAttribute(QByteArrayView raw) {
    QByteArray bytes;
    appendDecoded(bytes, raw, true);
    return QString::fromUtf8(bytes);
}

QString decodeOoxmlEscapes(const QString& text) {
    qsizetype i = text.indexOf(QLatin1String("_x"));
    if (i < 0)
        return text;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype copied = 0;
    while (i + 7 <= n) {
        const int value = ooxmlEscapeAt(s, n, i);
        if (value < 0) {
            ++i;
            continue;
        }
        out.append(QStringView(s + copied, i - copied));
        out.append(QChar(char16_t(value)));
        i += 7;
        copied = i;
    }
    out.append(QStringView(s + copied, n - copied));
    return out;
}

ByteWriter::ByteWriter(qsizetype initialCapacity)
    : m_buffer(std::max<qsizetype>(initialCapacity, 64), Qt::Uninitialized) {}

char* ByteWriter::reserveTail(qsizetype extra) {
    const qsizetype needed = m_size + extra;
    if (needed > m_buffer.size())
        m_buffer.resize(std::max(needed, m_buffer.size() * 2));
    return m_buffer.data() + m_size;
}

void ByteWriter::append(QByteArrayView bytes) {
    char* out = reserveTail(bytes.size());
    if (!bytes.isEmpty())
        memcpy(out, bytes.data(), size_t(bytes.size()));
    m_size += bytes.size();
}

void ByteWriter::append(char c) {
    *reserveTail(1) = c;
    ++m_size;
}

void ByteWriter::appendNumber(qint64 value) {
    char* out = reserveTail(24);
    const auto result = std::to_chars(out, out + 24, value);
    m_size += result.ptr - out;
}

void ByteWriter::appendDouble(double value) {
    char* out = reserveTail(32);
    const auto result = std::to_chars(out, out + 32, value);
    m_size += result.ptr - out;
}

void ByteWriter::appendEscaped(QStringView text, bool attribute) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // At most 6 bytes for one UTF-16 unit ("&quot;").
    char* const begin = reserveTail(n * 6);
    char* o = begin;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            switch (c) {
            case '&':
                memcpy(o, "&amp;", 5), o += 5;
                break;
            case '<':
                memcpy(o, "&lt;", 4), o += 4;
                break;
            case '>':
                memcpy(o, "&gt;", 4), o += 4;
                break;
            case '"':
                if (attribute)
                    memcpy(o, "&quot;", 6), o += 6;
                else
                    *o++ = '"';
                break;
            case '\t':
            case '\n':
            case '\r':
                if (attribute || c == '\r') {
                    memcpy(o, c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;", c == '\t' ? 4 : 5);
                    o += c == '\t' ? 4 : 5;
                } else {
                    *o++ = char(c);
                }
                break;
            default:
                if (c < 0x20)
                    memcpy(o, "\xEF\xBF\xBD", 3), o += 3;  // not representable in XML 1.0
                else
                    *o++ = char(c);
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE) {
            memcpy(o, "\xEF\xBF\xBD", 3), o += 3;
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    m_size += o - begin;
}

void ByteWriter::appendCellText(QStringView text) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // At most 7 bytes for one UTF-16 unit ("_xHHHH_").
    char* const begin = reserveTail(n * 7);
    char* o = begin;
    const auto writeEscape = [&o](char16_t unit) {
        *o++ = '_';
        *o++ = 'x';
        *o++ = kHexDigits[(unit >> 12) & 0xF];
        *o++ = kHexDigits[(unit >> 8) & 0xF];
        *o++ = kHexDigits[(unit >> 4) & 0xF];
        *o++ = kHexDigits[unit & 0xF];
        *o++ = '_';
    };
    for (qsizetype i = 0; i < n; ++i) {
        // Only from a plain character: text in other scripts would pay for an empty run at each one.
        if (i + 8 <= n && s[i] >= 0x20 && s[i] < 0x80) {
            const qsizetype run = plainAsciiRun(s + i, n - i, o);
            i += run;
            o += run;
            if (i == n)
                break;
        }
        const char16_t c = s[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '_') {
                *o++ = char(c);
                continue;
            }
            switch (c) {
            case '&':
                memcpy(o, "&amp;", 5), o += 5;
                break;
            case '<':
                memcpy(o, "&lt;", 4), o += 4;
                break;
            case '>':
                memcpy(o, "&gt;", 4), o += 4;
                break;
            case '_':
                if (ooxmlEscapeAt(s, n, i) >= 0)
                    writeEscape(u'_');
                else
                    *o++ = '_';
                break;
            case '\t':
            case '\n':
                *o++ = char(c);
                break;
            case '\r':
                memcpy(o, "&#13;", 5), o += 5;
                break;
            default:
                writeEscape(c);
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE) {
            writeEscape(c);
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    m_size += o - begin;
}

QByteArray ByteWriter::take() {
    m_buffer.resize(m_size);
    QByteArray result = std::move(m_buffer);
    m_buffer = QByteArray();
    m_size = 0;
    return result;
}

}  // namespace vexa::office::detail
