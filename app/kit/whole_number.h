#pragma once

#include <QAnyStringView>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace vexa::app {

// A whole number as a person or a small file of ours writes it: decimal digits with an optional
// sign, blanks around allowed (a byte array is read as UTF-8). None for anything else, and for a
// number past what a qint64 holds.
inline std::optional<qint64> parseWholeNumber(QAnyStringView text) {
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QString digits = text.toString().trimmed();
    if (!wholeNumber.match(digits).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace vexa::app
