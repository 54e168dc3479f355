// Undo and settle of runs whose Trash lies on a volume that leaves while
// they run, or that only a device number names.
#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "LongPath.h"
#include "PlatformTestSupport.h"
#include "SettingsKeys.h"
#include "TrashFailureReasons.h"
#include "TrashManager.h"
#include "TrashVolumeSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

using Failures = std::vector<std::pair<FileURL, std::string>>;

Failures failedWith(const std::vector<FileURL>& urls, const std::string& reason) {
    Failures failed;
    for (const auto& url : urls) failed.emplace_back(url, reason);
    return failed;
}

// A volume mounted at `root` as the tests see it: its Trash is
// "root/.Trash-$uid", its identity, its mount's identity and whether it is
// mounted are set by the test, and a stat of a path can run an action
// first, once (a stick pulled while an undo looks at its items).
class FakeVolume {
public:
    FakeVolume(std::string root, std::string elsewhere) : root_(std::move(root)), elsewhere_(std::move(elsewhere)) {}

    FreedesktopTrash trash(const std::string& homeTrash) {
        FreedesktopTrash trash(
            homeTrash, [this](const std::string& path) { return path.rfind(root_, 0) == 0 ? root_ : elsewhere_; },
            [this](const std::string&) { return mounted; });
        trash.setIdentityCall([this](const std::string&, int&) { return VolumeIdentity{{identity}}; });
        trash.setMountCall([this](const std::string& folder) { return folder.rfind(root_, 0) == 0 ? mount : 1; });
        trash.setStatCall([this](const std::string& path, struct stat& st, bool follow) {
            if (const auto action = actions_.extract(path)) action.mapped()();
            return statPath(path, st, follow);
        });
        return trash;
    }
    std::string trashFolder() const { return root_ + "/.Trash-" + std::to_string(::getuid()); }
    void onStatOf(std::string path, std::function<void()> action) { actions_[std::move(path)] = std::move(action); }
    // The stick pulled: its Trash is no longer there, nor is it mounted.
    void pull(const std::string& aside) {
        std::filesystem::rename(trashFolder(), aside);
        mounted = false;
        ++mount;
    }
    // Plugged in again: a new mount.
    void plugIn(const std::string& aside) {
        std::filesystem::rename(aside, trashFolder());
        mounted = true;
        ++mount;
    }

    std::string identity = "uuid:5e1f0c3a-0000-4000-8000-000000000001";
    bool mounted = true;
    std::uint64_t mount = 100;

private:
    std::string root_, elsewhere_;
    std::map<std::string, std::function<void()>> actions_;
};

class TrashManagerVolumeTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    ScratchSettings settings;
    std::string root = scratch.path("root");
    std::string homeTrash = scratch.path("share/Trash");
    FakeVolume volume{root, scratch.path("")};

    FileURL url(const std::string& relative) const { return FileURL(root + "/" + relative); }
    std::vector<FileURL> roots() const { return {FileURL(root)}; }
    // Stores `action` as the run on disk and lets the manager read it.
    void store(TrashManager& manager, const LastTrashAction& action) {
        settings.storeAction(encodeLastTrashAction(action));
        manager.reloadLastAction();
    }
    // The run on disk as an undo killed once it had put every item back
    // leaves it: each entry marked as being restored, each ".trashinfo"
    // still in the Trash.
    LastTrashAction killedUndoPutEverythingBack(TrashManager& manager) {
        LastTrashAction action = *manager.lastAction();
        for (auto& record : action.movedToTrash) {
            std::filesystem::rename(record.trashURL->path(), record.originalURL.path());
            record.restoring = true;
        }
        store(manager, action);
        return action;
    }
};

