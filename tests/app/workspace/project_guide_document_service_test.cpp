// The project guide: written when missing, kept when readable, and an unreadable one moved aside
// under a numbered backup name before a new one is written.

#include "app/workspace/docx_document.h"
#include "app/workspace/project_guide_document_service.h"
#include "app/kit/service_error.h"
#include "office/zip_package.h"
#include "platform/clock.h"
#include "tests/office/office_test_util.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace vexa::app;

namespace {

// JSON as compact text, so that a failed comparison shows what differs.
QString compact(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

const QString kBackup1 = QStringLiteral("VexaAI Project Guide (Unreadable Backup).docx");
const QString kBackup2 = QStringLiteral("VexaAI Project Guide (Unreadable Backup 2).docx");

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The guide's text as the plain-text reader gives it.
QString expectedText(const QString& name, const QString& folder) {
    const QString q = QChar(0x201C) + name + QChar(0x201D);
    return name + QStringLiteral(" \u2014 VexaAI Project Guide\n") + QStringLiteral("Project directory: ") +
           folder +
           QStringLiteral(
               "\nThis guide describes the files and folders that VexaAI may create for this project. %1 is "
               "the project "
               "name selected by the user; VexaAI does not require a project to be named Orlenta.\n"
               "Simple project organization\n"
               "Keep your input files directly in the project directory. VexaAI keeps its managed work under "
               "the "
               "VexaAI subdirectory. Files and functional folders are created only when the related feature "
               "is first "
               "needed.\n"
               "Files in the project directory\n"
               "Your input files\n"
               "Excel workbooks, Word documents, images, PDFs, and other materials that you place in the "
               "project.\n"
               "VexaAI Project Guide.docx\n"
               "This explanation of VexaAI-generated project content.\n"
               "Files under VexaAI\n"
               "Bridge.xlsx\n"
               "Chat numbers, chat names, prompts, responses, notes, and related session information.\n"
               "Settings.xlsx\n"
               "Project-specific VexaAI appearance and operating settings.\n"
               "AI_Providers.xlsx\n"
               "AI provider selection, addresses, and provider configuration.\n"
               "AI_Technical.xlsx and AI_Summary.xlsx\n"
               "Optional provider details created only when their features are used.\n"
               "PromptGeneral.xlsx\n"
               "VexaAI-supplied prompts that can be used across projects.\n"
               "PromptProject.xlsx\n"
               "Prompts created or selected specifically for this project.\n"
               "VexaAI_Custom_Words.xlsx\n"
               "Optional accepted spellings and project vocabulary for Smart Input.\n"
               "AnalysisOutput.xlsx and Report.docx\n"
               "Analysis and report output when the corresponding feature creates them.\n"
               "Functional folders under VexaAI\n"
               "SessionQ&A\n"
               "Complete saved AI conversations and their Excel indexes. Session filenames identify the AI "
               "provider "
               "and date.\n"
               "Attachments\n"
               "Files copied or managed as project and chat attachments.\n"
               "Backup\n"
               "Backup copies created by VexaAI features.\n"
               "Knowledge\n"
               "Reference material used for the project and future search capabilities.\n"
               "Traffic\n"
               "Traffic-testing workbooks and diagnostic event records.\n"
               "Temp\n"
               "Temporary working content. The folder appears only when temporary storage is needed.\n"
               "Saving complete AI sessions\n"
               "VexaAI asks you to confirm the AI provider before it saves a complete AI session. If the "
               "selected AI "
               "and the active AI appear inconsistent, VexaAI shows a possible-wrong-AI warning and asks you "
               "to "
               "correct the selection.\n"
               "Backup or move the project\n"
               "To back up or move this project, ZIP the complete project directory %1. The ZIP then holds "
               "your input "
               "files, this guide, and all VexaAI-managed project content. The VexaAI program installation "
               "is "
               "separate and does not need to be included.\n"
               "Important\n"
               "Do not manually edit or delete VexaAI-managed files unless you understand their purpose and "
               "have a "
               "current project backup.")
               .arg(q);
}

class ProjectGuideDocumentServiceTest : public testing::Test {
protected:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    QString guideIn(const QString& folder) const {
        return QDir(folder).filePath(ProjectGuideDocumentService::kGuideFileName);
    }

    QTemporaryDir m_dir;
    vexa::platform::ManualClock m_clock;
    ProjectGuideDocumentService m_service{m_clock};
};

bool havePythonDocx() {
    static const bool available = vexa::office::test::runPython(QStringLiteral("import docx")).has_value();
    return available;
}

// A guide package as we write it, with one part left out or replaced.
QByteArray guideWith(const QString& leftOut, const QByteArray& contentTypes = {}) {
    const ProjectGuideDocumentService service;
    const QByteArray good = service.build(QStringLiteral("P"), QStringLiteral("/p/P"));
    const vexa::office::ZipReader reader(good);
    QList<QPair<QString, QByteArray>> parts;
    for (int i = 0; i < reader.entryCount(); ++i) {
        const QString name = reader.entryName(i);
        if (name == leftOut)
            continue;
        if (name == QLatin1String("[Content_Types].xml") && !contentTypes.isEmpty())
            parts.append({name, contentTypes});
        else
            parts.append({name, *reader.read(i)});
    }
    return vexa::office::writeZipPackage(parts);
}

}  // namespace

TEST(ProjectGuideAction, TextForm) {
    EXPECT_EQ(toString(ProjectGuideAction::unchanged), QStringLiteral("ProjectGuideAction.unchanged"));
    EXPECT_EQ(toString(ProjectGuideAction::created), QStringLiteral("ProjectGuideAction.created"));
    EXPECT_EQ(toString(ProjectGuideAction::repaired), QStringLiteral("ProjectGuideAction.repaired"));
    EXPECT_LT(int(ProjectGuideAction::unchanged), int(ProjectGuideAction::created));
    EXPECT_LT(int(ProjectGuideAction::created), int(ProjectGuideAction::repaired));
}

TEST_F(ProjectGuideDocumentServiceTest, MissingFolderAndGuideAreCreatedThenLeftAlone) {
    const QString folder = path(QStringLiteral("projects/Alpha"));
    const ProjectGuideEnsureResult created = m_service.ensure(folder + QStringLiteral("/"));
    EXPECT_EQ(created.action, ProjectGuideAction::created);
    EXPECT_EQ(created.backupPath, std::nullopt);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{ProjectGuideDocumentService::kGuideFileName})
        << "no temporary file is left behind";
    EXPECT_EQ(DocxDocument::readText(guideIn(folder)), expectedText(QStringLiteral("Alpha"), folder));
    EXPECT_TRUE(ProjectGuideDocumentService::isReadablePackage(guideIn(folder)));

