#pragma once
// Fixtures for the hasher and pipeline tests: a scratch folder, files written
// from a prefix, a middle and a suffix (so "same size, same ends, different
// middle" is plain to see), records built the way walkers build them, and a
// hasher that counts and can steer what the pipeline reads.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FileHasher.h"
#include "FileRecord.h"
#include "ChildProcess.h"
#include "DeepFolder.h"
#include "LongPath.h"
#include "PipelineProgress.h"

namespace dorvane::testing {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvane-pipeline-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path(const std::string& name) const { return root_ + "/" + name; }

    // Writes prefix + middle + suffix and returns the file's path.
    std::string write(const std::string& name, const std::string& prefix, const std::string& middle = "",
                      const std::string& suffix = "") const {
        const std::string file = path(name);
        std::ofstream(file, std::ios::binary) << prefix << middle << suffix;
        return file;
    }

private:
    std::string root_;
};

// A record as a walk makes it: size, date (through modificationDate) and
// identity from lstat (of a path of any length).
inline FileRecord recordFor(const std::string& path, std::optional<std::string> volume = std::nullopt) {
    struct stat st{};
    statPath(path, st);
    FileRecord record;
    record.url = FileURL(path);
    record.relativePath = FileURL(path).lastPathComponent();
    record.size = st.st_size;
    record.modDate = modificationDate(st);
    record.volumeIdentifier = std::move(volume);
    record.device = st.st_dev;
    record.inode = st.st_ino;
    return record;
}

inline void setModificationTime(const std::string& path, std::time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// prefix followed by a number ("f" and 7 give "f7").
inline std::string numbered(std::string prefix, long long number) {
    prefix += std::to_string(number);
    return prefix;
}

// One progress report as tests compare them.
struct Report {
    PipelineProgress::Phase phase;
    std::int64_t completed, total;
    friend bool operator==(const Report&, const Report&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "(" << rawValue(r.phase) << ", " << r.completed << ", " << r.total << ")";
}

inline Sha256Digest sha(const std::string& bytes) { return Sha256::of(bytes.data(), bytes.size()); }

// Counts the hasher's operations per path and lets a test fail, delay or
// change files around them. Hooks run on the calling (worker) thread.
class RecordingHasher : public FileHasher {
public:
    struct Calls {
        int partial = 0, full = 0, compare = 0, classes = 0, status = 0;
        int opens() const { return partial + full + compare + classes; }
    };

    std::function<void(const FileURL&)> beforePartial, afterPartial, afterFull;
    // Before each side-by-side comparison, with the files it is given.
    std::function<void(std::span<const FileURL>)> beforeContentClasses;
    std::function<std::optional<FileHasherError>(const FileURL&)> partialFailure, fullFailure;
    // After the change test's look at a file (its last look before confirmation).
    std::function<void(const FileURL&)> afterStatus;
    bool failContentClasses = false;

    Calls calls(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto found = calls_.find(path);
        return found == calls_.end() ? Calls{} : found->second;
    }
    int totalOpens() const {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [path, counts] : calls_) total += counts.opens();
        return total;
    }

    FileResult<PartialDigest> partialHash(const FileURL& url, std::int64_t partialBytes,
                                          std::stop_token stop) const override {
        count(url, &Calls::partial);
        if (beforePartial) beforePartial(url);
        if (partialFailure)
            if (auto error = partialFailure(url)) return *error;
        auto result = FileHasher::partialHash(url, partialBytes, stop);
        if (afterPartial) afterPartial(url);
        return result;
    }
    FileResult<Sha256Digest> fullHash(const FileURL& url, std::int64_t chunkBytes, std::stop_token stop,
                                      const ChunkHandler& onChunk) const override {
        count(url, &Calls::full);
        if (fullFailure)
            if (auto error = fullFailure(url)) return *error;
        auto result = FileHasher::fullHash(url, chunkBytes, stop, onChunk);
        if (afterFull) afterFull(url);
        return result;
    }
    FileResult<bool> byteCompare(const FileURL& first, const FileURL& second, std::int64_t chunkBytes,
                                 std::stop_token stop) const override {
        count(first, &Calls::compare);
        count(second, &Calls::compare);
        return FileHasher::byteCompare(first, second, chunkBytes, stop);
    }
    FileResult<ContentClasses> contentClasses(std::span<const FileURL> files, std::int64_t chunkBytes,
                                              std::stop_token stop) const override {
        for (const auto& url : files) count(url, &Calls::classes);
        if (beforeContentClasses) beforeContentClasses(files);
        if (failContentClasses) return FileHasherError::fromErrno(FileHasherError::Operation::read, EIO);
        return FileHasher::contentClasses(files, chunkBytes, stop);
    }
    FileResult<FileStatus> status(const FileURL& url) const override {
        count(url, &Calls::status);
        auto result = FileHasher::status(url);
        if (afterStatus) afterStatus(url);
        return result;
    }

private:
    void count(const FileURL& url, int Calls::*field) const {
        std::lock_guard lock(mutex_);
        ++(calls_[url.path()].*field);
    }
    mutable std::mutex mutex_;
    mutable std::map<std::string, Calls> calls_;  // guarded by mutex_
};

// Lets threads in until `expected` are inside at once, then lets all through.
// A failure guard (not a timing assertion): gives up after ten seconds.
class Gate {
public:
    explicit Gate(int expected) : expected_(expected) {}
    // Returns false when the gate gave up waiting.
    bool pass() {
        std::unique_lock lock(mutex_);
        ++inside_;
        maxInside_ = std::max(maxInside_, inside_);
        if (inside_ >= expected_) open_ = true;
        changed_.notify_all();
        const bool opened = changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
        if (!opened) timedOut_ = true;
        --inside_;
        return opened;
    }
    int maxInside() const {
        std::lock_guard lock(mutex_);
        return maxInside_;
    }
    bool timedOut() const {
        std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const int expected_;
    int inside_ = 0, maxInside_ = 0;  // guarded by mutex_
    bool open_ = false, timedOut_ = false;
};

}  // namespace dorvane::testing
