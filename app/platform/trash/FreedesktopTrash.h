#pragma once
// The freedesktop.org Trash, over byte paths.
//
// - A file on the mount of the home Trash ($XDG_DATA_HOME/Trash, by default
//   ~/.local/share/Trash) goes there. A file on any other mount goes to that
//   mount's "$topdir/.Trash/$uid" (only when ".Trash" is a real folder with the
//   sticky bit, owned by root or by us: another user who owns it could
//   rename our folder in it) or else "$topdir/.Trash-$uid" (a real folder
//   owned by us).
// - The ".trashinfo" is created first and exclusively (O_EXCL; another name is
//   tried when one is taken) and made durable (the file and the "info" folder
//   synced), so that an item found in "files/" after a crash always has the
//   path it came from on disk; then the item is renamed into "files/" without
//   replacing anything. Nothing is ever copied across devices or deleted.
//   Where a file system refuses RENAME_NOREPLACE (most FUSE ones), a
//   descriptor names no more than a name, so the item is renamed by a plain
//   rename right after its Trash name is found free (the ".trashinfo" made
//   with O_EXCL holds that name, as the freedesktop.org Trash has it), a
//   file only where the file system keeps links, its undo's way back, and a
//   folder not at all: nothing there tells one folder from another.
//   A caller may take the name first (reserve) and move the item later
//   (moveReserved), to record where the item will go before it goes; one
//   that takes many names may sync their "info" folder once for them all.
// - A restore first checks that the ".trashinfo", when it can be read, still
//   names the original path (names are reused once the Trash has been
//   emptied); an item whose ".trashinfo" is gone or unreadable is taken as the
//   caller's, who knows where it came from. It renames the item back
//   without replacing whatever now stands at the original path, and only then
//   deletes the ".trashinfo". An undo looks in a Trash folder only where a
//   move would have used it: never through a link to its "files" or "info",
//   nor to another volume's Trash folder, nor in a ".Trash" another user
//   owns (trashFolderState). It acts only through the Trash folder a look
//   holds (TrashFolderAccess): the item it judged, held open from its
//   check to its rename, and the ".trashinfo" in the "info" that folder
//   has at that moment, never by path. Neither "files" nor "info" is
//   reached across a mount, and the original place is reached one folder
//   at a time. Where another user may put an entry in a folder on the way,
//   a link there is followed only for an item whose move recorded the
//   identity of the folder it left, and the caller puts the item back only
//   into a folder that shows it (OtherUsers::mayFollow); so too into a
//   folder that is not the caller's own, which its owner may have put in
//   place at any time (judgeUndoItem).
//
// Items are reached whatever their path's length (LongPath.h). Plain C++ and
// POSIX; no locks: one caller at a time.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "LongPath.h"
#include "OtherUsers.h"
#include "VolumeIdentity.h"

