#pragma once

#include "app/kit/answer_outcome.h"
#include "app/providers/ai_provider.h"
#include "engine/encodable_value.h"

#include <QStringList>

namespace vexa::app {

// What each AI's chat page shows, kept as data beside the provider catalogue and sent to the runner
// with each call that sends or reads: the runner keeps no list of its own, so a site that renames a
// control is one entry here. Every built-in site has the generic signs and its own words besides.
// Texts are in the site's UI languages we can test (English, German, Spanish), compared without
// regard to case, white space or the kind of apostrophe.
struct AiPageSigns {
    // The names of the controls a page shows only while it writes an answer (the button that
    // stops it), compared whole.
    QStringList answering{};
    // The headings a page puts before an answer only to say who speaks (visually hidden, for
    // screen readers), in each language the site's interface comes in; "%1" stands for the AI's
    // name. Compared whole, without regard to case or to a space before the colon.
    QStringList speakerLabels{};
    // The names of the buttons or links a signed-out page shows where the composer was ("Log in"),
    // compared whole; they count only on a page without the turn that was sent.
    QStringList signIn{};
    // Words of a human-check page ("Verify you are human"); also only without the turn.
    QStringList verification{};
    // Words of the site's usage-limit message, found in the page after the prompt that was sent.
    QStringList usageLimit{};
    // Words of the site's error message in place of an answer, found after the prompt as well.
    QStringList siteError{};
    // Words of a sign-in panel the site lays over its chat page: while an element on screen is named
    // with one of them, no prompt goes in. Empty for a site whose page shows none.
    QStringList signInPanel{};
};

// Sign texts written as UTF-8 literals.
QStringList signWords(std::initializer_list<const char*> texts);

// The signs every site shows, and all an AI the user adds is held to.
const AiPageSigns& genericSigns();
// A site's signs: the generic ones (of the limit messages only the whole phrases) with `own` (the
// site's own words) added.
AiPageSigns siteSigns(const AiPageSigns& own);

// The signs as the runner's calls take them: `answeringNames`, and with `withOutcomeSigns` (a send or a
// read) `signInNames`, `signInPanelNames`, `verificationTexts`, `usageLimitTexts` and `siteErrorTexts`.
engine::EncodableMap pageSignArguments(const AiPageSigns& signs, bool withOutcomeSigns);

// The speaker labels of the AI's page with its name put in.
QStringList speakerLabelsFor(const AiProvider& provider);

// The signs of the AI's page, found by its chat host; an AI the user adds gets the generic ones.
const AiPageSigns& pageSignsFor(const AiProvider& provider);

// What a text read as an AI's answer stands for when it is the site's own limit or error message
// (UsageLimit, SiteError) rather than an answer: short, in one paragraph or several, and saying so
// from the first words of its first one; an answer that quotes such a message goes on longer,
// quotes it or brings it in a later paragraph. An AI known
// only by its name is held to its built-in site's signs, else to the generic ones. None for an answer.
AnswerOutcome noticeOutcome(const AiProvider& provider, const QString& text);

// Whether `address` is one of the AI's own pages, the only kind opened for it: http or https (or
// no scheme, as Chromium shows an address, read as https) on the host of its chat address or on
// another chat host of the same site in the catalogue, "www." aside.
bool isOwnAddress(const AiProvider& provider, const QString& address);

}  // namespace vexa::app
