#pragma once
// Caps on the hash sizes and the reads per volume for machines with little
// memory: each buffer is per file and each read holds one, so both shrink
// with the memory at hand. The caps only lower a value, never raise it.
#include <cstdint>
#include <optional>

#include "ScanOptions.h"

namespace dorvane {

inline constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// Up to 8 GiB: 32 KiB samples, 1 MiB chunks, 1 read per volume; up to 16 GiB:
// 64 KiB, 2 MiB, 2; above: unchanged. Unknown memory: unchanged.
ScanOptions adjustedScanOptionsForDevice(const ScanOptions& options, std::optional<std::uint64_t> physicalMemoryBytes);

// Whether the tuning changed any of its three values.
bool scanTuningChanged(const ScanOptions& before, const ScanOptions& after);

}  // namespace dorvane