namespace dorvane {

class PathAt;

// The path with the symbolic links of its longest existing leading part
// resolved and the rest appended unchanged; "." and ".." of the resolved part
// are gone. A relative path is taken relative to the working folder.
std::string resolvingSymlinksInPath(std::string_view path);
// The same for the parent folder only: the last component stays as it is, so
// that a link names itself, not its target.
std::string resolvingSymlinksInParent(std::string_view path);

// The sentence for a restore that failed with the errno value `error`.
std::string restoreFailureMessage(int error);
// The sentence for a file whose link back, where a file system refuses
// RENAME_NOREPLACE, answered the errno value `error` while something
// stands at its original place: that is left as it is.
std::string linkFailureMessage(int error);
// The sentence for an item whose Trash could not be looked at (an error
// other than "not found"): the item stays in the run for a later undo.
std::string trashUnreachableMessage(int error);
// The sentence for an item whose original place could not be looked at (an
// error other than "not found"): the item stays in the run.
std::string originalUnreachableMessage(int error);
// Why the ".trashinfo" of an item put back stays, for the errno value
// that kept it from being removed.
std::string labelLeftMessage(int error);

struct TrashMoveOutcome {
    std::optional<std::string> trashedPath;  // "<trash>/files/<name>" on success
    std::string failure;                     // a sentence for the user otherwise
    // Renamed by its name (the file system refuses RENAME_NOREPLACE): what
    // its Trash name held just after the rename, which may be a version
    // saved at its place since its check. None where that could not be
    // looked at, and on the other route, where the item held moved.
    std::optional<struct stat> moved;
};

// A name in a Trash folder taken for one item: its ".trashinfo" is on disk,
// "files/<name>" was free when it was taken.
struct TrashReservation {
    std::string trashedPath;  // "<trash>/files/<name>"
    std::string infoPath;     // "<trash>/info/<name>.trashinfo"
    std::string deletionDate;  // the DeletionDate written in it (local time, "YYYY-MM-DDThh:mm:ss")
};

struct TrashReserveOutcome {
    std::optional<TrashReservation> reservation;
    std::string failure;  // a sentence for the user when there is none
};

// Where the Trash folder of an item stands.
enum class TrashFolderState {
    present,    // the folder is there
    gone,       // removed from a volume that is mounted: nothing of it is in the Trash
    unmounted,  // its volume is not mounted (or where it lies cannot be told)
    otherVolume,  // another volume than the recorded one is mounted where it lies
    // A volume is mounted where it lies that cannot be told from the recorded
    // one (only a device number names them): it may be the same volume, or
    // another. The folder may be there or not; only what is found in it counts.
    unverified,
    unreachable,  // looking at it failed otherwise (EACCES, EIO, ESTALE): nothing can be told
    // It, or its "files" or "info", is a link, which a move would not have
    // used (for another volume's Trash, its ".Trash-$uid", ".Trash" or
    // ".Trash/$uid" too): nothing in it is looked at.
    linked,
    // Another volume's Trash folder that another user could change, which a
    // move would not have used: a ".Trash" not owned by root or by us, or
    // without the sticky bit, or a ".Trash-$uid" or ".Trash/$uid" not ours;
    // or one not found in a "$topdir" where another user may have renamed
    // it away. Nothing in it is looked at, and nothing counts as gone.
    untrusted,
};

// What stands at the Trash name an item was moved to. Only "not found"
// (ENOENT, ENOTDIR) means the item is gone; any other error is unreachable.
enum class TrashEntryState {
    held,         // an item stands there and its ".trashinfo" names the original path
    unlabelled,   // an item stands there and its ".trashinfo" is gone or cannot be
                  // read: only the caller's record can tell whether it is the one moved
    gone,         // nothing stands there, or its ".trashinfo" names another path
                  // (the name was taken again after the Trash was emptied)
    unreachable,  // it cannot be told: see `error`
    // Another folder, or another mount of it, now stands at the path of the
    // Trash folder the look holds: nothing is judged, a new look is needed.
    // (Where nothing stands there the item is gone, as a look at the path
    // would find it.)
    folderReplaced,
};

// What shows a Trash item gone.
enum class TrashGoneBy {
    path,   // nothing at its Trash folder's path (or no folder held): the folder may only be elsewhere
    files,  // not found in the "files" the look holds, looked up through it
    label,  // found there, its ".trashinfo" naming another path (the name was taken again)
};

struct TrashEntryCheck {
    TrashEntryState state = TrashEntryState::gone;
    TrashGoneBy goneBy = TrashGoneBy::path;  // gone: what showed it
    int error = 0;         // unreachable: the errno value
    struct stat item {};   // held, unlabelled: the item itself (a link: the link)
    std::optional<std::string> deletionDate;  // held: the DeletionDate of its ".trashinfo", as written
    // held, unlabelled: the item, open (O_PATH, not through a link) from
    // its check to its rename, so that its inode number cannot go to
    // another item meanwhile and what is renamed can be told from it.
    UniqueFd itemFd;
    struct stat held {};  // its own fstat, as held (`item` may be the tests' stand-in)
};

// The folder of an item's original place, reached one component at a time
// from "/" (FreedesktopTrash::openOriginalFolder), held for the items that
// go back into it.
struct OriginalFolder {
    UniqueFd folder;  // O_PATH; none: `error` says why
    int error = 0;
    std::string refusedLink;  // a link on the way that was not followed (error EPERM)
    // A folder a name was looked up in on the way (through links too, the
    // one that holds `folder` among them) lets another user put an entry
    // there (OtherUsers::mayPutEntries): `folder` is the one an item left
    // only where it shows the identity the move recorded of that one.
    bool othersMayPutEntries = false;
    // A link was followed in such a folder: what it leads to may be
    // another user's choice, whoever owns it.
    bool followedLinkWhereOthersPut = false;
    // `folder` is the caller's own: no other user made it, nor can replace
    // it with another of the caller's. Any other owner's can stand in the
    // place of the one an item left at any time, whatever the modes above
    // it say now.
    bool callerOwnsFolder = false;
};

// A folder a walk to an original folder stepped into on its way, with what
// the way to it told: where a later walk whose path goes through it goes on
// from (OriginalWayPoints).
struct OriginalWayPoint {
    UniqueFd folder;     // O_PATH
    struct stat st {};   // as the walk found it when it stepped in
    std::string walked;  // its path as the walk names it (a link by its own name)
    int links = 0;       // links followed on the way to it
    OriginalFolder way;  // what the way to it told (no folder)
};

// The folders walks to original folders passed, each held under the path
// that reached it (with `folderKnown`, which decides the links followed),
// so that a later walk whose path goes through one goes on from the deepest
// such folder rather than from "/" (FreedesktopTrash::openOriginalFolder):
// it finds what a walk from "/" would, for as long as what the holder holds
// stands, which the holder vouches for as for the folders it holds.
class OriginalWayPoints {
public:
    std::size_t size() const { return points_[0].size() + points_[1].size(); }
    void clear() {
        points_[0].clear();
        points_[1].clear();
    }

private:
    friend class FreedesktopTrash;
    std::map<std::string, OriginalWayPoint, std::less<>> points_[2];  // by folderKnown, then path
};

// What a name's ".trashinfo" says, where it can be read.
struct TrashInfoLabel {
    std::optional<std::string> originalPath;  // its Path, made absolute
    std::optional<std::string> deletionDate;  // its DeletionDate, as written
};

// A Trash folder as one look found it, held open so that a later look can
// tell whether every look made in between saw the same thing: the same
// mount (a volume unmounted and mounted again, even within a moment, is
// another mount) and the same folder (not renamed away with another put in
// its place). What is held is the deepest of the folder's "files", the
// folder and its parents that exists; holding it keeps its mount alive, so
// the kernel does not hand that mount's number to the next one meanwhile.
struct TrashFolderHold {
    UniqueFd folder;           // O_PATH; none when nothing on the way could be opened
    std::size_t depth = 0;     // 0: "files", 1: the Trash folder, 2: its parent, ...
    std::optional<std::uint64_t> mount;  // the mount's identity; none when it cannot be read
    dev_t device = 0;
    ino_t inode = 0;
};

// A Trash folder as one look of an undo or a settle holds it (O_PATH): the
// folder itself, reached from the top folder of its volume one component
// at a time without following a link (the home Trash folder as the kernel
// resolves its path, as a move does), and its "files" in it, no link
// either; nor, below "$topdir" (or the home Trash folder), across a mount. Every step the look vouches for goes through it: an item is
// looked at, judged and renamed in `files`, and a ".trashinfo" is read or
// removed in the "info" the folder has at that moment. Never carried over
// to a later look.
struct TrashFolderAccess {
    UniqueFd folder;     // none: `error` says why
    UniqueFd files;      // none: `filesError` says why
    int error = 0;       // ENOENT, ENOTDIR: not there; ELOOP: a link on the way
    int filesError = 0;
    bool linked = false;     // a link stood where a component was to be
    bool untrusted = false;  // a folder on the way another user could change (TrashFolderState::untrusted)
    bool home = false;       // the home Trash folder
    // Its volume's top folder, or this folder itself, lets another user
    // rename what it holds (OtherUsers::mayChange): an item not found in
    // this folder proves nothing, unless it was not found in the "files"
    // held here, and this folder and that "files" show the identity the
    // move recorded of the ones it used. Nothing at the folder's path
    // proves nothing at all.
    bool othersMayRename = false;
    // This folder itself lets another user rename what it holds (its
    // "files" and "info"); true where that cannot be told.
    bool othersMayChangeFolder = false;
};

enum class TrashRestoreStatus {
    restored,
    conflict,
    failed,
    // What the rename took was not the item judged (another was put at its
    // Trash name meanwhile): it was moved back into the Trash, and nothing
    // stands at the original place.
    foreign,
};

struct TrashRestoreOutcome {
    TrashRestoreStatus status = TrashRestoreStatus::failed;
    std::string failure;  // a sentence for the user when failed
    // Restored, but its ".trashinfo" could not be removed (the Trash's
    // "info" cannot be written or reached, is a link or on another mount,
    // or its Trash name holds the item still or another one): that file's
    // path and why.
    std::optional<std::pair<std::string, std::string>> infoLeft;
};

// What a move records of the volume that holds a Trash folder.
struct TrashVolume {
    // The volume's preferred identity (VolumeIdentity); none for the home
    // Trash or when it cannot be read.
    std::optional<std::string> identity;
    // The file system keeps an item's inode number for as long as the item
    // lives (not FAT or exFAT, whose numbers are made up as files are
    // looked at): only there is an item known by (device, inode).
    bool keepsInodes = false;
    // The identity tells this volume from any other (a UUID, not a device
    // number): only there does a generation kept with an inode
    // (ItemGeneration.h) name the item, as no other volume mounted in its
    // place is taken for it.
    bool namedByIdentity = false;
};

class FreedesktopTrash {
public:
    // The top folder of the mount that holds a resolved absolute path.
    using TopDirectoryLookup = std::function<std::string(const std::string& resolvedPath)>;
    // True when a file system is mounted at the folder (the mount table).
    using MountPointCheck = std::function<bool(const std::string& folder)>;
    // Tests only: told of each path synced to disk, just after its fsync.
    using SyncObserver = std::function<void(const std::string& path)>;
    // Tests only: stands in for statPath() where an undo looks at a Trash
    // folder or item (trashFolderState, examine, holds) or at an item's
    // original place (statItem); 0, or -1 with errno.
    using StatCall = std::function<int(const std::string& path, struct stat& st, bool followFinalLink)>;
    // Tests only: stands in for VolumeIdentity::ofFolder where a move records
    // the volume of a Trash folder and an undo compares it.
    using IdentityCall = std::function<std::optional<VolumeIdentity>(const std::string& folder, int& error)>;
    // Tests only: stands in for the identity of the mount a hold takes
    // (holdTrashFolder), given the path of the folder it holds.
    using MountCall = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
    // Tests only: told of each item put back, just after its rename (a file
    // linked back: once what the link put there is found to be it), before
    // anything more is looked at and its ".trashinfo" removed.
    using RestoreObserver = std::function<void(const std::string& trashedPath)>;
    // Tests only: stands in for itemGeneration where an undo or a settle
    // asks the generation of an item it found (generationOf).
    using GenerationCall = std::function<std::optional<std::uint32_t>(const std::string& path, std::uint64_t inode)>;
    // Tests only: stands in for linkat (no flags) where a move checks that
    // a file system keeps links and where an undo links a file back; 0, or
    // the errno value.
    using LinkCall = std::function<int(int fromDir, const char* fromName, int toDir, const char* toName)>;
    // Tests only: told of each item put at its new name where a file
    // system refuses RENAME_NOREPLACE (`newPath`: its Trash name, just after
    // a move's rename; its original path, just after an undo's link), before
    // what stands there is looked at.
    using NewNameObserver = std::function<void(const std::string& newPath)>;

