#pragma once

#include <QString>

namespace vexa::app {

// The AI row's texts in the UI language: the selection button and the two information
// dialogs behind the row's "More…" buttons.
namespace chat_ai_row_texts {

QString selectAi(const QString& language);
QString close(const QString& language);

QString primarySecondaryInfoTitle(const QString& language);
QString primarySecondaryInfoText(const QString& language);
QString configureSpecialAi(const QString& language);
QString configureMyWeb(const QString& language);

QString otherApplicationsInfoTitle(const QString& language);
QString otherApplicationsInfoText(const QString& language);

}  // namespace chat_ai_row_texts

}  // namespace vexa::app
