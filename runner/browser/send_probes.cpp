#include "runner/browser/send_probes.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/poll_pause.h"
#include "runner/runner_utils.h"

#include <chrono>
#include <initializer_list>

namespace vexa::runner {

namespace {

using platform::AutomationCondition;
using platform::ControlType;
using platform::ElementPtr;
using platform::Pattern;
using platform::WindowId;

constexpr std::chrono::milliseconds kStableCheckInterval{250};
constexpr std::chrono::milliseconds kRemovalPause{80};
constexpr int kMaxRemovals = 10;
constexpr int kComposerLevels = 6;

bool EqualsAny(const QString& name, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (name == QLatin1String(word))
            return true;
    return false;
}

bool ContainsAny(const QString& name, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (name.contains(QLatin1String(word)))
            return true;
    return false;
}

// The names pressed as Send for every provider.
bool IsExactSendName(const QString& lowerName) {
    return EqualsAny(lowerName, {"send", "send message", "send prompt", "submit"}) ||
           lowerName.contains(QLatin1String("send message"));
}

bool IsAttachmentRemovalName(const QString& lowerName) {
    return ContainsAny(lowerName, {"remove", "delete", "clear"}) &&
           ContainsAny(lowerName, {"attachment", "file", "upload"});
}

// A read that fails counts as disabled or off-screen.
bool IsVisibleAndEnabled(const platform::AutomationElement& element) {
    return element.isEnabled() == std::optional(true) && element.isOffscreen() == std::optional(false);
}

enum class SearchOutcome { Ok, NoWindow, NoAutomation, NoWindowElement, NoButtons };

struct ButtonSearch {
    SearchOutcome outcome = SearchOutcome::NoWindow;
    QList<ElementPtr> buttons;  // in tree order
};

// Which buttons a search takes: every one, or only those on screen, for a probe that passes
// over the others anyway (the browser leaves them out in the same call, so their names, nearly
// all of a page's buttons on a long thread, are never read).
enum class ButtonScope { All, OnScreen };

// The window's buttons, one snapshot. The window element is dropped on return; the buttons
// live only as long as the caller keeps the result.
ButtonSearch FindWindowButtons(const platform::Platform& desktop, WindowId window, ButtonScope scope) {
    ButtonSearch search;
    if (window == 0 || !desktop.windows.isWindow(window))
        return search;
    if (!desktop.automation.isAvailable()) {
        search.outcome = SearchOutcome::NoAutomation;
        return search;
    }
    const auto root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value) {
        search.outcome = SearchOutcome::NoWindowElement;
        return search;
    }
    // Only the shown tab's page: Firefox exposes its other tabs' pages as on screen too, and their
    // Send and Stop are not this page's.
    QString unknown;
    const ElementPtr page = ShownTabPage(root.value, unknown);
    if (!page) {
        search.outcome = SearchOutcome::NoButtons;
        return search;
    }
    const AutomationCondition buttons = AutomationCondition::ofType(ControlType::Button);
    auto found = page->findAll(scope == ButtonScope::OnScreen
                                   ? AutomationCondition::allOf({buttons, AutomationCondition::onScreen()})
                                   : buttons,
                               platform::TreeScope::Descendants);
    if (!found.ok()) {
        search.outcome = SearchOutcome::NoButtons;
        return search;
    }
    search.outcome = SearchOutcome::Ok;
    search.buttons = std::move(found.value);
    return search;
}

bool HoldsSendName(const QList<ElementPtr>& buttons) {
    for (const ElementPtr& button : buttons) {
        const std::optional<QString> name = button ? button->name() : std::nullopt;
        if (!name)
            continue;
        const QString lower = ToLowerWide(*name);
        if (IsExactSendName(lower) || IsSendButtonName(lower))
            return true;
    }
    return false;
}

// The buttons of the prompt box's composer, one snapshot. The composer is the nearest
// ancestor of the prompt box, at most six levels up, whose buttons include one with a
// Send name in any state (Send is disabled while the box is empty): chat pages keep the
// box, its attachment chips and Send in one form, while remove buttons elsewhere (a
// project's file list) belong to the user's other work. No prompt box, or no such
// ancestor: no buttons at all.
QList<ElementPtr> FindComposerButtons(const platform::Platform& desktop, WindowId window) {
    // Any page's composer, by the generic profile's rules.
    static const SiteProfile generic = SiteCatalogueArg({}).own;
    ElementPtr current = FindProviderPromptBox(desktop, window, QString(), generic);
    for (int level = 0; current && level < kComposerLevels; ++level) {
        const platform::AutomationResult<ElementPtr> parent = current->parentElement();
        if (!parent.ok() || !parent.value)
            return {};
        current = parent.value;
        auto found = current->findAll(AutomationCondition::ofType(ControlType::Button),
                                      platform::TreeScope::Descendants);
        if (!found.ok())
            return {};
        if (HoldsSendName(found.value))
            return std::move(found.value);
    }
    return {};
}

// How far up from the composer its form is looked for, and how far above or below it its Send may lie.
constexpr int kSendFormLevels = 4;
constexpr int kSendReach = 80;

struct HealedSend {
    ElementPtr button;
    QString note;  // the trace's words for how it was found
};

// The Send of a composer whose Send carries none of the names: the only button on screen level with
// the composer in its form, and enabled. Two or more there (attach, voice, a model menu), even one of
// them disabled, and none is taken: a Send still disabled must not leave the voice button the only one.
HealedSend SendBesideComposer(const platform::Platform& desktop, WindowId window, const SiteProfile& site) {
    const ElementPtr composer = FindProviderPromptBox(desktop, window, QString(), site);
    const std::optional<QRect> rect = composer ? composer->boundingRectangle() : std::nullopt;
    if (!rect)
        return {};
    platform::AutomationResult<ElementPtr> parent = composer->parentElement();
    for (int level = 0; level < kSendFormLevels && parent.ok() && parent.value; ++level) {
        const auto buttons = parent.value->findAll(AutomationCondition::allOf(
            {AutomationCondition::ofType(ControlType::Button), AutomationCondition::onScreen()}));
        QList<ElementPtr> beside;
        if (buttons.ok())
            for (const ElementPtr& button : buttons.value) {
                const std::optional<QRect> at = button ? button->boundingRectangle() : std::nullopt;
                if (at && at->bottom() >= rect->top() - kSendReach &&
                    at->top() <= rect->bottom() + kSendReach)
                    beside.append(button);
            }
        if (beside.size() > 1)
            return {};
        if (beside.size() == 1 && beside.first()->isEnabled() != std::optional(true))
            return {};
        if (beside.size() == 1)
            return {
                beside.first(),
                QStringLiteral("healed: Send found by role and place beside the composer; its name is now "
                               "\u201C%1\u201D")
                    .arg(QuoteForLog(beside.first()->name().value_or(QString())))};
        parent = parent.value->parentElement();
    }
    return {};
}

}  // namespace