    // The home Trash of this process's environment (XDG_DATA_HOME, else
    // HOME/.local/share), mounts found with statx.
    FreedesktopTrash();
    // An explicit home Trash folder; an empty lookup means the real mounts.
    explicit FreedesktopTrash(std::string homeTrash, TopDirectoryLookup topDirectoryOf = {},
                              MountPointCheck isMountPoint = {});
    void setSyncObserver(SyncObserver observer) { syncObserver_ = std::move(observer); }
    void setStatCall(StatCall call) { statCall_ = std::move(call); }
    void setIdentityCall(IdentityCall call) { identityCall_ = std::move(call); }
    void setMountCall(MountCall call) { mountCall_ = std::move(call); }
    void setRestoreObserver(RestoreObserver observer) { restoreObserver_ = std::move(observer); }
    void setGenerationCall(GenerationCall call) { generationCall_ = std::move(call); }
    void setNewNameObserver(NewNameObserver observer) { newNameObserver_ = std::move(observer); }
    // Tests only: every file system refuses RENAME_NOREPLACE, as most FUSE
    // ones do, so that moves and undos take the route by name.
    void setRenameNoReplaceRefused(bool refused) { renameNoReplaceRefused_ = refused; }
    void setLinkCall(LinkCall call) { linkCall_ = std::move(call); }
    // Tests only: who the caller is, and which groups are private, where
    // folders and links on the way to an original place or a Trash folder
    // are judged.
    void setOtherUsers(OtherUsers users) { users_ = std::move(users); }

