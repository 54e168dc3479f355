// The undo of a run and the settle beside it: what an item found at its
// Trash name or at its original place is (the moved item or not), what a
// Trash folder met on the way stands as (TrashFolderStates), and when an
// entry leaves the run (performRestore, performSettle).

#include "TrashManager.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QThread>

#include <algorithm>
#include <map>
#include <tuple>

#include "ItemGeneration.h"
#include "LongPath.h"
#include "TrashFailureReasons.h"
#include "TrashManagerParts.h"
#include "UndoJudgement.h"

namespace dorvane {

using namespace trash_manager_parts;

namespace {

// When an item leaves a run. An undo and a settle drop an entry only on
// evidence that no other mount and no other volume could show, and keep it
// for the next undo or start to look again wherever the evidence cannot
// tell. So:
// - Only "not found" says an item is gone, and only of a Trash folder on the
//   volume the run recorded (the home Trash's too), looked at again once
//   the items were looked for: the folder held (TrashFolderHold) before they
//   were, on the same mount all along, not renamed away.
// - Where a volume can be told only by a device number, which the next
//   volume mounted there may get, what stands at an item's original place
//   settles its entry only once the volume mounted now shows a trace of the
//   run that a copy of the user's folders would not (TrashFolderStates::
//   traced).
// - An item at its Trash name, or at its original place, is the moved item
//   only by what the record holds of it (isMovedItem).

// Where an item was found.
enum class FoundAt {
    trashName,  // its Trash name (its ".trashinfo" there, if any, names its original path)
    originalPlace,
};

// Whether the item `st` describes, found at `path`, is the item the record
// moved. The one answer for an undo and a settle, wherever they look. Only
// what the item itself carries answers it, never a ".trashinfo": any
// program writes one with the same path and a date of the same second, and
// it stays when the item under it is replaced.
// - A record that holds the item's identity is answered by it: its inode
//   and birth time, whatever the device number now is. Only a file system
//   that keeps inode numbers is recorded so, and its volume mounted again
//   (a stick in another port, after a reboot) gets another device number.
//   Where the file system keeps no birth time (ext4 with small inodes, ext2,
//   ext3), a number freed when the Trash is emptied may be a new item's:
//   the generation its volume keeps with the number (recorded only where
//   the volume's identity names it) tells them apart, with the kind, and a
//   file written to after it moved (a log) is still the one moved. Without
//   a generation (NFS, tmpfs, a record of an older version), the kind and
//   size must match.
// - A record without it (an older version; FAT, exFAT or an unknown file
//   system) by the kind and size it holds (what it does not hold is taken
//   as matching). At the original place a record without the kind cannot
//   tell, nor can one without the identity on a volume that may be another
//   (`volumeUnverified`): both say no.
// `item`, where given, is the item held open (O_PATH): its birth time and
// generation are read of it, whatever stands at `path` meanwhile.
bool isMovedItem(const FreedesktopTrash& trash, const TrashedFileRecord& record, const struct stat& st,
                 const std::string& path, FoundAt where, bool volumeUnverified = false, int item = -1) {
    const bool kind = !record.kind || *record.kind == trashedItemKind(st.st_mode);
    const bool kindAndSize = kind && (!record.size || trashedItemSize(st.st_mode, st.st_size) == record.size);
    if (record.inode) {
        if (static_cast<std::uint64_t>(st.st_ino) != *record.inode) return false;
        if (record.birth)
            return (item >= 0 ? birthTime(item, "", AT_EMPTY_PATH) : birthTime(path)) == record.birth;
        if (record.generation) {
            const auto generation =
                item >= 0 ? trash.generationOf(item, path, *record.inode) : trash.generationOf(path, *record.inode);
            return kind && generation == record.generation;
        }
        return kindAndSize;
    }
    // A kind and size at the original place on a volume that may be another
    // say nothing of where the item went.
    if (where == FoundAt::originalPlace && (!record.kind || volumeUnverified)) return false;
    return kindAndSize;
}

// Whether `date`, a ".trashinfo"'s DeletionDate, is one the move of `action`
// wrote; false where the run does not know its dates (older records).
bool isRunDate(const LastTrashAction& action, const std::optional<std::string>& date) {
    return action.trashInfoDates && date && !date->empty() && *date >= action.trashInfoDates->first &&
           *date <= action.trashInfoDates->second;
}

// What an item's original place holds.
struct OriginalPlace {
    int error = 0;          // the place could not be looked at (not "not found")
    bool occupied = false;  // something stands there
    bool holdsItem = false;  // ... and it is the recorded item (isMovedItem)
    struct stat item {};
};

OriginalPlace lookAtOriginal(const FreedesktopTrash& trash, const TrashedFileRecord& record, const std::string& path,
                             bool volumeUnverified = false) {
    OriginalPlace place;
    if (trash.statItem(path, place.item) != 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) place.error = error;
        return place;
    }
    place.occupied = true;
    place.holdsItem = isMovedItem(trash, record, place.item, path, FoundAt::originalPlace, volumeUnverified);
    return place;
}

// What an item that left the Trash takes off a run's figures: the space it
// held there, as the move counted it. That is its allocated size now unless
// it changed size since it came back (written to after a kill): then its
// recorded size, in whole blocks of its file system.
std::int64_t bytesItHeld(const TrashedFileRecord& record, const struct stat& st) {
    const std::int64_t now = freedBytes(st);
    if (now == 0 || !record.size || trashedItemSize(st.st_mode, st.st_size) == record.size) return now;
    const std::int64_t block = st.st_blksize > 0 ? st.st_blksize : 512;
    return (*record.size + block - 1) / block * block;
}

// The original place of an entry a kill left marked (pending: its move may
// never have happened; restoring: an undo may have put it back) whose Trash
// name may be empty. The item stands there when its identity says so, where
// it is recorded; else when it is of the recorded kind and size (the marks
// say the item was at one of its two places), provided its Trash name is
// empty and the ".trashinfo" left there, if any, names that place. On a
// volume known only by a device number that is enough only once the volume
// shows a trace of the run (TrashFolderStates::traced): the caller asks.
// Its Trash name is looked at through `access`, the look's hold on its
// Trash folder (none held: nothing stands there).
OriginalPlace lookAtOriginalOfMarked(const FreedesktopTrash& trash, const TrashedFileRecord& record,
                                     const std::string& path, const TrashFolderAccess& access) {
    OriginalPlace place = lookAtOriginal(trash, record, path);
    if (place.holdsItem && !record.inode && record.trashURL && !trash.emptyFor(access, record.trashURL->path(), path))
        place.holdsItem = false;
    return place;
}

// True when the entry at a recorded Trash name holds the recorded item.
bool holdsRecordedEntry(const FreedesktopTrash& trash, const TrashedFileRecord& record, const TrashEntryCheck& entry,
                        bool volumeUnverified) {
    if (entry.state != TrashEntryState::held && entry.state != TrashEntryState::unlabelled) return false;
    return isMovedItem(trash, record, entry.item, record.trashURL->path(), FoundAt::trashName, volumeUnverified,
                       entry.itemFd.get());
}

// Whether the folder held as `folder` shows `recorded`, as a move recorded
// the one it used: the same inode, and the same birth time or generation
// where one was recorded.
bool showsIdentity(const FreedesktopTrash& trash, int folder, const std::string& path, const FolderMarks& recorded) {
    struct stat st {};
    if (folder < 0 || ::fstat(folder, &st) != 0 || static_cast<std::uint64_t>(st.st_ino) != recorded.inode)
        return false;
    if (recorded.birth) return birthTime(folder, "", AT_EMPTY_PATH) == recorded.birth;
    if (recorded.generation) return trash.generationOf(folder, path, recorded.inode) == recorded.generation;
    return true;
}

// The state of each Trash folder an undo or a settle meets, with the hold
// taken on it just before its state was asked (so that what is looked at
// after is what the hold vouches for), and the folder itself held for
// acting in (TrashFolderAccess) once the state vouched for it. Asked once
// per folder when first met, then again at every lookAgain (a folder that
// is gone reads the mount table, a recorded volume is compared with the
// one mounted), and whenever another folder or mount is found standing in
// its place. Every step an item of it takes goes through the access of
// the look that stands then, never through one of an earlier look.
class TrashFolderStates {
public:
    TrashFolderStates(const FreedesktopTrash& trash, const LastTrashAction& action) : trash_(trash), action_(action) {}
    std::pair<TrashFolderState, int> of(const FileURL& trashURL) {
        const std::string folder = FreedesktopTrash::trashFolderOf(trashURL.path());
        auto known = folders_.find(folder);
        if (known == folders_.end()) known = folders_.emplace(folder, look(trashURL.path())).first;
        return {known->second.state, known->second.error};
    }
    // Looks at every folder met so far again. From now on its items are
    // judged by what this look finds (a folder swapped for a link is not
    // looked in any more), and stillThere tells whether what was judged
    // since the last look stands.
    void lookAgain() {
        for (auto& [folder, known] : folders_) lookAgain(known);
    }
    // The same for the Trash folder of `trashURL` alone, met before.
    std::pair<TrashFolderState, int> lookAgain(const FileURL& trashURL) {
        Folder& known = folders_.at(FreedesktopTrash::trashFolderOf(trashURL.path()));
        lookAgain(known);
        return {known.state, known.error};
    }
    // Whether the Trash folder of `trashURL` and its "files", as the look
    // that stands now holds them, are the ones the move used, by the
    // identity it recorded. Where a record of an older version holds none
    // for "files", only where no other user may change the folder, and so
    // put another "files" in it.
    bool recordedFolder(const FileURL& trashURL) const {
        const std::string folder = FreedesktopTrash::trashFolderOf(trashURL.path());
        const auto recorded = action_.trashFolders.find(folder);
        const TrashFolderAccess& access = folders_.at(folder).access;
        if (recorded == action_.trashFolders.end() || !access.folder) return false;
        const TrashFolderIdentity& identity = recorded->second;
        if (!showsIdentity(trash_, access.folder.get(), folder, identity)) return false;
        if (identity.files)
            return access.files && showsIdentity(trash_, access.files.get(), folder + "/files", *identity.files);
        return !access.othersMayChangeFolder;
    }
    // Calls `act` with each folder the look that stands now holds.
    template <typename Act>
    void forEachAccess(const Act& act) const {
        for (const auto& [folder, known] : folders_)
            if (known.access.folder) act(known.access);
    }
    // Whether the look that stands now vouches for `entry`, found gone from
    // the Trash folder of `trashURL`, where another user may rename that
    // folder away: not found in the "files" held under the recorded
    // identity; or a label that names another path in the "info" of that
    // folder, where no other user may change it.
    bool vouchedGone(const TrashEntryCheck& entry, const FileURL& trashURL) const {
        if (entry.goneBy == TrashGoneBy::path || !recordedFolder(trashURL)) return false;
        return entry.goneBy == TrashGoneBy::files || !accessOf(trashURL).othersMayChangeFolder;
    }
    // How many looks were taken so far: a folder held since an earlier
    // count may be on a mount that a new look found gone.
    std::uint64_t looks() const { return looks_; }
    // The Trash folder of `trashURL` as the look that stands now holds it.
    const TrashFolderAccess& accessOf(const FileURL& trashURL) const {
        return folders_.at(FreedesktopTrash::trashFolderOf(trashURL.path())).access;
    }
    // What stands at the Trash name of `trashURL`, examined through the
    // look that stands now; where another folder or mount has taken its
    // folder's place since, through a new look (once). `state` is the
    // state of the look it was examined through, or of the one that keeps
    // it from being looked at (keptForFolder; gone: not examined).
    TrashEntryCheck examine(const FileURL& trashURL, const std::string& originalPath,
                            std::pair<TrashFolderState, int>& state) {
        state = of(trashURL);
        for (int looks = 0;; ++looks) {
            if (keptForFolder(state.first, state.second) || state.first == TrashFolderState::gone) return {};
            const TrashFolderAccess& access = accessOf(trashURL);
            TrashEntryCheck entry = trash_.examine(access, trashURL.path(), originalPath);
            // Where another user may rename what the volume's top folder
            // holds, the folder at this place may not be the one the move
            // used: an item not found in it proves nothing, unless the
            // folder and its "files" show the identity recorded of that one,
            // and the item was not found in those very folders. Nothing at
            // the folder's path, while the folder held may show the item
            // still, says only that the folder was moved away.
            if (entry.state == TrashEntryState::gone && access.othersMayRename && !vouchedGone(entry, trashURL)) {
                state = {TrashFolderState::untrusted, 0};
                return {};
            }
            if (entry.state != TrashEntryState::folderReplaced) return entry;
            // Replaced again at once: nothing can be told now.
            if (looks > 0) return {TrashEntryState::unreachable, TrashGoneBy::path, EAGAIN, {}, std::nullopt, {}};
            state = lookAgain(trashURL);
        }
    }
    // True when items judged gone from the Trash folder of `trashURL` while
    // it was in `judged` state may leave a run: looked at again after they
    // were looked for (lookAgain), it was held throughout on one mount
    // (FreedesktopTrash::heldThroughout), as at every look before, and is
    // still on the recorded volume (or, when that could not be told then,
    // still cannot). A volume that leaves while they are looked for (a stick
    // pulled, unmounted lazily, even if mounted again at once) makes every
    // item look gone; so does a folder renamed away, for as long as this
    // undo goes on.
    bool stillThere(const FileURL& trashURL, TrashFolderState judged) const {
        const Folder& now = folders_.at(FreedesktopTrash::trashFolderOf(trashURL.path()));
        if (now.changed) return false;
        if (now.state == TrashFolderState::unverified) return judged == TrashFolderState::unverified;
        return now.state == TrashFolderState::present || now.state == TrashFolderState::gone;
    }
    // Why an item of the Trash folder of `trashURL` is kept when its drop
    // was not confirmed (stillThere): as the folder is now.
    std::string whyKept(const FileURL& trashURL) {
        const auto [state, error] = of(trashURL);
        if (state == TrashFolderState::unverified) return trash_reasons::kVolumeMayBeAnother;
        return keptForFolder(state, error).value_or(trash_reasons::kVolumeNotConnected);
    }
    // True when the Trash folder of `trashURL`, as held now, shows a trace
    // of this run that a copy of the user's folders would not: at one of
    // the run's Trash names in it, a ".trashinfo" that names the item's
    // original path (and, where the run knows its dates, carries one of
    // them), or an item of the recorded kind and size. Looked for once per
    // hold. A device number is no trace: a new mount often gets the last one's.
    bool traced(const FileURL& trashURL) {
        const std::string folder = FreedesktopTrash::trashFolderOf(trashURL.path());
        Folder& known = folders_.at(folder);
        if (!known.trace) {
            known.trace = std::any_of(
                action_.movedToTrash.begin(), action_.movedToTrash.end(), [&](const TrashedFileRecord& record) {
                    if (!record.trashURL || FreedesktopTrash::trashFolderOf(record.trashURL->path()) != folder)
                        return false;
                    const std::string& trashedPath = record.trashURL->path();
                    const std::string original = withoutTrailingSlashes(record.originalURL.path());
                    const TrashEntryCheck entry = trash_.examine(known.access, trashedPath, original);
                    if (entry.state == TrashEntryState::unlabelled)
                        return isMovedItem(trash_, record, entry.item, trashedPath, FoundAt::trashName, true,
                                           entry.itemFd.get());
                    if (entry.state == TrashEntryState::folderReplaced) return false;
                    // The label, with its item or without it (a name a
                    // stopped move took, a ".trashinfo" a kill left).
                    const auto date = entry.state == TrashEntryState::held
                                          ? std::optional(entry.deletionDate.value_or(std::string()))
                                          : trash_.labelDateFor(known.access, trashedPath, original);
                    return date && (!action_.trashInfoDates || isRunDate(action_, date));
                });
        }
        return *known.trace;
    }

private:
    struct Folder {
        std::string trashedPath;  // a Trash name in it, to ask its state by
        TrashFolderState state = TrashFolderState::unreachable;
        int error = 0;
        TrashFolderHold hold;
        bool changed = false;        // a look found it not held throughout since the one before
        std::optional<bool> trace;   // traced(), once asked
        TrashFolderAccess access;    // present or unverified: the folder this look holds
    };
    Folder look(const std::string& trashedPath) const {
        ++looks_;
        const std::string folder = FreedesktopTrash::trashFolderOf(trashedPath);
        Folder found;
        found.trashedPath = trashedPath;
        found.hold = trash_.holdTrashFolder(folder);
        const auto volume = action_.trashVolumes.find(folder);
        found.state = trash_.trashFolderState(trashedPath, &found.error,
                                              volume == action_.trashVolumes.end() ? nullptr : &volume->second);
        if (found.state != TrashFolderState::present && found.state != TrashFolderState::unverified) return found;
        // Held after its state was told, and checked against the hold taken
        // before: what the look vouched for is what is acted in.
        found.access = trash_.openTrashFolder(folder);
        const TrashFolderAccess& access = found.access;
        if (access.linked) {
            found.state = TrashFolderState::linked;
        } else if (access.untrusted) {
            found.state = TrashFolderState::untrusted;
        } else if (!access.folder && access.error != ENOENT && access.error != ENOTDIR) {
            found.state = TrashFolderState::unreachable;
            found.error = access.error;
        } else if (access.folder && !access.files && access.filesError == EXDEV) {
            // Another file system mounted over its "files".
            found.state = TrashFolderState::unreachable;
            found.error = EXDEV;
        } else if (access.folder && !sameFolder(found.hold, access)) {
            // Replaced between the two: nothing can be told now.
            found.state = TrashFolderState::unreachable;
            found.error = EAGAIN;
        }
        if (found.state != TrashFolderState::present && found.state != TrashFolderState::unverified)
            found.access = {};
        return found;
    }
    // Whether `access` holds the folder `hold` holds ("files", or the Trash
    // folder where it has none).
    static bool sameFolder(const TrashFolderHold& hold, const TrashFolderAccess& access) {
        const UniqueFd* held = hold.depth == 0 ? &access.files : hold.depth == 1 ? &access.folder : nullptr;
        struct stat st {};
        return held && *held && ::fstat(held->get(), &st) == 0 && st.st_dev == hold.device && st.st_ino == hold.inode;
    }
    void lookAgain(Folder& known) const {
        Folder now = look(known.trashedPath);
        now.changed = known.changed || !FreedesktopTrash::heldThroughout(known.hold, now.hold);
        if (!now.changed) now.trace = known.trace;
        known = std::move(now);
    }

