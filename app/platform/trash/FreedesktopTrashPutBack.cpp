// The putting back: an item held since its check renamed to its original
// place without replacing anything (restore), or linked back where a file
// system refuses RENAME_NOREPLACE (restoreByName); whatever another
// program put in its place goes back to the Trash (sendBack), and its
// ".trashinfo" goes only once the item is back (removeLabel).

#include "FreedesktopTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FreedesktopTrashParts.h"
#include "TrashFailureReasons.h"

namespace dorvane {

using namespace trash_parts;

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

// Whether the "info" held as `info` (none: `infoError`) holds no
// ".trashinfo" for the Trash name `name`; false when that cannot be told.
bool noLabelFor(int info, int infoError, const std::string& name) {
    if (info < 0) return infoError == ENOENT;
    struct stat st {};
    return ::fstatat(info, (name + ".trashinfo").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace

TrashRestoreOutcome FreedesktopTrash::restore(const std::string& trashedPath, const std::string& originalPath) const {
    const TrashFolderAccess access = openTrashFolder(trashFolderOf(trashedPath));
    const TrashEntryCheck entry = examine(access, trashedPath, originalPath);
    if (!entry.itemFd) {
        const int error = entry.state == TrashEntryState::unreachable ? entry.error : ENOENT;
        return {TrashRestoreStatus::failed, restoreFailureMessage(error), std::nullopt};
    }
    return restore(access, entry, trashedPath, originalPath, openOriginalFolder(parentOf(originalPath), false));
}

TrashRestoreOutcome FreedesktopTrash::restore(const TrashFolderAccess& access, const TrashEntryCheck& entry,
                                              const std::string& trashedPath, const std::string& originalPath,
                                              const OriginalFolder& to) const {
    const auto failed = [](std::string failure) {
        return TrashRestoreOutcome{TrashRestoreStatus::failed, std::move(failure), std::nullopt};
    };
    const std::string name = lastComponent(trashedPath);
    if (!access.files || !entry.itemFd) return failed(restoreFailureMessage(ENOENT));
    if (!to.folder && !to.refusedLink.empty()) return failed(trash_reasons::kOriginalThroughLink + to.refusedLink);
    if (!to.folder) return failed(restoreFailureMessage(to.error));
    const std::string toName = lastComponent(originalPath);
    const int renamed = renameNoReplace(access.files.get(), name.c_str(), to.folder.get(), toName.c_str());
    if (renamed == EEXIST || renamed == ENOTEMPTY) return {TrashRestoreStatus::conflict, {}, std::nullopt};
    if (refusesNoReplace(renamed)) return restoreByName(access, entry, trashedPath, originalPath, to);
    if (renamed != 0) return failed(restoreFailureMessage(renamed));
    if (restoreObserver_) restoreObserver_(trashedPath);

    // The rename took whatever stood at the name: it must be the item held
    // since its check (whose inode number no other item can take while it
    // is held).
    struct stat there {};
    if (::fstatat(to.folder.get(), toName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(originalUnreachableMessage(errno));
    if (there.st_dev != entry.held.st_dev || there.st_ino != entry.held.st_ino)
        return sendBack(access, name, to, toName);
    TrashRestoreOutcome outcome{TrashRestoreStatus::restored, {}, std::nullopt};
    removeLabel(access, trashedPath, outcome);
    return outcome;
}

TrashRestoreOutcome FreedesktopTrash::restoreByName(const TrashFolderAccess& access, const TrashEntryCheck& entry,
                                                    const std::string& trashedPath, const std::string& originalPath,
                                                    const OriginalFolder& to) const {
    const auto failed = [](std::string failure) {
        return TrashRestoreOutcome{TrashRestoreStatus::failed, std::move(failure), std::nullopt};
    };
    const std::string name = lastComponent(trashedPath), toName = lastComponent(originalPath);
    const int files = access.files.get(), folder = to.folder.get();
    struct stat there {};
    // Nothing here tells one folder from another: inode numbers are per
    // name, a folder's size says nothing, and its modification time
    // changes with its entries.
    if (S_ISDIR(entry.held.st_mode)) return failed(trash_reasons::kFolderNotToldApart);

    // A link fails where anything stands at the original place.
    const int linkError = linkAt(files, name.c_str(), folder, toName.c_str());
    if (linkError == EEXIST) return {TrashRestoreStatus::conflict, {}, std::nullopt};
    if (!linkError && newNameObserver_) newNameObserver_(originalPath);
    if (::fstatat(folder, toName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        const int lookError = errno;
        if (!linkError) return failed(originalUnreachableMessage(lookError));
        // Nothing stands there: the item keeps its Trash name.
        if (lookError == ENOENT || lookError == ENOTDIR) return failed(restoreFailureMessage(linkError));
        return failed(linkFailureMessage(linkError));
    }
    if (linkError) {
        // An answer of failure is no evidence that the link made the name
        // (sshfs and bindfs answer EIO, or EPERM, and may have made it all
        // the same), and what stands there may be another program's file
        // with the same marks. Only both names showing the item checked,
        // by one inode with its links counted, prove it back; else it stays
        // in the Trash with its label, and what stands at its place stays.
        struct stat inTrash {};
        const bool proven = ::fstatat(files, name.c_str(), &inTrash, AT_SYMLINK_NOFOLLOW) == 0 &&
                            there.st_dev == inTrash.st_dev && there.st_ino == inTrash.st_ino &&
                            there.st_nlink >= 2 && inTrash.st_nlink >= 2 && showsItemChecked(inTrash, entry.held);
        if (!proven) return failed(linkFailureMessage(linkError));
    } else if (!sameMarks(there, entry.held)) {
        // Not the item checked. A second name of what the Trash name holds
        // now (another program's file put there meanwhile) is the undo's
        // own and goes again; anything else may be a version the user saved
        // since, and stays. So does the item itself, written since through
        // either name: where both names show one number, the file system
        // numbers files, not names, and the Trash name showing the number
        // checked holds the item. Either way the item keeps its Trash name
        // and its label.
        struct stat inTrash {};
        const bool found = ::fstatat(files, name.c_str(), &inTrash, AT_SYMLINK_NOFOLLOW) == 0;
        const bool oneNumber = found && there.st_dev == inTrash.st_dev && there.st_ino == inTrash.st_ino;
        const bool itemWritten =
            oneNumber && inTrash.st_dev == entry.held.st_dev && inTrash.st_ino == entry.held.st_ino;
        const bool secondName =
            !itemWritten && (oneNumber || (found && there.st_nlink >= 2 && inTrash.st_nlink == there.st_nlink &&
                                           sameMarks(there, inTrash)));
        if (!secondName) return failed(trash_reasons::kOtherItemAtOriginal);
        if (::unlinkat(folder, toName.c_str(), 0) != 0)
            return failed(trash_reasons::kForeignItemNotReturned + errorText(errno));
        return {TrashRestoreStatus::foreign, {}, std::nullopt};
    }
    if (restoreObserver_) restoreObserver_(trashedPath);

    // Back. Its Trash name goes only while it shows the item checked; else
    // that name keeps its label.
    TrashRestoreOutcome outcome{TrashRestoreStatus::restored, {}, std::nullopt};
    const std::string info = infoPathOf(trashedPath);
    struct stat now {};
    if (::fstatat(files, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) outcome.infoLeft.emplace(info, errorText(errno));
    } else if (!showsItemChecked(now, entry.held)) {
        outcome.infoLeft.emplace(info, trash_reasons::kOtherItemAtTrashName);
    } else if (::unlinkat(files, name.c_str(), 0) != 0) {
        outcome.infoLeft.emplace(info, errorText(errno));
    }
    if (!outcome.infoLeft) removeLabel(access, trashedPath, outcome);
    return outcome;
}

TrashRestoreOutcome FreedesktopTrash::sendBack(const TrashFolderAccess& access, const std::string& name,
                                               const OriginalFolder& to, const std::string& toName) const {
    // By a rename alone; never left at the user's path where it can go.
    const UniqueFd labels(openInfo(access.folder));
    const int labelsError = labels ? 0 : errno;
    const int folder = to.folder.get(), files = access.files.get();
    int back = renameFree(folder, toName.c_str(), files, name.c_str());
    for (int number = 2; (back == EEXIST || back == ENOTEMPTY) && number < 1000; ++number) {
        const std::string candidate = numberedName(name, number);
        if (noLabelFor(labels.get(), labelsError, candidate))
            back = renameFree(folder, toName.c_str(), files, candidate.c_str());
    }
    if (back == 0) return {TrashRestoreStatus::foreign, {}, std::nullopt};
    return {TrashRestoreStatus::failed, trash_reasons::kForeignItemNotReturned + errorText(back), std::nullopt};
}

void FreedesktopTrash::removeLabel(const TrashFolderAccess& access, const std::string& trashedPath,
                                   TrashRestoreOutcome& outcome) const {
    // Removed from the "info" the held folder has now: a link in its place
    // is not followed, nor a mount over it, and one that cannot be reached
    // leaves the label where it may be. No "info" at all holds none, unless
    // another user may change the folder: they may have renamed it away,
    // labels and all, to put it back later.
    // Where another user may change the folder, a label whose owner is not
    // the folder's is none a move wrote there: that user put it (with the
    // "info" that holds it, say), and it stays.
    const std::string info = infoPathOf(trashedPath), name = infoNameOf(trashedPath);
    const UniqueFd infoFolder(openInfo(access.folder));
    struct stat label {}, folder {};
    if (!infoFolder) {
        if (errno != ENOENT || access.othersMayChangeFolder) outcome.infoLeft.emplace(info, labelLeftMessage(errno));
    } else if (access.othersMayChangeFolder &&
               ::fstatat(infoFolder.get(), name.c_str(), &label, AT_SYMLINK_NOFOLLOW) == 0 &&
               (::fstat(access.folder.get(), &folder) != 0 || label.st_uid != folder.st_uid)) {
        outcome.infoLeft.emplace(info, trash_reasons::kLabelOfAnotherUser);
    } else if (::unlinkat(infoFolder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
        outcome.infoLeft.emplace(info, errorText(errno));
    }
}

}  // namespace dorvane
