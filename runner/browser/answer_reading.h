#pragma once

#include "engine/encodable_value.h"
#include "platform/automation.h"
#include "platform/platform.h"
#include "runner/browser/provider_page.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::runner {

// Reading an AI's answer off its chat page through the accessibility layer. Nothing here
// types, pastes, clicks or focuses: the only change a read may make is to show the AI's
// tab in a browser that exposes only the shown tab's page, and that tab is put back.

// What one read of a page returns at most, in UTF-16 units (4 MB): a page that answers
// with megabytes must not hold the worker or the reply for long.
inline constexpr qsizetype kAnswerTextCap = 2 * 1024 * 1024;

// The AI's page signs as the call brings them (`signInNames`, `verificationTexts`,
// `usageLimitTexts`, `siteErrorTexts`): data of the provider catalogue, not of the reader.
struct PageSignTexts {
    QStringList signIn;
    QStringList verification;
    QStringList usageLimit;
    QStringList siteError;
    // Headings that only say who speaks ("ChatGPT said:"): not part of the answer; not a sign.
    QStringList speakerLabels;
    // Messages the page showed before the prompt was sent (`standingNotices`, as the send found
    // them): a banner that stands there is not this turn's.
    QStringList standing;
    bool isEmpty() const {
        return signIn.isEmpty() && verification.isEmpty() && usageLimit.isEmpty() && siteError.isEmpty();
    }
};
PageSignTexts PageSignTextsArg(const engine::EncodableMap& args);

// What the page shows besides an answer. A sign-in or human-check page counts only without the
// turn that was sent (an answer may well mention them); a limit or error message only after that
// turn and up to the composer (a banner from before is not this turn's), and within an answer only
// when it is all the answer says (an answer quoting one is an answer).
enum class PageSign { None, SignIn, Verification, UsageLimit, SiteError, NoComposer };
// "signIn", "verification", "usageLimit", "siteError", "noComposer"; empty for None.
QString PageSignName(PageSign sign);

// A link the answer shows: its words and the address it points to.
struct AnswerLink {
    QString text;
    QString address;
    bool operator==(const AnswerLink&) const = default;
};
// A link's words are kept up to this many UTF-16 units, an ellipsis ending the cut: they are a
// label for the address, and a page can make a whole paragraph one link.
inline constexpr qsizetype kLinkTextCap = 500;

// Where a read found the answer: the element that holds the user's turn and the answer after it, and
// the turn's first and last element in it. Read from the turn on, the answer comes without the rest
// of the page: a long conversation or a large page costs the browser nothing more.
struct AnswerPlace {
    platform::ElementPtr container;
    platform::ElementPtr turnFirst;
    platform::ElementPtr turnLast;
    // The page (document) it was found on: a place is read again only on that same page, so a
    // tab of another AI in the same window never lends its answer.
    platform::ElementPtr page{};
};

struct PageAnswer {
    bool promptFound = false;  // an element of the page shows the prompt that was sent
    QString text;              // the answer after it, as plain text; empty when there is none yet
    bool cut = false;          // the page held more than kAnswerTextCap
    bool unreadable = false;   // the browser gave no words for some of its text (U+FFFD stands there)
    PageSign sign = PageSign::None;
    QString signText;  // the page's own words for the sign, folded to one line and capped
    // A limit or error message that opens the text as a message of its own, the page's answer written
    // after it (folded as signText): the page showed the message, then answered anyway.
    QString openingNotice;
    QList<AnswerLink> links;  // the links within the answer, in page order, each once
    AnswerPlace place;        // where the answer was found; empty when none was
};

// The page's last answer after `prompt` under `document`: the elements that follow the
// element showing the prompt (the page's own turn), up to the composer. The prompt box,
// links and buttons never count as the prompt; an earlier turn lies before it. A heading at the
// answer's start that is one of `speakerLabels` ("ChatGPT said:", in the site's languages) is
// not part of it; without labels, the English "<name> said:" is taken for one.
PageAnswer ReadAnswerAfterPrompt(const platform::AutomationElement& document, const QString& prompt,
                                 const QStringList& speakerLabels = {}, qsizetype cap = kAnswerTextCap);
// The same read, and the page's signs named from the same walk of its tree.
PageAnswer ReadAnswerAndSigns(const platform::AutomationElement& document, const QString& prompt,
                              const PageSignTexts& signs, qsizetype cap = kAnswerTextCap);

// The same read at the place an earlier read found the answer, from the turn on and up to the
// composer; nullopt when the turn or its answer is no longer there (then the page is read whole).
std::optional<PageAnswer> ReadAnswerAt(const platform::Automation& automation, const AnswerPlace& place,
                                       const PageSignTexts& signs, qsizetype cap = kAnswerTextCap);

// The limit or error messages that stand between the conversation and the composer of the prompt
// box, folded to one line each: read before a submit, so that a later read can tell them from this
// turn's. Only the elements before the composer that hold no more than a message are read.
QStringList StandingNotices(const platform::Automation& automation,
                            const platform::AutomationElement& promptBox, const PageSignTexts& signs);

// The element's content as plain text: blocks on lines of their own, table cells apart by
// tabs, code with its line breaks and indentation; buttons, images and edit fields left out.
QString PlainTextOf(const platform::AutomationElement& element, qsizetype cap = kAnswerTextCap);

// `readProviderResponse`: {observed, responding, text, detail, promptFound, sign, signText, openingNotice,
// address, links},
// `links` a list of {text, address} maps.
// Arguments as for getProviderResponseState (`name`, `patterns`, `domain`, optional `expectedWindowHandle`)
// plus `prompt` and optional `speakerLabels`. The window read is the expected one, else the one in front when
// its title names the AI; its page is read only while its address bar shows the AI's own host.
// Given `places`, a read while the page shows its answering control reads only where an earlier read
// found the answer (the text so far, read again and again while the page writes), and finds the page
// and the control through what the last look kept of them (AnsweringPages); every other read reads
// the whole page, and notes where the answer is.
class AnswerPlaces;
engine::EncodableMap ReadProviderResponse(const platform::Platform& desktop, const engine::EncodableMap& args,
                                          AnswerPlaces* places = nullptr);

// Where the answers to the turns being followed were last found, by window, AI and prompt; the few
// last ones. One prompt sent to several AIs whose tabs share a window is one turn on each AI's own
// page: each AI's place is its own. Used from one thread at a time (the browser worker's).
class AnswerPlaces {
public:
    // Who a place belongs to: the window and the AI (`name`) of a call, and the prompt it sent.
    struct Key {
        platform::WindowId window = 0;
        QString ai;
        QString prompt;
        bool operator==(const Key&) const = default;
    };
    // The key of a read's arguments (`expectedWindowHandle`, `name`, `prompt`).
    static Key keyOf(const engine::EncodableMap& args);

    const AnswerPlace* find(const Key& key) const;
    void keep(const Key& key, const AnswerPlace& place);
    // The conversation's address as the read that kept the place found it, for the reads there after.
    void keepAddress(const Key& key, const QString& address);
    QString addressOf(const Key& key) const;
    qsizetype size() const { return m_places.size(); }
    // The pages seen writing, shared with the state looks (ReadResponseStateOfPage).
    AnsweringPages& answering() { return m_answering; }

private:
    struct Entry {
        Key key;
        AnswerPlace place;
        QString address;
    };
    static constexpr qsizetype kMost = 16;
    QList<Entry> m_places;  // the newest last
    AnsweringPages m_answering;
};

}  // namespace vexa::runner
