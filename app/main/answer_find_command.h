#pragma once

#include "app/workspace/answer_search_index.h"

#include <QStringList>

#include <cstdio>
#include <variant>

namespace vexa::app {

// What `vexa_ai --find` was asked for.
struct AnswerFindRequest {
    QString words;
    SearchFilters filters;
    bool json = false;
    bool help = false;
};

// The arguments after `--find`; a sentence for the user when they make no sense.
std::variant<AnswerFindRequest, QString> parseAnswerFind(const QStringList& arguments);

// What `vexa_ai --find --help` prints.
extern const QString kAnswerFindHelp;

// `vexa_ai --find [options] WORDS`: the search over every project's kept turns, from a terminal and
// without a display. Brings the index up to date, then prints the best hits one a line as each is
// ready (project, date, turn, AI and a snippet, separated by tabs; or one JSON object a line) to
// `out`; what could not be read goes to `err`. Nothing printed and 0 returned when nothing matches;
// 2 for arguments that make no sense.
int runAnswerFind(const QStringList& arguments, std::FILE* out, std::FILE* err);

}  // namespace vexa::app
