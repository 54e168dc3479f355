#include "UndoJudgement.h"

#include <cerrno>

#include "TrashFailureReasons.h"

namespace dorvane {

namespace {

UndoJudgement verdict(UndoStep step, std::string reason = {}) {
    return {step, std::move(reason)};
}

bool isNotFound(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// Gone from its Trash folder on the recorded volume: its original place
// settles it, unless that cannot be looked at.
UndoJudgement judgeGone(const UndoItemSeen& seen) {
    if (!seen.originalPlace) return verdict(UndoStep::lookAtOriginalPlace);
    if (seen.originalPlace->error)
        return verdict(UndoStep::keep, originalUnreachableMessage(seen.originalPlace->error));
    return verdict(UndoStep::drop);
}

// Not found in a Trash folder on a volume that may be another: only what is
// found counts. An item not there may be on the volume it was moved on. An
// entry a kill left marked is the exception: its item found at its original
// place never left it, or is back; where nothing but its kind and size can
// tell, only once the volume shows a trace of the run (else it is kept as
// read, marks and all, for a later look).
UndoJudgement judgeNotFoundOnUnverified(const UndoItemSeen& seen) {
    if (seen.marked) {
        if (!seen.hasItemIdentity) {
            if (!seen.traced) return verdict(UndoStep::lookForTrace);
            if (!*seen.traced) return verdict(UndoStep::keepAsRead, trash_reasons::kVolumeMayBeAnother);
        }
        if (!seen.originalPlace) return verdict(UndoStep::lookForMarkedItem);
        if (seen.originalPlace->error)
            return verdict(UndoStep::keep, originalUnreachableMessage(seen.originalPlace->error));
        if (seen.originalPlace->holdsItem) return verdict(UndoStep::drop);
    }
    return verdict(UndoStep::keep, trash_reasons::kVolumeMayBeAnother);
}

// The entry holds the recorded item: the original place as the restore
// will reach it. A way refused is no conflict, whatever the folder it
// leads to holds; nor is a folder that is not the one it left.
UndoJudgement judgeOriginalSide(const UndoItemSeen& seen) {
    if (!seen.way) return verdict(UndoStep::reachOriginalFolder);
    const OriginalWaySeen& way = *seen.way;
    if (!way.reached && !way.refusedLink.empty())
        return verdict(UndoStep::keep, trash_reasons::kOriginalThroughLink + std::string(way.refusedLink));
    if (!way.reached && !isNotFound(way.error)) return verdict(UndoStep::keep, originalUnreachableMessage(way.error));
    if (!way.reached) return verdict(UndoStep::keep, trash_reasons::kParentFolderMissing);
    // Another user may have put a folder of their own in its place, then
    // or now: only the very folder it left takes it back, or the caller's
    // own re-creation of it.
    if (seen.hasFolderIdentity && (way.othersMayPutEntries || !way.callerOwnsFolder)) {
        if (!seen.folderIdentity) return verdict(UndoStep::checkFolderIdentity);
        const FolderIdentitySeen& folder = *seen.folderIdentity;
        const bool madeAgain = way.callerOwnsFolder && !way.followedLinkWhereOthersPut && !folder.onAnotherVolume &&
                               folder.bornAfterRun;
        if (!folder.shows && !madeAgain)
            return verdict(UndoStep::keep, trash_reasons::kOriginalFolderMoved + std::string(seen.originalFolder));
    }
    if (!seen.standing) return verdict(UndoStep::lookInOriginalFolder);
    if (*seen.standing == 0) return verdict(UndoStep::conflict);
    if (!isNotFound(*seen.standing)) return verdict(UndoStep::keep, originalUnreachableMessage(*seen.standing));
    return verdict(UndoStep::putBack);
}

}  // namespace

UndoJudgement judgeUndoItem(const UndoItemSeen& seen) {
    if (!seen.withinRoots) return verdict(UndoStep::keep, "Original location is outside currently authorized sources.");
    if (!seen.hasTrashURL) return verdict(UndoStep::missing);
    if (auto reason = keptForFolder(seen.folder, seen.folderError)) return verdict(UndoStep::keep, std::move(*reason));
    if (seen.folder == TrashFolderState::gone) return judgeGone(seen);
    const bool unverified = seen.folder == TrashFolderState::unverified;
    if (seen.entry == TrashEntryState::unreachable)
        return verdict(UndoStep::keep, trashUnreachableMessage(seen.entryError));
    if (seen.entry == TrashEntryState::gone) return unverified ? judgeNotFoundOnUnverified(seen) : judgeGone(seen);
    // Another item at its name; on a volume that may be another, its entry
    // is kept as read, marks and all.
    if (!seen.entryHoldsItem)
        return verdict(unverified ? UndoStep::keepAsRead : UndoStep::keep, trash_reasons::kForeignTrashItem);
    return judgeOriginalSide(seen);
}

std::optional<std::string> keptForFolder(TrashFolderState state, int error) {
    switch (state) {
        case TrashFolderState::unmounted:
        case TrashFolderState::otherVolume: return trash_reasons::kVolumeNotConnected;
        case TrashFolderState::unreachable: return trashUnreachableMessage(error);
        case TrashFolderState::linked: return trash_reasons::kTrashFolderLinked;
        case TrashFolderState::untrusted: return trash_reasons::kTrashFolderUntrusted;
        case TrashFolderState::present:
        case TrashFolderState::gone:
        case TrashFolderState::unverified: break;
    }
    return std::nullopt;
}

}  // namespace dorvane
