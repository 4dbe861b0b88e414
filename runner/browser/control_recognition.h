#pragma once

#include "platform/automation.h"
#include "runner/browser/site_profile.h"

#include <QList>
#include <QRect>
#include <QString>

namespace vexa::runner {

// A control of a chat page recognised by several of its features at once (role, name, id,
// neighbours, place and size), each weighed, as the site profile describes it. A control the site
// renamed, wrapped, moved or turned into another editor kind is still found when it is the only good
// match; when two candidates score close, or none scores well, none is taken and nothing is typed.

// The outcome's words when the page no longer shows a control its profile describes well enough.
inline const QString kPageChanged = QStringLiteral("Page changed");

// One element the search looked at, with its lower-cased name read once. `editor`: it takes typed
// text in place without an edit role (a ProseMirror-like document or section), so it is weighed as a
// document.
struct ControlCandidate {
    platform::ElementPtr element;
    QString lowerName;
    bool editor = false;
};

// What each feature is worth; a candidate's score is the sum of those it shows.
struct RecognitionWeights {
    int firstRole = 30;  // the profile's first role
    int otherRole = 20;  // another role the profile lists
    int firstName = 40;  // the profile's first name (the site's own today)
    int otherName = 40;  // another name the profile lists
    int id = 40;         // an id the profile lists
    int neighbour = 20;  // a Send control in the same form
    int wide = 10;       // at least the profile's width, and a third of the window's
    int low = 10;        // in the lowest third of the window
    int alone = 20;      // the only candidate where the profile places it
    int inTurns = 40;    // taken off: inside the turn list (an earlier message opened for editing)
    int good = 50;       // the least a control may score to be taken
    int margin = 20;     // the least it must lead the next one by
};

struct Recognition {
    enum class Kind { Found, Healed, Refused };
    Kind kind = Kind::Refused;
    platform::ElementPtr element;  // null when refused
    platform::ControlType type = platform::ControlType::Unknown;
    bool focusable = false;
    int score = 0;
    int runnerUp = 0;
    // Healed: "healed: composer found by role and place; its name is now “Ask me”", or "…; it is
    // now a document" for a named control in another role.
    // Refused: what was seen ("2 candidates scored close: “Reply” 70, “Note” 60").
    QString note;
};

// Recognises `what` ("composer") among `candidates`: elements of the window that are enabled, on
// screen, of one of the profile's roles, below `line` when the profile places it low, and whose
// names hold no word of a browser field. `window` is the window's rectangle; `sendNames` (lower
// case, whole) name the Send control a composer sits beside, besides any "send…" or "submit…".
Recognition RecognizeControl(const QList<ControlCandidate>& candidates, const SiteControl& signs,
                             const QStringList& sendNames, const QRect& window, int line, const QString& what,
                             const RecognitionWeights& weights = {});

// Inside the conversation's turn list: a live log of messages or one message's article. An earlier
// message opened for editing sits there, and the composer never does.
bool InTurnList(const platform::AutomationElement& element);

// The role names a profile uses, for an element's control type ("edit", "document", "button").
QString RoleName(platform::ControlType type);

}  // namespace vexa::runner
