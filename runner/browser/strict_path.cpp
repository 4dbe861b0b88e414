#include "runner/browser/strict_path.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/control_recognition.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/poll_pause.h"
#include "runner/clipboard_services.h"
#include "runner/hot_keys.h"
#include "runner/runner_utils.h"

#include <algorithm>
#include <chrono>

namespace vexa::runner {

using platform::AutomationCondition;
using platform::AutomationElement;
using platform::AutomationResult;
using platform::ControlType;
using platform::ElementPtr;
using platform::Pattern;
using platform::WindowId;

namespace {

constexpr int kScanAttempts = 8;
constexpr std::chrono::milliseconds kScanPause{350};
constexpr int kPasteChecks = 10;
constexpr std::chrono::milliseconds kPastePause{200};
constexpr int kDeliveryChecks = 12;
constexpr std::chrono::milliseconds kDeliveryPause{250};
constexpr int kMinComposerWidth = 180;

// Fields whose names say they search the site or sign the user in; never a composer.
const QStringList kSignInWords = {
    QStringLiteral("search"),   QStringLiteral("address"), QStringLiteral("email"),
    QStringLiteral("password"), QStringLiteral("phone"),   QStringLiteral("verification"),
    QStringLiteral("搜索"),     QStringLiteral("邮箱"),    QStringLiteral("密码"),
    QStringLiteral("手机"),     QStringLiteral("验证码")};

bool ContainsAnyOf(const QString& text, const QStringList& words) {
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return text.contains(word); });
}

// One run's log: every entry carries "Experimental " and the time since the start.
class StrictLog {
public:
    StrictLog(StepLog& logs, const platform::Clock& clock)
        : m_logs(logs), m_clock(clock), m_start(clock.elapsedMs()) {}

    void add(const QString& step, const QString& result) {
        AppendElapsedLogEntry(m_logs, m_clock, m_start, step, result);
    }
    // Writes the stop and gives the run's result.
    bool stop(const QString& step, const QString& result) {
        add(step, result);
        return false;
    }

private:
    StepLog& m_logs;
    const platform::Clock& m_clock;
    qint64 m_start;
};

struct ScanCounts {
    int edits = 0;
    int usable = 0;
    int named = 0;
    ElementPtr lastNamed;
    QString healed;  // the trace's note when the composer was recognised by its other features
};

ScanCounts ScanInputs(const platform::Platform& desktop, WindowId window, const AutomationElement& root,
                      const ExperimentalProfile& profile) {
    ScanCounts counts;
    const std::optional<platform::WindowInfo> info = desktop.windows.windowInfo(window);
    const AutomationResult<QList<ElementPtr>> edits =
        root.findAll(AutomationCondition::ofType(ControlType::Edit));
    if (!edits.ok())
        return counts;
    counts.edits = int(edits.value.size());
    // Edit boxes, and editors of another role (a ProseMirror-like block), asked for by their state.
    QList<ControlCandidate> inputs;
    for (const ElementPtr& element : edits.value)
        inputs.append({element, {}});
    const AutomationResult<QList<ElementPtr>> editors = root.findAll(
        AutomationCondition::allOf({AutomationCondition::editable(), AutomationCondition::onScreen()}));
    if (editors.ok())
        for (const ElementPtr& element : editors.value) {
            const std::optional<ControlType> type = element ? element->controlType() : std::nullopt;
            if (type && *type != ControlType::Edit && *type != ControlType::Document)
                inputs.append({element, {}, true});
        }
    // The composer sits below the top fifth of the window (below the address bar and
    // the site's own search fields).
    const bool haveScanLine = info.has_value();
    const qint64 scanLine = info ? qint64(info->rect.top()) + info->rect.height() / 5 : 0;
    for (ControlCandidate& input : inputs) {
        const ElementPtr& element = input.element;
        const std::optional<QString> name = element ? element->name() : std::nullopt;
        input.lowerName = ToLowerWide(name.value_or(QString()));
        QRect rect;
        if (!element || !IsFocusableOnScreen(element.get(), &rect) ||
            element->isPassword() != std::optional(false))
            continue;
        ++counts.usable;
        if (!haveScanLine || rect.top() < scanLine || rect.width() < kMinComposerWidth)
            continue;
        // An earlier message opened for editing is named alike, but lies in the turn list.
        if (!name || !IsExperimentalComposerName(profile, input.lowerName) || InTurnList(*element))
            continue;
        ++counts.named;
        counts.lastNamed = element;
    }
    // Renamed or translated, the composer carries none of its names: the usable edit boxes low on the
    // page are weighed by their features together, and only one that stands out is taken.
    // A page with a password field is a sign-in form, whose fields look like a composer: never there.
    const bool signInForm = std::any_of(edits.value.begin(), edits.value.end(), [](const ElementPtr& e) {
        return e && e->isPassword() == std::optional(true);
    });
    if (counts.named == 0 && haveScanLine && !signInForm) {
        QList<ControlCandidate> candidates;
        for (const ControlCandidate& input : inputs)
            if (input.element && !ContainsAnyOf(input.lowerName, kSignInWords))
                candidates.append(input);
        SiteControl signs = profile.composer;
        signs.roles = {QStringLiteral("edit"), QStringLiteral("document")};
        const Recognition recognised = RecognizeControl(candidates, signs, profile.sendNames, info->rect,
                                                        int(scanLine), QStringLiteral("composer"));
        if (recognised.kind == Recognition::Kind::Healed && recognised.focusable) {
            counts.named = 1;
            counts.lastNamed = recognised.element;
            counts.healed = recognised.note;
        }
    }
    return counts;
}

}  // namespace