    const FreedesktopTrash& trash_;
    const LastTrashAction& action_;
    std::map<std::string, Folder> folders_;
    mutable std::uint64_t looks_ = 0;
};

// Takes items that left `action` off its figures: `count` of them, whose
// sizes add up to `bytes` (none when one of them had no known size, which
// leaves the size unknown).
void takeOffFigures(LastTrashAction& action, std::int64_t count, std::optional<std::int64_t> bytes) {
    action.attemptedCount = std::max(action.failedCount, action.attemptedCount - count);
    if (action.movedBytes && bytes)
        action.movedBytes = std::max<std::int64_t>(0, *action.movedBytes - *bytes);
    else
        action.movedBytes.reset();
}

// The original folders an undo holds open at once: an eighth of the
// descriptors this process may open, at most 256; past it they are walked
// again.
constexpr std::size_t kMaxHeldOriginalFolders = 256;

std::size_t heldOriginalFoldersAtMost() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxHeldOriginalFolders;
    return std::min<std::size_t>(kMaxHeldOriginalFolders, static_cast<std::size_t>(limit.rlim_cur / 8));
}

// Out of descriptors, for the process or the system.
bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// The original folders an undo reached, walked once for the items that
// share one and held for them, as long as no Trash folder is looked at
// anew (a volume mounted again is another mount, which a folder held from
// before does not reach); every batch of an undo ends with such a look. A
// walk that found no folder is not kept: a folder put back by the batch
// may be there for the next item. They never cost an item its undo: out of
// descriptors, they are let go and its steps made again. Each is walked as
// the items that go back into it need: following links where another user
// may put entries only for items whose folder has a recorded identity
// (`known`). Its identity is checked once, for the first marks asked (the
// items of one folder share them). The folders passed on the way to them
// are held the same way, and shared with them the descriptors allowed, so
// that a walk to a folder goes on from the deepest one held on its way
// (OriginalWayPoints): the folders above thousands of original folders are
// walked once.
class OriginalFolders {
public:
    struct Held {
        OriginalFolder walked;
        // What it showed of the folder the items of one device and marks
        // left, last asked.
        struct Shown {
            FolderMarks marks;
            dev_t device;
            FolderIdentitySeen seen;
        };
        std::optional<Shown> shown;
    };