// The volume leaves half way (its Trash gone, not mounted) while an undo or
// a settle looks at its items, for good or to be mounted again within the
// same batch: what was not put back yet (or, mounted again, what was looked
// for while it was away) stays in the run, failed as not connected, and
// with the volume back it is put back. Before, every item looked for while
// the volume was away was found gone and dropped, even when the Trash
// folder was on the recorded volume again (another mount) after the batch.
TEST_F(TrashManagerVolumeTest, AVolumeThatLeavesDuringAnUndoOrASettleKeepsWhatIsNotBack) {
    struct Case {
        const char* name;
        int pulledAt, backAt;  // backAt 0: away until the test plugs it in
    };
    for (const Case& c : {Case{"leaves", 100, 0}, Case{"leaves and is mounted again", 80, 90}}) {
        for (const bool settle : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (settle ? ", settle" : ", undo"));
            constexpr int kFiles = 200;  // batches of 64, 64 and 72
            const std::vector<FileURL> urls = writeFiles(root, kFiles);
            TrashManager manager(settings.store, volume.trash(homeTrash));
            ASSERT_EQ(manager.moveToTrash(urls, roots()).moved.size(), std::size_t(kFiles));
            const std::string files = volume.trashFolder() + "/files/", aside = scratch.path("aside");
            const auto statOf = [&files](int item) { return files + "f" + std::to_string(item) + ".txt"; };
            volume.onStatOf(statOf(c.pulledAt), [&] { volume.pull(aside); });
            if (c.backAt) volume.onStatOf(statOf(c.backAt), [&] { volume.plugIn(aside); });
            const std::vector<FileURL> away(urls.begin() + c.pulledAt,
                                            c.backAt ? urls.begin() + c.backAt : urls.end());

            if (!settle) {
                const auto result = manager.undoLastTrashRun(roots());
                ASSERT_TRUE(result);
                std::vector<FileURL> restored(urls.begin(), urls.begin() + c.pulledAt);
                if (c.backAt) restored.insert(restored.end(), urls.begin() + c.backAt, urls.end());
                EXPECT_EQ(result->restored, restored);
                EXPECT_TRUE(result->missingFromTrash.empty());
                EXPECT_EQ(result->failed, failedWith(away, trash_reasons::kVolumeNotConnected));
                ASSERT_TRUE(manager.lastAction());
                EXPECT_EQ(manager.lastAction()->movedToTrash.size(), away.size());
                EXPECT_EQ(decodeLastTrashAction(*settings.storedAction()), manager.lastAction());
                if (!c.backAt) volume.plugIn(aside);
                EXPECT_EQ(manager.undoLastTrashRun(roots())->restored, away);
            } else {
                const LastTrashAction action = killedUndoPutEverythingBack(manager);
                manager.recordSettle(manager.performSettle(*manager.lastAction()));
                EXPECT_EQ(manager.lastAction(), action);
                if (!c.backAt) {
                    EXPECT_TRUE(pathExists(aside + "/info/f0.txt.trashinfo"));
                    volume.plugIn(aside);
                }
                manager.recordSettle(manager.performSettle(*manager.lastAction()));
                EXPECT_FALSE(manager.lastAction());
                EXPECT_TRUE(std::filesystem::is_empty(volume.trashFolder() + "/info"));
            }
            EXPECT_FALSE(settings.storedAction());
            for (const auto& url : urls) ASSERT_TRUE(pathExists(url.path())) << url.path();
            std::filesystem::remove_all(root);
        }
    }
}

