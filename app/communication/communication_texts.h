#pragma once

#include <QDateTime>
#include <QString>

namespace vexa::app {

// One text of the Communication Center and its dialogs in the four languages it gives itself;
// Hindi, Arabic and Urdu come from the language tables.
struct CommunicationText {
    const char* english;
    const char* traditionalChinese;
    const char* simplifiedChinese;
    const char* spanish;

    QString in(const QString& language) const;
};

namespace communication_texts {

// Repeat values as the reminder dialog shows them and the page lists them.
extern const CommunicationText noteOnly;  // "Note only"; shown behind "0 — "
extern const CommunicationText once;
extern const CommunicationText hourly;
extern const CommunicationText daily;
extern const CommunicationText weekly;
extern const CommunicationText monthly;
extern const CommunicationText custom;
extern const CommunicationText every;
// The units of a custom repeat, as the dialog's drop-down names them and as the page's list
// words them after a number.
extern const CommunicationText minutes, hours, days, weeks;
extern const CommunicationText minutesWord, hoursWord, daysWord, weeksWord;

extern const CommunicationText cancel;
extern const CommunicationText save;

}  // namespace communication_texts

// "M/D/YYYY" without leading zeros, whatever the system locale.
QString communicationDateText(const QDateTime& time);
// "h:mm AM": the hour without a leading zero, whatever the system locale.
QString communicationTimeText(const QDateTime& time);

}  // namespace vexa::app
