#include "fuzz/fuzz_support.h"

#include "office/zip_package.h"

#include <cstring>
#include <random>

namespace vexa::fuzz {

std::size_t mutatePackage(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % 4 != 0) {
        const office::ZipReader reader(bytes(data, size));
        const int count = reader.isOpen() ? reader.entryCount() : 0;
        if (count > 0) {
            QList<QPair<QString, QByteArray>> parts;
            bool complete = true;
            for (int i = 0; i < count && complete; ++i) {
                const std::optional<QByteArray> part = reader.read(i, 1 << 20);
                complete = part.has_value();
                if (complete)
                    parts.append({reader.entryName(i), *part});
            }
            if (complete) {
                QByteArray& part = parts[int(random() % count)].second;
                const qsizetype before = part.size();
                part.resize(before + 256);
                part.resize(qsizetype(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(part.data()),
                                                       std::size_t(before), std::size_t(part.size()))));
                const QByteArray packed = office::writeZipPackage(parts, 1);
                if (!packed.isEmpty() && std::size_t(packed.size()) <= maxSize) {
                    std::memcpy(data, packed.constData(), std::size_t(packed.size()));
                    return std::size_t(packed.size());
                }
            }
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

}  // namespace vexa::fuzz
