#pragma once

#include "app/chat/chat_center_fields.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace vexa::app {

// The "Spell:" and "Phrase:" areas of the Vwrite bar: the chips of the suggestions Enter and Tab
// choose among, or the idle text. Redraws an area only when what it shows has changed.
class VwriteChips {
public:
    static constexpr int kPhraseLabelWidth = 150;

    // The idle texts are in `language`.
    static void show(QWidget* spellArea, QWidget* phraseArea, const ChatWritingFields& writing,
                     const QString& language, const std::function<void(const QString&)>& accept);
};

}  // namespace vexa::app
