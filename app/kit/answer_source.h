#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

// A link an answer showed: its words and the address it points to, as read off the page.
struct AnswerSource {
    QString text{};
    QString address{};

    bool operator==(const AnswerSource&) const = default;
};

// The sources as the Answers sheet's "Sources" cell keeps them: one a line, the words, a tab,
// the address. Tabs and line breaks inside either become spaces so every line reads back whole.
QString answerSourcesText(const QList<AnswerSource>& sources);
// The sources a cell keeps; a line without a tab is an address of its own.
QList<AnswerSource> answerSourcesFromText(const QString& text);

// The address as the user's browser may open it: only http and https with a host; none for
// anything else (a script, a file, a page's own fragment), which stays words.
std::optional<QString> openableSourceAddress(const QString& address);

}  // namespace vexa::app
