#pragma once

#include <QString>

#include <optional>

namespace vexa::app {

// The address as the user meant it: trimmed, with "https://" in front when the text does not
// begin with a scheme and "://" (so "chat.example.com" and "localhost:8080/x" become secure
// addresses, while "HTTPS://x" keeps its own scheme). Empty stays empty.
QString normalizedWebAddress(const QString& typed);

// The one rule for every address a user types for a web service (Special AI, My Web, My AI):
// after normalizedWebAddress, an http or https address with a host, and nothing else: no
// white space or control character anywhere, no user name or password before the host, and a
// port, when a colon follows the host, of digits only. So "ftp://host" is refused, and so is
// "https://ftp://host" (another address pasted behind a scheme). Returns the normalised text
// when it is accepted, none otherwise. Never throws.
std::optional<QString> acceptedWebAddress(const QString& typed);

}  // namespace vexa::app
