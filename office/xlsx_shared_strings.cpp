// The shared-string part.

#include "office/xlsx_sheet_reader.h"

namespace vexa::office::detail {

using Token = XmlScanner::Token;

std::optional<QList<QString>> SheetCodec::readSharedStrings(QByteArrayView xml) {
    XmlScanner x(xml);
    QList<QString> strings;
    QByteArray text;
    CellTexts texts(CellTexts::Storage::Blocks);
    if (x.next() != Token::StartElement || x.localName() != "sst")
        return std::nullopt;
    for (;;) {
        switch (x.next()) {
        case Token::StartElement:
            if (x.localName() == "si" && x.depth() == 2) {
                text.truncate(0);
                if (!readRichText(x, text))
                    return std::nullopt;
                strings.append(texts.text(text, true));
            } else if (!x.skipElement()) {
                return std::nullopt;
            }
            break;
        case Token::EndElement:
        case Token::Text:
            break;
        case Token::EndOfDocument:
            return strings;
        case Token::Invalid:
            return std::nullopt;
        }
    }
}

}  // namespace vexa::office::detail
