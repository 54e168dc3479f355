/*
 * Holds the settings of one scan and the three choices it offers, each enum given its text names
 * through EnumText in the same order as its cases.
 */
#pragma once
#include <cstdint>

#include "EnumText.h"

namespace dorvane {

enum class ScanMode { fast, paranoid };
enum class WakeResumeBehavior { prompt, autoResume };
enum class CloudFilesHandling { ask, skip, autoDownload };

// A case's name sits at the case's position, so a new case needs its name added at that place and
// the array size raised.
template <>
struct EnumText<ScanMode> {
    static constexpr std::array<std::string_view, 2> names{"fast", "paranoid"};
};
template <>
struct EnumText<WakeResumeBehavior> {
    static constexpr std::array<std::string_view, 2> names{"prompt", "autoResume"};
};
template <>
struct EnumText<CloudFilesHandling> {
    static constexpr std::array<std::string_view, 3> names{"ask", "skip", "autoDownload"};
};

// The settings of one scan. Member defaults are those of a new desktop scan
// with nothing stored.
struct ScanOptions {
    bool scanSubfoldersRecursively = true;
    bool includePackageContents = false;
    bool includeHiddenFiles = false;
    bool followSymlinks = false;
    // 65536 bytes is 64 KiB, and the next line's 4194304 bytes is 4 MiB.
    std::int64_t partialHashBytes = 65536;
    std::int64_t fullHashChunkBytes = 4194304;
    std::int64_t maxConcurrentReadsPerVolume = 3;
    ScanMode scanMode = ScanMode::fast;
    bool preventSystemSleepWhileScanning = true;
    WakeResumeBehavior wakeResumeBehavior = WakeResumeBehavior::prompt;
    CloudFilesHandling cloudFilesHandling = CloudFilesHandling::ask;
};

}  // namespace dorvane
