#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace vexa::app {

// Where a web address written in an answer ends, from `start` (its first character) on: before
// white space, quotes and angle brackets, before sentence punctuation that ends it, and before a
// closing bracket that closes none the address opened. So "…/wiki/Mercury_(planet)" is kept whole
// while "(see https://example.org/a)." ends at "a".
qsizetype addressEnd(QStringView text, qsizetype start);

// An address written out in text: where it starts and its length.
struct WrittenAddress {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const WrittenAddress&) const = default;
};

// The http and https addresses written out in `text`, in order, each ending as addressEnd says.
QList<WrittenAddress> writtenAddresses(QStringView text);

// The end of a Markdown link's address that starts at `start`, just after "](": the index of the
// ")" that closes the link (brackets inside the address balanced), or -1 when the link is not
// closed before white space or the end of the text.
qsizetype linkAddressEnd(QStringView text, qsizetype start);

}  // namespace vexa::app
