#include "app/workspace/ai_session_document_service.h"

#include "app/kit/answer_source.h"
#include "app/kit/file_io.h"
#include "app/kit/kept_change_retry.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/workspace/docx_document.h"
#include "office/xlsx_workbook.h"
#include "platform/shared_file.h"
#include "platform/shared_file_write.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vexa::app {

namespace {

// Paragraph styles of a saved session.
const QString kSessionStyles = QStringLiteral(
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
    R"(<w:rPr><w:rFonts w:ascii="Aptos" w:hAnsi="Aptos"/><w:sz w:val="22"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:spacing w:after="240"/></w:pPr>)"
    R"(<w:rPr><w:b/><w:color w:val="123B34"/><w:sz w:val="36"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Subtitle"><w:name w:val="Subtitle"/><w:basedOn w:val="Normal"/>)"
    R"(<w:rPr><w:i/><w:color w:val="456B63"/><w:sz w:val="24"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="100"/></w:pPr>)"
    R"(<w:rPr><w:b/><w:color w:val="006B5A"/><w:sz w:val="28"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="200" w:after="80"/></w:pPr>)"
    R"(<w:rPr><w:b/><w:color w:val="2F6F62"/><w:sz w:val="24"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="AnswerInfo"><w:name w:val="Answer Info"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:keepNext/></w:pPr><w:rPr><w:i/><w:color w:val="5E7A74"/><w:sz w:val="18"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="AnswerSource"><w:name w:val="Answer Source"/>)"
    R"(<w:basedOn w:val="Normal"/><w:rPr><w:sz w:val="18"/></w:rPr></w:style>)");

const QString kHeading1 = QStringLiteral("Heading1");
const QString kHeading2 = QStringLiteral("Heading2");
const QString kAnswerInfo = QStringLiteral("AnswerInfo");
const QString kAnswerSource = QStringLiteral("AnswerSource");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
const QString kInfoSeparator = QStringLiteral(" | ");
const QString kThreadLabel = QStringLiteral("Thread#: ");
const QString kStartedLabel = QStringLiteral("Started: ");
const QString kEndedLabel = QStringLiteral("Ended: ");
const QString kReadLabel = QStringLiteral("Read: ");
const QString kBoundMark = QStringLiteral("\u2264 ");
const QString kOutcomeLabel = QStringLiteral("Outcome: ");
const QString kConversationLabel = QStringLiteral("Conversation: ");
// Last on the line: the page's own words may hold the separator.
const QString kOutcomeDetailLabel = QStringLiteral("Outcome Detail: ");
const QString kDefaultChatName = QStringLiteral("Saved Conversation");
const QStringList kIndexHeadings{
    QStringLiteral("Chat #"),   QStringLiteral("Chat Name"),     QStringLiteral("AI"),
    QStringLiteral("Saved At"), QStringLiteral("DOCX Filename"), QStringLiteral("DOCX Path")};
constexpr int kPathColumn = 5;
constexpr int kMaxFilePartLength = 70;

QString displayChatName(const QString& chatName) {
    const QString trimmed = chatName.trimmed();
    return trimmed.isEmpty() ? kDefaultChatName : trimmed;
}

// A prompt or response as lines: no leading or trailing blank lines; a blank line inside
// stays as a paragraph holding one space so the gap survives.
void addTextParagraphs(DocxDocument& doc, const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    for (const QString& line : text.trimmed().split(lineEnd))
        doc.addParagraph(line.isEmpty() ? QStringLiteral(" ") : line);
}

// An answer as the page gave it: only blank lines at its ends go, so a code block's first line
// keeps its indentation; a blank line inside holds one space, as in a prompt.
void addAnswerParagraphs(DocxDocument& doc, const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    QStringList lines = text.split(lineEnd);
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    for (const QString& line : lines)
        doc.addParagraph(line.isEmpty() ? QStringLiteral(" ") : line);
}

