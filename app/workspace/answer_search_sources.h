#pragma once

#include "app/kit/answer_outcome.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vexa::app {

struct TurnAnswer;

// A project whose kept turns the search covers: its name as shown and its folder.
struct SearchProject {
    QString name;
    QString folder;
};

// One file the search reads: a project's Bridge workbook or one of its saved session documents.
struct SearchSource {
    enum class Type { Workbook = 0, Session = 1 };
    QString path;
    QString project;
    QString projectFolder;
    Type type = Type::Workbook;
};

// One searchable piece of a source: a turn's prompt (with its note and tag), one AI's answer, a
// note, or a turn of a saved session.
struct SearchDocument {
    enum class Kind { Prompt = 0, Answer = 1, Note = 2, Session = 3 };
    Kind kind = Kind::Prompt;
    qint64 turn = 0;
    QString ai;
    QDateTime at;
    QString text;
    // How the AI's part of the turn ended, for an answer.
    AnswerOutcome outcome = AnswerOutcome::None;
    // Stable across reads of an unchanged turn, so an update touches only what changed.
    QString key;
};

// Where the kept turns are: what the search reads and how. Touches only files: for a worker.
namespace answer_search_sources {

// The projects the search covers: the current one (`homeFolder`, shown as `homeName`) and every
// folder in `projectsFolder` (the folder new projects go into) that holds a "VexaAI" folder.
QList<SearchProject> listProjects(const std::optional<QString>& homeFolder, const QString& homeName,
                                  const std::optional<QString>& projectsFolder);

// A project's Bridge workbook (when it exists) and its saved session documents (backups left out).
QList<SearchSource> sourcesOf(const SearchProject& project);

// An answer as the index keeps it; `turnTime` when the answer has no time of its own.
SearchDocument answerDocument(const TurnAnswer& answer, const QDateTime& turnTime);

// The searchable pieces of a source. Throws FileSystemError with the reason when it cannot be read.
QList<SearchDocument> read(const SearchSource& source);

}  // namespace answer_search_sources
}  // namespace vexa::app