bool IsSendButtonName(const QString& lowerName) {
    return EqualsAny(lowerName, {"send", "send message", "send prompt", "submit", "submit query",
                                 "send query", "submit search"});
}

namespace {

bool HasEnabledSendButtonNamed(const ButtonSearch& search, QString* buttonName) {
    for (qsizetype index = search.buttons.size() - 1; index >= 0; --index) {
        const ElementPtr& button = search.buttons.at(index);
        if (!button)
            continue;
        const std::optional<QString> name = button->name();
        if (!name)
            continue;
        const QString lower = ToLowerWide(*name);
        if (!IsExactSendName(lower) && !IsSendButtonName(lower))
            continue;
        if (!IsVisibleAndEnabled(*button))
            continue;
        if (buttonName)
            *buttonName = *name;
        return true;
    }
    return false;
}

}  // namespace

bool HasEnabledSendButton(const platform::Platform& desktop, WindowId window, QString* buttonName,
                          const SiteProfile* site) {
    const ButtonSearch search = FindWindowButtons(desktop, window, ButtonScope::OnScreen);
    if (search.outcome != SearchOutcome::Ok)
        return false;
    if (HasEnabledSendButtonNamed(search, buttonName))
        return true;
    if (!site)
        return false;
    const HealedSend healed = SendBesideComposer(desktop, window, *site);
    if (!healed.button)
        return false;
    if (buttonName)
        *buttonName = healed.button->name().value_or(QString());
    return true;
}

