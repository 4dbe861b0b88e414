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
    // The headings a page puts before an answer only to say who speaks (visually hidden, for
    // screen readers), in each language the site's interface comes in; "%1" stands for the AI's
    // name. Compared whole, without regard to case or to a space before the colon.
    QStringList speakerLabels{};
};

// The speaker labels of the AI's page with its name put in.
QStringList speakerLabelsFor(const AiProvider& provider);

// The signs of the AI's page, found by its chat host; an AI the user adds gets the generic ones.
const AiPageSigns& pageSignsFor(const AiProvider& provider);

}  // namespace vexa::app
