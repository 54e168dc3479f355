/*
 * Moves chosen items to the freedesktop Trash, but only inside the authorized roots, and can undo
 * the most recent move. Each public operation has two steps. A const perform step works on the
 * files and returns a work value. A record step, asserted to run on the object's thread, then
 * stores the outcome. The last action lives in lastAction_ and is mirrored under one settings key;
 * lastActionChanged fires only when the held action really changes. An undo narrows the stored
 * action to the records that still could not be restored, or removes the key when none remain.
 */
#include "TrashManager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QThread>

#include <cmath>

#include "LongPath.h"
#include "SettingsKeys.h"
#include "TrashFailureReasons.h"

namespace dorvane {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return statPath(path, st) == 0;
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return statPath(path, st, true) == 0 && S_ISDIR(st.st_mode);
}

// A folder's URL may end with "/"; the item is the folder itself.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string parentPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // A path with no slash, or one directly under the root such as "/a", gets "/" as its parent;
    // "/a/b" gives "/a".
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The stored action, decoded once per change of the key (our own saves keep
// theirs with the value, so they are never decoded again).
std::optional<LastTrashAction> storedLastAction(const SettingsStore& defaults) {
    return *defaults.decoded<std::optional<LastTrashAction>>(
        SettingsKey::lastTrashAction, [](const QVariant& value) -> std::optional<LastTrashAction> {
            // Anything that is not raw bytes reads as no action, and so does bytes that
            // decodeLastTrashAction rejects.
            if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
            const QByteArray data = value.toByteArray();
            return decodeLastTrashAction(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        });
}

}  // namespace

// The last action is read once here; later changes made outside this object are picked up only
// through reloadLastAction.
TrashManager::TrashManager(SettingsStore& defaults, FreedesktopTrash trash, QObject* parent)
    : QObject(parent), defaults_(defaults), trash_(std::move(trash)), lastAction_(storedLastAction(defaults_)) {
    // Stored data that is no last action is kept aside, as a damaged
    // settings file is, rather than replaced by the next move's record.
    if (!lastAction_ && defaults_.dataValue(SettingsKey::lastTrashAction))
        defaults_.setRecordAside(SettingsKey::lastTrashAction,
                                 QStringLiteral("it is not a record of a move to the Trash"));
}

bool TrashManager::isWithinAuthorizedRoots(const FileURL& url, const std::vector<FileURL>& roots) {
    // Only absolute paths: an unset URL must not stand for the working folder.
    auto isAbsolute = [](const FileURL& u) { return !u.path().empty() && u.path().front() == '/'; };
    if (!isAbsolute(url)) return false;
    // Only the item's parent has its links resolved, so a symbolic-link item is judged by the
    // folder it sits in, not by its target; each root is resolved fully.
    const std::string path = resolvingSymlinksInParent(url.path());
    for (const auto& root : roots) {
        if (!isAbsolute(root)) continue;
        std::string rootPath = resolvingSymlinksInPath(root.path());
        if (path == rootPath) return true;
        // The added separator keeps root "/data/a" from accepting "/data/ab"; a path equal to the
        // root was already accepted above.
        if (rootPath.empty() || rootPath.back() != '/') rootPath.push_back('/');
        if (path.compare(0, rootPath.size(), rootPath) == 0) return true;
    }
    return false;
}

PathAt TrashManager::reachItem(const std::string& path, const std::vector<FileURL>& roots) {
    // lead ends as the length of the longest root that strictly contains the path, whatever the
    // order of roots: with roots "/data" and "/data/music", "/data/music/a.mp3" gives 11.
    std::size_t lead = 0;
    for (const auto& root : roots) {
        const std::string rootPath = withoutTrailingSlashes(root.path());
        // Roots no longer than the current lead cannot replace it, and a root equal to the path
        // itself never counts as containing it.
        if (rootPath.empty() || rootPath.front() != '/' || rootPath.size() <= lead) continue;
        const bool below = rootPath == "/" ? path.size() > 1 && path.front() == '/'
                                           : path.size() > rootPath.size() && path[rootPath.size()] == '/' &&
                                                 path.compare(0, rootPath.size(), rootPath) == 0;
        if (below) lead = rootPath.size();
    }
    // No containing root: the item is reached by its parent's resolved path instead.
    if (lead == 0) return PathAt(resolvingSymlinksInParent(path));
    // Root "/" gives a lead of 1, which is passed on as 0.
    return PathAt(path, lead == 1 ? 0 : lead);
}

std::optional<std::int64_t> TrashManager::byteSize(const FileURL& url) {
    struct stat st {};
    if (statPath(url.path(), st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    // Allocated size, not length: st_blocks counts 512-byte units, so a sparse file reports less
    // than its length. A folder has no size here.
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

TrashResult TrashManager::moveToTrash(const std::vector<FileURL>& urls, const std::vector<FileURL>& authorizedRoots) {
    Q_ASSERT(QThread::currentThread() == thread());
    // attemptedCount covers every URL given, including ones refused for scope or by the precheck.
    TrashMoveWork work = performMove(urls, authorizedRoots);
    recordMove(work);
    return std::move(work.result);
}

TrashMoveWork TrashManager::performMove(const std::vector<FileURL>& urls, const std::vector<FileURL>& authorizedRoots,
                                        const MovePrecheck& precheck) const {
    TrashMoveWork work;
    work.attemptedCount = static_cast<std::int64_t>(urls.size());
    for (const auto& url : urls) {
        if (!isWithinAuthorizedRoots(url, authorizedRoots)) {
            work.result.failed.emplace_back(url, "Not inside authorized scope.");
            continue;
        }
        const PathAt item = reachItem(url.path(), authorizedRoots);
        // The precheck is optional; any refusal text it returns becomes that URL's failure.
        if (precheck) {
            if (auto refusal = precheck(url, item)) {
                work.result.failed.emplace_back(url, std::move(*refusal));
                continue;
            }
        }
        struct stat st {};
        // Sized before the move, while the item is still at its place; without following links, so
        // a link counts its own blocks, and a folder adds no bytes.
        const bool sized = !item.error() && ::fstatat(item.dirFd(), item.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                           !S_ISDIR(st.st_mode);
        const auto outcome = trash_.moveToTrash(url.path(), item);
        if (!outcome.trashedPath) {
            work.result.failed.emplace_back(url, outcome.failure);
            continue;
        }
        work.result.moved.push_back(url);
        // A file with another hard link frees nothing.
        if (sized && st.st_nlink <= 1) work.movedBytes += static_cast<std::int64_t>(st.st_blocks) * 512;
        // Each record pairs the original URL with the item's place in the Trash, which
        // performRestore uses to bring it back.
        work.records.push_back({url, FileURL(*outcome.trashedPath)});
    }
    return work;
}

void TrashManager::recordMove(const TrashMoveWork& work) {
    Q_ASSERT(QThread::currentThread() == thread());
    // A run that moved nothing leaves the previous last action, and the chance to undo it,
    // untouched.
    if (work.records.empty()) return;
    LastTrashAction action;
    // Stored dates keep whole seconds; the published action matches what a restart reads.
    action.date = Date{std::floor(Date::now().sinceReferenceDate)};
    action.attemptedCount = work.attemptedCount;
    action.failedCount = static_cast<std::int64_t>(work.result.failed.size());
    action.movedToTrash = work.records;
    action.movedBytes = work.movedBytes;
    saveLastAction(action);
}

std::optional<TrashRestoreResult> TrashManager::undoLastTrashRun(const std::vector<FileURL>& authorizedRoots) {
    Q_ASSERT(QThread::currentThread() == thread());
    // No last action gives no result at all, which callers can tell apart from an undo that
    // restored nothing.
    if (!lastAction_) return std::nullopt;
    TrashRestoreWork work = performRestore(*lastAction_, authorizedRoots);
    recordRestore(work);
    return std::move(work.result);
}

TrashRestoreWork TrashManager::performRestore(const LastTrashAction& action,
                                              const std::vector<FileURL>& authorizedRoots) const {
    TrashRestoreWork work;
    work.action = action;
    TrashRestoreResult& result = work.result;
    result.runID = action.id;
    std::vector<TrashedFileRecord>& remaining = work.remaining;
    for (const auto& record : action.movedToTrash) {
        const FileURL& original = record.originalURL;
        const std::string originalPath = withoutTrailingSlashes(original.path());
        if (!isWithinAuthorizedRoots(original, authorizedRoots)) {
            result.failed.emplace_back(original, "Original location is outside currently authorized sources.");
            remaining.push_back(record);
        } else if (record.trashURL && !trash_.trashFolderReachable(record.trashURL->path())) {
            result.failed.emplace_back(original, trash_reasons::kVolumeUnavailable);
            remaining.push_back(record);
        } else if (!record.trashURL || !trash_.holds(record.trashURL->path(), originalPath)) {
            result.missingFromTrash.push_back(original);
        } else if (exists(originalPath)) {
            result.conflicts.push_back(original);
            remaining.push_back(record);
        } else if (!folderExists(parentPath(originalPath))) {
            result.failed.emplace_back(original, trash_reasons::kParentFolderMissing);
            remaining.push_back(record);
        } else {
            const auto outcome = trash_.restore(record.trashURL->path(), originalPath);
            switch (outcome.status) {
                case TrashRestoreStatus::restored:
                    result.restored.push_back(original);
                    break;
                case TrashRestoreStatus::conflict:
                    result.conflicts.push_back(original);
                    remaining.push_back(record);
                    break;
                case TrashRestoreStatus::failed:
                    result.failed.emplace_back(original, outcome.failure);
                    remaining.push_back(record);
                    break;
            }
        }
    }
    return work;
}

void TrashManager::recordRestore(const TrashRestoreWork& work) {
    Q_ASSERT(QThread::currentThread() == thread());
    // Every record was either restored or missing from the Trash, so the key is removed.
    if (work.remaining.empty()) {
        clearLastAction();
    } else {
        // Id, date and counts stay those of the original run; only the list of records shrinks.
        LastTrashAction narrowed = work.action;
        narrowed.movedToTrash = work.remaining;
        saveLastAction(narrowed);
    }
}

void TrashManager::reloadLastAction() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::optional<LastTrashAction> stored = storedLastAction(defaults_);
    // Equal values emit nothing, so a reload after this object's own save stays silent.
    if (stored == lastAction_) return;
    lastAction_ = std::move(stored);
    emit lastActionChanged();
}

void TrashManager::saveLastAction(const LastTrashAction& action) {
    // A run of many files makes a long text: it is made off this thread.
    defaults_.setEncodedLater<std::optional<LastTrashAction>>(
        SettingsKey::lastTrashAction, std::make_shared<const std::optional<LastTrashAction>>(action),
        [](const std::optional<LastTrashAction>& stored) {
            // The shared value is always made from the action passed in, so it is dereferenced
            // without a check.
            const std::string data = encodeLastTrashAction(*stored);
            return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
        });
    // Compared before the assignment, since afterwards the two would always be equal.
    const bool changed = lastAction_ != action;
    lastAction_ = action;
    if (changed) emit lastActionChanged();
}

void TrashManager::clearLastAction() {
    // The key is removed even when nothing is held in memory; the signal fires only when an action
    // was held.
    defaults_.remove(SettingsKey::lastTrashAction);
    if (!lastAction_) return;
    lastAction_.reset();
    emit lastActionChanged();
}

}  // namespace dorvane
