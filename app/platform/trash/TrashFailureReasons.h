#pragma once
// The reasons the Trash layer gives for the restore failures the review tab
// explains; the producers and the readers share these exact texts.

namespace dorvane::trash_reasons {

inline constexpr const char* kParentFolderMissing = "Original parent folder is missing.";
inline constexpr const char* kDiskFull = "Not enough disk space to restore this item.";
// The Trash folder that holds the item cannot be reached: its volume is not
// mounted, or another volume is mounted in its place. The item stays in the
// run for a later undo.
inline constexpr const char* kVolumeNotConnected = "The volume holding this item is not connected.";
// The volume mounted where the Trash folder lies cannot be told from the
// one the item was moved on (only a device number names either), and the
// item is not at its name there: it may be another volume. The item stays
// in the run for a later undo.
inline constexpr const char* kVolumeMayBeAnother =
    "Not found in the Trash of the volume mounted there, which may be another volume.";
// The Trash folder or the item in it could not be looked at (an error other
// than "not found", whose text follows): the item stays in the run.
inline constexpr const char* kTrashUnreachable = "The Trash holding this item could not be reached: ";
// The Trash folder that holds the item, or its "files" or "info", is a link
// (FreedesktopTrash's TrashFolderState::linked), which a move never uses:
// nothing in it is moved or removed, and the item stays in the run.
inline constexpr const char* kTrashFolderLinked =
    "Not restored: the Trash holding this item is reached through a link, which is not followed.";
// The item at the recorded Trash name is not the one moved there (not the
// recorded inode and birth time; without a birth time, not the recorded
// inode, generation and kind; without either, not the recorded inode, kind
// and size; in records without an inode, not the recorded kind and size):
// it is left where it is and stays in the run.
inline constexpr const char* kForeignTrashItem =
    "Not restored: the item at its name in the Trash is not the one that was moved there.";
// The item a restore renamed was not the one it checked (another was put
// at its Trash name in between), and it could not be moved back into the
// Trash (the reason follows): it stands at the original place.
inline constexpr const char* kForeignItemNotReturned =
    "Not restored: another item had been put at its name in the Trash; it now stands at the original location "
    "and could not be moved back to the Trash: ";
// The Trash folder that holds the item is in a shared ".Trash" that another
// user owns or that has no sticky bit, or is not ours
// (FreedesktopTrash's TrashFolderState::untrusted), which a move never
// uses: nothing in it is moved or removed, and the item stays in the run.
inline constexpr const char* kTrashFolderUntrusted =
    "Not restored: the Trash holding this item is in a folder another user can change.";
// The folder of the item's original place is reached through a link that
// another user could have put there, or that leads where its owner could
// not have put things (OtherUsers::mayFollow; the link's path follows):
// in a folder where another user may put entries, any link, unless the
// move recorded the identity of the folder the item left. The item stays
// in the Trash and in the run.
inline constexpr const char* kOriginalThroughLink =
    "Not restored: the way to its original location goes through a link another user could have put there, "
    "which is not followed: ";
// Why a restored item's ".trashinfo" stays, where its file system refuses
// RENAME_NOREPLACE (the item was linked back) and another item stands at
// its Trash name by the time that name was to be removed.
inline constexpr const char* kOtherItemAtTrashName = "Another item now stands at its name in the Trash.";
// Why an item stays in the Trash where its file system refuses
// RENAME_NOREPLACE and the undo's link put something else at its original
// place than the item checked, which is not a second name of what its
// Trash name holds (it may be a version the user saved there since): that
// stays, and so do the item and its label.
inline constexpr const char* kOtherItemAtOriginal = "Not restored: another item now stands at its original location.";
// Another volume is mounted over the "files" or "info" of the Trash folder
// that holds the item, which nothing is reached through: the item stays in
// the run.
inline constexpr const char* kTrashFolderUnderMount =
    "Not restored: another volume is mounted over the Trash holding this item.";
// Why a restored item's ".trashinfo" stays when another volume is mounted
// over the Trash folder's "info".
inline constexpr const char* kLabelUnderMount = "Another volume is mounted over the Trash folder that holds it.";
// Why a restored item's ".trashinfo" stays where another user may change
// its Trash folder and the file found at its name has another owner than
// that folder (in an "info" that user put in its place, say): no move
// wrote it there.
inline constexpr const char* kLabelOfAnotherUser = "Another user owns the entry found at its name.";
// Where another user could have put another folder (or a link to one) in
// the place of the folder the item left, the folder found there does not
// show the identity the move recorded of that one (the folder's path
// follows): it may be another user's, or one made anew, and the item
// stays in the Trash and in the run.
inline constexpr const char* kOriginalFolderMoved =
    "Not restored: the folder it came from is no longer at its place: ";
// The item's original place could not be looked at (an error other than
// "not found", whose text follows): the item stays in the run.
inline constexpr const char* kOriginalUnreachable = "The original location of this item could not be checked: ";

// A file on a file system that refuses RENAME_NOREPLACE and keeps no second
// name for a file either (exfat-fuse, fusefat): an undo could not put it
// back without the risk of replacing what stands at its place by then, so
// it is not moved.
inline constexpr const char* kNoSafeWayBack =
    "Not moved: this volume's file system cannot put a file back from its Trash safely.";

// A folder on a file system that refuses RENAME_NOREPLACE: an undo reaches
// it by name alone, and nothing there tells one folder from another (inode
// numbers are per name, a folder's size says nothing, its modification
// time changes with its entries), so it is not moved.
inline constexpr const char* kFolderNotMovable = "Not moved: on this volume a folder in the Trash cannot be told from another.";
// A folder found at an item's Trash name on such a file system (a record of
// an older version, or an item swapped for a folder): it is never put back,
// and stays in the Trash with its label and in the run.
inline constexpr const char* kFolderNotToldApart =
    "Not restored: on this volume a folder in the Trash cannot be told from another.";
// Where a file system refuses RENAME_NOREPLACE, the link that was to put a
// file back answered an error (its text follows, then kLinkFailedTail): an
// error is no evidence of what the link did, so nothing counts as put back,
// the item stays in the Trash with its label and in the run, and whatever
// stands at its original place stays as it is.
inline constexpr const char* kLinkFailed = "Not restored: putting it back reported an error (";
inline constexpr const char* kLinkFailedTail = "); what now stands at its original location was left as it is.";

// The folder a file is in could not be read where its volume keeps inode
// numbers: an undo puts a file back only into the very folder it left, as
// the move recorded it, so the file is not moved.
inline constexpr const char* kFolderNotRead =
    "Not moved: the folder it is in could not be read, which an undo needs to put it back safely.";
// The folder a file was in when its Trash name was taken is no longer the
// one that holds it when it is to move (replaced, or the file moved to
// another): the record written before the move names the first, so the
// file is not moved.
inline constexpr const char* kFolderChangedDuringMove =
    "Not moved: the folder it is in was replaced while it was being moved to the Trash.";

// A move's record could not be written before the file would have moved:
// the file stays where it is, as a move that could not be undone is never made.
inline constexpr const char* kRecordNotSaved =
    "Not moved: the record needed to undo the move could not be saved.";
// The record of a move could not be written while or after its files moved.
inline constexpr const char* kMovedRecordNotSaved =
    "The record of this move could not be saved: the files moved so far may not be undoable.";

}  // namespace dorvane::trash_reasons
