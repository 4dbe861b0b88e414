#pragma once

#include <QString>

namespace vexa::app {

// One reusable prompt of a prompt workbook: a row under the headings
// "Prompt Name", "Description (Optional)" and "Prompt Text".
struct PromptTemplate {
    QString name{};
    QString description{};  // may be empty
    QString text{};         // the prompt itself

    bool operator==(const PromptTemplate&) const = default;
};

}  // namespace vexa::app
