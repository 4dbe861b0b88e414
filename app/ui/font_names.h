#pragma once

#include <QString>

namespace vexa::app {

// Fonts are named in documents and menus as their authors named them ("Segoe UI", "Calibri");
// the desktop draws whatever family fontconfig puts in place of one it lacks. Where a screen
// says which font is in use, it names the family that is really drawn.

// The family drawn for `family` (the application's default font for an empty name), without
// the foundry Qt appends where two foundries make it ("Nimbus Sans [urw]" → "Nimbus Sans").
QString drawnFontFamily(const QString& family);

// A font choice as a menu shows it: "Arial" where that family is drawn, else the family that
// stands in for it after it ("Segoe UI (Noto Sans)").
QString fontChoiceLabel(const QString& family);

}  // namespace vexa::app
