/*
 * Checks the duplicate-scan tool one stage at a time. `parseScanInput` turns JSON arguments into a
 * `ScannerInput` with defaults and bounds, and `scanOptions` turns that input into `ScanOptions`.
 * `enumerate` walks the given paths against the loaded `MountTable` and yields one `FileRecord`
 * per admitted file. `runScan` and `runScanValue` then hash the files and report groups of
 * identical ones. The `ScanWalkTest` fixture builds one small tree of ordinary, hidden and special
 * entries for the walk tests, and the run tests build their own folders and compare group hashes
 * with an OpenSSL SHA-256 of the expected content.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <regex>

#include "Bytes.h"
#include "DeepFolder.h"
#include "JsonText.h"
#include "MCPError.h"
#include "ScanTool.h"
#include "TempFolder.h"

namespace dorvane::mcp {
namespace {

using nlohmann::json;
using testing_support::TempFolder;
// The value that the byte limits saturate at.
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Starts from the same single path "/a" that the parsed JSON below carries, so each case states
// only the fields that differ from the defaults.
ScannerInput withPaths(std::function<void(ScannerInput&)> change = {}) {
    ScannerInput input;
    input.paths = {"/a"};
    if (change) change(input);
    return input;
}

// Every bad shape (missing, empty, a string, mixed, null or an object) must give the same message
// and the JSON-RPC invalid-params code.
TEST(ScanInputTest, RefusesUnusablePaths) {
    for (const char* arguments : {R"({})", R"({"paths":[]})", R"({"paths":"/a"})", R"({"paths":["/a",1]})",
                                  R"({"paths":null})", R"({"paths":{"0":"/a"}})"}) {
        try {
            parseScanInput(json::parse(arguments));
            // Reached only if parsing accepted the arguments.
            ADD_FAILURE() << arguments;
        } catch (const MCPError& error) {
            EXPECT_STREQ(error.what(), "'paths' must be a non-empty array of strings");
            EXPECT_EQ(error.code(), -32602);
        }
    }
}

// Flags must be real booleans, or the default stays in place. `max_groups` accepts only integral
// values: 0 and -3 rise to 1, 7.0 becomes 7, and 2.5, "7", 1e30 and 2^64-1 are ignored.
// `max_file_bytes` accepts any number and clamps it: 1.9 ends as 1, -1e30 ends as 1, and 1e30 ends
// as `kInt64Max`. The hash sizes are raised to their lower bounds, 10 to 1024 and 1000 to 65536.
TEST(ScanInputTest, AppliesDefaultsAndLowerBounds) {
    struct Case {
        const char* extra;  // members added after "paths"
        ScannerInput expected;
    };
    const Case cases[] = {
        {"", withPaths()},
        {R"(,"unknown":1)", withPaths()},
        {R"(,"recursive":false,"include_hidden":true,"follow_symlinks":true)", withPaths([](auto& i) {
             i.recursive = false;
             i.includeHidden = true;
             i.followSymlinks = true;
         })},
        {R"(,"recursive":"false","include_hidden":1,"follow_symlinks":null)", withPaths()},
        {R"(,"max_groups":0)", withPaths([](auto& i) { i.maxGroups = 1; })},
        {R"(,"max_groups":-3)", withPaths([](auto& i) { i.maxGroups = 1; })},
        {R"(,"max_groups":2.5)", withPaths()},
        {R"(,"max_groups":7.0)", withPaths([](auto& i) { i.maxGroups = 7; })},
        {R"(,"max_groups":"7")", withPaths()},
        {R"(,"max_groups":1e30)", withPaths()},
        {R"(,"max_groups":18446744073709551615)", withPaths()},
        {R"(,"partial_hash_bytes":10,"full_hash_chunk_bytes":1000)", withPaths([](auto& i) {
             i.partialHashBytes = 1024;
             i.fullHashChunkBytes = 65536;
         })},
        {R"(,"partial_hash_bytes":9223372036854775807)",
         withPaths([](auto& i) { i.partialHashBytes = kInt64Max; })},
        {R"(,"max_file_bytes":0)", withPaths([](auto& i) { i.maxFileBytes = 1; })},
        {R"(,"max_file_bytes":-5)", withPaths([](auto& i) { i.maxFileBytes = 1; })},
        {R"(,"max_file_bytes":1.9)", withPaths([](auto& i) { i.maxFileBytes = 1; })},
        {R"(,"max_file_bytes":100)", withPaths([](auto& i) { i.maxFileBytes = 100; })},
        {R"(,"max_file_bytes":"100")", withPaths()},
        {R"(,"max_file_bytes":1e30)", withPaths([](auto& i) { i.maxFileBytes = kInt64Max; })},
        {R"(,"max_file_bytes":-1e30)", withPaths([](auto& i) { i.maxFileBytes = 1; })},
        {R"(,"max_file_bytes":18446744073709551615)", withPaths([](auto& i) { i.maxFileBytes = kInt64Max; })},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseScanInput(json::parse(std::string(R"({"paths":["/a"])") + c.extra + "}")), c.expected)
            << c.extra;
}

TEST(ScanInputTest, KeepsPathStringsAsGiven) {
    // Paths pass through untouched: empty, relative and unstandardised strings all survive
    // parsing.
    const auto input = parseScanInput(json::parse(R"({"paths":["", "rel/x", "/a/../b", "/a"]})"));
    EXPECT_EQ(input.paths, (std::vector<std::string>{"", "rel/x", "/a/../b", "/a"}));
}

// The call's flags and hash sizes are copied over, while package contents, reads per volume and
// scan mode come out the same regardless of them here.
TEST(ScanInputTest, OptionsCarryTheCallAndFixedValues) {
    const ScanOptions options = scanOptions(withPaths([](auto& i) {
        i.recursive = false;
        i.includeHidden = true;
        i.partialHashBytes = 2048;
        i.fullHashChunkBytes = 131072;
    }));
    EXPECT_FALSE(options.scanSubfoldersRecursively);
    EXPECT_TRUE(options.includeHiddenFiles);
    EXPECT_FALSE(options.includePackageContents);
    EXPECT_EQ(options.partialHashBytes, 2048);
    EXPECT_EQ(options.fullHashChunkBytes, 131072);
    EXPECT_EQ(options.maxConcurrentReadsPerVolume, 3);
    EXPECT_EQ(options.scanMode, ScanMode::fast);
}

// root/ a.txt b.TXT big .hidden .hdir/c sub/d, a symbolic link, a hard link
// and a FIFO.
class ScanWalkTest : public ::testing::Test {
protected:
    // Five files hold the same four bytes and "big" holds ten. "link" is a symbolic link and
    // "hard" a hard link, both to "a.txt", and "fifo" is a named pipe.
    void SetUp() override {
        for (const char* name : {"a.txt", "b.TXT", ".hidden", ".hdir/c", "sub/d"}) root.write(name, "same");
        root.write("big", "0123456789");
        ASSERT_EQ(::symlink((root / "a.txt").c_str(), (root / "link").c_str()), 0);
        ASSERT_EQ(::link((root / "a.txt").c_str(), (root / "hard").c_str()), 0);
        ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    }

    std::vector<std::string> walk(std::vector<std::string> paths, std::function<void(ScannerInput&)> change = {}) {
        ScannerInput input;
        input.paths = std::move(paths);
        if (change) change(input);
        std::vector<std::string> found;
        // Uses the real mount table and keeps each record's relative path, in the order
        // `enumerate` returns them.
        for (const auto& record : enumerate(input, MountTable::load())) found.push_back(record.relativePath);
        return found;
    }

    TempFolder root;
};

TEST_F(ScanWalkTest, AdmitsRegularFilesByTheCallsRules) {
    using Found = std::vector<std::string>;
    // Hidden entries, the symbolic link, the FIFO and "hard" (the same inode as "a.txt") are all
    // absent. The order is byte order, so "b.TXT" comes before "big".
    EXPECT_EQ(walk({root.path()}), (Found{"a.txt", "b.TXT", "big", "sub/d"}));
    EXPECT_EQ(walk({root.path()}, [](auto& i) { i.recursive = false; }), (Found{"a.txt", "b.TXT", "big"}));
    EXPECT_EQ(walk({root.path()}, [](auto& i) { i.includeHidden = true; }),
              (Found{".hdir/c", ".hidden", "a.txt", "b.TXT", "big", "sub/d"}));
    EXPECT_EQ(walk({root.path()}, [](auto& i) { i.followSymlinks = true; }), (Found{"a.txt", "b.TXT", "big", "sub/d"}));
    // A limit of 4 keeps the four-byte files and drops the ten-byte "big", so the limit is
    // inclusive.
    EXPECT_EQ(walk({root.path()}, [](auto& i) { i.maxFileBytes = 4; }), (Found{"a.txt", "b.TXT", "sub/d"}));
    // A trailing slash on the root changes no relative path.
    EXPECT_EQ(walk({root.path() + "/"}), (Found{"a.txt", "b.TXT", "big", "sub/d"}));
}

TEST_F(ScanWalkTest, NamedFilesAndMissingPaths) {
    using Found = std::vector<std::string>;
    // A file named directly has its bare name as its relative path.
    EXPECT_EQ(walk({root / "sub/d"}), Found{"d"});
    EXPECT_EQ(walk({root / ".hidden"}), Found{});
    EXPECT_EQ(walk({root / ".hidden"}, [](auto& i) { i.includeHidden = true; }), Found{".hidden"});
    // Named directly, neither the symbolic link (without `followSymlinks`) nor the FIFO is
    // admitted.
    EXPECT_EQ(walk({root / "link"}), Found{});
    EXPECT_EQ(walk({root / "fifo"}), Found{});
    // A missing path and an empty path add nothing, and no exception is thrown.
    EXPECT_EQ(walk({root / "missing", ""}), Found{});
}

// No file name holds a NUL byte: such a path names nothing, not the folder
// before the NUL.
TEST_F(ScanWalkTest, APathWithANulByteNamesNothing) {
    using Found = std::vector<std::string>;
    EXPECT_EQ(walk({root.path() + std::string("\0/x", 3)}), Found{});
    EXPECT_EQ(walk({(root / "sub/d") + std::string("\0", 1)}), Found{});
}

TEST_F(ScanWalkTest, AFileReachedTwiceIsOneRecord) {
    using Found = std::vector<std::string>;
    // Nested and repeated paths, and the hard link "hard" beside "a.txt".
    EXPECT_EQ(walk({root / "sub", root.path(), root / "sub/d", root / "hard"}), (Found{"d", "a.txt", "b.TXT", "big"}));
    // The first path that reaches an inode names the record, so "hard" wins and "a.txt" is
    // dropped.
    EXPECT_EQ(walk({root / "hard", root / "a.txt"}), Found{"hard"});
}

TEST_F(ScanWalkTest, RelativePathsStartAtTheWorkingDirectory) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root.path());
    const auto found = walk({"sub"});
    // Restored straight after the walk, so later tests see the old working directory.
    std::filesystem::current_path(previous);
    EXPECT_EQ(found, std::vector<std::string>{"d"});
}

TEST_F(ScanWalkTest, RecordsCarryIdentityAndVolume) {
    ScannerInput input;
    input.paths = {root.path(), root / "sub"};
    const auto records = enumerate(input, MountTable::load());
    // The root gives four records, and "sub" repeats "sub/d", so it adds none.
    ASSERT_EQ(records.size(), 4u);
    const FileRecord& b = records[1];
    struct stat st;
    ASSERT_EQ(::lstat((root / "b.TXT").c_str(), &st), 0);
    EXPECT_EQ(b.url.path(), root / "b.TXT");
    EXPECT_EQ(b.relativePath, "b.TXT");
    EXPECT_EQ(b.size, 4);
    EXPECT_EQ(b.modDate, modificationDate(st));
    // The hint is the lower-cased extension, "txt" from "b.TXT". "big" has no extension and gets
    // no hint.
    EXPECT_EQ(b.fileTypeHint, "txt");
    EXPECT_EQ(b.device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(b.inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_TRUE(b.volumeIdentifier && !b.volumeIdentifier->empty());
    // Enumeration leaves hashes and read errors unset; only hashing fills them in.
    EXPECT_FALSE(b.partialHash || b.fullHash || b.readError);
    EXPECT_EQ(records[2].fileTypeHint, std::nullopt);  // "big"
    // All records share the source ID of the first record, even though two paths were given.
    for (const auto& record : records) EXPECT_EQ(record.sourceID, records[0].sourceID);
    EXPECT_NE(records[0].id, records[1].id);
}

// An independent SHA-256 through OpenSSL, hex-encoded, to compare against the hash the tool
// reports.
std::string sha256Hex(const std::string& content) {
    Bytes digest(32);
    unsigned int length = 0;
    EVP_Digest(content.data(), content.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return hexString(digest);
}

TEST(ScanRunTest, ReportsGroupsCappedByMaxGroups) {
    TempFolder root;
    for (const char* name : {"x1", "x2", "sub/x3"}) root.write(name, "0123456789");
    // "z" is the same size as the "y" files but differs in content, so it must not join their
    // group.
    for (const char* name : {"y1", "y2"}) root.write(name, "abcde");
    root.write("z", "fghij");
    ScannerInput input;
    input.paths = {root.path()};
    input.maxGroups = 1;
    const json result = runScanValue(input);

    EXPECT_EQ(result["files_considered"], 6);
    EXPECT_EQ(result["groups_found"], 2);
    // Two groups are found but `maxGroups` of 1 returns one. The returned group is the ten-byte
    // trio: 10 × (3 − 1) = 20 reclaimable bytes.
    EXPECT_EQ(result["groups_returned"], 1);
    ASSERT_EQ(result["groups"].size(), 1u);
    const json& group = result["groups"][0];
    EXPECT_EQ(group["hash"], sha256Hex("0123456789"));
    EXPECT_EQ(group["file_count"], 3);
    EXPECT_EQ(group["reclaimable_bytes"], 20);
    std::vector<std::string> paths;
    for (const auto& file : group["files"]) {
        paths.push_back(file["path"]);
        EXPECT_EQ(file["size"], 10);
        EXPECT_TRUE(std::regex_match(file["modified_at"].get<std::string>(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    }
    // Sorted first, because the test does not fix the order of files within a group.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{root / "sub/x3", root / "x1", root / "x2"}));
    EXPECT_TRUE(std::regex_match(result["scan_started_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_TRUE(result["scan_elapsed_seconds"].is_number_float());
    const json& stats = result["stats"];
    for (const char* key : {"enumerated_count", "candidate_count", "partial_hashed_count", "full_hashed_count",
                            "bytes_hashed", "errors_count"})
        EXPECT_TRUE(stats[key].is_number_integer()) << key;
    EXPECT_EQ(stats["errors_count"], 0);
    // Exactly the six counters listed above, no more.
    EXPECT_EQ(stats.size(), 6u);
}

TEST(ScanRunTest, HashSizesWithoutUpperBoundAreSafe) {
    TempFolder root;
    for (const char* name : {"p", "q"}) root.write(name, std::string(70000, 'k'));
    // "r" differs from the others only in its last byte, so telling it apart needs the file's full
    // contents.
    root.write("r", std::string(69999, 'k') + "m");
    // Both hash sizes are set to the int64 maximum, and the scan must still group "p" with "q".
    const json result = runScanValue(parseScanInput(json::parse(R"({"paths":[")" + root.path() +
        R"("],"partial_hash_bytes":9223372036854775807,"full_hash_chunk_bytes":9223372036854775807})")));
    ASSERT_EQ(result["groups_found"], 1);
    EXPECT_EQ(result["groups"][0]["hash"], sha256Hex(std::string(70000, 'k')));
    EXPECT_EQ(result["groups"][0]["file_count"], 2);
}

TEST(ScanRunTest, OnlyMissingPathsGiveAnEmptyResult) {
    ScannerInput input;
    input.paths = {"/nonexistent/dorvane-a", "/nonexistent/dorvane-b"};
    const json result = runScanValue(input);
    // Paths that name nothing give zero counts and an empty groups array, not an error.
    EXPECT_EQ(result["files_considered"], 0);
    EXPECT_EQ(result["groups_found"], 0);
    EXPECT_EQ(result["groups_returned"], 0);
    EXPECT_EQ(result["groups"], json::array());
    EXPECT_EQ(result["stats"]["bytes_hashed"], 0);
}

TEST(ScanRunTest, NamesThatAreNotUtf8StillSerialise) {
    TempFolder root;
    root.write("\xFF\xFE.bin", "dup");
    root.write("ok.bin", "dup");
    ScannerInput input;
    input.paths = {root.path()};
    std::string text;
    // Joins the text pieces of the answer. The name's invalid bytes must come out replaced in the
    // path text rather than stopping the output.
    for (const auto& piece : runScan(input).pieces) text += piece;
    EXPECT_NE(text.find(root.path() + "/\xEF\xBF\xBD\xEF\xBF\xBD.bin"), std::string::npos);
}

// The result is written as text straight from the file list; it must read
// exactly as its value prints, groups capped or not.
TEST(ScanRunTest, ResultTextPrintsAsItsValue) {
    TempFolder root;
    for (const char* name : {"a1", "a2", "sub/a3"}) root.write(name, "0123456789");
    // The second name mixes invalid bytes with a quote and a backslash, so escaping is exercised
    // as well.
    for (const char* name : {"b1", "\xFF\xFE b2\"\\"}) root.write(name, "abcde");
    root.write("lone", "xyz");
    // Runs once capped at 1 group and once with room for both, since the two cases build their
    // text differently.
    for (std::int64_t maxGroups : {1, 50}) {
        ScannerInput input;
        input.paths = {root.path()};
        input.maxGroups = maxGroups;
        const ScanAnswer answer = runScan(input);
        EXPECT_EQ(answer.groupsFound, 2u);
        std::string text;
        for (const auto& piece : answer.pieces) text += piece;
        const json value = json::parse(text);
        // Re-dumping the parsed value must give back the identical text.
        EXPECT_EQ(text, dumpCompact(value));
        EXPECT_EQ(value["groups"].size(), static_cast<std::size_t>(std::min<std::int64_t>(maxGroups, 2)));
        // In both runs the first group is the ten-byte trio, with 20 reclaimable bytes.
        EXPECT_EQ(value["groups"][0]["reclaimable_bytes"], 20);
    }
}

TEST(ScanRunTest, PseudoFileSystemFilesAreNeverAdmitted) {
    // Both read as size 0: admitted, they made a group of different contents.
    ScannerInput input;
    input.paths = {"/proc/version", "/proc/self/status"};
    const json result = runScanValue(input);
    EXPECT_EQ(result["files_considered"], 0);
    EXPECT_EQ(result["groups_found"], 0);
}

TEST(ScanRunTest, FilesBeyondPathMaxAreHashed) {
    // 21 levels of 200-byte names: about 4.2 kB of path.
    TempFolder root;
    testing::deepFolder(root.path(), 21, 200, {{"one", "twin"}, {"two", "twin"}});
    ScannerInput input;
    input.paths = {root.path()};
    const json result = runScanValue(input);
    EXPECT_EQ(result["stats"]["errors_count"], 0);
    ASSERT_EQ(result["groups_found"], 1);
    EXPECT_EQ(result["groups"][0]["file_count"], 2);
    // The reported path is longer than 4096 bytes and is still hashed without an error.
    EXPECT_GT(result["groups"][0]["files"][0]["path"].get<std::string>().size(), 4096u);
}

}  // namespace
}  // namespace dorvane::mcp