    explicit OriginalFolders(const FreedesktopTrash& trash) : trash_(trash), heldAtMost_(heldOriginalFoldersAtMost()) {}

    // The folder at `folder`, walked as `known` asks; `looks` is the count
    // of Trash folder looks taken so far (TrashFolderStates::looks): a new
    // one lets every folder held go. Valid until the next call.
    Held& of(const std::string& folder, bool known, std::uint64_t looks) {
        if (since_ != looks) {
            letGo();
            since_ = looks;
        }
        const std::pair key(folder, known);
        if (const auto held = held_.find(key); held != held_.end()) return held->second;
        OriginalFolder walked = walk(folder, known);
        if (!walked.folder && outOfDescriptors(walked.error) && letGo()) walked = walk(folder, known);
        if (!walked.folder || heldAtMost_ == 0) return notReached_ = Held{std::move(walked), std::nullopt};
        if (held_.size() + passed_.size() >= heldAtMost_) letGo();
        return held_.emplace(key, Held{std::move(walked), std::nullopt}).first->second;
    }

    // What the folder `held`, reached at `path` for `record` (which
    // records the identity of the folder it left, `device` the one its item
    // is held on in its Trash folder, moved on `runDate`), shows of that
    // folder: the identity on that device, and, where it does not, whether
    // it was born after the run.
    FolderIdentitySeen folderItLeft(Held& held, const std::string& path, const TrashedFileRecord& record,
                                    dev_t device, Date runDate) const {
        if (held.shown && held.shown->marks == *record.folder && held.shown->device == device) return held.shown->seen;
        FolderIdentitySeen seen;
        const int folder = held.walked.folder.get();
        struct stat st {};
        if (::fstat(folder, &st) == 0) {
            seen.onAnotherVolume = st.st_dev != device;
            seen.shows = !seen.onAnotherVolume && showsIdentity(trash_, folder, path, *record.folder);
            if (!seen.shows) {
                const auto birth = birthTime(folder, "", AT_EMPTY_PATH);
                seen.bornAfterRun = birth && *birth > static_cast<std::int64_t>(runDate.unixSeconds()) * 1'000'000'000;
            }
        }
        held.shown = Held::Shown{*record.folder, device, seen};
        return seen;
    }