ExperimentalProfile ExperimentalProfileOf(const SiteProfile& site) {
    return {site.label, site.hosts, site.composer.names, site.composer, site.send.names};
}

bool IsExperimentalComposerName(const ExperimentalProfile& profile, const QString& lowerName) {
    return !ContainsAnyOf(lowerName, kSignInWords) && ContainsAnyOf(lowerName, profile.composerNames);
}

bool IsExpectedChatWindow(const platform::Platform& desktop, WindowId window,
                          const ExperimentalProfile& profile) {
    if (window == 0 || desktop.windows.foregroundWindow() != window)
        return false;
    return std::any_of(profile.chatHosts.begin(), profile.chatHosts.end(),
                       [&](const QString& host) { return AddressBarHostMatches(desktop, window, host); });
}

bool VerifyExperimentalIdentity(const platform::Platform& desktop, WindowId window,
                                const ExperimentalProfile& profile, const AutomationElement& composer) {
    if (!IsExpectedChatWindow(desktop, window, profile))
        return false;
    const AutomationResult<ElementPtr> focused = desktop.automation.focusedElement();
    return focused.ok() && focused.value && desktop.automation.sameElement(composer, *focused.value);
}

QString NormalizePastedText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;  // the LF that follows is kept
        out.append(text.at(i));
    }
    return out;
}

bool ReadElementValue(const AutomationElement& element, QString& text) {
    if (!element.hasPattern(Pattern::Value))
        return false;
    const std::optional<QString> value = element.value();
    if (!value)
        return false;
    text = NormalizePastedText(ComposerText(element, *value));
    return true;
}

