#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/providers/ai_provider.h"
#include "app/providers/ai_provider_store.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QPushButton;

namespace vexa::app {

// One chip of the AI row: the label shown and the provider it stands for.
struct AiSlot {
    QString label;
    AiProvider provider;
};

// Who a prompt goes to: the AI catalogue and selection and the chips of the selected AIs (Special
// AI, My Web and the My AI workspaces have their own controller).
//
// The selection is kept to what the Chat Center can send to (the enabled AIs of the provider
// workbook, built in or added by the user, and Special AI), and the foreground mark ("orange
// circle") names the AI left in front after a send. The mark moves through loading, the circle, a
// successful activation from a chip's name and the Special AI and My Web controls; only the circle
// stores it as the last used AI.
class ChatRecipientsController : public ChatCenterController {
    Q_OBJECT
public:
    static inline const QString& kSpecialAiName = AiProviderStore::kSpecialAiName;
    // The recipient of a selection that would otherwise be empty.
    static inline const QString kFallbackRecipient = QStringLiteral("ChatGPT");
    // The chips of the Primary AIs come first, in this order, for those of them that are selected.
    static inline const QStringList kChipNames{QStringLiteral("ChatGPT"), QStringLiteral("Gemini"),
                                               QStringLiteral("Claude")};

    static inline const QString kSelectionDialogKey = QStringLiteral("ai-selection-dialog");
    static constexpr QSize kSelectionPageSize{720, 430};
    static constexpr int kSelectionDialogInset = 24;

    static inline const QString kPrimarySecondaryInfoKey = QStringLiteral("primary-secondary-ai-info");
    static inline const QString kOtherApplicationsInfoKey = QStringLiteral("other-applications-info");
    static inline const QString kConfigureSpecialAiKey = QStringLiteral("configure-special-ai");
    static inline const QString kConfigureMyWebKey = QStringLiteral("configure-my-web");
    static inline const QString kInfoCloseKey = QStringLiteral("ai-info-close");
    static constexpr int kPrimarySecondaryInfoWidth = 620;
    static constexpr int kOtherApplicationsInfoWidth = 560;

    static inline const QString kLoadFailedPrefix = QStringLiteral("Could not read the AI providers: ");
    static inline const QString kMarkNotStoredPrefix =
        QStringLiteral("The AI left in front could not be remembered: ");
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};

    using ChatCenterController::ChatCenterController;

    // The candidates of Send to AI: the Primary AIs, the custom providers, and Special AI at
    // its configured address.
    QList<AiProvider> aiProviders() const;
    // The first candidate with exactly this name.
    std::optional<AiProvider> providerByName(const QString& name) const;
    // The chips of the selected AIs: the Primary AIs in their fixed order, then the others in
    // candidate order (Special AI has its own control).
    QList<AiSlot> displayAiSlots() const;
    // "No ongoing <AI> session found."
    static QString noSessionMessage(const QString& name);

    // (Re)reads the providers, the My AI slots, the Special AI address, the selection and the
    // last used AI; repairs and stores back a selection that names AIs it cannot send to.
    QCoro::Task<> loadAiProviders();
    // The "Select AI" dialog; a saved selection reloads the row.
    QCoro::Task<> openAiSelection();
    // The orange circle: marks the AI, remembers it as the last used one and brings it forward.
    QCoro::Task<> selectProvider(QString name);
    // A chip's name: leaves My Web / Special AI and brings the AI forward.
    QCoro::Task<> bringProviderToForeground(QString name);
    // Brings the AI's browser tab forward; on success it becomes the AI left in front, else the
    // message bar says no session was found.
    QCoro::Task<> activateAiWindow(AiProvider provider);
    // Neither My Web nor Special AI holds the mark any more.
    void leaveMyWebMode();
    QCoro::Task<> showPrimarySecondaryAiInfo();
    QCoro::Task<> showOtherApplicationsInfo();

private:
    AiProviderStore queuedProviderStore();
    // An information dialog with these actions; the index of the action that closed it, or
    // none when it was closed otherwise.
    QCoro::Task<std::optional<int>> showInfo(QString key, QString title, QString text, int width,
                                             QList<QPushButton*> actions);
};

}  // namespace vexa::app
