#pragma once

#include <QString>

// The words of the Chat Center's search in the UI language; English is the texts as given.
namespace vexa::app::chat_search_texts {

QString title(const QString& language);
QString placeholder(const QString& language);
QString allAis(const QString& language);
QString allProjects(const QString& language);
QString anyDay(const QString& language);
QString from(const QString& language);
QString to(const QString& language);
// The progress bar's format: "%p%" is the bar's own number.
QString building(const QString& language);
QString nothingFound(const QString& language);
// "%1" is the list of sources that could not be read.
QString unreadableFooter(const QString& language);
QString rebuiltNotice(const QString& language);
// "%1" is what the database answered.
QString writeFailedNotice(const QString& language);
// "%1" is the file, "%2" why.
QString cannotBeRead(const QString& language);

}  // namespace vexa::app::chat_search_texts
