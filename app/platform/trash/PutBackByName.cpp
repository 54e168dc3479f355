#include "PutBackByName.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "FreedesktopTrash.h"
#include "FreedesktopTrashParts.h"
#include "TrashFailureReasons.h"

namespace dorvane {

using trash_parts::errorText;

namespace {

// Whether two looks at a name show the same item by what it carries itself
// where a file system numbers each name anew: its kind, size and
// modification time.
bool sameMarks(const struct stat& a, const struct stat& b) {
    return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether `st` shows the item an undo checked (`held`): its inode, and
// what it carries itself (a file system that numbers each name anew gives
// one number to whatever stands at a name).
bool showsItemChecked(const struct stat& st, const struct stat& held) {
    return st.st_dev == held.st_dev && st.st_ino == held.st_ino && sameMarks(st, held);
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

PutBackVerdict verdict(PutBackStep step, std::string reason = {},
                       PutBackRemoval removal = PutBackRemoval::nothing) {
    return {step, std::move(reason), removal};
}

PutBackVerdict kept(std::string reason) { return verdict(PutBackStep::kept, std::move(reason)); }

}  // namespace

PutBackVerdict judgePutBack(const PutBackByName& seen) {
    const struct stat& held = seen.held;
    // Nothing here tells one folder from another: inode numbers are per
    // name, a folder's size says nothing, and its modification time
    // changes with its entries.
    if (S_ISDIR(held.st_mode)) return kept(trash_reasons::kFolderNotToldApart);

    // A link fails where anything stands at the original place.
    if (!seen.linkError) return verdict(PutBackStep::link);
    const int linkError = *seen.linkError;
    if (linkError == EEXIST) return verdict(PutBackStep::conflict);

    if (!seen.atOriginal) return verdict(PutBackStep::lookAtOriginal);
    if (const int lookError = seen.atOriginal->error) {
        if (!linkError) return kept(originalUnreachableMessage(lookError));
        // Nothing stands there: the item keeps its Trash name.
        if (lookError == ENOENT || lookError == ENOTDIR) return kept(restoreFailureMessage(linkError));
        return kept(linkFailureMessage(linkError));
    }
    const struct stat& there = seen.atOriginal->st;

    if (linkError || !sameMarks(there, held)) {
        if (!seen.atTrashName) return verdict(PutBackStep::lookAtTrashName);
        const bool found = seen.atTrashName->error == 0;
        const struct stat& inTrash = seen.atTrashName->st;
        if (linkError) {
            // An answer of failure is no evidence that the link made the
            // name (sshfs and bindfs answer EIO, or EPERM, and may have made
            // it all the same), and what stands there may be another
            // program's file with the same marks. Only both names showing
            // the item checked, by one inode with its links counted, prove
            // it back.
            const bool proven = found && sameInode(there, inTrash) && there.st_nlink >= 2 &&
                                inTrash.st_nlink >= 2 && showsItemChecked(inTrash, held);
            if (!proven) return kept(linkFailureMessage(linkError));
        } else {
            // Not the item checked. A second name of what the Trash name
            // holds now (another program's file put there meanwhile) is the
            // undo's own and goes again; anything else may be a version the
            // user saved since, and stays. So does the item itself, written
            // since through either name: where both names show one number,
            // the file system numbers files, not names, and the Trash name
            // showing the number checked holds the item.
            const bool oneNumber = found && sameInode(there, inTrash);
            const bool itemWritten = oneNumber && sameInode(inTrash, held);
            const bool secondName =
                !itemWritten && (oneNumber || (found && there.st_nlink >= 2 && inTrash.st_nlink == there.st_nlink &&
                                               sameMarks(there, inTrash)));
            if (!secondName) return kept(trash_reasons::kOtherItemAtOriginal);
            return verdict(PutBackStep::foreign, {}, PutBackRemoval::nameAtOriginal);
        }
    }

    // Back. Its Trash name goes only while it shows the item checked; else
    // that name keeps its label.
    if (!seen.atTrashNameOnceBack) return verdict(PutBackStep::lookAtTrashNameOnceBack);
    const PutBackByName::Look& now = *seen.atTrashNameOnceBack;
    if (now.error == ENOENT || now.error == ENOTDIR) return verdict(PutBackStep::restored);
    if (now.error) return verdict(PutBackStep::restored, errorText(now.error));
    if (!showsItemChecked(now.st, held)) return verdict(PutBackStep::restored, trash_reasons::kOtherItemAtTrashName);
    return verdict(PutBackStep::restored, {}, PutBackRemoval::trashName);
}

}  // namespace dorvane