    // Lets every folder held go, so that a step that ran out of descriptors
    // can be made again; false when none was held (nothing to gain).
    bool letGo() {
        if (held_.empty() && passed_.size() == 0) return false;
        held_.clear();
        passed_.clear();
        return true;
    }

private:
    // The folder at `folder`, walked on from the deepest folder held on
    // its way, holding those it passes while a descriptor is left for it.
    OriginalFolder walk(const std::string& folder, bool known) {
        const std::size_t holding = held_.size() + passed_.size() + 1;
        return trash_.openOriginalFolder(folder, known, passed_, heldAtMost_ > holding ? heldAtMost_ - holding : 0);
    }

    const FreedesktopTrash& trash_;
    const std::size_t heldAtMost_;
    std::map<std::pair<std::string, bool>, Held> held_;
    OriginalWayPoints passed_;  // the folders passed on the way to those held
    std::uint64_t since_ = 0;  // the looks count the folders held date from
    Held notReached_;          // the last walk not kept
};

// What an undo found of one item: the verdict, and what its looks hold to
// act on it.
struct UndoItemLooks {
    UndoJudgement judged;  // a verdict, never a look
    TrashFolderState folder = TrashFolderState::unreachable;  // its Trash folder's state when it was looked for
    TrashEntryCheck entry;  // its Trash name as examined, its item held open for the restore
    OriginalPlace place;    // drop: what its original place holds
    const OriginalFolder* to = nullptr;  // putBack: the folder it goes back into, held by `originalFolders`
};

