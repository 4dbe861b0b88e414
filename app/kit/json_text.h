#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

namespace vexa::app {

// A value as JSON text, for a file or a script whose layout is our own: Qt's writer escapes quotes,
// backslashes and every control character, and writes a lone surrogate (which has no UTF-8 form) as
// its escaped code unit, so that the text survives the round trip. Other characters stay as they are.
inline QString jsonText(const QJsonValue& value) {
    // The value is written inside an array, whose brackets are cut off.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace vexa::app
