#include "DirectoryWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "HelperThreads.h"
#include "LongPath.h"
#include "ProcessLimits.h"

namespace dorvane {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// A run of at least this many files is worth sharing with the helpers: below
// it, waking them costs about what the status calls they would take over do.
constexpr std::size_t kMinRunAhead = 32;
// At most this many statuses are read ahead at once, so that a stop waits
// for no more than these calls (shared by the helpers) in the largest folder.
constexpr std::size_t kMaxRunAhead = 1024;
// Statuses a thread claims at a time: enough calls that claiming is cheap
// beside them, few enough that the threads finish together.
constexpr std::size_t kStatusChunk = 8;
// Threads sharing a run at most, the walking thread included, whatever the
// processors: each helper costs a wake-up per run, which a run of a few
// hundred status calls split further would not repay.
constexpr std::size_t kMaxWalkThreads = 8;

// Closes a descriptor on every path out of a scope.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
};

// Whether readdir's type leaves the entry possibly a folder, whose status is
// read at its turn.
bool mayBeFolder(unsigned char type) {
    return type == DT_DIR || type == DT_UNKNOWN;
}

}  // namespace

DirectoryWalker::DirectoryWalker(const MountTable& table) : table_(table) {}

DirectoryWalker::DirectoryWalker(const MountTable& table, std::size_t helperThreads)
    : table_(table), helperCount_(helperThreads) {}

DirectoryWalker::~DirectoryWalker() = default;

HelperThreads* DirectoryWalker::helpers() {
    if (!helperCount_) helperCount_ = std::min(usableProcessors(), kMaxWalkThreads) - 1;
    if (*helperCount_ == 0) return nullptr;
    if (!helpers_) helpers_ = std::make_unique<HelperThreads>(*helperCount_);
    return helpers_.get();
}

bool DirectoryWalker::walk(const std::string& root, const WalkCallbacks& callbacks) {
    callbacks_ = &callbacks;
    stopped_ = false;
    ancestors_.clear();
    path_ = root;
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();

    const int fd = ::open(path_.c_str(), kFolderFlags);
    if (fd < 0) {
        if (callbacks.onError) callbacks.onError(path_, errno);
        return false;
    }
    FdGuard guard{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        if (callbacks.onError) callbacks.onError(path_, errno);
        return false;
    }
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    if (isPseudoFileSystem(fd, device, table_)) return true;

    if (path_ == "/") path_.clear();  // children become "/name"
    relativeStart_ = path_.size() + 1;
    ancestors_.emplace_back(device, static_cast<std::uint64_t>(st.st_ino));
    guard.fd = -1;  // walkFolder owns it now
    walkFolder(fd, 0, device);
    return true;
}

