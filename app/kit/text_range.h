#pragma once

#include <QString>

namespace vexa::app {

// A span of text in UTF-16 code units, end exclusive. Writing assistance hands these
// between the rules, the screens and the text controls.
struct TextRange {
    int start = 0;
    int end = 0;

    bool isEmpty() const { return start == end; }
    int length() const { return end - start; }
    // Whether the range can mark text of `textLength` units: not negative, not empty
    // and not beyond the text.
    bool fitsText(qsizetype textLength) const {
        return start >= 0 && end >= 0 && start < end && end <= textLength;
    }

    bool operator==(const TextRange&) const = default;
};

}  // namespace vexa::app
