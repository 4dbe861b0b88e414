// The package around the worksheets: finding the workbook part and its sheets on reading,
// and on writing, every part as read except those that the changes reach.

#include "office/xlsx_package.h"

#include "office/opc_package.h"
#include "office/regular_file.h"
#include "office/xml_text.h"
#include "office/zip_package.h"

#include <QDir>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <charconv>

namespace vexa::office::detail {

namespace {

using Token = XmlScanner::Token;

constexpr char kWorksheetContentType[] =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr char kTransitionalRelTypes[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr char kContentTypesPart[] = "[Content_Types].xml";
// A package part larger than this is counted in pieces before it is read whole, which costs it a
// second decompression; smaller ones are held while they are counted.
constexpr qint64 kCountInPiecesAbove = 64 * 1024 * 1024;
// Deflate level for workbooks: level 1 costs a few per cent in size and saves most of the time.
constexpr int kWorkbookDeflateLevel = 1;

// ---------------------------------------------------------------------------------------------
// Errors

[[noreturn]] void fail(const QString& problem, const QString& source) {
    if (source.isEmpty())
        throw WorkbookError(problem + QLatin1Char('.'));
    throw WorkbookError(problem + QStringLiteral(": ") + QDir::toNativeSeparators(source));
}

[[noreturn]] void failPart(const QString& what, const QString& part, const QString& source) {
    fail(QStringLiteral("The workbook is damaged: the part %1 %2").arg(part, what), source);
}

// A target as a part of the package: as written, else percent-decoded; empty when absent.
QString findTarget(const Package& pkg, const QString& sourcePart, const QString& target) {
    const QString direct = resolveTarget(sourcePart, target);
    if (pkg.indexOf(direct) >= 0)
        return pkg.parts[pkg.indexOf(direct)].name;
    if (target.contains(QLatin1Char('%'))) {
        const QString decoded = resolveTarget(sourcePart, QUrl::fromPercentEncoding(target.toUtf8()));
        if (pkg.indexOf(decoded) >= 0)
            return pkg.parts[pkg.indexOf(decoded)].name;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// workbook.xml

int parseIndex(QByteArrayView v) {
    int value = -1;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    return (ec == std::errc() && end == v.data() + v.size() && value >= 0) ? value : -1;
}

bool isRelationshipsNamespace(QByteArrayView uri) {
    return uri == ns::kRelationships || uri == ns::kStrictRelationships;
}

// Reads the sheet list and the places that refer to sheet positions. False for malformed XML;
// a document that is not a workbook leaves pkg.sheetsBegin at -1 and sets notWorkbook.
bool parseWorkbookXml(Package& pkg, bool& notWorkbook) {
    const QByteArray& xml = pkg.workbookXml;
    XmlScanner x(xml);
    if (x.next() != Token::StartElement)
        return false;
    if (x.localName() != "workbook") {
        notWorkbook = true;
        return true;
    }
    const QByteArray rootPrefix = x.prefix().toByteArray();
    pkg.elementPrefix = rootPrefix.isEmpty() ? QByteArray() : rootPrefix + ':';
    for (const XmlAttribute& a : x.attributes()) {
        const QByteArrayView name = a.name;
        if (rootPrefix.isEmpty() ? name == "xmlns" : name == "xmlns:" + rootPrefix)
            pkg.mainNamespace = decodeAttribute(a.value);
        if (name.startsWith("xmlns:") && isRelationshipsNamespace(a.value)) {
            pkg.relPrefix = name.sliced(6).toByteArray();
            pkg.relNamespace = decodeAttribute(a.value);
        }
    }
    if (pkg.mainNamespace.isEmpty())
        pkg.mainNamespace = QString::fromLatin1(ns::kMain);
    if (pkg.relNamespace.isEmpty()) {
        pkg.relNamespace =
            QString::fromLatin1(pkg.mainNamespace == QLatin1String(ns::kStrictMain) ? ns::kStrictRelationships
                                                                                    : ns::kRelationships);
    }

    QByteArrayView section;  // the depth-2 element we are in
    for (;;) {
        switch (x.next()) {
        case Token::StartElement: {
            const QByteArrayView local = x.localName();
            if (x.depth() == 2) {
                section = local;
                if (local == "sheets") {
                    pkg.sheetsElementName = x.name().toByteArray();
                    pkg.sheetsSelfClosing = x.isSelfClosing();
                    pkg.sheetsBegin = x.isSelfClosing() ? x.tokenBegin() : x.tokenEnd();
                    if (x.isSelfClosing()) {
                        pkg.sheetsEnd = x.tokenEnd();
                        section = {};
                    }
                } else if (local != "bookViews" && local != "definedNames" && !x.skipElement()) {
                    return false;
                }
                break;
            }
            if (x.depth() == 3 && section == "sheets" && local == "sheet") {
                SheetEntry entry;
                entry.name = decodeAttribute(x.attributeValue("name"));
                entry.sheetId = parseIndex(x.attributeValue("sheetId"));
                for (const XmlAttribute& a : x.attributes()) {
                    if (a.localName() == "id" && a.name.size() > 2)
                        entry.relId = decodeAttribute(a.value);
                }
                const qsizetype begin = x.tokenBegin();
                if (!x.skipElement())
                    return false;
                entry.element = xml.mid(begin, x.tokenEnd() - begin);
                pkg.sheets.append(entry);
                break;
            }
            if (x.depth() == 3 && section == "bookViews" && local == "workbookView") {
                for (const char* attr : {"activeTab", "firstSheet"}) {
                    if (const XmlAttribute* a = x.attribute(attr)) {
                        const int index = parseIndex(a->value);
                        if (index >= 0)
                            pkg.sheetIndexRefs.append(
                                {a->valueBegin, a->valueBegin + a->value.size(), index});
                    }
                }
            } else if (x.depth() == 3 && section == "definedNames" && local == "definedName") {
                const XmlAttribute* a = x.attribute("localSheetId");
                const qsizetype begin = x.tokenBegin();
                SheetIndexRef ref;
                if (a) {
                    ref = {a->valueBegin, a->valueBegin + a->value.size(), parseIndex(a->value), begin, -1};
                }
                if (!x.skipElement())
                    return false;
                if (a && ref.index >= 0) {
                    ref.elementEnd = x.tokenEnd();
                    pkg.sheetIndexRefs.append(ref);
                }
                break;
            }
            if (!x.skipElement())
                return false;
            break;
        }
        case Token::EndElement:
            if (x.depth() == 1) {
                if (section == "sheets")
                    pkg.sheetsEnd = x.tokenBegin();
                section = {};
            }
            break;
        case Token::Text:
            break;
        case Token::EndOfDocument:
            return true;
        case Token::Invalid:
            return false;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The workbook new workbooks start from

QByteArray templatePart(const char* text) { return QByteArray(text); }

QList<PackagePart> templateParts() {
    return {
        {QString::fromLatin1(kContentTypesPart),
         templatePart(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
             "</Types>")},
        {QStringLiteral("_rels/.rels"),
         templatePart(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"xl/workbook.xml\"/></Relationships>")},
        {QStringLiteral("xl/workbook.xml"),
         templatePart("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                      "<bookViews><workbookView/></bookViews><sheets/></workbook>")},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         templatePart(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
             "Target=\"styles.xml\"/>"
             "<Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
             "Target=\"sharedStrings.xml\"/></Relationships>")},
        {QStringLiteral("xl/styles.xml"),
         templatePart(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
             "</font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
             "</cellStyleXfs>"
             "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
             "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
             "<alignment vertical=\"top\" wrapText=\"1\"/></xf>"
             "</cellXfs>"
             "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "</styleSheet>")},
        {QStringLiteral("xl/sharedStrings.xml"),
         templatePart("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"0\" "
                      "uniqueCount=\"0\"/>")},
    };
}

// ---------------------------------------------------------------------------------------------
// Reading

// The entry's segments field while it still describes the entry; empty otherwise. Another program
// that rewrites the part may keep our field as it was, and its figures (the row count among them)
// would then be those of the rows before.
QByteArray currentSegmentsField(const ZipReader& zip, int entry) {
    const std::optional<QByteArray> field = zip.extraField(entry, kSegmentsFieldId);
    if (!field)
        return {};
    const std::optional<SegmentedWorksheet> layout = SegmentedWorksheet::fromField(*field);
    const std::optional<quint32> crc = zip.entryCrc(entry);
    if (!layout || !crc || !layout->describes(*crc, zip.entrySize(entry), zip.entryCompressedSize(entry)))
        return {};
    return *field;
}

void addPart(Package& pkg, const QString& name, const QByteArray& data, int sourceEntry = -1) {
    const QString key = name.toLower();
    if (pkg.partIndex.contains(key))
        return;  // a repeated entry; the first one is what readers see
    pkg.partIndex.insert(key, int(pkg.parts.size()));
    pkg.parts.append({name, data, sourceEntry});
}

const QByteArray* partData(const Package& pkg, const QString& name) {
    const int index = pkg.indexOf(name);
    return index < 0 ? nullptr : &pkg.parts[index].data;
}

// A deferred part, inflated now that it is needed whole.
void inflateDeferred(Package& pkg, PackagePart& part, const QString& source) {
    if (!part.deferred)
        return;
    const ZipReader zip(pkg.sourceBytes);
    std::optional<QByteArray> data = zip.read(part.sourceEntry);
    if (!data)
        failPart(QStringLiteral("cannot be decompressed"), part.name, source);
    part.data = std::move(*data);
    part.deferred = false;
}

// partData() while a package is read: its deferred parts are inflated as they are asked for.
const QByteArray* loadedPart(Package& pkg, const QString& name, const QString& source) {
    const int index = pkg.indexOf(name);
    if (index < 0)
        return nullptr;
    inflateDeferred(pkg, pkg.parts[index], source);
    return &pkg.parts[index].data;
}

// Finds the workbook part and its sheets. Throws WorkbookError.
void readStructure(Package& pkg, const QString& source) {
    const QString notWorkbook =
        QStringLiteral("The file is a ZIP package but not an Excel workbook (it has no workbook part)");
    if (const QByteArray* types = loadedPart(pkg, QString::fromLatin1(kContentTypesPart), source)) {
        const auto parsed = parseContentTypes(*types);
        if (!parsed)
            failPart(QStringLiteral("is not well-formed XML"), QString::fromLatin1(kContentTypesPart),
                     source);
        pkg.hasContentTypes = true;
        pkg.contentTypes = *parsed;
    }

    if (const QByteArray* rootRels = loadedPart(pkg, QStringLiteral("_rels/.rels"), source)) {
        const auto rels = parseRelationships(*rootRels);
        if (!rels)
            failPart(QStringLiteral("is not well-formed XML"), QStringLiteral("_rels/.rels"), source);
        for (const Relationship& rel : *rels) {
            if (!rel.external && relTypeIs(rel.type, QLatin1String("officeDocument"))) {
                pkg.workbookPart = findTarget(pkg, QString(), rel.target);
                break;
            }
        }
    }
    if (pkg.workbookPart.isEmpty() && pkg.indexOf(QStringLiteral("xl/workbook.xml")) >= 0)
        pkg.workbookPart = pkg.parts[pkg.indexOf(QStringLiteral("xl/workbook.xml"))].name;
    if (pkg.workbookPart.isEmpty())
        fail(notWorkbook, source);

    pkg.workbookXml = *loadedPart(pkg, pkg.workbookPart, source);
    bool isNotWorkbook = false;
    if (!parseWorkbookXml(pkg, isNotWorkbook))
        failPart(QStringLiteral("is not well-formed XML"), pkg.workbookPart, source);
    if (isNotWorkbook)
        fail(notWorkbook, source);
    if (pkg.sheetsBegin < 0 || pkg.sheetsEnd < pkg.sheetsBegin)
        failPart(QStringLiteral("has no list of sheets"), pkg.workbookPart, source);

    pkg.workbookRelsPart = relsPartFor(pkg.workbookPart);
    if (const QByteArray* rels = loadedPart(pkg, pkg.workbookRelsPart, source)) {
        pkg.workbookRelsPart = pkg.parts[pkg.indexOf(pkg.workbookRelsPart)].name;
        const auto parsed = parseRelationships(*rels);
        if (!parsed)
            failPart(QStringLiteral("is not well-formed XML"), pkg.workbookRelsPart, source);
        pkg.workbookRels = *parsed;
    }
    for (const Relationship& rel : std::as_const(pkg.workbookRels)) {
        if (rel.external)
            continue;
        if (relTypeIs(rel.type, QLatin1String("worksheet")) && pkg.worksheetRelType.isEmpty())
            pkg.worksheetRelType = rel.type;
        if (relTypeIs(rel.type, QLatin1String("calcChain"))) {
            pkg.calcChainPart = findTarget(pkg, pkg.workbookPart, rel.target);
            pkg.calcChainRelId = rel.id;
        }
    }
    if (pkg.worksheetRelType.isEmpty()) {
        pkg.worksheetRelType =
            pkg.relNamespace == QLatin1String(ns::kStrictRelationships)
                ? QString::fromLatin1(ns::kStrictRelationships) + QStringLiteral("/worksheet")
                : QString::fromLatin1(kTransitionalRelTypes) + QStringLiteral("worksheet");
    }

    for (SheetEntry& entry : pkg.sheets) {
        const auto rel = std::find_if(pkg.workbookRels.cbegin(), pkg.workbookRels.cend(),
                                      [&](const Relationship& r) { return r.id == entry.relId; });
        if (rel == pkg.workbookRels.cend() || rel->external)
            fail(QStringLiteral("The workbook is damaged: the sheet \"%1\" has no part").arg(entry.name),
                 source);
        entry.partName = findTarget(pkg, pkg.workbookPart, rel->target);
        if (entry.partName.isEmpty())
            fail(QStringLiteral("The workbook is damaged: the part of the sheet \"%1\" is missing")
                     .arg(entry.name),
                 source);
        entry.worksheet = relTypeIs(rel->type, QLatin1String("worksheet"));
    }
}

QList<QString> readSharedStrings(Package& pkg, const QString& source) {
    for (const Relationship& rel : pkg.workbookRels) {
        if (rel.external || !relTypeIs(rel.type, QLatin1String("sharedStrings")))
            continue;
        const QString part = findTarget(pkg, pkg.workbookPart, rel.target);
        if (part.isEmpty())
            return {};
        const auto strings = SheetCodec::readSharedStrings(*loadedPart(pkg, part, source));
        if (!strings)
            failPart(QStringLiteral("is not well-formed XML"), part, source);
        return *strings;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Writing

struct Edit {
    qsizetype begin;
    qsizetype end;
    QByteArray replacement;
};

QByteArray applyEdits(const QByteArray& text, std::vector<Edit> edits) {
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    QByteArray out;
    out.reserve(text.size() + 256);
    qsizetype at = 0;
    for (const Edit& edit : edits) {
        if (edit.begin < at)
            continue;  // overlapping; cannot happen for the places we record
        out.append(QByteArrayView(text).sliced(at, edit.begin - at));
        out.append(edit.replacement);
        at = edit.end;
    }
    out.append(QByteArrayView(text).sliced(at));
    return out;
}

struct NewSheet {
    const Sheet* sheet = nullptr;
    QString partName;
    QString relId;
    qint64 sheetId = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

std::shared_ptr<const Package> PackageCodec::emptyPackage() {
    static const std::shared_ptr<const Package> package = [] {
        auto pkg = std::make_shared<Package>();
        for (const PackagePart& part : templateParts())
            addPart(*pkg, part.name, part.data);
        readStructure(*pkg, QString());
        pkg->madeHere = true;
        return pkg;
    }();
    return package;
}

Workbook PackageCodec::load(const QByteArray& bytes, const QString& source, Workbook::CellReading reading) {
    const ZipReader zip(bytes);
    switch (zip.status()) {
    case ZipReader::Status::Ok:
        break;
    case ZipReader::Status::Empty:
        fail(QStringLiteral("The file is empty, so it is not a valid Excel workbook (.xlsx)"), source);
    case ZipReader::Status::NotZip:
        fail(QStringLiteral("The file is not a valid Excel workbook (.xlsx)"), source);
    case ZipReader::Status::Damaged:
        fail(QStringLiteral("The workbook is damaged: its ZIP container is truncated or corrupt"), source);
    }

    const QString tooLarge = QStringLiteral("The workbook is too large to open");
    // A few bytes of XML can place a value at column XFD of a million rows, and a megabyte of ZIP
    // can unpack to millions of cells, so the count is taken while parts are decompressed, not once
    // they are read. A sheet read on demand is counted when it is first needed, by the same tally.
    const bool onDemand = reading == Workbook::CellReading::OnDemand;
    auto pkg = std::make_shared<Package>();
    qint64 total = 0;
    CellTally cells;
    for (int i = 0; i < zip.entryCount(); ++i) {
        const QString name = normalizedPartName(zip.entryName(i));
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')))
            continue;
        const qint64 size = zip.entrySize(i);
        total += std::max<qint64>(size, 0);
        if (size > ZipReader::kMaxPartSize || total > kMaxPackageSize)
            fail(tooLarge, source);
        const bool inPieces = !onDemand && size > kCountInPiecesAbove;
        if (inPieces) {
            // A damaged part is reported by the read below.
            zip.scan(i, [&cells](QByteArrayView piece) { return cells.feed(piece); });
            cells.endPart();
            if (cells.exceeded())
                fail(tooLarge, source);
        }
        if (onDemand && size > kDeferPartsAbove && zip.isStoredDeflated(i)) {
            // Inflated below unless it is a worksheet, whose cells may never be needed.
            addPart(*pkg, name, QByteArray(), i);
            if (const int index = pkg->indexOf(name); pkg->parts[index].sourceEntry == i) {
                pkg->parts[index].deferred = true;
                pkg->parts[index].segmentsField = currentSegmentsField(zip, i);
            }
            continue;
        }
        const std::optional<QByteArray> data = zip.read(i);
        if (!data)
            failPart(QStringLiteral("cannot be decompressed"), name, source);
        if (!onDemand && !inPieces) {
            cells.feed(*data);
            cells.endPart();
            if (cells.exceeded())
                fail(tooLarge, source);
        }
        addPart(*pkg, name, *data, i);
    }
    pkg->sourceBytes = bytes;
    readStructure(*pkg, source);
    const auto sharedStrings = std::make_shared<const QList<QString>>(readSharedStrings(*pkg, source));
    if (onDemand) {
        QSet<QString> worksheets;
        for (const SheetEntry& entry : std::as_const(pkg->sheets)) {
            if (entry.worksheet)
                worksheets.insert(entry.partName.toLower());
        }
        for (PackagePart& part : pkg->parts) {
            if (!worksheets.contains(part.name.toLower()))
                inflateDeferred(*pkg, part, source);
        }
    }

    Workbook workbook;
    workbook.m_package = pkg;
    qint64 budget = kMaxWorkbookCells;
    for (int i = 0; i < pkg->sheets.size(); ++i) {
        const SheetEntry& entry = pkg->sheets[i];
        auto sheetSource = std::make_shared<SheetSource>();
        sheetSource->entryIndex = i;
        sheetSource->partName = entry.partName;
        const PackagePart& part = pkg->parts[pkg->indexOf(entry.partName)];
        sheetSource->xml = part.data;
        sheetSource->deferred = part.deferred;
        if (part.deferred) {
            sheetSource->archive = bytes;
            sheetSource->zipEntry = part.sourceEntry;
            sheetSource->segments = SegmentedWorksheet::fromField(part.segmentsField);
            sheetSource->storedCrc = zip.entryCrc(part.sourceEntry).value_or(0);
            sheetSource->storedSize = zip.entrySize(part.sourceEntry);
        }
        sheetSource->worksheet = entry.worksheet;
        std::unique_ptr<Sheet> sheet(new Sheet(entry.name));
        if (entry.worksheet && onDemand) {
            sheetSource->sharedStrings = sharedStrings;
            sheet->m_unread = true;
        } else if (entry.worksheet) {
            switch (SheetCodec::readWorksheet(*sheet, *sheetSource, *sharedStrings, budget)) {
            case SheetCodec::Result::Ok:
                break;
            case SheetCodec::Result::Malformed:
                failPart(QStringLiteral("is not well-formed XML"), entry.partName, source);
            case SheetCodec::Result::TooLarge:
                fail(tooLarge, source);
            case SheetCodec::Result::Damaged:
                failPart(QStringLiteral("cannot be decompressed"), entry.partName, source);
            }
        }
        sheet->m_modified = false;
        sheet->m_source = std::move(sheetSource);
        workbook.m_sheets.push_back(std::move(sheet));
    }
    return workbook;
}

namespace {

// A changed worksheet's part. Rows appended to a part stored in deflate segments are joined to its
// stored bytes; any other large part is written in segments, so that the next append can be.
ZipPartOut worksheetPart(const QString& name, const Sheet& sheet, const Package& pkg) {
    ZipPartOut part{name, {}};
    part.extraFieldId = kSegmentsFieldId;
    if (auto joined = SheetCodec::appendInPlace(sheet, kWorkbookDeflateLevel)) {
        part.compressed = std::make_shared<const CompressedEntry>(std::move(joined->first));
        part.extraField = joined->second.toField();
        return part;
    }
    WorksheetPlaces places;
    SegmentedDeflater deflater(kWorkbookDeflateLevel, 0);
    const qint32 wrapStyle = pkg.madeHere ? kWrappedTextStyle : 0;
    part.data =
        SheetCodec::writeWorksheet(sheet, pkg.mainNamespace, pkg.relNamespace, &places, &deflater, wrapStyle);
    if (deflater.fed() > 0) {
        if (auto entry = deflater.take(places.figures)) {
            part.compressed = std::make_shared<const CompressedEntry>(std::move(*entry));
            part.extraField = places.figures.toField();
            return part;
        }
        // Deflating failed on the way: the part is written whole.
        part.data = SheetCodec::writeWorksheet(sheet, pkg.mainNamespace, pkg.relNamespace, &places, nullptr,
                                               wrapStyle);
    }
    if (part.data.size() > kDeferPartsAbove && places.dimensionBegin >= 0) {
        if (auto entry = compressSegmented(part.data, places.dimensionBegin, places.dimensionEnd,
                                           places.rowsEnd, places.figures, kWorkbookDeflateLevel)) {
            part.compressed = std::make_shared<const CompressedEntry>(std::move(*entry));
            part.extraField = places.figures.toField();
            return part;
        }
    }
    part.extraFieldId = 0;
    return part;
}

// A sheet of the workbook being encoded, as the package sees it.
struct SheetOut {
    const Sheet* sheet = nullptr;
    const SheetSource* source = nullptr;  // null for a sheet made here
    QString name;
    bool modified = false;
    bool partChecked = false;  // its part was read to its end
};

// What happened to the sheets as read.
struct SheetChanges {
    std::vector<int> newPosition;  // per sheet as read: where it is now, or -1 when deleted
    bool orderChanged = false;
    bool anyModified = false;
    bool anyDeleted = false;
    QList<NewSheet> added;
    bool listChanged() const { return orderChanged || anyDeleted || !added.isEmpty(); }
};

SheetChanges changesOf(const Package& pkg, const std::vector<SheetOut>& sheets) {
    SheetChanges changes;
    changes.newPosition.assign(size_t(pkg.sheets.size()), -1);
    int previous = -1;
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (const SheetSource* src = sheets[i].source) {
            changes.newPosition[size_t(src->entryIndex)] = int(i);
            changes.orderChanged = changes.orderChanged || src->entryIndex < previous;
            previous = src->entryIndex;
            changes.anyModified = changes.anyModified || sheets[i].modified;
        } else {
            changes.added.append({sheets[i].sheet, {}, {}, 0});
        }
    }
    changes.anyDeleted = std::count(changes.newPosition.begin(), changes.newPosition.end(), -1) > 0;
    return changes;
}

// The workbook relationships that go: those only deleted sheets held, and a stale calculation chain's.
QSet<QString> droppedRelIdsOf(const Package& pkg, const SheetChanges& changes, QSet<QString>& dropped) {
    QSet<QString> droppedRelIds;
    QSet<QString> keptRelIds;
    for (int i = 0; i < pkg.sheets.size(); ++i) {
        (changes.newPosition[size_t(i)] >= 0 ? keptRelIds : droppedRelIds).insert(pkg.sheets[i].relId);
    }
    droppedRelIds.subtract(keptRelIds);
    if ((changes.anyModified || changes.anyDeleted) && !pkg.calcChainPart.isEmpty()) {
        // Excel rebuilds the calculation chain; a stale one makes it report the file as damaged.
        dropped.insert(pkg.calcChainPart.toLower());
        droppedRelIds.insert(pkg.calcChainRelId);
    }
    return droppedRelIds;
}

// Parts (lower-cased) that the relationships of the package still reach, those of dropped parts aside.
QSet<QString> referencedParts(const Package& pkg, const QList<Relationship>& rels,
                              const QSet<QString>& dropped) {
    QSet<QString> referenced;
    for (const Relationship& rel : rels) {
        if (!rel.external)
            referenced.insert(resolveTarget(pkg.workbookPart, rel.target).toLower());
    }
    for (const PackagePart& part : pkg.parts) {
        const QString key = part.name.toLower();
        if (!key.endsWith(QStringLiteral(".rels")) || dropped.contains(key) ||
            part.name == pkg.workbookRelsPart)
            continue;
        const QString from = sourceOfRelsPart(part.name);
        for (const Relationship& rel : parseRelationships(part.data).value_or(QList<Relationship>())) {
            if (!rel.external)
                referenced.insert(resolveTarget(from, rel.target).toLower());
        }
    }
    return referenced;
}

// Adds to `dropped` the parts of deleted sheets, their relationships, and what only they point to.
void dropDeletedSheetParts(const Package& pkg, const std::vector<int>& newPosition,
                           const QList<Relationship>& rels, QSet<QString>& dropped) {
    QSet<QString> surviving;  // a damaged workbook may list one part twice
    for (int i = 0; i < pkg.sheets.size(); ++i) {
        if (newPosition[size_t(i)] >= 0)
            surviving.insert(pkg.sheets[i].partName.toLower());
    }
    QSet<QString> candidates;  // parts only the deleted sheets pointed to
    for (int i = 0; i < pkg.sheets.size(); ++i) {
        const QString& part = pkg.sheets[i].partName;
        if (newPosition[size_t(i)] >= 0 || part.isEmpty() || surviving.contains(part.toLower()))
            continue;
        dropped.insert(part.toLower());
        const QString relsPart = relsPartFor(part);
        dropped.insert(relsPart.toLower());
        if (const QByteArray* data = partData(pkg, relsPart)) {
            for (const Relationship& rel : parseRelationships(*data).value_or(QList<Relationship>())) {
                if (!rel.external)
                    candidates.insert(resolveTarget(part, rel.target).toLower());
            }
        }
    }
    const QSet<QString> referenced = referencedParts(pkg, rels, dropped);
    for (const QString& candidate : std::as_const(candidates)) {
        if (!referenced.contains(candidate) && !surviving.contains(candidate) &&
            candidate != pkg.workbookPart.toLower()) {
            dropped.insert(candidate);
            dropped.insert(relsPartFor(candidate));
        }
    }
}

// Gives each new sheet a part name, a relationship id and a sheet id not yet used, and its relationship.
void nameNewSheets(const Package& pkg, QList<NewSheet>& added, QList<Relationship>& rels) {
    QSet<QString> usedParts;
    for (const PackagePart& part : pkg.parts)
        usedParts.insert(part.name.toLower());
    QSet<QString> usedIds;
    int nextRelNumber = 1;
    for (const Relationship& rel : pkg.workbookRels) {
        usedIds.insert(rel.id);
        if (rel.id.startsWith(QLatin1String("rId")))
            nextRelNumber = std::max(nextRelNumber, rel.id.mid(3).toInt() + 1);
    }
    qint64 nextSheetId = 1;
    for (const SheetEntry& entry : pkg.sheets)
        nextSheetId = std::max(nextSheetId, entry.sheetId + 1);
    const QString workbookDir = directoryOf(pkg.workbookPart);
    int nextPartNumber = 1;
    for (NewSheet& sheet : added) {
        QString relative;
        do {
            relative = QStringLiteral("worksheets/sheet%1.xml").arg(nextPartNumber++);
        } while (usedParts.contains((workbookDir + relative).toLower()));
        sheet.partName = workbookDir + relative;
        usedParts.insert(sheet.partName.toLower());
        do {
            sheet.relId = QStringLiteral("rId%1").arg(nextRelNumber++);
        } while (usedIds.contains(sheet.relId));
        usedIds.insert(sheet.relId);
        sheet.sheetId = nextSheetId++;
        rels.append({sheet.relId, pkg.worksheetRelType, relative, false});
    }
}

struct ContentTypesOut {
    QList<ContentType> types;
    bool changed = false;
};

// [Content_Types].xml: as read, less the dropped parts, with the new sheets; made up when absent.
ContentTypesOut contentTypesOf(const Package& pkg, const SheetChanges& changes,
                               const QSet<QString>& dropped) {
    ContentTypesOut out{pkg.contentTypes, !pkg.hasContentTypes};
    QList<ContentType>& types = out.types;
    if (!pkg.hasContentTypes) {
        types = {
            {true, QStringLiteral("rels"),
             QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")},
            {true, QStringLiteral("xml"), QStringLiteral("application/xml")},
            {false, QLatin1Char('/') + pkg.workbookPart,
             QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")}};
        for (int i = 0; i < pkg.sheets.size(); ++i) {
            if (changes.newPosition[size_t(i)] >= 0 && pkg.sheets[i].worksheet)
                types.append({false, QLatin1Char('/') + pkg.sheets[i].partName,
                              QString::fromLatin1(kWorksheetContentType)});
        }
    }
    const auto removed = std::remove_if(types.begin(), types.end(), [&](const ContentType& type) {
        return !type.isDefault && dropped.contains(normalizedPartName(type.key).toLower());
    });
    out.changed = out.changed || removed != types.end();
    types.erase(removed, types.end());
    for (const NewSheet& sheet : std::as_const(changes.added)) {
        types.append({false, QLatin1Char('/') + sheet.partName, QString::fromLatin1(kWorksheetContentType)});
        out.changed = true;
    }
    return out;
}

// The <sheet> element of a new sheet in workbook.xml.
QByteArray newSheetElement(const Package& pkg, const QString& name, const NewSheet& fresh) {
    ByteWriter element(128);
    element.append('<');
    element.append(pkg.elementPrefix);
    element.append("sheet name=\"");
    element.appendEscaped(name, true);
    element.append("\" sheetId=\"");
    element.appendNumber(fresh.sheetId);
    element.append("\" ");
    if (pkg.relPrefix.isEmpty()) {
        element.append("xmlns:r=\"");
        element.append(pkg.relNamespace.toUtf8());
        element.append("\" r");
    } else {
        element.append(pkg.relPrefix);
    }
    element.append(":id=\"");
    element.appendEscaped(fresh.relId, true);
    element.append("\"/>");
    return element.take();
}

// workbook.xml with its sheet list in the new order, and the sheet positions it holds moved along.
QByteArray workbookXmlOf(const Package& pkg, const std::vector<SheetOut>& sheets,
                         const SheetChanges& changes) {
    if (!changes.listChanged())
        return pkg.workbookXml;
    std::vector<Edit> edits;
    QByteArray list;
    int addedIndex = 0;
    for (const SheetOut& sheet : sheets) {
        if (sheet.source)
            list.append(pkg.sheets[sheet.source->entryIndex].element);
        else
            list.append(newSheetElement(pkg, sheet.name, changes.added[addedIndex++]));
    }
    if (pkg.sheetsSelfClosing) {
        edits.push_back({pkg.sheetsBegin, pkg.sheetsEnd,
                         '<' + pkg.sheetsElementName + '>' + list + "</" + pkg.sheetsElementName + '>'});
    } else {
        edits.push_back({pkg.sheetsBegin, pkg.sheetsEnd, list});
    }
    const std::vector<int>& newPosition = changes.newPosition;
    for (const SheetIndexRef& ref : pkg.sheetIndexRefs) {
        const int moved = ref.index < int(newPosition.size()) ? newPosition[size_t(ref.index)] : -1;
        if (moved < 0 && ref.elementBegin >= 0)
            edits.push_back({ref.elementBegin, ref.elementEnd, {}});  // a name local to a deleted sheet
        else if (moved != ref.index)
            edits.push_back({ref.valueBegin, ref.valueEnd, QByteArray::number(std::max(moved, 0))});
    }
    return applyEdits(pkg.workbookXml, std::move(edits));
}

// Everything the parts written depend on, found from the changes.
struct PackageEdits {
    SheetChanges changes;
    QSet<QString> dropped;  // lower-cased part names
    QList<Relationship> rels;
    bool relsChanged = false;
    ContentTypesOut types;
    QByteArray workbookXml;
};

PackageEdits editsOf(const Package& pkg, const std::vector<SheetOut>& sheets) {
    PackageEdits edits;
    edits.changes = changesOf(pkg, sheets);
    const QSet<QString> droppedRelIds = droppedRelIdsOf(pkg, edits.changes, edits.dropped);
    for (const Relationship& rel : pkg.workbookRels) {
        if (!droppedRelIds.contains(rel.id))
            edits.rels.append(rel);
    }
    if (edits.changes.anyDeleted)
        dropDeletedSheetParts(pkg, edits.changes.newPosition, edits.rels, edits.dropped);
    nameNewSheets(pkg, edits.changes.added, edits.rels);
    edits.relsChanged = !droppedRelIds.isEmpty() || !edits.changes.added.isEmpty();
    edits.types = contentTypesOf(pkg, edits.changes, edits.dropped);
    edits.workbookXml = workbookXmlOf(pkg, sheets, edits.changes);
    return edits;
}

// A part kept as read. A deferred one goes out as stored, so its bytes are checked as a read would
// have checked them, unless its sheet's cells were already read to its end.
class KeptParts {
public:
    KeptParts(const Package& pkg, const std::vector<SheetOut>& sheets) : m_pkg(pkg) {
        for (const SheetOut& sheet : sheets) {
            if (sheet.source && sheet.partChecked)
                m_checked.insert(sheet.source->partName.toLower());
        }
    }

    ZipPartOut operator()(const PackagePart& part) {
        if (part.deferred && !m_checked.contains(part.name.toLower())) {
            if (!m_archive)
                m_archive.emplace(m_pkg.sourceBytes);
            if (!m_archive->scan(part.sourceEntry, [](QByteArrayView) { return true; }))
                failPart(QStringLiteral("cannot be decompressed"), part.name, QString());
        }
        ZipPartOut copy{part.name, part.data, part.sourceEntry};
        if (!part.segmentsField.isEmpty()) {
            // Copied as stored, so its segments are still as described.
            copy.extraFieldId = kSegmentsFieldId;
            copy.extraField = part.segmentsField;
        }
        return copy;
    }

private:
    const Package& m_pkg;
    QSet<QString> m_checked;
    std::optional<ZipReader> m_archive;
};

// The parts of the package in the order they were read in, then those of the new sheets.
QList<ZipPartOut> partsOut(const Package& pkg, const std::vector<SheetOut>& sheets,
                           const PackageEdits& edits) {
    QHash<QString, const Sheet*> rewritten;  // modified worksheets by part
    for (const SheetOut& sheet : sheets) {
        if (sheet.source && sheet.modified && sheet.source->worksheet)
            rewritten.insert(sheet.source->partName.toLower(), sheet.sheet);
    }
    KeptParts kept(pkg, sheets);
    QList<ZipPartOut> out;
    out.reserve(pkg.parts.size() + edits.changes.added.size() + 2);
    if (!pkg.hasContentTypes)
        out.append({QString::fromLatin1(kContentTypesPart), writeContentTypes(edits.types.types)});
    bool relsWritten = false;
    for (const PackagePart& part : pkg.parts) {
        const QString key = part.name.toLower();
        if (edits.dropped.contains(key))
            continue;
        if (key == QLatin1String("[content_types].xml")) {
            out.append({part.name, edits.types.changed ? writeContentTypes(edits.types.types) : part.data});
        } else if (part.name == pkg.workbookPart) {
            out.append({part.name, edits.workbookXml});
        } else if (part.name == pkg.workbookRelsPart) {
            out.append({part.name, edits.relsChanged ? writeRelationships(edits.rels) : part.data});
            relsWritten = true;
        } else if (const Sheet* sheet = rewritten.value(key)) {
            out.append(worksheetPart(part.name, *sheet, pkg));
        } else {
            out.append(kept(part));
        }
    }
    if (!relsWritten && !edits.rels.isEmpty())
        out.append({pkg.workbookRelsPart, writeRelationships(edits.rels)});
    for (const NewSheet& sheet : std::as_const(edits.changes.added))
        out.append(worksheetPart(sheet.partName, *sheet.sheet, pkg));
    return out;
}

}  // namespace

QByteArray PackageCodec::encode(const Workbook& workbook) {
    const Package& pkg = *workbook.m_package;
    if (workbook.sheetCount() == 0)
        return {};
    std::vector<SheetOut> sheets;
    sheets.reserve(workbook.m_sheets.size());
    for (const auto& sheet : workbook.m_sheets)
        sheets.push_back(
            {sheet.get(), sheet->m_source.get(), sheet->m_name, sheet->m_modified, sheet->m_partChecked});
    const PackageEdits edits = editsOf(pkg, sheets);
    return writeZipPackage(partsOut(pkg, sheets, edits), kWorkbookDeflateLevel, pkg.sourceBytes);
}

}  // namespace vexa::office::detail
