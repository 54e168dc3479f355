// A move to the Trash as a run: planned in batches whose Trash names are
// taken and recorded before their items move (performMove), each item
// recorded with the marks an undo will know it by (its identity and its
// folder's).

#include "TrashManager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QThread>

#include <algorithm>
#include <map>

#include "ItemGeneration.h"
#include "LongPath.h"
#include "TrashFailureReasons.h"
#include "TrashManagerParts.h"

namespace dorvane {

using namespace trash_manager_parts;

namespace trash_manager_parts {

std::optional<FolderMarks> folderMarks(int folder, const TrashVolume& volume) {
    struct stat st {};
    if (!volume.keepsInodes || folder < 0 || ::fstat(folder, &st) != 0) return std::nullopt;
    FolderMarks marks{static_cast<std::uint64_t>(st.st_ino)};
    marks.birth = birthTime(folder, "", AT_EMPTY_PATH);
    if (!marks.birth) marks.generation = itemGeneration(folder, marks.inode);
    return marks;
}

std::optional<FolderMarks> itemFolderMarks(const PathAt& item, const TrashVolume& volume, FoldersSeen& seen,
                                           bool& unread) {
    unread = false;
    if (!volume.keepsInodes) return std::nullopt;
    struct stat held {};
    const int folder = item.error() ? -1 : item.dirFd();
    if (folder == AT_FDCWD || folder < 0 || ::fstat(folder, &held) != 0) {
        unread = true;
        return std::nullopt;
    }
    const auto [known, added] = seen.try_emplace({held.st_dev, held.st_ino});
    if (added) known->second = folderMarks(folder, volume);
    unread = !known->second;
    return known->second;
}

}  // namespace trash_manager_parts

namespace {

// A file of a batch, with the Trash name taken for it and its record as
// it was then.
struct PlannedMove {
    const FileURL* url;
    TrashReservation reservation;
    const TrashVolume* volume;  // of its Trash folder
    TrashedFileRecord record;
};

// What tells an item from a later one at its inode number, read of the item
// held open as `item` (O_PATH) before it moves: its birth time, else the
// generation its volume keeps, where the volume's identity names it.
struct ItemMarks {
    std::optional<std::int64_t> birth;
    std::optional<std::uint32_t> generation;
};

ItemMarks itemMarks(int item, const struct stat& st, const TrashVolume& volume) {
    ItemMarks marks;
    if (!volume.keepsInodes) return marks;
    marks.birth = birthTime(item, "", AT_EMPTY_PATH);
    if (!marks.birth && volume.namedByIdentity)
        marks.generation = itemGeneration(item, static_cast<std::uint64_t>(st.st_ino));
    return marks;
}

// The identity of the Trash folder `folder` (held as `held`) and its
// "files" for a move to record; none where either cannot be read.
std::optional<TrashFolderIdentity> trashFolderIdentity(int held, const TrashVolume& volume) {
    const auto folder = folderMarks(held, volume);
    const UniqueFd files(held < 0 ? -1 : ::openat(held, "files", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const auto filesMarks = folderMarks(files.get(), volume);
    if (!folder || !filesMarks) return std::nullopt;
    return TrashFolderIdentity{*folder, filesMarks};
}

// The record of an item as `st` describes it, moved to `trashURL`, with
// `marks` read of it.
TrashedFileRecord recordOf(const FileURL& url, const FileURL& trashURL, const struct stat& st,
                           const TrashVolume& volume, const ItemMarks& marks) {
    TrashedFileRecord record{url, trashURL, trashedItemKind(st.st_mode), trashedItemSize(st.st_mode, st.st_size)};
    if (volume.keepsInodes) {
        record.device = static_cast<std::uint64_t>(st.st_dev);
        record.inode = static_cast<std::uint64_t>(st.st_ino);
        record.birth = marks.birth;
        record.generation = marks.generation;
    }
    return record;
}

}  // namespace

// Order of one batch, and why: (1) a Trash name is taken for each file and
// its ".trashinfo" synced, then each "info" folder of the batch is synced
// once (a folder that cannot be synced fails its files as a name that
// cannot be taken does); (2) the record, holding the files moved so far
// and the names just taken, is written and synced; (3) the files move, each
// checked just before. A crash anywhere leaves every moved file in a record
// on disk. The batch's entries are pending, and the record's counts and size
// are those of the files moved before it: an entry whose file never moved (a
// crash or a refusal before its rename) names a Trash item that is not
// there, and performSettle or an undo, finding the file still at its
// original place, drops it; recording after the rename instead would lose
// the undo of up to a whole batch.
TrashMoveWork TrashManager::performMove(const std::vector<FileURL>& urls, const std::vector<FileURL>& authorizedRoots,
                                        const MovePrecheck& precheck, const std::atomic<bool>* stop) const {
    const RunningJob running(jobsRunning_);
    trash_.startRun();
    TrashMoveWork work;
    work.attemptedCount = static_cast<std::int64_t>(urls.size());
    work.date = Date{std::floor(Date::now().sinceReferenceDate)};
    const auto stopped = [stop] { return stop && stop->load(); };
    const auto fail = [&work](const FileURL& url, std::string reason) {
        work.result.failed.emplace_back(url, std::move(reason));
    };
    // A file gone or changed since the scan says so rather than how the Trash failed.
    const auto trashFailed = [&](const FileURL& url, std::string failure) {
        std::optional<std::string> refusal;
        if (precheck) refusal = precheck(url, reachItem(url.path(), authorizedRoots));
        fail(url, refusal ? std::move(*refusal) : std::move(failure));
    };
    // What a run that moves nothing puts back (the store holds this move's
    // record from its first write).
    const std::optional<LastTrashAction> previous = storedLastAction(defaults_);
    bool written = false;
    bool recordFailed = false;
    std::optional<LastTrashAction> unsaved;  // the record whose write failed
    std::map<std::string, TrashVolume> trashFolders;  // met so far, with their volumes
    FoldersSeen foldersSeen;
    AuthorizedScope scope(authorizedRoots);
    std::size_t next = 0;

    while (next < urls.size() && !stopped() && !recordFailed) {
        std::vector<PlannedMove> planned;
        const std::size_t batch = moveBatchSize(work.records.size());
        scope.forgetFolders();
        while (next < urls.size() && planned.size() < batch && !stopped()) {
            const FileURL& url = urls[next++];
            if (!scope.contains(url)) {
                fail(url, "Not inside authorized scope.");
                continue;
            }
            TrashReserveOutcome reserved = trash_.reserve(url.path(), false);
            if (!reserved.reservation) {
                trashFailed(url, std::move(reserved.failure));
                continue;
            }
            // Its ".trashinfo" is written: from the record's next write on,
            // its date is known as one of this run's.
            const std::string& written = reserved.reservation->deletionDate;
            if (!work.trashInfoDates) work.trashInfoDates.emplace(written, written);
            work.trashInfoDates->first = std::min(work.trashInfoDates->first, written);
            work.trashInfoDates->second = std::max(work.trashInfoDates->second, written);
            const std::string folder = FreedesktopTrash::trashFolderOf(reserved.reservation->trashedPath);
            auto met = trashFolders.find(folder);
            if (met == trashFolders.end()) {
                TrashVolume volume = trash_.trashVolume(folder);
                if (volume.identity) work.trashVolumes[folder] = *volume.identity;
                const UniqueFd held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (const auto identity = trashFolderIdentity(held.get(), volume))
                    work.trashFolders[folder] = *identity;
                met = trashFolders.emplace(folder, std::move(volume)).first;
            }
            const FileURL trashURL(reserved.reservation->trashedPath);
            PlannedMove move{&url, std::move(*reserved.reservation), &met->second, {url, trashURL}};
            // Looked up in its folder, held: the marks recorded are those
            // of the folder that held it.
            const PathAt at = PathAt::withFolderHeld(url.path());
            struct stat st {};
            const UniqueFd item(at.error() ? -1 : ::openat(at.dirFd(), at.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (item && ::fstat(item.get(), &st) == 0)
                move.record = recordOf(url, trashURL, st, *move.volume, itemMarks(item.get(), st, *move.volume));
            bool unread = false;
            move.record.folder = itemFolderMarks(at, *move.volume, foldersSeen, unread);
            if (unread) {
                trash_.release(move.reservation);
                trashFailed(url, trash_reasons::kFolderNotRead);
                continue;
            }
            planned.push_back(std::move(move));
        }
        if (stopped()) {
            for (const auto& move : planned) trash_.release(move.reservation);
            break;
        }
        std::map<std::string, std::string> folderFailures;  // "info" folder: empty once synced
        std::erase_if(planned, [&](const PlannedMove& move) {
            const std::string folder = parentPath(move.reservation.infoPath);
            auto synced = folderFailures.find(folder);
            if (synced == folderFailures.end())
                synced = folderFailures.emplace(folder, trash_.syncInfoFolder(folder)).first;
            if (synced->second.empty()) return false;
            trash_.release(move.reservation);
            trashFailed(*move.url, synced->second);
            return true;
        });
        if (planned.empty()) continue;

        // Its counts and size are those of the files moved so far; the
        // batch's files are pending until a later write (or an undo) finds
        // where they are.
        LastTrashAction record = actionOf(work);
        record.attemptedCount = static_cast<std::int64_t>(work.records.size() + work.result.failed.size());
        for (const auto& move : planned) {
            record.movedToTrash.push_back(move.record);
            record.movedToTrash.back().pending = true;
        }
        written = true;
        if (!storeAndSync(record)) {
            recordFailed = true;
            unsaved = std::move(record);
            for (const auto& move : planned) {
                trash_.release(move.reservation);
                fail(*move.url, trash_reasons::kRecordNotSaved);
            }
            for (; next < urls.size(); ++next) fail(urls[next], trash_reasons::kRecordNotSaved);
            break;
        }

        for (std::size_t i = 0; i < planned.size(); ++i) {
            const PlannedMove& move = planned[i];
            if (stopped()) {
                for (std::size_t j = i; j < planned.size(); ++j) trash_.release(planned[j].reservation);
                break;
            }
            const FileURL& url = *move.url;
            const PathAt item = reachItem(url.path(), authorizedRoots);
            if (precheck) {
                if (auto refusal = precheck(url, item)) {
                    trash_.release(move.reservation);
                    fail(url, std::move(*refusal));
                    continue;
                }
            }
            // Held from here to its move, so that its marks are read of the
            // item checked and its inode number goes to no other item.
            struct stat st {};
            const UniqueFd held(item.error() ? -1
                                             : ::openat(item.dirFd(), item.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            const bool statted = held && ::fstat(held.get(), &st) == 0;
            const ItemMarks marks = statted ? itemMarks(held.get(), st, *move.volume) : ItemMarks{};
            // The folder it leaves, held from here to its rename out of it,
            // which must be the one its entry on disk names.
            bool unread = false;
            const auto folder = itemFolderMarks(item, *move.volume, foldersSeen, unread);
            if (!item.error() && (unread || folder != move.record.folder)) {
                trash_.release(move.reservation);
                fail(url, unread ? trash_reasons::kFolderNotRead : trash_reasons::kFolderChangedDuringMove);
                continue;
            }
            const auto outcome = statted ? trash_.moveReserved(move.reservation, item, st)
                                         : trash_.moveReserved(move.reservation, item);
            if (!outcome.trashedPath) {
                fail(url, outcome.failure);
                continue;
            }
            work.result.moved.push_back(url);
            if (statted) {
                // Renamed by its name, what went is what its Trash name
                // held just after; its marks only where it is the item held.
                const struct stat& went = outcome.moved ? *outcome.moved : st;
                const bool heldWent = went.st_dev == st.st_dev && went.st_ino == st.st_ino;
                work.movedBytes += freedBytes(went);
                work.records.push_back(
                    recordOf(url, FileURL(*outcome.trashedPath), went, *move.volume, heldWent ? marks : ItemMarks{}));
                work.records.back().folder = folder;
            } else {
                work.records.push_back(move.record);
            }
        }
    }

    // A stopped run attempted only what it reached.
    if (stopped()) work.attemptedCount = static_cast<std::int64_t>(work.records.size() + work.result.failed.size());
    if (!written) return work;
    if (work.records.empty()) {
        // Unless the store read another program's record in place of this
        // move's: that one stays.
        if (!recordFailed || storedLastAction(defaults_) == unsaved) storeAndSync(previous);
        return work;
    }
    // The run as it ends, without the names its refused files did not take;
    // once this is on disk every moved file is, whatever failed before.
    work.recordStored = storeAndSync(actionOf(work));
    if (!work.recordStored) work.result.recordFailure = trash_reasons::kMovedRecordNotSaved;
    return work;
}

}  // namespace dorvane
