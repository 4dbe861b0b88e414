#include "runner/browser/paste_submit.h"

#include "runner/browser/answer_reading.h"
#include "runner/browser/control_recognition.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/provider_page.h"
#include "runner/browser/send_probes.h"
#include "runner/browser/strict_path.h"
#include "runner/hot_keys.h"
#include "runner/runner_utils.h"

#include <QStringList>

#include <chrono>
#include <utility>

namespace vexa::runner {

using platform::WindowId;

namespace {

const QString kSuccess = QStringLiteral("success");
const QString kMessage = QStringLiteral("message");
const QString kLogs = QStringLiteral("logs");

// The prompt-box probe's detail for a box whose value reads as empty text. A value
// that cannot be read is not an empty box: it proves nothing about delivery.
const QString kPromptEmptyDetail = QStringLiteral("Prompt is empty");

const QString kPageNotVerified =
    QStringLiteral("The window in front does not show the provider's page; nothing pasted");

// How long a page may take to show a steady composer (it was fourteen looks 250 ms apart).
constexpr std::chrono::milliseconds kPromptReadyBound{3500};
constexpr int kWatchedComposerRounds = 10;

enum class ComposerState { Unavailable, Hidden, Empty, HoldsText };

// What the prompt box showed just before the submit: an empty box after a send proves delivery only
// when it had shown the paste.
enum class PasteSeen { Unknown, InBox, Missing };

struct ComposerReading {
    ComposerState state = ComposerState::Unavailable;
    QString detail;  // the focus probe's detail when the box was not focused, else the inspection's
};

class PasteSubmitRun {
public:
    PasteSubmitRun(const platform::Platform& desktop, const engine::EncodableMap& args)
        : m_desktop(desktop), m_args(args) {}

    PasteSubmitResult run() {
        m_startMs = now();
        wait(260);
        m_foreground = m_desktop.windows.foregroundWindow();

        QString detail;
        const bool expected = VerifyForegroundTarget(m_desktop, m_foreground, m_args, detail);
        log(QStringLiteral("Foreground Verification"), detail);
        if (!expected)
            return stop(QStringLiteral("Wrong AI is in the foreground; send blocked"));

        m_name = StringArg(&m_args, QStringLiteral("name"));
        m_domain = StringArg(&m_args, QStringLiteral("domain"));
        const qint64 expectedHandle = HandleArg(&m_args, QStringLiteral("expectedWindowHandle")).value_or(0);
        log(QStringLiteral("Dispatch Context"),
            QStringLiteral("Provider=%1; foreground window id=%2; expected window id=%3")
                .arg(m_name)
                .arg(m_foreground)
                .arg(expectedHandle));

        m_lowerName = ToLowerWide(m_name);
        m_sites = SiteCatalogueArg(m_args);
        m_rules = m_sites.own.pasteRules;
        if (m_rules == PasteRules::Strict) {
            const ExperimentalProfile profile = ExperimentalProfileOf(m_sites.own);
            m_result.success = RunExperimentalPasteAndSubmit(m_desktop, m_foreground, profile, m_result.logs);
            m_result.message =
                m_result.success
                    ? QStringLiteral("Experimental: composer cleared after submit; verify response on page")
                    : QStringLiteral("Experimental: stopped or delivery unverified; inspect trace and page "
                                     "before retry");
            return m_result;
        }

        if (!SettledProviders().contains(m_lowerName)) {
            wait(1800);
            log(QStringLiteral("First-Use Page Settle"),
                QStringLiteral("PASS: waited 1800 ms after initial provider activation"));
        }

        // A window in front with an edit field low on its page looks like any chat: only
        // its address tells the provider's page from someone else's, for every rule set.
        // Checked before anything on the page is pressed or focused.
        const bool providerPage = VerifyProviderAddress(m_desktop, m_foreground, m_name, m_sites.own, detail);
        log(QStringLiteral("Provider Address"),
            providerPage ? QStringLiteral("PASS: ") + detail
                         : QStringLiteral("BLOCKED: ") + detail + QStringLiteral("; nothing pasted"));
        if (!providerPage)
            return stop(kPageNotVerified);
        if (m_rules == PasteRules::WatchComposer) {
            const int removed = RemovePendingAttachments(m_desktop, m_foreground);
            log(rulesName() + QStringLiteral(" Attachment Cleanup"),
                removed < 1 ? QStringLiteral("PASS: no pending attachment control was exposed")
                            : QStringLiteral("PASS: removed %1 pending attachment control(s)").arg(removed));
        }

        const qint64 readyStart = now();
        const bool ready = WaitForPromptBoxReady(m_desktop, m_foreground, m_name, m_sites.own,
                                                 kPromptReadyBound, detail, signInNames());
        log(QStringLiteral("Timing Prompt Readiness"), TimingText(since(readyStart)));
        log(QStringLiteral("Prompt Box Readiness"), detail);
        log(QStringLiteral("Focus Input"),
            ready ? QStringLiteral("PASS: stable verified lower-page AI prompt box focused")
                  : QStringLiteral("FAIL: ") + detail);
        if (!ready) {
            // The page no longer shows a composer its profile describes well enough: the send says so,
            // with what was seen.
            const qsizetype changed = detail.indexOf(kPageChanged);
            m_result.pageChanged = changed >= 0;
            return stop(changed >= 0 ? detail.mid(changed) : detail);
        }

        wait(120);
        if (!keysMayGo())
            return stop(kPageNotVerified);
        if (!SendSelectAll(m_desktop.input)) {
            log(QStringLiteral("Clear Existing Draft"),
                QStringLiteral("FAIL: the desktop could not send Ctrl+A"));
            return stop(QStringLiteral("Could not select existing draft text"));
        }
        log(QStringLiteral("Clear Existing Draft"), QStringLiteral("PASS: Ctrl+A sent before paste"));

        wait(70);
        if (!keysMayGo())
            return stop(kPageNotVerified);
        if (!SendPaste(m_desktop.input)) {
            log(QStringLiteral("Paste"), QStringLiteral("FAIL: the desktop could not send Ctrl+V"));
            return stop(QStringLiteral("Paste failed"));
        }
        log(QStringLiteral("Paste"), QStringLiteral("PASS: existing draft replaced with current prompt"));
        m_pasteMs = now();

        const bool submitted = submit();
        log(QStringLiteral("Timing Send Action"), TimingText(since(m_pasteMs)));
        const bool delivered = submitted && verifyDelivery();
        return finish(delivered);
    }

private:
    // --- Small helpers -------------------------------------------------------------

