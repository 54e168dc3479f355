#pragma once
// The tool "scan_exact_duplicates": walks the given paths itself into file
// records (regular files only, never symbolic links, hidden items only on
// request), runs the duplicate pipeline on them and reports the groups with
// hexadecimal hashes and the run's statistics. Every call stands alone and
// changes nothing on disk.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FileRecord.h"
#include "MountTable.h"
#include "PipelineFiles.h"
#include "PipelineProgress.h"
#include "ScanOptions.h"

namespace dorvane::mcp {

struct ScannerInput {
    std::vector<std::string> paths;
    bool recursive = true;
    bool includeHidden = false;
    bool followSymlinks = false;
    std::optional<std::int64_t> maxFileBytes;  // none: no limit
    std::int64_t maxGroups = 50;
    std::int64_t partialHashBytes = 65536;
    std::int64_t fullHashChunkBytes = 4194304;

    friend bool operator==(const ScannerInput&, const ScannerInput&) = default;
};

// Throws MCPError when "paths" is not a non-empty array of strings; every
// other argument falls back to its default or is raised to its lower bound.
ScannerInput parseScanInput(const nlohmann::json& arguments);

// The records of every regular file the paths reach, in the order found,
// files of pseudo file systems left out. A file reached twice (repeated or
// nested paths, hard links) is recorded once, under the first path seen.
// Never fails: what cannot be read is left out.
std::vector<FileRecord> enumerate(const ScannerInput& input, const MountTable& mounts);
// The same files in compact form, as the scan runs them.
CompactFiles enumerateCompact(const ScannerInput& input, const MountTable& mounts);

// What the pipeline gets: the call's hash sizes, three reads per volume.
ScanOptions scanOptions(const ScannerInput& input);

// The tool's structured result from a finished run over `files`, as compact
// JSON text in pieces of about 1 MiB, exactly as the value would print: the
// groups are written one by one straight from the file list, never held whole
// as a tree. `elapsed` gives "scan_elapsed_seconds" once everything else is
// written.
std::vector<std::string> scanResultText(const ScannerInput& input, Date startedAt,
                                        const std::function<double()>& elapsed, const CompactFiles& files,
                                        const FileGroupResult& result);

struct ScanAnswer {
    std::vector<std::string> pieces;  // the structured result, as scanResultText() writes it
    std::size_t groupsFound = 0;
};

// Walks, runs the pipeline on this thread's behalf and waits for it.
ScanAnswer runScan(const ScannerInput& input);
// The same result as a value.
nlohmann::json runScanValue(const ScannerInput& input);

}  // namespace dorvane::mcp
