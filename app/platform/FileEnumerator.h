#pragma once
// Turns the authorized roots of one scan into duplicate candidates. Every root
// is walked twice: pass one applies the options, the ignore rules and the
// cloud-file rule, records each skip and error once, and counts the files of
// each size; pass two walks again and makes a FileRecord of every file whose
// size was seen at least twice, in memory or in a candidate spool file.
// Between the passes only a map from size to count is held.
//
// One file, one record: a folder reached twice (a second root inside the
// first, a bind mount) is walked once, and a file reached through several
// paths (hard links, a followed link) becomes one candidate, the first path
// met; a followed link's record names the file it resolves to, by its real
// path. Files of pseudo file systems are passed over like their folders. Hidden means a name starting with a dot; a package is a folder whose
// name ends ".app", ".framework", ".bundle" or ".photoslibrary". Hidden
// regular files are counted as hiddenSkipped; hidden folders and (without
// includePackageContents) package folders are not entered.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "CandidateSpoolWriter.h"
#include "CloudStatusProvider.h"
#include "DirectoryWalker.h"
#include "FileRecord.h"
#include "FileURL.h"
#include "IgnoreConfiguration.h"
#include "MountTable.h"
#include "ScanOptions.h"
#include "ScanStats.h"
#include "Uuid.h"

namespace dorvane {

// One source root opened for one scan.
struct AuthorizedRoot {
    Uuid id;
    Uuid sourceID;
    FileURL url;  // the root folder or volume
    std::string displayName;

    friend bool operator==(const AuthorizedRoot&, const AuthorizedRoot&) = default;
};

struct EnumerationProgress {
    enum class Pass { first, second };  // counting sizes, collecting candidates

    std::int64_t enumeratedCount = 0;  // files counted by pass one so far
    std::string currentRootName;
    std::int64_t currentRootIndex = 0;  // 1-based
    std::int64_t totalRoots = 0;
    Pass pass = Pass::first;
    std::optional<double> passFraction;  // pass two only, 0 to 1

    friend bool operator==(const EnumerationProgress&, const EnumerationProgress&) = default;
};

enum class CandidateStorageMode { memory, spoolFile };

struct EnumerationResult {
    std::vector<FileRecord> files;  // candidates kept in memory, in walk order
    std::int64_t candidateCount = 0;  // every candidate, spooled or not
    std::optional<FileURL> candidateSpoolURL;  // the caller reads, then deletes it
    std::int64_t undownloadedCloudFileCount = 0;
    std::vector<FileURL> undownloadedCloudFiles;  // the first 16 met
    ScanStats stats;
};

class FileEnumerator {
public:
    // Error records stop at this many (those of initialStats included).
    static constexpr std::size_t kMaxErrorRecords = kMaxStoredErrors;
    // undownloadedCloudFiles keeps the first this many.
    static constexpr std::size_t kMaxCloudSamples = 16;
    // A progress report every this many files counted (pass one) or visited (pass two).
    static constexpr std::int64_t kProgressInterval = 250;
    // In pass two the heap returns free memory to the system every this many files.
    static constexpr std::int64_t kMemoryReliefInterval = 2000;

    // The volume facts of one root, copied into each of its records.
    struct RootVolumeContext {
        std::optional<std::string> volumeName;
        std::optional<std::string> volumeIdentifier;
    };

    // What the enumerator touches besides the file system; tests replace parts.
    struct Environment {
        // Read once at the start of each call; empty means every preset on
        // and no extensions or patterns.
        std::function<IgnoreConfiguration()> ignoreConfiguration;
        std::shared_ptr<CloudStatusProvider> cloud = std::make_shared<NoCloudFiles>();
        // Loaded once per call.
        std::function<MountTable()> mountTable = [] { return MountTable::load(); };
        // Walks one root, as DirectoryWalker::walk.
        std::function<bool(const MountTable&, const std::string& root, const WalkCallbacks&)> walk =
            [](const MountTable& table, const std::string& root, const WalkCallbacks& callbacks) {
                return DirectoryWalker(table).walk(root, callbacks);
            };
        std::string spoolFolder = CandidateSpoolWriter::defaultFolder();
    };

    // The default environment, with the ignore configuration of the
    // application's settings store.
    FileEnumerator();
    explicit FileEnumerator(Environment environment) : env_(std::move(environment)) {}

    // Runs on the calling thread and never fails: every problem becomes a
    // count, an error record, or both. `shouldPause` (polled before each root
    // and entry; the walk sleeps 0.1 s at a time while it holds) and
    // `onProgress` may be empty and are called on this thread. A stop request
    // ends the walk at the next root or entry.
    EnumerationResult enumerate(const std::vector<AuthorizedRoot>& roots, const ScanOptions& options,
                                CandidateStorageMode candidateStorage, const ScanStats& initialStats,
                                const std::function<bool()>& shouldPause,
                                const std::function<void(const EnumerationProgress&)>& onProgress,
                                std::stop_token stop = {}) const;

    // The volume of a root: its name (VolumeName.h) and its UUID (else its
    // device number as "major:minor"). Both absent when the root cannot be
    // read.
    static RootVolumeContext volumeContext(const MountTable& table, const std::string& rootPath);

    static std::optional<std::vector<FileRecord>> loadCandidateSpool(const FileURL& url,
                                                                     std::string* error = nullptr) {
        return dorvane::loadCandidateSpool(url, error);
    }
    static void deleteCandidateSpool(const std::optional<FileURL>& url) { dorvane::deleteCandidateSpool(url); }

private:
    Environment env_;
};

}  // namespace dorvane
