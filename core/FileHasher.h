#pragma once
// All reading of file contents for the duplicate pipeline: the partial digest
// of a leading and a trailing sample, the digest of the whole content, and
// byte-for-byte comparison. Calls are blocking, stateless and may run on any
// number of threads at once; each call owns its descriptors and closes them on
// every way out. Files are opened read-only without following a final symbolic
// link and without blocking (a FIFO put in a file's place is refused, never
// waited on), and only regular files are read. Paths of any length are
// reached (LongPath.h).
//
// Methods are virtual so that a test can count or fake what is read.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "Date.h"
#include "FileURL.h"
#include "Sha256.h"

namespace dorvane {

// Why a read failed. Errors are values: the pipeline records them against the
// file and goes on.
struct FileHasherError {
    enum class Kind {
        cancelled,        // the stop token was triggered
        system,           // the file system refused: `code` is the errno value
        unsupportedFile,  // not a regular file
    };
    enum class Operation { attributes, open, read };

    Kind kind = Kind::system;
    Operation operation = Operation::open;
    int code = 0;

    static FileHasherError cancellation() { return {Kind::cancelled, Operation::read, 0}; }
    static FileHasherError unsupported() { return {Kind::unsupportedFile, Operation::open, 0}; }
    static FileHasherError fromErrno(Operation operation, int code) { return {Kind::system, operation, code}; }

    // An open refused because this process (EMFILE) or the system (ENFILE)
    // holds all the descriptors it may: no fault of the file.
    bool isOutOfDescriptors() const {
        return kind == Kind::system && operation == Operation::open && (code == EMFILE || code == ENFILE);
    }

    // The message stored in a scan error, e.g. "Could not open the file: No
    // such file or directory".
    std::string description() const;

    friend bool operator==(const FileHasherError&, const FileHasherError&) = default;
};

// A value, or the error that prevented it.
template <class T>
class FileResult {
public:
    FileResult(T value) : content_(std::move(value)) {}
    FileResult(FileHasherError error) : content_(std::move(error)) {}

    bool ok() const { return content_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(content_); }
    T& value() { return std::get<0>(content_); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    const FileHasherError& error() const { return std::get<1>(content_); }

private:
    std::variant<T, FileHasherError> content_;
};

struct PartialDigest {
    Sha256Digest sample;  // of the first n bytes followed by the last n bytes
    // When the samples were the whole file, each byte once (size at most n,
    // or exactly 2n): the digest of the whole content and its length, so the
    // file need not be read again for its full digest.
    std::optional<Sha256Digest> whole;
    std::int64_t wholeBytes = 0;
};

// How contentClasses() split its files.
struct ContentClasses {
    // For each file, the position of the first file of its class: its own
    // position when no earlier file has its content, and for a file set aside.
    std::vector<std::size_t> firstOfClass;
    // For each file that could not be opened or read, the reason; such a file
    // is set aside in a class of its own while the others are still compared.
    std::vector<std::optional<FileHasherError>> errors;
};

// A file's attributes as the change test compares them.
struct FileStatus {
    std::int64_t size = 0;
    Date modDate;  // modificationDate(), the walkers' own conversion
};

// A caller that holds a read permit for the file it asks the hasher about
// (the pipeline limits reads per volume) may let the hasher hand the permit
// back as soon as the reading is done: partialHash() then reads samples of
// at most kHandBackBytes in full, hands the permit back, and only then
// computes their digest, so that the next file is read meanwhile. The hook
// is installed for the calling thread for the scope's life and is called at
// most once; without a scope every call keeps its permit until it returns.
class ReadPermitHandBack {
public:
    static constexpr std::size_t kHandBackBytes = 512 << 10;

    ReadPermitHandBack(void (*handBack)(void*), void* context);
    ~ReadPermitHandBack();
    ReadPermitHandBack(const ReadPermitHandBack&) = delete;
    ReadPermitHandBack& operator=(const ReadPermitHandBack&) = delete;

    bool handedBack() const { return handedBack_; }
    // The calling thread's scope, if any, that has not handed back yet.
    static ReadPermitHandBack* pending();
    void handBack();

private:
    void (*handBack_)(void*);
    void* context_;
    ReadPermitHandBack* outer_;
    bool handedBack_ = false;
};

class FileHasher {
public:
    using ChunkHandler = std::function<void(std::int64_t bytes)>;

    // Reads go through a per-thread buffer of at most this many bytes,
    // whatever sample or chunk size is asked for: 256 KiB keeps a read cheap
    // in system calls while the bytes are still in the CPU's cache when
    // hashed or compared, and keeps the buffers of many reading threads small.
    static constexpr std::size_t kDefaultReadBufferBytes = 256 << 10;
    // Chunks below this are raised to it.
    static constexpr std::int64_t kMinChunkBytes = 65536;
    // How many files contentClasses() may keep open at once.
    static constexpr std::size_t kMaxFilesCompared = 64;

    explicit FileHasher(std::size_t readBufferBytes = kDefaultReadBufferBytes);
    virtual ~FileHasher() = default;

    // The digest of the first n bytes followed by the last n bytes, n =
    // max(partialBytes, 1); only the first read when the file is at most n
    // bytes long. Overlapping samples enter the digest twice.
    virtual FileResult<PartialDigest> partialHash(const FileURL& url, std::int64_t partialBytes,
                                                  std::stop_token stop = {}) const;

    // The digest of the whole content, read in chunks of max(chunkBytes,
    // 65536) bytes; `onChunk` gets each non-empty chunk's length. Stops with
    // a cancellation error after the chunk in progress.
    virtual FileResult<Sha256Digest> fullHash(const FileURL& url, std::int64_t chunkBytes, std::stop_token stop = {},
                                              const ChunkHandler& onChunk = {}) const;

    // True when both files have the same size and the same bytes. Files of
    // different sizes are not opened.
    virtual FileResult<bool> byteCompare(const FileURL& first, const FileURL& second, std::int64_t chunkBytes,
                                         std::stop_token stop = {}) const;

    // Reads up to kMaxFilesCompared files side by side and splits them into
    // classes of identical content. Every file is opened; files whose size
    // no other file shares are closed unread, and a file stops being read
    // once no other file still matches it. A file that cannot be opened or
    // read is set aside with its error. The call fails as a whole only when
    // stopped, or when the process runs out of descriptors while opening
    // (isOutOfDescriptors): nothing is decided then, and fewer files at once
    // may still succeed.
    virtual FileResult<ContentClasses> contentClasses(std::span<const FileURL> files, std::int64_t chunkBytes,
                                                      std::stop_token stop = {}) const;

    // Size and modification date, without following a final symbolic link.
    virtual FileResult<FileStatus> status(const FileURL& url) const;

private:
    std::size_t readBufferBytes_;
};

}  // namespace dorvane
