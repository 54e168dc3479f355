#pragma once
// Moves the files marked for removal to the Trash, only inside the authorized
// roots it is given, and undoes the last run that moved anything. That run is
// stored under "last_trash_action_v1" and survives restarts; after a partial
// undo only what was not put back stays stored, for a later undo.
//
// `lastAction` changes (and `lastActionChanged` is emitted) on the main
// thread only. moveToTrash() and undoLastTrashRun() do their file work on the
// calling (main) thread; a caller that must not block splits each into its
// file work (performMove, performRestore: on a worker, one at a time, while
// no other move or undo of this manager runs) and the main-thread step that
// stores and publishes the outcome (recordMove, recordRestore).
//
// A move records, with each item, the identity of the folder it left (on
// volumes that keep inode numbers), read of the folder it holds and renames
// the item out of, so that an undo writes only into that very folder
// wherever another user could have put another in its place: where another
// user may put an entry on the way, or the folder found is not the caller's
// own. An item whose folder cannot be read so is not moved.
//
// A move is never made that its record could not undo: performMove stores
// the run's record, with the Trash name each file will take, and syncs it
// to disk before those files move, batch by batch, so that after a crash,
// a SIGKILL or a logout a restart can undo every file that moved; the
// entries of the batch under way are pending, and a restart settles them
// (performSettle) so that the run counts only what is in the Trash. An undo
// narrows the stored run the same way, batch by batch.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileURL.h"
#include "FreedesktopTrash.h"
#include "LastTrashAction.h"
#include "LongPath.h"
#include "SettingsStore.h"

namespace dorvane {

struct TrashResult {
    std::vector<FileURL> moved;                              // in the order given
    std::vector<std::pair<FileURL, std::string>> failed;    // with the reason, in the order given
    // Set when the record of the moved files is not on disk (the store
    // could not be written): they may not be undoable.
    std::optional<std::string> recordFailure;
};

struct TrashRestoreResult {
    Uuid runID;  // the undone run's id
    // Original URLs, each in the order of the run's records.
    std::vector<FileURL> restored;
    std::vector<FileURL> conflicts;
    std::vector<FileURL> missingFromTrash;
    std::vector<std::pair<FileURL, std::string>> failed;
    // Restored items whose ".trashinfo" may still be in the Trash: it could
    // not be removed (its "info" folder cannot be written or reached), that
    // file's path and why. One the undo did not remove is never left out.
    std::vector<std::pair<std::string, std::string>> trashInfoLeft;
};

// The file work of a move, stored by performMove but not yet published.
struct TrashMoveWork {
    TrashResult result;
    std::vector<TrashedFileRecord> records;  // one per moved item, in the order moved
    std::map<std::string, std::string> trashVolumes;  // as LastTrashAction::trashVolumes
    std::map<std::string, TrashFolderIdentity> trashFolders;  // as LastTrashAction::trashFolders
    std::int64_t movedBytes = 0;
    std::int64_t attemptedCount = 0;
    Uuid runID = Uuid::generate();
    std::optional<Date> date;  // when the run began (whole seconds); none: when it is recorded
    std::optional<std::pair<std::string, std::string>> trashInfoDates;  // as LastTrashAction::trashInfoDates
    bool recordStored = false;  // performMove synced the run's record, as recordMove publishes it
};

// The file work of an undo, stored as it went but not yet published.
struct TrashRestoreWork {
    TrashRestoreResult result;
    LastTrashAction action;                    // the run that was undone
    std::vector<TrashedFileRecord> remaining;  // records still in the Trash (conflicts, failures, not reached)
    // The run narrowed to `remaining`, its figures (files moved, movedBytes)
    // counting only them; movedBytes is none when an item that left the run
    // has no size to take off (it was gone from the Trash).
    LastTrashAction narrowed;
};

// A run left with pending entries, settled: what the Trash shows of them.
struct TrashSettleWork {
    LastTrashAction interrupted;             // the run as it was read
    std::optional<LastTrashAction> settled;  // none: nothing of it is in the Trash
    bool stored = false;                     // performSettle synced it (or its removal)
};

class TrashManager : public QObject {
    Q_OBJECT
public:
    // Loads the last action stored in `defaults` (none when absent or
    // unreadable). The store must outlive the manager.
    explicit TrashManager(SettingsStore& defaults, FreedesktopTrash trash = FreedesktopTrash(),
                          QObject* parent = nullptr);

    // The last run that can still be undone.
    const std::optional<LastTrashAction>& lastAction() const { return lastAction_; }
    // True when lastAction() is on disk as far as is known: read from it, or
    // synced by the move that made it; false without a last action.
    bool lastActionStored() const { return lastAction_.has_value() && lastActionStored_; }

    // Moves each in-scope item to the Trash; when anything moved, stores and
    // publishes a new last action (a run that moves nothing keeps the old one).
    TrashResult moveToTrash(const std::vector<FileURL>& urls, const std::vector<FileURL>& authorizedRoots);
    // Puts the last run's files back where possible; none without a last action.
    std::optional<TrashRestoreResult> undoLastTrashRun(const std::vector<FileURL>& authorizedRoots);