// Judges `record` (its mark of being restored cleared; `marked`: as read)
// by judgeUndoItem, making each look the judge asks for and no other: its
// Trash name through the look `folderStates` holds (once more, out of
// descriptors, after the original folders held are let go), its original
// place, its original folder (held by `originalFolders`, until its next
// call), against the run's date `runDate` where that folder must be the one
// the item left.
UndoItemLooks judgeWithLooks(const FreedesktopTrash& trash, TrashFolderStates& folderStates,
                             OriginalFolders& originalFolders, const TrashedFileRecord& record, bool marked,
                             bool withinRoots, const std::string& originalPath, Date runDate) {
    UndoItemLooks looks;
    UndoItemSeen seen;
    seen.withinRoots = withinRoots;
    seen.hasTrashURL = record.trashURL.has_value();
    seen.marked = marked;
    seen.hasItemIdentity = record.inode.has_value();
    seen.hasFolderIdentity = record.folder.has_value();
    if (seen.withinRoots && seen.hasTrashURL) {
        std::pair<TrashFolderState, int> look;
        looks.entry = folderStates.examine(*record.trashURL, originalPath, look);
        if (looks.entry.state == TrashEntryState::unreachable && outOfDescriptors(looks.entry.error) &&
            originalFolders.letGo())
            looks.entry = folderStates.examine(*record.trashURL, originalPath, look);
        std::tie(seen.folder, seen.folderError) = look;
        seen.entry = looks.entry.state;
        seen.entryError = looks.entry.error;
        // Reads nothing of an entry that holds no item.
        seen.entryHoldsItem =
            holdsRecordedEntry(trash, record, looks.entry, seen.folder == TrashFolderState::unverified);
    }
    looks.folder = seen.folder;
    std::string originalFolder;
    OriginalFolders::Held* held = nullptr;
    for (;;) {
        looks.judged = judgeUndoItem(seen);
        switch (looks.judged.step) {
            case UndoStep::keep:
            case UndoStep::keepAsRead:
            case UndoStep::conflict:
            case UndoStep::missing:
            case UndoStep::drop: return looks;
            case UndoStep::putBack:
                looks.to = &held->walked;
                return looks;
            case UndoStep::lookAtOriginalPlace:
                looks.place = lookAtOriginal(trash, record, originalPath);
                seen.originalPlace = OriginalPlaceSeen{looks.place.error, looks.place.holdsItem};
                break;
            case UndoStep::lookForTrace: seen.traced = folderStates.traced(*record.trashURL); break;
            case UndoStep::lookForMarkedItem:
                looks.place =
                    lookAtOriginalOfMarked(trash, record, originalPath, folderStates.accessOf(*record.trashURL));
                seen.originalPlace = OriginalPlaceSeen{looks.place.error, looks.place.holdsItem};
                break;
            case UndoStep::reachOriginalFolder: {
                originalFolder = parentPath(originalPath);
                held = &originalFolders.of(originalFolder, seen.hasFolderIdentity, folderStates.looks());
                const OriginalFolder& to = held->walked;
                seen.originalFolder = originalFolder;
                seen.way = OriginalWaySeen{static_cast<bool>(to.folder),  to.error,
                                           to.refusedLink,                to.othersMayPutEntries,
                                           to.followedLinkWhereOthersPut, to.callerOwnsFolder};
                break;
            }
            case UndoStep::checkFolderIdentity:
                seen.folderIdentity =
                    originalFolders.folderItLeft(*held, originalFolder, record, looks.entry.held.st_dev, runDate);
                break;
            case UndoStep::lookInOriginalFolder: {
                struct stat there {};
                seen.standing = trash.lookAtOriginal(held->walked, originalPath, there) == 0 ? 0 : errno;
                break;
            }
        }
    }
}

}  // namespace

