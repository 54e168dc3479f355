#pragma once
// The last move to the Trash that can still be undone, and its stored form
// under "last_trash_action_v1": one compact JSON object (ISO 8601 dates with
// whole seconds, upper-case UUIDs, URLs as absolute file URL strings).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Date.h"
#include "FileURL.h"
#include "Uuid.h"

namespace dorvane {

// What a moved item was, as far as the record can tell it apart from another
// item at the same name.
enum class TrashedItemKind { file, folder, link, other };

// A folder as a move found it (a Trash folder it used, its "files", the
// folder an item left), on a volume that keeps inode numbers: its inode
// and, where its file system keeps them, its birth time or else the
// generation its volume keeps with the number (ItemGeneration.h). Never
// its device number, which another mount of the same volume changes.
struct FolderMarks {
    std::uint64_t inode = 0;
    std::optional<std::int64_t> birth = std::nullopt;
    std::optional<std::uint32_t> generation = std::nullopt;

    friend bool operator==(const FolderMarks&, const FolderMarks&) = default;
};

struct TrashedFileRecord {
    FileURL originalURL;
    std::optional<FileURL> trashURL;  // where it went in the Trash, when known
    // The item as it was when recorded; none in records of older versions.
    std::optional<TrashedItemKind> kind = std::nullopt;
    std::optional<std::int64_t> size = std::nullopt;  // st_size; none for a folder
    // Recorded before its move, which a crash may have stopped: the item may
    // still be at its original place, never having moved.
    bool pending = false;
    // The item's identity (st_dev, st_ino) as it went into the Trash: a move
    // is a rename on one volume, so it keeps them. An item is judged by its
    // inode (and birth time) alone: the device number is another once its
    // volume is mounted again, and is kept as older versions read it. None in
    // records of older versions and where the Trash's file system does not
    // keep inode numbers (see FreedesktopTrash::trashVolume); those are judged
    // by kind and size.
    std::optional<std::uint64_t> device = std::nullopt;
    std::optional<std::uint64_t> inode = std::nullopt;
    // With the identity, the item's birth time (ns since 1970) where its
    // file system keeps one: an inode number freed when the Trash is
    // emptied and taken again by a new item comes with a new birth time.
    std::optional<std::int64_t> birth = std::nullopt;
    // Without a birth time, the generation its volume keeps with the inode
    // (ItemGeneration.h), recorded only on a volume its identity names (a
    // UUID, never a device number): a new item at the freed number comes
    // with another. The inode number and kind with it name the item,
    // whatever its size. Without either, the inode number names the item
    // only with its kind and size. A ".trashinfo" never does: any program
    // can write one.
    std::optional<std::uint32_t> generation = std::nullopt;
    // In the batch an undo was putting back when this was written: after a
    // crash, a SIGKILL or a logout the item may be back at its original
    // place already, its ".trashinfo" perhaps still in the Trash.
    bool restoring = false;
    // The folder the item left, as its move found it, where its volume
    // keeps inode numbers: an undo puts the item back only into a folder
    // that shows these marks wherever another user could have put another
    // folder in its place. None in records of older versions, on other
    // volumes, and where the folder could not be read; an undo then follows
    // no link such a user could have moved.
    std::optional<FolderMarks> folder = std::nullopt;

    friend bool operator==(const TrashedFileRecord&, const TrashedFileRecord&) = default;
};

// The kind and size of the item `st` describes (lstat: a link is a link).
TrashedItemKind trashedItemKind(unsigned mode);
std::optional<std::int64_t> trashedItemSize(unsigned mode, std::int64_t size);

// A Trash folder as a move used it, and its "files", each by its marks.
struct TrashFolderIdentity : FolderMarks {
    // Its "files" the same way; none in records of older versions.
    std::optional<FolderMarks> files = std::nullopt;

    friend bool operator==(const TrashFolderIdentity&, const TrashFolderIdentity&) = default;
};

struct LastTrashAction {
    Uuid id = Uuid::generate();
    Date date;
    // While a move runs (its record has pending entries) the counts and
    // movedBytes cover what had moved when it was written: the files reached
    // before its last batch; a finished move counts every file it was given.
    std::int64_t attemptedCount = 0;
    std::int64_t failedCount = 0;  // out of scope or refused
    std::vector<TrashedFileRecord> movedToTrash;  // moved and not yet restored, in the order moved
    std::optional<std::int64_t> movedBytes;       // allocated size measured before the move
    // The volume that held each Trash folder of another volume (not the home
    // Trash) at the move, by its Trash folder's path: the file system's
    // identity (FreedesktopTrash::trashVolume, VolumeIdentity). A Trash
    // folder without one (records of older versions) is judged by the mount
    // point alone.
    std::map<std::string, std::string> trashVolumes;
    // The identity of each Trash folder the move used, and of its "files",
    // where its volume keeps inode numbers, by its path: a folder at that
    // place that shows it, with a "files" that shows it, is the one the
    // move used, and an item not found in that "files" is gone even where
    // another user may rename what its volume's top folder holds. None in
    // records of older versions (a "files" of none: judged by whether
    // another user may change the folder), or where an entry does not read
    // (dropped alone).
    std::map<std::string, TrashFolderIdentity> trashFolders;
    // The earliest and the latest DeletionDate its move wrote in the
    // ".trashinfo" of its items (local time, "YYYY-MM-DDThh:mm:ss"): on a
    // volume known only by a device number, a ".trashinfo" that names an
    // item's original path and carries a date between them is a trace of
    // this run there, which a copy of the user's folders would not show. It
    // never says which item is the moved one. None in records of older
    // versions.
    std::optional<std::pair<std::string, std::string>> trashInfoDates;

    friend bool operator==(const LastTrashAction&, const LastTrashAction&) = default;
};

std::string encodeLastTrashAction(const LastTrashAction& action);
// No value when the text is not JSON, a required key is missing or any value
// is malformed. Unknown keys are ignored; a null optional reads as absent.
std::optional<LastTrashAction> decodeLastTrashAction(std::string_view text);

}  // namespace dorvane
