#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/providers/ai_provider.h"
#include "app/providers/ai_selection_page.h"
#include "app/providers/ai_window_service.h"
#include "app/providers/my_ai_profile.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace vexa::app {

// The destinations beside the Primary AIs, each a web address the user configures:
//
// - Special AI: one service that Send to AI hands the prompt to when its window can be
//   verified, and otherwise leaves on the clipboard for a manual paste. Every outcome keeps the
//   prompt, and the trace says plainly what was and was not done.
// - My Web: any page, brought forward or opened; never a recipient, and sending pauses while
//   it holds the mark.
// - My AI 1–4: companion applications whose chips bring their Primary AI's window forward.
class ChatSpecialAiController : public ChatCenterController {
    Q_OBJECT
public:
    static inline const QString kPerplexityName = QStringLiteral("Perplexity");
    // Compared with the address's host, with or without a leading "www.".
    static inline const QString kPerplexityChatHost = QStringLiteral("perplexity.ai");
    static inline const QString kMyWebName = QStringLiteral("My Web");
    static inline const QString& kSpecialAiUrlKey = AiSelectionPageState::kSpecialAiUrlKey;
    static inline const QString kMyWebUrlKey = QStringLiteral("vexaAiMyWebUrl");

    // Perplexity opened by a send gets this long, this many times, to show its page.
    static constexpr std::chrono::milliseconds kReadinessWait{1000};
    static constexpr int kReadinessChecks = 2;
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    static constexpr std::chrono::milliseconds kOutcomeNoticeDuration{8000};

    // The address form of "Configure Special AI" and "Configure My Web".
    static inline const QString kAddressDialogKey = QStringLiteral("web-address-dialog");
    static inline const QString kAddressFieldKey = QStringLiteral("web-address-field");
    static inline const QString kAddressSaveKey = QStringLiteral("web-address-save");
    static inline const QString kAddressCancelKey = QStringLiteral("web-address-cancel");
    static inline const QString kAddressHint = QStringLiteral("https://www.example.com/");
    static constexpr int kAddressDialogWidth = 520;
    static inline const QString kIncompleteAddress = QStringLiteral("Enter a complete webpage address.");

    // The question asked when Perplexity's page is not ready.
    static inline const QString kReadyDialogKey = QStringLiteral("special-ai-ready-dialog");
    static inline const QString kReadySkipKey = QStringLiteral("special-ai-ready-skip");
    static inline const QString kReadyRetryKey = QStringLiteral("special-ai-ready-retry");

    // Shows the My AI dialog for one slot and answers the profile it saved, or none.
    using MyAiConfiguration = std::function<QCoro::Task<std::optional<MyAiProfile>>(
        QWidget* context, MyAiProfile profile, QString language, AiWindowService aiWindowService)>;

    // Which of the Special AI operations a provider is built for: a send also looks for the
    // host in Perplexity's titles.
    enum class SpecialAiUse { control, send };

    explicit ChatSpecialAiController(ChatCenterContext& context, QObject* parent = nullptr);

    // Hands the prompt to the Special AI service; true only when delivery was attempted and
    // the runner reported success. Never throws; every outcome keeps the prompt on the
    // clipboard.
    QCoro::Task<bool> sendSpecialAi(QString prompt);
    // Brings this window forward and asks whether Perplexity is ready now.
    QCoro::Task<bool> offerSpecialAiReadyRetry();

    QCoro::Task<> configureSpecialAi();
    // The Special AI control: brings the service forward (or opens it) and marks it.
    QCoro::Task<> activateSpecialAi();
    QCoro::Task<> configureMyWeb();
    // The My Web control: brings the page forward (or opens it); sending pauses.
    QCoro::Task<> activateMyWeb();
    // Reads both stored addresses, trimmed.
    QCoro::Task<> loadMyWebPreference();
    // Slot 1–4: a configured, selected workspace brings its Primary AI forward; any other is
    // configured instead.
    QCoro::Task<> openMyAiWorkspace(int slot);
    QCoro::Task<> configureMyAiWorkspace(int slot);

    // The My AI dialog; tests hand in their own.
    void setMyAiConfiguration(MyAiConfiguration configuration) {
        m_myAiConfiguration = std::move(configuration);
    }

    // The lower-case host of `url`; empty when it has none or does not parse.
    static QString hostOf(const QString& url);
    static QString withoutWww(const QString& host);
    static bool isPerplexityChatHost(const QString& host);
    // An experimental service's own provider when the address is its chat host; else the
    // provider built for this use.
    static AiProvider specialAiProvider(const QString& url, SpecialAiUse use);
    static AiProvider myWebProvider(const QString& url);

private:
    enum class AddressKind { specialAi, myWeb };
    struct Handoff;
    struct ServiceWindow;

    // The steps of a Special AI send, in order.
    QCoro::Task<std::optional<Handoff>> handOver(QString prompt);
    QCoro::Task<ServiceWindow> locateService(AiProvider provider, QString url, bool perplexity);
    QCoro::Task<AiWindowResult> openPerplexity(AiProvider provider, QString url, AiWindowResult notFound);
    QCoro::Task<> openForManualPaste(QString url, bool alreadyOpened);
    QCoro::Task<bool> pasteIntoService(AiProvider provider, AiWindowResult activation, QString expanded,
                                       bool perplexity);

    // Asks whether Perplexity is ready now; on Ready looks for its window once more and traces
    // what that found. None when the user skipped or the screen went.
    QCoro::Task<std::optional<AiWindowResult>> activateWhenReady(AiProvider provider);
    // The form; the typed text, or none when it was cancelled.
    QCoro::Task<std::optional<QString>> askForAddress(AddressKind kind, QString current);
    QCoro::Task<> configureAddress(AddressKind kind);
    void putOnClipboard(const QString& text);
    void traceStep(const QString& step, const QString& detail);
    bool screenGone() const { return !context().mounted(); }

    MyAiConfiguration m_myAiConfiguration;
};

}  // namespace vexa::app
