#pragma once

#include <QString>

namespace vexa::app {

// Whether the trimmed text reads as one e-mail address: one or more characters that are neither
// white space nor "@", "@", one or more such characters, ".", one or more such characters.
// White space is every Unicode space and separator (a no-break space included), not only
// ASCII blanks.
bool isEmailAddress(const QString& text);

}  // namespace vexa::app
