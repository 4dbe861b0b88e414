#include "runner/browser/foreground_probes.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/control_recognition.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_matching.h"
#include "runner/runner_utils.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <limits>

namespace vexa::runner {

using platform::AutomationCondition;
using platform::AutomationElement;
using platform::AutomationResult;
using platform::ControlType;
using platform::ElementPtr;
using platform::Pattern;
using platform::WindowId;

namespace {

const QStringList kBrowserFieldWords = {QStringLiteral("search"), QStringLiteral("address"),
                                        QStringLiteral("url"), QStringLiteral("omnibox")};
constexpr qint64 kEditBonus = 3'000'000'000LL;
constexpr qint64 kPromptWordBonus = 2'000'000'000LL;
constexpr qint64 kWideBonus = 500'000'000LL;

// The looks of a readiness wait: each a whole search and focus, a short pause apart; the three in a
// row must find the same composer in the same place.
constexpr std::chrono::milliseconds kReadyPause{30};
// A busy browser reports a focus request to accessibility only some time after it took it: the
// focus is read again this often, for at most this long, before its place is judged.
constexpr std::chrono::milliseconds kFocusPause{50};
constexpr std::chrono::milliseconds kFocusBound{2000};
constexpr std::chrono::milliseconds kPastePause{180};
constexpr int kStableChecks = 3;

bool HoldsAny(const QString& lowerText, const QStringList& words) {
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return lowerText.contains(w); });
}

bool NonEmpty(const QRect& rect) { return rect.width() > 0 && rect.height() > 0; }

QString LowerName(const AutomationElement& element) {
    return ToLowerWide(element.name().value_or(QString()));
}

// A site whose composer is told by its name alone, whatever its role.
bool NamesItsComposer(const SiteProfile& site) { return site.pasteRules == PasteRules::NamedComposer; }

