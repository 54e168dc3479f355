// Which item at a recorded Trash name an undo takes for the one it moved,
// where the Trash's file system keeps no birth time. The inode number alone
// is no proof: emptying the Trash frees it, and the next new file takes it.
// Its generation is (a new item at the number comes with another), and
// without one only the kind and size are. A ".trashinfo" never is: another
// program writes the same path and a date of the same second.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "ItemGeneration.h"
#include "PlatformTestSupport.h"
#include "SettingsKeys.h"
#include "TrashFailureReasons.h"
#include "TrashManager.h"
#include "TrashVolumeSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

using Failures = std::vector<std::pair<FileURL, std::string>>;

const std::string kMoved = "fifteen bytes.\n";  // the file the user moves

// A DeletionDate ("YYYY-MM-DDThh:mm:ss", local time) `seconds` later.
std::string shiftedDate(const std::string& date, long seconds) {
    std::tm local{};
    ::strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S", &local);
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local) + seconds;
    ::localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// A ".trashinfo" as `label`, with another DeletionDate.
std::string redated(const std::string& label, const std::string& date) {
    return label.substr(0, label.find("DeletionDate=")) + "DeletionDate=" + date + "\n";
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A new file of `text` in `folder` that took the inode number `number`, as
// the next file made in the folder of the item that had it does once the
// number is freed; empty when none did within a thousand files.
std::string newFileAt(const std::string& folder, ino_t number, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        const std::string path = folder + "/new" + std::to_string(i);
        writeText(path, text);
        if (inodeOf(path) == number) return path;
    }
    return {};
}

class TrashItemIdentityTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    ScratchSettings settings;
};

// What stands at the item's Trash name, or its original path, when it is
// undone.
enum class Change {
    untouched,
    grown,      // written to after it moved (a log)
    truncated,  // cut to nothing after it moved
    // Deleted from the Trash for good; a new 68-byte file took its inode
    // number, and another program moved it to the same Trash name in the
    // same second: its ".trashinfo" has the same Path and DeletionDate.
    takenSameSecond,
    // The same with the run's dates an hour wide (the clock went back while
    // it moved), the new ".trashinfo" dated inside them.
    takenInsideRunDates,
    // The same with the new ".trashinfo" a year later.
    takenLater,
    // The item removed from the Trash and a 48-byte file that took its
    // number renamed onto its name; the run's own ".trashinfo" untouched.
    renamedOnto,
    folderAtName,        // a folder at its Trash name, the run's ".trashinfo" untouched
    sameSizeAtOriginal,  // the Trash emptied; a file of its size made at its original path
    otherSizeAtOriginal,
};

enum class Outcome { restored, foreign, backAlready, missing };

// What the Trash's volume keeps of an item.
enum class Kept {
    // ext4 made with 128-byte inodes (as ext2, ext3 and volumes made by
    // older tools are): no birth time, a generation with each inode. A real
    // loop volume where this process may mount, else through the seam.
    generations,
    // The same volume where only a device number names it: a generation
    // is not taken from a volume that may be another one mounted there.
    generationsOnUnnamedVolume,
    inodesOnly,  // through the seam: neither (NFS, tmpfs)
    noInodes,    // through the seam: not even inode numbers that last (FAT, exFAT)
};

struct Case {
    Kept kept;
    Change change;
    Outcome outcome;
    const char* name;
};

