#pragma once

// Internal to office/: the texts of cells as a part is read.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstring>

namespace vexa::office::detail {

// UTF-8 cell text as a string, a byte order mark at its start kept as the character it is.
QString utf8Text(QByteArrayView utf8);

// The texts of the cells of one part, as it is read. Short texts that come back row after row (a
// kind, a provider's name) are shared: one string for them all. With Storage::Blocks the others
// are decoded into blocks of 64 KB that their strings view, so that a sheet's texts cost one
// allocation per block rather than one per cell. A string keeps its whole block alive: a scan that
// keeps a few columns of a large sheet takes Storage::Apart, one allocation per text, so that it
// holds no more than what it keeps.
class CellTexts {
public:
    enum class Storage { Blocks, Apart };
    explicit CellTexts(Storage storage) : m_storage(storage) {}
    CellTexts(const CellTexts&) = delete;
    CellTexts& operator=(const CellTexts&) = delete;

    // The text of the UTF-8 bytes; with `escaped`, its _xHHHH_ escapes decoded.
    QString text(QByteArrayView utf8, bool escaped) {
        if (utf8.isEmpty())
            return {};  // an empty view may have no data to compare
        if (utf8.size() > kLongest)
            return decoded(utf8, escaped);
        size_t hash = escaped ? 1 : 0;
        for (const char c : utf8)
            hash = hash * 31 + uchar(c);
        Recent& recent = m_recent[hash % kRecent];
        if (recent.escaped != escaped || recent.size != utf8.size() ||
            memcmp(recent.bytes, utf8.data(), size_t(utf8.size())) != 0) {
            recent.text = decoded(utf8, escaped);
            recent.escaped = escaped;
            recent.size = utf8.size();
            memcpy(recent.bytes, utf8.data(), size_t(utf8.size()));
        }
        return recent.text;
    }

private:
    QString decoded(QByteArrayView utf8, bool escaped);
    // The string of `text` placed in the current block.
    QString placed(QStringView text);
    // Room for `units` UTF-16 units at the end of the current block, a new one when it is full.
    char16_t* room(qsizetype units);
    // A string of the `size` units at `begin` in the current block, and the units after them
    // taken: its terminating zero is written after them.
    QString take(char16_t* begin, qsizetype size);

    static constexpr qsizetype kLongest = 32;
    static constexpr size_t kRecent = 64;
    struct Recent {
        char bytes[kLongest];
        qsizetype size = -1;
        bool escaped = false;
        QString text;
    };
    // UTF-16 units of a block; a text of more than a quarter of them gets an allocation of its own,
    // so that a block is never left mostly empty.
    static constexpr qsizetype kBlockUnits = 32 * 1024;

    Storage m_storage;
    Recent m_recent[kRecent];
    QString m_block;  // shared with every string that views it
    qsizetype m_used = 0;
    // Replaces invalid bytes as QString::fromUtf8 does, and keeps a byte order mark as utf8Text does.
    QStringDecoder m_utf8{QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

}  // namespace vexa::office::detail