bool RunExperimentalPasteAndSubmit(const platform::Platform& desktop, WindowId window,
                                   const ExperimentalProfile& profile, StepLog& logs) {
    StrictLog log(logs, desktop.clock);
    log.add(QStringLiteral("Profile"),
            QStringLiteral("RC340 best-effort; provider=") + profile.displayName +
                QStringLiteral("; automatic resend=OFF; prompt/labels/values not logged"));

    if (!IsExpectedChatWindow(desktop, window, profile))
        return log.stop(QStringLiteral("Identity"),
                        QStringLiteral("FAIL: foreground or exact chat host mismatch; nothing pasted"));
    log.add(QStringLiteral("Identity"), QStringLiteral("PASS: exact chat host and foreground verified"));

    if (!desktop.automation.isAvailable())
        return log.stop(QStringLiteral("Accessibility"), QStringLiteral("FAIL: automation unavailable"));
    const AutomationResult<ElementPtr> root = desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value)
        return log.stop(QStringLiteral("Accessibility"), QStringLiteral("FAIL: browser root unavailable"));

    ElementPtr composer;
    for (int attempt = 1; attempt <= kScanAttempts; ++attempt) {
        const ScanCounts counts = ScanInputs(desktop, window, *root.value, profile);
        log.add(QStringLiteral("Input Scan"),
                QStringLiteral("attempt=%1; edits=%2; usable=%3; namedCandidates=%4")
                        .arg(attempt)
                        .arg(counts.edits)
                        .arg(counts.usable)
                        .arg(counts.named) +
                    (counts.healed.isEmpty() ? QString() : QStringLiteral("; ") + counts.healed));
        if (counts.named == 1) {
            composer = counts.lastNamed;
            break;
        }
        if (!IsExpectedChatWindow(desktop, window, profile))
            break;
        PollPause(desktop.clock, kScanPause);
    }
    if (!composer)
        return log.stop(
            QStringLiteral("Input"),
            QStringLiteral("FAIL: no unique named composer; check login/page readiness; nothing pasted"));

    const bool focused = IsExpectedChatWindow(desktop, window, profile) &&
                         composer->setFocus() == platform::AutomationStatus::Ok &&
                         VerifyExperimentalIdentity(desktop, window, profile, *composer);
    if (!focused)
        return log.stop(QStringLiteral("Focus"),
                        QStringLiteral("FAIL: exact composer focus not verified; nothing pasted"));
    log.add(QStringLiteral("Focus"), QStringLiteral("PASS: exact editable composer focused"));

    QString draft;
    if (!ReadElementValue(*composer, draft))
        return log.stop(QStringLiteral("Input Value"),
                        QStringLiteral("FAIL: ValuePattern unavailable; nothing pasted"));
    // The user's own draft is never overwritten.
    if (!draft.isEmpty())
        return log.stop(
            QStringLiteral("Existing Draft"),
            QStringLiteral("BLOCKED: composer is nonempty; clear or save it manually; nothing pasted"));

    const QString clipboardText = NormalizePastedText(ReadClipboardText(desktop.clipboard));
    if (clipboardText.isEmpty() || !VerifyExperimentalIdentity(desktop, window, profile, *composer))
        return log.stop(QStringLiteral("Clipboard"),
                        QStringLiteral("FAIL: empty clipboard or focus changed; nothing pasted"));

    if (!SendPaste(desktop.input))
        return log.stop(QStringLiteral("Paste"),
                        QStringLiteral("FAIL: Ctrl+V not confirmed; no submit or automatic retry"));
    log.add(QStringLiteral("Paste"), QStringLiteral("KEY SENT: awaiting exact text verification"));

    bool matched = false;
    for (int check = 1; check <= kPasteChecks && !matched; ++check) {
        PollPause(desktop.clock, kPastePause);
        if (!VerifyExperimentalIdentity(desktop, window, profile, *composer))
            break;
        QString value;
        matched = ReadElementValue(*composer, value) && value == clipboardText;
    }
    // On a mismatch the pasted text stays in the composer for the user to inspect.
    if (!matched)
        return log.stop(
            QStringLiteral("Paste Verification"),
            QStringLiteral("FAIL/UNVERIFIED: no exact text match; no submit; inspect draft manually"));
    log.add(QStringLiteral("Paste Verification"),
            QStringLiteral("PASS: exact clipboard text matched; content omitted"));

    if (!VerifyExperimentalIdentity(desktop, window, profile, *composer) || !SendEnter(desktop.input))
        return log.stop(QStringLiteral("Submit"),
                        QStringLiteral("FAIL/UNVERIFIED: focus changed or Enter failed; no retry"));
    log.add(QStringLiteral("Submit"), QStringLiteral("ATTEMPTED: Enter once; no automatic resend"));

    for (int check = 1; check <= kDeliveryChecks; ++check) {
        PollPause(desktop.clock, kDeliveryPause);
        if (!IsExpectedChatWindow(desktop, window, profile))
            break;
        QString value;
        if (IsFocusableOnScreen(composer.get()) && ReadElementValue(*composer, value) && value.isEmpty()) {
            log.add(QStringLiteral("Delivery"),
                    QStringLiteral("OBSERVED: verified composer cleared after Enter; server receipt not "
                                   "independently verified"));
            return true;
        }
    }
    return log.stop(
        QStringLiteral("Delivery"),
        QStringLiteral("UNVERIFIED: composer did not expose a cleared state; check page; do not resend "
                       "blindly"));
}

}  // namespace vexa::runner