// The home Trash on a volume of its own (a home or XDG_DATA_HOME on a
// separately mounted disk) that leaves during an undo or before it, or the
// home Trash folder renamed away during an undo: what is not back stays in
// the run, failed as not connected, and comes back with the folder. Before,
// a home Trash folder not found was taken as emptied, whatever volume held it.
TEST_F(TrashManagerVolumeTest, AHomeTrashThatLeavesKeepsWhatIsNotBack) {
    const std::string home = scratch.path("home"), homeTrash = home + "/share/Trash";
    const std::string files = home + "/files";
    struct Case {
        const char* name;
        int leavesAt;  // the item it leaves at; 0: before the undo
        bool volumeLeaves;  // else the folder is renamed away
    };
    for (const Case& c : {Case{"its volume leaves during the undo", 100, true},
                          Case{"it is renamed away during the undo", 100, false},
                          Case{"its volume is not mounted", 0, true}}) {
        SCOPED_TRACE(c.name);
        constexpr int kFiles = 200;
        const std::vector<FileURL> urls = writeFiles(files, kFiles);
        std::string identity = "uuid:0f0e0d0c-0000-4000-8000-00000000beef";
        std::uint64_t mount = 5;
        const std::string aside = scratch.path("aside");
        const auto leave = [&] {
            std::filesystem::rename(homeTrash, aside);
            if (c.volumeLeaves) {
                identity = "uuid:0f0e0d0c-0000-4000-8000-000000000001";  // the disk below the mount point
                ++mount;
            }
        };
        FreedesktopTrash trash(homeTrash);
        trash.setIdentityCall([&](const std::string&, int&) { return VolumeIdentity{{identity}}; });
        trash.setMountCall([&](const std::string&) { return mount; });
        bool left = false;
        trash.setStatCall([&](const std::string& path, struct stat& st, bool follow) {
            if (c.leavesAt && path == homeTrash + "/files/f" + std::to_string(c.leavesAt) + ".txt" &&
                !std::exchange(left, true))
                leave();
            return statPath(path, st, follow);
        });
        TrashManager manager(settings.store, std::move(trash));
        ASSERT_EQ(manager.moveToTrash(urls, {FileURL(files)}).moved.size(), std::size_t(kFiles));
        ASSERT_EQ(manager.lastAction()->trashVolumes.count(homeTrash), 1u);
        if (!c.leavesAt) leave();

        const auto result = manager.undoLastTrashRun({FileURL(files)});
        ASSERT_TRUE(result);
        const std::vector<FileURL> kept(urls.begin() + c.leavesAt, urls.end());
        EXPECT_EQ(result->restored, std::vector<FileURL>(urls.begin(), urls.begin() + c.leavesAt));
        EXPECT_TRUE(result->missingFromTrash.empty());
        EXPECT_EQ(result->failed, failedWith(kept, trash_reasons::kVolumeNotConnected));
        ASSERT_TRUE(manager.lastAction());
        EXPECT_EQ(manager.lastAction()->movedToTrash.size(), kept.size());

        std::filesystem::rename(aside, homeTrash);
        identity = "uuid:0f0e0d0c-0000-4000-8000-00000000beef";
        const auto back = manager.undoLastTrashRun({FileURL(files)});
        ASSERT_TRUE(back);
        EXPECT_EQ(back->restored, kept);
        EXPECT_FALSE(manager.lastAction());
        for (const auto& url : urls) ASSERT_TRUE(pathExists(url.path())) << url.path();
        std::filesystem::remove_all(home);
    }
}

// A Trash folder's "files" swapped for a link (to itself, renamed) between
// two batches of an undo: from the next batch on its items are kept, failed
// with the reason, and nothing behind the link is moved. Before, a folder
// was looked at again only where the batch had judged items gone, and the
// undo went on through the link.
TEST_F(TrashManagerVolumeTest, AFolderSwappedForALinkBetweenBatchesIsNotFollowed) {
    constexpr int kFiles = 200, kSwappedAt = 10;  // in the first batch (0 to 63)
    const std::vector<FileURL> urls = writeFiles(root, kFiles);
    TrashManager manager(settings.store, volume.trash(homeTrash));
    ASSERT_EQ(manager.moveToTrash(urls, roots()).moved.size(), std::size_t(kFiles));
    const std::string files = volume.trashFolder() + "/files", renamed = volume.trashFolder() + "/files-real";
    volume.onStatOf(files + "/f" + std::to_string(kSwappedAt) + ".txt", [&] {
        std::filesystem::rename(files, renamed);
        std::filesystem::create_directory_symlink(renamed, files);
    });

    const auto result = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->restored, std::vector<FileURL>(urls.begin(), urls.begin() + 64));
    const std::vector<FileURL> left(urls.begin() + 64, urls.end());
    EXPECT_EQ(result->failed, failedWith(left, trash_reasons::kTrashFolderLinked));
    EXPECT_EQ(manager.lastAction()->movedToTrash.size(), left.size());
    for (const auto& url : left) EXPECT_TRUE(pathExists(renamed + "/" + url.lastPathComponent())) << url.path();
}

