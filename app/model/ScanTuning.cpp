/*
 * Lowers the hash buffer sizes and the reads per volume on machines with up to 16 GiB of memory,
 * and reports whether that tuning changed any of the three values.
 */
#include "ScanTuning.h"

#include <algorithm>

namespace dorvane {

ScanOptions adjustedScanOptionsForDevice(const ScanOptions& options, std::optional<std::uint64_t> physicalMemoryBytes) {
    if (!physicalMemoryBytes) return options;
    struct Caps {
        std::int64_t partialHashBytes, fullHashChunkBytes, maxConcurrentReadsPerVolume;
    };
    Caps caps{};
    // Example: 12 GiB falls in the second tier, so a partialHashBytes of 131072 becomes 65536,
    // while a smaller 16384 stays as it is, because each cap goes through std::min.
    if (*physicalMemoryBytes <= 8 * kGiB)
        caps = {32768, 1048576, 1};
    else if (*physicalMemoryBytes <= 16 * kGiB)
        caps = {65536, 2097152, 2};
    else
        return options;
    ScanOptions tuned = options;
    tuned.partialHashBytes = std::min(tuned.partialHashBytes, caps.partialHashBytes);
    tuned.fullHashChunkBytes = std::min(tuned.fullHashChunkBytes, caps.fullHashChunkBytes);
    tuned.maxConcurrentReadsPerVolume = std::min(tuned.maxConcurrentReadsPerVolume, caps.maxConcurrentReadsPerVolume);
    return tuned;
}

bool scanTuningChanged(const ScanOptions& before, const ScanOptions& after) {
    return before.partialHashBytes != after.partialHashBytes || before.fullHashChunkBytes != after.fullHashChunkBytes ||
           before.maxConcurrentReadsPerVolume != after.maxConcurrentReadsPerVolume;
}

}  // namespace dorvane
