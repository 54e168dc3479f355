/*
 * Turns a tool call's arguments into a ScannerInput, walks the given paths into a CompactFiles
 * list, runs the duplicate pipeline on it and writes the answer as compact JSON text.
 * parseScanInput checks the arguments and fills in defaults. Walk is built fresh for each
 * enumeration: it stats each given path, hands folders to DirectoryWalker through its visit
 * callback and files straight to offer, which filters and records them with a source id and a
 * volume number. runScan chains these in that order and then has scanResultText stream the groups
 * into string pieces of bounded size.
 */
#include "ScanTool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "DirectoryWalker.h"
#include "DuplicatePipeline.h"
#include "FileURL.h"
#include "JsonReader.h"
#include "JsonText.h"
#include "MCPError.h"

namespace dorvane::mcp {

namespace {

using nlohmann::json;

constexpr std::int64_t kMaxReadsPerVolume = 3;
// The answer's text is written in pieces of this size.
constexpr std::size_t kAnswerPieceBytes = std::size_t{1} << 20;

// Yields a value only for a JSON boolean; a missing key or any other type, such as "true" or 1,
// gives nullopt so the caller's default applies.
std::optional<bool> booleanArgument(const json& arguments, const char* key) {
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// A missing key, or one wholeInt64 gives no value for, takes the fallback; the result is then
// raised to lowerBound, so partial_hash_bytes of 100 becomes 1024.
std::int64_t boundedInteger(const json& arguments, const char* key, std::int64_t fallback, std::int64_t lowerBound) {
    const auto it = arguments.find(key);
    const std::int64_t value = it == arguments.end() ? fallback : wholeInt64(*it).value_or(fallback);
    return std::max(value, lowerBound);
}

// Any number counts; a fraction is cut toward zero and a value beyond the
// 64-bit range saturates.
std::optional<std::int64_t> fileSizeLimit(const json& arguments) {
    // An absent or non-numeric value, such as a string or null, means no limit at all.
    const auto it = arguments.find("max_file_bytes");
    if (it == arguments.end() || !it->is_number()) return std::nullopt;
    std::int64_t value;
    // An exact integer is taken first; only what wholeInt64 rejects falls through to the unsigned
    // and floating cases below.
    if (auto whole = wholeInt64(*it)) {
        value = *whole;
    } else if (it->is_number_unsigned()) {
        value = std::numeric_limits<std::int64_t>::max();
    } else {
        // Truncation goes toward zero: 2.9 gives 2 and -0.5 gives 0, which the final max then
        // raises to 1.
        const double d = std::trunc(it->get<double>());
        // NaN compares false with everything, so it is caught before the range tests and ends at
        // the minimum of 1.
        if (std::isnan(d)) value = 1;
        else if (d >= 9223372036854775808.0) value = std::numeric_limits<std::int64_t>::max();
        else if (d < -9223372036854775808.0) value = std::numeric_limits<std::int64_t>::min();
        else value = static_cast<std::int64_t>(d);
    }
    // Zero and negative limits become 1, and since offer drops only sizes above the limit, a limit
    // of 1 keeps files of 0 and 1 bytes.
    return std::max<std::int64_t>(value, 1);
}

std::string currentDirectory() {
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles from 4096
    // bytes until the path fits; any other failure falls back to the root.
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    // getcwd leaves a NUL-terminated path inside the oversized buffer; cutting at the first NUL
    // drops the unused tail.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// One enumeration: run() moves files_ out, so each Walk yields its list once, and the referenced
// input and mount table must outlive it.
class Walk {
public:
    Walk(const ScannerInput& input, const MountTable& mounts) : input_(input), mounts_(mounts), pseudo_(mounts) {}

    CompactFiles run() {
        // Read once, so every relative given path resolves against the same directory.
        const std::string cwd = currentDirectory();
        DirectoryWalker walker(mounts_);
        for (const auto& given : input_.paths) {
            // Names nothing; no file name holds a NUL byte.
            if (given.empty() || given.find('\0') != std::string::npos) continue;
            // A relative path is joined to the working directory without doubling the slash at the
            // root: with cwd /home/u, "docs/" becomes /home/u/docs once the trailing slash is
            // stripped.
            std::string path = given.front() == '/' ? given : (cwd == "/" ? "" : cwd) + "/" + given;
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            struct stat st;
            // stat follows links, so a given link to a folder is walked; a path that is missing or
            // unreachable is skipped without error.
            if (::stat(path.c_str(), &st) != 0) continue;
            // Each given path that exists gets its own source id, shared by every file found under
            // it.
            source_ = files_.addSource(Uuid::generate());
            if (S_ISDIR(st.st_mode)) {
                // Only onEntry is set, so open failures inside the tree go unreported and the walk
                // never stops early.
                walker.walk(path, WalkCallbacks{[this](const WalkEntry& entry) { return visit(entry); }, {}, {}});
            } else if (::lstat(path.c_str(), &st) == 0) {
                // The file's own name serves as both name and relative path, so the hidden test
                // also applies to a file named directly.
                const std::string name = FileURL(path).lastPathComponent();
                offer(path, name, name, st);
            }
        }
        // A file met again (through a hard link, or under two given paths)
        // keeps its first entry only.
        files_.removeRepeatedIdentities();
        return std::move(files_);
    }

private:
    // The root folder itself never passes through here, so a hidden root is still walked; only
    // folders inside it are filtered.
    WalkAction visit(const WalkEntry& entry) {
        const bool hidden = entry.name.starts_with('.');
        // Folders are never offered as files; they are entered only when recursive is set and they
        // are either not hidden or hidden items are included.
        if (S_ISDIR(entry.st.st_mode))
            return input_.recursive && (input_.includeHidden || !hidden) ? WalkAction::descend : WalkAction::next;
        offer(entry.path, entry.name, entry.relativePath, entry.st);
        return WalkAction::next;
    }

    // Symbolic links are never admitted, whatever follow_symlinks says: the
    // item's own type is tested, and a link is no regular file. Nor is a file
    // of a pseudo file system (its size says nothing of its content), named
    // directly or met in a folder.
    void offer(std::string_view path, std::string_view name, std::string_view relativePath, const struct stat& st) {
        // st comes from lstat, or from fstatat with AT_SYMLINK_NOFOLLOW, so this test drops links
        // along with folders, devices and sockets.
        if (!S_ISREG(st.st_mode)) return;
        if (pseudo_.isPseudo(static_cast<std::uint64_t>(st.st_dev), path)) return;
        // For walked entries this tests the entry's own name; a hidden ancestor folder has already
        // been kept out by visit.
        if (!input_.includeHidden && name.starts_with('.')) return;
        const std::int64_t size = st.st_size;
        // The limit is inclusive: with max_file_bytes 100 a 100-byte file is kept and a 101-byte
        // file is left out.
        if (input_.maxFileBytes && size > *input_.maxFileBytes) return;
        const auto device = static_cast<std::uint64_t>(st.st_dev);
        files_.add(path, relativePath.empty() ? name : relativePath, name, size, modificationDate(st), device,
                   static_cast<std::uint64_t>(st.st_ino), volumeFor(device), source_);
    }

    // Maps a device number to a volume number and registers the device's facts with files_ the
    // first time it is seen; the last volume returned is checked before the linear search.
    std::uint32_t volumeFor(std::uint64_t device) {
        if (volumeDevices_.empty() || volumeDevices_[lastVolume_] != device) {
            const auto known = std::find(volumeDevices_.begin(), volumeDevices_.end(), device);
            if (known == volumeDevices_.end()) {
                lastVolume_ = files_.addVolume(mounts_.volumeFacts(device));
                volumeDevices_.push_back(device);
            } else {
                // Position in volumeDevices_ is taken as the volume number, which agrees with
                // addVolume's result while addVolume numbers volumes 0, 1, 2 in call order.
                lastVolume_ = static_cast<std::uint32_t>(known - volumeDevices_.begin());
            }
        }
        return lastVolume_;
    }

    const ScannerInput& input_;
    const MountTable& mounts_;
    PseudoFileCheck pseudo_;
    CompactFiles files_;
    std::uint32_t source_ = 0;
    std::vector<std::uint64_t> volumeDevices_;  // by volume number
    std::uint32_t lastVolume_ = 0;
};

}  // namespace

// Only paths is checked strictly; an empty string is accepted here and skipped later by Walk. The
// integer defaults and bounds below are the ones the tool schema advertises.
ScannerInput parseScanInput(const json& arguments) {
    ScannerInput input;
    const auto paths = arguments.find("paths");
    const bool usable = paths != arguments.end() && paths->is_array() && !paths->empty() &&
                        std::all_of(paths->begin(), paths->end(), [](const json& p) { return p.is_string(); });
    if (!usable) throw MCPError("'paths' must be a non-empty array of strings");
    for (const auto& path : *paths) input.paths.push_back(path.get<std::string>());

    // A value of the wrong type is ignored rather than rejected: "recursive": "no" leaves
    // recursion on.
    input.recursive = booleanArgument(arguments, "recursive").value_or(true);
    input.includeHidden = booleanArgument(arguments, "include_hidden").value_or(false);
    input.followSymlinks = booleanArgument(arguments, "follow_symlinks").value_or(false);
    input.maxFileBytes = fileSizeLimit(arguments);
    input.maxGroups = boundedInteger(arguments, "max_groups", 50, 1);
    input.partialHashBytes = boundedInteger(arguments, "partial_hash_bytes", 65536, 1024);
    input.fullHashChunkBytes = boundedInteger(arguments, "full_hash_chunk_bytes", 4194304, 65536);
    return input;
}

CompactFiles enumerateCompact(const ScannerInput& input, const MountTable& mounts) {
    return Walk(input, mounts).run();
}

// Expands each compact entry into a full FileRecord in the walk's order; reserve sizes the vector
// once for the known count.
std::vector<FileRecord> enumerate(const ScannerInput& input, const MountTable& mounts) {
    const CompactFiles files = enumerateCompact(input, mounts);
    std::vector<FileRecord> records;
    records.reserve(files.count());
    for (std::size_t i = 0; i < files.count(); ++i) records.push_back(files.record(i));
    return records;
}

// Only the walking and hashing choices come from the input; every other option is fixed for every
// call.
ScanOptions scanOptions(const ScannerInput& input) {
    ScanOptions options;
    options.scanSubfoldersRecursively = input.recursive;
    options.includePackageContents = false;
    options.includeHiddenFiles = input.includeHidden;
    options.followSymlinks = input.followSymlinks;
    options.partialHashBytes = input.partialHashBytes;
    options.fullHashChunkBytes = input.fullHashChunkBytes;
    options.maxConcurrentReadsPerVolume = kMaxReadsPerVolume;
    options.scanMode = ScanMode::fast;
    options.preventSystemSleepWhileScanning = true;
    options.wakeResumeBehavior = WakeResumeBehavior::prompt;
    options.cloudFilesHandling = CloudFilesHandling::ask;
    return options;
}

namespace {

// One group as the result lists it.
json groupObject(const FileGroup& group, const CompactFiles& files) {
    // Each file entry carries its path, size and ISO 8601 modification time, in the group's own
    // order.
    json list = json::array();
    for (std::size_t i : group.files)
        list.push_back({{"path", files.path(i)}, {"size", files.size(i)}, {"modified_at", files.modDate(i).iso8601()}});
    return {{"hash", hexString(group.fullHash.data(), group.fullHash.size())},
            {"file_count", group.files.size()},
            {"reclaimable_bytes", reclaimableBytes(group, files)},
            {"files", std::move(list)}};
}

}  // namespace

// Members in the order the value prints them: by key. Pieces are never
// grown past their first size, so the text is never copied.
std::vector<std::string> scanResultText(const ScannerInput& input, Date startedAt,
                                        const std::function<double()>& elapsed, const CompactFiles& files,
                                        const FileGroupResult& result) {
    // Example: with 1,048,000 bytes in a piece of capacity 1,048,576, a 1,000-byte group opens a
    // new piece; a 3 MiB group object gets a new piece reserved at 3 MiB.
    std::vector<std::string> pieces(1);
    pieces.back().reserve(kAnswerPieceBytes);
    auto append = [&pieces](std::string_view text) {
        if (pieces.back().size() + text.size() > pieces.back().capacity()) {
            pieces.emplace_back();
            pieces.back().reserve(std::max(kAnswerPieceBytes, text.size()));
        }
        pieces.back() += text;
    };
    // Groups keep the pipeline's order and are cut after maxGroups, while groups_found still gives
    // the full count: 120 groups with max_groups 50 give groups_returned 50 and groups_found 120.
    const std::size_t returned = std::min<std::size_t>(result.groups.size(), static_cast<std::size_t>(input.maxGroups));
    // files_considered counts the entries left after repeated identities were removed, not every
    // entry met.
    append("{\"files_considered\":" + std::to_string(files.count()) + ",\"groups\":[");
    for (std::size_t i = 0; i < returned; ++i) {
        if (i > 0) append(",");
        append(dumpCompact(groupObject(result.groups[i], files)));
    }
    const ScanStats& stats = result.stats;
    // A json object, whose keys nlohmann sorts itself, so this nested object needs no ordering by
    // hand; errors_count is the size of stats.errors.
    const json statsObject = {{"enumerated_count", stats.enumeratedCount},
                              {"candidate_count", stats.candidateCount},
                              {"partial_hashed_count", stats.partialHashedCount},
                              {"full_hashed_count", stats.fullHashedCount},
                              {"bytes_hashed", stats.bytesHashed},
                              {"errors_count", stats.errors.size()}};
    append("],\"groups_found\":" + std::to_string(result.groups.size()));
    append(",\"groups_returned\":" + std::to_string(returned));
    // elapsed is called only here, after the groups are written, so the time covers writing them
    // as well as walking and hashing.
    append(",\"scan_elapsed_seconds\":" + dumpCompact(json(elapsed())));
    append(",\"scan_started_at\":" + dumpCompact(json(startedAt.iso8601())));
    append(",\"stats\":" + dumpCompact(statsObject) + "}");
    return pieces;
}

// The wall clock stamps the reported start time, while the duration uses the steady clock, so a
// clock change during the scan does not skew it.
ScanAnswer runScan(const ScannerInput& input) {
    const Date startedAt = Date::now();
    const auto clockStart = std::chrono::steady_clock::now();
    // The mount table is loaded afresh for every call.
    const CompactFiles files = enumerateCompact(input, MountTable::load());
    const FileGroupResult result = DuplicatePipeline().findGroups(files, scanOptions(input));
    // Captures clockStart by reference; it is only invoked inside scanResultText, before runScan
    // returns.
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - clockStart).count(); };
    // groupsFound is the full group count, not the number returned, and feeds the summary line.
    return {scanResultText(input, startedAt, elapsed, files, result), result.groups.size()};
}

json runScanValue(const ScannerInput& input) {
    std::string text;
    // Joins every piece into one string and parses it back, so the whole text and a full tree are
    // both held at once.
    for (const auto& piece : runScan(input).pieces) text += piece;
    return json::parse(text);
}

}  // namespace dorvane::mcp
