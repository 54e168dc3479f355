// The pipeline against a plain single-threaded reference that reads one file
// at a time (size, samples, whole content, byte comparison) over generated
// trees: copies, equal sizes with other bytes, equal samples with different
// middles, hard links, files that cannot be read at some stage, and files
// changed between stages. Both must agree on groups, digests, statistics,
// errors and the sequence of progress reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "DuplicatePipeline.h"
#include "PipelineFixtures.h"

using namespace dorvane;
using namespace dorvane::testing;
using Phase = PipelineProgress::Phase;

namespace {

// What happens to a file during a run, at the point where the pipeline and
// the reference both reach it.
enum class Fate {
    // The Tree constructor casts 1 + below(kFates - 1) to a Fate, so none must stay first and
    // kFates must match the number of enumerators; the second test prints the underlying number as
    // its context.
    none,
    partialRefused,              // cannot be opened for its samples
    fullRefused,                 // cannot be read for its full digest
    touchedAfterSamples,         // a new date after its samples: the change test fails
    alteredAfterSamples,         // a middle byte changes after its samples, date kept
    becomesCopyAfterSamples,     // takes another same-size file's bytes after its samples, date kept
    vanishesBeforeConfirmation,  // removed after the change test
    alteredBeforeConfirmation,   // a middle byte changes after the change test, date kept
};
// Count of Fate values: Tree draws fates 1 to 7, so none is never drawn.
constexpr int kFates = 8;

// One generated file: its path, the bytes it gets at each writing, how it relates to earlier
// files, and what happens to it during a run.
struct Planned {
    std::string path;
    std::string content;
    // Always an index of a non-link file, because the constructor follows links back to their
    // target before choosing one.
    int linkOf = -1;     // a hard link to that earlier file instead of a file of its own
    int copySource = -1;  // for becomesCopyAfterSamples: the file whose bytes it takes
    Fate fate = Fate::none;
    // Stays zero until the constructor reads the date after the first writing; write() treats zero
    // as "keep the date the system gives".
    struct timespec mtime{};
};

// XOR with a nonzero constant always changes the byte, so any non-empty input comes back different
// but the same size. Samples stay equal only when the size is above 2n: for size 9 with n 4, index
// 4 lies between the head (0 to 3) and the tail (5 to 8), but for size 8 it falls in the tail.
std::string flipMiddle(std::string content) {
    if (!content.empty()) content[content.size() / 2] = static_cast<char>(content[content.size() / 2] ^ 0x5A);
    return content;
}

// Rewrites a file in place (same inode) and puts its date back.
void rewrite(const std::string& path, const std::string& content, const struct timespec& mtime) {
    // O_TRUNC without O_CREAT keeps the same inode, so hard links and the recorded device and
    // inode still point at it; the file must exist.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    // Access and modification times both get the recorded date, so a size-and-date check still
    // passes and only the content shows the change.
    const struct timespec times[2] = {mtime, mtime};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A generated tree: written once for its records, then written again before
// each run, since fates change files.
class Tree {
public:
    // The seeded generator makes each seed give the same plan on every run.
    Tree(const ScratchFolder& folder, unsigned seed, std::int64_t sampleBytes) {
        std::mt19937_64 random(seed);
        // Modulo of the generator's output; n must be positive.
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        auto bytes = [&](std::size_t n) {
            std::string s(n, '\0');
            for (auto& c : s) c = static_cast<char>('a' + below(4));  // few letters: equal samples happen
            return s;
        };
        // 30 to 69 files per tree.
        const std::size_t count = 30 + below(40);
        const auto n = static_cast<std::size_t>(sampleBytes);
        for (std::size_t i = 0; i < count; ++i) {
            Planned file;
            file.path = folder.path(numbered("f", static_cast<long long>(i)));
            // The first file always takes the new-size branch, since there is nothing earlier to
            // copy. Otherwise picks 0 to 2 copy, 3 and 4 flip the middle, 5 and 6 make same-size
            // random bytes, 7 makes a hard link, and 8 and 9 pick a new size.
            const std::size_t pick = files_.empty() ? 9 : below(10);
            const Planned* earlier = files_.empty() ? nullptr : &files_[below(files_.size())];
            while (earlier && earlier->linkOf >= 0) earlier = &files_[static_cast<std::size_t>(earlier->linkOf)];
            if (pick < 3) {
                file.content = earlier->content;  // a copy
            } else if (pick < 5) {
                file.content = flipMiddle(earlier->content);  // same size; same samples when long enough
            } else if (pick < 7) {
                file.content = bytes(earlier->content.size());  // same size, other bytes
            } else if (pick < 8) {
                // Pointer difference gives the index of the target; files_ is not changed until
                // the push_back at the end of this iteration.
                file.linkOf = static_cast<int>(earlier - files_.data());
                file.content = earlier->content;
            } else {
                // Sizes around one and two samples, and past them.
                const std::size_t sizes[] = {1, n - 1, n, n + 1, 2 * n - 1, 2 * n, 2 * n + 1, 3 * n + below(3 * n)};
                file.content = bytes(sizes[below(std::size(sizes))]);
            }
            // One in three non-link files gets a fate; links never do.
            if (file.linkOf < 0 && below(3) == 0) file.fate = static_cast<Fate>(1 + below(kFates - 1));
            // Takes the first earlier non-link file of the same size with other bytes. If none
            // exists, the fate becomes alteredAfterSamples, so every becomesCopyAfterSamples file
            // has a valid copySource.
            if (file.fate == Fate::becomesCopyAfterSamples) {
                for (std::size_t j = 0; j < files_.size() && file.copySource < 0; ++j)
                    if (files_[j].linkOf < 0 && files_[j].content.size() == file.content.size() &&
                        files_[j].content != file.content)
                        file.copySource = static_cast<int>(j);
                if (file.copySource < 0) file.fate = Fate::alteredAfterSamples;
            }
            files_.push_back(std::move(file));
        }
        // The first writing: mtime is still zero here, so files keep the system's dates.
        write();
        // Each record gets no volume identifier or one of two names, chosen at random.
        const char* volumes[] = {nullptr, "a", "b"};
        for (auto& file : files_) {
            const char* volume = volumes[below(3)];
            // Records are taken right after the first writing; later writings restore these dates,
            // so sizes and dates in the records match again.
            records_.push_back(recordFor(file.path, volume ? std::optional<std::string>(volume) : std::nullopt));
            struct stat st{};
            ::lstat(file.path.c_str(), &st);
            // Stored so write() and rewrite() can put the same date back.
            file.mtime = st.st_mtim;
        }
    }

    // Writes every file as planned, with the dates of the first writing.
    void write() const {
        // Removing every path first lets ::link succeed. It also undoes the previous run's fates:
        // vanished files come back, and rewritten bytes and dates are restored.
        for (const auto& file : files_) ::unlink(file.path.c_str());
        for (const auto& file : files_) {
            // A link's target has a smaller index, so it has already been written in this loop.
            if (file.linkOf >= 0) {
                ::link(files_[static_cast<std::size_t>(file.linkOf)].path.c_str(), file.path.c_str());
                continue;
            }
            std::ofstream(file.path, std::ios::binary) << file.content;
            if (file.mtime.tv_sec != 0 || file.mtime.tv_nsec != 0) {
                const struct timespec times[2] = {file.mtime, file.mtime};
                ::utimensat(AT_FDCWD, file.path.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
        }
    }

    // The records from the first writing; each run gets its own copy.
    const std::vector<FileRecord>& records() const { return records_; }

    // Linear search by path. A hard link has its own entry with fate none. Unknown paths give
    // null.
    const Planned* planned(const FileURL& url) const {
        for (const auto& file : files_)
            if (file.path == url.path()) return &file;
        return nullptr;
    }
    Fate fateOf(const FileURL& url) const {
        const Planned* file = planned(url);
        return file ? file->fate : Fate::none;
    }

    // Both runs call these at the same points of a file's way.
    std::optional<FileHasherError> partialFailure(const FileURL& url) const {
        if (fateOf(url) == Fate::partialRefused)
            return FileHasherError::fromErrno(FileHasherError::Operation::open, EACCES);
        return std::nullopt;
    }
    std::optional<FileHasherError> fullFailure(const FileURL& url) const {
        if (fateOf(url) == Fate::fullRefused) return FileHasherError::fromErrno(FileHasherError::Operation::read, EIO);
        return std::nullopt;
    }
    // Runs after a file's samples are read, so the change happens between the sample stage and the
    // later stages.
    void afterPartial(const FileURL& url) const {
        const Planned* file = planned(url);
        if (!file) return;
        // A fixed date unlike the recorded one, so the later size-and-date check reports
        // fileChangedDuringScan.
        if (file->fate == Fate::touchedAfterSamples) setModificationTime(file->path, 1000000000);
        // Same size, restored date: only a digest or byte comparison can tell this file from its
        // former copies.
        if (file->fate == Fate::alteredAfterSamples) rewrite(file->path, flipMiddle(file->content), file->mtime);
        if (file->fate == Fate::becomesCopyAfterSamples)
            rewrite(file->path, files_[static_cast<std::size_t>(file->copySource)].content, file->mtime);
    }
    // Runs right after the size-and-date look, so a removed or altered file passes that look and
    // is met only by the byte comparison.
    void afterStatus(const FileURL& url) const {
        const Planned* file = planned(url);
        if (!file) return;
        if (file->fate == Fate::vanishesBeforeConfirmation) ::unlink(file->path.c_str());
        if (file->fate == Fate::alteredBeforeConfirmation) rewrite(file->path, flipMiddle(file->content), file->mtime);
    }

private:
    // Generation order; linkOf and copySource index into it, and records_ follows the same order.
    std::vector<Planned> files_;
    std::vector<FileRecord> records_;
};

// A run's result together with every progress report in the order it was emitted.
struct Outcome {
    PipelineResult result;
    std::vector<Report> reports;
};

// O_NOFOLLOW makes symlinks fail and O_NONBLOCK keeps a special file from blocking the open. Every
// path closes the descriptor, and errors carry the errno of the call that failed.
FileResult<std::string> readWhole(const FileURL& url) {
    const int fd = ::open(url.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileHasherError::fromErrno(FileHasherError::Operation::open, errno);
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            return FileHasherError::fromErrno(FileHasherError::Operation::read, code);
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

// Groups of equal (size, digest) in order of their first member; items
// without a digest join none.
std::vector<std::vector<std::size_t>> groupBy(const std::vector<std::int64_t>& sizes,
                                             const std::vector<std::optional<Sha256Digest>>& digests) {
    // A linear search keeps groups in order of their first member, which the compared outputs
    // depend on.
    std::vector<std::pair<std::pair<std::int64_t, Sha256Digest>, std::vector<std::size_t>>> groups;
    for (std::size_t i = 0; i < digests.size(); ++i) {
        if (!digests[i]) continue;
        const auto key = std::make_pair(sizes[i], *digests[i]);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end())
            groups.push_back({key, {i}});
        else
            it->second.push_back(i);
    }
    std::vector<std::vector<std::size_t>> members;
    for (auto& group : groups) members.push_back(std::move(group.second));
    return members;
}

// The reference run: every stage in order, one file at a time.
Outcome referenceRun(const Tree& tree, std::vector<FileRecord> records, std::int64_t sampleBytes) {
    Outcome out;
    ScanStats& stats = out.result.stats;
    auto report = [&](Phase phase, std::int64_t completed, std::int64_t total) {
        out.reports.push_back({phase, completed, total});
    };
    // Each failure counts its reason and appends an error with a fresh id; sortedErrors ignores
    // the id.
    auto fail = [&](const FileRecord& record, SkipReason reason, std::string message) {
        stats.skippedByReason.add(reason);
        stats.errors.appendCapped(ScanError{Uuid::generate(), record.url, reason, std::move(message)});
    };
    report(Phase::sizeBucketing, 0, 1);
    stats.enumeratedCount = static_cast<std::int64_t>(records.size());

    // A record is a candidate when it is the first record of its device and inode, and some other
    // record of equal size is the first of a different device and inode. For example, if f0 and f3
    // are links and f5 has their size, f0 and f5 are candidates and f3 is not.
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < records.size(); ++i) {
        bool first = true, shared = false;
        for (std::size_t j = 0; j < records.size(); ++j) {
            if (j < i && records[j].device == records[i].device && records[j].inode == records[i].inode) first = false;
            if (j != i && records[j].size == records[i].size) {
                bool jFirst = true;
                for (std::size_t k = 0; k < j; ++k)
                    if (records[k].device == records[j].device && records[k].inode == records[j].inode) jFirst = false;
                if (jFirst && !(records[j].device == records[i].device && records[j].inode == records[i].inode))
                    shared = true;
            }
        }
        if (first && shared) candidates.push_back(i);
    }
    stats.candidateCount = static_cast<std::int64_t>(candidates.size());
    // With no candidates the reports go straight from bucketing to finished; no hashing phases
    // appear.
    if (candidates.empty()) {
        report(Phase::finished, 1, 1);
        return out;
    }

    const auto n = static_cast<std::size_t>(sampleBytes);
    const auto candidateTotal = static_cast<std::int64_t>(candidates.size());
    std::vector<std::optional<Sha256Digest>> samples(candidates.size());
    // -1 means the sample digest does not stand for the whole file.
    std::vector<std::int64_t> wholeBytes(candidates.size(), -1), sizes(candidates.size());
    report(Phase::partialHashing, 0, candidateTotal);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const FileRecord& record = records[candidates[c]];
        sizes[c] = record.size;
        ++stats.partialHashedCount;
        // The steered failure is checked before any read, the same order RecordingHasher uses.
        if (auto error = tree.partialFailure(record.url)) {
            fail(record, SkipReason::unreadable, error->description());
        } else if (auto content = readWhole(record.url); !content) {
            fail(record, SkipReason::unreadable, content.error().description());
        } else {
            const std::string& bytes = *content;
            // The head is the first min(n, size) bytes; the tail is added only past n. For n 4 and
            // "abcdef", the sample is "abcd" + "cdef".
            std::string sample = bytes.substr(0, std::min(n, bytes.size()));
            if (bytes.size() > n) sample += bytes.substr(bytes.size() - n);
            samples[c] = sha(sample);
            // The sample equals the content only when there is no tail (size up to n) or head plus
            // tail is the whole file (size exactly 2n); at size 5 with n 4 they overlap.
            if (bytes.size() <= n || bytes.size() == 2 * n) wholeBytes[c] = static_cast<std::int64_t>(bytes.size());
            // Counted from the recorded size, capped at the two samples.
            stats.bytesHashed += std::min<std::int64_t>(2 * sampleBytes, record.size);
            tree.afterPartial(record.url);
        }
        // One report per candidate, failed ones included.
        report(Phase::partialHashing, static_cast<std::int64_t>(c) + 1, candidateTotal);
    }

    std::vector<std::size_t> fullList;
    // Only (size, sample) groups with two or more members go on, in group order.
    for (const auto& group : groupBy(sizes, samples))
        if (group.size() > 1) fullList.insert(fullList.end(), group.begin(), group.end());
    // The total is at least 1, so an empty stage still reports (fullHashing, 0, 1).
    const auto fullTotal = static_cast<std::int64_t>(std::max<std::size_t>(fullList.size(), 1));
    std::vector<std::optional<Sha256Digest>> digests(fullList.size());
    std::vector<std::int64_t> fullSizes(fullList.size());
    report(Phase::fullHashing, 0, fullTotal);
    for (std::size_t f = 0; f < fullList.size(); ++f) {
        const std::size_t c = fullList[f];
        const FileRecord& record = records[candidates[c]];
        fullSizes[f] = record.size;
        ++stats.fullHashedCount;
        std::optional<Sha256Digest> digest;
        std::int64_t bytes = 0;
        // Files the samples fully covered are not read again, and fullFailure is not consulted for
        // them.
        if (wholeBytes[c] >= 0) {
            digest = samples[c];
            bytes = wholeBytes[c];
        } else if (auto error = tree.fullFailure(record.url)) {
            fail(record, SkipReason::unreadable, error->description());
        } else if (auto content = readWhole(record.url); !content) {
            fail(record, SkipReason::unreadable, content.error().description());
        } else {
            digest = sha(*content);
            bytes = static_cast<std::int64_t>(content->size());
        }
        // The change test runs only for files that got a digest. The lstat comes first and
        // afterStatus second, so fates applied there are not seen by this look.
        if (digest) {
            struct stat st{};
            const bool seen = ::lstat(record.url.path().c_str(), &st) == 0;
            tree.afterStatus(record.url);
            if (!seen) {
                fail(record, SkipReason::unreadable,
                     FileHasherError::fromErrno(FileHasherError::Operation::attributes, errno).description());
            } else if (st.st_size == record.size && modificationDate(st) == record.modDate) {
                digests[f] = digest;
                stats.bytesHashed += bytes;
            } else {
                fail(record, SkipReason::fileChangedDuringScan, "File changed while hashing.");
                stats.bytesHashed += bytes;
            }
        }
        report(Phase::fullHashing, static_cast<std::int64_t>(f) + 1, fullTotal);
    }

    const auto fullGroups = groupBy(fullSizes, digests);
    // Counts every digest group, singletons included, with a minimum of 1; only groups of two or
    // more advance the count.
    const auto groupTotal = static_cast<std::int64_t>(std::max<std::size_t>(fullGroups.size(), 1));
    report(Phase::byteComparing, 0, groupTotal);
    std::vector<DuplicateGroup> groups;
    for (const auto& members : fullGroups) {
        if (members.size() < 2) continue;
        // Clusters members by exact content; a member that cannot be read leaves with an error and
        // joins none.
        std::vector<std::pair<std::string, std::vector<std::size_t>>> clusters;  // first file's bytes, records
        for (std::size_t f : members) {
            const std::size_t r = candidates[fullList[f]];
            auto content = readWhole(records[r].url);
            if (!content) {
                fail(records[r], SkipReason::unreadable, content.error().description());
                continue;
            }
            auto same = std::find_if(clusters.begin(), clusters.end(), [&](const auto& k) { return k.first == *content; });
            if (same == clusters.end())
                clusters.push_back({*content, {r}});
            else
                same->second.push_back(r);
        }
        const Sha256Digest& digest = *digests[members.front()];
        // Numbers the kept clusters of one digest group from 1; clusters of one member get no
        // number.
        int split = 0;
        for (const auto& cluster : clusters) {
            if (cluster.second.size() < 2) continue;
            DuplicateGroup group{Bytes(digest.begin(), digest.end()), {}, ++split};
            for (std::size_t r : cluster.second) {
                group.files.push_back(records[r]);
                group.files.back().fullHash = group.fullHash;
            }
            groups.push_back(std::move(group));
        }
        // Counts each compared digest group, even when it keeps no cluster.
        ++stats.comparedCount;
        report(Phase::byteComparing, stats.comparedCount, groupTotal);
    }
    // Largest reclaimable bytes first; stable, so ties keep first-member order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.reclaimableBytes() > b.reclaimableBytes(); });
    out.result.groups = std::move(groups);
    stats.duplicateGroupCount = static_cast<std::int64_t>(out.result.groups.size());
    report(Phase::finished, 1, 1);
    return out;
}

// Hooks the tree into RecordingHasher so fates strike the pipeline where they strike the
// reference; the tree must outlive the run.
Outcome pipelineRun(const Tree& tree, std::vector<FileRecord> records, const ScanOptions& options) {
    auto hasher = std::make_shared<RecordingHasher>();
    hasher->partialFailure = [&](const FileURL& url) { return tree.partialFailure(url); };
    hasher->fullFailure = [&](const FileURL& url) { return tree.fullFailure(url); };
    hasher->afterPartial = [&](const FileURL& url) { tree.afterPartial(url); };
    hasher->afterStatus = [&](const FileURL& url) { tree.afterStatus(url); };
    Outcome out;
    out.result = DuplicatePipeline(hasher).run(std::move(records), options, {}, {}, [&](const PipelineProgress& p) {
        out.reports.push_back({p.phase, p.completed, p.total});
    });
    return out;
}

// Errors in a fixed order: finishing order depends on timing.
std::vector<std::tuple<std::string, SkipReason, std::string>> sortedErrors(const ScanStats& stats) {
    std::vector<std::tuple<std::string, SkipReason, std::string>> errors;
    for (const auto& e : stats.errors) errors.emplace_back(e.url ? e.url->path() : "", e.reason, e.message);
    std::sort(errors.begin(), errors.end());
    return errors;
}

// Groups and the report sequence must match exactly; counters and skip reasons must match, and
// errors must match as sorted sets.
void expectSameOutcome(const Outcome& expected, const Outcome& actual, const std::string& context) {
    EXPECT_EQ(actual.result.groups, expected.result.groups) << context;
    EXPECT_EQ(actual.reports, expected.reports) << context;
    const ScanStats &e = expected.result.stats, &a = actual.result.stats;
    EXPECT_EQ(std::make_tuple(a.enumeratedCount, a.candidateCount, a.partialHashedCount, a.fullHashedCount,
                              a.comparedCount, a.duplicateGroupCount, a.bytesHashed),
              std::make_tuple(e.enumeratedCount, e.candidateCount, e.partialHashedCount, e.fullHashedCount,
                              e.comparedCount, e.duplicateGroupCount, e.bytesHashed))
        << context;
    EXPECT_EQ(a.skippedByReason, e.skippedByReason) << context;
    EXPECT_EQ(sortedErrors(a), sortedErrors(e)) << context;
}

}  // namespace

// For each seed, the reference runs on the freshly generated tree and the pipeline runs after
// write() restores it. The loop stops at the first failing seed.
TEST(PipelineEquivalence, GeneratedTreesGiveWhatAFileAtATimeReferenceGives) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        ScratchFolder folder;
        // Odd seeds use 4-byte samples and even seeds 8; concurrency cycles through 1 to 4.
        const std::int64_t sampleBytes = seed % 2 ? 4 : 8;
        const Tree tree(folder, seed, sampleBytes);
        const Outcome expected = referenceRun(tree, tree.records(), sampleBytes);
        ScanOptions options;
        options.partialHashBytes = sampleBytes;
        options.maxConcurrentReadsPerVolume = 1 + seed % 4;
        tree.write();
        const Outcome actual = pipelineRun(tree, tree.records(), options);
        expectSameOutcome(expected, actual, "seed " + std::to_string(seed));
        if (::testing::Test::HasFailure()) break;
    }
}