    qint64 now() const { return m_desktop.clock.elapsedMs(); }
    // Tick counts only move forward; durations are never negative.
    qint64 since(qint64 startMs) const { return qMax<qint64>(0, now() - startMs); }
    void wait(int ms) { m_desktop.clock.sleep(std::chrono::milliseconds(ms)); }
    void log(const QString& step, const QString& result) { AppendLogEntry(m_result.logs, step, result); }
    // The words of the site's sign-in panel, as the provider catalogue gives them with the call.
    QStringList signInNames() const { return StringListArg(&m_args, QStringLiteral("signInPanelNames")); }

    PasteSubmitResult stop(const QString& message) {
        m_result.success = false;
        m_result.message = message;
        return m_result;
    }

    PasteSubmitResult finish(bool success) {
        if (success)
            SettledProviders().insert(m_lowerName);
        log(QStringLiteral("Result"),
            success ? QStringLiteral("PASS: activation, foreground, paste, and submit completed")
                    : QStringLiteral("FAIL/UNVERIFIED: submit did not pass verification; page "
                                     "left untouched"));
        log(QStringLiteral("Timing Submit Total"), TimingText(since(m_startMs)));
        m_result.success = success;
        m_result.verified = success && m_verified;
        m_result.message = success ? QStringLiteral("Prompt pasted and submitted")
                                   : QStringLiteral("Prompt pasted, but submit could not be verified");
        return m_result;
    }

    // The site as step names spell it ("Gemini Paste Settle"); empty for the generic profile.
    QString rulesName() const { return m_sites.own.label; }

