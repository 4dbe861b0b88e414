#pragma once

// Shared by the fuzz targets that read files from the per-user folders.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace vexa::platform {
class Clock;
}

namespace vexa::fuzz {

// Points HOME and the XDG folders into a private temporary folder (in memory where the
// system has /dev/shm) for the rest of the process, and removes it at exit. Returns its
// path; the first call does the work.
QString prepareHome();

// The input as it reaches a fuzz target.
inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Makes <home>/Documents/Fuzz (created under prepareHome's folder) the current project for
// the rest of the process and returns its path; the first call does the work.
QString prepareProject();

// Removes every file of the folder whose name is not in `keep` (the backups and copies that
// a writer makes of an unreadable input), so the folder does not grow from run to run.
void keepOnly(const QString& folder, const QStringList& keep);

// Makes the current project's Bridge workbook with `clock` and returns its path.
QString prepareBridgeWorkbook(platform::Clock& clock);

// The file's bytes, or none when it cannot be read.
QByteArray contentOf(const QString& path);

// Replaces the file's content with the input (aborts when it cannot, since every later
// run would then test nothing).
void writeInput(const QString& path, const QByteArray& content);

// A mutator for inputs that are ZIP packages (XLSX, DOCX). Plain byte mutations almost
// never get past the archive's checksums, so most of the time this unpacks the input,
// lets libFuzzer mutate one part and packs it again; now and then it mutates the raw bytes,
// so that the archive layer itself is fuzzed too. Same contract as LLVMFuzzerCustomMutator.
std::size_t mutatePackage(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);

}  // namespace vexa::fuzz