    // Runs for each in-scope item just before it moves, with the item as it
    // will be moved (reachItem); a returned text fails the item with that
    // text and it is not moved. Once it passes, the item is held open
    // until it has moved, and what is recorded of it is read of the item
    // held; where a file system refuses RENAME_NOREPLACE its name is
    // renamed, and what that rename took is what is recorded.
    using MovePrecheck = std::function<std::optional<std::string>(const FileURL&, const PathAt&)>;
    // The moves of moveToTrash(), with the run's record stored and synced
    // (on the calling thread) before each batch of files moves and once
    // more at the end; nothing is published. When the record cannot be
    // written no further file moves: each is failed with "Not moved: ...";
    // when files moved and the last write failed, result.recordFailure says
    // they may not be undoable (recordStored is false). A run that moves
    // nothing leaves the stored last action as it was. `stop`, when set
    // (from any thread), ends the run between two files: what moved stays
    // recorded, what was not reached is neither moved nor failed. Any
    // thread.
    TrashMoveWork performMove(const std::vector<FileURL>& urls, const std::vector<FileURL>& authorizedRoots,
                              const MovePrecheck& precheck = {}, const std::atomic<bool>* stop = nullptr) const;
    // Main thread: stores (when performMove could not) and publishes the run
    // when anything moved.
    void recordMove(const TrashMoveWork& work);
    // The restores of undoLastTrashRun() for `action`, in batches: just
    // before the first item of a batch is put back, the run is stored and
    // synced (on the calling thread) narrowed to what is left, the entries
    // from that item to the batch's end marked as being restored, for the
    // settle after a kill; once done or stopped it is stored without marks,
    // or removed. A batch that puts nothing back writes nothing: an undo
    // that puts nothing back writes the record at most once, as it ends.
    // Nothing is published.
    // Only "not found" (ENOENT, ENOTDIR) of the Trash folder or of an item
    // means it is gone, and only where that Trash folder, held before the
    // item was looked for and looked at again once the item's batch is
    // judged, stayed on one mount throughout, not renamed away, and is still
    // on the recorded volume (the home Trash's too; see "When an item leaves
    // a run" in the source). Else the item stays in the run, failed with the
    // reason the folder gives now: trash_reasons::kVolumeNotConnected (a
    // stick pulled during the undo, or mounted again meanwhile),
    // kTrashFolderLinked, kTrashUnreachable, or kVolumeMayBeAnother where
    // the volume cannot be told. Any other error fails the item with "The
    // Trash holding this item could not be reached: <reason>" and it stays
    // in the run. An item counts as restored only when the undo moved it
    // back; one back already leaves the run unreported. Either only when the
    // name holds the recorded item (see LastTrashAction.h). Every step goes
    // through the Trash folder the look standing then holds
    // (TrashFolderAccess), never by path: the item is judged held open and
    // renamed from that folder's "files", and what the rename took must be
    // that item (another one put at its name meanwhile goes back into the
    // Trash, its entry kept with kForeignTrashItem). The ".trashinfo" of an
    // item put back is removed from the "info" that folder has at that
    // moment (not through a link in its place); one not removed there is in
    // trashInfoLeft. A Trash folder found replaced at its path (another
    // folder, another mount) is looked at again before anything in it is
    // judged. A shared ".Trash" another user owns is never looked in
    // (kTrashFolderUntrusted); nor is anything of a Trash folder reached
    // across a mount (its items kept, kTrashFolderUnderMount), and where
    // another user may rename what the volume's top folder holds, an item
    // not found in its Trash folder stays in the run
    // (kTrashFolderUntrusted), unless it was not found in the folder's own
    // "files", and that folder and its "files" show the identity the move
    // recorded of the ones it used (trashFolders); nothing at the folder's
    // path proves nothing there. The
    // original place is reached one folder at a time
    // (FreedesktopTrash::openOriginalFolder), once for the items of a batch
    // that share a folder; an item whose way goes through a link that is
    // not followed is kept with kOriginalThroughLink. Where another user
    // may put an entry in a folder on the way, or the folder reached is not
    // the caller's own, an item goes back only into the very folder it
    // left, as the identity its move recorded shows on the volume of its
    // Trash folder, or into the caller's own re-creation of it (born after
    // the run, reached through no link where another user may put
    // entries); else it is kept with kOriginalFolderMoved. Without a
    // recorded identity no link in such a folder is followed. Only what stands in
    // the folder reached is a conflict; out of descriptors, the folders
    // held are let go and walked again, so that they never cost an item.
    // Where a file system refuses RENAME_NOREPLACE, a file is linked back
    // and judged by what it carries, a link that answers an error puts
    // nothing back without proof, and a folder is never put back
    // (FreedesktopTrash::restore). A Trash folder whose volume was
    // recorded is looked at only on that volume; where the volume mounted
    // there cannot be told from it, an item not found there is kept,
    // failed with trash_reasons::kVolumeMayBeAnother, unless its entry was
    // left marked by a kill, its original place holds it (as performSettle
    // judges) and, where only its kind and size can tell,
    // the volume shows a trace of the run. Each Trash folder in use is
    // looked at again after every batch: one found reached through a link
    // a move would not have used (TrashFolderState::linked) is not looked in
    // from the next batch on; its items are kept, failed with
    // trash_reasons::kTrashFolderLinked, and nothing in it is moved or
    // removed.
    // `stop`, when set (from any thread), ends the undo after the item it is
    // at: the run is stored narrowed to what is left, which `remaining`
    // holds, and a later undo puts that back. Any thread.
    TrashRestoreWork performRestore(const LastTrashAction& action, const std::vector<FileURL>& authorizedRoots,
                                    const std::atomic<bool>* stop = nullptr) const;
    // Main thread: keeps what is left of the run, or removes it.
    void recordRestore(const TrashRestoreWork& work);
    // True when `action` was being changed when a crash, a SIGKILL or a lost
    // display stopped the program: it holds entries a move recorded before
    // they moved and no later write confirmed (its counts and movedBytes then
    // cover only what had moved before its last batch), or entries of the
    // batch an undo was putting back (some may be back already).
    static bool isInterrupted(const LastTrashAction& action);
    // Settles such a run from the Trash. An entry whose item stands at its
    // Trash name (its own: isMovedItem in the source) is in the Trash: a
    // pending one moved, and is counted with its size. One whose Trash name
    // is empty (and the ".trashinfo" left there, if any, names its original
    // path) while the item is at its original path, by its identity or,
    // where none is recorded, by its recorded kind and size, never moved
    // (pending) or was put back (being restored): it leaves the run, with
    // the ".trashinfo" it left, and a put-back one takes its count and the
    // size it held in the Trash off the run's figures. On a volume known
    // only by a device number, the kind and size settle it only where the
    // volume mounted now shows a trace of the run (a ".trashinfo" its move
    // wrote, or another of its items at its Trash name); a missing Trash
    // folder is no such trace. Either leaves only when its Trash folder,
    // held before it was looked for and looked at again after all were
    // judged, stayed on one mount and is still on the recorded volume (else
    // it stays as it is). Any other is left for an undo to judge (a pending
    // one stays pending), except that on a volume that may be another, one
    // with another item at its name stays as it is, as an undo keeps it
    // then; one whose Trash cannot be looked at, or is reached
    // through a link (TrashFolderState::linked), or whose item is not found
    // where another user may rename what its volume's top folder holds (in
    // a Trash folder that does not show the identity the move recorded of
    // the one it used), stays as it is.
    // The names of a check that a file system keeps links, which a killed
    // move may have left in a Trash folder it looks in, are removed (never
    // those of a check that still runs).
    // The settled run is stored and synced (none when nothing of it is
    // left); nothing is published. `stop`, when set (from any thread), ends
    // the settle after the entry it is at: the entries not reached stay as
    // they are, for the next start. Any thread, while no move or undo of
    // this manager runs.
    TrashSettleWork performSettle(const LastTrashAction& action, const std::atomic<bool>* stop = nullptr) const;
    // Main thread: publishes the settled run, unless the last action is no
    // longer the one that was settled.
    void recordSettle(const TrashSettleWork& work);
    // Main thread: reads the stored last action again (another writer may
    // have changed or removed it); announces a change only when it differs.
    // Does nothing while a move or an undo runs: the store then holds its
    // record, which recordMove or recordRestore publishes.
    void reloadLastAction();

