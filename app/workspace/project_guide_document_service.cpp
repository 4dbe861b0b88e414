#include "app/workspace/project_guide_document_service.h"

#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/workspace/docx_document.h"
#include "app/workspace/vexa_home_service.h"
#include "office/regular_file.h"
#include "office/zip_package.h"
#include "platform/shared_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace vexa::app {

namespace {

// Paragraph styles of the guide. "Normal" writes its run properties as fonts, size, colour.
const QString kGuideStyles = QStringLiteral(
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
    R"(<w:pPr><w:spacing w:after="80" w:line="280" w:lineRule="auto"/></w:pPr>)"
    R"(<w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/><w:sz w:val="22"/><w:color w:val="000000"/></w:rPr>)"
    R"(</w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:spacing w:after="80"/></w:pPr>)"
    R"(<w:rPr><w:b/><w:color w:val="176B50"/><w:sz w:val="40"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Subtitle"><w:name w:val="Subtitle"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:spacing w:after="160"/></w:pPr>)"
    R"(<w:rPr><w:color w:val="555555"/><w:sz w:val="22"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/></w:pPr>)"
    R"(<w:rPr><w:b/><w:color w:val="176B50"/><w:sz w:val="32"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="120" w:after="40"/></w:pPr>)"
    R"(<w:rPr><w:b/><w:color w:val="1F4D3D"/><w:sz w:val="24"/></w:rPr></w:style>)");

const QString kHeading1 = QStringLiteral("Heading1");

struct Entry {
    const char* name;
    const char* description;
};

const Entry kProjectFiles[] = {
    {"Your input files",
     "Excel workbooks, Word documents, images, PDFs, and other materials that you place in the project."},
    {"VexaAI Project Guide.docx", "This explanation of VexaAI-generated project content."},
};

const Entry kManagedFiles[] = {
    {"Bridge.xlsx", "Chat numbers, chat names, prompts, responses, notes, and related session information."},
    {"Settings.xlsx", "Project-specific VexaAI appearance and operating settings."},
    {"AI_Providers.xlsx", "AI provider selection, addresses, and provider configuration."},
    {"AI_Technical.xlsx and AI_Summary.xlsx",
     "Optional provider details created only when their features are used."},
    {"PromptGeneral.xlsx", "VexaAI-supplied prompts that can be used across projects."},
    {"PromptProject.xlsx", "Prompts created or selected specifically for this project."},
    {"VexaAI_Custom_Words.xlsx", "Optional accepted spellings and project vocabulary for Smart Input."},
    {"AnalysisOutput.xlsx and Report.docx",
     "Analysis and report output when the corresponding feature creates them."},
};

const Entry kManagedFolders[] = {
    {"SessionQ&A",
     "Complete saved AI conversations and their Excel indexes. Session filenames identify the AI "
     "provider and date."},
    {"Attachments", "Files copied or managed as project and chat attachments."},
    {"Backup", "Backup copies created by VexaAI features."},
    {"Knowledge", "Reference material used for the project and future search capabilities."},
    {"Traffic", "Traffic-testing workbooks and diagnostic event records."},
    {"Temp", "Temporary working content. The folder appears only when temporary storage is needed."},
};

template <size_t N> void addEntries(DocxDocument& doc, const QString& heading, const Entry (&entries)[N]) {
    doc.addParagraph(heading, kHeading1);
    for (const Entry& e : entries) {
        doc.addParagraph(QString::fromUtf8(e.name), QStringLiteral("Heading2"));
        doc.addParagraph(QString::fromUtf8(e.description));
    }
}

QString quoted(const QString& text) { return QChar(0x201C) + text + QChar(0x201D); }

QString absoluteFolder(const QString& path) {
    return QDir::cleanPath(QFileInfo(path.isEmpty() ? QStringLiteral(".") : path).absoluteFilePath());
}

// Never over an existing file: a backup name taken meanwhile is not replaced.
void moveAside(platform::SharedFile& guide, const QString& from, const QString& to) {
    const QString renameError = guide.moveAside(to);
    if (renameError.isEmpty())
        return;
    if (!guide.keepCopyAs(to).isEmpty())
        throw FileSystemError(QStringLiteral("Could not keep the unreadable project guide %1 as %2: %3")
                                  .arg(from, to, renameError));
    // The copy is safe; a guide that cannot be deleted is replaced by the write that follows.
    guide.remove();
}

}  // namespace

QString toString(ProjectGuideAction action) {
    switch (action) {
    case ProjectGuideAction::unchanged:
        return QStringLiteral("ProjectGuideAction.unchanged");
    case ProjectGuideAction::created:
        return QStringLiteral("ProjectGuideAction.created");
    case ProjectGuideAction::repaired:
        return QStringLiteral("ProjectGuideAction.repaired");
    }
    return {};
}

ProjectGuideDocumentService::ProjectGuideDocumentService(platform::Clock& clock) : m_clock(&clock) {}

