#include "runner/browser/answer_reading.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/paste_submit.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/send_probes.h"
#include "runner/browser/tab_selection.h"
#include "runner/runner_utils.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace vexa::runner {

using platform::AutomationCondition;
using platform::AutomationElement;
using platform::ControlType;
using platform::ElementPtr;
using platform::TreeScope;
using platform::WindowId;

namespace {

const QString kObserved = QStringLiteral("observed");
const QString kResponding = QStringLiteral("responding");
const QString kText = QStringLiteral("text");
const QString kDetail = QStringLiteral("detail");

engine::EncodableMap NotRead(const QString& detail) {
    return engine::EncodableMap{
        {kObserved, false}, {kResponding, false}, {kText, QString()}, {kDetail, detail}};
}

// A Chromium-family browser exposes only the shown tab's page: the AI's tab is shown for
// the read, and the tab that was shown comes back when this goes.
class ShownTab {
public:
    explicit ShownTab(const platform::Platform& desktop) : m_desktop(desktop) {}
    ShownTab(const ShownTab&) = delete;
    ShownTab& operator=(const ShownTab&) = delete;
    ~ShownTab() {
        if (m_previous)
            SelectTabItem(m_previous.get());
    }

    // Shows the tab whose title names the AI; false when no other tab does.
    bool showProviderTab(WindowId window, const engine::EncodableMap& args) {
        auto root = m_desktop.automation.elementFromWindow(window);
        if (!root.ok() || !root.value)
            return false;
        auto tabs = root.value->findAll(AutomationCondition::ofType(ControlType::TabItem));
        if (!tabs.ok())
            return false;
        QStringList needles = StringListArg(&args);
        needles.append(StringArg(&args, QStringLiteral("name")));
        ElementPtr shown;
        ElementPtr wanted;
        for (const ElementPtr& tab : tabs.value) {
            if (tab->isSelected().value_or(false)) {
                shown = tab;
                continue;
            }
            const QString title = ToLowerWide(ElementName(tab.get()));
            for (const QString& needle : needles)
                if (!wanted && !needle.trimmed().isEmpty() && title.contains(ToLowerWide(needle)))
                    wanted = tab;
        }
        if (!wanted || SelectTabItem(wanted.get()) != platform::AutomationStatus::Ok)
            return false;
        m_previous = shown;
        return true;
    }

private:
    const platform::Platform& m_desktop;
    ElementPtr m_previous;
};

bool ExposesOnlyShownTab(const platform::Platform& desktop, WindowId window) {
    const std::optional<platform::WindowInfo> info = desktop.windows.windowInfo(window);
    const QString image = info ? ProcessImageName(desktop.windows, info->processId) : QString();
    return BrowserLabelForProcess(image) != u"Firefox";
}

// The page's address, once the browser shows the tab just selected (a busy browser
// shows the old address for a moment).
bool WaitForProviderAddress(const platform::Platform& desktop, WindowId window, const QString& name,
                            const QString& domain, QString& detail) {
    constexpr int kChecks = 12;
    for (int check = 0; check < kChecks; ++check) {
        if (VerifyProviderAddress(desktop, window, name, PasteHostKey(ToLowerWide(name)), domain, detail))
            return true;
        PollPause(desktop.clock, std::chrono::milliseconds(125));
    }
    return false;
}

// Firefox exposes every tab's page: the AI's page, shown or not, is the document whose own
// address is on the AI's chat host. Null, with `detail` saying so, when no tab holds one.
ElementPtr PageOnProviderHost(const platform::Platform& desktop, WindowId window, const QString& name,
                              const QString& domain, QString& detail) {
    auto root = desktop.automation.elementFromWindow(window);
    auto pages = root.ok() && root.value
                     ? root.value->findAll(AutomationCondition::ofType(ControlType::Document))
                     : platform::AutomationResult<QList<ElementPtr>>{};
    const QString key = PasteHostKey(ToLowerWide(name));
    if (pages.ok()) {
        for (const ElementPtr& page : pages.value) {
            const std::optional<QString> address = page->documentAddress();
            if (address && ProviderAddressMatches(*address, key, domain))
                return page;
        }
    }
    detail += QStringLiteral("; no tab of the window holds a page on the chat host of ") + name;
    return nullptr;
}

ElementPtr ShownPage(const platform::Platform& desktop, WindowId window) {
    auto root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value)
        return nullptr;
    const auto shownPage = AutomationCondition::allOf(
        {AutomationCondition::ofType(ControlType::Document), AutomationCondition::onScreen()});
    auto found = root.value->findFirst(shownPage);
    return found.ok() ? found.value : nullptr;
}

QString AnswerDetail(const PageAnswer& answer, bool responding, const QString& respondingDetail) {
    if (!answer.promptFound)
        return QStringLiteral("The prompt that was sent is not on the page");
    QString detail = answer.text.isEmpty()
                         ? QStringLiteral("No answer yet")
                         : QStringLiteral("Answer read: %1 characters").arg(answer.text.size());
    if (answer.cut)
        detail += QStringLiteral("; cut at %1 characters").arg(kAnswerTextCap);
    if (answer.unreadable)
        detail += QStringLiteral("; the browser gave no words for some of its text, shown as \uFFFD");
    if (responding)
        detail += QStringLiteral("; still answering (") + respondingDetail + u')';
    return detail;
}

}  // namespace

engine::EncodableMap ReadProviderResponse(const platform::Platform& desktop,
                                          const engine::EncodableMap& args) {
    const QString name = StringArg(&args, QStringLiteral("name"));
    const QString domain = StringArg(&args, QStringLiteral("domain"));
    WindowId window = 0;
    if (const std::optional<std::int64_t> expected =
            HandleArg(&args, QStringLiteral("expectedWindowHandle"))) {
        window = WindowId(*expected);
        if (window == 0 || !desktop.windows.isWindow(window))
            return NotRead(QStringLiteral("Not read: the AI's window is gone"));
    } else {
        window = desktop.windows.foregroundWindow();
        QString detail;
        if (!VerifyForegroundTarget(desktop, window, args, detail))
            return NotRead(QStringLiteral("Not read: ") + detail);
    }

    ShownTab shownTab(desktop);
    QString addressDetail;
    ElementPtr document;  // set here only for a page whose tab is not shown
    if (!VerifyProviderAddress(desktop, window, name, PasteHostKey(ToLowerWide(name)), domain,
                               addressDetail)) {
        const bool onlyShownTab = ExposesOnlyShownTab(desktop, window);
        if (!onlyShownTab)
            document = PageOnProviderHost(desktop, window, name, domain, addressDetail);
        const bool readable = onlyShownTab
                                  ? shownTab.showProviderTab(window, args) &&
                                        WaitForProviderAddress(desktop, window, name, domain, addressDetail)
                                  : document != nullptr;
        if (!readable)
            return NotRead(QStringLiteral("Not read: ") + addressDetail);
    }
    const bool tabNotShown = document != nullptr;
    if (!document)
        document = ShownPage(desktop, window);
    if (!document)
        return NotRead(QStringLiteral("Not read: the window shows no page to read"));

    QString respondingDetail;
    const bool responding = tabNotShown ? FindRespondingControlIn(*document, respondingDetail)
                                        : FindRespondingControl(desktop, window, respondingDetail);
    const PageAnswer answer = ReadAnswerAfterPrompt(*document, StringArg(&args, QStringLiteral("prompt")));
    return engine::EncodableMap{{kObserved, true},
                                {kResponding, responding},
                                {kText, answer.text},
                                {kDetail, AnswerDetail(answer, responding, respondingDetail)}};
}

}  // namespace vexa::runner
