#include "FileHasher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "LongPath.h"

namespace dorvane {

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Read-only, no final symbolic link, no waiting for a writer if a FIFO was
// put in the file's place, not inherited by child processes.
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// Side-by-side comparison shares this many buffer bytes among the files it
// reads, each file getting at least kMinComparePiece.
constexpr std::size_t kCompareBudgetFactor = 2;
constexpr std::size_t kMinComparePiece = 16384;

std::int64_t saturatingDouble(std::int64_t n) { return n > kInt64Max / 2 ? kInt64Max : 2 * n; }

// The calling thread's read buffer, grown on demand and never shrunk, so a
// worker allocates it once for all its files.
std::uint8_t* threadBuffer(std::size_t bytes) {
    thread_local std::unique_ptr<std::uint8_t[]> storage;
    thread_local std::size_t capacity = 0;
    if (capacity < bytes) {
        storage.reset();
        storage.reset(new std::uint8_t[bytes]);
        capacity = bytes;
    }
    return storage.get();
}

class OpenFile {
public:
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    ~OpenFile() { close(); }

    // Opens the file and checks on the descriptor that it is a regular file.
    std::optional<FileHasherError> open(const std::string& path) {
        fd_ = openPath(path, kOpenFlags);
        if (fd_ < 0) return FileHasherError::fromErrno(FileHasherError::Operation::open, errno);
        struct stat st;
        if (::fstat(fd_, &st) != 0) return FileHasherError::fromErrno(FileHasherError::Operation::attributes, errno);
        if (!S_ISREG(st.st_mode)) return FileHasherError::unsupported();
        size_ = st.st_size;
        return std::nullopt;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);  // an error while closing a read-only file changes nothing
        fd_ = -1;
    }
    void adviseSequential() const { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }
    int fd() const { return fd_; }
    std::int64_t size() const { return size_; }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

struct ReadOutcome {
    std::int64_t bytes = 0;
    bool reachedEnd = false;  // a read returned no bytes
};

// Reads `length` bytes from `offset`, or fewer when the file ends first, in
// pieces of at most `pieceBytes` through `buffer`, handing each piece to
// sink(offset, data, size). Short and interrupted reads are repeated until the
// piece is complete or a read returns nothing.
template <class Sink>
FileResult<ReadOutcome> readRange(int fd, std::int64_t offset, std::int64_t length, std::uint8_t* buffer,
                                  std::size_t pieceBytes, Sink&& sink) {
    ReadOutcome outcome;
    while (outcome.bytes < length && !outcome.reachedEnd) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - outcome.bytes, pieceBytes));
        const std::int64_t pieceOffset = offset + outcome.bytes;
        std::size_t filled = 0;
        while (filled < want) {
            const ssize_t got = ::pread(fd, buffer + filled, want - filled, pieceOffset + filled);
            if (got < 0) {
                if (errno == EINTR) continue;
                return FileHasherError::fromErrno(FileHasherError::Operation::read, errno);
            }
            if (got == 0) {
                outcome.reachedEnd = true;
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
        if (filled != 0) sink(pieceOffset, buffer, filled);
        outcome.bytes += static_cast<std::int64_t>(filled);
    }
    return outcome;
}

// Follows the bytes of the partial samples to tell whether they were the
// whole file: every byte from offset 0 up to the size seen when the file was
// opened, each once, in order. Then the sample digest is also the digest of
// the whole content. That holds for files of at most n bytes and of exactly
// 2n bytes; overlapping samples (n < size < 2n) would need a second digest
// over the same bytes, which costs more than it saves for the many files
// whose samples already differ. A file that grows after it was opened is not
// noticed here; the full-hash stage's change test catches it.
class WholeContent {
public:
    WholeContent(bool possible, std::int64_t size) : valid_(possible), size_(size) {}

    void add(std::int64_t offset, std::size_t size) {
        if (offset != covered_) valid_ = false;
        covered_ = offset + static_cast<std::int64_t>(size);
    }

    void finishInto(PartialDigest& result) const {
        if (!valid_ || covered_ != size_) return;
        result.whole = result.sample;
        result.wholeBytes = covered_;
    }

private:
    bool valid_;
    std::int64_t size_;
    std::int64_t covered_ = 0;
};

Sha256& threadDigest() {
    thread_local Sha256 digest;
    return digest;
}

thread_local ReadPermitHandBack* currentHandBack = nullptr;

}  // namespace