void DirectoryWalker::walkFolder(int fd, std::size_t depth, std::uint64_t device) {
    if (nameArenas_.size() <= depth) {
        nameArenas_.resize(depth + 1);
        nameSlices_.resize(depth + 1);
        statusesAhead_.resize(depth + 1);
    }
    std::string& arena = nameArenas_[depth];
    auto& slices = nameSlices_[depth];
    auto& ahead = statusesAhead_[depth];
    arena.clear();
    slices.clear();

    const std::size_t base = path_.size();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        if (callbacks_->onError) callbacks_->onError(path_, error);
        return;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const std::size_t length = std::strlen(name);
        slices.push_back({static_cast<std::uint32_t>(arena.size()), static_cast<std::uint32_t>(length), entry->d_type});
        arena.append(name, length + 1);  // with its NUL, for the *at calls
    }
    if (errno != 0 && callbacks_->onError) callbacks_->onError(path_, errno);

    // Keep the descriptor for *at calls while the tree is shallow; deeper
    // folders release theirs and are reached by full path.
    int dirFd = ::dirfd(dir);
    const bool keepOpen = depth < static_cast<std::size_t>(kMaxOpenLevels);
    if (!keepOpen) {
        ::closedir(dir);
        dir = nullptr;
        dirFd = AT_FDCWD;
    }

    std::sort(slices.begin(), slices.end(), [&arena](const auto& a, const auto& b) {
        return std::string_view(arena.data() + a.offset, a.length) <
               std::string_view(arena.data() + b.offset, b.length);
    });

    // Statuses of slices [aheadStart, aheadEnd) are in `ahead` when
    // aheadRead; up to aheadEnd no new run is looked for.
    std::size_t aheadStart = 0, aheadEnd = 0;
    bool aheadRead = false;
    for (std::size_t i = 0; i < slices.size() && !stopped_; ++i) {
        if (callbacks_->shouldStop && callbacks_->shouldStop()) {
            stopped_ = true;
            break;
        }
        if (i >= aheadEnd) {
            // The run of files from here to the next possible folder.
            aheadStart = i;
            aheadEnd = i + 1;
            aheadRead = false;
            if (keepOpen && !mayBeFolder(slices[i].type)) {
                const std::size_t limit = std::min(slices.size(), i + kMaxRunAhead);
                while (aheadEnd < limit && !mayBeFolder(slices[aheadEnd].type)) ++aheadEnd;
                HelperThreads* threads = aheadEnd - i >= kMinRunAhead ? helpers() : nullptr;
                if (threads) {
                    ahead.resize(aheadEnd - i);
                    const std::function<void(std::size_t)> read = [&](std::size_t k) {
                        StatusAhead& status = ahead[k];
                        const char* at = arena.data() + slices[aheadStart + k].offset;
                        status.error = ::fstatat(dirFd, at, &status.st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
                    };
                    threads->forEach(ahead.size(), kStatusChunk, read);
                    aheadRead = true;
                }
            }
        }
        const char* name = arena.data() + slices[i].offset;
        path_.resize(base);
        path_.push_back('/');
        path_.append(name, slices[i].length);
        // Past the levels kept open, an entry is reached by its full path,
        // which may be longer than the kernel takes in one call.
        std::optional<PathAt> far;
        if (!keepOpen) {
            far.emplace(path_);
            if (far->error()) {
                if (callbacks_->onError) callbacks_->onError(path_, far->error());
                continue;
            }
        }
        const int atFd = far ? far->dirFd() : dirFd;
        const char* at = far ? far->name() : name;

        struct stat own;
        const struct stat* status = &own;
        int error = 0;
        if (aheadRead) {
            status = &ahead[i - aheadStart].st;
            error = ahead[i - aheadStart].error;
        } else if (::fstatat(atFd, at, &own, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
        }
        if (error != 0) {
            if (callbacks_->onError) callbacks_->onError(path_, error);
            continue;
        }
        const struct stat& st = *status;
        const std::string_view fullPath = path_;
        const WalkEntry entry{fullPath, fullPath.substr(base + 1),
                              fullPath.substr(std::min(relativeStart_, fullPath.size())), static_cast<int>(depth), st};
        const WalkAction action = callbacks_->onEntry ? callbacks_->onEntry(entry) : WalkAction::next;
        if (action == WalkAction::stop) {
            stopped_ = true;
            break;
        }
        if (action != WalkAction::descend || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) continue;

        const bool isLink = S_ISLNK(st.st_mode);
        const int childFd = ::openat(atFd, at, kFolderFlags | (isLink ? 0 : O_NOFOLLOW));
        if (childFd < 0) {
            if (callbacks_->onError && !(isLink && errno == ENOTDIR)) callbacks_->onError(path_, errno);
            continue;
        }
        struct stat childSt;
        if (::fstat(childFd, &childSt) != 0) {
            if (callbacks_->onError) callbacks_->onError(path_, errno);
            ::close(childFd);
            continue;
        }
        const auto childDevice = static_cast<std::uint64_t>(childSt.st_dev);
        const auto key = std::make_pair(childDevice, static_cast<std::uint64_t>(childSt.st_ino));
        const bool loops = isLink && std::find(ancestors_.begin(), ancestors_.end(), key) != ancestors_.end();
        if (loops || (childDevice != device && isPseudoFileSystem(childFd, childDevice, table_))) {
            ::close(childFd);
            continue;
        }
        ancestors_.push_back(key);
        walkFolder(childFd, depth + 1, childDevice);
        ancestors_.pop_back();
    }
    path_.resize(base);
    if (dir) ::closedir(dir);
}

}  // namespace dorvane