// The same with a real ext4 stick on a loop device, unmounted lazily (as a
// desktop does with a pulled stick) while the undo is half way, whether the
// files went to the stick's own Trash or to the home Trash on it (a home
// or XDG_DATA_HOME on a disk of its own).
TEST_F(TrashManagerVolumeTest, AStickUnmountedLazilyDuringAnUndoKeepsWhatIsNotBack) {
    if (const auto refused = mountsRefused()) GTEST_SKIP() << *refused;
    if (runProgram({"mkfs.ext4", "-V"}) != 0) GTEST_SKIP() << "mkfs.ext4 is not installed";
    const std::string image = scratch.path("stick.img"), vol = scratch.path("vol");
    std::filesystem::create_directories(vol);
    writeText(image, "");
    std::filesystem::resize_file(image, 16 << 20);
    ASSERT_EQ(runProgram({"mkfs.ext4", "-q", "-F", image}), 0);
    LoopVolumes stick(vol, "ext4");
    if (!stick.mount(image)) GTEST_SKIP() << "no loop volume could be mounted here: " << stick.failure();
    for (const bool homeTrashOnIt : {false, true}) {
        SCOPED_TRACE(homeTrashOnIt ? "the home Trash on it" : "its own Trash");
        constexpr int kFiles = 200, kPulledAt = 100;
        const std::vector<FileURL> urls = writeFiles(vol + "/files", kFiles);
        const std::string home = homeTrashOnIt ? vol + "/share/Trash" : homeTrash;
        const std::string used = homeTrashOnIt ? home : vol + "/.Trash-" + std::to_string(::getuid());
        const std::string pulledAt = used + "/files/f" + std::to_string(kPulledAt) + ".txt";
        FreedesktopTrash trash(home);
        bool pulled = false;
        trash.setStatCall([&](const std::string& path, struct stat& st, bool follow) {
            if (path == pulledAt && !std::exchange(pulled, true)) ::umount2(vol.c_str(), MNT_DETACH);
            return statPath(path, st, follow);
        });
        TrashManager manager(settings.store, std::move(trash));
        ASSERT_EQ(manager.moveToTrash(urls, {FileURL(vol)}).moved.size(), std::size_t(kFiles));
        ASSERT_EQ(manager.lastAction()->trashVolumes.size(), 1u);
        ASSERT_TRUE(pathExists(pulledAt));

        const auto result = manager.undoLastTrashRun({FileURL(vol)});
        ASSERT_TRUE(result);
        const std::vector<FileURL> left(urls.begin() + kPulledAt, urls.end());
        EXPECT_EQ(result->restored.size(), std::size_t(kPulledAt));
        EXPECT_TRUE(result->missingFromTrash.empty());
        EXPECT_EQ(result->failed, failedWith(left, trash_reasons::kVolumeNotConnected));
        ASSERT_TRUE(manager.lastAction());
        EXPECT_EQ(manager.lastAction()->movedToTrash.size(), left.size());

        ASSERT_TRUE(stick.mountAgain()) << stick.failure();
        const auto back = manager.undoLastTrashRun({FileURL(vol)});
        ASSERT_TRUE(back);
        EXPECT_EQ(back->restored, left);
        EXPECT_FALSE(manager.lastAction());
        for (const auto& url : urls) EXPECT_TRUE(pathExists(url.path())) << url.path();
        EXPECT_TRUE(std::filesystem::is_empty(used + "/info"));
        std::filesystem::remove_all(vol + "/files");
    }
}