ReadPermitHandBack::ReadPermitHandBack(void (*handBack)(void*), void* context)
    : handBack_(handBack), context_(context), outer_(currentHandBack) {
    currentHandBack = this;
}

ReadPermitHandBack::~ReadPermitHandBack() { currentHandBack = outer_; }

ReadPermitHandBack* ReadPermitHandBack::pending() {
    return currentHandBack && !currentHandBack->handedBack_ ? currentHandBack : nullptr;
}

void ReadPermitHandBack::handBack() {
    if (handedBack_) return;
    handedBack_ = true;
    handBack_(context_);
}

std::string FileHasherError::description() const {
    switch (kind) {
        case Kind::cancelled:
            return "Cancelled.";
        case Kind::unsupportedFile:
            return "Not a regular file.";
        case Kind::system:
            break;
    }
    const char* action = operation == Operation::attributes ? "Could not read the file's attributes: "
                         : operation == Operation::open     ? "Could not open the file: "
                                                            : "Could not read the file: ";
    const char* detail = ::strerrordesc_np(code);
    return std::string(action) + (detail ? detail : "Unknown error " + std::to_string(code));
}

FileHasher::FileHasher(std::size_t readBufferBytes) : readBufferBytes_(std::max<std::size_t>(readBufferBytes, 1)) {}

FileResult<PartialDigest> FileHasher::partialHash(const FileURL& url, std::int64_t partialBytes,
                                                  std::stop_token stop) const {
    if (stop.stop_requested()) return FileHasherError::cancellation();
    OpenFile file;
    if (auto error = file.open(url.path())) return *error;
    if (stop.stop_requested()) return FileHasherError::cancellation();

    const std::int64_t size = file.size();
    const std::int64_t n = std::max<std::int64_t>(partialBytes, 1);
    const bool hasTail = n < size;
    const std::int64_t headBytes = std::min(n, size);
    const std::int64_t sampleBytes = headBytes + (hasTail ? n : 0);

    Sha256& sample = threadDigest();
    sample.reset();
    WholeContent whole(size <= n || size == saturatingDouble(n), size);
    auto track = [&](std::int64_t offset, const std::uint8_t*, std::size_t bytes) { whole.add(offset, bytes); };

    // With a read permit to hand back, small samples are read whole first
    // and hashed after the permit is back.
    ReadPermitHandBack* handBack = ReadPermitHandBack::pending();
    if (handBack && sampleBytes <= static_cast<std::int64_t>(ReadPermitHandBack::kHandBackBytes)) {
        std::uint8_t* buffer = threadBuffer(std::max<std::size_t>(static_cast<std::size_t>(sampleBytes), 1));
        const auto headLength = static_cast<std::size_t>(headBytes);
        auto head = readRange(file.fd(), 0, headBytes, buffer, std::max<std::size_t>(headLength, 1), track);
        if (!head) return head.error();
        std::int64_t filled = head->bytes;
        if (hasTail) {
            if (stop.stop_requested()) return FileHasherError::cancellation();
            auto tail = readRange(file.fd(), size - n, n, buffer + filled, static_cast<std::size_t>(n), track);
            if (!tail) return tail.error();
            filled += tail->bytes;
        }
        file.close();
        handBack->handBack();
        sample.update(buffer, static_cast<std::size_t>(filled));
    } else {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(n, readBufferBytes_));
        std::uint8_t* buffer = threadBuffer(piece);
        auto sink = [&](std::int64_t offset, const std::uint8_t* data, std::size_t bytes) {
            sample.update(data, bytes);
            whole.add(offset, bytes);
        };
        // The first sample of a file shorter than n is the whole file: asking
        // for no more than its size saves the read that would only find the end.
        auto head = readRange(file.fd(), 0, headBytes, buffer, piece, sink);
        if (!head) return head.error();
        if (hasTail) {
            if (stop.stop_requested()) return FileHasherError::cancellation();
            auto tail = readRange(file.fd(), size - n, n, buffer, piece, sink);
            if (!tail) return tail.error();
        }
    }

    PartialDigest result;
    result.sample = sample.finish();
    whole.finishInto(result);
    return result;
}

