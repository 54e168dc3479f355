/*
 * Checks judgeUndoItem against a table of cases, each an UndoItemSeen with the UndoStep and reason
 * string it must produce. The builders inTrash and readyToGoBack give two starting points that
 * pass every check looked at so far, and `with` copies one and changes only the fields a case is
 * about. So each row shows which single fact turns the judgement to a verdict (keep, keepAsRead,
 * drop, missing, conflict, putBack) or to the next look it asks for. The loop checks each row on
 * its own and names the row on failure.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "TrashFailureReasons.h"
#include "UndoJudgement.h"

using namespace dorvane;

namespace {

// An item moved by a current version (identities recorded), whose Trash
// folder is there and whose entry holds it: as far as an undo has looked.
UndoItemSeen inTrash() {
    // Every field that could stop the judgement is set to its passing value, so a case differs
    // from this only in what it changes.
    UndoItemSeen seen;
    seen.withinRoots = true;
    seen.hasTrashURL = true;
    seen.hasItemIdentity = true;
    seen.hasFolderIdentity = true;
    seen.folder = TrashFolderState::present;
    seen.entry = TrashEntryState::held;
    seen.entryHoldsItem = true;
    return seen;
}

// ... with its original folder reached and nothing in its way there.
UndoItemSeen readyToGoBack() {
    UndoItemSeen seen = inTrash();
    seen.originalFolder = "/home/u/photos";
    // The fields are given by position, so their order must follow OriginalWaySeen's declaration;
    // later cases flip way->othersMayPutEntries and way->callerOwnsFolder away from this starting
    // state.
    seen.way = OriginalWaySeen{true, 0, {}, false, false, true};
    // The table reads `standing` as the errno of looking at the original place: ENOENT and ENOTDIR
    // lead to putBack, 0 to conflict, EIO to keep with originalUnreachableMessage(EIO), and no
    // value to lookInOriginalFolder.
    seen.standing = ENOENT;
    return seen;
}

// `seen` is taken by value, so the builder's result is copied and each case gets its own changed
// item.
UndoItemSeen with(UndoItemSeen seen, const std::function<void(UndoItemSeen&)>& change) {
    change(seen);
    return seen;
}

}  // namespace

// Each row: what an undo saw of an item so far, and what it does next (a
// verdict, or the one look it needs before it can tell).
TEST(UndoJudgement, JudgesEachItemByWhatTheUndoSaw) {
    // `reason` is compared exactly; the cases leave it empty wherever the expected step carries no
    // reason.
    struct Case {
        const char* name;
        UndoItemSeen seen;
        UndoStep step;
        std::string reason;
    };
    // The entry is set to gone and not holding the item, so only the folder state (and `error`, as
    // folderError) can decide; the unreachable case expects trashUnreachableMessage(EIO) from it.
    const auto folderIn = [](TrashFolderState state, int error = 0) {
        return with(inTrash(), [=](UndoItemSeen& s) {
            s.folder = state;
            s.folderError = error;
            s.entry = TrashEntryState::gone;  // not examined
            s.entryHoldsItem = false;
        });
    };
    // Differs from folderIn in that the folder state is the one given, and only the entry being
    // gone changes.
    const auto entryGone = [](TrashFolderState folder) {
        return with(inTrash(), [=](UndoItemSeen& s) {
            s.folder = folder;
            s.entry = TrashEntryState::gone;
            s.entryHoldsItem = false;
        });
    };
    // `identity` decides the path: with the item's identity the next step is lookForMarkedItem,
    // without it lookForTrace, and then `traced` chooses between keepAsRead and lookForMarkedItem.
    const auto markedOnUnverified = [&](bool identity) {
        return with(entryGone(TrashFolderState::unverified), [=](UndoItemSeen& s) {
            s.marked = true;
            s.hasItemIdentity = identity;
        });
    };
    // The first field is an errno and the second whether the item stands there; placeDenied's
    // EACCES comes back through originalUnreachableMessage(EACCES) in the cases that use it.
    const OriginalPlaceSeen holdsItem{0, true}, empty{0, false}, placeDenied{EACCES, false};
    // Each row expects the verdict of the first check that fails: "outside the authorized roots"
    // keeps the item even though everything else in inTrash passes.
    const std::vector<Case> cases{
        {"outside the authorized roots", with(inTrash(), [](UndoItemSeen& s) { s.withinRoots = false; }),
         UndoStep::keep, "Original location is outside currently authorized sources."},
        {"no Trash name recorded: missing", with(inTrash(), [](UndoItemSeen& s) { s.hasTrashURL = false; }),
         UndoStep::missing, ""},
        {"Trash folder's volume unmounted", folderIn(TrashFolderState::unmounted), UndoStep::keep,
         trash_reasons::kVolumeNotConnected},
        {"another volume mounted there", folderIn(TrashFolderState::otherVolume), UndoStep::keep,
         trash_reasons::kVolumeNotConnected},
        {"Trash folder unreachable", folderIn(TrashFolderState::unreachable, EIO), UndoStep::keep,
         trashUnreachableMessage(EIO)},
        {"Trash folder reached through a link", folderIn(TrashFolderState::linked), UndoStep::keep,
         trash_reasons::kTrashFolderLinked},
        {"Trash folder another user can change", folderIn(TrashFolderState::untrusted), UndoStep::keep,
         trash_reasons::kTrashFolderUntrusted},

        {"Trash folder gone: look at the original place", folderIn(TrashFolderState::gone),
         UndoStep::lookAtOriginalPlace, ""},
        {"Trash folder gone, item back at its place: drop",
         with(folderIn(TrashFolderState::gone), [&](UndoItemSeen& s) { s.originalPlace = holdsItem; }),
         UndoStep::drop, ""},
        {"Trash folder gone, place empty: drop (missing)",
         with(folderIn(TrashFolderState::gone), [&](UndoItemSeen& s) { s.originalPlace = empty; }), UndoStep::drop,
         ""},
        {"item gone from the Trash: look at the original place", entryGone(TrashFolderState::present),
         UndoStep::lookAtOriginalPlace, ""},
        {"item gone, original place cannot be looked at",
         with(entryGone(TrashFolderState::present), [&](UndoItemSeen& s) { s.originalPlace = placeDenied; }),
         UndoStep::keep, originalUnreachableMessage(EACCES)},
        {"item gone, a marked one too: drop",
         with(entryGone(TrashFolderState::present), [&](UndoItemSeen& s) {
             // On a present folder a marked entry with an empty place is dropped, while on an
             // unverified volume the same facts keep the item with kVolumeMayBeAnother.
             s.marked = true;
             s.originalPlace = empty;
         }),
         UndoStep::drop, ""},

        {"unverified volume, unmarked entry not found", entryGone(TrashFolderState::unverified), UndoStep::keep,
         trash_reasons::kVolumeMayBeAnother},
        {"unverified volume, marked entry: look for it at its place", markedOnUnverified(true),
         UndoStep::lookForMarkedItem, ""},
        {"unverified volume, marked entry found at its place: drop",
         with(markedOnUnverified(true), [&](UndoItemSeen& s) { s.originalPlace = holdsItem; }), UndoStep::drop, ""},
        {"unverified volume, marked entry not at its place",
         with(markedOnUnverified(true), [&](UndoItemSeen& s) { s.originalPlace = empty; }), UndoStep::keep,
         trash_reasons::kVolumeMayBeAnother},
        {"unverified volume, marked entry, its place cannot be looked at",
         with(markedOnUnverified(true), [&](UndoItemSeen& s) { s.originalPlace = placeDenied; }), UndoStep::keep,
         originalUnreachableMessage(EACCES)},
        {"unverified volume, marked entry without identity: look for a trace", markedOnUnverified(false),
         UndoStep::lookForTrace, ""},
        {"unverified volume without a trace of the run: kept as read",
         with(markedOnUnverified(false), [](UndoItemSeen& s) { s.traced = false; }), UndoStep::keepAsRead,
         trash_reasons::kVolumeMayBeAnother},
        {"unverified volume with a trace: look for it at its place",
         with(markedOnUnverified(false), [](UndoItemSeen& s) { s.traced = true; }), UndoStep::lookForMarkedItem,
         ""},
        {"unverified volume with a trace, found at its place: drop",
         with(markedOnUnverified(false), [&](UndoItemSeen& s) {
             // A trace stands in for the missing item identity: with it and the item at its place
             // the result is drop, as on the identity path.
             s.traced = true;
             s.originalPlace = holdsItem;
         }),
         UndoStep::drop, ""},

        {"entry unreachable", with(inTrash(), [](UndoItemSeen& s) {
             // entryError is carried into the message: ESTALE here gives
             // trashUnreachableMessage(ESTALE).
             s.entry = TrashEntryState::unreachable;
             s.entryError = ESTALE;
             s.entryHoldsItem = false;
         }),
         UndoStep::keep, trashUnreachableMessage(ESTALE)},
        {"another item at its Trash name", with(inTrash(), [](UndoItemSeen& s) { s.entryHoldsItem = false; }),
         UndoStep::keep, trash_reasons::kForeignTrashItem},
        {"another item at its Trash name, unverified volume: kept as read", with(inTrash(), [](UndoItemSeen& s) {
             // On an unverified volume an unlabelled entry holding another item gives keepAsRead
             // rather than keep, with the same kForeignTrashItem reason.
             s.folder = TrashFolderState::unverified;
             s.entry = TrashEntryState::unlabelled;
             s.entryHoldsItem = false;
         }),
         UndoStep::keepAsRead, trash_reasons::kForeignTrashItem},

        {"item in the Trash: reach its original folder", inTrash(), UndoStep::reachOriginalFolder, ""},
        {"way through a link that is not followed", with(readyToGoBack(), [](UndoItemSeen& s) {
             // The expected reason is kOriginalThroughLink with the link's path appended directly,
             // no separator.
             s.way = OriginalWaySeen{false, EPERM, "/home/shared/link", true};
         }),
         UndoStep::keep, std::string(trash_reasons::kOriginalThroughLink) + "/home/shared/link"},
        {"original folder unreachable",
         with(readyToGoBack(), [](UndoItemSeen& s) { s.way = OriginalWaySeen{false, EACCES, {}, false}; }),
         UndoStep::keep, originalUnreachableMessage(EACCES)},
        {"parent folder missing",
         with(readyToGoBack(), [](UndoItemSeen& s) { s.way = OriginalWaySeen{false, ENOENT, {}, false}; }),
         UndoStep::keep, trash_reasons::kParentFolderMissing},
        {"others may put entries: check the folder's identity", with(readyToGoBack(), [](UndoItemSeen& s) {
             // `standing` is cleared so that the expected step is the identity check rather than a
             // decision from the original place.
             s.way->othersMayPutEntries = true;
             s.standing.reset();
         }),
         UndoStep::checkFolderIdentity, ""},
        {"others may put entries, not the folder it left", with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->othersMayPutEntries = true;
             // A default FolderIdentitySeen neither shows the folder nor is born after the run, so
             // the item is kept with kOriginalFolderMoved followed by originalFolder.
             s.folderIdentity = FolderIdentitySeen{};
         }),
         UndoStep::keep, std::string(trash_reasons::kOriginalFolderMoved) + "/home/u/photos"},
        {"others may put entries, the folder it left: look in it", with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->othersMayPutEntries = true;
             // The folder shows as the one left, and with `standing` cleared the next look is
             // inside that folder.
             s.folderIdentity = FolderIdentitySeen{.shows = true};
             s.standing.reset();
         }),
         UndoStep::lookInOriginalFolder, ""},
        {"others may put entries, no identity recorded: not checked", with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->othersMayPutEntries = true;
             // With no folder identity recorded nothing is checked, and the item is put back even
             // where others may put entries.
             s.hasFolderIdentity = false;
         }),
         UndoStep::putBack, ""},
        {"only the owner puts entries: identity not checked",
         with(readyToGoBack(), [](UndoItemSeen& s) { s.folderIdentity = FolderIdentitySeen{}; }), UndoStep::putBack,
         ""},
        {"another user's folder where only its owner puts entries now: check the folder's identity",
         with(readyToGoBack(), [](UndoItemSeen& s) {
             // callerOwnsFolder false on its own is enough to ask for the identity check.
             s.way->callerOwnsFolder = false;
             s.standing.reset();
         }),
         UndoStep::checkFolderIdentity, ""},
        {"another user's folder, not the one it left", with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->callerOwnsFolder = false;
             // Born after the run does not clear another user's folder: the item is kept, unlike
             // row "the caller's own folder made again" below.
             s.folderIdentity = FolderIdentitySeen{.bornAfterRun = true};
         }),
         UndoStep::keep, std::string(trash_reasons::kOriginalFolderMoved) + "/home/u/photos"},
        {"another user's folder, the one it left", with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->callerOwnsFolder = false;
             s.folderIdentity = FolderIdentitySeen{.shows = true};
         }),
         UndoStep::putBack, ""},
        {"another user's folder, no identity recorded: not checked", with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->callerOwnsFolder = false;
             s.hasFolderIdentity = false;
         }),
         UndoStep::putBack, ""},
        {"the caller's own folder made again after the run where others may put entries",
         with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->othersMayPutEntries = true;
             // For the caller's own folder a birth after the run is accepted even where others may
             // put entries, so the item is put back.
             s.folderIdentity = FolderIdentitySeen{.bornAfterRun = true};
         }),
         UndoStep::putBack, ""},
        {"the caller's own folder born before the run, or with no birth time",
         with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->othersMayPutEntries = true;
             s.folderIdentity = FolderIdentitySeen{};
         }),
         UndoStep::keep, std::string(trash_reasons::kOriginalFolderMoved) + "/home/u/photos"},
        {"the caller's own folder made again, reached through a link where others may put entries",
         with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->othersMayPutEntries = true;
             // Having followed a link where others put entries overturns the bornAfterRun
             // acceptance: kept.
             s.way->followedLinkWhereOthersPut = true;
             s.folderIdentity = FolderIdentitySeen{.bornAfterRun = true};
         }),
         UndoStep::keep, std::string(trash_reasons::kOriginalFolderMoved) + "/home/u/photos"},
        {"a folder on another volume, though the caller's own and made after the run",
         with(readyToGoBack(), [](UndoItemSeen& s) {
             s.way->othersMayPutEntries = true;
             // A folder on another volume is not accepted either, even when it is born after the
             // run.
             s.folderIdentity = FolderIdentitySeen{.onAnotherVolume = true, .bornAfterRun = true};
         }),
         UndoStep::keep, std::string(trash_reasons::kOriginalFolderMoved) + "/home/u/photos"},
        {"folder reached: look at the original place",
         with(readyToGoBack(), [](UndoItemSeen& s) { s.standing.reset(); }), UndoStep::lookInOriginalFolder, ""},
        {"something stands at the original place: conflict",
         with(readyToGoBack(), [](UndoItemSeen& s) { s.standing = 0; }), UndoStep::conflict, ""},
        {"original place cannot be looked at", with(readyToGoBack(), [](UndoItemSeen& s) { s.standing = EIO; }),
         UndoStep::keep, originalUnreachableMessage(EIO)},
        {"original place free: put back", readyToGoBack(), UndoStep::putBack, ""},
        {"original place free behind a file: put back",
         with(readyToGoBack(), [](UndoItemSeen& s) { s.standing = ENOTDIR; }), UndoStep::putBack, ""},
    };
    // EXPECT_EQ lets every row run after a failure, and SCOPED_TRACE tags each failure with the
    // row's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UndoJudgement judged = judgeUndoItem(c.seen);
        EXPECT_EQ(judged.step, c.step);
        EXPECT_EQ(judged.reason, c.reason);
    }
}