// One table through the real Trash and store. Each row moves one file of
// 15 bytes, changes what stands at its Trash name, and undoes the run.
TEST_F(TrashItemIdentityTest, AnItemWithoutABirthTimeIsKnownByItsGenerationElseByItsKindAndSize) {
    const std::vector<Case> cases{
        {Kept::generations, Change::grown, Outcome::restored, "grown since it moved"},
        {Kept::generations, Change::truncated, Outcome::restored, "cut to nothing since it moved"},
        {Kept::generations, Change::takenSameSecond, Outcome::foreign, "its number taken, labelled in the same second"},
        {Kept::generations, Change::takenInsideRunDates, Outcome::foreign,
         "its number taken, labelled inside the run's dates"},
        {Kept::generations, Change::takenLater, Outcome::foreign, "its number taken, labelled a year later"},
        {Kept::generations, Change::renamedOnto, Outcome::foreign, "its number taken, renamed onto its name"},
        {Kept::generationsOnUnnamedVolume, Change::grown, Outcome::foreign,
         "known by a device number only: grown since it moved"},
        {Kept::inodesOnly, Change::untouched, Outcome::restored, "no generation: untouched"},
        {Kept::inodesOnly, Change::grown, Outcome::foreign, "no generation: grown since it moved"},
        {Kept::inodesOnly, Change::takenSameSecond, Outcome::foreign,
         "no generation: its number taken, labelled in the same second"},
        {Kept::inodesOnly, Change::takenLater, Outcome::foreign, "no generation: its number taken, labelled later"},
        {Kept::inodesOnly, Change::folderAtName, Outcome::foreign, "no generation: a folder at its name"},
        {Kept::inodesOnly, Change::sameSizeAtOriginal, Outcome::backAlready,
         "no generation: its kind and size at its original path"},
        {Kept::inodesOnly, Change::otherSizeAtOriginal, Outcome::missing,
         "no generation: another size at its original path"},
        {Kept::noInodes, Change::untouched, Outcome::restored, "no inode numbers: untouched"},
        {Kept::noInodes, Change::grown, Outcome::foreign, "no inode numbers: grown since it moved"},
    };

    // The real volume, once, for every row that keeps generations.
    const std::string image = scratch.path("ext4.img"), vol = scratch.path("vol");
    std::optional<LoopVolumes> ext4;
    std::string noVolume;
    if (const auto refused = mountsRefused()) {
        noVolume = *refused;
    } else if (runProgram({"mkfs.ext4", "-V"}) != 0) {
        noVolume = "mkfs.ext4 is not installed";
    } else {
        std::filesystem::create_directories(vol);
        writeText(image, "");
        std::filesystem::resize_file(image, 16 << 20);
        ASSERT_EQ(runProgram({"mkfs.ext4", "-q", "-F", "-I", "128", image}), 0);
        ext4.emplace(vol, "ext4");
        if (!ext4->mount(image)) noVolume = ext4->failure(), ext4.reset();
    }
    if (ext4) std::printf("[ INFO     ] items that keep generations: on an ext4 loop volume of 128-byte inodes\n");
    else std::printf("[ INFO     ] items that keep generations: through the seam (%s)\n", noVolume.c_str());

    constexpr std::uint64_t kNumber = 4242;    // the seam's inode number at the Trash name and original path
    constexpr std::uint32_t kGeneration = 77;  // the seam's generation of the moved item
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool real = (c.kept == Kept::generations || c.kept == Kept::generationsOnUnnamedVolume) && ext4;
        const std::string top = real ? vol + "/row" + std::to_string(row++) : scratch.path("root");
        const std::string original = top + "/src/f1", elsewhere = top + "/other";
        std::filesystem::create_directories(elsewhere);
        const std::string trashFolder =
            real ? vol + "/.Trash-" + std::to_string(::getuid()) : scratch.path("share/Trash");
        const std::string trashed = trashFolder + "/files/f1", info = trashFolder + "/info/f1.trashinfo";
        ino_t movedInode = 0;  // the moved file's real inode number

        FreedesktopTrash trash(real ? scratch.path("share/Trash") : trashFolder);
        if (real && c.kept == Kept::generationsOnUnnamedVolume)
            trash.setIdentityCall([](const std::string&, int&) { return VolumeIdentity{{"device:7:0"}}; });
        if (!real) {
            // Whatever stands at either place has the number; a file has
            // the moved one's generation only while it is that file.
            trash.setStatCall([&](const std::string& path, struct stat& st, bool follow) {
                const int result = statPath(path, st, follow);
                if (result == 0 && (path == trashed || path == original)) st.st_ino = kNumber;
                return result;
            });
            trash.setGenerationCall([&](const std::string& path, std::uint64_t) -> std::optional<std::uint32_t> {
                return inodeOf(path) == movedInode ? kGeneration : kGeneration + 1;
            });
        }
        writeText(original, kMoved);
        TrashManager manager(settings.store, std::move(trash));
        ASSERT_EQ(manager.moveToTrash({FileURL(original)}, {FileURL(top)}).moved.size(), 1u);
        movedInode = inodeOf(trashed);
        ASSERT_NE(movedInode, 0u);
        LastTrashAction recorded = *manager.lastAction();
        TrashedFileRecord& moved = recorded.movedToTrash.at(0);
        if (real) {
            ASSERT_EQ(moved.inode, std::uint64_t(movedInode));
            EXPECT_FALSE(moved.birth) << "a volume of 128-byte inodes keeps no birth time";
            if (c.kept == Kept::generations) {
                ASSERT_EQ(moved.generation, itemGeneration(trashed, movedInode));
                ASSERT_TRUE(moved.generation);
            } else {
                EXPECT_FALSE(moved.generation);
            }
        } else {
            // As the move records it on such a volume.
            moved.birth.reset();
            moved.inode = kNumber;
            moved.generation = kGeneration;
            if (c.kept != Kept::generations) moved.generation.reset();
            if (c.kept == Kept::noInodes) moved.device = moved.inode = std::nullopt;
        }
        ASSERT_TRUE(recorded.trashInfoDates);
        const std::string runDate = recorded.trashInfoDates->first;
        if (c.change == Change::takenInsideRunDates) recorded.trashInfoDates->first = shiftedDate(runDate, -3600);
        settings.storeAction(encodeLastTrashAction(recorded));
        manager.reloadLastAction();
        const std::string label = *readText(info);

        // Another item at the freed number, made where the moved one was;
        // through the seam, a file made while the moved one lives, so that
        // it cannot take the moved one's real number.
        if (!real) writeText(elsewhere + "/new", "");
        const auto taken = [&](const std::string& text) {
            const std::string made = real ? newFileAt(top + "/src", movedInode, text) : elsewhere + "/new";
            if (!real) writeText(made, text);
            EXPECT_FALSE(made.empty()) << "no new file took the freed inode number";
            return made;
        };
        std::string expected;  // what the undo finds at the name, or at the original path
        switch (c.change) {
            case Change::untouched: expected = kMoved; break;
            case Change::grown:
                expected = kMoved + "and a line written after the move\n";
                writeText(trashed, expected);
                break;
            case Change::truncated: std::filesystem::resize_file(trashed, 0); break;
            case Change::takenSameSecond:
            case Change::takenInsideRunDates:
            case Change::takenLater:
            {
                std::filesystem::remove(trashed);
                std::filesystem::remove(info);
                expected = std::string(c.change == Change::takenLater ? 48 : 68, 'n');
                const std::string made = taken(expected);
                // The other program's move: its ".trashinfo", then the rename.
                const long later = c.change == Change::takenInsideRunDates ? -1800 : 366 * 86400;
                writeText(info, c.change == Change::takenSameSecond ? label
                                                                     : redated(label, shiftedDate(runDate, later)));
                std::filesystem::rename(made, trashed);
                break;
            }
            case Change::renamedOnto:
                std::filesystem::remove(trashed);
                expected = std::string(48, 'n');
                std::filesystem::rename(taken(expected), trashed);
                break;
            case Change::folderAtName:
                std::filesystem::remove(trashed);
                std::filesystem::create_directories(trashed);
                break;
            case Change::sameSizeAtOriginal:
            case Change::otherSizeAtOriginal:
                std::filesystem::remove(trashed);
                std::filesystem::remove(info);
                expected = c.change == Change::sameSizeAtOriginal ? std::string(kMoved.size(), 's') : "other";
                writeText(original, expected);
                break;
        }

        const auto result = manager.undoLastTrashRun({FileURL(top)});
        ASSERT_TRUE(result);
        const std::vector<FileURL> item{FileURL(original)}, none;
        EXPECT_EQ(result->restored, c.outcome == Outcome::restored ? item : none);
        EXPECT_EQ(result->missingFromTrash, c.outcome == Outcome::missing ? item : none);
        EXPECT_TRUE(result->conflicts.empty());
        if (c.outcome == Outcome::foreign) {
            EXPECT_EQ(result->failed, (Failures{{FileURL(original), trash_reasons::kForeignTrashItem}}));
            EXPECT_FALSE(pathExists(original));
            if (c.change != Change::folderAtName) {
                EXPECT_EQ(readText(trashed), expected);
            }
            EXPECT_TRUE(pathExists(info));
            EXPECT_EQ(manager.lastAction(), recorded);
        } else {
            EXPECT_TRUE(result->failed.empty());
            EXPECT_EQ(readText(original), expected);
            EXPECT_FALSE(pathExists(trashed));
            EXPECT_FALSE(pathExists(info));
            EXPECT_FALSE(manager.lastAction());
        }
        std::filesystem::remove_all(trashFolder);
        std::filesystem::remove_all(top);
        settings.store.remove(SettingsKey::lastTrashAction);
    }
}