    const std::string& homeTrash() const { return homeTrash_; }

    // A run (a move, an undo, a settle) starts: what an earlier one
    // learnt (which Trash folders keep links, what the databases said of
    // users and groups) is asked again, and the search for a free Trash
    // name starts again from each name itself.
    void startRun() const;

    // Moves the item at `path` (a link is moved as the link) to the Trash of
    // its mount.
    TrashMoveOutcome moveToTrash(const std::string& path) const;
    // The same for the item already reached as `item` (its folder held
    // open): that very entry is renamed into the Trash, whatever now stands
    // at `path`, which names it in the ".trashinfo" and picks the Trash.
    TrashMoveOutcome moveToTrash(const std::string& path, const PathAt& item) const;
    // Takes a free name in the Trash of the item at `path` (which must exist)
    // and writes its ".trashinfo" durably; nothing is moved yet. Without
    // `syncFolderNow` the ".trashinfo" is synced but its "info" folder is
    // not: the name is durable only once the caller has synced that folder
    // (syncInfoFolder), which it must do before the item moves. The name's
    // numbers are tried from where this run's last search for the same name
    // in the same Trash stopped (nameSearches_).
    TrashReserveOutcome reserve(const std::string& path, bool syncFolderNow = true) const;
    // Syncs the "info" folder of reservations taken without syncing it (the
    // folder of their infoPath), so that one sync serves them all. Empty when
    // done; otherwise a sentence for the user, and their names are not
    // durable: the caller releases them.
    std::string syncInfoFolder(const std::string& infoFolder) const;
    // Renames the item reached as `item` to the reserved name; on failure the
    // reservation is released.
    TrashMoveOutcome moveReserved(const TrashReservation& reservation, const PathAt& item) const;
    // The same for the item checked at `item`, `seen` its lstat then.
    // Where the file system refuses RENAME_NOREPLACE, the name `item` is
    // renamed (a descriptor would name no more than that name there) right
    // after its Trash name is found free: a version saved there before the
    // rename goes into the Trash whole, and the outcome says what went
    // (`moved`); one saved after it stays. A file goes that way only where
    // the file system keeps links, which its undo needs
    // (trash_reasons::kNoSafeWayBack; an error of the check that is no
    // refusal of links fails with its own text); a folder never
    // (trash_reasons::kFolderNotMovable).
    TrashMoveOutcome moveReserved(const TrashReservation& reservation, const PathAt& item,
                                  const struct stat& seen) const;
    // Gives a name back that no item was moved to (removes its ".trashinfo").
    void release(const TrashReservation& reservation) const;
    // Removes the names a check that the file system keeps links left in
    // the "info" of the Trash folder `access` holds where it was killed
    // before removing them: those of a run that no longer runs
    // (LinkCheckOwner::leftover), and those older versions used. A
    // running check's names, and another machine's, stay.
    void forgetLinkCheck(const TrashFolderAccess& access) const;
    // Holds the Trash folder `trashFolder` for one look (TrashFolderAccess).
    // Another volume's is reached from its top folder; a ".Trash", a
    // ".Trash-$uid" or ".Trash/$uid" that a move would refuse for its owner
    // or mode is not entered (untrusted).
    TrashFolderAccess openTrashFolder(const std::string& trashFolder) const;
    // What stands at `trashedPath`, in the Trash folder `access` holds, for
    // the item that came from `originalPath`; folderReplaced when another
    // folder or mount now stands at that folder's path.
    TrashEntryCheck examine(const TrashFolderAccess& access, const std::string& trashedPath,
                            const std::string& originalPath) const;
    // The same through a look of its own at its Trash folder.
    TrashEntryCheck examine(const std::string& trashedPath, const std::string& originalPath) const;
    // True when something stands at `trashedPath` and its ".trashinfo" names
    // `originalPath` as where it came from, or is gone or cannot be read
    // (the caller's record then tells where the item came from).
    bool holds(const std::string& trashedPath, const std::string& originalPath) const;
    // The DeletionDate of the ".trashinfo" of `trashedPath` (empty when it
    // has none) when it names `originalPath`, whether or not an item stands
    // there; none when it names another path, is gone or cannot be read.
    std::optional<std::string> labelDateFor(const TrashFolderAccess& access, const std::string& trashedPath,
                                            const std::string& originalPath) const;
    // True when nothing stands at `trashedPath` ("not found") and its
    // ".trashinfo", where one is left and can be read, names `originalPath`:
    // the name holds no trace of another item. Where `access` holds no
    // folder (none stood at its path) nothing stands there.
    bool emptyFor(const TrashFolderAccess& access, const std::string& trashedPath,
                  const std::string& originalPath) const;
    // Removes the ".trashinfo" of `trashedPath` when nothing stands there and
    // the info names `originalPath`: a name a move took but never used (it
    // was stopped between its record and the rename), which would otherwise
    // stay in the Trash as an entry with no item. Through the folder
    // `access` holds (its look found it present, unverified or gone, never
    // linked), in the "info" it has now.
    void forgetUnused(const TrashFolderAccess& access, const std::string& trashedPath,
                      const std::string& originalPath) const;
    // Where the Trash folder that `trashedPath` ("<trash>/files/<name>") lies
    // in stands. The home Trash lies on a mounted volume; another volume's
    // ("$topdir/.Trash-$uid", "$topdir/.Trash/$uid") is unmounted unless a
    // file system is mounted at "$topdir". Unreachable, with `error` set
    // when given, when the folder cannot be looked at for another reason
    // than "not found". Linked when the folder is reached through a link a
    // move does not follow: "files" or "info" (any Trash), or another
    // volume's ".Trash-$uid", ".Trash" or ".Trash/$uid" (the home Trash
    // folder itself, whose links a move resolves, is followed); those are
    // looked at without following their last link. Untrusted, where no link
    // is, when a move would refuse another volume's folder for its owner or
    // mode: a ".Trash" not owned by root or by us or without the sticky
    // bit, a ".Trash-$uid" or ".Trash/$uid" not ours; and, where it is not
    // found, a "$topdir" in which another user may rename it away.
    // With `volume`, the identity recorded at the move (trashVolume), such a
    // folder is present or gone only on that volume, as its identity tells
    // (sameVolume): where another volume is mounted in its place it is
    // otherVolume, and where that cannot be told it is unverified. A home
    // Trash folder that is not found is judged by the volume that holds
    // the nearest folder above it.
    TrashFolderState trashFolderState(const std::string& trashedPath, int* error = nullptr,
                                      const std::string* volume = nullptr) const;
    // The volume of the Trash folder `trashFolder` (which must exist), for
    // a move to record. Any thread; reads the mount table.
    TrashVolume trashVolume(const std::string& trashFolder) const;
    // Holds the Trash folder `trashFolder` as it is now (TrashFolderHold).
    TrashFolderHold holdTrashFolder(const std::string& trashFolder) const;
    // True when `now`, taken later than `before` of the same Trash folder,
    // shows that every look made between the two was on one and the same
    // mount, at the folder `before` held or, where that folder was removed
    // meanwhile (its items with it), at what took its place. False when
    // either could not be told.
    static bool heldThroughout(const TrashFolderHold& before, const TrashFolderHold& now);
    // "<trash>/files/<name>" -> "<trash>".
    static std::string trashFolderOf(const std::string& trashedPath);
    // statPath() of an item's original place or its folder, through the
    // tests' stand-in when set; 0, or -1 with errno set.
    int statItem(const std::string& path, struct stat& st, bool followFinalLink = false) const {
        return statOf(path, st, followFinalLink);
    }
    // The generation kept with the inode `inode` of the item at `path`
    // (itemGeneration), through the tests' stand-in when set.
    std::optional<std::uint32_t> generationOf(const std::string& path, std::uint64_t inode) const;
    // The same for the item held open as `item`, found at `path`.
    std::optional<std::uint32_t> generationOf(int item, const std::string& path, std::uint64_t inode) const;
    // The folder `path` (absolute) names, reached from "/" one component at
    // a time; a link on the way is followed only where OtherUsers::mayFollow
    // allows, `folderKnown` saying whether the move recorded the identity
    // of the folder the item left (its target walked the same way, at most
    // 40 links), else the walk stops at it (refusedLink). Where
    // othersMayPutEntries, the caller puts an item back only into a folder
    // that shows that identity.
    OriginalFolder openOriginalFolder(const std::string& path, bool folderKnown) const;
    // The same, going on from the deepest folder `points` holds on the way,
    // and holding there at most `room` more of the folders it passes (never
    // the one it reaches). Its result is what the walk from "/" gives where
    // nothing on the way changed since those folders were passed.
    OriginalFolder openOriginalFolder(const std::string& path, bool folderKnown, OriginalWayPoints& points,
                                      std::size_t room) const;
    // What stands at `originalPath` in its folder `folder` (through the
    // tests' stat stand-in when set): 0, or -1 with errno set.
    int lookAtOriginal(const OriginalFolder& folder, const std::string& originalPath, struct stat& st) const;
    // Renames the item `entry` holds (examined through `access`: held or
    // unlabelled) from its Trash name back to `originalPath`, in `to`, the
    // folder openOriginalFolder reached for it (a refused link fails with
    // trash_reasons::kOriginalThroughLink); conflict when something stands
    // there (nothing is replaced). The caller checks the look's
    // trashFolderState (never linked) first. A full disk or quota fails
    // with "Not enough disk space to restore this item." What a rename put
    // at the original place must be the item held: another one (put at the
    // Trash name between the check and the rename) is moved back into the
    // same Trash folder, at its name or a name that holds neither an item
    // nor a ".trashinfo", and the outcome is foreign.
    // Where the file system refuses RENAME_NOREPLACE, a descriptor names no
    // more than a name: a folder is never put back (nothing tells it from
    // another; trash_reasons::kFolderNotToldApart), and a file is linked at
    // the original place. A link that answers an error (but EEXIST, a
    // conflict) puts nothing back unless both names show the item checked
    // by one inode with two links or more: else the item keeps its Trash
    // name and its label, and what stands at its place is left as it is
    // (linkFailureMessage). After a link that succeeds, what stands there
    // is judged by its kind, size and modification time against the item
    // checked. Not that item: where it is provably a second name of what
    // the Trash name holds now, and that is not the item checked written
    // since, that new name is removed and the outcome is foreign; else it
    // stays (it may be a version saved since) and the item
    // stays in the Trash with its label (trash_reasons::kOtherItemAtOriginal).
    // The Trash name is removed only while it shows the item checked by
    // those marks and its inode.
    // Once the item is back its ".trashinfo" is removed from the "info" that
    // the held folder has now (not through a link in its place, nor across
    // a mount), unless its Trash name holds an item still. Only a removal
    // done, "not found" in that "info", or no "info" at all in a folder no
    // other user may change leaves no ".trashinfo" behind; otherwise the
    // outcome says which file was left and why.
    TrashRestoreOutcome restore(const TrashFolderAccess& access, const TrashEntryCheck& entry,
                                const std::string& trashedPath, const std::string& originalPath,
                                const OriginalFolder& to) const;
    // The same through a look of its own at the item's Trash folder and a
    // walk of its own to its original folder.
    TrashRestoreOutcome restore(const std::string& trashedPath, const std::string& originalPath) const;