    // The prompt box focused again and its value read.
    ComposerReading readComposer() {
        ComposerReading reading;
        // The box is read through the focus: once the user has gone to another window, focusing it
        // would pull the browser back over them.
        if (m_desktop.windows.foregroundWindow() != m_foreground) {
            reading.detail =
                QStringLiteral("another window is in front; the prompt box was not focused to be read");
            return reading;
        }
        if (!FocusProviderPromptBox(m_desktop, m_foreground, m_name, m_sites.own, reading.detail,
                                    signInNames()))
            return reading;
        bool exposed = false;
        if (InspectComposerValue(m_desktop, reading.detail, exposed))
            reading.state = ComposerState::HoldsText;
        else if (exposed && reading.detail == kPromptEmptyDetail)
            reading.state = ComposerState::Empty;
        else
            reading.state = ComposerState::Hidden;
        return reading;
    }

    // Keys go to whichever window has the input when they are sent: before each one, the
    // window in front must still be the one read at the start and still show the
    // provider's page (the user may have switched windows or tabs meanwhile).
    bool keysMayGo() {
        QString detail;
        if (m_desktop.windows.foregroundWindow() != m_foreground)
            detail = QStringLiteral("another window came to the front");
        else if (VerifyProviderAddress(m_desktop, m_foreground, m_name, m_sites.own, detail))
            return true;
        log(QStringLiteral("Keystroke Guard"),
            QStringLiteral("BLOCKED: ") + detail + QStringLiteral("; no key sent"));
        return false;
    }

    bool sendEnter(const QString& step, const QString& passText) {
        if (!keysMayGo())
            return false;
        notePage();
        const bool sent = SendEnter(m_desktop.input);
        log(step, sent ? passText : QStringLiteral("FAIL: the desktop could not send Enter"));
        return sent;
    }

    // Send readiness, then the exact Send button when it is stable. The button step is
    // logged with the invoke detail when it was pressed, the detail between
    // `notInvoked.first` and `.second` when it was not, or `notStableText`.
    bool invokeStableSend(const QString& readinessStep, int maxChecks, int run, const QString& buttonStep,
                          const std::pair<QString, QString>& notInvoked, const QString& notStableText) {
        QString detail;
        const bool stable =
            WaitForStableSendButton(m_desktop, m_foreground, maxChecks, detail, run, &m_sites.own);
        log(readinessStep, detail);
        if (!stable) {
            log(buttonStep, notStableText);
            return false;
        }
        notePage();
        const bool invoked = InvokeExactSendButton(m_desktop, m_foreground, m_name, m_sites.own, detail);
        log(buttonStep, invoked ? detail : notInvoked.first + detail + notInvoked.second);
        return invoked;
    }

    // Once, right before the first submit: whether the box shows the paste, and whether the page
    // shows its answering control already (an earlier turn still being written). Neither is
    // evidence the page took this prompt: only a change after the submit is.
    void notePage() {
        if (m_pageNoted)
            return;
        m_pageNoted = true;
        QString detail;
        bool exposed = false;
        if (InspectComposerValue(m_desktop, detail, exposed))
            m_paste = PasteSeen::InBox;
        else if (exposed && detail == kPromptEmptyDetail)
            m_paste = PasteSeen::Missing;
        m_answeringBefore = FindRespondingControl(m_desktop, m_foreground, AnsweringNamesArg(m_args), detail);
        // A limit or error banner shown before this submit is not this turn's: the reads are told.
        const PageSignTexts signs = PageSignTextsArg(m_args);
        if (!signs.usageLimit.isEmpty() || !signs.siteError.isEmpty())
            if (const platform::ElementPtr box =
                    FindProviderPromptBox(m_desktop, m_foreground, m_name, m_sites.own, signInNames()))
                m_result.standingNotices = StandingNotices(m_desktop.automation, *box, signs);
    }

    // An answering control counts as the page's own reply to this submit only when it was not
    // already there before it.
    bool answeringSinceSubmit(QString& detail) {
        if (!FindRespondingControl(m_desktop, m_foreground, AnsweringNamesArg(m_args), detail))
            return false;
        if (!m_answeringBefore)
            return true;
        detail = QStringLiteral("the page was already answering before the submit: ") + detail;
        return false;
    }

    // An empty box after the submit: the page took the prompt when the box had shown it.
    bool emptiedBySubmit() const { return m_paste == PasteSeen::InBox; }

