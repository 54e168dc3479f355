// An undo acts only through the Trash folder that the look standing then
// holds (reached through no link, on the recorded volume), and only on the
// item it judged: whatever another volume, program or user puts at a path
// between two steps, nothing outside that folder is touched, no ".trashinfo"
// is removed anywhere else, none it did not remove is left unreported, and
// no other item reaches the user's path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "LongPath.h"
#include "PlatformTestSupport.h"
#include "SettingsKeys.h"
#include "TrashFailureReasons.h"
#include "TrashManager.h"
#include "TrashVolumeSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

namespace fs = std::filesystem;

// Every file below `folder` with its text (a link: where it points).
std::map<std::string, std::string> contentsOf(const std::string& folder) {
    std::map<std::string, std::string> contents;
    if (!fs::exists(fs::symlink_status(folder))) return contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = entry.path().string().substr(folder.size() + 1);
        if (entry.is_symlink()) contents[relative] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) contents[relative] = readText(entry.path().string()).value_or("?");
        else contents[relative] = "/";
    }
    return contents;
}

// Another program's Trash folder at `trashFolder`, or a folder made to look
// like one: an item and a ".trashinfo" for each of `names`, the labels
// naming `labelledFrom`/<name>.
void writeForeignTrash(const std::string& trashFolder, const std::vector<std::string>& names,
                       const std::string& labelledFrom) {
    for (const auto& name : names) {
        writeText(trashFolder + "/files/" + name, "another program's " + name);
        writeText(trashFolder + "/info/" + name + ".trashinfo",
                  "[Trash Info]\nPath=" + labelledFrom + "/" + name + "\nDeletionDate=2026-12-15T10:00:00\n");
    }
}

// The stick: a volume mounted at `root`. Where this process may mount, a
// folder bound there (unplugged: unmounted lazily), and a tmpfs for another
// volume in its place. Elsewhere the same through the Trash's seams: the
// folder renamed away with an empty one left at the mount point, and the
// mount table, the volume's identity and the mount's number as the test
// sets them.
class Stick {
public:
    explicit Stick(const std::string& base)
        : root_(base + "/vol"), disk_(base + "/disk"), base_(base), real_(!mountsRefused()) {
        fs::create_directories(root_);
        fs::create_directories(disk_);
        if (real_ && ::mount(disk_.c_str(), root_.c_str(), nullptr, MS_BIND, nullptr) != 0) real_ = false;
    }
    ~Stick() {
        if (real_) ::umount2(root_.c_str(), MNT_DETACH);
    }
    Stick(const Stick&) = delete;
    Stick& operator=(const Stick&) = delete;

    bool real() const { return real_; }
    const std::string& root() const { return root_; }

    // A Trash whose home folder is `homeTrash`, with the volumes as they are.
    FreedesktopTrash trash(const std::string& homeTrash) {
        if (real_) return FreedesktopTrash(homeTrash);
        FreedesktopTrash trash(
            homeTrash,
            [this](const std::string& path) { return path.rfind(root_ + "/", 0) == 0 ? root_ : std::string("/"); },
            [this](const std::string& folder) { return folder != root_ || mounted_; });
        trash.setIdentityCall([this](const std::string& folder, int&) {
            return VolumeIdentity{{folder.rfind(root_, 0) == 0 ? identity_ : kHomeIdentity}};
        });
        trash.setMountCall([this](const std::string& folder) { return folder.rfind(root_, 0) == 0 ? mount_ : 1; });
        return trash;
    }