// Covers each fate except becomesCopyAfterSamples, which needs a second same-size file with
// different bytes.
TEST(PipelineEquivalence, AFailureOrChangeInOneMemberSetsAsideOnlyThatMember) {
    // Four identical files (long enough that the full stage reads them); the
    // second meets its fate, the other three stay a group.
    const Fate fates[] = {Fate::partialRefused,      Fate::fullRefused,
                          Fate::touchedAfterSamples, Fate::alteredAfterSamples,
                          Fate::vanishesBeforeConfirmation, Fate::alteredBeforeConfirmation};
    for (Fate fate : fates) {
        const auto context = "fate " + std::to_string(static_cast<int>(fate));
        ScratchFolder folder;
        std::vector<FileRecord> records;
        for (int i = 0; i < 4; ++i)
            records.push_back(recordFor(folder.write(numbered("f", i), "AAAA", "the middle", "ZZZZ")));
        const std::string victim = records[1].url.path();
        auto hasher = std::make_shared<RecordingHasher>();
        hasher->partialFailure = [&](const FileURL& url) -> std::optional<FileHasherError> {
            if (fate == Fate::partialRefused && url.path() == victim)
                return FileHasherError::fromErrno(FileHasherError::Operation::open, EACCES);
            return std::nullopt;
        };
        hasher->fullFailure = [&](const FileURL& url) -> std::optional<FileHasherError> {
            if (fate == Fate::fullRefused && url.path() == victim)
                return FileHasherError::fromErrno(FileHasherError::Operation::read, EIO);
            return std::nullopt;
        };
        struct stat st{};
        ::lstat(victim.c_str(), &st);
        // The victim's date, restored after each rewrite so the size-and-date check still passes.
        const struct timespec mtime = st.st_mtim;
        hasher->afterPartial = [&](const FileURL& url) {
            if (url.path() != victim) return;
            if (fate == Fate::touchedAfterSamples) setModificationTime(victim, 1000000000);
            // One middle byte changes; length and both 4-byte ends stay the same, so the samples
            // still match.
            if (fate == Fate::alteredAfterSamples) rewrite(victim, "AAAAthe mIddleZZZZ", mtime);
        };
        hasher->afterStatus = [&](const FileURL& url) {
            if (url.path() != victim) return;
            if (fate == Fate::vanishesBeforeConfirmation) ::unlink(victim.c_str());
            if (fate == Fate::alteredBeforeConfirmation) rewrite(victim, "AAAAthe mIddleZZZZ", mtime);
        };
        ScanOptions options;
        options.partialHashBytes = 4;
        const PipelineResult result = DuplicatePipeline(hasher).run(records, options);
        ASSERT_EQ(result.groups.size(), 1u) << context;
        std::vector<std::string> paths;
        for (const auto& file : result.groups[0].files) paths.push_back(file.url.path());
        EXPECT_EQ(paths, (std::vector<std::string>{records[0].url.path(), records[2].url.path(),
                                                   records[3].url.path()}))
            << context;
        // Altered bytes with the date kept pass the size-and-date check, so the victim leaves the
        // group through a digest or byte mismatch with no error; every other fate leaves exactly
        // one error, naming the victim.
        const bool silent = fate == Fate::alteredAfterSamples || fate == Fate::alteredBeforeConfirmation;
        EXPECT_EQ(result.stats.errors.size(), silent ? 0u : 1u) << context;
        if (!silent) {
            EXPECT_EQ(result.stats.errors[0].url, records[1].url) << context;
        }
    }
}