    // --- Submit ----------------------------------------------------------------------

    // True when the prompt went out: Send invoked or Enter accepted.
    bool submit() {
        switch (m_rules) {
        case PasteRules::WatchComposer:
            return submitWatchingComposer();
        case PasteRules::SettleEnter:
        case PasteRules::SettleSend:
            return submitAfterSettle();
        case PasteRules::NamedComposer:
            return submitNamedComposer();
        case PasteRules::Strict:
        case PasteRules::Generic:
            break;
        }
        return submitGeneric();
    }

    bool submitGeneric() {
        wait(220);
        const bool sent =
            sendEnter(QStringLiteral("Send"), QStringLiteral("PASS: Enter sent to verified AI input"));
        wait(350);
        return sent;
    }

    bool submitWatchingComposer() {
        // Every send, not only the first: the composer needs it after a paste.
        wait(1100);
        log(rulesName() + QStringLiteral(" First-Use Paste Settle"),
            QStringLiteral("PASS: waited 1100 ms for %1 composer readiness").arg(rulesName()));
        m_watchedSendInvoked =
            invokeStableSend(rulesName() + QStringLiteral(" Send Readiness"), 20, 2,
                             rulesName() + QStringLiteral(" Send Button"), {QStringLiteral("INFO: "), {}},
                             QStringLiteral("INFO: Send invocation skipped until stable"));
        bool submitted = m_watchedSendInvoked;
        if (!submitted)
            submitted = sendEnter(rulesName() + QStringLiteral(" Enter Fallback"),
                                  QStringLiteral("PASS: Enter sent to verified %1 input").arg(rulesName()));
        wait(900);
        return submitted;
    }

    bool submitAfterSettle() {
        const bool enter = m_rules == PasteRules::SettleEnter;
        const QString name = rulesName();
        const int settleMs = enter ? 650 : 500;
        wait(settleMs);
        log(name + QStringLiteral(" Paste Settle"),
            QStringLiteral("PASS: waited %1 ms before Enter").arg(settleMs));

        // Informative only: some pages hide their value, and an unstable reading is no
        // reason to keep a pasted prompt from going out.
        QString detail;
        bool exposed = false;
        const bool stable = VerifyPastedPromptStable(m_desktop, enter ? 8 : 7, detail, exposed);
        log(name + QStringLiteral(" Prompt Readiness"),
            stable || !exposed ? detail
                               : QStringLiteral("INFO: ") + detail +
                                     QStringLiteral("; Enter retained without automatic retry"));

        bool submitted = false;
        if (enter) {
            submitted =
                sendEnter(QStringLiteral("Send"), QStringLiteral("PASS: Enter sent to verified AI input"));
        } else {
            submitted =
                invokeStableSend(rulesName() + QStringLiteral(" Send Readiness"), 10, 3,
                                 rulesName() + QStringLiteral(" Send Button"), {QStringLiteral("INFO: "), {}},
                                 QStringLiteral("INFO: exact Send button unavailable"));
            if (!submitted)
                submitted = sendEnter(rulesName() + QStringLiteral(" Enter Fallback"),
                                      QStringLiteral("PASS: Enter sent because exact Send was unavailable"));
        }
        wait(350);
        return submitted;
    }

    bool submitNamedComposer() {
        wait(220);
        wait(500);
        QString detail;
        bool exposed = false;
        const bool stable = VerifyPastedPromptStable(m_desktop, 8, detail, exposed);
        if (!stable && exposed) {
            // The page shows its value and it is not the paste: leave the draft alone.
            log(rulesName() + QStringLiteral(" Paste Verification"),
                QStringLiteral("FAIL/UNVERIFIED: ") + detail +
                    QStringLiteral("; draft preserved; no submit"));
            return false;
        }
        log(rulesName() + QStringLiteral(" Paste Verification"),
            stable
                ? detail
                : QStringLiteral("INFO: ") + detail + QStringLiteral("; continuing to exact Send readiness"));

        // Enter is never pressed here: only the page's own Send is a submit we can
        // check on such a page, and a second way in risks a second send.
        const bool invoked = invokeStableSend(
            rulesName() + QStringLiteral(" Send Readiness"), 12, 3,
            rulesName() + QStringLiteral(" Send Button"),
            {QStringLiteral("FAIL/UNVERIFIED: "), QStringLiteral("; draft preserved; no Enter fallback")},
            QStringLiteral(
                "FAIL/UNVERIFIED: exact enabled Send button not stable; draft preserved; no Enter fallback"));
        wait(350);
        return invoked;
    }

