#pragma once

// The Bridge workbook's changes as a test makes them in one call: the target found as a window
// finds it and the file work done at once, its lock's wait timed by the repository's clock.

#include "app/workspace/excel_repository.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vexa::test::bridge_calls {

using app::ConversationTurn;
using app::ExcelRepository;

inline QString saveSession(ExcelRepository& repository, const QString& attachment, const QString& sessionId,
                           const QString& source, const QList<ConversationTurn>& turns) {
    return ExcelRepository::saveSessionTo(repository.target(), attachment, sessionId, source, turns,
                                          repository.clock());
}
inline QString saveSession(ExcelRepository&& repository, const QString& attachment, const QString& sessionId,
                           const QString& source, const QList<ConversationTurn>& turns) {
    return saveSession(repository, attachment, sessionId, source, turns);
}

inline QString appendNewNote(ExcelRepository& repository, const QString& attachment, ConversationTurn& turn,
                             const QString& sessionId) {
    return ExcelRepository::appendNewNoteTo(repository.target(), attachment, turn, sessionId,
                                            repository.clock());
}
inline QString appendNewNote(ExcelRepository&& repository, const QString& attachment, ConversationTurn& turn,
                             const QString& sessionId) {
    return appendNewNote(repository, attachment, turn, sessionId);
}

inline bool updateTag(ExcelRepository& repository, qint64 threadNumber, const QString& tag) {
    return ExcelRepository::updateTagIn(repository.target(), threadNumber, tag, repository.clock());
}

inline std::optional<QString> startNewBridgeFile(ExcelRepository& repository) {
    return ExcelRepository::startNewBridgeFileAt(repository.target(), repository.clock());
}

inline void saveAnswer(ExcelRepository& repository, const app::TurnAnswer& answer) {
    ExcelRepository::saveAnswerTo(repository.target(), answer, repository.clock());
}
inline void saveAnswer(ExcelRepository&& repository, const app::TurnAnswer& answer) {
    saveAnswer(repository, answer);
}

inline QList<app::TurnAnswer> readAnswers(ExcelRepository& repository, qint64 threadNumber) {
    return ExcelRepository::readAnswersFrom(repository.target().path, {threadNumber});
}

}  // namespace vexa::test::bridge_calls

namespace bridge_calls = vexa::test::bridge_calls;
