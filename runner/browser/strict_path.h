#pragma once

#include "platform/automation.h"
#include "platform/platform.h"
#include "runner/browser/site_profile.h"
#include "runner/browser/step_log.h"

#include <QString>
#include <QStringList>

namespace vexa::runner {

// The sites whose pages we trust least (their profiles' "strict" paste rules) take a stricter
// paste-and-submit: their own chat host in front, exactly one composer named as
// theirs, an empty draft, a paste verified against the clipboard, Enter once and
// never again. Nothing the user wrote or the page shows goes into the log.

// What the strict path takes from the site profile.
struct ExperimentalProfile {
    QString displayName;
    QStringList chatHosts;
    QStringList composerNames;  // lower-case words; a composer's name contains one
    SiteControl composer;       // the composer's signs, for one no longer named as they name it
    QStringList sendNames;
};

// The site profile's label, chat hosts and composer names.
ExperimentalProfile ExperimentalProfileOf(const SiteProfile& site);

// The name (lower-cased) holds one of the profile's composer names and no word of a
// search or sign-in field.
bool IsExperimentalComposerName(const ExperimentalProfile& profile, const QString& lowerName);

// `window` is in front and its address bar shows one of the profile's chat hosts.
bool IsExpectedChatWindow(const platform::Platform& desktop, platform::WindowId window,
                          const ExperimentalProfile& profile);

// IsExpectedChatWindow, and the keyboard focus is on `composer` itself.
bool VerifyExperimentalIdentity(const platform::Platform& desktop, platform::WindowId window,
                                const ExperimentalProfile& profile,
                                const platform::AutomationElement& composer);

// Every CR LF becomes LF, left to right; a lone CR or LF stays.
QString NormalizePastedText(const QString& text);

// The element's value, normalised, into `text`; false (and `text` untouched) when the
// element offers no readable value.
bool ReadElementValue(const platform::AutomationElement& element, QString& text);

// The strict path on the foreground `window`; its entries go to `logs`. True only when
// the composer was seen cleared after the one Enter.
bool RunExperimentalPasteAndSubmit(const platform::Platform& desktop, platform::WindowId window,
                                   const ExperimentalProfile& profile, StepLog& logs);

}  // namespace vexa::runner
