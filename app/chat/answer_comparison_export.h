#pragma once

#include "app/kit/answer_source.h"
#include "app/workspace/ai_ranking_sources.h"
#include "office/xlsx_workbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vexa::app {

// One AI's column of an exported comparison, its words as the Answers view shows them.
struct ComparedAnswer {
    QString aiName;
    QString outcome;  // empty when the turn names none: the line is left out
    QString times;
    QString text;  // as the AI wrote it; empty unless it is an answer
    bool answered = false;
    QList<AnswerSource> sources{};  // the links kept with the answer, in page order
};

// What "Export comparison..." hands on: the answers side by side and, when a judge was asked, its
// verdict with the AIs' names put back.
struct AnswerComparison {
    QString heading;  // the turn, as the Answers view names it
    QList<ComparedAnswer> answers;
    QString judgeName;  // empty without a verdict
    QString verdict;
    // The ranking of the user's AIs at the time of the export: this project's, then all projects'
    // (those with comparisons); under the verdict.
    QList<ProjectRanking> rankings{};
};

// "1. Claude: 1146 (95 % interval 1012 – 1323), 14 comparisons, length-controlled 1140", a line per
// AI, as the export writes a ranking; and its heading.
QStringList rankingLines(const AiRanking& ranking, const QString& language);
QString rankingHeading(const ProjectRanking& ranking, const QString& language);

// The kinds of line an answer's text is cut into for a document: plain paragraphs, bulleted and
// numbered list items (their own numbers kept), and the lines of fenced code.
struct AnswerBlock {
    enum class Kind { Paragraph, Bullet, Numbered, Code };
    Kind kind = Kind::Paragraph;
    QString text;  // without the bullet; numbered items keep their number
    bool operator==(const AnswerBlock&) const = default;
};
QList<AnswerBlock> answerBlocks(const QString& text);

// A stretch of an answer's line: plain text, or a link with its address. Only http and https
// addresses are links; any other ("javascript:", "file:") stays as the text it was written as.
// Brackets an address opened are part of it, in "[text](address)" and written out alike.
struct AnswerSpan {
    QString text;
    QString address;  // empty for plain text
    bool operator==(const AnswerSpan&) const = default;
};
QList<AnswerSpan> answerSpans(const QString& line);

// The links an export lists for an answer: the sources kept with it, then the links its text holds
// that are not among them; each address once.
QList<AnswerSource> answerLinks(const ComparedAnswer& answer);

// A Word document with one table, a column per AI (its name, outcome, times and answer with
// paragraphs, lists, code and live links, then its links), the verdict under it. Labels in `language`; a line
// written right to left stays right to left.
QByteArray comparisonDocument(const AnswerComparison& comparison, const QString& language);
// The same as one sheet: a label column, then a column per AI; links one per line as "text<TAB>address"
// (an address written out in the text, alone).
// Cells wrap, top aligned, in columns wide enough to read and rows tall enough for their text (up to
// the tallest row a sheet allows).
office::Workbook comparisonWorkbook(const AnswerComparison& comparison, const QString& language);

// The two kinds of file a comparison is exported as, in the order the save dialog offers them.
enum class ComparisonFile { Document, Workbook };

// Writes the comparison as `kind` at `path` and nothing else: whole under a temporary name and
// then renamed, so a full disk leaves no file half written; a link, a folder or a device at the
// path is refused before anything is written. Throws ServiceError (or a kin) whose message is for
// the user.
void exportComparison(const AnswerComparison& comparison, const QString& path, ComparisonFile kind,
                      const QString& language);

}  // namespace vexa::app
