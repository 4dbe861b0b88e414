#include "office/xlsx_cell_texts.h"

#include "office/xml_text.h"

namespace vexa::office::detail {

QString utf8Text(QByteArrayView utf8) {
    QString text = QString::fromUtf8(utf8);
    // fromUtf8 drops a byte order mark at the start, as a file's first bytes; in a cell it is a
    // character of the text (U+FEFF), and a text written with one must read back with it.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    return text;
}

QString CellTexts::decoded(QByteArrayView utf8, bool escaped) {
    // A UTF-8 text never has fewer bytes than its UTF-16 units: its size bounds the room it takes.
    const bool apart = m_storage == Storage::Apart || utf8.size() >= kBlockUnits / 4;
    // Most text has no underscore at all; memchr finds that out fastest.
    if (escaped && memchr(utf8.data(), '_', size_t(utf8.size()))) {
        const QString text =
            decodeOoxmlEscapes(utf8Text(utf8));  // rare: decoded apart first, escapes and all
        return apart ? text : placed(text);
    }
    if (apart)
        return utf8Text(utf8);
    char16_t* const begin = room(utf8.size() + 1);
    const QChar* const end = m_utf8.appendToBuffer(reinterpret_cast<QChar*>(begin), utf8);
    return take(begin, end - reinterpret_cast<const QChar*>(begin));
}

QString CellTexts::placed(QStringView text) {
    char16_t* const begin = room(text.size() + 1);
    memcpy(begin, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return take(begin, text.size());
}

char16_t* CellTexts::room(qsizetype units) {
    if (m_block.isNull() || m_used + units > kBlockUnits) {
        m_block = QString(kBlockUnits, Qt::Uninitialized);
        m_used = 0;
    }
    // The block's own data pointer: data() would copy a block that strings share.
    return m_block.data_ptr().data() + m_used;
}

QString CellTexts::take(char16_t* begin, qsizetype size) {
    begin[size] = u'\0';  // QString's own strings end in a zero, and callers of utf16() count on it
    m_used = begin + size + 1 - m_block.data_ptr().data();
    // A string of its own, sharing the block: it never changes the block while others view it (a
    // shared string copies itself before it changes).
    QString::DataPointer view = m_block.data_ptr();
    view.ptr = begin;
    view.size = size;
    return QString(std::move(view));
}

}  // namespace vexa::office::detail