FileResult<Sha256Digest> FileHasher::fullHash(const FileURL& url, std::int64_t chunkBytes, std::stop_token stop,
                                              const ChunkHandler& onChunk) const {
    if (stop.stop_requested()) return FileHasherError::cancellation();
    OpenFile file;
    if (auto error = file.open(url.path())) return *error;
    const std::int64_t chunk = std::max(chunkBytes, kMinChunkBytes);
    const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(chunk, readBufferBytes_));
    if (file.size() > static_cast<std::int64_t>(piece)) file.adviseSequential();
    std::uint8_t* buffer = threadBuffer(piece);
    Sha256& digest = threadDigest();
    digest.reset();
    if (stop.stop_requested()) return FileHasherError::cancellation();

    std::int64_t offset = 0;
    for (;;) {
        auto read = readRange(file.fd(), offset, chunk, buffer, piece,
                              [&](std::int64_t, const std::uint8_t* data, std::size_t bytes) { digest.update(data, bytes); });
        if (!read) return read.error();
        if (read->bytes == 0) break;
        offset += read->bytes;
        if (onChunk) onChunk(read->bytes);
        if (stop.stop_requested()) return FileHasherError::cancellation();
        if (read->reachedEnd) break;  // the next read would return nothing
    }
    return digest.finish();
}

static FileResult<std::int64_t> sizeAt(const FileURL& url) {
    struct stat st;
    if (statPath(url.path(), st) != 0)
        return FileHasherError::fromErrno(FileHasherError::Operation::attributes, errno);
    return static_cast<std::int64_t>(st.st_size);
}

FileResult<bool> FileHasher::byteCompare(const FileURL& first, const FileURL& second, std::int64_t chunkBytes,
                                         std::stop_token stop) const {
    if (stop.stop_requested()) return FileHasherError::cancellation();
    auto firstSize = sizeAt(first);
    if (!firstSize) return firstSize.error();
    auto secondSize = sizeAt(second);
    if (!secondSize) return secondSize.error();
    if (*firstSize != *secondSize) return false;

    OpenFile a, b;
    if (auto error = a.open(first.path())) return *error;
    if (auto error = b.open(second.path())) return *error;
    const std::int64_t chunk = std::max(chunkBytes, kMinChunkBytes);
    const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(chunk, readBufferBytes_));
    if (a.size() > static_cast<std::int64_t>(piece)) {
        a.adviseSequential();
        b.adviseSequential();
    }
    std::uint8_t* bufferA = threadBuffer(2 * piece);
    std::uint8_t* bufferB = bufferA + piece;
    if (stop.stop_requested()) return FileHasherError::cancellation();

    auto noSink = [](std::int64_t, const std::uint8_t*, std::size_t) {};
    std::int64_t offset = 0, inChunk = 0;
    for (;;) {
        auto readA = readRange(a.fd(), offset, static_cast<std::int64_t>(piece), bufferA, piece, noSink);
        if (!readA) return readA.error();
        auto readB = readRange(b.fd(), offset, static_cast<std::int64_t>(piece), bufferB, piece, noSink);
        if (!readB) return readB.error();
        if (readA->bytes != readB->bytes) return false;
        if (std::memcmp(bufferA, bufferB, static_cast<std::size_t>(readA->bytes)) != 0) return false;
        if (readA->bytes == 0 || (readA->reachedEnd && readB->reachedEnd)) return true;
        offset += readA->bytes;
        inChunk += readA->bytes;
        if (inChunk >= chunk) {
            inChunk = 0;
            if (stop.stop_requested()) return FileHasherError::cancellation();
        }
    }
}