// A move killed while a file of its last batch was being written (its entry
// pending, its file in the Trash and grown since its record), on a volume
// that keeps generations: the settle at the next start knows it by its
// inode number and generation, and counts it with the space it holds.
TEST_F(TrashItemIdentityTest, AMoveKilledWhileItsFileGrewSettlesWithTheFileInTheTrash) {
    constexpr std::uint64_t kNumber = 4343;
    constexpr std::uint32_t kGeneration = 9;  // the stand-in's, for every item
    const std::string root = scratch.path("root"), trashFolder = scratch.path("share/Trash");
    const std::string original = root + "/app.log", trashed = trashFolder + "/files/app.log";
    writeText(original, "first line\n");
    FreedesktopTrash trash(trashFolder);
    trash.setStatCall([&](const std::string& path, struct stat& st, bool follow) {
        const int result = statPath(path, st, follow);
        if (result == 0 && path == trashed) st.st_ino = kNumber;
        return result;
    });
    trash.setGenerationCall([](const std::string&, std::uint64_t) { return std::optional<std::uint32_t>(9); });
    TrashManager manager(settings.store, std::move(trash));
    ASSERT_EQ(manager.moveToTrash({FileURL(original)}, {FileURL(root)}).moved.size(), 1u);
    LastTrashAction killed = *manager.lastAction();
    killed.movedToTrash[0].inode = kNumber;
    killed.movedToTrash[0].birth.reset();
    killed.movedToTrash[0].generation = kGeneration;
    killed.movedToTrash[0].pending = true;
    killed.attemptedCount = 0;
    killed.movedBytes = 0;
    settings.storeAction(encodeLastTrashAction(killed));
    manager.reloadLastAction();
    writeText(trashed, "first line\nsecond line, written after the move\n");

    manager.recordSettle(manager.performSettle(*manager.lastAction()));
    ASSERT_TRUE(manager.lastAction());
    EXPECT_FALSE(TrashManager::isInterrupted(*manager.lastAction()));
    EXPECT_EQ(manager.lastAction()->attemptedCount, 1);
    EXPECT_EQ(manager.lastAction()->movedBytes, TrashManager::byteSize(FileURL(trashed)));
    EXPECT_GT(*manager.lastAction()->movedBytes, 0);
    EXPECT_EQ(manager.undoLastTrashRun({FileURL(root)})->restored, std::vector<FileURL>{FileURL(original)});
}

}  // namespace