    // In scope when the item's path, with the links of its parent folders
    // resolved, is a root (links resolved) or lies below one, by whole
    // components. The item's own last component is not followed: the thing
    // tested is the thing moved.
    static bool isWithinAuthorizedRoots(const FileURL& url, const std::vector<FileURL>& roots);
    // An item below one of the roots by its path's bytes (the longest such
    // root), reached through no link below that root; the root itself may
    // lie behind one. Any other item is reached with the links of its parent
    // folders resolved. A move renames the entry reached here, never
    // whatever a swapped link would lead to.
    static PathAt reachItem(const std::string& path, const std::vector<FileURL>& roots);
    // The allocated size of a file (a link: of the link), none for a folder or
    // when it cannot be read.
    static std::optional<std::int64_t> byteSize(const FileURL& url);

signals:
    void lastActionChanged();

private:
    // `stored`: the action is on disk already (see lastActionStored()).
    void saveLastAction(const LastTrashAction& action, bool stored);
    void clearLastAction();
    // Stores `action` (none: removes the key) and syncs the store on the
    // calling thread; false when it is not on disk.
    bool storeAndSync(std::optional<LastTrashAction> action) const;
    // Puts `action` in the store; its text (long for a run of many files) is
    // made later, off the calling thread.
    void setLastActionLater(LastTrashAction action) const;

    SettingsStore& defaults_;
    FreedesktopTrash trash_;
    std::optional<LastTrashAction> lastAction_;  // main thread
    bool lastActionStored_ = false;              // main thread
    mutable std::atomic<int> jobsRunning_{0};    // performMove, performRestore and performSettle calls under way
};

}  // namespace dorvane
