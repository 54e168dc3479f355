#include "CandidateSpoolWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "JsonText.h"
#include "LongPath.h"
#include "TextUtf8.h"
#include "Uuid.h"

namespace dorvane {

namespace {

// Reads come in chunks of this size: the reader holds one chunk and one
// unfinished line besides the decoded list, never the whole file.
constexpr std::size_t kReadChunkBytes = 65536;
// Room reserved in the decoded list before the first record.
constexpr std::size_t kInitialRecordCapacity = 4096;
// A spool of some ten million candidates; a larger file is no spool of ours.
constexpr std::uint64_t kMaxSpoolBytes = std::uint64_t{4} << 30;

std::string describe(const std::string& path, int error) {
    return path + ": " + std::system_category().message(error);
}

// Closes a descriptor on every path out of a scope.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
};

// mkdir -p with mode 0700 for every folder it creates. False, with errno
// set, when one cannot be created.
bool makeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// A file name that is not UTF-8 is written with its invalid bytes replaced in
// relativePath and fileTypeHint; the url keeps the exact bytes. Both are parts
// of the url's path, so the exact forms are taken back from it whenever they
// agree with what was written.
void restoreNameBytes(FileRecord& record) {
    const std::string& path = record.url.path();
    if (isValidUtf8(path)) return;
    // relativePath is the path's last (slashes + 1) components.
    const auto slashes = static_cast<std::size_t>(std::count(record.relativePath.begin(), record.relativePath.end(), '/'));
    std::size_t start = path.size();
    for (std::size_t k = 0; k <= slashes && start != std::string::npos; ++k)
        start = start == 0 ? std::string::npos : path.rfind('/', start - 1);
    if (start != std::string::npos) {
        std::string exact = path.substr(start + 1);
        if (sanitizedUtf8(exact) == record.relativePath) record.relativePath = std::move(exact);
    }
    if (record.fileTypeHint) {
        std::optional<std::string> exact = fileTypeHintForName(record.url.lastPathComponent());
        if (exact && sanitizedUtf8(*exact) == *record.fileTypeHint) record.fileTypeHint = std::move(exact);
    }
}

}  // namespace

std::string CandidateSpoolWriter::defaultFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/dorvane-candidate-spool";
}

std::unique_ptr<CandidateSpoolWriter> CandidateSpoolWriter::create(std::string& error, const std::string& folder) {
    if (folder.empty() || folder.front() != '/') {
        error = describe(folder, ENOENT);
        return nullptr;
    }
    if (!makeFolders(folder)) {
        error = describe(folder, errno);
        return nullptr;
    }
    // O_NOFOLLOW: a link planted in place of the folder is refused (ELOOP).
    FdGuard dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) {
        error = describe(folder, errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(dir.fd, &st) != 0) {
        error = describe(folder, errno);
        return nullptr;
    }
    if (st.st_uid != ::geteuid()) {
        error = folder + ": the folder belongs to another user";
        return nullptr;
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.fd, 0700) != 0) {
        error = describe(folder, errno);
        return nullptr;
    }
    const std::string name = Uuid::generate().toString() + ".jsonl";
    const int fd = ::openat(dir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = describe(folder + "/" + name, errno);
        return nullptr;
    }
    return std::unique_ptr<CandidateSpoolWriter>(new CandidateSpoolWriter(FileURL(folder + "/" + name), fd));
}

bool CandidateSpoolWriter::append(const FileRecord& record, std::string& error) {
    if (fd_ < 0) {
        error = describe(fileURL_.path(), EBADF);
        return false;
    }
    line_ = dumpCompact(toJson(record));
    line_.push_back('\n');
    std::size_t written = 0;
    while (written < line_.size()) {
        const ssize_t n = ::write(fd_, line_.data() + written, line_.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = describe(fileURL_.path(), errno);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    committed_ += line_.size();
    return true;
}

void CandidateSpoolWriter::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

std::optional<std::vector<FileRecord>> loadCandidateSpool(const FileURL& url, std::string* error,
                                                          std::uint64_t byteLimit) {
    const auto fail = [&](std::string description) -> std::optional<std::vector<FileRecord>> {
        if (error) *error = std::move(description);
        return std::nullopt;
    };
    // Only a regular file is opened (a FIFO would never answer), without
    // waiting, and read to a bound.
    struct stat st {};
    if (statPath(url.path(), st) != 0) return fail(describe(url.path(), errno));
    if (!S_ISREG(st.st_mode)) return fail(url.path() + ": not a regular file");
    FdGuard file{openPath(url.path(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return fail(describe(url.path(), errno));
    if (::fstat(file.fd, &st) != 0) return fail(describe(url.path(), errno));
    if (!S_ISREG(st.st_mode)) return fail(url.path() + ": not a regular file");
    const auto tooLarge = [&] { return fail(url.path() + ": larger than a candidate spool can be (4 GiB)"); };
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSpoolBytes && byteLimit > kMaxSpoolBytes) return tooLarge();

    std::vector<FileRecord> records;
    records.reserve(kInitialRecordCapacity);
    std::size_t lineNumber = 0;
    const auto decode = [&](std::string_view line) {
        ++lineNumber;
        if (line.empty()) return true;
        const nlohmann::json object = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
        std::optional<FileRecord> record = object.is_discarded() ? std::nullopt : fileRecordFromJson(object);
        if (!record) return false;
        restoreNameBytes(*record);
        records.push_back(std::move(*record));
        return true;
    };
    const auto badLine = [&] {
        return fail(url.path() + ": line " + std::to_string(lineNumber) + " is not a valid candidate record");
    };

    std::string buffer;
    std::size_t lineStart = 0;  // where the unfinished line begins in buffer
    // One byte beyond the bound is read, so a file grown since it was opened is noticed.
    std::uint64_t remaining = std::min(byteLimit, kMaxSpoolBytes + 1);
    std::uint64_t total = 0;
    while (remaining > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunkBytes, remaining));
        const std::size_t end = buffer.size();
        buffer.resize(end + want);
        const ssize_t n = ::read(file.fd, buffer.data() + end, want);
        if (n < 0) {
            if (errno == EINTR) {
                buffer.resize(end);
                continue;
            }
            return fail(describe(url.path(), errno));
        }
        buffer.resize(end + static_cast<std::size_t>(n));
        if (n == 0) break;
        remaining -= static_cast<std::uint64_t>(n);
        total += static_cast<std::uint64_t>(n);
        if (total > kMaxSpoolBytes) return tooLarge();
        for (std::size_t feed; (feed = buffer.find('\n', std::max(lineStart, end))) != std::string::npos;) {
            if (!decode(std::string_view(buffer).substr(lineStart, feed - lineStart))) return badLine();
            lineStart = feed + 1;
        }
        buffer.erase(0, lineStart);
        lineStart = 0;
    }
    if (!buffer.empty() && !decode(buffer)) return badLine();
    return records;
}

void deleteCandidateSpool(const std::optional<FileURL>& url) {
    if (url) unlinkPath(url->path());
}

}  // namespace dorvane