bool WaitForStableSendButton(const platform::Platform& desktop, WindowId window, int maxChecks,
                             QString& detail, int requiredSightings, const SiteProfile* site) {
    // A stable button needs at least one sighting: with a required count of 0 a page
    // without any Send button would otherwise pass.
    const int required = std::max(requiredSightings, 1);
    QString lastName;
    int count = 0;
    for (int attempt = 1; attempt <= maxChecks; ++attempt) {
        QString name;
        if (!HasEnabledSendButton(desktop, window, &name, site)) {
            count = 0;
            lastName.clear();
        } else if (count > 0 && name == lastName) {
            ++count;
        } else {
            count = 1;
            lastName = name;
        }
        if (count >= required) {
            detail =
                QStringLiteral("PASS: stable enabled Send button confirmed %1 times; attempt=%2; name=%3")
                    .arg(required)
                    .arg(attempt)
                    .arg(lastName);
            return true;
        }
        PollPause(desktop.clock, kStableCheckInterval);
    }
    detail =
        QStringLiteral("FAIL: enabled Send button did not become stable within %1 checks").arg(maxChecks);
    return false;
}

bool InvokeExactSendButton(const platform::Platform& desktop, WindowId window, const QString& providerName,
                           const SiteProfile& site, QString& detail) {
    // Every button: the failure detail counts the Send-named ones off screen too.
    const ButtonSearch search = FindWindowButtons(desktop, window, ButtonScope::All);
    switch (search.outcome) {
    case SearchOutcome::Ok:
        break;
    case SearchOutcome::NoWindow:
        detail = QStringLiteral("No browser window");
        return false;
    case SearchOutcome::NoAutomation:
        detail = QStringLiteral("UI Automation unavailable");
        return false;
    case SearchOutcome::NoWindowElement:
        detail = QStringLiteral("Could not inspect browser window");
        return false;
    case SearchOutcome::NoButtons:
        detail = QStringLiteral("No buttons exposed by browser");
        return false;
    }

    int exactNamed = 0;
    int visibleEnabled = 0;
    int invokable = 0;
    for (qsizetype index = search.buttons.size() - 1; index >= 0; --index) {
        const ElementPtr& button = search.buttons.at(index);
        if (!button)
            continue;
        const std::optional<QString> name = button->name();
        if (!name)
            continue;
        const QString lower = ToLowerWide(*name);
        if (!IsExactSendName(lower) && !site.send.names.contains(lower))
            continue;
        ++exactNamed;
        if (!IsVisibleAndEnabled(*button))
            continue;
        ++visibleEnabled;
        if (!button->hasPattern(Pattern::Invoke))
            continue;
        if (button->invoke() == platform::AutomationStatus::Ok) {
            detail = QStringLiteral("PASS: invoked exact send button %1 for %2").arg(*name, providerName);
            return true;
        }
        ++invokable;
    }
    if (exactNamed == 0) {
        const HealedSend healed = SendBesideComposer(desktop, window, site);
        if (healed.button && healed.button->hasPattern(Pattern::Invoke) &&
            healed.button->invoke() == platform::AutomationStatus::Ok) {
            detail = QStringLiteral("PASS: invoked send button %1 for %2; %3")
                         .arg(healed.button->name().value_or(QString()), providerName, healed.note);
            return true;
        }
    }
    detail =
        QStringLiteral("No invokable Send button; buttons=%1; exactNamed=%2; visibleEnabled=%3; invokable=%4")
            .arg(search.buttons.size())
            .arg(exactNamed)
            .arg(visibleEnabled)
            .arg(invokable);
    return false;
}