// A volume shown at its place by a bind mount (as a desktop mounts a stick
// again after it resets), unmounted and mounted again within one batch of
// an undo: the items looked for while it was away stay in the run, failed
// as not connected, and the next undo puts them back.
TEST_F(TrashManagerVolumeTest, AVolumeBoundAgainWithinABatchKeepsWhatWasLookedForMeanwhile) {
    if (const auto refused = mountsRefused()) GTEST_SKIP() << *refused;
    const std::string disk = scratch.path("disk"), vol = scratch.path("vol");
    std::filesystem::create_directories(disk);
    std::filesystem::create_directories(vol);
    if (::mount(disk.c_str(), vol.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a bind mount could not be made here: " << std::strerror(errno);
    const std::unique_ptr<const std::string, void (*)(const std::string*)> unmountAtEnd(
        &vol, [](const std::string* at) { ::umount2(at->c_str(), MNT_DETACH); });
    constexpr int kFiles = 200, kPulledAt = 100, kBackAt = 110;  // in the second batch (64 to 127)
    const std::vector<FileURL> urls = writeFiles(vol, kFiles);
    const std::string files = vol + "/.Trash-" + std::to_string(::getuid()) + "/files/f";
    FreedesktopTrash trash(homeTrash);
    bool pulled = false, back = false;
    trash.setStatCall([&](const std::string& path, struct stat& st, bool follow) {
        if (path == files + std::to_string(kPulledAt) + ".txt" && !std::exchange(pulled, true))
            ::umount2(vol.c_str(), MNT_DETACH);
        if (path == files + std::to_string(kBackAt) + ".txt" && !std::exchange(back, true))
            ::mount(disk.c_str(), vol.c_str(), nullptr, MS_BIND, nullptr);
        return statPath(path, st, follow);
    });
    TrashManager manager(settings.store, std::move(trash));
    ASSERT_EQ(manager.moveToTrash(urls, {FileURL(vol)}).moved.size(), std::size_t(kFiles));

    const auto result = manager.undoLastTrashRun({FileURL(vol)});
    ASSERT_TRUE(result);
    const std::vector<FileURL> away(urls.begin() + kPulledAt, urls.begin() + kBackAt);
    EXPECT_EQ(result->restored.size(), std::size_t(kFiles - (kBackAt - kPulledAt)));
    EXPECT_TRUE(result->missingFromTrash.empty());
    EXPECT_EQ(result->failed, failedWith(away, trash_reasons::kVolumeNotConnected));
    ASSERT_TRUE(manager.lastAction());
    EXPECT_EQ(manager.undoLastTrashRun({FileURL(vol)})->restored, away);
    EXPECT_FALSE(manager.lastAction());
    for (const auto& url : urls) EXPECT_TRUE(pathExists(url.path())) << url.path();
}

// A run on a volume known only by a device number (FUSE, ramfs, FAT without
// a UUID), whose records hold no inode, left marked by a kill: an entry
// whose Trash name is empty while an item of its kind and size stands at
// its original place (never moved, or put back) leaves the run, with the
// ".trashinfo" it left, at the settle; a put-back one takes its count and
// size off the figures. Anything else waits for an undo to judge it.
TEST_F(TrashManagerVolumeTest, AKilledRunOnAVolumeKnownOnlyByADeviceNumberSettles) {
    volume.identity = "device:0:50";
    enum class Mark { none, pending, restoring };
    struct Entry {
        const char* name;
        Mark mark;
        bool backAtOriginal;  // else still in the Trash
        bool infoLeft;        // its ".trashinfo" stays in the Trash
        const char* atOriginal;  // what stands at its original place then (none: the item)
        bool leaves;
    };
    const std::vector<Entry> entries{
        {"in the Trash", Mark::none, false, true, nullptr, false},
        {"a pending move that never happened", Mark::pending, true, true, nullptr, true},
        {"put back, its .trashinfo left", Mark::restoring, true, true, nullptr, true},
        {"put back, its .trashinfo removed", Mark::restoring, true, false, nullptr, true},
        {"another size at its place", Mark::restoring, true, false, "a longer text than before", false},
        {"being restored, still in the Trash", Mark::restoring, false, true, nullptr, false},
    };
    std::vector<FileURL> urls;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        urls.push_back(url("f" + std::to_string(i)));
        writeText(urls.back().path(), "item " + std::to_string(i));
    }
    TrashManager manager(settings.store, volume.trash(homeTrash));
    ASSERT_EQ(manager.moveToTrash(urls, roots()).moved.size(), entries.size());
    LastTrashAction action = *manager.lastAction();
    ASSERT_EQ(action.trashVolumes.begin()->second, "device:0:50");
    std::int64_t leftBytes = 0, leftCount = 0;  // what the settled run counts
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        TrashedFileRecord& record = action.movedToTrash[i];
        record.device = record.inode = std::nullopt, record.birth.reset();  // as such a volume records it
        record.pending = entry.mark == Mark::pending;
        record.restoring = entry.mark == Mark::restoring;
        const std::int64_t bytes = *TrashManager::byteSize(*record.trashURL);
        if (record.pending) {
            // A killed move's figures count only what had moved.
            --action.attemptedCount;
            *action.movedBytes -= bytes;
        } else if (!entry.leaves) {
            leftBytes += bytes;
            ++leftCount;
        }
        if (!entry.backAtOriginal) continue;
        std::filesystem::rename(record.trashURL->path(), record.originalURL.path());
        if (!entry.infoLeft) std::filesystem::remove(volume.trashFolder() + "/info/f" + std::to_string(i) + ".trashinfo");
        if (entry.atOriginal) writeText(record.originalURL.path(), entry.atOriginal);
    }
    store(manager, action);

    // First a copy of the folder (the same names and sizes: a backup share,
    // a second stick) at the same place, under the same device number, with
    // no Trash or with one of its own holding other items at the run's
    // names: it shows nothing of the run, so neither a settle nor an undo
    // takes anything from it, and the run stays as it was, marks and all.
    const std::string volumeA = scratch.path("volume-a");
    for (const bool ownTrash : {false, true}) {
        SCOPED_TRACE(ownTrash ? "a copy with a Trash of its own" : "a copy without a Trash");
        std::filesystem::rename(root, volumeA);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string name = "f" + std::to_string(i);
            writeText(urls[i].path(), "item " + std::to_string(i));
            if (!ownTrash) continue;
            writeText(volume.trashFolder() + "/files/" + name, "another program's " + name);
            writeText(volume.trashFolder() + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=" + name + "\n");
        }
        manager.recordSettle(manager.performSettle(*manager.lastAction()));
        EXPECT_EQ(manager.lastAction(), action);
        const auto onTheCopy = manager.undoLastTrashRun(roots());
        ASSERT_TRUE(onTheCopy);
        EXPECT_TRUE(onTheCopy->restored.empty());
        EXPECT_TRUE(onTheCopy->missingFromTrash.empty());
        EXPECT_EQ(onTheCopy->failed,
                  failedWith(urls, ownTrash ? trash_reasons::kForeignTrashItem : trash_reasons::kVolumeMayBeAnother));
        EXPECT_EQ(manager.lastAction(), action);
        std::filesystem::remove_all(root);
        std::filesystem::rename(volumeA, root);
    }

    manager.recordSettle(manager.performSettle(*manager.lastAction()));
    ASSERT_TRUE(manager.lastAction());
    const LastTrashAction& settled = *manager.lastAction();
    EXPECT_FALSE(TrashManager::isInterrupted(settled));
    std::vector<FileURL> kept;
    for (const auto& record : settled.movedToTrash) kept.push_back(record.originalURL);
    std::vector<FileURL> expected;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        if (!entries[i].leaves) expected.push_back(urls[i]);
        EXPECT_EQ(pathExists(volume.trashFolder() + "/info/f" + std::to_string(i) + ".trashinfo"),
                  entries[i].infoLeft && !entries[i].leaves);
    }
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(settled.attemptedCount - settled.failedCount, leftCount);
    EXPECT_EQ(settled.movedBytes, leftBytes);

    // The undo puts back what is in the Trash, and keeps the stranger's place.
    const auto result = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->restored, (std::vector<FileURL>{urls[0], urls[5]}));
    EXPECT_EQ(result->failed, failedWith({urls[4]}, trash_reasons::kVolumeMayBeAnother));
}

