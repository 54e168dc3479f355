/*
 * Tests the judge that decides what became of putting a Trash item back under its original name by
 * a link. Each `Look` is a faked stat result or a failed errno for one name. `judged` calls
 * `judgePutBack` over and over, each time answering the one step it asks for from a `Case`, until
 * it returns a step that is no ask. The test then compares the order of asks and the verdict's
 * step, reason and removal with the table.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "FreedesktopTrash.h"
#include "PutBackByName.h"
#include "TrashFailureReasons.h"

using namespace dorvane;

namespace {

using Look = PutBackByName::Look;

// A name that shows a file of the volume (device 40): its number and links,
// and its marks, the item's (31 bytes, written at 1000 s) unless given.
Look file(ino_t number, nlink_t links, off_t size = 31, time_t written = 1000) {
    // Only the device, number, link count, type, size and modification seconds are set. So two
    // looks differ only in these marks, and the judge can tell versions apart by nothing else.
    Look look;
    look.st.st_dev = 40;
    look.st.st_ino = number;
    look.st.st_nlink = links;
    look.st.st_mode = S_IFREG | 0644;
    look.st.st_size = size;
    look.st.st_mtim.tv_sec = written;
    return look;
}

// Another version's marks, whatever its number and links.
Look otherVersion(ino_t number, nlink_t links) { return file(number, links, 45, 2000); }

// Built on `file` with two links and 4096 bytes, then retyped as a directory. The last case uses
// its `st` as the held item, so the judge stops before any link.
Look folder(ino_t number) {
    Look look = file(number, 2, 4096);
    look.st.st_mode = S_IFDIR | 0755;
    return look;
}

// Only the errno is set. For example, `failed(ENOENT)` at the Trash name stands for that name
// having gone since the item was put back.
Look failed(int error) {
    Look look;
    look.error = error;
    return look;
}

// The item checked at its Trash name: number 7, one link.
const struct stat kItem = file(7, 1).st;

// `held` is what the item showed at its Trash name before the link. `linkError` is the errno the
// link answers, 0 for success. `steps` lists the asks separated by spaces, empty when the judge
// decides at once. The last three fields are the expected verdict.
struct Case {
    const char* name;
    struct stat held;
    int linkError;
    Look atOriginal, atTrashName, atTrashNameOnceBack;  // what each look shows, where it is made
    const char* steps;                                  // what the judge asks for, in order
    PutBackStep outcome;
    std::string reason;
    PutBackRemoval removal;
};

// Answers the judge's asks from `c` as restoreByName makes them, each at
// most once; `steps` records them.
PutBackVerdict judged(const Case& c, std::string& steps) {
    // `seen` starts with only the held item. Each round hands the judge every answer given so far,
    // so it sees one more fact per round.
    PutBackByName seen;
    seen.held = c.held;
    // Five rounds cover the at most four asks (the link and three looks) plus the verdict. A judge
    // still asking after that falls through to `ADD_FAILURE`.
    for (int asks = 0; asks <= 4; ++asks) {
        const PutBackVerdict verdict = judgePutBack(seen);
        switch (verdict.step) {
        case PutBackStep::link:
            // The check fails if the judge asks for the link a second time. It relies on the field
            // being unset until the first answer.
            EXPECT_FALSE(seen.linkError);
            seen.linkError = c.linkError;
            steps += "link ";
            break;
        case PutBackStep::lookAtOriginal:
            // Each look field is unset only until its first ask. So an expectation here fails on a
            // repeated look instead of silently reusing the answer.
            EXPECT_FALSE(seen.atOriginal);
            seen.atOriginal = c.atOriginal;
            steps += "original ";
            break;
        case PutBackStep::lookAtTrashName:
            EXPECT_FALSE(seen.atTrashName);
            seen.atTrashName = c.atTrashName;
            steps += "trash ";
            break;
        case PutBackStep::lookAtTrashNameOnceBack:
            EXPECT_FALSE(seen.atTrashNameOnceBack);
            seen.atTrashNameOnceBack = c.atTrashNameOnceBack;
            steps += "trash-once-back ";
            break;
        // Any step other than the four asks is taken as the verdict. The trailing space is dropped
        // so the record reads like the table, e.g. "link original trash". An empty record stays
        // empty.
        default:
            if (!steps.empty()) steps.pop_back();
            return verdict;
        }
    }
    ADD_FAILURE() << "no outcome after every look";
    return {};
}

// sshfs numbers each name anew (the new name 9, the Trash name 7) and
// counts one link for each; bindfs passes the real number and links
// through (7 and two links at both names after the link). A failed link
// may have made the name all the same.
TEST(PutBackByName, JudgesWhatTheLookAfterALinkShows) {
    // `none` fills the looks a case never reaches. The judge must not ask for them, and if it did,
    // the recorded steps would not match. The two messages give the reason text expected when a
    // link error is reported as such.
    const Look none;
    const std::string linkEIO = linkFailureMessage(EIO), linkEPERM = linkFailureMessage(EPERM);
    // Reading one row: in the first sshfs case the link succeeds, the original place shows number
    // 9 with one link, and the Trash name then shows number 7 with one link. The judge asks link,
    // original, trash-once-back and returns `restored` with no reason, removing the Trash name.
    const std::vector<Case> cases{
        {"sshfs: the link succeeds and the new name shows the item", kItem, 0, file(9, 1), none, file(7, 1),
         "link original trash-once-back", PutBackStep::restored, "", PutBackRemoval::trashName},
        {"bindfs: the link succeeds, one inode with two links at both names", kItem, 0, file(7, 2), none, file(7, 2),
         "link original trash-once-back", PutBackStep::restored, "", PutBackRemoval::trashName},
        {"the Trash name removed by another program once the item is back", kItem, 0, file(9, 1), none,
         failed(ENOENT), "link original trash-once-back", PutBackStep::restored, "", PutBackRemoval::nothing},
        {"sshfs: another program's file at the Trash name once the item is back (the name's number)", kItem, 0,
         file(9, 1), none, otherVersion(7, 1), "link original trash-once-back", PutBackStep::restored,
         trash_reasons::kOtherItemAtTrashName, PutBackRemoval::nothing},
        {"bindfs: another file of the item's marks at the Trash name once the item is back", kItem, 0, file(7, 2),
         none, file(12, 1), "link original trash-once-back", PutBackStep::restored,
         trash_reasons::kOtherItemAtTrashName, PutBackRemoval::nothing},
        {"the Trash name cannot be looked at once the item is back", kItem, 0, file(9, 1), none, failed(EIO),
         "link original trash-once-back", PutBackStep::restored, std::strerror(EIO), PutBackRemoval::nothing},

        {"sshfs: a version saved at the place just after the link", kItem, 0, otherVersion(9, 1), file(7, 1), none,
         "link original trash", PutBackStep::kept, trash_reasons::kOtherItemAtOriginal, PutBackRemoval::nothing},
        {"bindfs: a version saved over the new name just after the link", kItem, 0, otherVersion(12, 1), file(7, 1),
         none, "link original trash", PutBackStep::kept, trash_reasons::kOtherItemAtOriginal,
         PutBackRemoval::nothing},
        {"bindfs: the item written through its new name just after the link", kItem, 0, otherVersion(7, 2),
         otherVersion(7, 2), none, "link original trash", PutBackStep::kept, trash_reasons::kOtherItemAtOriginal,
         PutBackRemoval::nothing},
        {"another version at the place and the Trash name gone", kItem, 0, otherVersion(9, 1), failed(ENOENT), none,
         "link original trash", PutBackStep::kept, trash_reasons::kOtherItemAtOriginal, PutBackRemoval::nothing},

        {"sshfs: another program's file put at the Trash name, one link at each name: no proof of a second name",
         kItem, 0, otherVersion(9, 1), otherVersion(7, 1), none, "link original trash", PutBackStep::kept,
         trash_reasons::kOtherItemAtOriginal, PutBackRemoval::nothing},
        {"bindfs: another program's file put at the Trash name, linked at the place", kItem, 0, otherVersion(20, 2),
         otherVersion(20, 2), none, "link original trash", PutBackStep::foreign, "",
         PutBackRemoval::nameAtOriginal},
        {"a number per name, links counted: another program's file put at the Trash name, linked at the place",
         kItem, 0, otherVersion(30, 2), otherVersion(31, 2), none, "link original trash", PutBackStep::foreign, "",
         PutBackRemoval::nameAtOriginal},

        {"the link answers EEXIST: something stands at the original place", kItem, EEXIST, none, none, none, "link",
         PutBackStep::conflict, "", PutBackRemoval::nothing},

        {"sshfs: the link answers EIO having made the name, one link at each: no proof", kItem, EIO, file(9, 1),
         file(7, 1), none, "link original trash", PutBackStep::kept, linkEIO, PutBackRemoval::nothing},
        {"bindfs: the link answers EPERM having made the name, one inode with two links", kItem, EPERM, file(7, 2),
         file(7, 2), file(7, 2), "link original trash trash-once-back", PutBackStep::restored, "",
         PutBackRemoval::trashName},
        {"the link answers EIO, both names show the item's number but one link each (links not counted)", kItem,
         EIO, file(7, 1), file(7, 1), none, "link original trash", PutBackStep::kept, linkEIO,
         PutBackRemoval::nothing},
        {"bindfs: the link answers EIO, another program's file of the item's marks at the place", kItem, EIO,
         file(21, 1), file(7, 1), none, "link original trash", PutBackStep::kept, linkEIO, PutBackRemoval::nothing},
        {"bindfs: the link answers EPERM, one inode with two links written since", kItem, EPERM, otherVersion(7, 2),
         otherVersion(7, 2), none, "link original trash", PutBackStep::kept, linkEPERM, PutBackRemoval::nothing},
        {"the link answers EPERM and the Trash name is gone", kItem, EPERM, file(7, 2), failed(ENOENT), none,
         "link original trash", PutBackStep::kept, linkEPERM, PutBackRemoval::nothing},
        {"the link answers EPERM and nothing stands at the place", kItem, EPERM, failed(ENOENT), none, none,
         "link original", PutBackStep::kept, restoreFailureMessage(EPERM), PutBackRemoval::nothing},
        {"the link answers ENOSPC and the place's folder is gone", kItem, ENOSPC, failed(ENOTDIR), none, none,
         "link original", PutBackStep::kept, trash_reasons::kDiskFull, PutBackRemoval::nothing},
        {"the link answers EIO and the place cannot be looked at", kItem, EIO, failed(EACCES), none, none,
         "link original", PutBackStep::kept, linkEIO, PutBackRemoval::nothing},
        {"the link succeeds and the place cannot be looked at", kItem, 0, failed(EACCES), none, none,
         "link original", PutBackStep::kept, originalUnreachableMessage(EACCES), PutBackRemoval::nothing},

        {"a folder found at the Trash name", folder(7).st, 0, none, none, none, "", PutBackStep::kept,
         trash_reasons::kFolderNotToldApart, PutBackRemoval::nothing},
    };
    // All four checks run per case. A judge that reaches the right outcome through extra or
    // reordered looks still fails on `steps`, and a right order with the wrong removal fails on
    // `removal`.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string steps;
        const PutBackVerdict verdict = judged(c, steps);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(verdict.step, c.outcome);
        EXPECT_EQ(verdict.reason, c.reason);
        EXPECT_EQ(verdict.removal, c.removal);
    }
}

}  // namespace
