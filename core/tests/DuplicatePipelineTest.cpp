/*
 * Tests DuplicatePipeline end to end on real files in a ScratchFolder, mostly through a
 * RecordingHasher that counts each file's partial, full, status and content-class calls and can
 * inject hooks and failures. A run buckets records by size, partial-hashes candidates, full-hashes
 * those still matching, byte-compares each full-hash group and finishes, reporting (phase,
 * completed, total) on the way. runPipeline records those reports, checks their thread and lets a
 * case stop through a stop_source.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <stop_token>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "DuplicatePipeline.h"
#include "JsonText.h"
#include "PipelineFixtures.h"

using namespace dorvane;
using namespace dorvane::testing;
using Phase = PipelineProgress::Phase;

namespace {

// The reports of a stage: (phase, 0, total) then one per file.
std::vector<Report> stageReports(Phase phase, std::int64_t files) {
    // A stage of n files reports (phase, 0, n) through (phase, n, n), so n = 2 gives three
    // reports. With n = 0 the total is raised to 1, giving the single report (phase, 0, 1).
    std::vector<Report> reports;
    for (std::int64_t i = 0; i <= files; ++i) reports.push_back({phase, i, std::max<std::int64_t>(files, 1)});
    return reports;
}

// Joins the report lists end to end, in the order given.
std::vector<Report> concat(std::initializer_list<std::vector<Report>> parts) {
    std::vector<Report> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Small samples, so that short fixtures have distinct ends and middles.
ScanOptions smallSamples(std::int64_t partialHashBytes = 4) {
    ScanOptions options;
    options.partialHashBytes = partialHashBytes;
    return options;
}

struct RunOutcome {
    PipelineResult result;
    std::vector<Report> reports;
};

// Runs on the test's thread; `onReport` may stop the run through `stop`.
RunOutcome runPipeline(const DuplicatePipeline& pipeline, std::vector<FileRecord> records, const ScanOptions& options,
                std::stop_source stop = {}, std::function<void(const PipelineProgress&)> onReport = {},
                DuplicatePipeline::ShouldPause shouldPause = {}) {
    // The thread id is taken here, and each report must arrive on it. A report is recorded before
    // the case's own callback runs, so a stop asked from that callback still leaves the report in
    // the list.
    RunOutcome run;
    const auto thread = std::this_thread::get_id();
    run.result = pipeline.run(std::move(records), options, stop.get_token(), std::move(shouldPause),
                              [&](const PipelineProgress& p) {
                                  EXPECT_EQ(std::this_thread::get_id(), thread);
                                  run.reports.push_back({p.phase, p.completed, p.total});
                                  if (onReport) onReport(p);
                              });
    return run;
}

// One list of paths per group, in the order the result holds them.
std::vector<std::vector<std::string>> groupPaths(const PipelineResult& result) {
    std::vector<std::vector<std::string>> groups;
    for (const auto& group : result.groups) {
        groups.emplace_back();
        for (const auto& file : group.files) groups.back().push_back(file.url.path());
    }
    return groups;
}

// The pipeline shares this hasher, so a test can read every call it made. Tests needing other
// hooks build a pipeline of their own.
class PipelineTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::shared_ptr<RecordingHasher> hasher = std::make_shared<RecordingHasher>();
    DuplicatePipeline pipeline{hasher};
};

}  // namespace

TEST_F(PipelineTest, ReportSequencesOfSmallRuns) {
    // a and a2 are equal, b differs only in its middle, c differs in its first sample, and unique
    // has a size of its own.
    const std::string a = folder.write("a", "AAAA", "middle", "ZZZZ");
    const std::string a2 = folder.write("a2", "AAAA", "middle", "ZZZZ");
    const std::string b = folder.write("b", "AAAA", "MIDDLE", "ZZZZ");  // same samples, other middle
    const std::string c = folder.write("c", "CCCC", "middle", "ZZZZ");  // other first sample
    const std::string unique = folder.write("unique", "1");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<Report> reports;
        std::vector<std::vector<std::string>> groups;
    };
    // Each case here begins with (sizeBucketing, 0, 1) and ends with (finished, 1, 1).
    const std::vector<Report> start = {{Phase::sizeBucketing, 0, 1}}, finish = {{Phase::finished, 1, 1}};
    // With no candidates, the hashing stages are not reported at all. Once candidates exist, each
    // stage reports, even fullHashing with no file left, as (fullHashing, 0, 1), and byteComparing
    // reports its start.
    const Case cases[] = {
        {"empty", {}, concat({start, finish}), {}},
        {"all sizes differ", {unique, a}, concat({start, finish}), {}},
        {"samples differ",
         {a, c},
         concat({start, stageReports(Phase::partialHashing, 2), stageReports(Phase::fullHashing, 0),
                 {{Phase::byteComparing, 0, 1}}, finish}),
         {}},
        {"two full groups, one compared",
         {a, b, a2},
         concat({start, stageReports(Phase::partialHashing, 3), stageReports(Phase::fullHashing, 3),
                 {{Phase::byteComparing, 0, 2}, {Phase::byteComparing, 1, 2}}, finish}),
         {{a, a2}}},
    };
    for (const Case& c : cases) {
        std::vector<FileRecord> records;
        for (const auto& path : c.files) records.push_back(recordFor(path));
        // Each report carries the statistics of its moment.
        const RunOutcome run = runPipeline(pipeline, records, smallSamples(), {}, [&](const PipelineProgress& p) {
            if (p.phase == Phase::partialHashing) {
                EXPECT_EQ(p.stats.partialHashedCount, p.completed);
            } else if (p.phase == Phase::fullHashing) {
                EXPECT_EQ(p.stats.fullHashedCount, p.completed);
            }
        });
        EXPECT_EQ(run.reports, c.reports) << c.name;
        EXPECT_EQ(groupPaths(run.result), c.groups) << c.name;
        const ScanStats& stats = run.result.stats;
        EXPECT_EQ(stats.enumeratedCount, static_cast<std::int64_t>(c.files.size())) << c.name;
        EXPECT_EQ(stats.duplicateGroupCount, static_cast<std::int64_t>(c.groups.size())) << c.name;
        ASSERT_TRUE(stats.endedAt) << c.name;
        EXPECT_GE(*stats.endedAt, stats.startedAt);
        EXPECT_TRUE(stats.errors.empty() && stats.skippedByReason.empty()) << c.name;
    }
    // Alone in its size, unique is never opened.
    EXPECT_EQ(hasher->calls(unique).opens(), 0);
}

TEST_F(PipelineTest, ReadsOnlyWhatEachStageLeavesUndecided) {
    // unique has its own size, and s1 and s2 differ in their first samples. small1 and small2 are
    // 4 bytes, within one sample, while big1 and big2 are equal 19-byte files.
    const std::string unique = folder.write("unique", "a file of its own size");
    const std::string s1 = folder.write("s1", "1111", "same middle", "ZZZZ");
    const std::string s2 = folder.write("s2", "2222", "same middle", "ZZZZ");
    const std::string small1 = folder.write("small1", "tiny"), small2 = folder.write("small2", "tiny");
    const std::string big1 = folder.write("big1", "AAAA", "long middle", "ZZZZ");
    const std::string big2 = folder.write("big2", "AAAA", "long middle", "ZZZZ");
    std::vector<FileRecord> records;
    for (const auto& path : {unique, s1, s2, small1, small2, big1, big2}) records.push_back(recordFor(path));
    const RunOutcome run = runPipeline(pipeline, records, smallSamples());
    EXPECT_EQ(groupPaths(run.result), (std::vector<std::vector<std::string>>{{big1, big2}, {small1, small2}}));

    // Neither opened nor checked for status: a lone size decides it.
    EXPECT_EQ(hasher->calls(unique).opens() + hasher->calls(unique).status, 0);
    for (const auto& path : {s1, s2}) {  // samples differ: opened once
        EXPECT_EQ(hasher->calls(path).partial, 1);
        EXPECT_EQ(hasher->calls(path).opens(), 1);
    }
    // A 4-byte file is read whole by the partial hash, so it gets no full hash but still one
    // status check and one content-class call.
    for (const auto& path : {small1, small2}) {  // read whole by the partial hash
        EXPECT_EQ(hasher->calls(path).partial, 1);
        EXPECT_EQ(hasher->calls(path).full, 0);
        EXPECT_EQ(hasher->calls(path).status, 1);
        EXPECT_EQ(hasher->calls(path).classes, 1);
    }
    for (const auto& path : {big1, big2}) {
        EXPECT_EQ(hasher->calls(path).partial, 1);
        EXPECT_EQ(hasher->calls(path).full, 1);
        EXPECT_EQ(hasher->calls(path).status, 1);
        EXPECT_EQ(hasher->calls(path).classes, 1);
    }
    const ScanStats& stats = run.result.stats;
    EXPECT_EQ(stats.enumeratedCount, 7);
    // All but unique are candidates. The two small files count as full-hashed though only their
    // partial hash read them.
    EXPECT_EQ(stats.candidateCount, 6);
    EXPECT_EQ(stats.partialHashedCount, 6);
    EXPECT_EQ(stats.fullHashedCount, 4);
    // Two groups were compared: the big pair and the small pair.
    EXPECT_EQ(stats.comparedCount, 2);
    // Partial: min(2 × 4, size) per file; full: every byte read (or covered).
    EXPECT_EQ(stats.bytesHashed, 4 * 8 + 2 * 4 + 2 * 4 + 2 * 19);
}

TEST_F(PipelineTest, SizesAroundOneAndTwoSamplesGroupOnlyIdenticalFiles) {
    std::vector<FileRecord> records;
    std::vector<std::vector<std::string>> expected;
    // Sizes straddle one and two 8-byte samples. Each size gets two equal files, one with its last
    // byte changed and, above 2 bytes, one with its middle changed, so only the equal pair may
    // group.
    for (std::size_t size : {1, 7, 8, 9, 15, 16, 17, 40}) {
        std::string content(size, 'x');
        // Letters cycle from a to z, so samples at different offsets differ.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
        std::string lastByte = content, middle = content;
        lastByte.back() ^= 1;
        middle[size / 2] ^= 2;
        const std::string tag = std::to_string(size);
        const std::string one = folder.write("one" + tag, content), two = folder.write("two" + tag, content);
        records.push_back(recordFor(one));
        records.push_back(recordFor(folder.write("last" + tag, lastByte)));
        // At size 1 the middle byte is the last byte, which "last" already changes.
        if (size > 2) records.push_back(recordFor(folder.write("middle" + tag, middle)));
        records.push_back(recordFor(two));
        expected.push_back({one, two});
    }
    const RunOutcome run = runPipeline(pipeline, records, smallSamples(8));
    // Largest first: each group reclaims one file's size.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(groupPaths(run.result), expected);
    for (const auto& group : run.result.groups)
        for (const auto& file : group.files) {
            EXPECT_EQ(file.fullHash, group.fullHash);
            std::ifstream in(file.url.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Each group's digest must be the sha of the bytes on disk, read back here.
            EXPECT_EQ(group.fullHash, toBytes(sha(bytes)));
        }
}

TEST_F(PipelineTest, GroupsKeepRecordsAndSortByReclaimableBytesStably) {
    std::vector<FileRecord> records;
    auto add = [&](const std::string& name, const std::string& content) {
        records.push_back(recordFor(folder.write(name, content), "volume"));
        records.back().fileTypeHint = "txt";
    };
    // Reclaimable bytes: the e pair 0, the p and q pairs 15 each, and the t triple 2 × 10 = 20.
    for (const char* name : {"e1", "e2"}) add(name, "");                           // reclaims 0
    for (const char* name : {"p1", "p2"}) add(name, "fifteen bytes!!");            // 15
    for (const char* name : {"t1", "t2", "t3"}) add(name, "ten bytes!");           // 20
    for (const char* name : {"q1", "q2"}) add(name, "fifteen bytes??");            // 15, after p
    const std::vector<FileRecord> input = records;
    const RunOutcome run = runPipeline(pipeline, records, smallSamples());
    std::vector<std::vector<std::string>> expected = {
        {folder.path("t1"), folder.path("t2"), folder.path("t3")},
        {folder.path("p1"), folder.path("p2")},
        {folder.path("q1"), folder.path("q2")},
        {folder.path("e1"), folder.path("e2")},
    };
    // t comes first (20), then p and q tied at 15 in input order, then e at 0.
    EXPECT_EQ(groupPaths(run.result), expected);
    // Every field comes through as it came in, with fullHash set.
    FileRecord first = input[4];
    first.fullHash = toBytes(sha("ten bytes!"));
    EXPECT_EQ(run.result.groups[0].files[0], first);
    // Empty files still form a group, with the digest of no bytes.
    EXPECT_EQ(run.result.groups[3].fullHash, toBytes(sha("")));
}

TEST_F(PipelineTest, OneFileOneIdentity) {
    // "hard link" shares the inode of original, which is also listed twice.
    const std::string original = folder.write("original", "same bytes");
    const std::string link = folder.path("hard link");
    ASSERT_EQ(::link(original.c_str(), link.c_str()), 0);
    const std::string copy = folder.write("copy", "same bytes");
    // A hard link and a file listed twice are one file, not duplicates.
    const RunOutcome alone = runPipeline(pipeline, {recordFor(original), recordFor(link), recordFor(original)}, smallSamples());
    EXPECT_TRUE(alone.result.groups.empty());
    EXPECT_EQ(alone.result.stats.enumeratedCount, 3);
    // Three records are enumerated, but as one file none is a candidate.
    EXPECT_EQ(alone.result.stats.candidateCount, 0);
    const RunOutcome withCopy = runPipeline(pipeline, {recordFor(original), recordFor(link), recordFor(copy)}, smallSamples());
    // With a real copy, original and copy group; the link is dropped as the same file as original.
    EXPECT_EQ(groupPaths(withCopy.result), (std::vector<std::vector<std::string>>{{original, copy}}));
}

TEST_F(PipelineTest, AFileChangedWhileHashingIsLeftOutAndItsBytesCount) {
    // Large (sample 4, 30 bytes): the change comes after its full hash.
    // Small (4 bytes, all in its first sample): after the partial hash, which
    // already gave its full digest.
    struct Case {
        const char* name;
        std::string content;
        std::function<void(RecordingHasher&, const std::string&)> changeAfterHashing;
        std::int64_t bytes;
    };
    // Full read: 2 × 8 partial + 2 × 30 full = 76 bytes. Covered by samples: 2 × 4 partial + 2 × 4
    // covered = 16.
    const Case cases[] = {
        {"full read", std::string(30, 'L'),
         [](RecordingHasher& h, const std::string& path) {
             // A new modification time after the hash makes the file fail the change test, leaving
             // its twin alone and no group.
             h.afterFull = [path](const FileURL& url) {
                 if (url.path() == path) setModificationTime(path, 1000000000);
             };
         },
         2 * 8 + 2 * 30},
        {"covered by samples", "tiny",
         [](RecordingHasher& h, const std::string& path) {
             h.afterPartial = [path](const FileURL& url) {
                 if (url.path() == path) setModificationTime(path, 1000000000);
             };
         },
         2 * 4 + 2 * 4},
    };
    for (const Case& c : cases) {
        // A hasher per case, so one case's hook does not reach the next.
        auto changing = std::make_shared<RecordingHasher>();
        const std::string stays = folder.write(std::string("stays ") + c.name, c.content);
        const std::string changes = folder.write(std::string("changes ") + c.name, c.content);
        c.changeAfterHashing(*changing, changes);
        const RunOutcome run = runPipeline(DuplicatePipeline(changing), {recordFor(stays), recordFor(changes)}, smallSamples());
        const ScanStats& stats = run.result.stats;
        EXPECT_TRUE(run.result.groups.empty()) << c.name;
        // Both files still count as full-hashed and their bytes as hashed; only the changed one is
        // skipped.
        EXPECT_EQ(stats.fullHashedCount, 2) << c.name;
        EXPECT_EQ(stats.bytesHashed, c.bytes) << c.name;
        EXPECT_EQ(stats.skippedByReason[SkipReason::fileChangedDuringScan], 1) << c.name;
        ASSERT_EQ(stats.errors.size(), 1u) << c.name;
        EXPECT_EQ(stats.errors[0].message, "File changed while hashing.");
        EXPECT_EQ(stats.errors[0].url, FileURL(changes));
        EXPECT_EQ(stats.errors[0].reason, SkipReason::fileChangedDuringScan);
    }
}

TEST_F(PipelineTest, RecordsReadBackFromTheCandidateSpoolPassTheChangeTest) {
    // Nanosecond dates must come back bit for bit, or every file would count
    // as changed: one pair read whole by its samples, one by a full hash.
    std::vector<FileRecord> records;
    for (const char* name : {"s1", "s2", "l1", "l2"}) {
        const std::string path = folder.write(name, name[0] == 's' ? "tiny" : "AAAA middle ZZZZ");
        // Access and modification times differ in their nanoseconds, so a swap or any rounding
        // would also show.
        const struct timespec times[2] = {{1765000000, 123456789}, {1765000000, 987654321}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        // Each record goes through compact JSON text and back before the run, as a spooled
        // candidate would.
        auto spooled = fileRecordFromJson(nlohmann::json::parse(dumpCompact(toJson(recordFor(path)))));
        ASSERT_TRUE(spooled);
        records.push_back(*spooled);
    }
    const RunOutcome run = runPipeline(pipeline, records, smallSamples());
    EXPECT_EQ(groupPaths(run.result), (std::vector<std::vector<std::string>>{
                                          {folder.path("l1"), folder.path("l2")}, {folder.path("s1"), folder.path("s2")}}));
    EXPECT_TRUE(run.result.stats.errors.empty());
}

TEST_F(PipelineTest, UnreadableFilesBecomeErrorsAndTheRunGoesOn) {
    const std::string good1 = folder.write("good1", "content"), good2 = folder.write("good2", "content");
    const std::string fifoPath = folder.path("fifo");
    ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);
    FileRecord fifo = recordFor(fifoPath);
    fifo.size = 7;  // as if a FIFO had taken a file's place after the walk
    FileRecord refused = recordFor(folder.write("refused", "content"));
    FileRecord vanished = recordFor(folder.write("vanished", "content"));
    ::unlink(vanished.url.path().c_str());  // last, so no later file reuses its inode
    // Only refused fails, with EACCES at open, injected before its partial read.
    hasher->partialFailure = [&](const FileURL& url) -> std::optional<FileHasherError> {
        if (url == refused.url) return FileHasherError::fromErrno(FileHasherError::Operation::open, EACCES);
        return std::nullopt;
    };
    // The three bad records sit between the good pair, so the run must carry on past each to group
    // them.
    const RunOutcome run = runPipeline(pipeline, {recordFor(good1), vanished, fifo, refused, recordFor(good2)}, smallSamples());
    EXPECT_EQ(groupPaths(run.result), (std::vector<std::vector<std::string>>{{good1, good2}}));
    const ScanStats& stats = run.result.stats;
    // All five count as partial-hashed, including the three that failed.
    EXPECT_EQ(stats.partialHashedCount, 5);
    EXPECT_EQ(stats.skippedByReason[SkipReason::unreadable], 3);
    std::map<std::string, std::string> messages;
    for (const auto& error : stats.errors) {
        EXPECT_EQ(error.reason, SkipReason::unreadable);
        messages[error.url->path()] = error.message;
    }
    EXPECT_EQ(messages, (std::map<std::string, std::string>{
                            {vanished.url.path(), "Could not open the file: No such file or directory"},
                            {fifoPath, "Not a regular file."},
                            {refused.url.path(), "Could not open the file: Permission denied"},
                        }));
}

TEST_F(PipelineTest, ErrorsBeyondAThousandAreCountedNotStored) {
    std::vector<FileRecord> records;
    // 1500 records point at files never written, each failing at open; with the duplicate pair,
    // that is 1502 records.
    for (int i = 0; i < 1500; ++i) {
        FileRecord record;
        record.url = FileURL(folder.path(numbered("missing/", i)));
        record.size = 10;
        records.push_back(record);
    }
    const std::string dup1 = folder.write("dup1", "duplicate"), dup2 = folder.write("dup2", "duplicate");
    records.push_back(recordFor(dup1));
    records.push_back(recordFor(dup2));
    // Makes the byte comparison of the one surviving group fail.
    hasher->failContentClasses = true;
    const RunOutcome run = runPipeline(pipeline, records, smallSamples());
    const ScanStats& stats = run.result.stats;
    EXPECT_EQ(stats.skippedByReason[SkipReason::unreadable], 1500);
    // Errors past 1000 are counted under unreadable but not stored.
    EXPECT_EQ(stats.errors.size(), 1000u);
    // The failed confirmation drops its group, stores nothing and counts nothing.
    EXPECT_TRUE(run.result.groups.empty());
    EXPECT_EQ(stats.comparedCount, 1);
    EXPECT_EQ(run.reports.back(), (Report{Phase::finished, 1, 1}));
}

TEST_F(PipelineTest, AFailedConfirmationDropsItsGroupWithAnError) {
    const std::string a = folder.write("a", "duplicate"), b = folder.write("b", "duplicate");
    // Two pairs of different sizes, each of which will fail confirmation.
    const std::string c = folder.write("c", "other size!"), d = folder.write("d", "other size!");
    hasher->failContentClasses = true;
    const RunOutcome run = runPipeline(pipeline, {recordFor(a), recordFor(b), recordFor(c), recordFor(d)}, smallSamples());
    const ScanStats& stats = run.result.stats;
    EXPECT_TRUE(run.result.groups.empty());
    EXPECT_TRUE(stats.skippedByReason.empty());
    EXPECT_EQ(stats.comparedCount, 2);
    ASSERT_EQ(stats.errors.size(), 2u);
    // The message names the group by the first 8 hex digits of its digest and carries no file URL.
    EXPECT_EQ(stats.errors[0].message, "Byte comparison failed for hash group " + hexString(toBytes(sha("duplicate"))).substr(0, 8) + ".");
    EXPECT_FALSE(stats.errors[0].url);
    EXPECT_EQ(stats.errors[0].reason, SkipReason::unreadable);
}

TEST_F(PipelineTest, StopsAtEachPointWithItsCancelledCount) {
    // Two groups of two (sizes 5 and 9) and one file (size 9) whose middle differs.
    const std::vector<std::string> paths = {
        folder.write("a1", "AAAA", "m", "ZZZZ"), folder.write("a2", "AAAA", "m", "ZZZZ"),
        folder.write("a3", "AAAA", "M", "ZZZZ"), folder.write("b1", "small"), folder.write("b2", "small"),
    };
    std::vector<FileRecord> records;
    // a1, a2 and a3 are 9 bytes, with a3's middle different; b1 and b2 are 5 bytes.
    for (const auto& path : paths) records.push_back(recordFor(path));
    struct Case {
        const char* name;
        Report stopAt;              // the report whose callback asks to stop
        std::int64_t cancelled;     // added under `cancelled`
        std::size_t groups;         // groups returned
        Report last;                // the last report made
    };
    // A stop at the first report leaves one more report, the partial stage's start, and cancels
    // all 5. A stop after the partial or full stage also cancels all 5, with that stage's final
    // report last. A stop after the first compared group keeps that group, cancels 1 and still
    // reports finished.
    const Case cases[] = {
        {"before any file is started", {Phase::sizeBucketing, 0, 1}, 5, 0, {Phase::partialHashing, 0, 5}},
        {"after the partial stage", {Phase::partialHashing, 5, 5}, 5, 0, {Phase::partialHashing, 5, 5}},
        {"after the full stage", {Phase::fullHashing, 5, 5}, 5, 0, {Phase::fullHashing, 5, 5}},
        {"before the second group", {Phase::byteComparing, 1, 3}, 1, 1, {Phase::finished, 1, 1}},
    };
    for (const Case& c : cases) {
        std::stop_source stop;
        const RunOutcome run = runPipeline(pipeline, records, smallSamples(), stop, [&](const PipelineProgress& p) {
            if (Report{p.phase, p.completed, p.total} == c.stopAt) stop.request_stop();
        });
        const ScanStats& stats = run.result.stats;
        EXPECT_EQ(stats.skippedByReason[SkipReason::cancelled], c.cancelled) << c.name;
        EXPECT_EQ(run.result.groups.size(), c.groups) << c.name;
        EXPECT_EQ(stats.duplicateGroupCount, static_cast<std::int64_t>(c.groups)) << c.name;
        EXPECT_EQ(run.reports.back(), c.last) << c.name;
        EXPECT_EQ(stats.errors.size(), 0u) << c.name;  // no file was cut short
        // endedAt is set in each case, however the run ended.
        EXPECT_TRUE(stats.endedAt) << c.name;
    }

    // Stopped with nothing to do: no count of 0 is stored.
    std::stop_source idle;
    idle.request_stop();
    EXPECT_TRUE(runPipeline(pipeline, {}, smallSamples(), idle).result.stats.skippedByReason.empty());

    // Stopped before the run starts: nothing is read or reported.
    std::stop_source stopped;
    stopped.request_stop();
    const RunOutcome early = runPipeline(pipeline, records, smallSamples(), stopped);
    EXPECT_TRUE(early.reports.empty());
    EXPECT_EQ(early.result.stats.skippedByReason[SkipReason::cancelled], 5);
    EXPECT_EQ(early.result.stats.enumeratedCount, 0);
    EXPECT_TRUE(early.result.stats.endedAt);
}

TEST_F(PipelineTest, AStopInsideAStageStartsNoFurtherFile) {
    std::vector<FileRecord> records;
    // Thirty files whose contents repeat every ten, all reaching the partial stage.
    for (int i = 0; i < 30; ++i) records.push_back(recordFor(folder.write(numbered("f", i), numbered("same size ", i % 10))));
    std::stop_source stop;
    const RunOutcome run = runPipeline(pipeline, records, smallSamples(), stop, [&](const PipelineProgress& p) {
        // The stop comes at the first partial result, with more reads already started.
        if (p.phase == Phase::partialHashing && p.completed == 1) stop.request_stop();
    });
    // The window of 12 plus the one started for the first result drained.
    const ScanStats& stats = run.result.stats;
    EXPECT_EQ(stats.partialHashedCount, 13);
    // No more files are opened than there are results: 13 at most.
    EXPECT_LE(hasher->totalOpens(), 13);
    // The cancelled count may land anywhere from 30 to 42, so only its bounds are checked.
    EXPECT_GE(stats.skippedByReason[SkipReason::cancelled], 30);
    EXPECT_LE(stats.skippedByReason[SkipReason::cancelled], 30 + 12);
    EXPECT_EQ(run.reports.back(), (Report{Phase::partialHashing, 13, 30}));
    // Any error stored for the stop reads "Cancelled.".
    for (const auto& error : stats.errors) EXPECT_EQ(error.message, "Cancelled.");
}

TEST_F(PipelineTest, PauseHoldsTheRunAndAStopEndsThePause) {
    const std::string a = folder.write("a", "twin"), b = folder.write("b", "twin");
    std::atomic<int> asked = 0;
    // Paused for the first two questions, wherever they are asked.
    const RunOutcome paused = runPipeline(pipeline, {recordFor(a), recordFor(b)}, smallSamples(), {}, {},
                                   [&] { return ++asked <= 2; });
    // A count past 2 shows the run asked again after each paused answer.
    EXPECT_GT(asked, 2);
    EXPECT_EQ(groupPaths(paused.result), (std::vector<std::vector<std::string>>{{a, b}}));
    // 1 start, 3 partial reports for 2 files, 3 full, 2 byteComparing and 1 finish make 10, as if
    // the run had never paused.
    EXPECT_EQ(paused.reports.size(), 1 + 3 + 3 + 2 + 1u);

    // A stop while paused is answered at once, without waiting for the pause to end.
    std::stop_source stop;
    // The pause check itself asks for the stop and answers paused. The run must return with no
    // report and both files cancelled.
    const RunOutcome stopped = runPipeline(pipeline, {recordFor(a), recordFor(b)}, smallSamples(), stop, {}, [&] {
        stop.request_stop();
        return true;
    });
    EXPECT_TRUE(stopped.reports.empty());
    EXPECT_EQ(stopped.result.stats.skippedByReason[SkipReason::cancelled], 2);
}

TEST_F(PipelineTest, ReadsAreBoundedByTheWindowAndPerVolume) {
    struct Case {
        const char* name;
        std::int64_t readsPerVolume;
        int volumes;     // records spread round-robin over this many volume keys
        int inside;      // reads that must be under way at once
    };
    // Twenty volumes at 3 reads each would allow 60, so the window of 12 binds. One volume allows
    // 3, and one read per volume on two volumes allows 2.
    const Case cases[] = {
        {"window of twelve over twenty volumes", 3, 20, 12},
        {"three reads on one volume", 3, 1, 3},
        {"one read per volume, two volumes", 1, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<FileRecord> records;
        std::map<std::string, std::string> volumeOf;
        for (int i = 0; i < 20; ++i) {
            const std::string volume = numbered("v", i % c.volumes);
            records.push_back(recordFor(folder.write(std::string(c.name) + std::to_string(i), "equal size"), volume));
            volumeOf[records.back().url.path()] = volume;
        }
        Gate gate(c.inside);
        auto gated = std::make_shared<RecordingHasher>();
        std::mutex mutex;
        std::map<std::string, int> perVolume, mostPerVolume;  // guarded by mutex
        gated->beforePartial = [&](const FileURL& url) {
            const std::string& volume = volumeOf.at(url.path());
            {
                std::lock_guard lock(mutex);
                // Counts this volume's reads under way and keeps its peak.
                mostPerVolume[volume] = std::max(mostPerVolume[volume], ++perVolume[volume]);
            }
            // Each read must pass the gate.
            EXPECT_TRUE(gate.pass()) << c.name;
            std::lock_guard lock(mutex);
            --perVolume[volume];
        };
        ScanOptions options = smallSamples();
        options.maxConcurrentReadsPerVolume = c.readsPerVolume;
        runPipeline(DuplicatePipeline(gated), records, options);
        // The most reads seen together must equal the case's bound exactly, neither more nor
        // fewer.
        EXPECT_EQ(gate.maxInside(), c.inside) << c.name;
        for (const auto& [volume, most] : mostPerVolume)
            EXPECT_LE(most, std::max<std::int64_t>(c.readsPerVolume, 1)) << c.name << " " << volume;
    }
}

TEST_F(PipelineTest, FilesBeyondPathMaxAreHashedAndConfirmed) {
    // 21 levels of 200-byte names: the walk finds these, the kernel refuses
    // their paths in one call.
    const std::string deep = deepFolder(folder.path("deep"), 21, 200,
                                        {{"one", "AAAA deep middle ZZZZ"}, {"two", "AAAA deep middle ZZZZ"}});
    const std::string near = folder.write("near", "AAAA deep middle ZZZZ");
    const RunOutcome run =
        runPipeline(pipeline, {recordFor(deep + "/one"), recordFor(near), recordFor(deep + "/two")}, smallSamples());
    // near joins the deep pair, in input order.
    EXPECT_EQ(groupPaths(run.result), (std::vector<std::vector<std::string>>{{deep + "/one", near, deep + "/two"}}));
    // The streamed message is built only when the check fails, so errors[0] exists whenever it is
    // read.
    EXPECT_TRUE(run.result.stats.errors.empty()) << run.result.stats.errors[0].message;
    EXPECT_EQ(run.result.stats.fullHashedCount, 3);
}

TEST_F(PipelineTest, AMemberThatCannotBeReadAgainIsSetAsideAndTheRestConfirmed) {
    struct Case {
        const char* name;
        int files;
        int vanishing;   // the file removed before a side-by-side comparison
        int beforeCall;  // before that call to contentClasses (1-based)
    };
    // 70 files take two batches of the 64 compared at once; the first file
    // represents the cluster in the second and vanishes before it.
    const Case cases[] = {{"a member", 4, 1, 1}, {"a cluster's representative", 70, 0, 2}};
    for (const Case& c : cases) {
        ScratchFolder scratch;
        std::vector<FileRecord> records;
        std::vector<std::string> expected;
        for (int i = 0; i < c.files; ++i) {
            records.push_back(recordFor(scratch.write(numbered("f", i), "AAAA the same middle ZZZZ")));
            if (i != c.vanishing) expected.push_back(records.back().url.path());
        }
        auto vanishing = std::make_shared<RecordingHasher>();
        int calls = 0;
        vanishing->beforeContentClasses = [&](std::span<const FileURL>) {
            // Removes the chosen file just before the chosen content-class call: file 1 before the
            // first call, or file 0 before the second.
            if (++calls == c.beforeCall) ::unlink(records[c.vanishing].url.path().c_str());
        };
        const RunOutcome run = runPipeline(DuplicatePipeline(vanishing), records, smallSamples());
        // All files but the removed one still form one group.
        EXPECT_EQ(groupPaths(run.result), std::vector<std::vector<std::string>>{expected}) << c.name;
        const ScanStats& stats = run.result.stats;
        EXPECT_EQ(stats.skippedByReason[SkipReason::unreadable], 1) << c.name;
        ASSERT_EQ(stats.errors.size(), 1u) << c.name;
        EXPECT_EQ(stats.errors[0].url, records[c.vanishing].url);
        EXPECT_EQ(stats.errors[0].message, "Could not open the file: No such file or directory");
    }
}

TEST_F(PipelineTest, ALowDescriptorLimitConfirmsInSmallerBatches) {
    std::vector<FileRecord> records;
    for (int i = 0; i < 100; ++i) records.push_back(recordFor(folder.write(numbered("same", i), "identical bytes")));
    // Runs in a child, so the test program's limit stays as it was. 100 identical files must still
    // come out as one group of 100 with no errors.
    const std::string outcome = inChildProcess([&] {
        // Soft and hard are both 40, so the run cannot raise the limit back.
        const struct rlimit limit{40, 40};
        // A sanitizer build checks the target of each kind of virtual call
        // the first time it is made, through a pipe of its own: made once
        // under the usual limit, none of them waits for a descriptor the
        // run below holds (the check would fail and report a false fault).
        DuplicatePipeline().run(records, smallSamples());
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
        const PipelineResult result = DuplicatePipeline().run(records, smallSamples());
        std::string text = "groups " + std::to_string(result.groups.size());
        for (const auto& group : result.groups) text += " files " + std::to_string(group.files.size());
        for (const auto& error : result.stats.errors) text += " error " + error.message;
        return text;
    });
    EXPECT_EQ(outcome, "groups 1 files 100");
}

TEST_F(PipelineTest, TheClustersOfASplitGroupHaveDistinctIds) {
    // All four share one digest; b1 and b2 then change to other bytes of the
    // same size and date, after the change test and before confirmation.
    std::vector<FileRecord> records;
    for (const char* name : {"a1", "b1", "a2", "b2"}) records.push_back(recordFor(folder.write(name, "AAAA middle ZZZZ")));
    // The hook runs once. It rewrites b1 and b2 with other bytes of the same length, puts back
    // their old modification time, then clears itself.
    hasher->beforeContentClasses = [&](std::span<const FileURL>) {
        for (const int i : {1, 3}) {
            const std::string& path = records[i].url.path();
            struct stat before{};
            ::lstat(path.c_str(), &before);
            folder.write(FileURL(path).lastPathComponent(), "AAAA MIDDLE ZZZZ");
            // Both times are set to the old modification time, so size and date still match the
            // records.
            const struct timespec times[2] = {before.st_mtim, before.st_mtim};
            ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        hasher->beforeContentClasses = {};
    };
    const RunOutcome run = runPipeline(pipeline, records, smallSamples());
    ASSERT_EQ(groupPaths(run.result), (std::vector<std::vector<std::string>>{{folder.path("a1"), folder.path("a2")},
                                                                             {folder.path("b1"), folder.path("b2")}}));
    // The id is the first 16 hex digits (8 bytes) of the shared digest; the second cluster appends
    // "-2".
    const std::string id = hexString(toBytes(sha("AAAA middle ZZZZ"))).substr(0, 16);
    EXPECT_EQ(run.result.groups[0].id(), id);
    EXPECT_EQ(run.result.groups[1].id(), id + "-2");
    EXPECT_EQ(run.result.groups[0].fullHash, run.result.groups[1].fullHash);
}

TEST_F(PipelineTest, AThrowingCallbackEndsTheRunAsCancelledWithAnError) {
    const std::string a = folder.write("a", "twin"), b = folder.write("b", "twin");
    struct Case {
        const char* name;
        Report throwAt;
        std::int64_t cancelled;
    };
    const Case cases[] = {
        {"before hashing", {Phase::sizeBucketing, 0, 1}, 2},
        {"before a group is compared", {Phase::byteComparing, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        int calls = 0;
        PipelineResult result;
        // run is called directly, so the throw comes straight from the progress callback. run must
        // not pass it on; it ends as cancelled, with one error quoting the exception's text.
        EXPECT_NO_THROW(result = pipeline.run({recordFor(a), recordFor(b)}, smallSamples(), {}, {},
                                              [&](const PipelineProgress& p) {
                                                  ++calls;
                                                  if (Report{p.phase, p.completed, p.total} == c.throwAt)
                                                      throw std::runtime_error("no room");
                                              }))
            << c.name;
        EXPECT_TRUE(result.groups.empty()) << c.name;
        EXPECT_EQ(result.stats.skippedByReason[SkipReason::cancelled], c.cancelled) << c.name;
        ASSERT_EQ(result.stats.errors.size(), 1u) << c.name;
        EXPECT_EQ(result.stats.errors[0].message, "The scan stopped because its progress report failed: no room");
        EXPECT_TRUE(result.stats.endedAt);
    }

    PipelineResult paused;
    // A throwing pause check ends the run the same way, with its own message that does not quote
    // the exception.
    EXPECT_NO_THROW(paused = pipeline.run({recordFor(a), recordFor(b)}, smallSamples(), {},
                                          []() -> bool { throw std::runtime_error("no answer"); }));
    EXPECT_TRUE(paused.groups.empty());
    EXPECT_EQ(paused.stats.skippedByReason[SkipReason::cancelled], 2);
    ASSERT_EQ(paused.stats.errors.size(), 1u);
    EXPECT_EQ(paused.stats.errors[0].message, "The scan stopped because its pause check failed.");
}

TEST_F(PipelineTest, WithoutWorkerThreadsTheCallingThreadHashes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit does not mix with a sanitizer's reservations";
#endif
    std::vector<FileRecord> records;
    for (const char* name : {"a", "b", "c"}) records.push_back(recordFor(folder.write(name, "AAAA middle ZZZZ")));
    // No thread can be made in this child, so the run must hash on the calling thread.
    const std::string outcome = inChildProcess([&] {
        // Room for this process as it is and some more, but not for the
        // stack of a new thread, made far larger than any kept for reuse.
        constexpr std::size_t kStack = std::size_t{1} << 30;
        pthread_attr_t attributes;
        // Makes 1 GiB the stack of each new thread in the child from now on.
        if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, kStack) != 0 ||
            pthread_setattr_default_np(&attributes) != 0)
            return std::string("stack size not set");
        std::ifstream status("/proc/self/status");
        std::size_t kilobytes = 0;
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmSize:")) kilobytes = std::stoul(line.substr(7));
        // The current size plus 128 MiB (kStack / 8) leaves room to run, but not for a 1 GiB
        // stack.
        const rlim_t room = kilobytes * 1024 + kStack / 8;
        const struct rlimit limit{room, room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("setrlimit failed");
        try {
            // The probe must fail with std::system_error. If it succeeds, the child returns a
            // message instead of running the pipeline.
            std::thread probe([] {});
            probe.join();
            return std::string("a thread could still be created");
        } catch (const std::system_error&) {
        }
        ScanOptions options = smallSamples();
        // The full hash reads in 64 KiB chunks.
        options.fullHashChunkBytes = 65536;
        const PipelineResult result = DuplicatePipeline().run(records, options);
        std::string text = "groups " + std::to_string(result.groups.size());
        for (const auto& group : result.groups) text += " files " + std::to_string(group.files.size());
        text += " full " + std::to_string(result.stats.fullHashedCount);
        return text;
    });
    // One group of all three files, each full-hashed.
    EXPECT_EQ(outcome, "groups 1 files 3 full 3");
}