// The line a prompt box must begin at or below: the profile's share of the window down from its top.
int LowerPageLine(const QRect& windowRect, const SiteControl& composer) {
    const qint64 percent = composer.lowerPlace ? composer.topPercent : 0;
    const qint64 line = qint64(windowRect.top()) + percent * windowRect.height() / 100;
    return int(std::clamp<qint64>(line, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An element of the window with its lower-cased name, read once for every check of a probe.
struct NamedElement {
    ElementPtr element;
    QString lowerName;
};

QList<NamedElement> WithNames(const QList<ElementPtr>& elements) {
    QList<NamedElement> named;
    named.reserve(elements.size());
    for (const ElementPtr& element : elements)
        if (element)
            named.append({element, LowerName(*element)});
    return named;
}

// `signInNames`: the site's own, lower-cased (the provider catalogue's, as the call brings them).
bool SignInPanelVisible(const QList<NamedElement>& elements, const QStringList& signInNames) {
    if (signInNames.isEmpty())
        return false;
    // The name first: it rules out nearly every element without another call to the browser.
    return std::any_of(elements.begin(), elements.end(), [&](const NamedElement& e) {
        return HoldsAny(e.lowerName, signInNames) && e.element->isOffscreen() == std::optional(false);
    });
}

struct Candidate {
    ElementPtr element;
    ControlType type = ControlType::Unknown;
    bool focusable = false;
};

struct SearchCounts {
    int scanned = 0;
    int named = 0;
    int visible = 0;
    int nonFocusableNamed = 0;
    int wrongType = 0;
};

// `scanned` is how many elements the window gave, null ones included.
Candidate ChoosePromptBox(const QList<NamedElement>& elements, int scanned, const SiteProfile& site, int line,
                          SearchCounts& counts) {
    const bool namedComposer = NamesItsComposer(site);
    Candidate chosen;
    qint64 best = -1;
    counts.scanned = scanned;
    for (const auto& [element, name] : elements) {
        if (HoldsAny(name, kBrowserFieldWords))
            continue;
        if (namedComposer) {
            if (!HoldsAny(name, site.composer.names))
                continue;
            ++counts.named;
        }
        const ControlType type = element->controlType().value_or(ControlType::Unknown);
        const std::optional<QRect> rect = element->boundingRectangle();
        if (element->isEnabled() != std::optional(true) || element->isOffscreen() != std::optional(false) ||
            !rect || !NonEmpty(*rect))
            continue;
        ++counts.visible;
        const bool focusable = element->isKeyboardFocusable().value_or(false);
        if (type != ControlType::Edit) {
            if (!namedComposer)
                continue;
            if (type != ControlType::Document) {
                ++counts.wrongType;
                continue;
            }
        }
        if (!focusable) {
            if (!namedComposer)
                continue;
            ++counts.nonFocusableNamed;
        }
        if (rect->top() < line)
            continue;
        qint64 score = qint64(rect->width()) * qint64(rect->height());
        if (type == ControlType::Edit)
            score += kEditBonus;
        if (HoldsAny(name, site.composer.names))
            score += kPromptWordBonus;
        if (rect->width() > 300)
            score += kWideBonus;
        if (score > best) {
            best = score;
            chosen = {element, type, focusable};
        }
    }
    return chosen;
}

// The focused element lies wholly inside the chosen one (an inner editor that takes
// the focus on the composer's behalf).
bool IsContainedProxy(const AutomationElement& chosen, const AutomationElement& focused) {
    const std::optional<QRect> outer = chosen.boundingRectangle();
    const std::optional<QRect> inner = focused.boundingRectangle();
    if (!outer || !inner || !NonEmpty(*inner))
        return false;
    return inner->left() >= outer->left() && inner->top() >= outer->top() &&
           inner->right() <= outer->right() && inner->bottom() <= outer->bottom();
}

// The focused element once the focus has answered the request to move to `chosen`: on it or
// inside it, or at least somewhere else than `before`; read again within kFocusBound while it has
// not. Where it is then is judged by the caller.
AutomationResult<ElementPtr> FocusAfterRequest(const platform::Platform& desktop,
                                               const AutomationElement& chosen,
                                               const AutomationResult<ElementPtr>& before) {
    platform::Automation& automation = desktop.automation;
    const qint64 deadline = desktop.clock.elapsedMs() + kFocusBound.count();
    for (;;) {
        AutomationResult<ElementPtr> focused = automation.focusedElement();
        const bool answered =
            focused.ok() && focused.value &&
            (automation.sameElement(chosen, *focused.value) || IsContainedProxy(chosen, *focused.value) ||
             !before.ok() || !before.value || !automation.sameElement(*before.value, *focused.value));
        if (answered || desktop.clock.elapsedMs() >= deadline)
            return focused;
        PollPause(desktop.clock, kFocusPause);
    }
}

constexpr QChar kEmbeddedObject(0xFFFC);
// How deep an editor's blocks are read: its paragraphs, a list in one, its items.
constexpr int kEditorLevels = 3;

// An editor's text with its blocks read in: a ProseMirror-like editor's own text holds one U+FFFC per
// paragraph, where each child's text stands. Left as it is where the children do not match them one
// for one (the browser also gives the runs between them as children).
QString EditorText(const AutomationElement& element, const QString& text, int levels) {
    const qsizetype objects = text.count(kEmbeddedObject);
    if (objects == 0 || levels <= 0)
        return text;
    const AutomationResult<QList<ElementPtr>> kids =
        element.findAll(AutomationCondition::any(), platform::TreeScope::Children);
    if (!kids.ok() || kids.value.size() != objects)
        return text;
    QString expanded;
    qsizetype next = 0;
    for (const QChar c : text) {
        if (c != kEmbeddedObject) {
            expanded.append(c);
            continue;
        }
        const ElementPtr& kid = kids.value.at(next++);
        QString inner = kid ? kid->textContent().value_or(QString()) : QString();
        // An empty paragraph holds only its line break.
        while (inner.endsWith(u'\n'))
            inner.chop(1);
        // Paragraphs one after another are lines of the text.
        if (!expanded.isEmpty() && !expanded.endsWith(u'\n'))
            expanded.append(u'\n');
        expanded.append(kid ? EditorText(*kid, inner, levels - 1) : inner);
    }
    return expanded;
}

// The focused element's value: nullopt when there is no focused element or no Value
// pattern; `exposed` is set when the pattern is there (its value may still be unreadable).
std::optional<QString> FocusedValue(platform::Automation& automation, bool& exposed, bool& focusedFound) {
    focusedFound = false;
    if (!automation.isAvailable())
        return std::nullopt;
    const AutomationResult<ElementPtr> focused = automation.focusedElement();
    if (!focused.ok() || !focused.value)
        return std::nullopt;
    focusedFound = true;
    if (!focused.value->hasPattern(Pattern::Value))
        return std::nullopt;
    exposed = true;
    const std::optional<QString> value = focused.value->value();
    return value ? ComposerText(*focused.value, *value) : value;
}

}  // namespace

QString ComposerText(const AutomationElement& element, const QString& value) {
    return EditorText(element, value, kEditorLevels);
}

bool IsFocusableOnScreen(const AutomationElement* element, QRect* rect) {
    if (!element)
        return false;
    if (element->isEnabled() != std::optional(true) ||
        element->isKeyboardFocusable() != std::optional(true) ||
        element->isOffscreen() != std::optional(false))
        return false;
    const std::optional<QRect> bounds = element->boundingRectangle();
    if (!bounds || !NonEmpty(*bounds))
        return false;
    if (rect)
        *rect = *bounds;
    return true;
}

bool VerifyForegroundTarget(const platform::Platform& desktop, WindowId window,
                            const engine::EncodableMap& args, QString& detail) {
    if (window == 0 || !desktop.windows.isWindow(window)) {
        detail = QStringLiteral("No foreground window");
        return false;
    }
    if (const std::optional<std::int64_t> expected =
            HandleArg(&args, QStringLiteral("expectedWindowHandle"))) {
        if (WindowId(*expected) == window) {
            detail = QStringLiteral("PASS: foreground window id matches activated AI window");
            return true;
        }
        detail = QStringLiteral("FAIL: foreground window id does not match activated AI window");
        return false;
    }
    const QString title = WindowTitle(desktop.windows, window);
    const QString lowerTitle = ToLowerWide(title);
    QStringList needles = StringListArg(&args);
    needles.append(StringArg(&args, QStringLiteral("name")));
    for (const QString& needle : needles) {
        const QString lowerNeedle = ToLowerWide(needle);
        if (!lowerNeedle.isEmpty() && lowerTitle.contains(lowerNeedle)) {
            detail = QStringLiteral("PASS: foreground title is ") + title;
            return true;
        }
    }
    detail = QStringLiteral("FAIL: foreground title is ") + title;
    return false;
}

bool VerifyProviderAddress(const platform::Platform& desktop, WindowId window, const QString& providerName,
                           const SiteProfile& site, QString& detail) {
    if (site.hosts.isEmpty()) {
        detail = QStringLiteral("no chat host is known for ") + providerName;
        return false;
    }
    QString why;
    const QString address = ReadWindowAddressBar(desktop, window, &why);
    return ProviderAddressVerdict(address, why, providerName, site, detail);
}

bool ProviderAddressVerdict(const QString& address, const QString& why, const QString& providerName,
                            const SiteProfile& site, QString& detail) {
    if (address.isEmpty()) {
        detail = QStringLiteral("the address bar of the window in front could not be read");
        if (!why.isEmpty())
            detail += QStringLiteral(" (") + QuoteForLog(why) + u')';
        return false;
    }
    const bool matches = ProviderAddressMatches(address, site);
    detail = QStringLiteral("address \"%1\" is %2on the chat host of %3")
                 .arg(QuoteForLog(address), matches ? QString() : QStringLiteral("not "), providerName);
    return matches;
}

namespace {

// An address as the address bar and a page both tell it: the bar may leave out the scheme and
// show escaped characters decoded.
QString ComparableAddress(const QString& text) {
    const QUrl url = QUrl::fromUserInput(text.trimmed());
    if (text.trimmed().isEmpty() || !url.isValid())
        return {};
    return url.adjusted(QUrl::RemoveScheme | QUrl::StripTrailingSlash | QUrl::RemoveFragment)
        .toString(QUrl::FullyDecoded);
}

}  // namespace

// Firefox's other tabs read as on screen too: a composer of another tab would be a candidate.

ElementPtr ShownTabPage(const ElementPtr& root, QString& failure) {
    const AutomationResult<QList<ElementPtr>> documents =
        root->findAll(AutomationCondition::ofType(ControlType::Document));
    QList<ElementPtr> pages;
    if (documents.ok())
        for (const ElementPtr& document : documents.value)
            if (document && !document->documentAddress().value_or(QString()).isEmpty())
                pages.append(document);
    if (pages.size() < 2)
        return root;
    const AutomationResult<QList<ElementPtr>> tabs =
        root->findAll(AutomationCondition::ofType(ControlType::TabItem));
    QString shownName;
    if (tabs.ok())
        for (const ElementPtr& tab : tabs.value)
            if (tab && tab->isSelected() == std::optional(true))
                shownName = tab->name().value_or(QString());
    QList<ElementPtr> named;
    for (const ElementPtr& page : pages)
        if (!shownName.isEmpty() && page->name().value_or(QString()) == shownName)
            named.append(page);
    const bool shownNamed = !named.isEmpty();
    if (named.size() > 1) {
        const QString address = ComparableAddress(ReadAddressBarUrl(root.get()));
        QList<ElementPtr> atAddress;
        for (const ElementPtr& page : named)
            if (!address.isEmpty() &&
                ComparableAddress(page->documentAddress().value_or(QString())) == address)
                atAddress.append(page);
        named = atAddress;
    }
    if (named.size() == 1)
        return named.first();
    // No page carries the selected tab's name (Chromium may add to it, and a frame of the shown
    // page can be a page of its own): the window as a whole, where recognition still refuses close calls.
    if (named.isEmpty() && !shownNamed)
        return root;
    failure = QStringLiteral("The page of the tab shown could not be told from the window's other tabs; "
                             "nothing typed");
    return nullptr;
}

namespace {

struct PromptSearch {
    Candidate chosen;
    SearchCounts counts;
    QString failure;  // the probe's detail when nothing was chosen
    QString healed;   // the trace's note when the composer was found by other than its names
    int line = 0;
    bool namedComposer = false;  // the profile names its composer alone (NamedComposer rules)
};

// Editors of a page that are neither edit fields nor documents (a ProseMirror-like block that takes
// typed text in place): asked of the browser by their editable state, which it answers without a walk.
QList<NamedElement> EditorsWithoutEditRole(const AutomationElement& page) {
    const AutomationResult<QList<ElementPtr>> found = page.findAll(
        AutomationCondition::allOf({AutomationCondition::editable(), AutomationCondition::onScreen()}));
    QList<ElementPtr> editors;
    if (found.ok())
        for (const ElementPtr& element : found.value) {
            const std::optional<ControlType> type = element ? element->controlType() : std::nullopt;
            if (type && *type != ControlType::Edit && *type != ControlType::Document)
                editors.append(element);
        }
    return WithNames(editors);
}

// The composer of a site whose profile does not name it alone: recognised by its features together.
// No candidate at all is the plain miss; candidates none of which stands out are a changed page.
void ChooseByRecognition(PromptSearch& search, const QList<NamedElement>& elements,
                         const QList<NamedElement>& editors, const SiteProfile& site, const QRect& window) {
    QList<ControlCandidate> candidates;
    candidates.reserve(elements.size() + editors.size());
    for (const NamedElement& element : elements)
        candidates.append({element.element, element.lowerName});
    for (const NamedElement& editor : editors)
        candidates.append({editor.element, editor.lowerName, true});
    const Recognition recognition = RecognizeControl(candidates, site.composer, site.send.names, window,
                                                     search.line, QStringLiteral("composer"));
    if (recognition.element) {
        search.chosen = {recognition.element, recognition.type, recognition.focusable};
        search.healed = recognition.note;
        // A composer taken above the lower-page line (still named as its profile names it) sets the
        // line its focus is checked against.
        if (const std::optional<QRect> rect = recognition.element->boundingRectangle())
            search.line = std::min(search.line, rect->top());
    } else if (recognition.score == 0) {
        search.failure = QStringLiteral("No visible keyboard-focusable prompt box found");
    } else {
        search.failure =
            kPageChanged + QStringLiteral(": ") + recognition.note + QStringLiteral("; nothing typed");
    }
}

PromptSearch SearchPromptBox(const platform::Platform& desktop, WindowId window, const SiteProfile& site,
                             const QStringList& signInNames) {
    PromptSearch search;
    if (window == 0 || !desktop.windows.isWindow(window)) {
        search.failure = QStringLiteral("No foreground browser window");
        return search;
    }
    if (!desktop.automation.isAvailable()) {
        search.failure = QStringLiteral("UI Automation unavailable");
        return search;
    }
    const AutomationResult<ElementPtr> root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value) {
        search.failure = QStringLiteral("Could not inspect foreground window");
        return search;
    }
    search.namedComposer = NamesItsComposer(site);
    // The address bar of the tree just taken: the same window, without taking it again.
    if (search.namedComposer && !SiteServesAddress(site, ReadAddressBarUrl(root.value.get()))) {
        search.failure = site.label + QStringLiteral(" URL not verified; nothing pasted");
        return search;
    }

    // A named composer is told by its name, whatever its role, so its search reads the name
    // of every element on screen; one search serves the sign-in check and the choice. Elements
    // off screen can neither show a sign-in panel nor be chosen, and on a long thread they are
    // nearly all of the page: their names are not read, and the counts in the details are of
    // the elements on screen.
    const AutomationCondition condition =
        search.namedComposer
            ? AutomationCondition::onScreen()
            : AutomationCondition::anyOf({AutomationCondition::ofType(ControlType::Edit),
                                          AutomationCondition::ofType(ControlType::Document)});
    const ElementPtr page = ShownTabPage(root.value, search.failure);
    if (!page)
        return search;
    const AutomationResult<QList<ElementPtr>> found = page->findAll(condition);
    if (!found.ok()) {
        search.failure = QStringLiteral("No editable controls exposed by browser");
        return search;
    }
    const QList<NamedElement> elements = WithNames(found.value);
    QStringList lowerSignIn;
    for (const QString& name : signInNames)
        if (!name.trimmed().isEmpty())
            lowerSignIn.append(ToLowerWide(name.trimmed()));
    if (search.namedComposer && SignInPanelVisible(elements, lowerSignIn)) {
        search.failure =
            site.label +
            QStringLiteral(" sign-in panel visible; nothing pasted. Make page ready manually, then retry.");
        return search;
    }

    const std::optional<platform::WindowInfo> info = desktop.windows.windowInfo(window);
    search.line = LowerPageLine(info ? info->rect : QRect(), site.composer);

    const SearchCounts& counts = search.counts;
    if (!search.namedComposer) {
        ChooseByRecognition(search, elements, EditorsWithoutEditRole(*page), site,
                            info ? info->rect : QRect());
        return search;
    }
    search.chosen = ChoosePromptBox(elements, int(found.value.size()), site, search.line, search.counts);
    if (!search.chosen.element) {
        // Renamed, translated or turned into another editor kind: recognised by its features together,
        // as on any other site; the named composer's own checks of the focus still hold.
        PromptSearch recognised = search;
        ChooseByRecognition(recognised, elements, EditorsWithoutEditRole(*page), site,
                            info ? info->rect : QRect());
        if (recognised.chosen.element)
            return recognised;
    }
    if (!search.chosen.element)
        search.failure = search.namedComposer
                             ? QStringLiteral("No verified %1 composer; scannedControls=%2; named=%3; "
                                              "visible=%4; nonFocusableNamed=%5; wrongType=%6")
                                   .arg(site.label)
                                   .arg(counts.scanned)
                                   .arg(counts.named)
                                   .arg(counts.visible)
                                   .arg(counts.nonFocusableNamed)
                                   .arg(counts.wrongType)
                             : QStringLiteral("No visible keyboard-focusable prompt box found");
    return search;
}

}  // namespace

ElementPtr FindProviderPromptBox(const platform::Platform& desktop, WindowId window, const QString&,
                                 const SiteProfile& site, const QStringList& signInNames) {
    return SearchPromptBox(desktop, window, site, signInNames).chosen.element;
}

namespace {

// How far up from the focused element a page's dialog is looked for: a field, its label and form
// wrappers, the dialog.
constexpr int kDialogLevels = 12;

// The dialog of the page that holds `focused` (a modal upgrade or sign-up dialog over the composer),
// with its name; null when the focus is in no dialog of a page. `modalOnly`: only a dialog that
// says it keeps the rest of its page from input.
ElementPtr DialogHolding(const ElementPtr& focused, bool modalOnly, QString& name) {
    ElementPtr dialog;
    ElementPtr at = focused;
    for (int level = 0; at && level < kDialogLevels; ++level) {
        const ControlType type = at->controlType().value_or(ControlType::Unknown);
        // A dialog counts only inside a page: the browser's own windows are no overlay.
        if (type == ControlType::Document)
            return dialog;
        if (!dialog) {
            const QString role = at->roleName().value_or(QString());
            const bool isDialog = type == ControlType::Window || role.contains(u"dialog") || role == u"alert";
            if (isDialog && (!modalOnly || at->isModal() == std::optional(true))) {
                dialog = at;
                name = at->name().value_or(QString()).trimmed();
            }
        }
        const AutomationResult<ElementPtr> parent = at->parentElement();
        at = parent.ok() ? parent.value : nullptr;
    }
    return nullptr;
}

// The refusal when a dialog of the page keeps the focus from the composer: keys would go into the
// dialog's own fields, and no retry changes that.
QString DialogRefusal(const ElementPtr& focused, const QString& dialogName) {
    const QString field = focused ? focused->name().value_or(QString()).trimmed() : QString();
    return kPageChanged + QStringLiteral(": a dialog over the page holds the focus (\u201C%1\u201D; focus on "
                                         "\u201C%2\u201D); nothing typed")
                              .arg(QuoteForLog(dialogName), QuoteForLog(field));
}

// What a focus check found, for the readiness wait.
struct FocusCheck {
    bool ready = false;
    bool final = false;  // no retry can help (a dialog holds the focus)
    ElementPtr chosen;   // the composer the check focused
};

FocusCheck FocusPromptBox(const platform::Platform& desktop, WindowId window, const QString& providerName,
                          const SiteProfile& site, QString& detail, const QStringList& signInNames) {
    FocusCheck check;
    const PromptSearch search = SearchPromptBox(desktop, window, site, signInNames);
    if (!search.chosen.element) {
        detail = search.failure;
        return check;
    }

    platform::Automation& automation = desktop.automation;
    const bool namedComposer = search.namedComposer;
    const int line = search.line;
    const Candidate& chosen = search.chosen;
    const SearchCounts& counts = search.counts;

    const AutomationResult<ElementPtr> before = automation.focusedElement();
    QString dialogName;
    if (before.ok() && before.value && !automation.sameElement(*chosen.element, *before.value) &&
        !IsContainedProxy(*chosen.element, *before.value) && DialogHolding(before.value, true, dialogName)) {
        detail = DialogRefusal(before.value, dialogName);
        check.final = true;
        return check;
    }
    if (chosen.element->setFocus() != platform::AutomationStatus::Ok) {
        detail = QStringLiteral("Prompt box found, but SetFocus failed");
        return check;
    }
    const AutomationResult<ElementPtr> focused = FocusAfterRequest(desktop, *chosen.element, before);
    if (!focused.ok() || !focused.value) {
        detail = QStringLiteral("Prompt focus could not be verified");
        return check;
    }
    const bool onComposer = automation.sameElement(*chosen.element, *focused.value) ||
                            IsContainedProxy(*chosen.element, *focused.value);
    if (!onComposer && DialogHolding(focused.value, false, dialogName)) {
        detail = DialogRefusal(focused.value, dialogName);
        check.final = true;
        return check;
    }
    if (HoldsAny(LowerName(*focused.value), kBrowserFieldWords)) {
        detail = QStringLiteral("Browser search/address field detected; message was not sent");
        return check;
    }

    QString focusKind;
    if (namedComposer) {
        if (automation.sameElement(*chosen.element, *focused.value))
            focusKind = QStringLiteral("exact element");
        else if (IsContainedProxy(*chosen.element, *focused.value))
            focusKind = QStringLiteral("contained proxy");
        else {
            detail =
                site.label + QStringLiteral(" composer focus not verified; focused control is not the named "
                                            "composer or its contained proxy; nothing pasted");
            return check;
        }
    }

    QRect focusedRect;
    bool placed = false;
    if (namedComposer) {
        const std::optional<QRect> rect = focused.value->boundingRectangle();
        placed = rect && NonEmpty(*rect);
        if (placed)
            focusedRect = *rect;
    } else {
        placed = IsFocusableOnScreen(focused.value.get(), &focusedRect);
    }
    // A focus taken by another control (a box of another tab, an edit box above) is not the composer's.
    placed = placed && onComposer && focusedRect.top() >= line;

    if (placed) {
        const QString healed = search.healed.isEmpty() ? QString() : QStringLiteral("; ") + search.healed;
        detail =
            namedComposer
                ? QStringLiteral("Verified %1 composer; role=%2; namedCandidates=%3; "
                                 "browserFocusable=%4; focus=%5")
                          .arg(site.label)
                          .arg(int(chosen.type))
                          .arg(counts.named)
                          .arg(chosen.focusable ? QStringLiteral("true") : QStringLiteral("false"),
                               focusKind) +
                      healed
                : QStringLiteral("Verified lower-page AI prompt box focused for ") + providerName + healed;
        check.ready = true;
        check.chosen = chosen.element;
        return check;
    }
    // A page that hands the focus to an inner element accessibility does not place: still only
    // the composer itself or an element within it.
    if (site.composer.focusProxy && onComposer) {
        detail = QStringLiteral("Verified lower-page %1 composer focused through accessibility proxy")
                     .arg(site.label);
        check.ready = true;
        check.chosen = chosen.element;
        return check;
    }
    detail = QStringLiteral("Focused control is not a verified lower-page AI prompt box");
    return check;
}

}  // namespace

bool FocusProviderPromptBox(const platform::Platform& desktop, WindowId window, const QString& providerName,
                            const SiteProfile& site, QString& detail, const QStringList& signInNames) {
    return FocusPromptBox(desktop, window, providerName, site, detail, signInNames).ready;
}

bool InspectComposerValue(const platform::Platform& desktop, QString& detail, bool& exposed) {
    exposed = false;
    if (!desktop.automation.isAvailable()) {
        detail = QStringLiteral("UI Automation unavailable");
        return false;
    }
    bool focusedFound = false;
    const std::optional<QString> value = FocusedValue(desktop.automation, exposed, focusedFound);
    if (!focusedFound) {
        detail = QStringLiteral("No focused prompt element");
        return false;
    }
    if (!value) {
        detail = QStringLiteral("Prompt text value is not exposed");
        return false;
    }
    if (value->isEmpty()) {
        detail = QStringLiteral("Prompt is empty");
        return false;
    }
    detail = QStringLiteral("Prompt still contains text");
    return true;
}

bool WaitForPromptBoxReady(const platform::Platform& desktop, WindowId window, const QString& providerName,
                           const SiteProfile& site, std::chrono::milliseconds bound, QString& detail,
                           const QStringList& signInNames) {
    QString last = QStringLiteral("Prompt box not ready");
    int consecutive = 0;
    ElementPtr steady;
    std::optional<QRect> steadyRect;
    const qint64 deadline = desktop.clock.elapsedMs() + bound.count();
    for (int check = 1; bound.count() > 0; ++check) {
        QString current;
        const FocusCheck found = FocusPromptBox(desktop, window, providerName, site, current, signInNames);
        last = current;
        if (found.final) {
            detail = QStringLiteral("FAIL: ") + last;
            return false;
        }
        // Stable: the same composer in the same place at every look, not only a composer at each.
        const std::optional<QRect> rect = found.ready ? found.chosen->boundingRectangle() : std::nullopt;
        const bool same =
            steady && rect && steadyRect == rect && desktop.automation.sameElement(*steady, *found.chosen);
        consecutive = !found.ready ? 0 : same ? consecutive + 1 : 1;
        steady = found.ready ? found.chosen : nullptr;
        steadyRect = rect;
        if (consecutive == kStableChecks) {
            detail =
                QStringLiteral("PASS: verified prompt box remained ready across three checks; attempt=%1; ")
                    .arg(check) +
                last;
            return true;
        }
        if (desktop.clock.elapsedMs() >= deadline)
            break;
        PollPause(desktop.clock, kReadyPause);
    }
    detail = QStringLiteral("FAIL: prompt box did not become stable; last result=") + last;
    return false;
}

bool VerifyPastedPromptStable(const platform::Platform& desktop, int maxChecks, QString& detail,
                              bool& exposed) {
    exposed = false;
    int consecutive = 0;
    for (int check = 1; check <= maxChecks; ++check) {
        bool focusedFound = false;
        const std::optional<QString> value = FocusedValue(desktop.automation, exposed, focusedFound);
        if (value && !value->isEmpty()) {
            if (++consecutive == kStableChecks) {
                detail =
                    QStringLiteral("PASS: pasted prompt remained available across three checks; attempt=%1")
                        .arg(check);
                return true;
            }
        } else {
            consecutive = 0;
        }
        PollPause(desktop.clock, kPastePause);
    }
    detail = exposed ? QStringLiteral("UNSTABLE: pasted prompt was not stable across three checks")
                     : QStringLiteral("INFO: prompt value is not exposed; conservative timing used");
    return false;
}

}  // namespace vexa::runner
