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
#include "PutBackByName.h"
#include "TrashFailureReasons.h"

namespace dorvane {

using namespace trash_parts;

namespace {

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
    const auto lookAt = [](int folder, const std::string& name) {
        PutBackByName::Look look;
        if (::fstatat(folder, name.c_str(), &look.st, AT_SYMLINK_NOFOLLOW) != 0) look.error = errno;
        return look;
    };
    const std::string name = lastComponent(trashedPath), toName = lastComponent(originalPath);
    const int files = access.files.get(), folder = to.folder.get();

    // Each look only where the judge asks for it, in its order.
    PutBackByName seen;
    seen.held = entry.held;
    PutBackVerdict verdict = judgePutBack(seen);
    if (verdict.step == PutBackStep::link) {
        seen.linkError = linkAt(files, name.c_str(), folder, toName.c_str());
        if (!*seen.linkError && newNameObserver_) newNameObserver_(originalPath);
        verdict = judgePutBack(seen);
    }
    if (verdict.step == PutBackStep::lookAtOriginal) {
        seen.atOriginal = lookAt(folder, toName);
        verdict = judgePutBack(seen);
    }
    if (verdict.step == PutBackStep::lookAtTrashName) {
        seen.atTrashName = lookAt(files, name);
        verdict = judgePutBack(seen);
    }
    if (verdict.step == PutBackStep::lookAtTrashNameOnceBack) {
        if (restoreObserver_) restoreObserver_(trashedPath);
        seen.atTrashNameOnceBack = lookAt(files, name);
        verdict = judgePutBack(seen);
    }

    switch (verdict.step) {
    case PutBackStep::conflict:
        return {TrashRestoreStatus::conflict, {}, std::nullopt};
    case PutBackStep::foreign:
        if (::unlinkat(folder, toName.c_str(), 0) != 0)
            return failed(trash_reasons::kForeignItemNotReturned + errorText(errno));
        return {TrashRestoreStatus::foreign, {}, std::nullopt};
    case PutBackStep::restored: {
        TrashRestoreOutcome outcome{TrashRestoreStatus::restored, {}, std::nullopt};
        const std::string info = infoPathOf(trashedPath);
        if (!verdict.reason.empty()) outcome.infoLeft.emplace(info, std::move(verdict.reason));
        else if (verdict.removal == PutBackRemoval::trashName && ::unlinkat(files, name.c_str(), 0) != 0)
            outcome.infoLeft.emplace(info, errorText(errno));
        if (!outcome.infoLeft) removeLabel(access, trashedPath, outcome);
        return outcome;
    }
    default:  // kept: the judge asks for no look after the last
        return failed(std::move(verdict.reason));
    }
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
