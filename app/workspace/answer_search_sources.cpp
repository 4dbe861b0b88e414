#include "app/workspace/answer_search_sources.h"

#include "app/kit/service_error.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/bridge_turns.h"
#include "app/workspace/excel_repository.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vexa::app::answer_search_sources {

namespace {

const QString kManagedFolder = QStringLiteral("VexaAI");
const QString kSessionsFolder = QStringLiteral("SessionQ&A");

QString joinedText(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            kept.append(part.trimmed());
    }
    return kept.join(u'\n');
}

QList<SearchDocument> workbookDocuments(const QString& path) {
    QList<SearchDocument> documents;
    QHash<qint64, QDateTime> turnTimes;
    for (const SavedTurn& turn : bridge_turns::readFrom(path)) {
        SearchDocument document;
        const bool note = turn.recordType.compare(ConversationTurn::kNote, Qt::CaseInsensitive) == 0;
        document.kind = note ? SearchDocument::Kind::Note : SearchDocument::Kind::Prompt;
        document.turn = turn.threadNumber;
        document.ai = turn.provider;
        document.at = turn.savedAt;
        document.text = joinedText({turn.prompt, turn.response, turn.chatTag});
        document.key = QStringLiteral("t%1").arg(turn.threadNumber);
        turnTimes.insert(turn.threadNumber, turn.savedAt);
        documents.append(std::move(document));
    }
    for (const TurnAnswer& answer : ExcelRepository::readAnswersFrom(path))
        documents.append(answerDocument(answer, turnTimes.value(answer.threadNumber)));
    return documents;
}

QList<SearchDocument> sessionDocuments(const QString& path) {
    const SavedSessionDocument session = AiSessionDocumentService().readSession(path);
    QList<SearchDocument> documents;
    for (qsizetype i = 0; i < session.turns.size(); ++i) {
        const ConversationTurn& turn = session.turns[i];
        SearchDocument document;
        document.kind = SearchDocument::Kind::Session;
        document.turn = turn.threadNumber.value_or(session.chatNumber.value_or(0));
        document.ai = turn.provider.isEmpty() ? session.provider : turn.provider;
        document.at = session.savedAt;
        document.text = joinedText({turn.prompt, turn.response});
        document.key = QStringLiteral("s%1").arg(i);
        documents.append(std::move(document));
        for (const TurnAnswer& answer : turn.answers) {
            SearchDocument answered;
            answered.kind = SearchDocument::Kind::Session;
            answered.turn = answer.threadNumber ? answer.threadNumber : document.turn;
            answered.ai = answer.provider;
            answered.at = session.savedAt;
            answered.text = answer.text;
            answered.key = QStringLiteral("s%1/%2").arg(i).arg(answer.provider.trimmed().toLower());
            documents.append(std::move(answered));
        }
    }
    return documents;
}

}  // namespace

QList<SearchProject> listProjects(const std::optional<QString>& homeFolder, const QString& homeName,
                                  const std::optional<QString>& projectsFolder) {
    QList<SearchProject> projects;
    QSet<QString> seen;
    const auto add = [&](const QString& folder, const QString& name) {
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (seen.contains(clean) || !QFileInfo(QDir(clean).filePath(kManagedFolder)).isDir())
            return;
        seen.insert(clean);
        projects.append({name, clean});
    };
    if (homeFolder && !homeFolder->isEmpty())
        add(*homeFolder, homeName.isEmpty() ? QFileInfo(*homeFolder).fileName() : homeName);
    if (projectsFolder && !projectsFolder->isEmpty()) {
        const QDir root(*projectsFolder);
        for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            add(entry.filePath(), entry.fileName());
    }
    return projects;
}

QList<SearchSource> sourcesOf(const SearchProject& project) {
    QList<SearchSource> sources;
    const QDir managed(QDir(project.folder).filePath(kManagedFolder));
    const QString workbook = managed.filePath(ExcelRepository::kFileName);
    if (QFileInfo(workbook).isFile())
        sources.append({workbook, project.name, project.folder, SearchSource::Type::Workbook});
    const QDir sessions(managed.filePath(kSessionsFolder));
    for (const QFileInfo& entry :
         sessions.entryInfoList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name)) {
        if (!entry.fileName().endsWith(QStringLiteral("_Backup.docx"), Qt::CaseInsensitive))
            sources.append({entry.filePath(), project.name, project.folder, SearchSource::Type::Session});
    }
    return sources;
}

SearchDocument answerDocument(const TurnAnswer& answer, const QDateTime& turnTime) {
    SearchDocument document;
    document.kind = SearchDocument::Kind::Answer;
    document.turn = answer.threadNumber;
    document.ai = answer.provider;
    document.at = answer.savedAt.isValid() ? answer.savedAt : turnTime;
    document.text = answer.text;
    document.outcome = answer.outcome;
    document.key = QStringLiteral("a%1/%2").arg(answer.threadNumber).arg(answer.provider.trimmed().toLower());
    return document;
}

QList<SearchDocument> read(const SearchSource& source) {
    try {
        return source.type == SearchSource::Type::Workbook ? workbookDocuments(source.path)
                                                           : sessionDocuments(source.path);
    } catch (const ServiceError& error) {
        throw FileSystemError(error.message());
    } catch (const std::exception& error) {
        // The reason only: the index names the file in the user's language.
        throw FileSystemError(QString::fromUtf8(error.what()));
    }
}

}  // namespace vexa::app::answer_search_sources
