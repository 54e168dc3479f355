#pragma once
// What an undo decides when it puts a file back by its name alone, where
// the file system refuses RENAME_NOREPLACE (FreedesktopTrash::restore): a
// link from the Trash name to the original place, then looks at both names.
//
// Such a file system may number each name anew and count one link for each
// (sshfs), or pass the real inode numbers and link counts through (bindfs),
// and a link may answer an error and have made the name all the same. So
// what a name shows proves the item back only in these ways:
// - after a link that succeeded, the original place shows the item checked
//   by its kind, size and modification time (its "marks");
// - after a link that answered an error, both names show the item checked
//   by one inode with two links or more.
// Something else at the original place is removed only where it is
// provably a second name of what the Trash name holds now (one inode, or
// the same marks and the same count of two links or more) and that is not
// the item checked written since; anything else there may be a version
// the user saved since, and stays. The Trash name goes only while it shows
// the item checked by its marks and its inode.
//
// judgePutBack is a plain function of what was seen: no system call, no
// allocation but the text of a reason. Plain C++ and POSIX types.
#include <sys/stat.h>

#include <optional>
#include <string>

namespace dorvane {

// What an undo saw so far while putting back by name one file it checked.
struct PutBackByName {
    // One lstat of a name: what it showed, or why it showed nothing.
    struct Look {
        int error = 0;       // 0, or the errno value of the lstat
        struct stat st {};  // what the name showed, where `error` is 0
    };

    struct stat held {};           // the item checked at its Trash name
    std::optional<int> linkError;  // the link's answer, 0 or an errno value; none before the link
    // What stood at the original place just after the link (not made
    // where the link answered EEXIST).
    std::optional<Look> atOriginal;
    // What the Trash name held just after that look, made only where that
    // look showed something: after a link that answered an error, or where
    // it showed other marks than the item checked's.
    std::optional<Look> atTrashName;
    // What the Trash name holds once the item counts as back, made after
    // the looks that made it count so: that name goes only while it shows
    // the item checked.
    std::optional<Look> atTrashNameOnceBack;
};

// The undo's next step: a look to make (each at most once, in this order,
// and only when asked), or its outcome.
enum class PutBackStep : unsigned char {
    link,                     // link the Trash name at the original place
    lookAtOriginal,           // lstat the original place
    lookAtTrashName,          // lstat the Trash name
    lookAtTrashNameOnceBack,  // lstat the Trash name again, the item counting as back
    restored,                 // back at its place
    conflict,                 // something stood at the original place; nothing was linked
    foreign,  // the link put there a second name of another file the Trash name holds now
    kept,     // in the Trash with its label, and what stands at its place stays
};

// What a verdict has the undo remove.
enum class PutBackRemoval : unsigned char {
    nothing,
    trashName,       // restored: the item's Trash name (then its label)
    nameAtOriginal,  // foreign: the new name at the original place, that of what the Trash name holds
};

struct PutBackVerdict {
    PutBackStep step = PutBackStep::link;
    // kept: why, as the user reads it. restored: why the Trash name and its
    // label stay; empty where the label goes (with the Trash name where
    // `removal` says so, or without where that name is gone).
    std::string reason;
    PutBackRemoval removal = PutBackRemoval::nothing;
};

// The undo's next step after what `seen` holds. A folder is never put back
// (trash_reasons::kFolderNotToldApart): nothing on such a file system tells
// one folder from another. Otherwise: EEXIST from the link is a conflict; a
// link that succeeded whose original place cannot be looked at keeps the
// item (originalUnreachableMessage); a link that answered an error keeps
// it unless both names prove it back (restoreFailureMessage where nothing
// stands at the place, else linkFailureMessage); a link that succeeded
// where the place shows other marks is foreign where the new name is
// provably a second name of another file the Trash name holds now, and
// keeps the item otherwise (trash_reasons::kOtherItemAtOriginal). Once
// back, the Trash name is removed while it shows the item checked; gone,
// only the label goes; another item there, or a look that failed otherwise,
// keeps both (trash_reasons::kOtherItemAtTrashName, the error's text).
PutBackVerdict judgePutBack(const PutBackByName& seen);

}  // namespace dorvane
