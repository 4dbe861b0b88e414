#pragma once

#include <QString>

// The preference keys that more than one feature reads or writes, each defined once. A key
// that only one service uses stays beside that service.
namespace vexa::app::preference_keys {

inline const QString kAppearance = QStringLiteral("appearance");
inline const QString kAssistantName = QStringLiteral("assistantName");
inline const QString kFontScale = QStringLiteral("fontScale");
inline const QString kLanguage = QStringLiteral("language");
// The developer toggles TT2 and TT3: set in a Chat Center, followed by every window process.
inline const QString kChatQaSavingEnabled = QStringLiteral("chatQaSavingEnabled");
inline const QString kCommunicationSchedulingEnabled = QStringLiteral("communicationSchedulingEnabled");
// The launcher's last sizing diagnosis, written by the shell and shown in the Chat Center's trace.
inline const QString kLauncherSizingTrace = QStringLiteral("vexaAiLauncherSizingTraceRc288");
// The Clean Background window: the Settings page writes them, the launcher's check reads them.
inline const QString kCleanBackgroundEnabled = QStringLiteral("cleanBackgroundEnabled");
inline const QString kCleanBackgroundTemporarilyClosed = QStringLiteral("cleanBackgroundTemporarilyClosed");
inline const QString kCleanBackgroundReopenRequest = QStringLiteral("cleanBackgroundReopenRequest");

}  // namespace vexa::app::preference_keys