    // --- Delivery --------------------------------------------------------------------

    bool verifyDelivery() {
        bool success = false;
        switch (m_rules) {
        case PasteRules::WatchComposer:
            return verifyWatchingComposer();
        case PasteRules::NamedComposer:
            success = verifyNamedComposer();
            break;
        default:
            success = verifyObserved();
            break;
        }
        if (success && m_desktop.windows.foregroundWindow() != m_foreground) {
            // The page took the prompt and the user has gone to another window meanwhile: focusing
            // the prompt box would pull the browser back over them, and their keys into the page.
            log(QStringLiteral("AI Input Focus"),
                QStringLiteral(
                    "SKIPPED: another window is in front; the cursor is left where the user has it"));
        } else if (success) {
            // Leave the cursor in the prompt box for the next message.
            QString detail;
            const bool focused =
                FocusProviderPromptBox(m_desktop, m_foreground, m_name, m_sites.own, detail, signInNames());
            log(QStringLiteral("AI Input Focus"),
                focused ? QStringLiteral("PASS: cursor placed in ongoing AI chat input")
                        : QStringLiteral("INFO: ongoing AI input was not available yet"));
        }
        return success;
    }

    // The settle-then-submit and the generic rules.
    bool verifyObserved() {
        wait(800);
        log(QStringLiteral("Post-Submit Observation"),
            QStringLiteral("PASS/OBSERVED: Enter was delivered; no automatic retry performed"));
        if (m_rules == PasteRules::Generic) {
            log(QStringLiteral("Submit Verification"),
                QStringLiteral("INFO: prompt-value verification is not configured for this provider"));
            return true;
        }
        const ComposerReading reading = readComposer();
        switch (reading.state) {
        case ComposerState::Unavailable:
            log(QStringLiteral("Submit Verification"), QStringLiteral("INFO: ") + reading.detail);
            return true;
        case ComposerState::Hidden:
            log(QStringLiteral("Submit Verification"),
                QStringLiteral("INFO: prompt value is not exposed after Enter"));
            return true;
        case ComposerState::Empty:
            if (m_paste == PasteSeen::Missing)
                return answeredWithoutPaste(QStringLiteral("Submit Verification"));
            log(QStringLiteral("Submit Verification"),
                QStringLiteral("PASS: prompt composer is empty after Enter"));
            m_verified = emptiedBySubmit();
            return true;
        case ComposerState::HoldsText:
            break;
        }

        // The box still shows the prompt: a page that answers has taken it anyway.
        const QString name = rulesName();
        const int checks = m_rules == PasteRules::SettleSend ? 10 : 8;
        QString detail;
        for (int check = 1; check <= checks; ++check) {
            if (answeringSinceSubmit(detail)) {
                log(name + QStringLiteral(" Responding State"), detail);
                log(name + QStringLiteral(" Delivery Evidence"),
                    QStringLiteral(
                        "PASS: %1 entered a responding state; stale composer value ignored; duplicate retry "
                        "blocked")
                        .arg(name));
                m_verified = true;
                return true;
            }
            wait(250);
        }
        log(name + QStringLiteral(" Responding State"), QStringLiteral("INFO: ") + detail);
        const bool sendReady = WaitForStableSendButton(m_desktop, m_foreground, 8, detail, 3);
        log(name + QStringLiteral(" Post-Send Readiness"), detail);
        QString outcome;
        if (sendReady)
            outcome = QStringLiteral(
                "UNVERIFIED: composer still exposes the prompt and no post-send state transition "
                "was confirmed; draft preserved; no retry");
        else if (m_rules == PasteRules::SettleSend)
            outcome = QStringLiteral(
                "PASS/PROBABLE: Submit was invoked and the enabled Send control did not return to "
                "a stable ready state; stale composer value ignored; duplicate retry blocked");
        else
            outcome = QStringLiteral(
                "PASS/PROBABLE: Enter was delivered and the enabled Send control did not return "
                "to a stable ready state; stale composer value ignored; duplicate retry blocked");
        log(name + QStringLiteral(" Delivery Evidence"), outcome);
        return !sendReady;
    }

