// The manager's own face: who may ask for what (the authorized roots),
// the wrappers that run a move or an undo and publish its result, and the
// record of the last run (stored, reloaded, written later, cleared) with
// the helpers of TrashManagerParts.h its move and undo share.

#include "TrashManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "FreedesktopTrashParts.h"
#include "LongPath.h"
#include "SettingsKeys.h"
#include "TrashManagerParts.h"

namespace dorvane {

namespace trash_manager_parts {

// A folder's URL may end with "/"; the item is the folder itself.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string parentPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The item's birth time in ns, where its file system keeps one (statx).
std::optional<std::int64_t> birthTime(int dirFd, const char* name, int flags) {
    struct statx st {};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | flags, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME))
        return std::nullopt;
    return static_cast<std::int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
}

std::optional<std::int64_t> birthTime(const std::string& path) {
    const PathAt at(path);
    return at.error() ? std::nullopt : birthTime(at.dirFd(), at.name());
}

// The space a move frees by the item `st` describes: a folder's own size
// says nothing, and a file with another hard link frees nothing.
std::int64_t freedBytes(const struct stat& st) {
    return !S_ISDIR(st.st_mode) && st.st_nlink <= 1 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

// The stored action, decoded once per change of the key (our own saves keep
// theirs with the value, so they are never decoded again).
std::optional<LastTrashAction> storedLastAction(const SettingsStore& defaults) {
    return *defaults.decoded<std::optional<LastTrashAction>>(
        SettingsKey::lastTrashAction, [](const QVariant& value) -> std::optional<LastTrashAction> {
            if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
            const QByteArray data = value.toByteArray();
            return decodeLastTrashAction(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        });
}

// The run as it is stored and published.
LastTrashAction actionOf(const TrashMoveWork& work) {
    LastTrashAction action;
    action.id = work.runID;
    // Stored dates keep whole seconds; the published action matches what a restart reads.
    action.date = work.date.value_or(Date{std::floor(Date::now().sinceReferenceDate)});
    action.attemptedCount = work.attemptedCount;
    action.failedCount = static_cast<std::int64_t>(work.result.failed.size());
    action.movedToTrash = work.records;
    action.movedBytes = work.movedBytes;
    action.trashVolumes = work.trashVolumes;
    action.trashFolders = work.trashFolders;
    action.trashInfoDates = work.trashInfoDates;
    return action;
}

// How many files a batch of a move plans (and so how many move between two
// writes of its record). Every write rewrites the whole record (about 250
// bytes a file), so a batch is at least half the files recorded so far: the
// writes of a run add up to about three times its final record while it
// grows geometrically. The first batch is small, so that a short run writes
// once and starts at once; a batch is at most kMaxMoveBatch files, which
// bounds the names a quit gives back and the pending entries of files that
// never moved a crash can leave (settled at the next start). For
// 500,000 files: 21 writes, about 2.6 million entries (some 650 MB) in all,
// against 125 GB for a write every 1,000 files.
constexpr std::size_t kFirstMoveBatch = 64;

constexpr std::size_t kMaxMoveBatch = 65536;

std::size_t moveBatchSize(std::size_t recorded) {
    return std::clamp(recorded / 2, kFirstMoveBatch, kMaxMoveBatch);
}

AuthorizedScope::AuthorizedScope(const std::vector<FileURL>& roots) {
    for (const auto& root : roots) {
        // Only absolute paths: an unset URL must not stand for the working folder.
        if (root.path().empty() || root.path().front() != '/') continue;
        Root resolved{resolvingSymlinksInPath(root.path()), {}};
        resolved.below = resolved.path;
        if (resolved.below.empty() || resolved.below.back() != '/') resolved.below.push_back('/');
        roots_.push_back(std::move(resolved));
    }
}

bool AuthorizedScope::contains(const FileURL& url) {
    if (url.path().empty() || url.path().front() != '/' || roots_.empty()) return false;
    const std::string path = resolvedParent(url.path());
    return std::any_of(roots_.begin(), roots_.end(), [&](const Root& root) {
        return path == root.path || path.compare(0, root.below.size(), root.below) == 0;
    });
}

std::string AuthorizedScope::resolvedParent(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    const std::string name = trash_parts::lastComponent(trimmed);
    // A name that is no step down, and bytes the system would cut the path at.
    if (trimmed == "/" || name == "." || name == ".." || path.find('\0') != std::string::npos)
        return resolvingSymlinksInParent(path);
    return trash_parts::join(resolvedFolder(parentPath(trimmed)), name);
}

std::string AuthorizedScope::resolvedFolder(const std::string& folder) {
    const std::string trimmed = withoutTrailingSlashes(folder);
    const std::string name = trash_parts::lastComponent(trimmed);
    if (trimmed == "/" || name.empty() || name == "." || name == "..") return resolvingSymlinksInPath(folder);
    // realpath() of "<above>/<name>" is realpath() of "<above>" and the
    // name, where the name is no link (readlink says EINVAL: it exists, in
    // a folder); else as resolvingSymlinksInPath resolves it.
    const std::string above = parentPath(trimmed);
    auto known = folders_.find(above);
    if (known == folders_.end()) {
        std::optional<std::string> real;
        if (char* resolved = ::realpath(withoutTrailingSlashes(above).c_str(), nullptr)) {
            real = resolved;
            std::free(resolved);
        }
        known = folders_.emplace(above, std::move(real)).first;
    }
    if (known->second) {
        std::string resolved = trash_parts::join(*known->second, name);
        char target;
        if (::readlink(resolved.c_str(), &target, 1) < 0 && errno == EINVAL) return resolved;
    }
    return resolvingSymlinksInPath(folder);
}

}  // namespace trash_manager_parts

using namespace trash_manager_parts;

namespace {

QByteArray encodedAction(const std::optional<LastTrashAction>& stored) {
    const std::string data = encodeLastTrashAction(*stored);
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

}  // namespace

TrashManager::TrashManager(SettingsStore& defaults, FreedesktopTrash trash, QObject* parent)
    : QObject(parent), defaults_(defaults), trash_(std::move(trash)), lastAction_(storedLastAction(defaults_)),
      lastActionStored_(lastAction_.has_value()) {
    // Stored data that is no last action is kept aside, as a damaged
    // settings file is, rather than replaced by the next move's record.
    if (!lastAction_ && defaults_.dataValue(SettingsKey::lastTrashAction))
        defaults_.setRecordAside(SettingsKey::lastTrashAction,
                                 QStringLiteral("it is not a record of a move to the Trash"));
}

bool TrashManager::isWithinAuthorizedRoots(const FileURL& url, const std::vector<FileURL>& roots) {
    return AuthorizedScope(roots).contains(url);
}

PathAt TrashManager::reachItem(const std::string& path, const std::vector<FileURL>& roots) {
    std::size_t lead = 0;
    for (const auto& root : roots) {
        const std::string rootPath = withoutTrailingSlashes(root.path());
        if (rootPath.empty() || rootPath.front() != '/' || rootPath.size() <= lead) continue;
        const bool below = rootPath == "/" ? path.size() > 1 && path.front() == '/'
                                           : path.size() > rootPath.size() && path[rootPath.size()] == '/' &&
                                                 path.compare(0, rootPath.size(), rootPath) == 0;
        if (below) lead = rootPath.size();
    }
    if (lead == 0) return PathAt::withFolderHeld(resolvingSymlinksInParent(path));
    return PathAt(path, lead == 1 ? 0 : lead);
}

std::optional<std::int64_t> TrashManager::byteSize(const FileURL& url) {
    struct stat st {};
    if (statPath(url.path(), st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

TrashResult TrashManager::moveToTrash(const std::vector<FileURL>& urls, const std::vector<FileURL>& authorizedRoots) {
    Q_ASSERT(QThread::currentThread() == thread());
    TrashMoveWork work = performMove(urls, authorizedRoots);
    recordMove(work);
    return std::move(work.result);
}

bool TrashManager::storeAndSync(std::optional<LastTrashAction> action) const {
    if (action)
        setLastActionLater(std::move(*action));
    else
        defaults_.remove(SettingsKey::lastTrashAction);
    // Judged by the record's own file: the settings file may be kept back.
    return defaults_.syncRecord(SettingsKey::lastTrashAction);
}

void TrashManager::recordMove(const TrashMoveWork& work) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (work.records.empty()) return;
    // Equal to what performMove stored: the store writes nothing again.
    saveLastAction(actionOf(work), work.recordStored);
}

std::optional<TrashRestoreResult> TrashManager::undoLastTrashRun(const std::vector<FileURL>& authorizedRoots) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!lastAction_) return std::nullopt;
    TrashRestoreWork work = performRestore(*lastAction_, authorizedRoots);
    recordRestore(work);
    return std::move(work.result);
}

void TrashManager::recordSettle(const TrashSettleWork& work) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (lastAction_ != work.interrupted) return;
    if (work.settled) saveLastAction(*work.settled, work.stored);
    else clearLastAction();
}

void TrashManager::recordRestore(const TrashRestoreWork& work) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (work.remaining.empty()) {
        clearLastAction();
    } else {
        // The record on disk holds at least what is left of the run.
        saveLastAction(work.narrowed, lastActionStored_);
    }
}

void TrashManager::reloadLastAction() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (jobsRunning_.load() > 0) return;
    std::optional<LastTrashAction> stored = storedLastAction(defaults_);
    if (stored == lastAction_) return;
    lastAction_ = std::move(stored);
    // Another writer's record is taken as on disk.
    lastActionStored_ = lastAction_.has_value();
    emit lastActionChanged();
}

void TrashManager::saveLastAction(const LastTrashAction& action, bool stored) {
    setLastActionLater(action);
    const bool changed = lastAction_ != action || lastActionStored_ != stored;
    lastAction_ = action;
    lastActionStored_ = stored;
    if (changed) emit lastActionChanged();
}

void TrashManager::setLastActionLater(LastTrashAction action) const {
    defaults_.setEncodedLater<std::optional<LastTrashAction>>(
        SettingsKey::lastTrashAction, std::make_shared<const std::optional<LastTrashAction>>(std::move(action)),
        encodedAction);
}

void TrashManager::clearLastAction() {
    defaults_.remove(SettingsKey::lastTrashAction);
    if (!lastAction_) return;
    lastAction_.reset();
    emit lastActionChanged();
}

}  // namespace dorvane
