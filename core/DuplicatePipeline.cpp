// The run, step by step: size buckets (records whose size no other record
// shares leave here, unread); the partial-hash stage and grouping by (size,
// sample digest); the full-hash stage over the files that still share a group,
// with a change test, and grouping by (size, full digest); byte confirmation
// of each full group, one after another, on the calling thread; a stable sort
// by reclaimable bytes. Progress reports come in that order, one at a time, on
// the calling thread. A stop is answered at fixed points, each with its own
// `cancelled` count, so the statistics always say what was left undone.
//
// When the samples of the partial hash were a whole file (size at most the
// sample size, or exactly twice it), their digest is also the file's full
// digest; the full-hash stage then uses it instead of reading the file again,
// still counting the file, its bytes and its change test.
#include "DuplicatePipeline.h"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "HashStage.h"
#include "RunControl.h"
#include "SizedHashGroups.h"

namespace dorvane {

namespace {

using Phase = PipelineProgress::Phase;

// The partial stage counts the nominal size of its two samples, not what was
// actually read: min(2 × partialHashBytes, size), never below 0.
std::int64_t partialByteCount(std::int64_t partialHashBytes, std::int64_t size) {
    if (partialHashBytes <= 0 || size <= 0) return 0;
    const std::int64_t samples =
        partialHashBytes > INT64_MAX / 2 ? INT64_MAX : 2 * partialHashBytes;
    return std::min(samples, size);
}

// Positions of the records whose size another record shares, in input order.
// A record with the (device, inode) of an earlier record is the same file
// reached twice (a hard link, overlapping roots) and is left out.
std::vector<std::size_t> sizeCandidates(const std::vector<FileRecord>& records) {
    const std::size_t n = records.size();
    std::vector<bool> kept(n, true);
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::size_t>> identities;
    for (std::size_t i = 0; i < n; ++i)
        if (records[i].device && records[i].inode) identities.emplace_back(*records[i].device, *records[i].inode, i);
    std::sort(identities.begin(), identities.end());
    for (std::size_t k = 1; k < identities.size(); ++k)
        if (std::get<0>(identities[k]) == std::get<0>(identities[k - 1]) &&
            std::get<1>(identities[k]) == std::get<1>(identities[k - 1]))
            kept[std::get<2>(identities[k])] = false;
    identities = {};

    std::vector<std::pair<std::int64_t, std::size_t>> bySize;
    bySize.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i]) bySize.emplace_back(records[i].size, i);
    std::sort(bySize.begin(), bySize.end());
    std::vector<bool> shared(n, false);
    for (std::size_t start = 0; start < bySize.size();) {
        std::size_t end = start + 1;
        while (end < bySize.size() && bySize[end].first == bySize[start].first) ++end;
        if (end - start > 1)
            for (std::size_t k = start; k < end; ++k) shared[bySize[k].second] = true;
        start = end;
    }
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < n; ++i)
        if (shared[i]) candidates.push_back(i);
    return candidates;
}

std::vector<std::int64_t> sizesOf(const std::vector<const FileRecord*>& files) {
    std::vector<std::int64_t> sizes(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) sizes[i] = files[i]->size;
    return sizes;
}

}  // namespace

DuplicatePipeline::DuplicatePipeline() : hasher_(std::make_shared<FileHasher>()) {}

DuplicatePipeline::DuplicatePipeline(std::shared_ptr<const FileHasher> hasher) : hasher_(std::move(hasher)) {}

