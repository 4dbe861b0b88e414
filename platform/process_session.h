#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vexa::platform {

// What makes a process of the program one of this session's windows rather than another
// login's, another display's or another home's copy of the same program: the user it runs
// as, the display it shows on and the folders its settings and working files follow.
struct ProcessSession {
    // The real user id; -1 when unknown.
    qint64 userId = -1;
    // DISPLAY without its screen number (":1.0" and ":1" are one display), "unix:1" as ":1".
    QString display;
    QString waylandDisplay;
    // HOME, and the folders the standard folders derive from it and the XDG variables.
    QString home;
    QString configFolder;
    QString dataFolder;

    bool operator==(const ProcessSession&) const = default;

    // From a real user id and environment values looked up by name (empty when unset).
    static ProcessSession fromEnvironment(qint64 userId,
                                          const std::function<QString(const char* name)>& value);
    // This process as the windows it starts inherit it: its real user and its environment now.
    static ProcessSession current();
};

// Whether a process whose session is `other` belongs with `self`: the same user, display and
// folders. A process whose session could not be read (another user's, one that has ended) never
// does.
bool sameSession(const ProcessSession& self, const std::optional<ProcessSession>& other);

}  // namespace vexa::platform