    // The real lookup: walks up to the root of the mount (statx), or to where
    // the device changes on kernels without mount-root flags.
    static std::string mountTopDirectory(const std::string& resolvedPath);

private:
    struct TrashFolder {
        std::string path;       // holds "files" and "info"
        std::string pathsBase;  // ".trashinfo" paths are relative to it; empty: absolute
    };
    std::optional<TrashFolder> trashFolderFor(const std::string& resolvedPath, int& error) const;
    std::optional<TrashInfoLabel> infoLabel(const TrashFolderAccess& access, const std::string& trashedPath) const;
    // The same read in the "info" folder `info`.
    static std::optional<TrashInfoLabel> infoLabelIn(int info, const std::string& trashedPath);
    // renameat2 with RENAME_NOREPLACE (refused outright in the tests'
    // stand-in for FUSE): 0, or the errno value.
    int renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName) const;
    // A rename that replaces nothing: RENAME_NOREPLACE, or where the file
    // system refuses it, a plain rename right after `toName` was found
    // free. 0, or the errno value (EEXIST: something stands there).
    int renameFree(int fromDir, const char* fromName, int toDir, const char* toName) const;
    // Whether the file system of the Trash folder whose "info" is
    // `infoFolder` keeps a second name for a file: 0; EPERM where it
    // refuses links (EPERM, EOPNOTSUPP, EMLINK); else the errno value that
    // kept it from being told (EEXIST: each of a few pairs of names found
    // taken). An answer of the file system is kept for the run, a passing
    // error asked again; before the first check in a Trash folder in a run,
    // the names killed checks left there are removed, as by forgetLinkCheck.
    int linksKept(const std::string& infoFolder) const;
    // One check in the "info" held as `info`: a file made under a fresh
    // name of this process's (LinkCheckOwner), linked under another, and
    // both names removed, the link's only where this link made it. 0, or
    // the errno value of the name, the file or the link.
    int checkLinkOnce(int info) const;
    // linkat, or the tests' stand-in: 0, or the errno value.
    int linkAt(int fromDir, const char* fromName, int toDir, const char* toName) const;
    // restore() where the file system refuses RENAME_NOREPLACE: the link and
    // the looks judgePutBack (PutBackByName.h) asks for, in its order, then
    // what its verdict says (the removal of a name it names).
    TrashRestoreOutcome restoreByName(const TrashFolderAccess& access, const TrashEntryCheck& entry,
                                      const std::string& trashedPath, const std::string& originalPath,
                                      const OriginalFolder& to) const;
    // What a rename back put at the original place was not the item
    // checked: it goes back into the Trash folder, at its name or one that
    // holds neither an item nor a ".trashinfo" (foreign), or stays there,
    // failed with why.
    TrashRestoreOutcome sendBack(const TrashFolderAccess& access, const std::string& name, const OriginalFolder& to,
                                 const std::string& toName) const;
    // Removes the ".trashinfo" of an item put back from the "info" the held
    // folder has now; `outcome` says which was left and why.
    void removeLabel(const TrashFolderAccess& access, const std::string& trashedPath,
                     TrashRestoreOutcome& outcome) const;
    // True for the home Trash folder (as given, or with its links resolved).
    bool isHomeTrash(const std::string& trashFolder) const;
    // Whether the ".trashinfo" of `trashedPath` names `originalPath` (as
    // given, or with its parent's links resolved); none when it is gone or
    // cannot be read.
    std::optional<bool> infoNames(const TrashFolderAccess& access, const std::string& trashedPath,
                                  const std::string& originalPath) const;
    // fsync of an open file or folder, told to the observer; 0 or errno.
    int syncToDisk(int fd, const std::string& path) const;
    // syncToDisk of a folder by its path; 0 or errno.
    int syncFolder(const std::string& folder) const;
    // VolumeIdentity::ofFolder, or the tests' stand-in.
    std::optional<VolumeIdentity> identityOf(const std::string& folder, int& error) const;
    // statPath(), or the tests' stand-in; 0, or -1 with errno set.
    int statOf(const std::string& path, struct stat& st, bool followFinalLink = false) const;

