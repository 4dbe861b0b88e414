#include "runner/browser/tab_composer_checks.h"

#include "runner/runner_utils.h"

namespace vexa::runner {

namespace {

using platform::AutomationCondition;
using platform::AutomationElement;
using platform::ControlType;

const int kMinComposerWidth = 250;
// The composer sits low on the page; anything starting in the upper part is a search
// box or the address bar.
const int kComposerTopPercent = 45;

bool namesComposer(const AutomationElement& element, bool workWorkspace) {
    const QString id = ToLowerWide(element.automationId().value_or(QString()));
    const QString name = ToLowerWide(element.name().value_or(QString()));
    if (id.contains(u"prompt-textarea") || name.contains(u"message chatgpt"))
        return true;
    // Work workspaces label the composer with plainer names.
    return workWorkspace &&
           (name.contains(u"ask anything") || name == u"prompt" || name.contains(u"message"));
}

bool isComposer(const AutomationElement& element, const QRect& windowRect, bool workWorkspace) {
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
    return namesComposer(element, workWorkspace);
}

}  // namespace

bool IsTabItemSelected(const platform::AutomationElement* tabItem) {
    if (!tabItem || !tabItem->hasPattern(platform::Pattern::SelectionItem))
        return false;
    return tabItem->isSelected().value_or(false);
}

bool VerifyChatGptComposer(const platform::Automation* automation, const platform::AutomationElement* window,
                           const QString& windowTitle, StepLog* log) {
    if (!automation || !window)
        return false;
    const AutomationCondition condition = AutomationCondition::anyOf(
        {AutomationCondition::ofType(ControlType::Edit), AutomationCondition::ofType(ControlType::Document)});
    const auto found = window->findAll(condition, platform::TreeScope::Descendants);
    if (!found.ok())
        return false;

    const QRect windowRect = window->boundingRectangle().value_or(QRect());
    const bool workWorkspace = ContainsNoCase(windowTitle, QStringLiteral(u"\u00B7 Work"));
    for (const auto& element : found.value) {
        if (!element || !isComposer(*element, windowRect, workWorkspace))
            continue;
        if (log)
            AppendLogEntry(
                *log, QStringLiteral("ChatGPT content verification"),
                QStringLiteral("PASS: selected tab exposes a verified lower-page ChatGPT composer"));
        return true;
    }
    return false;
}

}  // namespace vexa::runner
