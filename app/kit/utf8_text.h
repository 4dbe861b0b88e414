#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace vexa::app {

// `bytes` read as UTF-8; none when they are not valid UTF-8. `flags` are the decoder's: Stateless
// makes a sequence cut off at the end (a torn write) invalid, ConvertInitialBom keeps a leading
// byte-order mark in the text.
inline std::optional<QString> decodeUtf8(const QByteArray& bytes,
                                         QStringConverter::Flags flags = QStringConverter::Flag::Default) {
    QStringDecoder decoder(QStringConverter::Utf8, flags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace vexa::app