// An undo goes through the run in batches (as a move does). Before the
// first item of a batch is put back it writes the run narrowed to what it
// has not put back, the batch's entries marked as being restored; once done
// or stopped it writes the run without marks (or removes it). So a SIGKILL
// leaves every item it put back since its last write marked, and the settle
// at the next start drops them (with a ".trashinfo" the kill left) before
// any figure is shown; a batch that puts nothing back leaves nothing for a
// kill to mark, and is not written. An item found back already by an undo
// all the same (the write before the kill failed, or it was put back by
// hand) leaves the run reported nowhere: an undo counts as restored only
// what it moved. A pending entry (its move may never have happened) found at
// its original path never left it: it is dropped and reported nowhere too.
// An item judged gone from the Trash leaves the run only once its batch is
// judged and its Trash folder, held on one mount all along, is found on the
// recorded volume again (TrashFolderStates::stillThere); otherwise it is
// kept, as an item of a volume that is not there. Every Trash folder in use
// is looked at again after each batch, and the next batch goes by what
// that look found. Each write's figures count only the items it still holds.
TrashRestoreWork TrashManager::performRestore(const LastTrashAction& action,
                                              const std::vector<FileURL>& authorizedRoots,
                                              const std::atomic<bool>* stop) const {
    const RunningJob running(jobsRunning_);
    trash_.startRun();
    TrashRestoreWork work;
    work.action = action;
    TrashRestoreResult& result = work.result;
    result.runID = action.id;
    std::vector<TrashedFileRecord>& remaining = work.remaining;
    TrashFolderStates folderStates(trash_, action);
    // What the moved items (not pending ones) that left the run took from
    // its figures; the bytes are none once one of them had no known size.
    std::int64_t leftRun = 0;
    std::optional<std::int64_t> bytesLeftRun = 0;
    const auto leaves = [&](const TrashedFileRecord& record, std::optional<std::int64_t> bytes) {
        if (record.pending) return;
        ++leftRun;
        if (bytesLeftRun && bytes) *bytesLeftRun += *bytes;
        else bytesLeftRun.reset();
    };
    const auto keep = [&](const TrashedFileRecord& record, std::string reason) {
        result.failed.emplace_back(record.originalURL, std::move(reason));
        remaining.push_back(record);
    };
    // Items of the batch under way judged gone from the Trash, each with the
    // place it takes among what is kept should its drop not be confirmed.
    struct Drop {
        TrashedFileRecord record;
        std::string originalPath;
        TrashFolderState judged;            // its Trash folder's state when it was looked for
        bool missing;                       // "Missing from Trash"; else back already, or never moved
        std::optional<std::int64_t> bytes;  // what it takes off the figures (not missing)
        std::size_t remainingAt, failedAt;
    };
    std::vector<Drop> drops;
    const auto drop = [&](const TrashedFileRecord& record, const std::string& originalPath, TrashFolderState judged,
                          const OriginalPlace& place) {
        drops.push_back({record, originalPath, judged, !place.holdsItem,
                         place.holdsItem ? std::optional(bytesItHeld(record, place.item)) : std::nullopt,
                         remaining.size(), result.failed.size()});
    };
    // The batch judged: each drop leaves the run, or is kept in its place.
    const auto settleDrops = [&] {
        std::vector<Drop> kept;
        folderStates.lookAgain();
        for (Drop& dropped : drops) {
            const FileURL& trashURL = *dropped.record.trashURL;
            if (!folderStates.stillThere(trashURL, dropped.judged)) {
                kept.push_back(std::move(dropped));
                continue;
            }
            if (dropped.missing) result.missingFromTrash.push_back(dropped.record.originalURL);
            leaves(dropped.record, dropped.missing ? std::nullopt : dropped.bytes);
            trash_.forgetUnused(folderStates.accessOf(trashURL), trashURL.path(), dropped.originalPath);
        }
        // Last first, so that the places of the earlier ones hold.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            result.failed.emplace(result.failed.begin() + static_cast<std::ptrdiff_t>(it->failedAt),
                                  it->record.originalURL, folderStates.whyKept(*it->record.trashURL));
            remaining.insert(remaining.begin() + static_cast<std::ptrdiff_t>(it->remainingAt), it->record);
        }
        drops.clear();
    };
    const std::vector<TrashedFileRecord>& records = action.movedToTrash;
    // The run as left once the records before `next` were undone (the drops
    // of the batch under way still in it), those from `next` to `marked`
    // marked as being restored.
    const auto narrowedAt = [&](std::size_t next, std::size_t marked) {
        LastTrashAction left = action;
        left.movedToTrash = remaining;
        for (auto it = drops.rbegin(); it != drops.rend(); ++it)
            left.movedToTrash.insert(left.movedToTrash.begin() + static_cast<std::ptrdiff_t>(it->remainingAt),
                                     it->record);
        for (std::size_t i = next; i < records.size(); ++i) {
            left.movedToTrash.push_back(records[i]);
            left.movedToTrash.back().restoring = i < marked;
        }
        takeOffFigures(left, leftRun, bytesLeftRun);
        return left;
    };
    const auto store = [&](LastTrashAction left) {
        // A write that fails leaves an older record on disk: after a kill
        // the next undo finds the items it holds that are back already.
        storeAndSync(left.movedToTrash.empty() ? std::nullopt : std::optional<LastTrashAction>(std::move(left)));
    };
    // The batch under way: its records are from `next` to `batchEnd`. Its
    // marks are written just before its first item is put back.
    std::size_t next = 0, batchEnd = 0;
    bool batchMarked = false;
    // The original folders the batch under way reached (see OriginalFolders).
    OriginalFolders originalFolders(trash_);
    AuthorizedScope scope(authorizedRoots);
    // Each item goes by its verdict (judgeWithLooks).
    const auto undoOne = [&](TrashedFileRecord record) {
        const TrashedFileRecord asRead = record;
        const bool marked = record.pending || record.restoring;
        record.restoring = false;
        const FileURL& original = record.originalURL;
        const std::string originalPath = withoutTrailingSlashes(original.path());
        UndoItemLooks looks = judgeWithLooks(trash_, folderStates, originalFolders, record, marked,
                                             scope.contains(original), originalPath, action.date);
        switch (looks.judged.step) {
            case UndoStep::keep: return keep(record, std::move(looks.judged.reason));
            case UndoStep::keepAsRead: return keep(asRead, std::move(looks.judged.reason));
            case UndoStep::conflict:
                result.conflicts.push_back(original);
                remaining.push_back(record);
                return;
            case UndoStep::missing:
                result.missingFromTrash.push_back(original);
                return leaves(record, std::nullopt);
            case UndoStep::drop: return drop(record, originalPath, looks.folder, looks.place);
            default: break;  // putBack: judgeWithLooks gives verdicts only
        }
        if (!std::exchange(batchMarked, true)) store(narrowedAt(next, batchEnd));
        const TrashEntryCheck& entry = looks.entry;
        auto outcome = trash_.restore(folderStates.accessOf(*record.trashURL), entry, record.trashURL->path(),
                                      originalPath, *looks.to);
        switch (outcome.status) {
            case TrashRestoreStatus::restored:
                result.restored.push_back(original);
                leaves(record, freedBytes(entry.item));
                if (outcome.infoLeft) result.trashInfoLeft.push_back(std::move(*outcome.infoLeft));
                break;
            case TrashRestoreStatus::conflict:
                result.conflicts.push_back(original);
                remaining.push_back(record);
                break;
            case TrashRestoreStatus::foreign:
                keep(record, trash_reasons::kForeignTrashItem);
                break;
            case TrashRestoreStatus::failed:
                keep(record, outcome.failure);
                break;
        }
    };

    bool stopped = false;
    while (next < records.size() && !stopped) {
        batchEnd = std::min(records.size(), next + moveBatchSize(next));
        batchMarked = false;
        scope.forgetFolders();
        for (; next < batchEnd; ++next) {
            if (stop && stop->load()) {
                stopped = true;
                break;
            }
            undoOne(records[next]);
        }
        settleDrops();
    }
    work.narrowed = narrowedAt(next, next);
    if (!records.empty()) store(work.narrowed);
    // What a stop left unreached stays in the run, as the store holds it.
    remaining.insert(remaining.end(), work.narrowed.movedToTrash.end() - static_cast<std::ptrdiff_t>(records.size() - next),
                     work.narrowed.movedToTrash.end());
    return work;
}

