#pragma once

// Internal to office/: the Open Packaging Conventions layer that DOCX and XLSX share, part
// names, relationships and content types.

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <optional>

namespace vexa::office::detail {

namespace ns {
inline constexpr char kPackageRelationships[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr char kContentTypes[] = "http://schemas.openxmlformats.org/package/2006/content-types";
}  // namespace ns

struct Relationship {
    QString id;
    QString type;
    QString target;
    bool external = false;
};

struct ContentType {
    bool isDefault = false;  // Default (by extension) or Override (by part name)
    QString key;             // extension, or part name with its leading slash
    QString contentType;
};

// A name as stored in the archive: forward slashes, no leading slash.
QString normalizedPartName(QString name);
// "xl/" for "xl/workbook.xml", "" at the root.
QString directoryOf(const QString& part);
// The relationships part of a part ("_rels/.rels" for the package, part "").
QString relsPartFor(const QString& part);
// The part whose relationships a .rels part holds ("" for the package itself).
QString sourceOfRelsPart(const QString& relsPart);
// A relationship target, relative to its source part or absolute, as a part name.
QString resolveTarget(const QString& sourcePart, const QString& target);
// Whether a relationship type is the given kind ("worksheet", "officeDocument" ...), in the
// transitional or the strict namespace.
bool relTypeIs(const QString& type, QLatin1String kind);

// nullopt for malformed XML.
std::optional<QList<Relationship>> parseRelationships(QByteArrayView xml);
std::optional<QList<ContentType>> parseContentTypes(QByteArrayView xml);
QByteArray writeRelationships(const QList<Relationship>& rels);
QByteArray writeContentTypes(const QList<ContentType>& types);

}  // namespace vexa::office::detail