    std::string homeTrash_;
    TopDirectoryLookup topDirectoryOf_;
    MountPointCheck isMountPoint_;
    SyncObserver syncObserver_;
    StatCall statCall_;
    IdentityCall identityCall_;
    MountCall mountCall_;
    RestoreObserver restoreObserver_;
    GenerationCall generationCall_;
    NewNameObserver newNameObserver_;
    LinkCall linkCall_;
    bool renameNoReplaceRefused_ = false;
    OtherUsers users_;
    // Trash folders whose file system was found to keep links (0) or to
    // refuse them (EPERM) in this run.
    mutable std::map<std::string, int> linkChecks_;
    // Trash folders whose "info" was cleared of killed checks' names in
    // this run.
    mutable std::set<std::string> linkLeftoversCleared_;
    // By "files" folder, then by name as shortened for the Trash: the number
    // this run's last search for a free Trash name of that name stopped at
    // (numberedName; the one after the name it took, or the one it failed
    // on), where the next search goes on. Every number below it was found
    // taken (an item in "files" or a ".trashinfo" in "info") when this run
    // looked. A hint only: each candidate is still checked (lstat, then an
    // O_EXCL create) before it is taken, so a name taken meanwhile by
    // another program is skipped, and one freed meanwhile (released, put
    // back, emptied) is only passed over until the next run. Items sharing
    // a name thus cost a run what distinct names cost, however many of that
    // name the Trash holds. Forgotten by startRun().
    mutable std::map<std::string, std::unordered_map<std::string, int>> nameSearches_;
};

}  // namespace dorvane
