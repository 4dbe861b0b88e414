// The personal vocabulary's index copy in the cache folder, whatever a crash, a full disk or
// another version left in it: it reads as the index of the workbook it names or as none, and an
// index read is written as a copy that reads back to the same words.

#include "app/writing/vocabulary_index_file.h"
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using vexa::app::IndexedWord;
using vexa::app::VocabularyIndexFile;

namespace {

// The workbook the seeds' copies were made from.
const QString kWorkbook = QStringLiteral("/fuzz/Custom_Words.xlsx");
const vexa::app::FileStamp kStamp{.device = 1, .inode = 77, .size = 4096, .modifiedNs = 1700000000123456789};

bool same(const QList<IndexedWord>& a, const QList<IndexedWord>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Compared as stored: a NaN score reads back as the same bits.
        if (a[i].key != b[i].key || a[i].word != b[i].word ||
            memcmp(&a[i].completionScore, &b[i].completionScore, sizeof(double)) != 0 ||
            memcmp(&a[i].personalScore, &b[i].personalScore, sizeof(double)) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<QList<IndexedWord>> index =
        VocabularyIndexFile::decode(vexa::fuzz::bytes(data, size), kWorkbook, kStamp);
    if (!index)
        return 0;
    const std::optional<QList<IndexedWord>> again = VocabularyIndexFile::decode(
        VocabularyIndexFile::encode(kWorkbook, kStamp, *index), kWorkbook, kStamp);
    if (!again || !same(*again, *index)) {
        std::fprintf(stderr, "an index did not read back the same\n");
        std::abort();
    }
    return 0;
}
