#pragma once

#include "platform/sim/sim_automation.h"

#include <QList>
#include <QString>

#include <memory>

namespace vexa::platform::sim {

// How a browser gives a page's content to accessibility, as recorded from each on a page with
// inline code, links, emphasis, nested lists, bare text and tables (tests/fixtures/page_trees,
// printed by the real-browser rich answer test with VEXA_DUMP_TREE=1). Both give each element's
// text with one U+FFFC per child element, leave plain wrappers (a div, a span) out (their
// content goes to the element around), and show inline code and emphasis as "static" elements.
// Chromium also gives the runs of words between the elements (and a list item's marker) as
// "static" children; Firefox follows each character outside the BMP with U+FEFF.
enum class SimPageFlavour { Firefox, Chromium };

// Adds a fragment of a page, written as XHTML (p, h1-h6, ul, ol, li, table, tr, th, td, pre,
// code, a (its href the link's address), em, strong, div, span, br, and bare text between them), at the end
// of `parent` as `flavour`'s browser exposes it; the parent's own text takes what the fragment adds to it.
// Returns the elements added directly under `parent`.
QList<std::shared_ptr<SimElement>> addMarkup(SimElement& parent, const QString& xhtml,
                                             SimPageFlavour flavour);

}  // namespace vexa::platform::sim