    // Pulled out: nothing mounted at its place.
    void unplug() {
        if (real_) {
            ::umount2(root_.c_str(), MNT_DETACH);
            return;
        }
        fs::rename(root_, base_ + "/away");
        fs::create_directory(root_);
        mounted_ = false;
        ++mount_;
    }
    void plugIn() {
        if (real_) {
            ASSERT_EQ(::mount(disk_.c_str(), root_.c_str(), nullptr, MS_BIND, nullptr), 0);
            return;
        }
        fs::remove(root_);
        fs::rename(base_ + "/away", root_);
        identity_ = kIdentity;
        mounted_ = true;
        ++mount_;
    }
    // Another volume mounted in its place, its Trash folder `trashFolder`
    // (below the root) as `write` makes it.
    void otherIn(const std::function<void(const std::string& root)>& write) {
        if (real_) {
            ::umount2(root_.c_str(), MNT_DETACH);
            ASSERT_EQ(::mount("dorvane-other", root_.c_str(), "tmpfs", 0, "mode=0755"), 0);
            other_.reset(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        } else {
            fs::rename(root_, base_ + "/away");
            fs::create_directory(root_);
            identity_ = "uuid:0e1f0c3a-0000-4000-8000-0000000000bb";
            ++mount_;
        }
        write(root_);
    }
    // That volume unmounted (lazily), and the stick plugged in again.
    void otherOutStickIn() {
        if (real_) ::umount2(root_.c_str(), MNT_DETACH);
        else fs::rename(root_, base_ + "/other"), fs::create_directory(root_);
        plugIn();
    }
    // Where what the other volume holds can still be read.
    std::string otherPlace() const {
        return real_ ? "/proc/self/fd/" + std::to_string(other_.get()) : base_ + "/other";
    }

private:
    static constexpr const char* kIdentity = "uuid:0e1f0c3a-0000-4000-8000-000000000001";
    static constexpr const char* kHomeIdentity = "uuid:0e1f0c3a-0000-4000-8000-0000000000aa";
    std::string root_, disk_, base_;
    bool real_;
    bool mounted_ = true;
    std::string identity_ = kIdentity;
    std::uint64_t mount_ = 100;
    UniqueFd other_;  // the other volume's root, held past its unmount
};

// The run every row moves: one file of the stick, then 80 of the home
// Trash's volume, then 200 more of the stick. An undo goes through it in
// batches of 64 (0-63, 64-127, 128-191, 192-280) and looks at every Trash
// folder again between two.
constexpr int kStickFirst = 1, kHome = 80, kStickLater = 200;
constexpr int kItems = kStickFirst + kHome + kStickLater;
// The run's index of the stick's file f<n>.
constexpr int stickItem(int n) { return n == 0 ? 0 : kStickFirst + kHome + n - 1; }

class TrashFolderAccessTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
};

struct RowWorld;

// Where a row acts while the undo runs.
enum class When {
    never,
    afterRestore,  // just after the item's rename back, before its label is removed
    beforeRename,  // after the item was checked, when its original place is looked at
};

struct Row {
    const char* name;
    bool needsRoot;  // it gives a folder to another user
    std::function<void(RowWorld&)> beforeMove, beforeUndo;
    When when;
    int at;  // the run's index of the item `during` goes with
    std::function<void(RowWorld&)> during;
    std::size_t restored;  // by the first undo
    std::set<std::string> keptFor;  // the reasons an item it keeps may fail with
    std::size_t counted;   // labels it counts as left
    std::function<void(RowWorld&, const TrashRestoreResult&)> check;
    // Puts back what the row changed, for a second undo to finish.
    std::function<void(RowWorld&)> afterUndo;
    std::set<int> lost;  // items that second undo finds missing
};

struct RowWorld {
    Stick& stick;
    std::string outside;  // another user's folder, named like the run's Trash
    std::vector<FileURL> urls;
    std::vector<std::string> texts;  // each file's text, as moved
    std::string stickTrash;          // the stick's Trash folder
    ScratchSettings& settings;
    TrashManager* manager = nullptr;
    LastTrashAction moved;  // the run as the move recorded it

    std::string trashed(int item) const { return moved.movedToTrash.at(item).trashURL->path(); }
    std::string original(int item) const { return urls.at(item).path(); }
    // The stick's Trash folder replaced by a link to `outside`, itself kept aside.
    void trashFolderLinked() {
        fs::rename(stickTrash, stickTrash + ".real");
        fs::create_directory_symlink(outside, stickTrash);
    }
    void trashFolderBack() {
        fs::remove(stickTrash);
        fs::rename(stickTrash + ".real", stickTrash);
    }
};

std::vector<std::string> stickNames() {
    std::vector<std::string> names;
    for (int n = 0; n <= kStickLater; ++n) names.push_back(std::string("f").append(std::to_string(n)).append(".txt"));
    return names;
}