// "Thread#: 3 | Started: … | Ended: ≤ … | Read: …", leaving out what is not known; "≤" marks a time
// that is only when the change had happened by.
QString answerInfo(const TurnAnswer& answer) {
    QStringList parts{kThreadLabel + QString::number(answer.threadNumber)};
    const auto time = [&](const QString& label, const std::optional<QDateTime>& at, bool bounded) {
        if (at && at->isValid())
            parts.append(label + (bounded ? kBoundMark : QString()) +
                         at->toLocalTime().toString(kTimeFormat));
    };
    time(kStartedLabel, answer.startedAt, answer.startBounded);
    time(kEndedLabel, answer.endedAt, answer.endBounded);
    time(kReadLabel, answer.readAt, false);
    if (answer.outcome != AnswerOutcome::None)
        parts.append(kOutcomeLabel + answerOutcomeName(answer.outcome));
    if (!answer.conversation.isEmpty())
        parts.append(kConversationLabel + answer.conversation);
    if (!answer.outcomeDetail.isEmpty())
        parts.append(kOutcomeDetailLabel + QString(answer.outcomeDetail).replace(u'\n', u' '));
    return parts.join(kInfoSeparator);
}

void readAnswerInfo(QString line, TurnAnswer& answer) {
    const qsizetype detailAt = line.indexOf(kInfoSeparator + kOutcomeDetailLabel);
    if (detailAt >= 0) {
        answer.outcomeDetail = line.mid(detailAt + kInfoSeparator.size() + kOutcomeDetailLabel.size());
        line.truncate(detailAt);
    }
    for (const QString& part : line.split(kInfoSeparator)) {
        bool bounded = false;
        const auto time = [&](const QString& label) -> std::optional<QDateTime> {
            QString text = part.mid(label.size());
            bounded = text.startsWith(kBoundMark);
            if (bounded)
                text.remove(0, kBoundMark.size());
            const QDateTime at = QDateTime::fromString(text, kTimeFormat);
            return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
        };
        if (part.startsWith(kThreadLabel))
            answer.threadNumber = part.mid(kThreadLabel.size()).toLongLong();
        else if (part.startsWith(kStartedLabel)) {
            answer.startedAt = time(kStartedLabel);
            answer.startBounded = bounded;
        } else if (part.startsWith(kEndedLabel)) {
            answer.endedAt = time(kEndedLabel);
            answer.endBounded = bounded;
        } else if (part.startsWith(kReadLabel))
            answer.readAt = time(kReadLabel).value_or(QDateTime());
        else if (part.startsWith(kOutcomeLabel))
            answer.outcome = answerOutcomeFromName(part.mid(kOutcomeLabel.size()));
        else if (part.startsWith(kConversationLabel))
            answer.conversation = part.mid(kConversationLabel.size());
    }
}

// Both separators: paths typed on Windows may reach us, and the rule must agree with the
// Chat Center's own splitting.
qsizetype lastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

void makeFolder(const QString& folder) {
    if (!platform::makeSharedFolder(folder).isEmpty())
        throw FileSystemError(QStringLiteral("Could not create the folder %1.").arg(folder));
}

}  // namespace

AiSessionDocumentService::AiSessionDocumentService(platform::Clock& clock) : m_clock(&clock) {}

std::optional<QString> AiSessionDocumentService::canonicalProvider(const QString& name) {
    const QString wanted = name.trimmed().toLower();
    for (const QString& primary : primaryAiNames) {
        if (primary.toLower() == wanted)
            return primary;
    }
    return std::nullopt;
}

QString AiSessionDocumentService::normalizedTargetPath(const QString& path, const QString& provider) {
    QString result = path.trimmed();
    if (!result.toLower().endsWith(QLatin1String(".docx")))
        result += QLatin1String(".docx");
    const qsizetype split = lastSeparator(result) + 1;
    const QString folder = result.left(split);
    QString fileName = result.mid(split);
    const QString prefix = provider + QLatin1Char('_');
    if (!fileName.toLower().startsWith(prefix.toLower()))
        fileName.prepend(prefix);
    return folder + fileName;
}