// The same on a real FUSE volume (bindfs), whose items are recorded without
// an inode: a move killed before its last write (all three entries pending,
// two of the items never moved, their ".trashinfo" written), or an undo
// killed after it had put two of three items back (their ".trashinfo" still
// in the Trash), settles at the restart to the one item in the Trash, which
// the next undo puts back; while a copy of the folder is mounted in its
// place, nothing of the run is settled or dropped.
TEST_F(TrashManagerVolumeTest, ARunKilledOnAFuseVolumeSettlesAtTheRestart) {
    if (const auto refused = mountsRefused()) GTEST_SKIP() << *refused;
    if (runProgram({"bindfs", "--version"}) != 0) GTEST_SKIP() << "bindfs is not installed";
    const std::string disk = scratch.path("disk"), vol = scratch.path("vol");
    std::filesystem::create_directories(disk);
    std::filesystem::create_directories(vol);
    const std::unique_ptr<const std::string, void (*)(const std::string*)> unmountAtEnd(
        &vol, [](const std::string* at) { ::umount2(at->c_str(), MNT_DETACH); });
    if (runProgram({"bindfs", disk, vol}) != 0) GTEST_SKIP() << "bindfs could not mount here";
    for (const bool killedMove : {true, false}) {
        SCOPED_TRACE(killedMove ? "a killed move" : "a killed undo");
        const std::vector<FileURL> urls = writeFiles(vol, 3);
        TrashManager manager(settings.store, FreedesktopTrash(homeTrash));
        ASSERT_EQ(manager.moveToTrash(urls, {FileURL(vol)}).moved.size(), 3u);
        LastTrashAction action = *manager.lastAction();
        ASSERT_EQ(action.trashVolumes.begin()->second.rfind("device:", 0), 0u);
        ASSERT_FALSE(action.movedToTrash[0].inode);
        for (int i = 0; i < 2; ++i) std::filesystem::rename(action.movedToTrash[i].trashURL->path(), urls[i].path());
        for (auto& record : action.movedToTrash) (killedMove ? record.pending : record.restoring) = true;
        if (killedMove) {
            // Its figures count what had moved before the batch: nothing.
            action.attemptedCount = 0;
            action.movedBytes = 0;
        }
        store(manager, action);

        // A copy of the folder (the same names and sizes, no Trash) mounted
        // there first: a new FUSE mount, as likely as not under the first
        // one's device number. Nothing is taken from it.
        ASSERT_EQ(::umount2(vol.c_str(), 0), 0) << std::strerror(errno);
        const std::string copy = scratch.path("copy");
        for (int i = 0; i < 3; ++i) writeText(copy + "/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
        ASSERT_EQ(runProgram({"bindfs", copy, vol}), 0);
        manager.recordSettle(manager.performSettle(*manager.lastAction()));
        EXPECT_EQ(manager.lastAction(), action);
        const auto onTheCopy = manager.undoLastTrashRun({FileURL(vol)});
        ASSERT_TRUE(onTheCopy);
        EXPECT_TRUE(onTheCopy->restored.empty());
        EXPECT_TRUE(onTheCopy->missingFromTrash.empty());
        EXPECT_EQ(manager.lastAction(), action);
        ASSERT_EQ(::umount2(vol.c_str(), 0), 0) << std::strerror(errno);
        std::filesystem::remove_all(copy);
        ASSERT_EQ(runProgram({"bindfs", disk, vol}), 0);

        manager.recordSettle(manager.performSettle(*manager.lastAction()));
        ASSERT_TRUE(manager.lastAction());
        const LastTrashAction& settled = *manager.lastAction();
        ASSERT_EQ(settled.movedToTrash.size(), 1u);
        EXPECT_EQ(settled.movedToTrash[0].originalURL, urls[2]);
        EXPECT_FALSE(TrashManager::isInterrupted(settled));
        EXPECT_EQ(settled.attemptedCount - settled.failedCount, 1);
        // Its size is not compared: FUSE may still show the second link of a
        // link-then-unlink move for a moment, which counts the space as
        // shared (the seam test above counts the bytes).
        const std::string info = vol + "/.Trash-" + std::to_string(::getuid()) + "/info";
        EXPECT_EQ(entriesOf(info).size(), 1u);
        const auto result = manager.undoLastTrashRun({FileURL(vol)});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->restored, std::vector<FileURL>{urls[2]});
        EXPECT_TRUE(result->failed.empty());
        EXPECT_FALSE(manager.lastAction());
        for (const auto& url : urls) EXPECT_TRUE(pathExists(url.path())) << url.path();
        for (const auto& entry : std::filesystem::directory_iterator(vol)) std::filesystem::remove_all(entry);
    }
}