bool TrashManager::isInterrupted(const LastTrashAction& action) {
    return std::any_of(action.movedToTrash.begin(), action.movedToTrash.end(),
                       [](const TrashedFileRecord& record) { return record.pending || record.restoring; });
}

TrashSettleWork TrashManager::performSettle(const LastTrashAction& action, const std::atomic<bool>* stop) const {
    const RunningJob running(jobsRunning_);
    trash_.startRun();
    TrashSettleWork work;
    work.interrupted = action;
    LastTrashAction settled = action;
    settled.movedToTrash.clear();
    TrashFolderStates folderStates(trash_, action);
    // Entries found back at their original place, by their index in
    // `settled` (which holds them as read until their drop is confirmed).
    struct Drop {
        std::size_t at;
        std::string originalPath;
        TrashFolderState judged;
        std::int64_t bytes;
    };
    std::vector<Drop> drops;
    for (TrashedFileRecord record : action.movedToTrash) {
        // Once stopped, the entries not reached stay as they are for the next start.
        if ((!record.pending && !record.restoring) || !record.trashURL || (stop && stop->load())) {
            settled.movedToTrash.push_back(std::move(record));
            continue;
        }
        const std::string originalPath = withoutTrailingSlashes(record.originalURL.path());
        std::pair<TrashFolderState, int> look;
        TrashEntryCheck entry = folderStates.examine(*record.trashURL, originalPath, look);
        const TrashFolderState folder = look.first;
        const bool unverified = folder == TrashFolderState::unverified;
        if (keptForFolder(folder, look.second)) entry.state = TrashEntryState::unreachable;
        if (entry.state == TrashEntryState::unreachable) {
            settled.movedToTrash.push_back(std::move(record));  // nothing can be told now
            continue;
        }
        const bool inTrash = holdsRecordedEntry(trash_, record, entry, unverified);
        if (inTrash) {
            // In the Trash: a pending move happened; an undo had not reached it.
            if (record.pending) {
                record.pending = false;
                ++settled.attemptedCount;
                if (settled.movedBytes) *settled.movedBytes += freedBytes(entry.item);
            }
        } else if (entry.state == TrashEntryState::gone) {
            if (unverified && !record.inode && !folderStates.traced(*record.trashURL)) {
                // Nothing here tells this volume from a copy of the user's
                // folders: as read, for a later look.
                settled.movedToTrash.push_back(std::move(record));
                continue;
            }
            const OriginalPlace place =
                lookAtOriginalOfMarked(trash_, record, originalPath, folderStates.accessOf(*record.trashURL));
            if (place.holdsItem) {
                // Never moved, or put back by the undo that was stopped: it
                // leaves the run, and so does the ".trashinfo" it left, once
                // its Trash folder is found on its volume again.
                drops.push_back({settled.movedToTrash.size(), originalPath, folder, bytesItHeld(record, place.item)});
                settled.movedToTrash.push_back(std::move(record));
                continue;
            }
        }
        // On a volume that may be another, another item at its name says
        // nothing of where the moved one is: as read, for a later look.
        if (!inTrash && unverified && entry.state != TrashEntryState::gone) {
            settled.movedToTrash.push_back(std::move(record));
            continue;
        }
        // Judged now: in the Trash, or (missing, another item at its name,
        // not to be told here) left for an undo to judge.
        record.restoring = false;
        settled.movedToTrash.push_back(std::move(record));
    }
    // Those whose Trash folder is no longer there as it was stay as read.
    std::vector<bool> dropped(settled.movedToTrash.size(), false);
    folderStates.lookAgain();
    // A move killed in its check that a Trash folder keeps links left its
    // names there.
    folderStates.forEachAccess([this](const TrashFolderAccess& access) { trash_.forgetLinkCheck(access); });
    for (const Drop& drop : drops) {
        const TrashedFileRecord& record = settled.movedToTrash[drop.at];
        if (!folderStates.stillThere(*record.trashURL, drop.judged)) continue;
        dropped[drop.at] = true;
        trash_.forgetUnused(folderStates.accessOf(*record.trashURL), record.trashURL->path(), drop.originalPath);
        if (!record.pending) takeOffFigures(settled, 1, drop.bytes);
    }
    std::size_t index = 0;
    std::erase_if(settled.movedToTrash, [&](const TrashedFileRecord&) { return dropped[index++]; });
    if (!settled.movedToTrash.empty()) work.settled = std::move(settled);
    work.stored = storeAndSync(work.settled);
    return work;
}

}  // namespace dorvane
