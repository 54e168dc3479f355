/*
 * Tests the file enumerator by building small temporary folder trees, running one enumeration
 * through a harness and checking the returned records, candidate counts, skip counts, stored
 * errors, progress reports and spool files. The expected results show two passes: the first walks
 * every root and counts files, and the second emits as candidates only the files whose size occurs
 * more than once. The harness holds the environment, options, starting statistics, pause check and
 * stop source, and it records every progress report. Tests swap in a fake cloud provider, a parsed
 * mount table or a wrapping walk function to reach rare cases. Some tests lower RLIMIT_FSIZE to
 * make spool writes fail, and one runs in a child process with its own mount namespace.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "CandidateSpoolWriter.h"
#include "ChildProcess.h"
#include "DuplicatePipeline.h"
#include "FileEnumerator.h"

namespace dorvane {
namespace {

// "prefix" followed by a number (written out so that GCC 12 raises no false
// -Wrestrict warning on a literal plus a temporary string).
std::string numbered(const char* prefix, long n) {
    // For example, numbered("f", 1000) gives "f1000". Tests start at 1000 or 10 so that every name
    // has the same width and byte order matches creation order.
    std::string text = prefix;
    text += std::to_string(n);
    return text;
}

namespace fs = std::filesystem;
using Pass = EnumerationProgress::Pass;

// A folder of files built for one test, removed afterwards.
struct Tree {
    // Absolute path of the folder that mkdtemp made. Every path the tests build starts here.
    std::string root;
    Tree() {
        std::string pattern = fs::temp_directory_path().string() + "/enum-XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the writable buffer of
        // pattern rather than a copy.
        root = ::mkdtemp(pattern.data());
    }
    // remove_all deletes the links themselves rather than their targets, so trees that point into
    // other trees or into /proc are torn down without touching those.
    ~Tree() { fs::remove_all(root); }
    std::string path(const std::string& rel) const { return root + "/" + rel; }
    void file(const std::string& rel, const std::string& content) const {
        // Makes the parent folders first, so a nested path such as "b/c.TXT" needs no separate
        // call.
        fs::create_directories(fs::path(path(rel)).parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the next call. Binary mode keeps the bytes unchanged.
        std::ofstream(path(rel), std::ios::binary) << content;
    }
    // The target is stored as given. The tests pass absolute paths, so a link resolves the same
    // way wherever it sits.
    void link(const std::string& rel, const std::string& target) const { fs::create_symlink(target, path(rel)); }
    // An empty rel means the tree's own folder. A fresh Uuid fills both id fields, so each call
    // gives a root distinct from the earlier ones.
    AuthorizedRoot authorized(const std::string& rel = "", const std::string& name = "Root") const {
        const Uuid id = Uuid::generate();
        return {id, id, FileURL(rel.empty() ? root : path(rel)), name};
    }
};

// Cloud items by name: "cloud*" files are not downloaded; "cloud-refused*"
// downloads are refused.
struct FakeCloud : CloudStatusProvider {
    int requests = 0;
    // rfind(prefix, 0) == 0 is a starts-with test. Only the last path component is checked, and
    // the stat is ignored.
    bool isNotDownloaded(std::string_view path, const struct stat&) override {
        return FileURL(std::string(path)).lastPathComponent().rfind("cloud", 0) == 0;
    }
    std::optional<std::string> startDownloading(std::string_view path) override {
        // Counts every download request, so a test can check how many requests each pass made.
        ++requests;
        // "cloud-refused" also starts with "cloud", so such a file is first reported as not
        // downloaded and then has its download refused.
        if (FileURL(std::string(path)).lastPathComponent().rfind("cloud-refused", 0) == 0) return "quota exceeded";
        return std::nullopt;
    }
};

struct Outcome {
    EnumerationResult result;
    std::vector<EnumerationProgress> reports;
};

// Every run builds a new FileEnumerator from env, so changing a field between runs affects only
// the runs that follow.
struct Harness {
    FileEnumerator::Environment env;
    ScanOptions options;
    CandidateStorageMode storage = CandidateStorageMode::memory;
    ScanStats initialStats;
    // Left empty unless a test sets it.
    std::function<bool()> shouldPause;
    std::function<void(const EnumerationProgress&)> onProgress;
    // A single stop source serves every run of this harness, and once a stop is requested it stays
    // requested.
    std::stop_source stop;

    // Candidates go to a spool file in `folder`.
    void spoolInto(std::string folder) {
        storage = CandidateStorageMode::spoolFile;
        env.spoolFolder = std::move(folder);
    }

    Outcome run(const std::vector<AuthorizedRoot>& roots) {
        Outcome r;
        // The progress lambda captures r by reference and is used only during this call, so r is
        // still alive whenever a report arrives.
        r.result = FileEnumerator(env).enumerate(
            roots, options, storage, initialStats, shouldPause,
            [&](const EnumerationProgress& p) {
                // The report is stored before the test's own callback sees it. A stop requested
                // from onProgress therefore leaves that report in reports.
                r.reports.push_back(p);
                if (onProgress) onProgress(p);
            },
            stop.get_token());
        return r;
    }
};

// Keeps the record order, so comparisons against these lists also check the order of the walk.
std::vector<std::string> relativePaths(const std::vector<FileRecord>& records) {
    std::vector<std::string> paths;
    for (const FileRecord& r : records) paths.push_back(r.relativePath);
    return paths;
}

// The counts that are present, by reason name.
std::map<std::string, std::int64_t> counts(const ScanStats& stats) {
    std::map<std::string, std::int64_t> out;
    // Reasons with no entry are left out, so a skip that never happened does not show up as zero.
    // Keying by rawValue makes the expected maps readable and independent of declaration order.
    for (SkipReason reason : allCases<SkipReason>())
        if (stats.skippedByReason.contains(reason)) out[std::string(rawValue(reason))] = stats.skippedByReason[reason];
    return out;
}

// The sizes are a.txt 5, b/c.TXT 5, d 3, e 0, f 0 and g 7. Only 5 and 0 repeat, which gives four
// candidates out of six enumerated files. The empty files count as a shared size like any other.
TEST(FileEnumerator, MakesCandidatesOnlyOfRepeatedSizes) {
    Tree t;
    t.file("a.txt", "12345");
    t.file("b/c.TXT", "54321");
    t.file("d", "xyz");
    t.file("e", "");
    t.file("f", "");
    t.file("g", "1234567");
    Harness h;
    const AuthorizedRoot root = t.authorized();
    const Outcome run = h.run({root});
    const auto& files = run.result.files;
    // The candidates come back sorted by relative path, across subfolders.
    EXPECT_EQ(relativePaths(files), (std::vector<std::string>{"a.txt", "b/c.TXT", "e", "f"}));
    EXPECT_EQ(run.result.candidateCount, 4);
    EXPECT_EQ(run.result.stats.enumeratedCount, 6);
    EXPECT_FALSE(run.result.candidateSpoolURL);
    EXPECT_TRUE(run.result.stats.skippedByReason.empty());

    struct stat st;
    ASSERT_EQ(::stat(t.path("b/c.TXT").c_str(), &st), 0);
    const FileRecord& c = files[1];
    EXPECT_EQ(c.url, FileURL(t.path("b/c.TXT")));
    EXPECT_EQ(c.sourceID, root.sourceID);
    EXPECT_EQ(c.size, 5);
    EXPECT_EQ(c.modDate, modificationDate(st));
    // The upper-case extension ".TXT" gives the lower-case hint "txt", and "e" has no extension,
    // so its hint is empty.
    EXPECT_EQ(c.fileTypeHint, "txt");
    EXPECT_EQ(files[2].fileTypeHint, std::nullopt);
    EXPECT_EQ(c.device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(c.inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(c.changeTime, changeTimeOf(st));
    EXPECT_TRUE(c.volumeIdentifier);
    EXPECT_NE(files[0].id, files[1].id);
}

// Every record carries the name of its root's volume, from the mount table
// the enumeration loaded.
TEST(FileEnumerator, RecordsNameTheirVolume) {
    Tree t;
    t.file("a", "same");
    t.file("b", "same");
    struct stat st;
    ASSERT_EQ(::stat(t.root.c_str(), &st), 0);
    // Builds "major:minor" from the tree's own device, so the fake mountinfo line below covers the
    // folder the test walks.
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // The root mount "/" is expected to be named "Computer". The other mount point is named from
    // its last component, with the mountinfo escape \040 read as a space, which gives "Backup
    // Disk".
    for (const auto& [mountInfo, expected] : std::vector<std::pair<std::string, std::string>>{
             {"27 1 " + device + " / / rw - ext4 /dev/vda rw\n", "Computer"},
             {"27 1 " + device + " / /media/ann/Backup\\040Disk rw - ext4 /dev/sdb1 rw\n", "Backup Disk"}}) {
        Harness h;
        // The injected table replaces the one the enumerator would otherwise load.
        h.env.mountTable = [&] { return MountTable::parse(mountInfo); };
        const Outcome run = h.run({t.authorized()});
        ASSERT_EQ(run.result.files.size(), 2u);
        for (const FileRecord& record : run.result.files) EXPECT_EQ(record.volumeName, expected) << mountInfo;
    }
}

// Sizes 1 and 2 are unique, so pass one finds no candidate and pass two never starts. Not even the
// spool folder is created.
TEST(FileEnumerator, UniqueSizesSkipPassTwoAndCreateNoSpool) {
    Tree t;
    t.file("a", "1");
    t.file("b", "22");
    Harness h;
    h.spoolInto(t.path("spool"));
    const Outcome run = h.run({t.authorized()});
    EXPECT_EQ(run.result.candidateCount, 0);
    EXPECT_FALSE(run.result.candidateSpoolURL);
    EXPECT_FALSE(fs::exists(t.path("spool")));
    for (const auto& p : run.reports) EXPECT_EQ(p.pass, Pass::first);

    // No roots: nothing reported, statistics untouched.
    h.initialStats.enumeratedCount = 7;
    const Outcome empty = h.run({});
    EXPECT_TRUE(empty.reports.empty());
    EXPECT_EQ(empty.result.stats.enumeratedCount, 7);
}

// There are two files of size 5, a.txt and b.txt. The other entries each fall under one skip rule.
// Each skip is counted once even though there are two passes.
TEST(FileEnumerator, CountsEachSkipOnceUnderItsReason) {
    Tree t;
    t.file("a.txt", "same!");
    t.file("b.txt", "same!");
    t.file(".hidden", "same!");
    t.link("link", t.path("a.txt"));
    t.file("node_modules/m.js", "same!");
    t.file(".git/objects/o", "same!");        // hidden folder: not entered
    t.file("Tool.app/Contents/x", "same!");   // package: not entered
    t.file("cloud-1", "same!");
    ASSERT_EQ(::mkfifo(t.path("pipe").c_str(), 0600), 0);
    Harness h;
    auto cloud = std::make_shared<FakeCloud>();
    h.env.cloud = cloud;
    h.options.cloudFilesHandling = CloudFilesHandling::skip;
    const Outcome run = h.run({t.authorized()});
    // Only one hidden skip is counted for ".hidden" and ".git" together, and node_modules and
    // Tool.app show up in neither the counts nor the files.
    EXPECT_EQ(counts(run.result.stats), (std::map<std::string, std::int64_t>{{"cloudNotDownloaded", 1},
                                                                             {"hiddenSkipped", 1},
                                                                             {"symlinkSkipped", 1},
                                                                             {"unsupportedType", 1}}));
    EXPECT_TRUE(run.result.stats.errors.empty());
    EXPECT_EQ(relativePaths(run.result.files), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(run.result.undownloadedCloudFileCount, 1);

    // Hidden items and package contents allowed: the package is caught by the
    // bundle rule instead.
    h.options.includeHiddenFiles = true;
    h.options.includePackageContents = true;
    const Outcome all = h.run({t.authorized()});
    EXPECT_EQ(counts(all.result.stats), (std::map<std::string, std::int64_t>{{"cloudNotDownloaded", 1},
                                                                             {"symlinkSkipped", 1},
                                                                             {"unsupportedType", 2}}));
    EXPECT_EQ(relativePaths(all.result.files), (std::vector<std::string>{".git/objects/o", ".hidden", "a.txt", "b.txt"}));
}

// bundleContents is off here, so the package is not caught by the bundle rule and
// includePackageContents alone decides whether its contents are walked.
TEST(FileEnumerator, OptionsShapeTheWalk) {
    Tree t;
    t.file("top1", "xx");
    t.file("top2", "xx");
    t.file("sub/deep", "xx");
    t.file("Tool.app/Contents/Info", "xx");
    Harness h;
    h.env.ignoreConfiguration = [] {
        IgnoreConfiguration c;
        c.bundleContents = false;
        return c;
    };
    h.options.scanSubfoldersRecursively = false;
    // A non-recursive walk takes only the files directly in the root. Each pair still shares size
    // 2.
    EXPECT_EQ(relativePaths(h.run({t.authorized()}).result.files), (std::vector<std::string>{"top1", "top2"}));
    h.options.scanSubfoldersRecursively = true;
    h.options.includePackageContents = true;
    // Byte order puts "Tool.app" (upper-case T) before "sub".
    EXPECT_EQ(relativePaths(h.run({t.authorized()}).result.files),
              (std::vector<std::string>{"Tool.app/Contents/Info", "sub/deep", "top1", "top2"}));
}

// Each of "a" and "b" is one byte long, so once the missing root is counted and recorded as an
// error, the remaining root yields two candidates.
TEST(FileEnumerator, AMissingRootIsCountedAndTheOthersAreWalked) {
    Tree t;
    t.file("a", "x");
    t.file("b", "y");
    Harness h;
    const AuthorizedRoot missing = t.authorized("gone", "Gone");
    const Outcome run = h.run({missing, t.authorized("", "Here")});
    EXPECT_EQ(counts(run.result.stats), (std::map<std::string, std::int64_t>{{"missingSource", 1}}));
    ASSERT_EQ(run.result.stats.errors.size(), 1u);
    const ScanError& error = run.result.stats.errors[0];
    EXPECT_EQ(error.message, "Could not enumerate source root.");
    EXPECT_EQ(error.reason, SkipReason::missingSource);
    EXPECT_EQ(error.url, missing.url);
    EXPECT_EQ(run.result.candidateCount, 2);
    // The missing root gets its start report only, in each pass.
    std::vector<std::pair<Pass, std::string>> seen;
    // Each root gets a start report in each pass. The existing root also gets an end report. Pass
    // two ends with one final report, which names the last root.
    for (const auto& p : run.reports) seen.emplace_back(p.pass, p.currentRootName);
    EXPECT_EQ(seen, (std::vector<std::pair<Pass, std::string>>{{Pass::first, "Gone"},
                                                               {Pass::first, "Here"},
                                                               {Pass::first, "Here"},
                                                               {Pass::second, "Gone"},
                                                               {Pass::second, "Here"},
                                                               {Pass::second, "Here"},
                                                               {Pass::second, "Here"}}));
}

// 1000 empty files all share size 0. Pass one reports at 0, after every 250 files, and once more
// at the end of the root. Pass two adds a final report, which gives the third 1.0.
TEST(FileEnumerator, ReportsProgressEvery250FilesWithPassTwoFractions) {
    Tree t;
    for (int i = 0; i < 1000; ++i) t.file(numbered("f", 1000 + i), "");
    Harness h;
    const Outcome run = h.run({t.authorized()});
    EXPECT_EQ(run.result.candidateCount, 1000);
    std::vector<std::int64_t> first;
    std::vector<double> second;
    for (const auto& p : run.reports) {
        EXPECT_EQ(p.totalRoots, 1);
        EXPECT_EQ(p.currentRootIndex, 1);
        if (p.pass == Pass::first) {
            EXPECT_FALSE(p.passFraction);
            // In pass one the count of enumerated files stands for progress, so no fraction is
            // sent.
            first.push_back(p.enumeratedCount);
        } else {
            ASSERT_TRUE(p.passFraction);
            second.push_back(*p.passFraction);
        }
    }
    EXPECT_EQ(first, (std::vector<std::int64_t>{0, 250, 500, 750, 1000, 1000}));
    EXPECT_EQ(second, (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0, 1.0, 1.0}));
}

TEST(FileEnumerator, CancellationInPassOneIsCountedOnce) {
    Tree t;
    for (int i = 0; i < 6; ++i) t.file(numbered("f", i), "");
    Harness h;
    int polls = 0;
    // Paused from the fourth entry on; the stop ends the wait.
    h.shouldPause = [&] {
        // The fifth poll both requests the stop and starts the pause, so the wait ends at once
        // with a cancellation.
        if (++polls == 5) h.stop.request_stop();
        return polls >= 5;
    };
    h.storage = CandidateStorageMode::spoolFile;
    const Outcome run = h.run({t.authorized(), t.authorized()});
    // The test expects exactly one cancellation count, enumeratedCount 3, no candidates and no
    // spool, even with two roots queued and spool storage requested.
    EXPECT_EQ(counts(run.result.stats), (std::map<std::string, std::int64_t>{{"cancelled", 1}}));
    EXPECT_EQ(run.result.stats.enumeratedCount, 3);
    EXPECT_EQ(run.result.candidateCount, 0);
    EXPECT_FALSE(run.result.candidateSpoolURL);
    ASSERT_FALSE(run.reports.empty());
    EXPECT_EQ(run.reports.back().pass, Pass::first);
    // The index is 1-based, as the single-root test shows with currentRootIndex 1.
    EXPECT_EQ(run.reports.back().currentRootIndex, 1);  // the second root is never started
}

// 600 empty files. The first periodic report in pass two comes after 250 files, at 250/600 ≈
// 0.417, which reaches the 0.4 threshold and stops the run.
TEST(FileEnumerator, CancellationInPassTwoIsNotCountedAndClosesTheSpool) {
    Tree t;
    for (int i = 0; i < 600; ++i) t.file(numbered("f", 1000 + i), "");
    Harness h;
    h.storage = CandidateStorageMode::spoolFile;
    h.onProgress = [&](const EnumerationProgress& p) {
        if (p.pass == Pass::second && p.passFraction && *p.passFraction >= 0.4) h.stop.request_stop();
    };
    const Outcome run = h.run({t.authorized()});
    // A stop in pass two adds no cancelled count. The candidates written so far are kept.
    EXPECT_TRUE(run.result.stats.skippedByReason.empty());
    EXPECT_EQ(run.result.stats.enumeratedCount, 600);
    EXPECT_EQ(run.result.candidateCount, 250);
    ASSERT_TRUE(run.result.candidateSpoolURL);
    // The spool holds exactly the 250 candidates emitted before the stop.
    const auto spooled = FileEnumerator::loadCandidateSpool(*run.result.candidateSpoolURL);
    ASSERT_TRUE(spooled);
    EXPECT_EQ(spooled->size(), 250u);
    // After the stop: the end-of-root report only, no final report.
    EXPECT_EQ(run.reports.back().passFraction, 250.0 / 600.0);
    // Removes the spool file the run left behind.
    FileEnumerator::deleteCandidateSpool(run.result.candidateSpoolURL);
}

TEST(FileEnumerator, StoresAtMost1000ErrorsButCountsThemAll) {
    Tree t;
    t.file("a", "x");
    Harness h;
    // Reports 1001 EIO errors and then one EACCES error before the real walk of the root starts.
    h.env.walk = [](const MountTable& table, const std::string& root, const WalkCallbacks& callbacks) {
        for (int i = 0; i < 1001; ++i) callbacks.onError(root + numbered("/unreadable-", i), EIO);
        callbacks.onError(root + "/locked", EACCES);
        return DirectoryWalker(table).walk(root, callbacks);
    };
    const Outcome run = h.run({t.authorized()});
    // Every error is counted by its reason, though only the first 1000 are stored, so the EACCES
    // error is counted but not kept.
    EXPECT_EQ(counts(run.result.stats),
              (std::map<std::string, std::int64_t>{{"permissionDenied", 1}, {"unreadable", 1001}}));
    ASSERT_EQ(run.result.stats.errors.size(), 1000u);
    EXPECT_EQ(run.result.stats.errors[0].url, FileURL(t.path("unreadable-0")));
    EXPECT_EQ(run.result.stats.errors[0].reason, SkipReason::unreadable);
    // This is the system's text for EIO.
    EXPECT_EQ(run.result.stats.errors[0].message, "Input/output error");

    // Errors already held count toward the limit.
    h.initialStats.errors.push_back(ScanError{});
    EXPECT_EQ(h.run({t.authorized()}).result.stats.errors.size(), 1000u);
}

// With links followed, the pipe, the link to it, the link to /proc and the /proc/self root add no
// record, no skip count and no error. Only "a" and "b" are enumerated.
TEST(FileEnumerator, NeverEntersPseudoFileSystemsOrOpensFifos) {
    Tree t;
    t.file("a", "x");
    t.file("b", "x");
    ASSERT_EQ(::mkfifo(t.path("pipe").c_str(), 0600), 0);
    t.link("pipe-link", t.path("pipe"));
    t.link("proc", "/proc");
    Harness h;
    h.options.followSymlinks = true;
    const Outcome run = h.run({t.authorized(), {Uuid(), Uuid(), FileURL("/proc/self"), "proc"}});
    EXPECT_EQ(run.result.stats.enumeratedCount, 2);
    EXPECT_TRUE(run.result.stats.skippedByReason.empty());
    EXPECT_TRUE(run.result.stats.errors.empty());
}

TEST(FileEnumerator, AFileIsOneCandidateHoweverItIsReached) {
    Tree t;
    t.file("a", "same");
    // "a" and "a-hardlink" share one inode, so the enumeration should see a single file.
    ASSERT_EQ(::link(t.path("a").c_str(), t.path("a-hardlink").c_str()), 0);
    t.file("sub/c", "diff");
    Harness h;
    // The other name keeps the data: the record says so.
    const auto expectLinkCount = [&](const FileRecord& r) {
        // The kept record is the one at "a". Its link count of 2 tells that another name still
        // holds the same data.
        EXPECT_EQ(r.linkCount, std::optional<std::uint64_t>(r.url.path() == t.path("a") ? 2 : 1)) << r.url.path();
    };
    // Hard links, and a folder inside an earlier root (or before it).
    for (const auto& roots : {std::vector<AuthorizedRoot>{t.authorized()},
                              std::vector<AuthorizedRoot>{t.authorized(), t.authorized("sub")},
                              std::vector<AuthorizedRoot>{t.authorized("sub"), t.authorized()}}) {
        const Outcome run = h.run(roots);
        EXPECT_EQ(run.result.stats.enumeratedCount, 2);
        std::set<std::string> paths;
        for (const FileRecord& r : run.result.files) {
            paths.insert(r.url.path());
            expectLinkCount(r);
        }
        EXPECT_EQ(paths, (std::set<std::string>{t.path("a"), t.path("sub/c")}));
    }
    // The spool, and the pipeline's compact list read from it, keep the counts.
    {
        Harness spooling;
        Tree spoolBase;
        spooling.spoolInto(spoolBase.path("spool"));
        const Outcome run = spooling.run({t.authorized()});
        ASSERT_TRUE(run.result.candidateSpoolURL);
        std::string error;
        const auto files = loadCandidateSpoolFiles(*run.result.candidateSpoolURL, &error);
        // The spool is deleted before the assertions, so an early return from an ASSERT cannot
        // leave it behind.
        FileEnumerator::deleteCandidateSpool(run.result.candidateSpoolURL);
        ASSERT_TRUE(files) << error;
        EXPECT_TRUE(dynamic_cast<const CompactFiles*>(files.get()));
        ASSERT_EQ(files->count(), 2u);
        for (std::size_t i = 0; i < files->count(); ++i) expectLinkCount(files->take(i));
    }
    // A hard-linked pair alone is one file of a unique size.
    Tree pair;
    pair.file("x", "1");
    ASSERT_EQ(::link(pair.path("x").c_str(), pair.path("y").c_str()), 0);
    EXPECT_EQ(h.run({pair.authorized()}).result.candidateCount, 0);
}

TEST(FileEnumerator, FollowedLinksStayInsideTheRoot) {
    Tree outside;
    outside.file("secret", "same");
    Tree t;
    t.file("a", "same");
    t.file("real/b", "same");
    t.link("to-a", t.path("a"));
    t.link("to-outside", outside.path("secret"));
    t.link("to-folder", t.path("real"));
    const std::string linkedRoot = outside.path("linked-root");
    // The root is given through a link that lives outside the tree and points at it.
    fs::create_directory_symlink(t.root, linkedRoot);

    Harness h;
    h.options.followSymlinks = true;
    const Outcome run = h.run({{Uuid(), Uuid(), FileURL(linkedRoot), "Linked"}});
    // Only the link to "secret" outside the tree is counted. The link to a folder inside is not
    // entered and not counted.
    EXPECT_EQ(counts(run.result.stats), (std::map<std::string, std::int64_t>{{"outsideAuthorizedScope", 1}}));
    // "to-a" is "a" again; "to-folder" is not entered.
    EXPECT_EQ(relativePaths(run.result.files), (std::vector<std::string>{"a", "real/b"}));
    // The record keeps the root as it was spelled, through the link, and not the resolved folder.
    EXPECT_EQ(run.result.files[0].url, FileURL(linkedRoot + "/a"));
}

TEST(FileEnumerator, CloudFilesFollowTheirHandling) {
    Tree t;
    // 21 cloud files and one local file, all of size 1.
    for (int i = 0; i < 20; ++i) t.file(numbered("cloud-", 100 + i), "c");
    t.file("cloud-refused", "c");
    t.file("local", "c");
    Harness h;
    auto cloud = std::make_shared<FakeCloud>();
    h.env.cloud = cloud;

    // Both ask and skip leave the 21 cloud files out. The list of their URLs stops at 16, and the
    // single local file has no partner. No download is requested.
    for (CloudFilesHandling handling : {CloudFilesHandling::ask, CloudFilesHandling::skip}) {
        h.options.cloudFilesHandling = handling;
        const Outcome run = h.run({t.authorized()});
        EXPECT_EQ(run.result.undownloadedCloudFileCount, 21);
        ASSERT_EQ(run.result.undownloadedCloudFiles.size(), 16u);
        EXPECT_EQ(run.result.undownloadedCloudFiles[0], FileURL(t.path("cloud-100")));
        EXPECT_EQ(counts(run.result.stats), (std::map<std::string, std::int64_t>{{"cloudNotDownloaded", 21}}));
        EXPECT_EQ(run.result.candidateCount, 0);
    }
    EXPECT_EQ(cloud->requests, 0);

    // Downloading: the request is made in both passes; accepted files go on.
    h.options.cloudFilesHandling = CloudFilesHandling::autoDownload;
    const Outcome run = h.run({t.authorized()});
    // There are 21 requests in each pass, 42 in all.
    EXPECT_EQ(cloud->requests, 42);
    EXPECT_EQ(run.result.undownloadedCloudFileCount, 0);
    // The 20 accepted downloads plus the local file make the 21 candidates. The refused file is
    // counted as not downloaded and is stored as an unreadable error carrying the provider's
    // message.
    EXPECT_EQ(run.result.candidateCount, 21);
    EXPECT_EQ(counts(run.result.stats), (std::map<std::string, std::int64_t>{{"cloudNotDownloaded", 1}}));
    ASSERT_EQ(run.result.stats.errors.size(), 1u);
    EXPECT_EQ(run.result.stats.errors[0].message, "Could not start cloud download: quota exceeded");
    EXPECT_EQ(run.result.stats.errors[0].url, FileURL(t.path("cloud-refused")));
    EXPECT_EQ(run.result.stats.errors[0].reason, SkipReason::unreadable);
}

TEST(FileEnumerator, SpoolHoldsTheCandidatesWhenItCan) {
    Tree t;
    // 30 files of 10 bytes each, so every file is a candidate.
    for (int i = 0; i < 30; ++i) t.file(numbered("f", 10 + i), "0123456789");
    Harness h;
    const Outcome memory = h.run({t.authorized()});

    h.storage = CandidateStorageMode::spoolFile;
    const Outcome spooled = h.run({t.authorized()});
    EXPECT_TRUE(spooled.result.files.empty());
    EXPECT_EQ(spooled.result.candidateCount, 30);
    ASSERT_TRUE(spooled.result.candidateSpoolURL);
    const auto read = FileEnumerator::loadCandidateSpool(*spooled.result.candidateSpoolURL);
    ASSERT_TRUE(read);
    // The spool holds the same candidates, in the same order, as a memory run.
    EXPECT_EQ(relativePaths(*read), relativePaths(memory.result.files));
    FileEnumerator::deleteCandidateSpool(spooled.result.candidateSpoolURL);

    // A link planted in place of the spool folder: candidates stay in memory.
    Tree elsewhere;
    h.env.spoolFolder = t.path("planted");
    // The spool folder path is a link to another tree.
    t.link("planted", elsewhere.root);
    const Outcome refused = h.run({t.authorized()});
    EXPECT_FALSE(refused.result.candidateSpoolURL);
    EXPECT_EQ(refused.result.files.size(), 30u);
    ASSERT_EQ(refused.result.stats.errors.size(), 1u);
    // Only a creation error with no URL is recorded. The candidates go to memory, and nothing is
    // written into the linked tree.
    EXPECT_EQ(refused.result.stats.errors[0].message.rfind("Could not create candidate spool file: ", 0), 0u);
    EXPECT_FALSE(refused.result.stats.errors[0].url);
    EXPECT_TRUE(refused.result.stats.skippedByReason.empty());
    EXPECT_TRUE(fs::is_empty(elsewhere.root));
}

TEST(FileEnumerator, AFailedSpoolWriteLosesNoCandidate) {
    Tree t;
    for (int i = 0; i < 30; ++i) t.file(numbered("f", 10 + i), "0123456789");
    Harness h;
    Tree spoolBase;
    h.spoolInto(spoolBase.path("spool"));
    // Files of this process may not grow beyond 4 KiB: a spool write fails
    // part way through a record.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Outcome run = h.run({t.authorized()});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(run.result.candidateSpoolURL);
    EXPECT_EQ(run.result.candidateCount, 30);
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i) expected.push_back(numbered("f", 10 + i));
    EXPECT_EQ(relativePaths(run.result.files), expected);
    ASSERT_EQ(run.result.stats.errors.size(), 1u);
    EXPECT_EQ(run.result.stats.errors[0].message.rfind("Candidate spool write failed; falling back to memory: ", 0), 0u)
        << run.result.stats.errors[0].message;
    // The spool folder itself remains and is empty.
    EXPECT_TRUE(fs::is_empty(spoolBase.path("spool")));  // the abandoned file is removed
}

// Lines go to the spool in batches: a batch that fails part way through the
// walk, or the last one, loses no candidate either, and the spool holds the
// same records as memory would (ids apart).
TEST(FileEnumerator, SpoolBatchesLoseNoCandidateAndMatchMemory) {
    Tree t;
    const int files = 600;  // some 150 KB of lines: two batches and a rest
    std::vector<std::string> expected;
    for (int i = 0; i < files; ++i) {
        t.file(numbered("f", 1000 + i) + ".dat", "0123456789");
        expected.push_back(numbered("f", 1000 + i) + ".dat");
    }
    Harness h;
    const Outcome memory = h.run({t.authorized()});
    // Clears the record id and the source id, which are new in each run, so spool and memory
    // records can be compared field by field.
    auto withoutIds = [](std::vector<FileRecord> records) {  // a record's and its source's, new in each run
        for (FileRecord& r : records) r.id = r.sourceID = Uuid();
        return records;
    };

    Tree spoolBase;
    h.spoolInto(spoolBase.path("spool"));
    const Outcome spooled = h.run({t.authorized()});
    ASSERT_TRUE(spooled.result.candidateSpoolURL);
    const auto read = FileEnumerator::loadCandidateSpool(*spooled.result.candidateSpoolURL);
    FileEnumerator::deleteCandidateSpool(spooled.result.candidateSpoolURL);
    ASSERT_TRUE(read);
    EXPECT_EQ(withoutIds(*read), withoutIds(memory.result.files));

    // With 4096 bytes the first batch fails. With one batch plus 4096 bytes the first batch is
    // written and a later one fails, so the records already written must come back into memory as
    // well.
    for (const rlim_t limit : {rlim_t{4096}, rlim_t{CandidateSpoolWriter::kBatchBytes + 4096}}) {
        struct rlimit saved;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const Outcome run = h.run({t.authorized()});
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(run.result.candidateSpoolURL) << limit;
        EXPECT_EQ(run.result.candidateCount, files) << limit;
        EXPECT_EQ(relativePaths(run.result.files), expected) << limit;
        EXPECT_EQ(withoutIds(run.result.files), withoutIds(memory.result.files)) << limit;
        ASSERT_EQ(run.result.stats.errors.size(), 1u) << limit;
        EXPECT_TRUE(fs::is_empty(spoolBase.path("spool"))) << limit;
    }
}

TEST(FileEnumerator, NonUtf8NamesComeBackExactlyFromTheSpool) {
    Tree t;
    // The byte 0xE9 stands alone, so this name is not valid UTF-8. It sorts before "y.bin".
    const std::string odd = "caf\xe9";
    t.file(odd + "/x.bin", "ab");
    t.file("y.bin", "ab");
    Harness h;
    h.storage = CandidateStorageMode::spoolFile;
    const Outcome run = h.run({t.authorized()});
    ASSERT_TRUE(run.result.candidateSpoolURL);
    const auto read = FileEnumerator::loadCandidateSpool(*run.result.candidateSpoolURL);
    FileEnumerator::deleteCandidateSpool(run.result.candidateSpoolURL);
    ASSERT_TRUE(read);
    EXPECT_EQ(relativePaths(*read), (std::vector<std::string>{odd + "/x.bin", "y.bin"}));
    EXPECT_EQ((*read)[0].url.path(), t.path(odd + "/x.bin"));
}

TEST(FileEnumerator, AFileOnAPseudoFileSystemIsNeverACandidate) {
    // The walk meets "a" on a device the mount table calls proc, as a /proc
    // file bind-mounted into the tree would be.
    Tree t;
    for (const char* name : {"a", "b", "c"}) t.file(name, "12345");
    // Matches "0:4242", the device that the mount table line below lists as proc.
    const std::uint64_t procDevice = makedev(0, 4242);
    Harness h;
    h.env.mountTable = [] { return MountTable::parse("22 1 0:4242 / /proc rw - proc proc rw\n"); };
    h.env.walk = [&](const MountTable& table, const std::string& root, const WalkCallbacks& callbacks) {
        WalkCallbacks disguising = callbacks;
        disguising.onEntry = [&](const WalkEntry& entry) {
            // Entries other than "a" pass through unchanged.
            if (entry.name != "a") return callbacks.onEntry(entry);
            struct stat st = entry.st;
            st.st_dev = static_cast<dev_t>(procDevice);
            return callbacks.onEntry(WalkEntry{entry.path, entry.name, entry.relativePath, entry.depth, st});
        };
        return DirectoryWalker(table).walk(root, disguising);
    };
    const Outcome run = h.run({t.authorized()});
    // "a" is dropped without being counted or skipped, and "b" and "c" still pair at size 5.
    EXPECT_EQ(relativePaths(run.result.files), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(run.result.stats.enumeratedCount, 2);
}

TEST(FileEnumerator, ABindMountedProcFileIsNeverACandidate) {
    Tree t;
    t.file("a", "");  // the mount point, an empty file like /proc/version's size
    t.file("b", "");
    // In a child with a mount namespace of its own, so nothing leaks out.
    const std::string answer = testing::inChildProcess([&] {
        // A private mount namespace, made recursively private, keeps the bind mount from reaching
        // the rest of the system. If any of the steps fails, the test is skipped.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("/proc/version", t.path("a").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("skip");
        Harness h;
        std::string found;
        // The child returns the candidate paths as a single string, because only that string comes
        // back to the parent.
        for (const auto& path : relativePaths(h.run({t.authorized()}).result.files)) found += path + " ";
        return found;
    });
    if (answer == "skip") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(answer, "");  // "b" alone has no partner of its size
}

TEST(FileEnumerator, AFollowedLinkIsRecordedAsTheFileItResolvesTo) {
    // The links sort before their targets, so they are met first.
    Tree t;
    t.file("z/one.txt", "same bytes");
    t.file("z/two.txt", "same bytes");
    t.link("a-link", t.path("z/one.txt"));
    t.link("b-link", t.path("z/two.txt"));
    Harness h;
    h.options.followSymlinks = true;
    const Outcome run = h.run({t.authorized()});
    // The records carry the targets' relative paths and URLs, and the type hint "txt" comes from
    // the target.
    EXPECT_EQ(relativePaths(run.result.files), (std::vector<std::string>{"z/one.txt", "z/two.txt"}));
    ASSERT_EQ(run.result.files.size(), 2u);
    EXPECT_EQ(run.result.files[0].url, FileURL(t.path("z/one.txt")));
    EXPECT_EQ(run.result.files[0].fileTypeHint, "txt");

    // The two records with the same bytes form one duplicate group, in the order "one" then "two".
    const PipelineResult result = DuplicatePipeline().run(run.result.files, ScanOptions{});
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(result.groups[0].files[0].url, FileURL(t.path("z/one.txt")));
    EXPECT_EQ(result.groups[0].files[1].url, FileURL(t.path("z/two.txt")));
    EXPECT_TRUE(result.stats.errors.empty());
}

}  // namespace
}  // namespace dorvane
