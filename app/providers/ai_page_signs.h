#pragma once

#include "app/providers/ai_provider.h"

#include <QStringList>

namespace vexa::app {

// What each AI's chat page shows, kept as data beside the provider catalogue: the runner reads
// pages with one reader and these signs, so a site that renames a control is one entry here.
struct AiPageSigns {
    // The names of the controls a page shows only while it writes an answer (the button that
    // stops it), compared whole and without regard to case.
    QStringList answering{};
};

// The signs of the AI's page, found by its chat host; an AI the user adds gets the generic ones.
const AiPageSigns& pageSignsFor(const AiProvider& provider);

}  // namespace vexa::app