QString AiSessionDocumentService::safeFilePart(const QString& chatName) {
    static const QRegularExpression forbidden(QStringLiteral(R"([<>:"/\\|?*])"));
    static const QRegularExpression whiteSpace(
        QStringLiteral("[\\t\\n\\x{000B}\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                       "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+"));
    QString part = chatName;
    part.replace(forbidden, QStringLiteral("_"));
    part.replace(whiteSpace, QStringLiteral("_"));
    // Other control characters (NUL among them, and the bidirectional overrides that would
    // show the name reversed) cannot stand in a file name either, nor the marks that show
    // nothing and make two names look alike.
    for (QChar& c : part) {
        if (isRefusedInName(c))
            c = u'_';
    }
    part = part.trimmed();
    if (part.isEmpty())
        return QStringLiteral("Saved_Conversation");
    if (part.size() > kMaxFilePartLength) {
        // Never cut a surrogate pair in half: the name would hold half a character.
        const bool splitsPair = part.at(kMaxFilePartLength - 1).isHighSurrogate();
        part.truncate(splitsPair ? kMaxFilePartLength - 1 : kMaxFilePartLength);
    }
    return part;
}

QString AiSessionDocumentService::proposedFileName(const QString& provider, const QString& chatName) const {
    const QString name = chatName.trimmed().isEmpty() ? QStringLiteral("Saved_Conversation") : chatName;
    return provider + QLatin1Char('_') + m_clock->now().date().toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char('_') + safeFilePart(name) + QStringLiteral(".docx");
}

QString AiSessionDocumentService::backupPath(const QString& docxPath) {
    return docxPath.chopped(5) + QStringLiteral("_Backup.docx");
}

QByteArray AiSessionDocumentService::buildDocx(const QString& chatName, std::optional<qint64> chatNumber,
                                               const QString& provider, const QDateTime& savedAt,
                                               const QList<ConversationTurn>& turns,
                                               const QStringList& attachments) const {
    DocxDocument doc(kSessionStyles);
    doc.addParagraph(displayChatName(chatName), QStringLiteral("Title"));
    doc.addParagraph(QStringLiteral("AI: ") + provider, QStringLiteral("Subtitle"));
    doc.addParagraph(QStringLiteral("Chat #: ") + (chatNumber ? QString::number(*chatNumber) : QString()));
    doc.addParagraph(QStringLiteral("Saved: ") + savedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    int chat = 0;
    for (const ConversationTurn& turn : turns) {
        if (!turn.prompt.trimmed().isEmpty()) {
            ++chat;
            doc.addParagraph(QStringLiteral("Chat %1 - User").arg(chat), kHeading1);
            addTextParagraphs(doc, turn.prompt);
        }
        if (!turn.response.trimmed().isEmpty()) {
            const QString responder = canonicalProvider(turn.provider).value_or(provider);
            doc.addParagraph(QStringLiteral("Response %1 - %2").arg(chat).arg(responder), kHeading1);
            addTextParagraphs(doc, turn.response);
        }
        // Kept whole here, also when the workbook's cell had to cut it.
        for (const TurnAnswer& answer : turn.answers) {
            doc.addParagraph(answerHeading(chat, answer.provider), kHeading2);
            doc.addParagraph(answerInfo(answer), kAnswerInfo);
            addAnswerParagraphs(doc, answer.text);
            // The links the answer showed, each live where a browser may open it.
            for (const AnswerSource& source : answer.sources)
                doc.addLinkParagraph(source.text, source.address,
                                     openableSourceAddress(source.address).has_value(), kAnswerSource);
        }
    }

    if (!attachments.isEmpty()) {
        doc.addParagraph(QStringLiteral("Attachments"), kHeading1);
        for (const QString& path : attachments)
            doc.addParagraph(path);
    }
    return doc.package(QStringLiteral("VexaAI Saved Conversation"), savedAt);
}

namespace {

// The index rows of sessions saved, merged into the index as read under its lock: a row replaces the
// one of its document, or is added.
platform::SharedFile::Change addIndexRows(const QString& provider, const QString& shownIndex,
                                          const platform::FileContent& current,
                                          const QList<QByteArray>& changes) {
    office::Workbook workbook;
    QByteArray bytes;
    try {
        // A damaged index is left exactly as it is; the document is already saved.
        if (current.ok())
            workbook = office::Workbook::fromBytes(current.bytes);
        office::Sheet& sheet = workbook.createSheet(AiSessionDocumentService::kIndexSheetName);
        if (sheet.rowCount() == 0) {
            QList<office::CellValue> headings;
            for (const QString& heading : kIndexHeadings)
                headings.append(office::CellValue::text(heading));
            sheet.appendRow(headings);
        }
        for (const QByteArray& change : changes) {
            for (const QList<office::CellValue>& cells :
                 decodeKeptRows(change).value_or(QList<QList<office::CellValue>>())) {
                const QString docx = cells.value(kPathColumn).toText();
                int match = -1;
                for (int row = 1; row < sheet.rowCount() && match < 0; ++row) {
                    const office::CellValue path = sheet.cell(kPathColumn, row);
                    if (!path.isEmpty() && path.toText().compare(docx, Qt::CaseInsensitive) == 0)
                        match = row;
                }
                if (match < 0) {
                    sheet.appendRow(cells);
                } else {
                    for (int column = 0; column < cells.size(); ++column)
                        sheet.setCell(column, match, cells[column]);
                }
            }
        }
        bytes = workbook.encode();
    } catch (const office::WorkbookError& e) {
        // Read from the bytes taken under the lock, the workbook's message names no file.
        throw ServiceError(QStringLiteral("The session was saved, but its index could not be updated. ") +
                           e.message() + QStringLiteral(": ") + shownIndex);
    }
    if (bytes.isEmpty())
        throw StateError(QStringLiteral("The SessionQ&A ") + provider +
                         QStringLiteral("_Bridge.xlsx file could not be created."));
    return platform::SharedFile::Change::replace(bytes);
}

const QString kDocumentKind = QStringLiteral("session-document");
const QString kIndexKind = QStringLiteral("session-index");
// Any window that reads a session index writes the rows another window kept behind a lock now free.
[[maybe_unused]] const bool kIndexWriterRegistered =
    registerKeptMerge(kIndexKind, office::kMaxPackageSize, [](const QString& path) {
        const QString provider = QFileInfo(path).fileName().section(QStringLiteral("_Bridge.xlsx"), 0, 0);
        const QString shownIndex = QDir::toNativeSeparators(path);
        return
            [provider, shownIndex](const platform::FileContent& current, const QList<QByteArray>& changes) {
                return addIndexRows(provider, shownIndex, current, changes);
            };
    });

}  // namespace

void AiSessionDocumentService::writeVersions(const QString& path, const QList<QByteArray>& versions) {
    // A link is refused before its target is copied as the backup.
    if (QFileInfo(path).isSymLink())
        throw FileSystemError(platform::SharedFile::linkRefusal(path));
    // With the document's lock held, which guards its backup beside it too.
    platform::SharedFile document(path, office::kMaxPackageSize);
    if (QFileInfo::exists(path))
        throwUnlessOk(platform::SharedFile(backupPath(path), office::kMaxPackageSize)
                          .replaceHeld(readSharedBytes(document)));
    throwUnlessOk(document.replaceHeld(versions.last()));
}

const bool AiSessionDocumentService::kKeptWriterRegistered =
    platform::registerKeptChangesWriter(kDocumentKind, office::kMaxPackageSize, writeVersions);

AiSessionSaveResult AiSessionDocumentService::save(const QStringList& attachments,
                                                   const QString& indexDirectory, const QString& chatName,
                                                   std::optional<qint64> chatNumber, const QString& provider,
                                                   const QString& targetPath,
                                                   const QList<ConversationTurn>& turns) const {
    const std::optional<QString> canonical = canonicalProvider(provider);
    if (!canonical)
        throw StateError(kNotPrimaryMessage);

    QList<ConversationTurn> kept;
    for (const ConversationTurn& turn : turns) {
        if (!turn.isEmpty() && turn.recordType != ConversationTurn::kNote)
            kept.append(turn);
    }
    if (kept.isEmpty())
        throw StateError(kNothingToSaveMessage);

    const QDateTime savedAt = m_clock->now();
    const QString docxPath = normalizedTargetPath(targetPath, *canonical);
    // A NUL would cut the name where the system reads it, and Windows refuses every control
    // character in a name.
    if (containsControlCharacter(docxPath))
        throw StateError(kBadPathMessage);
    const QString docxFolder = QFileInfo(docxPath).absolutePath();
    makeFolder(docxFolder);
    const QByteArray package = buildDocx(chatName, chatNumber, *canonical, savedAt, kept, attachments);

    // Under the document's lock, as two windows may save one session: the backup is taken first
    // and the new version then replaces the document in one rename, so at every moment the
    // document and its previous version both exist somewhere whole. Behind a window that holds it
    // past the bound, the version is kept beside it and written once it is free.
    platform::SharedFile document(docxPath, office::kMaxPackageSize, *m_clock);
    const platform::SharedFileResult written = saveKeeping(
        document, kDocumentKind, package,
        [path = document.path()](const QList<QByteArray>& versions) { writeVersions(path, versions); });
    if (!written.settled())
        throw FileSystemError(written.message);

    const QString indexFolder =
        indexDirectory.trimmed().isEmpty() ? docxFolder : QFileInfo(indexDirectory).absoluteFilePath();
    makeFolder(indexFolder);
    const QString indexPath = QDir(indexFolder).filePath(*canonical + QStringLiteral("_Bridge.xlsx"));
    updateIndex(chatName, chatNumber, docxPath, *canonical, savedAt, indexPath);

    return {docxPath, indexPath, savedAt};
}

void AiSessionDocumentService::updateIndex(const QString& chatName, std::optional<qint64> chatNumber,
                                           const QString& docxPath, const QString& provider,
                                           const QDateTime& savedAt, const QString& indexPath) const {
    const QString shownIndex = QDir::toNativeSeparators(indexPath);
    const QList<office::CellValue> cells{
        office::CellValue::integer(chatNumber.value_or(0)),
        office::CellValue::text(displayChatName(chatName)),
        office::CellValue::text(provider),
        office::CellValue::text(DocxDocument::isoTimestamp(savedAt)),
        office::CellValue::text(docxPath.mid(lastSeparator(docxPath) + 1)),
        office::CellValue::text(docxPath),
    };
    // Two windows saving sessions of the same AI at once must both keep their rows: the
    // workbook is read, changed and replaced under its lock, always from a fresh read. Behind a
    // window that holds it past the bound, the row is kept beside it and lands once it is free.
    const auto addRows = [provider, shownIndex](const platform::FileContent& current,
                                                const QList<QByteArray>& changes) {
        return addIndexRows(provider, shownIndex, current, changes);
    };
    platform::SharedFile index(indexPath, office::kMaxPackageSize, *m_clock);
    const platform::SharedFileResult written =
        updateKeeping(index, kIndexKind, encodeKeptRows({cells}), addRows);
    if (written.settled())
        return;
    // A full disk says so as every other save does; whatever kept the index from being read or
    // locked is told together with what did go well.
    if (written.status == platform::SharedFileResult::Status::WriteFailed)
        throw FileSystemError(written.message);
    throw FileSystemError(QStringLiteral("The session was saved, but its index %1 could not be written: %2")
                              .arg(shownIndex, written.message));
}

QString AiSessionDocumentService::readDocumentText(const QString& docxPath) {
    platform::tellWholeRead(docxPath);
    return DocxDocument::readText(docxPath);
}

QString AiSessionDocumentService::answerHeading(int chat, const QString& provider) {
    return QStringLiteral("Answer %1 - %2").arg(chat).arg(provider);
}

namespace {

// Reads a session document's paragraphs in the order buildDocx writes them.
class SessionReader {
public:
    explicit SessionReader(SavedSessionDocument& session) : m_session(session) {}

    void read(const DocxParagraph& p) {
        static const QRegularExpression chatHeading(QStringLiteral("^Chat (\\d+) - User$"));
        static const QRegularExpression responseHeading(QStringLiteral("^Response (\\d+) - (.*)$"));
        static const QRegularExpression answerHeading(QStringLiteral("^Answer (\\d+) - (.*)$"));
        QRegularExpressionMatch m;
        if (p.style == kHeading1 || p.style == kHeading2)
            m_sourcesOf = nullptr;
        if (p.style == QLatin1String("Title") && m_session.chatName.isEmpty()) {
            m_session.chatName = p.text;
        } else if (p.style == QLatin1String("Subtitle") && p.text.startsWith(QLatin1String("AI: "))) {
            m_session.provider = p.text.mid(4);
        } else if (!m_field && p.text.startsWith(QLatin1String("Chat #: "))) {
            bool ok = false;
            const qint64 number = p.text.mid(8).toLongLong(&ok);
            if (ok)
                m_session.chatNumber = number;
        } else if (!m_field && p.text.startsWith(QLatin1String("Saved: "))) {
            m_session.savedAt = QDateTime::fromString(p.text.mid(7), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        } else if (p.style == kHeading1 && (m = chatHeading.match(p.text)).hasMatch()) {
            m_session.turns.append(ConversationTurn(QString(), m_session.provider, QString()));
            m_field = &m_session.turns.last().prompt;
        } else if (p.style == kHeading1 && (m = responseHeading.match(p.text)).hasMatch()) {
            ConversationTurn& turn = currentTurn();
            turn.provider = m.captured(2);
            m_field = &turn.response;
        } else if (p.style == kHeading2 && (m = answerHeading.match(p.text)).hasMatch()) {
            ConversationTurn& turn = currentTurn();
            TurnAnswer answer;
            answer.provider = m.captured(2);
            answer.savedAt = m_session.savedAt;
            turn.answers.append(answer);
            m_field = &turn.answers.last().text;
            m_answerInfo = &turn.answers.last();
            m_sourcesOf = &turn.answers.last();
            return;
        } else if (p.style == kHeading1 && p.text == QLatin1String("Attachments")) {
            m_field = nullptr;
            m_inAttachments = true;
        } else if (p.style == kAnswerInfo && m_answerInfo) {
            readAnswerInfo(p.text, *m_answerInfo);
        } else if (p.style == kAnswerSource && m_sourcesOf) {
            m_sourcesOf->sources.append(answerSourcesFromText(p.text));
        } else if (m_inAttachments) {
            m_session.attachments.append(p.text);
        } else if (m_field) {
            if (!m_field->isNull())
                *m_field += u'\n';
            *m_field += p.text == QLatin1String(" ") ? QLatin1String("") : p.text;
        }
        m_answerInfo = nullptr;
    }

private:
    // The turn a response or an answer belongs to: the last one, or a new one when there is none
    // (a response before any prompt).
    ConversationTurn& currentTurn() {
        if (m_session.turns.isEmpty())
            m_session.turns.append(ConversationTurn(QString(), m_session.provider, QString()));
        m_inAttachments = false;
        return m_session.turns.last();
    }

    SavedSessionDocument& m_session;
    QString* m_field = nullptr;
    TurnAnswer* m_answerInfo = nullptr;  // the answer whose heading came just before
    TurnAnswer* m_sourcesOf = nullptr;   // the answer whose paragraphs are being read
    bool m_inAttachments = false;
};

}  // namespace

SavedSessionDocument AiSessionDocumentService::readSession(const QString& docxPath) const {
    SavedSessionDocument session;
    SessionReader reader(session);
    for (const DocxParagraph& paragraph : DocxDocument::paragraphs(DocxDocument::readBody(docxPath)))
        reader.read(paragraph);
    for (ConversationTurn& turn : session.turns) {
        for (TurnAnswer& answer : turn.answers) {
            if (answer.threadNumber == 0 && turn.threadNumber)
                answer.threadNumber = *turn.threadNumber;
            if (!turn.threadNumber && answer.threadNumber != 0)
                turn.threadNumber = answer.threadNumber;
        }
    }
    return session;
}

}  // namespace vexa::app
