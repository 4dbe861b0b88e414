// The ZIP package reader under DOCX and XLSX files, and the DOCX body reader on top of it:
// every entry of any archive is read (checked or refused), and a body that is found is
// turned into text. The archive stays in memory, so the feedback comes from our reader and
// writer (libzip below them is not instrumented): entries that read are packed again the way
// a workbook save does, copying unchanged deflated entries as stored, and must read back the
// same.

#include "app/workspace/docx_document.h"
#include "fuzz/fuzz_support.h"
#include "office/zip_package.h"

#include <QSet>

#include <cstdio>
#include <cstdlib>

using vexa::office::ZipPartOut;
using vexa::office::ZipReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vexa::fuzz::bytes(data, size);
    {
        const ZipReader reader(input, /*checkConsistency=*/true);
        QList<ZipPartOut> parts;
        QSet<QString> names;
        for (int i = 0; i < reader.entryCount(); ++i) {
            const QString name = reader.entryName(i);
            (void)reader.entrySize(i);
            (void)reader.isStoredDeflated(i);
            qint64 scanned = 0;
            const bool whole = reader.scan(i, [&scanned](QByteArrayView piece) {
                scanned += piece.size();
                return scanned <= (1 << 24);
            }, 4096);
            const std::optional<QByteArray> part = reader.read(i, 1 << 24);
            if (part && whole && scanned != part->size()) {
                std::fprintf(stderr, "entry %d: scan saw %lld bytes, read %lld\n", i, qlonglong(scanned),
                             qlonglong(part->size()));
                std::abort();
            }
            if (part && !name.isEmpty() && !names.contains(name)) {
                names.insert(name);
                parts.append({name, *part, i});
            }
        }
        (void)reader.indexOf(QStringLiteral("[Content_Types].xml"));
        const QByteArray packed = vexa::office::writeZipPackage(parts, 1, input);
        if (!packed.isEmpty()) {
            const ZipReader again(packed, true);
            bool same = again.isOpen() && again.entryCount() == parts.size();
            for (int i = 0; same && i < parts.size(); ++i)
                same = again.entryName(i) == parts[i].name && again.read(i, 1 << 24) == parts[i].data;
            if (!same) {
                std::fprintf(stderr, "a repacked archive does not read back the parts it was given\n");
                std::abort();
            }
        }
    }
    (void)vexa::office::isReadablePackage(input, {vexa::app::DocxDocument::kDocumentPartName});
    if (const auto body = vexa::office::readZipPart(input, vexa::app::DocxDocument::kDocumentPartName))
        (void)vexa::app::DocxDocument::plainText(*body);
    // The body reader also sees XML that no archive wrapped.
    (void)vexa::app::DocxDocument::plainText(input);
    return 0;
}
