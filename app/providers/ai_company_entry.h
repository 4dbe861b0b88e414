#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// One AI application of the AI directory (see aiCompanyDirectory()).
struct AiCompanyEntry {
    QString name{};
    QString shortCompany{};
    QString legalName{};
    QString chatUrl{};                         // the application's chat page
    QString companyUrl{};                      // the company's website
    std::optional<QString> builtInProvider{};  // the matching built-in provider, if any

    bool operator==(const AiCompanyEntry&) const = default;

    // The eighteen places of the Explore AI grid: entries 1 to 7, one empty place, then
    // entries 8 to 17. Built once, on first use.
    static const QList<std::optional<AiCompanyEntry>>& displaySlots();
};

}  // namespace vexa::app