FileResult<ContentClasses> FileHasher::contentClasses(std::span<const FileURL> files, std::int64_t chunkBytes,
                                                      std::stop_token stop) const {
    const std::size_t count = files.size();
    ContentClasses result;
    result.firstOfClass.resize(count);
    result.errors.resize(count);
    std::vector<std::size_t>& firstOfClass = result.firstOfClass;
    for (std::size_t i = 0; i < count; ++i) firstOfClass[i] = i;
    if (stop.stop_requested()) return FileHasherError::cancellation();
    if (count < 2) return result;

    // Every file is opened once, and its size taken from the open file.
    // Classes start as runs of equal size, in order of first appearance; each
    // class lists its files in input order. A file that cannot be opened
    // stays alone; running out of descriptors ends the call.
    std::vector<OpenFile> open(count);
    std::vector<bool> usable(count, true);
    for (std::size_t i = 0; i < count; ++i) {
        if (auto error = open[i].open(files[i].path())) {
            if (error->isOutOfDescriptors()) return *error;
            result.errors[i] = *error;
            usable[i] = false;
            open[i].close();
        }
    }
    std::vector<std::vector<std::size_t>> active;
    {
        std::vector<bool> placed(count, false);
        for (std::size_t i = 0; i < count; ++i) {
            if (placed[i] || !usable[i]) continue;
            std::vector<std::size_t> members{i};
            for (std::size_t j = i + 1; j < count; ++j)
                if (!placed[j] && usable[j] && open[j].size() == open[i].size()) {
                    members.push_back(j);
                    placed[j] = true;
                }
            if (members.size() > 1)
                active.push_back(std::move(members));
            else
                open[i].close();
        }
    }
    if (active.empty()) return result;

    std::vector<std::size_t> slot(count, 0);
    std::size_t slots = 0;
    for (const auto& members : active)
        for (std::size_t i : members) slot[i] = slots++;
    const std::int64_t chunk = std::max(chunkBytes, kMinChunkBytes);
    const std::size_t piece = std::min<std::size_t>(
        {readBufferBytes_, static_cast<std::size_t>(chunk),
         std::max(kMinComparePiece, kCompareBudgetFactor * readBufferBytes_ / slots)});
    for (const auto& members : active)
        if (open[members.front()].size() > static_cast<std::int64_t>(piece))
            for (std::size_t i : members) open[i].adviseSequential();
    std::uint8_t* buffers = threadBuffer(slots * piece);
    auto bufferOf = [&](std::size_t i) { return buffers + slot[i] * piece; };
    std::vector<std::int64_t> lengths(count, 0);
    auto noSink = [](std::int64_t, const std::uint8_t*, std::size_t) {};

    // All files of a class have the same size and have read the same bytes so
    // far, so one offset per class serves. Each round reads the next piece of
    // every file still matched by another and splits classes where the
    // pieces differ. A class ends at its files' size; a file that turns out
    // shorter ends its reading early and stands apart by its length, and a
    // file whose read fails is set aside.
    std::vector<std::int64_t> offsets(active.size(), 0);
    std::int64_t inChunk = 0;
    std::vector<std::size_t> readable;
    while (!active.empty()) {
        std::vector<std::vector<std::size_t>> next;
        std::vector<std::int64_t> nextOffsets;
        for (std::size_t c = 0; c < active.size(); ++c) {
            const std::int64_t want =
                std::min<std::int64_t>(static_cast<std::int64_t>(piece), open[active[c].front()].size() - offsets[c]);
            readable.clear();
            for (std::size_t i : active[c]) {
                auto read = readRange(open[i].fd(), offsets[c], want, bufferOf(i), piece, noSink);
                if (!read) {
                    result.errors[i] = read.error();
                    open[i].close();
                    continue;
                }
                lengths[i] = read->bytes;
                readable.push_back(i);
            }
            std::vector<std::vector<std::size_t>> split;
            for (std::size_t i : readable) {
                auto same = std::find_if(split.begin(), split.end(), [&](const std::vector<std::size_t>& group) {
                    const std::size_t first = group.front();
                    return lengths[first] == lengths[i] &&
                           std::memcmp(bufferOf(first), bufferOf(i), static_cast<std::size_t>(lengths[i])) == 0;
                });
                if (same == split.end())
                    split.push_back({i});
                else
                    same->push_back(i);
            }
            for (auto& group : split) {
                const std::size_t first = group.front();
                const std::int64_t offset = offsets[c] + lengths[first];
                if (group.size() > 1 && lengths[first] == want && offset < open[first].size()) {
                    nextOffsets.push_back(offset);
                    next.push_back(std::move(group));
                    continue;
                }
                for (std::size_t i : group) {
                    firstOfClass[i] = first;
                    open[i].close();
                }
            }
        }
        active = std::move(next);
        offsets = std::move(nextOffsets);
        inChunk += static_cast<std::int64_t>(piece);
        if (inChunk >= chunk) {
            inChunk = 0;
            if (stop.stop_requested()) return FileHasherError::cancellation();
        }
    }
    return result;
}

FileResult<FileStatus> FileHasher::status(const FileURL& url) const {
    struct stat st;
    if (statPath(url.path(), st) != 0)
        return FileHasherError::fromErrno(FileHasherError::Operation::attributes, errno);
    return FileStatus{static_cast<std::int64_t>(st.st_size), modificationDate(st)};
}

}  // namespace dorvane
