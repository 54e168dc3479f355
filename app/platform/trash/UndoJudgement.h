#pragma once
// What an undo does with one item of a run, judged from what it saw of the
// item: a plain function of values, with no system call inside, so that the
// undo's rules read in one place and a table test holds each of them.
//
// The looks an item needs are made lazily, in the order the undo made them
// (the original folder is walked only for an entry that holds the recorded
// item; the original place is looked at only where it settles something):
// the judge, given what was seen so far, either gives its verdict or names
// the one look it needs next; the caller makes that look, adds what it saw,
// and asks again. A look the judge does not ask for is never made.
#include <optional>
#include <string>
#include <string_view>

#include "FreedesktopTrash.h"

namespace dorvane {

// What an undo does next with an item.
enum class UndoStep {
    // Verdicts.
    keep,        // it stays in the run (its mark of being restored cleared), failed with `reason`
    keepAsRead,  // it stays in the run as it was read, marks and all, failed with `reason`
    conflict,    // something stands at its original place: it stays in the run, a conflict
    missing,     // its Trash name is unknown: it leaves the run, missing from the Trash
    // It left the Trash: it leaves the run once its batch is judged and its
    // Trash folder found still there (back already where its original place
    // holds it, else missing from the Trash).
    drop,
    putBack,  // the original place is free in the very folder it left: it is restored
    // Looks the judge needs before it can tell.
    lookAtOriginalPlace,  // gone from the Trash: what its original place holds (UndoItemSeen::originalPlace)
    lookForTrace,         // a marked entry on a volume that may be another: UndoItemSeen::traced
    lookForMarkedItem,    // ... and whether its original place holds it (UndoItemSeen::originalPlace)
    reachOriginalFolder,  // the way to its original folder (UndoItemSeen::way)
    checkFolderIdentity,  // whether the folder reached is the one it left (UndoItemSeen::folderIdentity)
    lookInOriginalFolder,  // what stands at its original place in that folder (UndoItemSeen::standing)
};

struct UndoJudgement {
    UndoStep step = UndoStep::keep;
    std::string reason;  // keep, keepAsRead: the text the user reads; else empty
};

// What an undo saw of its item's original place.
struct OriginalPlaceSeen {
    int error = 0;           // the look failed otherwise than "not found": its errno
    bool holdsItem = false;  // the recorded item stands there (as the look judges it)
};

// The way to the folder of an item's original place
// (FreedesktopTrash::openOriginalFolder).
struct OriginalWaySeen {
    bool reached = false;              // the folder is held
    int error = 0;                     // not reached: the errno of the step that failed
    std::string_view refusedLink;      // not reached: a link on the way that is not followed
    bool othersMayPutEntries = false;  // another user may put an entry in a folder on the way
    bool followedLinkWhereOthersPut = false;  // ... and a link there was followed
    bool callerOwnsFolder = false;     // the folder reached is the caller's own
};

// What the folder reached showed, asked where it must be the very folder
// an item left.
struct FolderIdentitySeen {
    bool shows = false;  // the identity the move recorded, on the volume of the item's Trash folder
    bool onAnotherVolume = false;  // another device than the item's Trash folder
    bool bornAfterRun = false;     // its birth time, read, is later than the run's date
};

// What an undo saw of one item so far; the fields below "Looks" are set as
// the judge asks for them (none: not looked at yet).
struct UndoItemSeen {
    // The record.
    bool withinRoots = false;         // its original place lies within the authorized roots
    bool hasTrashURL = false;         // its Trash name is recorded
    bool marked = false;              // pending or being restored: a kill left it between two writes
    bool hasItemIdentity = false;     // the item's inode is recorded
    bool hasFolderIdentity = false;   // the identity of the folder it left is recorded
    // Its Trash folder, as the look that stands holds it (with the error
    // of an unreachable one).
    TrashFolderState folder = TrashFolderState::unreachable;
    int folderError = 0;
    // Its Trash name, examined through that look (with the error of an
    // unreachable one), and whether what stands there is the recorded item
    // (false unless held or unlabelled).
    TrashEntryState entry = TrashEntryState::gone;
    int entryError = 0;
    bool entryHoldsItem = false;
    // The folder of its original place, as its path reads; set with `way`.
    std::string_view originalFolder;

    // Looks.
    std::optional<bool> traced;  // the volume shows a trace of the run (TrashFolderStates::traced)
    std::optional<OriginalPlaceSeen> originalPlace;
    std::optional<OriginalWaySeen> way;
    std::optional<FolderIdentitySeen> folderIdentity;  // the folder reached, against the identity recorded
    // What stands at the original place in the folder reached: 0 when
    // something does, else the errno of the look.
    std::optional<int> standing;
};

// The verdict on an item of an undo, or the look it needs next. An item
// whose original place lies outside the authorized roots stays; one
// without a Trash name is missing; one whose Trash folder cannot be looked
// in stays (keptForFolder). Only "not found" in a Trash folder on the
// recorded volume sends it to its original place, whose look settles it
// (drop) unless it failed. On a volume that may be another, an item not
// found stays (kVolumeMayBeAnother), unless its entry is marked and its
// original place holds it (drop); with no identity recorded, only where the
// volume shows a trace of the run (else kept as read). Another item at its
// Trash name stays (kForeignTrashItem; as read on a volume that may be
// another). An item found goes back only into a folder reached without a
// refused link (kOriginalThroughLink), that exists (kParentFolderMissing),
// and, where the folder it left is recorded and another user may put
// entries on the way or the folder reached is not the caller's own, that
// shows that identity (kOriginalFolderMoved). A folder of the caller's own
// born after the run, on the item's volume, reached through no link in a
// folder where another user may put entries, is the caller's own
// re-creation of it (no other user can make a folder of the caller's) and
// counts as the one it left. Then
// whatever stands at its place is a conflict, and a free place is put back.
// Any look that fails otherwise than "not found" keeps it with that error.
// No allocation but the reason's.
UndoJudgement judgeUndoItem(const UndoItemSeen& seen);

// Why an item is kept without being looked for, when its Trash folder is
// in `state` (`error`: unreachable's errno); none when it can be looked in
// (present, unverified; gone: nothing of it is in the Trash).
std::optional<std::string> keptForFolder(TrashFolderState state, int error);

}  // namespace dorvane
