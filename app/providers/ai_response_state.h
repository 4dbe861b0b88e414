#pragma once

#include <QDateTime>
#include <QString>

namespace vexa::app {

// Whether the provider's page is producing an answer, as the runner saw it.
struct AiResponseState {
    bool observed = false;    // the expected provider window is in the foreground
    bool responding = false;  // the page shows that the AI is answering
    QString detail{};         // the runner's explanation
    bool hidden = false;      // the AI's tab is not the one its window shows
    bool later = false;       // not looked at now (its tab would have had to be shown); look again later
    bool offHost = false;     // no tab of the AI's window is on its chat host any more
    QDateTime lookedAt{};     // when the runner looked; invalid when it did not say
    // Not looked at: the window is covered whole and its browser does not update a covered window's page.
    bool covered = false;

    bool operator==(const AiResponseState&) const = default;
};

// Where an AI's browser window is, by the window system alone.
enum class WindowPlace { Unknown, Gone, InFront, Behind, Minimized };

}  // namespace vexa::app