// An item a killed undo put back and that grew since takes off the figures
// the space it held in the Trash, not what it holds now.
TEST_F(TrashManagerVolumeTest, ASettleTakesOffWhatAnItemHeldInTheTrash) {
    writeText(root + "/a.txt", "alpha");
    writeText(root + "/b.txt", "bravo");
    TrashManager manager(settings.store, FreedesktopTrash(homeTrash));
    ASSERT_EQ(manager.moveToTrash({url("a.txt"), url("b.txt")}, roots()).moved.size(), 2u);
    LastTrashAction action = *manager.lastAction();
    const std::int64_t aBytes = *TrashManager::byteSize(*action.movedToTrash[0].trashURL);
    std::filesystem::rename(action.movedToTrash[0].trashURL->path(), root + "/a.txt");
    action.movedToTrash[0].restoring = true;
    store(manager, action);
    writeText(root + "/a.txt", std::string(8 << 20, 'x'));

    manager.recordSettle(manager.performSettle(*manager.lastAction()));
    ASSERT_TRUE(manager.lastAction());
    EXPECT_EQ(manager.lastAction()->movedToTrash.size(), 1u);
    EXPECT_EQ(manager.lastAction()->movedBytes, *action.movedBytes - aBytes);
}

// Counts the writes of the record's file: each replaces it by a rename.
class RecordWrites {
public:
    explicit RecordWrites(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_) ::inotify_add_watch(fd_.get(), folder.c_str(), IN_MOVED_TO);
    }
    bool watching() const { return static_cast<bool>(fd_); }
    // The writes since the last call.
    int count(const std::string& name) {
        int writes = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = ::read(fd_.get(), buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len && name == event->name) ++writes;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return writes;
    }