PipelineResult DuplicatePipeline::run(std::vector<FileRecord> records, const ScanOptions& options,
                                      std::stop_token stop, ShouldPause shouldPause,
                                      ProgressHandler progress) const {
    PipelineResult result;
    ScanStats& stats = result.stats;
    const RunControl control{stop, std::move(shouldPause)};
    auto report = [&](Phase phase, std::int64_t completed, std::int64_t total) {
        if (progress) progress(PipelineProgress{phase, completed, total, stats});
    };
    auto stopWithCancelled = [&](std::size_t count) {
        stats.skippedByReason.add(SkipReason::cancelled, static_cast<std::int64_t>(count));
        stats.endedAt = Date::now();
        return std::move(result);
    };

    control.pauseWait();
    if (control.cancelled()) return stopWithCancelled(records.size());
    report(Phase::sizeBucketing, 0, 1);

    const std::vector<std::size_t> candidates = sizeCandidates(records);
    stats.enumeratedCount = static_cast<std::int64_t>(records.size());
    stats.candidateCount = static_cast<std::int64_t>(candidates.size());
    if (candidates.empty()) {
        stats.endedAt = Date::now();
        report(Phase::finished, 1, 1);
        return result;
    }

    // Partial-hash stage over every candidate.
    std::vector<const FileRecord*> candidateFiles(candidates.size());
    for (std::size_t c = 0; c < candidates.size(); ++c) candidateFiles[c] = &records[candidates[c]];
    // For a file whose samples were its whole content (the sample digest is
    // then its full digest): its length, else -1. Written by the file's own task.
    std::vector<std::int64_t> wholeBytes(candidates.size(), -1);
    const HashStageSpec partialStage{
        Phase::partialHashing, &ScanStats::partialHashedCount, [&](std::size_t c) {
            const FileRecord& record = *candidateFiles[c];
            auto digest = hasher_->partialHash(record.url, options.partialHashBytes, stop);
            if (!digest) return FileOutcome::failed(record, digest.error());
            if (digest->whole) wholeBytes[c] = digest->wholeBytes;
            return FileOutcome{digest->sample, partialByteCount(options.partialHashBytes, record.size), {}};
        }};
    const auto partialDigests =
        runHashStage(partialStage, candidateFiles, options, control, stats, kMaxStoredErrors, progress);
    if (control.cancelled()) return stopWithCancelled(candidates.size());

    // Full-hash stage over the files that share a partial group.
    std::vector<std::size_t> fullList;  // candidate positions
    {
        const SizedHashGroups partialGroups(sizesOf(candidateFiles), partialDigests);
        for (std::size_t g = 0; g < partialGroups.count(); ++g)
            if (partialGroups.members(g).size() > 1)
                fullList.insert(fullList.end(), partialGroups.members(g).begin(), partialGroups.members(g).end());
    }
    std::vector<const FileRecord*> fullFiles(fullList.size());
    for (std::size_t f = 0; f < fullList.size(); ++f) fullFiles[f] = candidateFiles[fullList[f]];
    const HashStageSpec fullStage{
        Phase::fullHashing, &ScanStats::fullHashedCount, [&](std::size_t f) {
            const FileRecord& record = *fullFiles[f];
            const std::size_t c = fullList[f];
            Sha256Digest digest;
            std::int64_t bytes = 0;
            if (wholeBytes[c] >= 0) {
                if (stop.stop_requested()) return FileOutcome::cancelled(record);
                digest = *partialDigests[c];
                bytes = wholeBytes[c];
            } else {
                auto hashed = hasher_->fullHash(record.url, options.fullHashChunkBytes, stop,
                                                [&](std::int64_t chunk) { bytes += chunk; });
                if (!hashed) return FileOutcome::failed(record, hashed.error());
                digest = *hashed;
            }
            // The change test: the file must still have the size and date the
            // walk saw, compared through the walkers' own date conversion.
            auto now = hasher_->status(record.url);
            if (!now) return FileOutcome::failed(record, now.error());
            if (now->size == record.size && now->modDate == record.modDate) return FileOutcome{digest, bytes, {}};
            return FileOutcome{
                {}, bytes, ScanError{Uuid::generate(), record.url, SkipReason::fileChangedDuringScan,
                                     "File changed while hashing."}};
        }};
    const auto fullDigests = runHashStage(fullStage, fullFiles, options, control, stats, kMaxStoredErrors, progress);
    if (control.cancelled()) return stopWithCancelled(fullList.size());

    // Byte confirmation, one full group after another.
    const SizedHashGroups fullGroups(sizesOf(fullFiles), fullDigests);
    const auto groupTotal = static_cast<std::int64_t>(std::max<std::size_t>(fullGroups.count(), 1));
    report(Phase::byteComparing, 0, groupTotal);
    std::int64_t compared = 0;
    for (std::size_t g = 0; g < fullGroups.count(); ++g) {
        const auto members = fullGroups.members(g);
        control.pauseWait();
        if (control.cancelled()) {
            stats.skippedByReason.add(SkipReason::cancelled, static_cast<std::int64_t>(members.size()));
            break;
        }
        if (members.size() < 2) continue;
        std::vector<const FileRecord*> files;
        files.reserve(members.size());
        for (std::size_t f : members) files.push_back(fullFiles[f]);
        const Sha256Digest& digest = *fullDigests[members.front()];
        auto clusters = confirmByteMatches(files, options, stop);
        if (!clusters) {
            stats.errors.appendCapped(ScanError{Uuid::generate(), std::nullopt, SkipReason::unreadable,
                                                "Byte comparison failed for hash group " +
                                                    hexString(digest.data(), 4) + "."});
        } else {
            for (const auto& cluster : *clusters) {
                if (cluster.size() < 2) continue;
                DuplicateGroup group{toBytes(digest), {}};
                group.files.reserve(cluster.size());
                for (std::size_t i : cluster) {
                    // Each record belongs to one cluster only: it moves into its group.
                    FileRecord& record = records[candidates[fullList[members[i]]]];
                    record.fullHash = group.fullHash;
                    group.files.push_back(std::move(record));
                }
                result.groups.push_back(std::move(group));
            }
        }
        stats.comparedCount = ++compared;
        report(Phase::byteComparing, compared, groupTotal);
    }

    // Most reclaimable space first; equal values keep their confirmation order.
    std::vector<std::pair<std::int64_t, std::size_t>> order(result.groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = {result.groups[i].reclaimableBytes(), i};
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<DuplicateGroup> sorted;
    sorted.reserve(order.size());
    for (const auto& entry : order) sorted.push_back(std::move(result.groups[entry.second]));
    result.groups = std::move(sorted);

    stats.duplicateGroupCount = static_cast<std::int64_t>(result.groups.size());
    stats.endedAt = Date::now();
    report(Phase::finished, 1, 1);
    return result;
}

FileResult<std::vector<std::vector<std::size_t>>> DuplicatePipeline::confirmByteMatches(
    const std::vector<const FileRecord*>& files, const ScanOptions& options, std::stop_token stop) const {
    std::vector<std::vector<std::size_t>> clusters;
    const std::size_t limit = FileHasher::kMaxFilesCompared;
    std::size_t next = 0;
    // Files are read side by side in batches, each batch together with the
    // first file of every cluster found so far, so a cluster's first file is
    // read once per batch rather than once per member.
    while (next < files.size() && clusters.size() * 2 <= limit) {
        if (stop.stop_requested()) return FileHasherError::cancellation();
        const std::size_t take = std::min(files.size() - next, limit - clusters.size());
        std::vector<FileURL> urls;
        urls.reserve(clusters.size() + take);
        for (const auto& cluster : clusters) urls.push_back(files[cluster.front()]->url);
        for (std::size_t i = 0; i < take; ++i) urls.push_back(files[next + i]->url);
        auto classes = hasher_->contentClasses(urls, options.fullHashChunkBytes, stop);
        if (!classes) return classes.error();
        // A batch position's class is named by its first position: an
        // existing cluster's first file, or a file of this batch.
        const std::size_t known = clusters.size();
        std::vector<std::size_t> clusterAt(urls.size());
        for (std::size_t k = 0; k < known; ++k) clusterAt[k] = k;
        for (std::size_t k = known; k < urls.size(); ++k) {
            const std::size_t first = (*classes)[k];
            if (first == k) {
                clusterAt[k] = clusters.size();
                clusters.push_back({});
            } else {
                clusterAt[k] = clusterAt[first];
            }
            clusters[clusterAt[k]].push_back(next + k - known);
        }
        next += take;
    }
    // Many distinct contents under one digest only arise from files changed
    // after hashing; the remaining files are then compared one pair at a time.
    for (; next < files.size(); ++next) {
        if (stop.stop_requested()) return FileHasherError::cancellation();
        bool placed = false;
        for (auto& cluster : clusters) {
            auto same = hasher_->byteCompare(files[cluster.front()]->url, files[next]->url,
                                             options.fullHashChunkBytes, stop);
            if (!same) return same.error();
            if (*same) {
                cluster.push_back(next);
                placed = true;
                break;
            }
        }
        if (!placed) clusters.push_back({next});
    }
    return clusters;
}

}  // namespace dorvane
