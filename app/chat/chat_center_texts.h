#pragma once

#include <QString>

// Chat Center words that follow the UI language and are built from parts (a notice, the Smart
// Input guidance around its key names, the missing-dictionary notice).
namespace vexa::app::chat_center_texts {

QString noAnswersRead(const QString& language);
QString differencesNeedTwoAnswers(const QString& language);
QString showDifferencesName(const QString& language);
// "Verdict", the heading of a blind judge's answer.
QString verdictWord(const QString& language);
// "Export comparison...", its save dialog's title and file types, and what became of it.
QString exportComparisonName(const QString& language);
QString exportComparisonTitle(const QString& language);
QString wordDocumentFilter(const QString& language);
QString excelWorkbookFilter(const QString& language);
// "Comparison saved: <path>."
QString comparisonSaved(const QString& language, const QString& path);
// "The comparison was not saved: <why>"
QString comparisonNotSaved(const QString& language, const QString& why);
// "%1 selects; %2 accepts; %3 dismisses." with the key names (Tab, Enter, Esc) for %1 to %3.
QString smartInputGuidance(const QString& language);
// "No Hunspell spelling dictionary for English (en-US) is installed.": the language by its own
// name, then the spelling locale.
QString spellerUnavailable(const QString& language);

}  // namespace vexa::app::chat_center_texts
