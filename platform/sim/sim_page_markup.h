#pragma once

#include "platform/sim/sim_automation.h"

#include <QList>
#include <QString>

#include <memory>

namespace vexa::platform::sim {

// How a browser gives a page's content to accessibility, as recorded from each (a page with
// inline code, links, emphasis, nested lists, bare text and tables; see the real-browser answer
// tests). Firefox: each accessible element's text holds its own words and one U+FFFC per child
// element, plain wrappers (a div) are sections, and each character outside the BMP is followed
// by U+FEFF. Chromium: the same text, but the runs of words between the elements are children
// too, and plain wrappers (a div, a span) are left out, their content given to the element around.
enum class SimPageFlavour { Firefox, Chromium };

// Adds a fragment of a page, written as XHTML (p, h1-h6, ul, ol, li, table, tr, th, td, pre,
// code, a, em, strong, div, span, br, and bare text between them), at the end of `parent` as
// `flavour`'s browser exposes it; the parent's own text takes what the fragment adds to it.
// Returns the elements added directly under `parent`.
QList<std::shared_ptr<SimElement>> addMarkup(SimElement& parent, const QString& xhtml,
                                             SimPageFlavour flavour);

}  // namespace vexa::platform::sim
