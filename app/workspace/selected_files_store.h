#pragma once

#include <QStringList>

namespace vexa::app {

// The files currently selected for sending: one list per window process, empty when the
// process starts, never written to disk. The Files page and the Chat Center's attach
// command replace its contents; the Chat Center records it with every turn, note and
// saved session. Used on the GUI thread only.
class SelectedFilesStore {
public:
    SelectedFilesStore() = delete;

    static QStringList paths;
};

}  // namespace vexa::app
