#include "runner/browser/tab_composer_checks.h"

#include "runner/runner_utils.h"

#include <algorithm>

namespace vexa::runner {

namespace {

using platform::AutomationCondition;
using platform::AutomationElement;
using platform::ControlType;

const int kMinComposerWidth = 250;
// The composer sits low on the page; anything starting in the upper part is a search
// box or the address bar.
const int kComposerTopPercent = 45;

bool namesComposer(const AutomationElement& element, const SiteProfile& site, bool workWorkspace) {
    const QString id = ToLowerWide(element.automationId().value_or(QString()));
    const QString name = ToLowerWide(element.name().value_or(QString()));
    const bool knownId = std::any_of(site.composer.ids.begin(), site.composer.ids.end(),
                                     [&](const QString& known) { return id.contains(ToLowerWide(known)); });
    // The site's own name for it today (the profile's first); the other names are weaker signs.
    const QString first = site.composer.names.value(0);
    if (knownId || (!first.isEmpty() && name.contains(first)))
        return true;
    // A workspace of the site may label the composer with plainer names ("=" before a name: the
    // whole name, "Prompt" but never "Prompt box").
    return workWorkspace && std::any_of(site.workspaceComposerNames.begin(),
                                        site.workspaceComposerNames.end(), [&](const QString& word) {
                                            return word.startsWith(u'=') ? name == QStringView(word).mid(1)
                                                                         : name.contains(word);
                                        });
}

bool isComposer(const AutomationElement& element, const QRect& windowRect, const SiteProfile& site,
                bool workWorkspace) {
    if (element.isOffscreen() != false || element.isKeyboardFocusable() != true)
        return false;
    const auto rect = element.boundingRectangle();
    if (!rect || rect->width() < kMinComposerWidth)
        return false;
    const int windowHeight = windowRect.height();
    if (windowHeight <= 0)
        return false;
    if (rect->top() < windowRect.top() + windowHeight * kComposerTopPercent / 100)
        return false;
    return namesComposer(element, site, workWorkspace);
}

}  // namespace

bool IsTabItemSelected(const platform::AutomationElement* tabItem) {
    if (!tabItem || !tabItem->hasPattern(platform::Pattern::SelectionItem))
        return false;
    return tabItem->isSelected().value_or(false);
}

bool VerifySiteComposer(const platform::Automation* automation, const platform::AutomationElement* window,
                        const QString& windowTitle, const SiteProfile& site, StepLog* log) {
    if (!automation || !window || (site.composer.ids.isEmpty() && site.composer.names.isEmpty()))
        return false;
    const AutomationCondition condition = AutomationCondition::anyOf(
        {AutomationCondition::ofType(ControlType::Edit), AutomationCondition::ofType(ControlType::Document)});
    const auto found = window->findAll(condition, platform::TreeScope::Descendants);
    if (!found.ok())
        return false;

    const QRect windowRect = window->boundingRectangle().value_or(QRect());
    const bool workWorkspace =
        !site.workspaceMark.isEmpty() && ContainsNoCase(windowTitle, site.workspaceMark);
    for (const auto& element : found.value) {
        if (!element || !isComposer(*element, windowRect, site, workWorkspace))
            continue;
        if (log)
            AppendLogEntry(*log, site.label + QStringLiteral(" content verification"),
                           QStringLiteral("PASS: selected tab exposes a verified lower-page %1 composer")
                               .arg(site.label));
        return true;
    }
    return false;
}

}  // namespace vexa::runner