namespace {

QStringList LowerNames(const QStringList& names) {
    QStringList wanted;
    for (const QString& name : names)
        wanted.append(ToLowerWide(name.trimmed()));
    return wanted;
}

bool ShowsAnswering(const platform::AutomationElement& button, const QStringList& wanted, bool pageShown) {
    const std::optional<QString> name = button.name();
    const QString lower = name ? ToLowerWide(name->trimmed()) : QString();
    if (!name || !wanted.contains(lower) || button.isEnabled() != std::optional(true))
        return false;
    // A page that is not shown has nothing on screen; a shown page's answering control is.
    return !pageShown || button.isOffscreen() == std::optional(false);
}

}  // namespace

bool FindRespondingControl(const platform::Platform& desktop, WindowId window, const QStringList& names,
                           QString& detail) {
    const ButtonSearch search = FindWindowButtons(desktop, window, ButtonScope::OnScreen);
    if (search.outcome != SearchOutcome::Ok)
        return false;
    const QStringList wanted = LowerNames(names);
    for (qsizetype index = search.buttons.size() - 1; index >= 0; --index) {
        const ElementPtr& button = search.buttons.at(index);
        if (!button || !ShowsAnswering(*button, wanted, true))
            continue;
        detail =
            QStringLiteral("PASS: AI responding control is visible: ") + button->name().value_or(QString());
        return true;
    }
    detail = QStringLiteral("No visible AI responding control found");
    return false;
}

bool IsRespondingControl(const platform::AutomationElement& control, const QStringList& names,
                         bool pageShown) {
    return ShowsAnswering(control, LowerNames(names), pageShown);
}

bool FindRespondingControlIn(const platform::AutomationElement& page, const QStringList& names,
                             bool pageShown, QString& detail, ElementPtr* found) {
    const QStringList wanted = LowerNames(names);
    const auto buttons = page.findAll(AutomationCondition::ofType(ControlType::Button));
    if (buttons.ok()) {
        // From the last: the composer's controls come after the conversation.
        for (qsizetype index = buttons.value.size() - 1; index >= 0; --index) {
            const ElementPtr& button = buttons.value.at(index);
            if (!button || !ShowsAnswering(*button, wanted, pageShown))
                continue;
            detail = (pageShown ? QStringLiteral("PASS: AI responding control is visible: ")
                                : QStringLiteral("PASS: AI responding control is on its page: ")) +
                     button->name().value_or(QString());
            if (found)
                *found = button;
            return true;
        }
    }
    detail = pageShown ? QStringLiteral("No visible AI responding control found")
                       : QStringLiteral("No AI responding control on its page");
    return false;
}

int RemovePendingAttachments(const platform::Platform& desktop, WindowId window, QStringList* removedNames) {
    const QList<ElementPtr> buttons = FindComposerButtons(desktop, window);
    int removed = 0;
    for (qsizetype index = buttons.size() - 1; index >= 0 && removed < kMaxRemovals; --index) {
        const ElementPtr& button = buttons.at(index);
        if (!button)
            continue;
        const std::optional<QString> name = button->name();
        if (!name || !IsAttachmentRemovalName(ToLowerWide(*name)) || !IsVisibleAndEnabled(*button))
            continue;
        // A chip removed by an earlier press has left the page: its invoke fails.
        if (!button->hasPattern(Pattern::Invoke) || button->invoke() != platform::AutomationStatus::Ok)
            continue;
        ++removed;
        if (removedNames)
            removedNames->append(*name);
        desktop.clock.sleep(kRemovalPause);
    }
    return removed;
}

}  // namespace vexa::runner
