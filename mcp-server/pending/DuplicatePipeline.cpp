/*
 * Finds byte-identical files by bucketing records on exact size, then hashing each file of a size
 * shared by two or more with SHA-256 from OpenSSL and grouping equal digests. hashFile reads the
 * whole file without following links, refuses anything but a regular file and adds each read to
 * bytesHashed. A file that cannot be hashed is recorded as an unreadable error and dropped from
 * its bucket. The stop token, pause and progress parameters are unnamed and so never consulted.
 */
#include "DuplicatePipeline.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace dorvane {

static std::optional<Bytes> hashFile(const FileRecord& record, std::int64_t chunk, std::int64_t& hashed) {
    const int fd = ::open(record.url.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    // The caller's chunk size is clamped to between 4 KiB and 1 MiB: the default 4194304 gives a 1
    // MiB buffer.
    std::vector<char> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(chunk, 4096, 1 << 20)));
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
        EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n));
        hashed += n;
    }
    ::close(fd);
    Bytes digest(32);
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest.data(), &length);
    EVP_MD_CTX_free(ctx);
    // The digest is finished even after a read error so the context is freed, and only then
    // discarded.
    if (n < 0) return std::nullopt;
    return digest;
}

PipelineResult DuplicatePipeline::run(std::vector<FileRecord> records, const ScanOptions& options, std::stop_token,
                                      ShouldPause, ProgressHandler) {
    PipelineResult result;
    result.stats.enumeratedCount = static_cast<std::int64_t>(records.size());
    std::map<std::int64_t, std::vector<FileRecord>> bySize;
    for (auto& record : records) bySize[record.size].push_back(std::move(record));
    for (auto& [size, bucket] : bySize) {
        // A size no other file has cannot hold a duplicate, so such a file is never opened: sizes
        // 10, 10 and 20 give two candidates.
        if (bucket.size() < 2) continue;
        result.stats.candidateCount += static_cast<std::int64_t>(bucket.size());
        std::map<std::string, std::vector<FileRecord>> byHash;
        for (auto& record : bucket) {
            ++result.stats.partialHashedCount;
            ++result.stats.fullHashedCount;
            auto digest = hashFile(record, options.fullHashChunkBytes, result.stats.bytesHashed);
            if (!digest) {
                result.stats.errors.appendCapped(ScanError{Uuid::generate(), record.url, SkipReason::unreadable, "unreadable"});
                continue;
            }
            record.fullHash = *digest;
            byHash[hexString(*digest)].push_back(std::move(record));
        }
        // Only digests shared by two or more files form a group; groups come out by ascending
        // size, then by hex digest.
        for (auto& [digest, files] : byHash)
            if (files.size() > 1) result.groups.push_back(DuplicateGroup{*files.front().fullHash, std::move(files)});
    }
    // stable_sort keeps that order among groups with equal reclaimable bytes.
    std::stable_sort(result.groups.begin(), result.groups.end(),
                     [](const auto& a, const auto& b) { return a.reclaimableBytes() > b.reclaimableBytes(); });
    result.stats.duplicateGroupCount = static_cast<std::int64_t>(result.groups.size());
    result.stats.endedAt = Date::now();
    return result;
}

}  // namespace dorvane
