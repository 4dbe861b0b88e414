#pragma once

#include <QStringList>

#include <cstdio>

namespace vexa::app {

// `vexa_ai --ranking [--project P] [--json]`: the ranking of the user's AIs from a terminal and
// without a display: each project's, then over all projects (or only project P's), from the
// verdicts both of a judge's orders agreed on and the user's blind votes. `--help` prints the
// usage; an unknown argument prints it to `err` and returns 2. No comparisons is said, never an error.
int runAiRanking(const QStringList& arguments, std::FILE* out, std::FILE* err);

}  // namespace vexa::app
