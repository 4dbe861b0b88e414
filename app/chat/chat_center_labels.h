#pragma once

#include <QString>

// The Chat Center's own labels in the UI language: the record row, the title row, the Vwrite bar,
// the answers' heading and the hints on how the answers' room is changed.
namespace vexa::app::chat_center_labels {

QString chatNoteNumber(const QString& language);
QString chatNoteTag(const QString& language);
QString saveTags(const QString& language);
QString sessionQa(const QString& language);
// "Name: " with its space, the user's name follows.
QString userName(const QString& language);
QString otherApplications(const QString& language);
// "Proj Dir: " with its space, the folder follows.
QString projectDirectory(const QString& language);
QString promptFile(const QString& language, int slot);
QString copy(const QString& language);
QString clear(const QString& language);
QString sendEmailSocialShare(const QString& language);
QString noteEditor(const QString& language);
QString spell(const QString& language);
QString phrase(const QString& language);
QString newLine(const QString& language);
QString review(const QString& language);
// The Vwrite bar's idle texts: no phrase to suggest, spelling off.
QString suggestPhrase(const QString& language);
QString spellOff(const QString& language);
// "Chat# 12" in the answers' heading.
QString chatNumber(const QString& language, qint64 number);
// Beside the AI row: what the filled circle on an AI means.
QString leftInFront(const QString& language);
// The circle's tip: on the AI left in front, and on one that is not.
QString isLeftInFront(const QString& language, const QString& ai);
QString leaveInFront(const QString& language, const QString& ai);
// The tip of the handle between the input and the answers, with its keys.
QString answersRoomTip(const QString& language);
// Told when the user's browser did not open a link of an answer.
QString linkNotOpened(const QString& language, const QString& address);

}  // namespace vexa::app::chat_center_labels