    // The box was empty before the submit and is empty after it: the page ignored the paste, and
    // Enter or Send on an empty box sends nothing. Only the page answering since says otherwise.
    bool answeredWithoutPaste(const QString& step) {
        QString detail;
        const bool answering = answeringSinceSubmit(detail);
        log(step, answering
                      ? QStringLiteral("PASS: the box never showed the paste, but the page answers since the "
                                       "submit: ") +
                            detail
                      : QStringLiteral("FAIL/UNVERIFIED: the prompt box never showed the paste and is empty; "
                                       "nothing was sent"));
        m_verified = answering;
        return answering;
    }

    bool verifyNamedComposer() {
        QString last = rulesName() + QStringLiteral(" composer was not available after Send");
        QString outcome;
        for (int round = 1; round <= 24 && outcome.isEmpty(); ++round) {
            QString detail;
            if (answeringSinceSubmit(detail)) {
                outcome = QStringLiteral(
                    "PASS/OBSERVED: responding state appeared after exact Send; duplicate retry "
                    "blocked");
                m_verified = true;
                break;
            }
            const ComposerReading reading = readComposer();
            last = reading.detail;
            if (reading.state == ComposerState::Empty && m_paste != PasteSeen::Missing) {
                outcome = QStringLiteral(
                    "PASS/OBSERVED: composer cleared after exact Send; duplicate retry blocked");
                m_verified = emptiedBySubmit();
                break;
            }
            wait(250);
        }
        bool success = !outcome.isEmpty();
        if (!success) {
            QString detail;
            const bool sendReady = WaitForStableSendButton(m_desktop, m_foreground, 8, detail, 3);
            log(rulesName() + QStringLiteral(" Post-Send Readiness"), detail);
            success = !sendReady;
            outcome =
                sendReady
                    ? QStringLiteral("FAIL/UNVERIFIED: exact Send was invoked but no responding state, "
                                     "empty composer, or Send-state transition was observed; no retry; ") +
                          last
                    : QStringLiteral("PASS/PROBABLE: exact Submit was invoked and its enabled Send control "
                                     "did not return to a stable ready state; stale composer value "
                                     "ignored; duplicate retry blocked");
        }
        log(rulesName() + QStringLiteral(" Delivery Evidence"), outcome);
        return success;
    }

    enum class Rounds { Empty, HoldsText, NeverExposed };

    // Up to ten looks at the prompt box, 450 ms apart, until one shows its value.
    Rounds watchComposer(QString& last, int& round) {
        for (round = 1; round <= kWatchedComposerRounds; ++round) {
            wait(450);
            const ComposerReading reading = readComposer();
            last = reading.detail;
            if (reading.state == ComposerState::Empty)
                return Rounds::Empty;
            if (reading.state == ComposerState::HoldsText)
                return Rounds::HoldsText;
        }
        return Rounds::NeverExposed;
    }

    bool verifyWatchingComposer() {
        const qint64 startMs = now();
        const bool success = watchedOutcome();
        log(QStringLiteral("Timing %1 Verification").arg(rulesName()), TimingText(since(startMs)));
        return success;
    }