private:
    UniqueFd fd_;
};

// An undo writes the record just before it puts back the first item of a
// batch, and once as it ends unless the run is unchanged (the store then
// writes nothing): a batch that puts nothing back writes nothing (some
// 2.5 MB a write for 10,000 files), and a run that changed is on disk when
// the undo returns. Of eight batches, only the last holds items back or gone.
TEST_F(TrashManagerVolumeTest, AnUndoWritesTheRecordOnlyForBatchesThatPutSomethingBack) {
    constexpr int kFiles = 1000, kLast = 10;  // the last batch holds the last 28
    enum class Last { volumeGone, goneFromTrash, putBack };
    struct Case {
        const char* name;
        Last last;  // what the undo finds of the last items; every other place holds a new file
        int writes;
    };
    const std::vector<Case> cases{
        {"the volume gone: nothing changes", Last::volumeGone, 0},
        {"the last items gone from the Trash: the run as it ends", Last::goneFromTrash, 1},
        {"the last items put back: the marks, then the run as it ends", Last::putBack, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FileURL> urls = writeFiles(root, kFiles);
        TrashManager manager(settings.store, volume.trash(homeTrash));
        ASSERT_EQ(manager.moveToTrash(urls, roots()).moved.size(), std::size_t(kFiles));
        const std::string aside = scratch.path("aside");
        const std::vector<FileURL> last(urls.end() - kLast, urls.end());
        std::vector<FileURL> restored, missing;  // of the last items
        if (c.last == Last::volumeGone) {
            volume.pull(aside);
        } else {
            // A new file at each other place: each of those is a conflict.
            for (int i = 0; i < kFiles - kLast; ++i) writeText(urls[i].path(), "someone else's");
            if (c.last == Last::putBack) restored = last;
        }
        if (c.last == Last::goneFromTrash) {
            for (int i = kFiles - kLast; i < kFiles; ++i)
                std::filesystem::remove(volume.trashFolder() + "/files/f" + std::to_string(i) + ".txt");
            missing = last;
        }
        RecordWrites writes(settings.folder.path(""));
        ASSERT_TRUE(writes.watching());

        const auto result = manager.undoLastTrashRun(roots());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->restored, restored);
        EXPECT_EQ(result->missingFromTrash, missing);
        EXPECT_EQ(writes.count("settings.last-trash-action.json"), c.writes);
        ASSERT_TRUE(manager.lastAction());
        EXPECT_EQ(manager.lastAction()->movedToTrash.size(), kFiles - restored.size() - missing.size());
        EXPECT_EQ(decodeLastTrashAction(*settings.storedAction()), manager.lastAction());
        if (c.last == Last::volumeGone) volume.plugIn(aside);
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(volume.trashFolder());
        settings.store.remove(SettingsKey::lastTrashAction);
        settings.store.sync();
    }
}

}  // namespace
