// The ZIP package reader under DOCX and XLSX files, and the DOCX body reader on top of it:
// every entry of any archive is read (checked or refused), and a body that is found is
// turned into text.

#include "app/workspace/docx_document.h"
#include "fuzz/fuzz_support.h"
#include "office/zip_package.h"

using vexa::office::ZipReader;

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    return vexa::fuzz::mutatePackage(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vexa::fuzz::bytes(data, size);
    {
        const ZipReader reader(input, /*checkConsistency=*/true);
        for (int i = 0; i < reader.entryCount(); ++i) {
            (void)reader.entryName(i);
            (void)reader.entrySize(i);
            (void)reader.read(i, 1 << 24);
        }
        (void)reader.indexOf(QStringLiteral("[Content_Types].xml"));
    }
    (void)vexa::office::isReadablePackage(input, {vexa::app::DocxDocument::kDocumentPartName});
    if (const auto body = vexa::office::readZipPart(input, vexa::app::DocxDocument::kDocumentPartName))
        (void)vexa::app::DocxDocument::plainText(*body);
    // The body reader also sees XML that no archive wrapped.
    (void)vexa::app::DocxDocument::plainText(input);
    return 0;
}