    bool watchedOutcome() {
        QString last = rulesName() + QStringLiteral(" prompt box was not available");
        int round = 0;
        switch (watchComposer(last, round)) {
        case Rounds::Empty:
            if (m_paste == PasteSeen::Missing)
                return answeredWithoutPaste(rulesName() + QStringLiteral(" Delivery Verification"));
            log(rulesName() + QStringLiteral(" Delivery Verification"),
                QStringLiteral("PASS: composer is empty after Send; attempt=%1").arg(round));
            m_verified = emptiedBySubmit();
            return true;
        case Rounds::NeverExposed:
            log(rulesName() + QStringLiteral(" Delivery Verification"),
                QStringLiteral("UNVERIFIED: ") + last + QStringLiteral("; prompt was not deleted"));
            return false;
        case Rounds::HoldsText:
            log(rulesName() + QStringLiteral(" Delivery Verification"),
                QStringLiteral("RETRY: prompt remains in composer after first Send"));
            break;
        }

        QString detail;
        if (answeringSinceSubmit(detail)) {
            log(rulesName() + QStringLiteral(" Responding State"), detail);
            m_verified = true;
            return true;
        }
        log(rulesName() + QStringLiteral(" Responding State"), QStringLiteral("INFO: ") + detail);

        // One retry at most, and only by the Send button: Enter could add a line to a
        // prompt the page has already taken.
        const bool sendStable = WaitForStableSendButton(m_desktop, m_foreground, 20, detail, 3);
        log(rulesName() + QStringLiteral(" Retry Readiness"), detail);
        bool retried = false;
        if (sendStable) {
            retried = InvokeExactSendButton(m_desktop, m_foreground, m_name, m_sites.own, detail);
            log(rulesName() + QStringLiteral(" Send Retry"),
                retried ? detail : QStringLiteral("FAIL: ") + detail);
        } else {
            log(rulesName() + QStringLiteral(" Send Retry"),
                QStringLiteral("INFO: retry skipped; Send never became stable"));
        }

        if (retried) {
            last = rulesName() + QStringLiteral(" prompt box was not available after retry");
            switch (watchComposer(last, round)) {
            case Rounds::Empty:
                log(rulesName() + QStringLiteral(" Retry Verification"),
                    QStringLiteral("PASS: composer is empty after retry; attempt=%1").arg(round));
                // The box had shown the prompt after the first Send: emptied by the retry.
                m_verified = true;
                return true;
            case Rounds::HoldsText:
                log(rulesName() + QStringLiteral(" Retry Verification"),
                    QStringLiteral("FAIL: prompt still present after retry; draft preserved"));
                return false;
            case Rounds::NeverExposed:
                log(rulesName() + QStringLiteral(" Retry Verification"),
                    QStringLiteral("UNVERIFIED: ") + last + QStringLiteral("; draft preserved"));
                return false;
            }
        }

        if (m_watchedSendInvoked && !sendStable) {
            log(rulesName() + QStringLiteral(" Delivery Evidence"),
                QStringLiteral(
                    "PASS/PROBABLE: exact Send was invoked and the enabled Send control left its ready "
                    "state; stale composer value ignored; duplicate retry blocked"));
            return true;
        }
        return false;
    }

    const platform::Platform& m_desktop;
    const engine::EncodableMap& m_args;
    PasteSubmitResult m_result;
    WindowId m_foreground = 0;
    QString m_name;
    QString m_domain;  // the provider's own chat host, as the application knows it
    QString m_lowerName;
    SiteCatalogue m_sites;
    PasteRules m_rules = PasteRules::Generic;
    qint64 m_startMs = 0;
    qint64 m_pasteMs = 0;
    bool m_watchedSendInvoked = false;
    bool m_pageNoted = false;
    PasteSeen m_paste = PasteSeen::Unknown;
    bool m_answeringBefore = false;
    // The page's own evidence that it took this prompt: the box emptied after showing the paste,
    // or the page answering since the submit. Without it a send may be taken, never "Delivered".
    bool m_verified = false;
};

}  // namespace

PasteSubmitResult RunPasteAndSubmit(const platform::Platform& desktop, const engine::EncodableMap& args) {
    return PasteSubmitRun(desktop, args).run();
}

engine::EncodableMap PasteAndSubmitReply(const platform::Platform& desktop,
                                         const engine::EncodableMap& args) {
    PasteSubmitResult result = RunPasteAndSubmit(desktop, args);
    engine::EncodableList standing;
    for (const QString& text : result.standingNotices)
        standing.emplace_back(text);
    return engine::EncodableMap{{kSuccess, result.success},
                                {QStringLiteral("verified"), result.verified},
                                {QStringLiteral("pageChanged"), result.pageChanged},
                                {QStringLiteral("standingNotices"), std::move(standing)},
                                {kMessage, result.message},
                                {kLogs, std::move(result.logs)}};
}

QSet<QString>& SettledProviders() {
    static QSet<QString> settled;
    return settled;
}

}  // namespace vexa::runner
