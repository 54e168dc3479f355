#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FakeAccountDatabase.h"
#include "FreedesktopTrash.h"
#include "LinkCheckOwner.h"
#include "PlatformTestSupport.h"
#include "TrashFailureReasons.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

TEST(FreedesktopTrash, HomeTrashComesFromXdgDataHome) {
    EXPECT_EQ(FreedesktopTrash().homeTrash(), qgetenv("XDG_DATA_HOME").toStdString() + "/Trash");
}

TEST(FreedesktopTrash, InfoIsWrittenBeforeAndBesideTheItem) {
    ScratchFolder scratch;
    const FreedesktopTrash trash(scratch.path("data/Trash"));
    writeText(scratch.path("docs/new\nline%.txt"), "x");
    const auto moved = trash.moveToTrash(scratch.path("docs/new\nline%.txt"));
    ASSERT_TRUE(moved.trashedPath) << moved.failure;
    const auto info = readText(scratch.path("data/Trash/info/new\nline%.txt.trashinfo"));
    ASSERT_TRUE(info);
    const std::regex form("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*info, match, form)) << *info;
    EXPECT_EQ(match[1].str(), scratch.path("docs/new%0Aline%25.txt"));
    struct stat st {};
    ASSERT_EQ(::stat(scratch.path("data/Trash").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The ".trashinfo" is on disk (the file, then its folder synced) while the
// item is still where it was: after a crash an item in "files/" always has
// its original path in the Trash.
TEST(FreedesktopTrash, InfoFileAndFolderAreSyncedBeforeTheItemMoves) {
    ScratchFolder scratch;
    FreedesktopTrash trash(scratch.path("data/Trash"));
    const std::string original = scratch.path("docs/a.txt");
    writeText(original, "a");
    std::vector<std::pair<std::string, bool>> synced;  // path, item still at its original place
    trash.setSyncObserver([&](const std::string& path) { synced.emplace_back(path, pathExists(original)); });

    const auto moved = trash.moveToTrash(original);

    ASSERT_TRUE(moved.trashedPath) << moved.failure;
    EXPECT_EQ(synced, (std::vector<std::pair<std::string, bool>>{
                          {scratch.path("data/Trash/info/a.txt.trashinfo"), true},
                          {scratch.path("data/Trash/info"), true}}));
    EXPECT_FALSE(pathExists(original));
}

TEST(FreedesktopTrash, EqualNamesGetNumberedTrashNamesAndReturnHome) {
    ScratchFolder scratch;
    const FreedesktopTrash trash(scratch.path("data/Trash"));
    for (const char* folder : {"a", "b", "c"}) writeText(scratch.path(std::string(folder) + "/photo.jpg"), folder);
    std::vector<std::string> trashed;
    for (const char* folder : {"a", "b", "c"})
        trashed.push_back(*trash.moveToTrash(scratch.path(std::string(folder) + "/photo.jpg")).trashedPath);
    EXPECT_EQ(trashed, (std::vector<std::string>{scratch.path("data/Trash/files/photo.jpg"),
                                                 scratch.path("data/Trash/files/photo.2.jpg"),
                                                 scratch.path("data/Trash/files/photo.3.jpg")}));
    // Each item belongs to its own original only.
    EXPECT_TRUE(trash.holds(trashed[1], scratch.path("b/photo.jpg")));
    EXPECT_FALSE(trash.holds(trashed[1], scratch.path("a/photo.jpg")));
    EXPECT_EQ(trash.restore(trashed[1], scratch.path("b/photo.jpg")).status, TrashRestoreStatus::restored);
    EXPECT_EQ(readText(scratch.path("b/photo.jpg")), "b");
    EXPECT_FALSE(pathExists(scratch.path("data/Trash/info/photo.2.jpg.trashinfo")));
}

// Within a run, the search for a free Trash name goes on from where the
// last one for that name stopped, so that many items of one name cost what
// as many names do; each name is still checked before it is taken. Steps:
// "take N" reserves a name for "docs/index.js" and expects N; "free N"
// empties the Trash of N (its item and its ".trashinfo"); "item N" and
// "label N" are another program's file put at "files/N" or
// "info/N.trashinfo"; "run" starts a new run.
TEST(FreedesktopTrash, ASearchForAFreeTrashNameGoesOnFromWhereTheRunsLastOneStopped) {
    const struct {
        const char* name;
        std::vector<std::string> steps;
    } cases[] = {
        {"taken in order", {"take index.js", "take index.2.js", "take index.3.js"}},
        {"freed in the run: passed over until the next",
         {"take index.js", "take index.2.js", "free index.js", "take index.3.js", "run", "take index.js",
          "take index.4.js"}},
        {"taken by another program meanwhile: skipped",
         {"take index.js", "item index.2.js", "label index.3.js", "take index.4.js", "take index.5.js"}},
        {"held before the run: walked past once",
         {"item index.js", "label index.2.js", "run", "take index.3.js", "free index.js", "free index.2.js",
          "take index.4.js"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder scratch;
        const FreedesktopTrash trash(scratch.path("data/Trash"));
        const std::string item = scratch.path("docs/index.js");
        writeText(item, "x");
        // The Trash folder, as a first reservation makes it.
        const auto made = trash.reserve(item);
        ASSERT_TRUE(made.reservation) << made.failure;
        trash.release(*made.reservation);
        trash.startRun();
        for (const std::string& step : test.steps) {
            SCOPED_TRACE(step);
            const auto space = step.find(' ');
            const std::string verb = step.substr(0, space), name = step.substr(space + 1);
            const std::string files = scratch.path("data/Trash/files/" + name);
            const std::string label = scratch.path("data/Trash/info/" + name + ".trashinfo");
            if (verb == "take") {
                const auto taken = trash.reserve(item);
                ASSERT_TRUE(taken.reservation) << taken.failure;
                EXPECT_EQ(taken.reservation->trashedPath, files);
            } else if (verb == "free") {
                std::filesystem::remove(files);
                std::filesystem::remove(label);
            } else if (verb == "item" || verb == "label") {
                writeText(verb == "item" ? files : label, "another program's");
            } else {
                trash.startRun();
            }
        }
    }
}

TEST(FreedesktopTrash, RestoreNeverReplacesWhatStandsAtTheOriginal) {
    ScratchFolder scratch;
    const FreedesktopTrash trash(scratch.path("data/Trash"));
    writeText(scratch.path("docs/a.txt"), "old");
    const auto trashed = *trash.moveToTrash(scratch.path("docs/a.txt")).trashedPath;
    writeText(scratch.path("docs/a.txt"), "new");
    EXPECT_EQ(trash.restore(trashed, scratch.path("docs/a.txt")).status, TrashRestoreStatus::conflict);
    EXPECT_EQ(readText(scratch.path("docs/a.txt")), "new");
    EXPECT_EQ(readText(trashed), "old");
    EXPECT_TRUE(trash.holds(trashed, scratch.path("docs/a.txt")));
}

// Where a file system refuses RENAME_NOREPLACE (most FUSE ones), an undo
// reaches an item by name alone. Nothing there tells one folder from
// another, so no folder moves, and one found at a Trash name (an older
// version's move) stays there. A file moves only where the file system
// keeps a second name for it, which its undo needs: asked once per Trash
// folder per run under names of its own, whatever the file's name.
TEST(FreedesktopTrash, WhereRenameNoReplaceIsRefusedNoFolderMovesAndAFileOnlyWithLinks) {
    ScratchFolder scratch;
    FreedesktopTrash trash(scratch.path("data/Trash"));
    const std::string album = scratch.path("docs/album");
    writeText(album + "/photo.jpg", "photo");
    const std::string older = scratch.path("docs/older");
    writeText(older + "/photo.jpg", "older photo");
    const auto movedBefore = trash.moveToTrash(older);
    ASSERT_TRUE(movedBefore.trashedPath) << movedBefore.failure;

    trash.setRenameNoReplaceRefused(true);
    const auto refused = trash.moveToTrash(album);
    EXPECT_FALSE(refused.trashedPath);
    EXPECT_EQ(refused.failure, trash_reasons::kFolderNotMovable);
    EXPECT_EQ(readText(album + "/photo.jpg"), "photo");
    EXPECT_FALSE(pathExists(scratch.path("data/Trash/info/album.trashinfo")));

    const auto kept = trash.restore(*movedBefore.trashedPath, older);
    EXPECT_EQ(kept.status, TrashRestoreStatus::failed);
    EXPECT_EQ(kept.failure, trash_reasons::kFolderNotToldApart);
    EXPECT_FALSE(pathExists(older));
    EXPECT_EQ(readText(*movedBefore.trashedPath + "/photo.jpg"), "older photo");
    EXPECT_TRUE(pathExists(scratch.path("data/Trash/info/older.trashinfo")));

    // What the link check answers.
    struct Case {
        const char* name;
        int answer;
        std::string failure;  // empty: moved
    };
    const std::vector<Case> cases{
        {"links kept", 0, ""},
        {"EPERM (exfat-fuse, fusefat)", EPERM, trash_reasons::kNoSafeWayBack},
        {"EOPNOTSUPP", EOPNOTSUPP, trash_reasons::kNoSafeWayBack},
        {"EMLINK", EMLINK, trash_reasons::kNoSafeWayBack},
        {"EIO, which says nothing of links", EIO, "Could not move to the Trash: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        FreedesktopTrash fuse(folder.path("data/Trash"));
        fuse.setRenameNoReplaceRefused(true);
        int checks = 0;
        fuse.setLinkCall([&](int fromDir, const char* from, int toDir, const char* to) {
            ++checks;
            if (c.answer) return c.answer;
            return ::linkat(fromDir, from, toDir, to, 0) == 0 ? 0 : errno;
        });
        // A check's names left by a kill refuse nothing, and go.
        writeText(folder.path("data/Trash/info/.link-check"), "");
        writeText(folder.path("data/Trash/info/.link-check.2"), "");
        const std::string longName(240, 'n');
        const std::string cjkName = [] {
            std::string name;
            for (int i = 0; i < 80; ++i) name += "\xe5\x86\x99";  // 240 bytes
            return name;
        }();
        fuse.startRun();
        for (const std::string& name : {longName, cjkName}) {
            writeText(folder.path("docs/" + name), name);
            const auto moved = fuse.moveToTrash(folder.path("docs/" + name));
            EXPECT_EQ(moved.failure, c.failure);
            EXPECT_EQ(moved.trashedPath.has_value(), c.failure.empty());
            EXPECT_EQ(pathExists(folder.path("docs/" + name)), !c.failure.empty());
        }
        // Told once for the run; an error that is no answer is asked again.
        EXPECT_EQ(checks, c.answer == EIO ? 2 : 1);
        EXPECT_FALSE(pathExists(folder.path("data/Trash/info/.link-check")));
        EXPECT_FALSE(pathExists(folder.path("data/Trash/info/.link-check.2")));
        fuse.startRun();
        writeText(folder.path("docs/third.txt"), "third");
        fuse.moveToTrash(folder.path("docs/third.txt"));
        EXPECT_EQ(checks, c.answer == EIO ? 3 : 2) << "asked again in the next run";
    }
}

// The names in an "info", sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two runs at once into one Trash folder, each checking that its file
// system keeps links: the second's whole move falls inside the first's
// check, between its file and its link. Neither touches the other's names.
TEST(FreedesktopTrash, TwoRunsAtOnceIntoOneTrashFolderBothMoveEveryFile) {
    ScratchFolder scratch;
    FreedesktopTrash first(scratch.path("data/Trash"));
    FreedesktopTrash second(scratch.path("data/Trash"));
    first.setRenameNoReplaceRefused(true);
    second.setRenameNoReplaceRefused(true);
    writeText(scratch.path("docs/a.txt"), "a");
    writeText(scratch.path("docs/b.txt"), "b");
    std::optional<TrashMoveOutcome> secondMoved;
    const auto secondRunsWhileFirstChecks = [&] { secondMoved = second.moveToTrash(scratch.path("docs/b.txt")); };
    first.setLinkCall([&](int fromDir, const char* from, int toDir, const char* to) {
        if (!secondMoved) secondRunsWhileFirstChecks();
        return ::linkat(fromDir, from, toDir, to, 0) == 0 ? 0 : errno;
    });
    first.startRun();
    second.startRun();

    const auto firstMoved = first.moveToTrash(scratch.path("docs/a.txt"));

    ASSERT_TRUE(secondMoved);
    EXPECT_EQ(firstMoved.failure, "");
    EXPECT_EQ(secondMoved->failure, "");
    EXPECT_EQ(readText(scratch.path("data/Trash/files/a.txt")), "a");
    EXPECT_EQ(readText(scratch.path("data/Trash/files/b.txt")), "b");
    EXPECT_FALSE(pathExists(scratch.path("docs/a.txt")));
    EXPECT_FALSE(pathExists(scratch.path("docs/b.txt")));
    EXPECT_EQ(namesIn(scratch.path("data/Trash/info")),
              (std::vector<std::string>{"a.txt.trashinfo", "b.txt.trashinfo"}));
}

// What another user may put in an "info" that others may write in (a
// volume's ".Trash-0" is 0777 on a default ntfs-3g mount) blocks no move:
// a folder at the names older versions checked under, which stays, or at
// the name the check links its file to, for which another pair is tried.
TEST(FreedesktopTrash, NamesTakenInAnInfoKeepNoLinkCheckFromBeingMade) {
    struct Case {
        const char* name;
        bool foldersAtOldNames;
        bool folderAtFirstLink;  // put there just before the check's first link
    };
    const std::vector<Case> cases{
        {"folders at the old fixed names", true, false},
        {"a folder at the check's first link name (EEXIST)", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        FreedesktopTrash trash(scratch.path("data/Trash"));
        trash.setRenameNoReplaceRefused(true);
        const std::string info = scratch.path("data/Trash/info");
        std::filesystem::create_directories(info);
        if (c.foldersAtOldNames) {
            std::filesystem::create_directory(info + "/.link-check");
            std::filesystem::create_directory(info + "/.link-check.2");
        }
        std::vector<std::string> planted;
        trash.setLinkCall([&](int fromDir, const char* from, int toDir, const char* to) {
            if (c.folderAtFirstLink && planted.empty()) {
                planted.push_back(to);
                std::filesystem::create_directory(info + "/" + to);
            }
            return ::linkat(fromDir, from, toDir, to, 0) == 0 ? 0 : errno;
        });
        writeText(scratch.path("docs/a.txt"), "a");
        trash.startRun();

        const auto moved = trash.moveToTrash(scratch.path("docs/a.txt"));

        EXPECT_EQ(moved.failure, "");
        EXPECT_EQ(readText(scratch.path("data/Trash/files/a.txt")), "a");
        // Only what was planted stays besides the label.
        std::vector<std::string> expected{"a.txt.trashinfo"};
        if (c.foldersAtOldNames) expected.insert(expected.end(), {".link-check", ".link-check.2"});
        expected.insert(expected.end(), planted.begin(), planted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(info), expected);
    }
}

// The names of a check a kill left go, by the settle and by the next
// check; those of a check that may still run (this process's, a running
// process's, another machine's) stay.
TEST(FreedesktopTrash, OnlyLinkCheckNamesOfChecksThatNoLongerRunAreRemoved) {
    const LinkCheckOwner self = LinkCheckOwner::thisProcess();
    const std::string ended = inChildProcess([] { return std::to_string(::getpid()); });
    ASSERT_NE(ended, "child failed");
    LinkCheckOwner killed = self;
    killed.pid = static_cast<pid_t>(std::stol(ended));
    LinkCheckOwner earlierBoot = self;
    earlierBoot.boot = self.boot == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
    earlierBoot.pid = 1;
    LinkCheckOwner running = self;
    running.pid = 1;
    LinkCheckOwner otherMachine = killed;
    otherMachine.machine = self.machine == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
    struct Name {
        std::string name;
        bool gone;
    };
    const std::vector<Name> names{
        {killed.name("00000000000000a1"), true},
        {earlierBoot.name("00000000000000a2"), true},
        {self.name("00000000000000a3"), false},
        {running.name("00000000000000a4"), false},
        {otherMachine.name("00000000000000a5"), false},
    };
    ASSERT_NE(self.boot, LinkCheckOwner::kUnknown) << "no boot id to tell a boot by";
    for (const bool bySettle : {true, false}) {
        SCOPED_TRACE(bySettle ? "the settle" : "the next check");
        ScratchFolder scratch;
        FreedesktopTrash trash(scratch.path("data/Trash"));
        trash.setRenameNoReplaceRefused(true);
        for (const Name& n : names) writeText(scratch.path("data/Trash/info/" + n.name), "");
        std::filesystem::create_directories(scratch.path("data/Trash/files"));
        trash.startRun();
        if (bySettle) {
            trash.forgetLinkCheck(trash.openTrashFolder(scratch.path("data/Trash")));
        } else {
            writeText(scratch.path("docs/a.txt"), "a");
            EXPECT_EQ(trash.moveToTrash(scratch.path("docs/a.txt")).failure, "");
        }
        for (const Name& n : names) EXPECT_EQ(pathExists(scratch.path("data/Trash/info/" + n.name)), !n.gone) << n.name;
    }
}

// Where a file system refuses RENAME_NOREPLACE, an undo's link that
// answers an error proves nothing of what stands at the original place:
// only the same inode under both names, with its links counted, shows the
// item back. Otherwise the item keeps its Trash name and its label, and
// what stands at its place is left as it is.
TEST(FreedesktopTrash, AnUndoLinkThatAnswersAnErrorCountsAsRestoredOnlyOnProof) {
    struct Case {
        const char* name;
        bool linkMade;              // the link made the name, whatever it answered
        bool otherFileSameMarks;    // another program's file, of the item's size and time, put there
        TrashRestoreStatus status;
        std::string failure;
    };
    const std::vector<Case> cases{
        {"EIO, the name made (sshfs, bindfs)", true, false, TrashRestoreStatus::restored, ""},
        {"EPERM, nothing made", false, false, TrashRestoreStatus::failed,
         "Could not restore this item: Operation not permitted"},
        {"EPERM, while another program put a file of the same marks there", false, true, TrashRestoreStatus::failed,
         std::string(trash_reasons::kLinkFailed) + "Operation not permitted" + trash_reasons::kLinkFailedTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        FreedesktopTrash trash(scratch.path("data/Trash"));
        trash.setRenameNoReplaceRefused(true);
        const std::string original = scratch.path("src/f1");
        writeText(original, "the user's thirty-one bytes ...");
        const auto moved = trash.moveToTrash(original);
        ASSERT_TRUE(moved.trashedPath) << moved.failure;
        struct stat item {};
        ASSERT_EQ(::stat(moved.trashedPath->c_str(), &item), 0);
        trash.setLinkCall([&](int fromDir, const char* from, int toDir, const char* to) {
            if (c.linkMade) {
                EXPECT_EQ(::linkat(fromDir, from, toDir, to, 0), 0);
                return EIO;
            }
            if (c.otherFileSameMarks) {
                writeText(original, "another program's 31 bytes ....");
                const struct timespec times[2] = {item.st_atim, item.st_mtim};
                EXPECT_EQ(::utimensat(AT_FDCWD, original.c_str(), times, 0), 0);
            }
            return EPERM;
        });
        const auto outcome = trash.restore(*moved.trashedPath, original);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.failure, c.failure);
        if (c.status == TrashRestoreStatus::restored) {
            EXPECT_EQ(readText(original), "the user's thirty-one bytes ...");
            EXPECT_FALSE(pathExists(*moved.trashedPath));
            EXPECT_FALSE(pathExists(scratch.path("data/Trash/info/f1.trashinfo")));
        } else {
            EXPECT_EQ(readText(*moved.trashedPath), "the user's thirty-one bytes ...");
            EXPECT_TRUE(pathExists(scratch.path("data/Trash/info/f1.trashinfo")));
            if (c.otherFileSameMarks) {
                EXPECT_EQ(readText(original), "another program's 31 bytes ....");
            } else {
                EXPECT_FALSE(pathExists(original));
            }
        }
    }
}

TEST(FreedesktopTrash, SymbolicLinkIsTrashedAsTheLink) {
    ScratchFolder scratch;
    const FreedesktopTrash trash(scratch.path("data/Trash"));
    writeText(scratch.path("target.txt"), "t");
    std::filesystem::create_symlink(scratch.path("target.txt"), scratch.path("link"));
    const auto trashed = trash.moveToTrash(scratch.path("link")).trashedPath;
    ASSERT_TRUE(trashed);
    EXPECT_TRUE(std::filesystem::is_symlink(*trashed));
    EXPECT_EQ(readText(scratch.path("target.txt")), "t");
}

// Another mount is simulated by a lookup that calls "vol" a mount's top folder.
TEST(FreedesktopTrash, OtherVolumesUseTheirOwnTrashFolders) {
    const std::string uid = std::to_string(::getuid());
    enum class Shared { none, stickyFolder, plainFolder, link };
    struct Case {
        Shared shared;
        std::string expectedTrash;
    };
    const std::vector<Case> cases{
        {Shared::none, "vol/.Trash-" + uid},
        {Shared::stickyFolder, "vol/.Trash/" + uid},
        {Shared::plainFolder, "vol/.Trash-" + uid},
        {Shared::link, "vol/.Trash-" + uid},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch;
        const std::string vol = scratch.path("vol");
        const FreedesktopTrash trash(scratch.path("data/Trash"), [&](const std::string& path) {
            return path.rfind(vol + "/", 0) == 0 ? vol : FreedesktopTrash::mountTopDirectory(path);
        });
        writeText(vol + "/sub dir/f.txt", "payload");
        if (c.shared == Shared::stickyFolder || c.shared == Shared::plainFolder) {
            std::filesystem::create_directory(vol + "/.Trash");
            ::chmod((vol + "/.Trash").c_str(), c.shared == Shared::stickyFolder ? 01777 : 0777);
        } else if (c.shared == Shared::link) {
            std::filesystem::create_directory(scratch.path("elsewhere"));
            ::chmod(scratch.path("elsewhere").c_str(), 01777);
            std::filesystem::create_directory_symlink(scratch.path("elsewhere"), vol + "/.Trash");
        }
        const auto moved = trash.moveToTrash(vol + "/sub dir/f.txt");
        ASSERT_TRUE(moved.trashedPath) << moved.failure;
        EXPECT_EQ(*moved.trashedPath, scratch.path(c.expectedTrash + "/files/f.txt"));
        EXPECT_NE(readText(scratch.path(c.expectedTrash + "/info/f.txt.trashinfo"))->find("\nPath=sub%20dir/f.txt\n"),
                  std::string::npos);
        EXPECT_FALSE(pathExists(scratch.path("data/Trash")));
        EXPECT_TRUE(trash.holds(*moved.trashedPath, vol + "/sub dir/f.txt"));
        EXPECT_EQ(trash.restore(*moved.trashedPath, vol + "/sub dir/f.txt").status, TrashRestoreStatus::restored);
        EXPECT_EQ(readText(vol + "/sub dir/f.txt"), "payload");
    }
}

TEST(FreedesktopTrash, AFullDiskOrQuotaIsNotEnoughSpace) {
    EXPECT_EQ(restoreFailureMessage(ENOSPC), "Not enough disk space to restore this item.");
    EXPECT_EQ(restoreFailureMessage(EDQUOT), "Not enough disk space to restore this item.");
    EXPECT_EQ(restoreFailureMessage(EACCES), "Could not restore this item: Permission denied");
}

TEST(FreedesktopTrash, AFifoInPlaceOfTheInfoFileIsNeverWaitedOn) {
    ScratchFolder scratch;
    const FreedesktopTrash trash(scratch.path("data/Trash"));
    writeText(scratch.path("docs/a.txt"), "a");
    const auto trashed = *trash.moveToTrash(scratch.path("docs/a.txt")).trashedPath;
    const std::string info = scratch.path("data/Trash/info/a.txt.trashinfo");
    ASSERT_EQ(::unlink(info.c_str()), 0);
    ASSERT_EQ(::mkfifo(info.c_str(), 0600), 0);
    const std::string held = inChildProcess(
        [&] { return std::string(trash.holds(trashed, scratch.path("docs/a.txt")) ? "held" : "not held"); }, 10);
    // An info that cannot be read leaves the caller's record to tell where
    // the item came from.
    EXPECT_EQ(held, "held");
}

TEST(FreedesktopTrash, ResolvesTheExistingPartOfAPath) {
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.path("real/inner"));
    std::filesystem::create_directory_symlink(scratch.path("real"), scratch.path("link"));
    const std::string real = resolvingSymlinksInPath(scratch.path("real"));
    EXPECT_EQ(resolvingSymlinksInPath(scratch.path("link/inner")), real + "/inner");
    EXPECT_EQ(resolvingSymlinksInPath(scratch.path("link/missing/file")), real + "/missing/file");
    EXPECT_EQ(resolvingSymlinksInPath(scratch.path("link/")), real);
    EXPECT_EQ(resolvingSymlinksInParent(scratch.path("link")), resolvingSymlinksInPath(scratch.path("")) + "/link");
    EXPECT_EQ(resolvingSymlinksInPath("/"), "/");
}


// An undo looks in a Trash folder only as a move would use it: "files" and
// "info" are never links, nor is another volume's ".Trash-$uid", ".Trash"
// or ".Trash/$uid"; the home Trash folder itself is taken through its links
// (a move resolves them). Each part replaced by a link to a plain folder.
// A walk to an original folder that goes on from the folders held on its
// way finds what the walk from "/" finds: the same folder or the same
// failure, with the same link refused and the same word on whether another
// user may put entries on the way, whatever it was left room to hold and in
// whichever order the folders were reached.
TEST(FreedesktopTrash, AWalkFromTheFoldersHeldOnItsWayFindsWhatAWalkFromTheRootFinds) {
    ScratchFolder scratch;
    const std::string w = scratch.path("w");
    namespace fs = std::filesystem;
    for (const char* folder : {"a/b/c", "a/b/d", "mine/sub", "theirs/sub", "shared"})
        fs::create_directories(w + "/" + folder);
    writeText(w + "/a/file", "x");
    const auto link = [&](const std::string& target, const std::string& at, uid_t owner = 0) {
        ASSERT_EQ(::symlink(target.c_str(), (w + "/" + at).c_str()), 0) << at;
        ASSERT_EQ(::lchown((w + "/" + at).c_str(), owner, owner), 0) << at;
    };
    link("b", "a/l");
    link("..", "a/up");
    link(w + "/a/b", "abs");
    link(w + "/a", "shared/in");
    link(w + "/a", "shared/theirs", 2000);
    link("../a", "theirs/link", 2000);
    link(w + "/theirs", "mine/other");
    link("loop2", "loop1");
    link("loop1", "loop2");
    ASSERT_EQ(::chmod((w + "/shared").c_str(), 01777), 0);
    ASSERT_EQ(::chown((w + "/mine").c_str(), 1000, 1000), 0);
    ASSERT_EQ(::chown((w + "/mine/sub").c_str(), 1000, 1000), 0);
    ASSERT_EQ(::chown((w + "/theirs").c_str(), 2000, 2000), 0);
    auto accounts = std::make_shared<FakeAccountDatabase>();
    accounts->user(1000, "me", 1000).user(2000, "other", 2000).group(1000, "me").group(2000, "other");
    FreedesktopTrash trash(scratch.path("Trash"));
    trash.setOtherUsers(OtherUsers(1000, accounts));

    std::vector<std::string> paths;
    for (const char* path : {"a/b/c", "a/b/d", "a/b", "a", "a/l/c", "a/up/a/b/c", "a/b/../b/d", "./a//b/./c/",
                             "abs/c", "abs", "shared/in/b", "shared/theirs/b", "theirs/sub", "theirs/link/b/c",
                             "mine/sub", "mine/other/sub", "a/file/x", "a/file", "loop1/x", "missing/x", "a/b/missing",
                             "a/b/c/.."})
        paths.push_back(w + "/" + path);
    paths.push_back("/");
    const auto told = [](const OriginalFolder& way) {
        struct stat st {};
        std::string text = way.folder && ::fstat(way.folder.get(), &st) == 0
                               ? "folder " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                               : "error " + std::to_string(way.error);
        return text + ", refused link \"" + way.refusedLink + "\"" +
               (way.othersMayPutEntries ? ", others may put entries" : "") +
               (way.followedLinkWhereOthersPut ? ", a link followed where they may" : "") +
               (way.callerOwnsFolder ? ", the caller's own" : "");
    };
    bool wentOn = false;
    for (const bool known : {false, true}) {
        for (const std::size_t room : {0, 1, 3, 256}) {
            for (const bool reversed : {false, true}) {
                OriginalWayPoints points;
                std::vector<std::string> order = paths;
                if (reversed) std::reverse(order.begin(), order.end());
                // Twice through: the second time every walk can go on from
                // what the first held.
                for (int pass = 0; pass < 2; ++pass) {
                    for (const std::string& path : order) {
                        const std::size_t held = points.size();
                        const OriginalFolder fromRoot = trash.openOriginalFolder(path, known);
                        const OriginalFolder goneOn = trash.openOriginalFolder(path, known, points, room);
                        EXPECT_EQ(told(goneOn), told(fromRoot))
                            << path << (known ? ", known" : "") << ", room " << room << ", pass " << pass;
                        EXPECT_LE(points.size() - held, room) << path;
                    }
                }
                wentOn = wentOn || points.size() > 1;
            }
        }
    }
    EXPECT_TRUE(wentOn);
}

TEST(FreedesktopTrash, ATrashFolderIsLinkedWhereAMoveWouldNotFollowTheLink) {
    const std::string uid = std::to_string(::getuid());
    struct Case {
        std::string trash;   // the Trash folder, in the scratch folder
        std::string linked;  // the part of it that is a link; empty: none
        TrashFolderState state;
    };
    const std::vector<Case> cases{
        {"data/Trash", "", TrashFolderState::present},
        {"data/Trash", "data/Trash", TrashFolderState::present},
        {"data/Trash", "data/Trash/files", TrashFolderState::linked},
        {"data/Trash", "data/Trash/info", TrashFolderState::linked},
        {"vol/.Trash-" + uid, "", TrashFolderState::present},
        {"vol/.Trash-" + uid, "vol/.Trash-" + uid, TrashFolderState::linked},
        {"vol/.Trash-" + uid, "vol/.Trash-" + uid + "/files", TrashFolderState::linked},
        {"vol/.Trash/" + uid, "vol/.Trash", TrashFolderState::linked},
        {"vol/.Trash/" + uid, "vol/.Trash/" + uid, TrashFolderState::linked},
        {"vol/.Trash/" + uid, "vol/.Trash/" + uid + "/info", TrashFolderState::linked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linked.empty() ? c.trash : c.linked);
        ScratchFolder scratch;
        const FreedesktopTrash trash(scratch.path("data/Trash"), {}, [](const std::string&) { return true; });
        writeText(scratch.path(c.trash + "/files/a"), "a");
        writeText(scratch.path(c.trash + "/info/a.trashinfo"), "[Trash Info]\nPath=a\n");
        if (!c.linked.empty()) {
            std::filesystem::rename(scratch.path(c.linked), scratch.path("plain"));
            std::filesystem::create_directory_symlink(scratch.path("plain"), scratch.path(c.linked));
        }
        int error = 0;
        EXPECT_EQ(trash.trashFolderState(scratch.path(c.trash + "/files/a"), &error), c.state);
        EXPECT_EQ(error, 0);
    }
}

// A volume that leaves between an item's rename back and the removal of
// its ".trashinfo" (its Trash folder gone from its path, as a lazy unmount
// makes it) still has that ".trashinfo" removed, through the "info" folder
// held from before: it is neither left behind nor counted as removed.
TEST(FreedesktopTrash, ARestoreRemovesTheInfoThroughTheFolderItHeldWhenTheTrashLeavesMeanwhile) {
    ScratchFolder scratch;
    FreedesktopTrash trash(scratch.path("data/Trash"));
    writeText(scratch.path("docs/a.txt"), "a");
    const auto moved = trash.moveToTrash(scratch.path("docs/a.txt"));
    ASSERT_TRUE(moved.trashedPath) << moved.failure;
    trash.setRestoreObserver([&](const std::string&) {
        std::filesystem::rename(scratch.path("data/Trash"), scratch.path("detached"));
    });

    const auto outcome = trash.restore(*moved.trashedPath, scratch.path("docs/a.txt"));

    EXPECT_EQ(outcome.status, TrashRestoreStatus::restored);
    EXPECT_FALSE(outcome.infoLeft);
    EXPECT_FALSE(pathExists(scratch.path("detached/info/a.txt.trashinfo")));
    EXPECT_TRUE(pathExists(scratch.path("docs/a.txt")));
}

// Once an item is back, its label goes from the "info" its Trash folder
// holds. Where another user may change that folder, an "info" not found
// may have been renamed away with its labels, and a label that user owns is
// none a move wrote: either stays, reported.
TEST(FreedesktopTrash, ALabelNoMoveWroteOrNotFoundWhereAnotherUserMayChangeTheFolderIsReportedLeft) {
    struct Case {
        const char* name;
        mode_t mode;  // of the Trash folder
        bool needsRoot;
        std::function<void(const std::string& trash)> change;  // once the item is back
        std::optional<std::string> left;  // the reason its label is reported left
        std::size_t labels;  // then in "info" and "info.away": its own, another user's
    };
    const auto renamedAway = [](const std::string& trash) {
        std::filesystem::rename(trash + "/info", trash + "/info.away");
    };
    const std::vector<Case> cases{
        {"a folder of the caller's own, its \"info\" renamed away", 0700, false, renamedAway, std::nullopt, 1},
        {"a folder others may write in, its \"info\" renamed away", 0777, false, renamedAway, std::strerror(ENOENT), 1},
        {"a folder others may write in, left as it was", 0777, false, {}, std::nullopt, 0},
        {"a folder others may write in, its \"info\" replaced by another user's with that user's label", 0777,
         true,
         [](const std::string& trash) {
             std::filesystem::rename(trash + "/info", trash + "/info.away");
             writeText(trash + "/info/a.txt.trashinfo", "[Trash Info]\nPath=/elsewhere\n");
             ASSERT_EQ(::chown((trash + "/info").c_str(), 4242, 4242), 0);
             ASSERT_EQ(::chown((trash + "/info/a.txt.trashinfo").c_str(), 4242, 4242), 0);
         },
         trash_reasons::kLabelOfAnotherUser, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("[ SKIPPED  ] %s: only root can give a folder to another user\n", c.name);
            continue;
        }
        ScratchFolder scratch;
        const std::string folder = scratch.path("data/Trash");
        FreedesktopTrash trash(folder);
        writeText(scratch.path("docs/a.txt"), "a");
        const auto moved = trash.moveToTrash(scratch.path("docs/a.txt"));
        ASSERT_TRUE(moved.trashedPath) << moved.failure;
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        trash.setRestoreObserver([&](const std::string&) {
            if (c.change) c.change(folder);
        });

        const auto outcome = trash.restore(*moved.trashedPath, scratch.path("docs/a.txt"));

        EXPECT_EQ(outcome.status, TrashRestoreStatus::restored);
        EXPECT_EQ(readText(scratch.path("docs/a.txt")), "a");
        EXPECT_EQ(outcome.infoLeft ? std::optional(outcome.infoLeft->second) : std::nullopt, c.left);
        if (outcome.infoLeft) {
            EXPECT_EQ(outcome.infoLeft->first, folder + "/info/a.txt.trashinfo");
        }
        std::size_t labels = 0;
        for (const char* info : {"/info", "/info.away"})
            if (std::filesystem::exists(folder + info))
                labels += std::distance(std::filesystem::directory_iterator(folder + info), {});
        EXPECT_EQ(labels, c.labels);
    }
}

// A hold on a Trash folder tells whether what was looked at between it and
// a later one stayed put: the same mount (a stand-in gives its identity),
// and at the place held the same folder, or that folder removed with all it
// held. A folder renamed away still holds its items elsewhere.
TEST(FreedesktopTrash, AHoldTellsWhetherATrashFolderStayedOnOneMount) {
    struct Case {
        const char* name;
        std::function<void(ScratchFolder&, std::uint64_t& mount)> between;
        bool heldThroughout;
    };
    const auto rename = [](ScratchFolder& scratch, const char* from, const char* to) {
        std::filesystem::rename(scratch.path(from), scratch.path(to));
    };
    const std::vector<Case> cases{
        {"nothing changed", [](ScratchFolder&, std::uint64_t&) {}, true},
        {"emptied and its files folder removed",
         [](ScratchFolder& scratch, std::uint64_t&) { std::filesystem::remove_all(scratch.path("data/Trash/files")); },
         true},
        {"its files folder removed and made again",
         [](ScratchFolder& scratch, std::uint64_t&) {
             std::filesystem::remove_all(scratch.path("data/Trash/files"));
             std::filesystem::create_directories(scratch.path("data/Trash/files"));
         },
         true},
        {"its files folder renamed away",
         [&](ScratchFolder& scratch, std::uint64_t&) { rename(scratch, "data/Trash/files", "data/files-away"); }, false},
        {"its files folder renamed away and another made",
         [&](ScratchFolder& scratch, std::uint64_t&) {
             rename(scratch, "data/Trash/files", "data/files-away");
             std::filesystem::create_directories(scratch.path("data/Trash/files"));
         },
         false},
        {"the Trash folder renamed away", [&](ScratchFolder& scratch, std::uint64_t&) { rename(scratch, "data/Trash", "away"); },
         false},
        {"mounted again", [](ScratchFolder&, std::uint64_t& mount) { ++mount; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        std::uint64_t mount = 7;
        FreedesktopTrash trash(scratch.path("data/Trash"));
        trash.setMountCall([&mount](const std::string&) { return mount; });
        writeText(scratch.path("data/Trash/files/a"), "a");
        const TrashFolderHold before = trash.holdTrashFolder(scratch.path("data/Trash"));
        ASSERT_TRUE(before.folder);
        EXPECT_EQ(before.depth, 0u);
        c.between(scratch, mount);
        EXPECT_EQ(FreedesktopTrash::heldThroughout(before, trash.holdTrashFolder(scratch.path("data/Trash"))),
                  c.heldThroughout);
    }
}

// Without the stand-in: the real mount's identity, which a folder that was
// missing and is made meanwhile shares.
TEST(FreedesktopTrash, AHoldReadsTheRealMountsIdentity) {
    ScratchFolder scratch;
    const FreedesktopTrash trash(scratch.path("data/Trash"));
    std::filesystem::create_directories(scratch.path("data"));
    const TrashFolderHold before = trash.holdTrashFolder(scratch.path("data/Trash"));
    ASSERT_TRUE(before.mount);
    EXPECT_EQ(before.depth, 2u);
    writeText(scratch.path("data/Trash/files/a"), "a");
    const TrashFolderHold after = trash.holdTrashFolder(scratch.path("data/Trash"));
    EXPECT_EQ(after.depth, 0u);
    EXPECT_EQ(after.mount, before.mount);
    EXPECT_TRUE(FreedesktopTrash::heldThroughout(before, after));
}

}  // namespace