    const QByteArray bytes = fileBytes(guideIn(folder));
    const QDateTime modified = QFileInfo(guideIn(folder)).lastModified();
    m_clock.advance(std::chrono::hours(30));
    const ProjectGuideEnsureResult again = m_service.ensure(folder);
    EXPECT_EQ(again.action, ProjectGuideAction::unchanged);
    EXPECT_EQ(again.backupPath, std::nullopt);
    EXPECT_EQ(fileBytes(guideIn(folder)), bytes);
    EXPECT_EQ(QFileInfo(guideIn(folder)).lastModified(), modified);
}

TEST_F(ProjectGuideDocumentServiceTest, UnreadableGuidesAreKeptAsBackupsAndReplaced) {
    QByteArray noise(3000, Qt::Uninitialized);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) >> 3);
    const QByteArray good = m_service.build(QStringLiteral("P"), QStringLiteral("/p/P"));
    const QByteArray typesWithoutCore =
        QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                   R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/)"
                   R"(content-types"><Default Extension="xml" )"
                   R"(ContentType="application/xml"/></Types>)");
    QByteArray typesNotUtf8 = vexa::office::readZipPart(good, QStringLiteral("[Content_Types].xml")).value();
    typesNotUtf8.insert(typesNotUtf8.indexOf("<Types"), "<!-- \xC3\x28 -->");

    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"text file", QByteArray("These are my notes, not a document.\n")},
        {"random bytes", noise},
        {"truncated ZIP", good.left(good.size() - 40)},
        {"ZIP without word/document.xml", guideWith(QStringLiteral("word/document.xml"))},
        {"ZIP without word/styles.xml", guideWith(QStringLiteral("word/styles.xml"))},
        {"content types without the core-properties override", guideWith({}, typesWithoutCore)},
        {"content types that are not UTF-8", guideWith({}, typesNotUtf8)},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.what).replace(QLatin1Char('/'), QLatin1Char('-'));
        const QString folder = path(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        writeBytes(guideIn(folder), c.bytes);

        const ProjectGuideEnsureResult result = m_service.ensure(folder);
        EXPECT_EQ(result.action, ProjectGuideAction::repaired) << c.what;
        EXPECT_EQ(result.backupPath, QDir(folder).filePath(kBackup1)) << c.what;
        EXPECT_EQ(fileBytes(QDir(folder).filePath(kBackup1)), c.bytes)
            << c.what << ": the old guide is kept as it was";
        EXPECT_TRUE(ProjectGuideDocumentService::isReadablePackage(guideIn(folder))) << c.what;
        EXPECT_EQ(DocxDocument::readText(guideIn(folder)), expectedText(name, folder)) << c.what;
    }
}

TEST_F(ProjectGuideDocumentServiceTest, APipeOrDeviceAtTheGuidesPathIsMovedAsideUnread) {
    for (const auto& c : vexa::test::kSpecialFiles) {
        const QString name = QString::fromLatin1(c.name).replace(QLatin1Char('/'), QLatin1Char('-'));
        const QString folder = path(name);
        ASSERT_TRUE(vexa::test::plantSpecialFile(guideIn(folder), c.kind)) << c.name;
        const ProjectGuideEnsureResult result =
            vexa::test::returnsPromptly([&] { return m_service.ensure(folder); });
        EXPECT_EQ(result.action, ProjectGuideAction::repaired) << c.name;
        const QFileInfo kept(QDir(folder).filePath(kBackup1));
        EXPECT_TRUE(kept.isSymLink() || (kept.exists() && !kept.isFile())) << c.name << ": moved, not copied";
        EXPECT_EQ(DocxDocument::readText(guideIn(folder)), expectedText(name, folder)) << c.name;
    }
}

