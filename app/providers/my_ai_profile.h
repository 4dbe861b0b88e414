#pragma once

#include <QList>
#include <QString>

namespace vexa::app {

// One of the four My AI workspace slots: an AI service the user chose to keep at hand.
struct MyAiProfile {
    static constexpr int kSlotCount = 4;
    static inline const QString kDefaultPrimaryAi = QStringLiteral("ChatGPT");

    int slot = 1;  // 1 to 4
    QString aiName{};
    QString company{};
    QString recommendedUrl{};
    QString userUrl{};
    QString companyHomepage{};
    QString associatedPrimaryAi = kDefaultPrimaryAi;
    bool selected = true;

    bool operator==(const MyAiProfile&) const = default;

    // The user's own address wins over the recommended one.
    QString effectiveUrl() const {
        const QString user = userUrl.trimmed();
        return user.isEmpty() ? recommendedUrl.trimmed() : user;
    }
    bool isConfigured() const { return !aiName.trimmed().isEmpty() && !effectiveUrl().isEmpty(); }
    QString displayName() const {
        return isConfigured() ? aiName.trimmed() : QStringLiteral("My AI %1").arg(slot);
    }

    static MyAiProfile emptySlot(int slot) {
        MyAiProfile profile;
        profile.slot = slot;
        return profile;
    }
    // Slots 1, 2, 3 and 4, all empty.
    static QList<MyAiProfile> emptySlots() {
        QList<MyAiProfile> profiles;
        for (int slot = 1; slot <= kSlotCount; ++slot)
            profiles.append(emptySlot(slot));
        return profiles;
    }
};

}  // namespace vexa::app
