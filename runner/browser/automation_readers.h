#pragma once

#include "platform/automation.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/window_system.h"

#include <QRect>
#include <QString>

namespace vexa::runner {

// Side-effect-free readers that browser automation uses to look at the user's
// browser windows, and the formatting that keeps step logs readable. None changes a
// window or keeps anything between calls; every failure reads as the neutral value
// (empty text, "<unavailable>", false) and is logged, if at all, by the caller.

// The element's texts; empty for a null element or a text that cannot be read.
QString ElementName(const platform::AutomationElement* element);
QString ElementAutomationId(const platform::AutomationElement* element);
QString ElementClassName(const platform::AutomationElement* element);
// "left,top,right,bottom" of the element's rectangle in desktop pixels (right and
// bottom exclusive), or "<unavailable>".
QString ElementBoundsText(const platform::AutomationElement* element);

// The window's title; empty for a window without one or a window that has gone.
QString WindowTitle(const platform::WindowSystem& windows, platform::WindowId window);
// The lower-cased file name of the process's executable ("chromium", "firefox-esr");
// empty when it cannot be read.
QString ProcessImageName(const platform::WindowSystem& windows, platform::ProcessId process);

// The text of the window's address bar exactly as the browser shows it (case kept,
// scheme present or not); empty when no Edit element looks like an address bar with
// an address in it.
QString ReadAddressBarUrl(const platform::AutomationElement* window);
// The same, with the element that shows it (null when none does): a caller that asks often
// reads that element again instead of searching the window's whole tree.
struct AddressBar {
    platform::ElementPtr element;
    QString address;
};
AddressBar FindAddressBar(const platform::AutomationElement* window);
// The address an address bar shows: its value, legacy value, help text or name, the first that
// looks like an address; empty when none does.
QString AddressShownBy(const platform::AutomationElement& bar);
// An Edit element that is the address bar by its name, automation id or class name
// ("address", "omnibox", "location"), or by its place and size: at least 180 wide,
// 1 to 120 high, beginning in the top 35 % of the window.
bool IsAddressBarCandidate(const platform::AutomationElement* element, const QRect& windowRect);
// An http or https address, or an address without scheme (read as https) such as
// Chromium's address bar shows: a host with a dot (or localhost, or an IP address),
// with nothing but a port after it before the path. Labels and search words do not
// count; decoded white space in a path (as Firefox shows it) does not hinder.
bool LooksLikeAddress(const QString& text);
// The address bar text of `window` (ReadAddressBarUrl on its tree); empty when it cannot
// be read. `why`, when given, gets the accessibility layer's words on a window whose tree
// could not be had.
QString ReadWindowAddressBar(const platform::Platform& desktop, platform::WindowId window,
                             QString* why = nullptr);
// Whether the window's address bar shows a page on `host` (lower-case, without
// scheme) or on "www." followed by it.
bool AddressBarHostMatches(const platform::Platform& desktop, platform::WindowId window, const QString& host);

// "0x" and the upper-case hexadecimal digits, without leading zeros ("0x0" for zero).
QString FormatHwnd(quint32 value);
// A window in the step log, in the one form every line uses: "window id=0x" and the X11 id in
// lower-case hexadecimal, as the desktop's own tools show it.
QString WindowIdText(quint64 window);
// An accessibility call's outcome in words ("ok", "element no longer available"): the step log
// of this desktop has no Windows result codes.
QString StatusWords(platform::AutomationStatus status);
// The text on one line (CR and LF become spaces), at most 180 bytes of UTF-8: a longer
// one keeps its first 177 bytes, cut back to a whole character, and "...".
QString QuoteForLog(const QString& text);
// Whole milliseconds from `startMs` (a reading of clock.elapsedMs()) to now.
qint64 ElapsedMs(const platform::Clock& clock, qint64 startMs);

}  // namespace vexa::runner
