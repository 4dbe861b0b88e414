#pragma once

#include <QStringList>

#include <cstdio>

namespace vexa::app {

// `vexa_ai --find WORDS`: the search over every project's kept turns, from a terminal and without
// a display. Brings the index up to date, then prints one hit a line (project, date, turn, AI and
// a snippet, separated by tabs) to `out`; what could not be read goes to `err`. Nothing printed and
// 0 returned when nothing matches.
int runAnswerFind(const QStringList& words, std::FILE* out, std::FILE* err);

}  // namespace vexa::app