ProjectGuideEnsureResult ProjectGuideDocumentService::ensure(const QString& projectPath) const {
    const QString folder = absoluteFolder(projectPath);
    const QString guidePath = QDir(folder).filePath(kGuideFileName);
    // Under the guide's lock (which makes the folder): two windows opening the project at once
    // must not move aside the guide the other just wrote.
    platform::SharedFile guide(guidePath, office::kMaxPackageSize, *m_clock);
    return withSharedLock(guide, [&] {
        ProjectGuideEnsureResult result{ProjectGuideAction::created, std::nullopt};
        if (QFileInfo::exists(guidePath)) {
            if (isReadableGuide(guide.read()))
                return ProjectGuideEnsureResult{ProjectGuideAction::unchanged, std::nullopt};
            const QString backup = nextUnreadableBackup(folder);
            moveAside(guide, guidePath, backup);
            result = {ProjectGuideAction::repaired, backup};
        }
        // A folder at the file system's root has no name of its own; the path stands in for it.
        const QString name = VexaHomeService::lastNonEmptySegment(folder);
        throwUnlessOk(guide.replaceHeld(build(name.isEmpty() ? folder : name, folder)));
        return result;
    });
}

QByteArray ProjectGuideDocumentService::build(const QString& projectName, const QString& folderPath) const {
    DocxDocument doc(kGuideStyles);
    doc.addParagraph(projectName + QStringLiteral(" \u2014 VexaAI Project Guide"), QStringLiteral("Title"));
    doc.addParagraph(QStringLiteral("Project directory: ") + folderPath, QStringLiteral("Subtitle"));
    doc.addParagraph(
        QStringLiteral("This guide describes the files and folders that VexaAI may create for this "
                       "project. %1 is the project name selected by the user; VexaAI does not "
                       "require a project to be named Orlenta.")
            .arg(quoted(projectName)));

    doc.addParagraph(QStringLiteral("Simple project organization"), kHeading1);
    doc.addParagraph(
        QStringLiteral("Keep your input files directly in the project directory. VexaAI keeps its "
                       "managed work under the VexaAI subdirectory. Files and functional folders "
                       "are created only when the related feature is first needed."));

    addEntries(doc, QStringLiteral("Files in the project directory"), kProjectFiles);
    addEntries(doc, QStringLiteral("Files under VexaAI"), kManagedFiles);
    addEntries(doc, QStringLiteral("Functional folders under VexaAI"), kManagedFolders);

    doc.addParagraph(QStringLiteral("Saving complete AI sessions"), kHeading1);
    doc.addParagraph(
        QStringLiteral("VexaAI asks you to confirm the AI provider before it saves a complete AI "
                       "session. If the selected AI and the active AI appear inconsistent, VexaAI "
                       "shows a possible-wrong-AI warning and asks you to correct the selection."));

    doc.addParagraph(QStringLiteral("Backup or move the project"), kHeading1);
    doc.addParagraph(
        QStringLiteral("To back up or move this project, ZIP the complete project directory %1. The "
                       "ZIP then holds your input files, this guide, and all VexaAI-managed project "
                       "content. The VexaAI program installation is separate and does not need to "
                       "be included.")
            .arg(quoted(projectName)));

    doc.addParagraph(QStringLiteral("Important"), kHeading1);
    doc.addParagraph(
        QStringLiteral("Do not manually edit or delete VexaAI-managed files unless you understand their "
                       "purpose and have a current project backup."));

    return doc.package(projectName + QStringLiteral(" VexaAI Project Guide"), m_clock->now());
}

bool ProjectGuideDocumentService::isReadablePackage(const QString& path) {
    return isReadableGuide(platform::SharedFile(path, office::kMaxPackageSize).read());
}

bool ProjectGuideDocumentService::isReadableGuide(const platform::FileContent& file) {
    // A pipe or a device at the guide's path is no guide: it is moved aside like a damaged one.
    if (!file.ok())
        return false;
    const QByteArray& bytes = file.bytes;
    const QString contentTypesName = QStringLiteral("[Content_Types].xml");
    if (!office::isReadablePackage(bytes, {contentTypesName, DocxDocument::kDocumentPartName,
                                           QStringLiteral("word/styles.xml"), QStringLiteral("_rels/.rels")}))
        return false;
    const std::optional<QByteArray> contentTypes = office::readZipPart(bytes, contentTypesName);
    if (!contentTypes)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*contentTypes);
    if (decoder.hasError())
        return false;
    return text.contains(
        QLatin1String(R"(PartName="/docProps/core.xml" )"
                      R"(ContentType="application/vnd.openxmlformats-package.core-properties+xml")"));
}

QString ProjectGuideDocumentService::nextUnreadableBackup(const QString& folder) {
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString name = n == 1
                                 ? QStringLiteral("VexaAI Project Guide (Unreadable Backup).docx")
                                 : QStringLiteral("VexaAI Project Guide (Unreadable Backup %1).docx").arg(n);
        const QString path = dir.filePath(name);
        // A dangling link counts as taken too: renaming onto it would replace it.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            return path;
    }
}

}  // namespace vexa::app