TEST_F(TrashFolderAccessTest, AnUndoActsOnlyThroughTheTrashFolderItsLookHoldsAndOnTheItemItJudged) {
    const auto labelOf = [](const std::string& trashed) {
        const fs::path path(trashed);
        return path.parent_path().parent_path().string() + "/info/" + path.filename().string() + ".trashinfo";
    };
    const std::vector<Row> rows{
        {"the stick away at the undo's first look, plugged in again within its first batch", false, {},
         [](RowWorld& w) { w.stick.unplug(); }, When::afterRestore, 31, [](RowWorld& w) { w.stick.plugIn(); },
         kItems - 1, {trash_reasons::kVolumeNotConnected}, 0, {}, {}, {}},
        {"another volume in its place at the first look, whose Trash holds the same names; the stick back within "
         "the first batch",
         false, {},
         [](RowWorld& w) {
             w.stick.otherIn([&](const std::string& root) {
                 writeForeignTrash(root + "/.Trash-" + std::to_string(::getuid()), stickNames(), root + "/src");
             });
         },
         When::afterRestore, 31, [](RowWorld& w) { w.stick.otherOutStickIn(); }, kItems - 1,
         // Told from the stick by its identity, or, where a tmpfs's cannot
         // be compared with the stick's, by its items.
         {trash_reasons::kVolumeNotConnected, trash_reasons::kForeignTrashItem}, 0,
         [](RowWorld& w, const TrashRestoreResult&) {
             const std::string other = w.stick.otherPlace() + "/.Trash-" + std::to_string(::getuid());
             ScratchFolder expected;
             writeForeignTrash(expected.path("t"), stickNames(), w.stick.root() + "/src");
             EXPECT_EQ(contentsOf(other), contentsOf(expected.path("t"))) << "the other volume's Trash changed";
         },
         {}, {}},
        {"its info replaced by a new folder holding its labels, within the third batch", false, {}, {},
         When::afterRestore, stickItem(70),
         [](RowWorld& w) {
             const std::string info = w.stickTrash + "/info";
             fs::create_directory(info + ".new");
             for (const auto& label : fs::directory_iterator(info))
                 fs::rename(label.path(), info + ".new/" + label.path().filename().string());
             fs::rename(info, info + ".old");
             fs::rename(info + ".new", info);
         },
         kItems, {}, 0, {}, {}, {}},
        {"its info replaced by a link within the third batch", false, {}, {}, When::afterRestore, stickItem(70),
         [](RowWorld& w) {
             fs::rename(w.stickTrash + "/info", w.stickTrash + "/info.aside");
             fs::create_directory_symlink(w.outside + "/info", w.stickTrash + "/info");
         },
         192, {trash_reasons::kTrashFolderLinked}, 192 - stickItem(70),
         [](RowWorld&, const TrashRestoreResult& result) {
             for (const auto& [path, reason] : result.trashInfoLeft) EXPECT_EQ(reason, "Not a directory") << path;
         },
         [](RowWorld& w) {
             fs::remove(w.stickTrash + "/info");
             fs::rename(w.stickTrash + "/info.aside", w.stickTrash + "/info");
         },
         {}},
        {"the Trash folder replaced by a link between two batches", false, {}, {}, When::afterRestore, 127,
         [](RowWorld& w) { w.trashFolderLinked(); }, 128, {trash_reasons::kTrashFolderLinked}, 0, {},
         [](RowWorld& w) { w.trashFolderBack(); }, {}},
        {"the Trash folder replaced by a link between an item's check and its rename", false, {}, {},
         When::beforeRename, stickItem(70), [](RowWorld& w) { w.trashFolderLinked(); }, stickItem(70) + 1,
         {trash_reasons::kTrashFolderLinked}, 0, {}, [](RowWorld& w) { w.trashFolderBack(); }, {}},
        {"an item replaced at its Trash name between its check and its rename", false, {}, {}, When::beforeRename,
         stickItem(70),
         [](RowWorld& w) {
             // Deleted from the Trash for good, and a file of another
             // program's renamed onto its name.
             const std::string trashed = w.trashed(stickItem(70));
             fs::remove(trashed);
             writeText(w.stick.root() + "/made", "another program's file");
             fs::rename(w.stick.root() + "/made", trashed);
         },
         kItems - 1, {trash_reasons::kForeignTrashItem}, 0,
         [](RowWorld& w, const TrashRestoreResult&) {
             EXPECT_FALSE(pathExists(w.original(stickItem(70))));
             EXPECT_EQ(readText(w.trashed(stickItem(70))), "another program's file");
         },
         [](RowWorld& w) { fs::remove(w.trashed(stickItem(70))); }, {stickItem(70)}},
        {"a shared .Trash owned by another user is passed over for .Trash-$uid", true,
         [](RowWorld& w) {
             fs::create_directory(w.stick.root() + "/.Trash");
             fs::permissions(w.stick.root() + "/.Trash", fs::perms::all | fs::perms::sticky_bit);
             ASSERT_EQ(::chown((w.stick.root() + "/.Trash").c_str(), 4242, 4242), 0);
         },
         {}, When::never, 0, {}, kItems, {}, 0,
         [](RowWorld& w, const TrashRestoreResult&) {
             EXPECT_EQ(w.stickTrash, w.stick.root() + "/.Trash-" + std::to_string(::getuid()));
             EXPECT_TRUE(fs::is_empty(w.stick.root() + "/.Trash"));
         },
         {}, {}},
        {"a record in a shared .Trash that another user came to own", true,
         [](RowWorld& w) {
             fs::create_directory(w.stick.root() + "/.Trash");
             fs::permissions(w.stick.root() + "/.Trash", fs::perms::all | fs::perms::sticky_bit);
         },
         [](RowWorld& w) {
             ASSERT_EQ(w.stickTrash, w.stick.root() + "/.Trash/" + std::to_string(::getuid()));
             ASSERT_EQ(::chown((w.stick.root() + "/.Trash").c_str(), 4242, 4242), 0);
         },
         When::never, 0, {}, kHome, {trash_reasons::kTrashFolderUntrusted}, 0, {},
         [](RowWorld& w) { ASSERT_EQ(::chown((w.stick.root() + "/.Trash").c_str(), ::getuid(), ::getgid()), 0); },
         {}},
        {"its Trash folder renamed away by another user who owns the volume's top folder", true, {},
         [](RowWorld& w) {
             ASSERT_EQ(::chown(w.stick.root().c_str(), 4242, 4242), 0);
             fs::rename(w.stickTrash, w.stick.root() + "/.elsewhere");
         },
         When::never, 0, {}, kHome, {trash_reasons::kTrashFolderUntrusted}, 0, {},
         [](RowWorld& w) {
             fs::rename(w.stick.root() + "/.elsewhere", w.stickTrash);
             ASSERT_EQ(::chown(w.stick.root().c_str(), ::getuid(), ::getgid()), 0);
         },
         {}},
        {"a record whose generations lie outside 32 bits (a later version's)", false, {},
         [](RowWorld& w) {
             // Judged by their kind and size: no birth time either.
             LastTrashAction action = *w.manager->lastAction();
             for (auto& record : action.movedToTrash) record.birth.reset(), record.generation = 1;
             // One negative, the others past 32 bits.
             const std::string text = encodeLastTrashAction(action), one = "\"generation\":1,";
             std::string edited;
             std::size_t from = 0;
             for (std::size_t at; (at = text.find(one, from)) != std::string::npos; from = at + one.size()) {
                 edited.append(text, from, at - from);
                 edited.append(from == 0 ? "\"generation\":-7," : "\"generation\":4294967296,");
             }
             edited.append(text, from);
             ASSERT_NE(edited.find("4294967296"), std::string::npos);
             w.settings.storeAction(edited);
             w.manager->reloadLastAction();
             ASSERT_TRUE(w.manager->lastAction()) << "the whole run set aside";
         },
         When::never, 0, {}, kItems, {}, 0, {}, {}, {}},
    };

    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && ::geteuid() != 0) {
            std::printf("[ SKIPPED  ] %s: giving a folder to another user needs root\n", row.name);
            continue;
        }
        const std::string base = scratch.path("row" + std::to_string(number++));
        Stick stick(base);
        if (number == 1)
            std::printf("[ INFO     ] the stick: %s\n",
                        stick.real() ? "a folder bound at its mount point, and a tmpfs" : "through the seams");
        ScratchSettings settings;
        RowWorld world{stick, base + "/outside", {}, {}, {}, settings, nullptr, {}};
        writeForeignTrash(world.outside, stickNames(), stick.root() + "/src");
        const auto outsideBefore = contentsOf(world.outside);
        if (row.beforeMove) row.beforeMove(world);

        const std::vector<FileURL> stickFiles = writeFiles(stick.root() + "/src", kStickFirst + kStickLater);
        const std::vector<FileURL> homeFiles = writeFiles(base + "/home", kHome);
        world.urls = {stickFiles[0]};
        world.urls.insert(world.urls.end(), homeFiles.begin(), homeFiles.end());
        world.urls.insert(world.urls.end(), stickFiles.begin() + 1, stickFiles.end());
        for (const auto& url : world.urls) world.texts.push_back(*readText(url.path()));
        const std::vector<FileURL> roots{FileURL(stick.root()), FileURL(base + "/home")};
        const std::string homeTrash = base + "/share/Trash";

        // What the row does while the undo runs, at its point.
        std::string duringAt;
        bool done = false;
        const auto runDuring = [&](const std::string& path) {
            if (path == duringAt && !std::exchange(done, true)) row.during(world);
        };
        FreedesktopTrash trash = stick.trash(homeTrash);
        if (row.when == When::beforeRename) {
            trash.setStatCall([&](const std::string& path, struct stat& st, bool follow) {
                runDuring(path);
                return statPath(path, st, follow);
            });
        }
        if (row.when == When::afterRestore) trash.setRestoreObserver(runDuring);
        TrashManager manager(settings.store, std::move(trash));
        world.manager = &manager;
        ASSERT_EQ(manager.moveToTrash(world.urls, roots).moved.size(), std::size_t(kItems));
        world.moved = *manager.lastAction();
        world.stickTrash = FreedesktopTrash::trashFolderOf(world.trashed(stickItem(1)));
        if (row.when != When::never)
            duringAt = row.when == When::afterRestore ? world.trashed(row.at) : world.original(row.at);
        if (row.beforeUndo) row.beforeUndo(world);
        if (::testing::Test::HasFatalFailure()) return;

        const auto result = manager.undoLastTrashRun(roots);
        ASSERT_TRUE(result);
        EXPECT_EQ(done, row.when != When::never);
        EXPECT_EQ(result->restored.size(), row.restored);
        EXPECT_TRUE(result->missingFromTrash.empty());
        EXPECT_TRUE(result->conflicts.empty());
        EXPECT_EQ(result->restored.size() + result->failed.size(), std::size_t(kItems));
        for (const auto& [url, reason] : result->failed) {
            EXPECT_TRUE(row.keptFor.count(reason)) << url.path() << ": " << reason;
        }
        std::set<std::string> restored;
        for (const FileURL& url : result->restored) restored.insert(url.path());
        for (int i = 0; i < kItems; ++i) {
            if (restored.count(world.original(i))) {
                EXPECT_EQ(readText(world.original(i)), world.texts[i]) << i;
            }
        }
        EXPECT_EQ(result->trashInfoLeft.size(), row.counted);
        if (row.check) row.check(world, *result);
        if (row.afterUndo) row.afterUndo(world);
        EXPECT_EQ(contentsOf(world.outside), outsideBefore) << "a folder outside the Trash changed";

        // Every label of an item put back is gone from the Trash, or was
        // counted as left; every one counted is there.
        std::set<std::string> counted;
        for (const auto& [path, reason] : result->trashInfoLeft) {
            counted.insert(path);
            EXPECT_TRUE(pathExists(path)) << path << " counted as left, but removed";
        }
        for (int i = 0; i < kItems; ++i) {
            const std::string label = labelOf(world.trashed(i));
            if (restored.count(world.original(i)) && !counted.count(label)) {
                EXPECT_FALSE(pathExists(label)) << label << " stays in the Trash, unreported";
            }
        }

        // What it kept, the next undo puts back.
        EXPECT_EQ(manager.lastAction().has_value(), row.restored < std::size_t(kItems));
        if (manager.lastAction()) {
            const auto again = manager.undoLastTrashRun(roots);
            EXPECT_EQ(again->restored.size(), kItems - row.restored - row.lost.size());
            EXPECT_EQ(again->missingFromTrash.size(), row.lost.size());
            EXPECT_TRUE(again->failed.empty());
            EXPECT_FALSE(manager.lastAction());
        }
        for (int i = 0; i < kItems; ++i) {
            if (!row.lost.count(i)) {
                EXPECT_EQ(readText(world.original(i)), world.texts[i]) << i;
            }
        }
        // Nothing else is left in the Trash.
        for (const std::string& trashFolder : {world.stickTrash, homeTrash}) {
            EXPECT_TRUE(fs::is_empty(trashFolder + "/files")) << trashFolder;
            for (const auto& label : fs::directory_iterator(trashFolder + "/info"))
                EXPECT_TRUE(counted.count(label.path().string())) << label.path();
        }
    }
}

}  // namespace
