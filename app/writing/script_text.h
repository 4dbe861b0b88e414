#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace vexa::app::script_text {

// White space as the writing rules understand it: ASCII white space plus the Unicode
// spaces, line and paragraph separators and the byte-order mark. Qt's \s (without
// Unicode properties) knows only the ASCII ones, so patterns spell the class out.
inline constexpr char16_t kWhiteSpaceClass[] =
    u"[\\t\\n\\x{0B}\\f\\r "
    u"\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";
inline constexpr char16_t kNonWhiteSpaceClass[] =
    u"[^\\t\\n\\x{0B}\\f\\r "
    u"\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";

inline QString whiteSpaceClass() { return QString::fromUtf16(kWhiteSpaceClass); }
inline QString nonWhiteSpaceClass() { return QString::fromUtf16(kNonWhiteSpaceClass); }

inline bool isWhiteSpace(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

inline QString trimmedStart(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && isWhiteSpace(text.at(i)))
        ++i;
    return text.mid(i);
}

inline QString trimmedEnd(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && isWhiteSpace(text.at(n - 1)))
        --n;
    return text.left(n);
}

inline QString trimmed(const QString& text) { return trimmedEnd(trimmedStart(text)); }

inline bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

}  // namespace vexa::app::script_text