TEST_F(ProjectGuideDocumentServiceTest, LaterBackupsTakeTheNextFreeNumber) {
    const QString folder = path(QStringLiteral("Beta"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDir dir(folder);
    for (const char* broken : {"first", "second", "third"}) {
        writeBytes(guideIn(folder), broken);
        m_service.ensure(folder);
    }
    writeBytes(dir.filePath(QStringLiteral("VexaAI Project Guide (Unreadable Backup 5).docx")),
               "user's file");
    writeBytes(guideIn(folder), "fourth");
    EXPECT_EQ(m_service.ensure(folder).backupPath,
              dir.filePath(QStringLiteral("VexaAI Project Guide (Unreadable Backup 4).docx")));
    writeBytes(guideIn(folder), "fifth");
    EXPECT_EQ(m_service.ensure(folder).backupPath,
              dir.filePath(QStringLiteral("VexaAI Project Guide (Unreadable Backup 6).docx")));

    EXPECT_EQ(fileBytes(dir.filePath(kBackup1)), QByteArray("first"));
    EXPECT_EQ(fileBytes(dir.filePath(kBackup2)), QByteArray("second"));
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("VexaAI Project Guide (Unreadable Backup 3).docx"))),
              QByteArray("third"));
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("VexaAI Project Guide (Unreadable Backup 5).docx"))),
              QByteArray("user's file"));
}

TEST_F(ProjectGuideDocumentServiceTest, FolderThatCannotBeMadeIsReported) {
    writeBytes(path(QStringLiteral("plain file")), "x");
    EXPECT_THROW(m_service.ensure(path(QStringLiteral("plain file/Project"))), FileSystemError);
}

TEST_F(ProjectGuideDocumentServiceTest, PythonDocxReadsTheGuideAndItsEscapedNames) {
    if (!havePythonDocx())
        GTEST_SKIP() << "/usr/bin/python3 has no python-docx (Debian package python3-docx)";
    const QString name = QStringLiteral("Tom & \"Jerry's\" <Plans>");
    const QString folder = path(name);
    m_service.ensure(folder);

    const std::optional<QByteArray> body =
        vexa::office::readZipPart(guideIn(folder), QStringLiteral("word/document.xml"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(
        body->contains("Tom &amp; &quot;Jerry&apos;s&quot; &lt;Plans&gt; \xE2\x80\x94 VexaAI Project Guide"));

    const char* const script = R"py(
import json, sys, docx
d = docx.Document(sys.argv[1])
print(json.dumps({
    "paragraphs": [[p.style.style_id, p.text] for p in d.paragraphs],
    "title": d.core_properties.title,
    "author": d.core_properties.author,
    "styles": [[s.style_id, s.name] for s in d.styles],
}))
)py";
    const auto output = vexa::office::test::runPython(QString::fromUtf8(script), {guideIn(folder)});
    ASSERT_TRUE(output);
    const QJsonObject json = QJsonDocument::fromJson(*output).object();
    EXPECT_EQ(json[QStringLiteral("title")].toString(), name + QStringLiteral(" VexaAI Project Guide"));
    EXPECT_EQ(json[QStringLiteral("author")].toString(), QStringLiteral("VexaAI"));
    EXPECT_EQ(compact(json[QStringLiteral("styles")]),
              compact(QJsonArray{QJsonArray{QStringLiteral("Normal"), QStringLiteral("Normal")},
                                 QJsonArray{QStringLiteral("Title"), QStringLiteral("Title")},
                                 QJsonArray{QStringLiteral("Subtitle"), QStringLiteral("Subtitle")},
                                 QJsonArray{QStringLiteral("Heading1"), QStringLiteral("Heading 1")},
                                 QJsonArray{QStringLiteral("Heading2"), QStringLiteral("Heading 2")}}));

    // Paragraph texts in order are the plain text's lines; here the styles are checked too.
    const QJsonArray paragraphs = json[QStringLiteral("paragraphs")].toArray();
    QStringList texts;
    QStringList styles;
    for (const QJsonValue& p : paragraphs) {
        styles.append(p.toArray()[0].toString());
        texts.append(p.toArray()[1].toString());
    }
    EXPECT_EQ(texts.join(QLatin1Char('\n')), expectedText(name, folder));
    QStringList expectedStyles{QStringLiteral("Title"), QStringLiteral("Subtitle"), QStringLiteral("Normal"),
                               QStringLiteral("Heading1"), QStringLiteral("Normal")};
    for (int entries : {2, 8, 6}) {
        expectedStyles.append(QStringLiteral("Heading1"));
        for (int i = 0; i < entries; ++i)
            expectedStyles << QStringLiteral("Heading2") << QStringLiteral("Normal");
    }
    for (int i = 0; i < 3; ++i)
        expectedStyles << QStringLiteral("Heading1") << QStringLiteral("Normal");
    EXPECT_EQ(styles, expectedStyles);
}
