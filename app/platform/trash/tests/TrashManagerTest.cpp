#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "DeepFolder.h"
#include "JsonText.h"
#include "LongPath.h"
#include "TrashFailureReasons.h"
#include "TrashManager.h"
#include "TrashManagerParts.h"
#include "TrashVolumeSupport.h"
#include "PlatformTestSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

class TrashManagerTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    ScratchSettings settings;
    std::string root = scratch.path("root");
    std::string trashFolder = scratch.path("share/Trash");

    FreedesktopTrash trash() const { return FreedesktopTrash(trashFolder); }
    FileURL url(const std::string& relative) const { return FileURL(root + "/" + relative); }
    std::vector<FileURL> roots() const { return {FileURL(root)}; }
};

// Five files, one outside the root and one that does not exist: three move.
struct FiveFileRun {
    std::vector<FileURL> urls;
    std::vector<std::string> movedNames{"a.txt", "b, \"c\".txt", "d.bin"};
    std::int64_t expectedBytes = 0;
};

FiveFileRun prepareFiveFiles(const std::string& root, const std::string& outside) {
    FiveFileRun run;
    writeText(root + "/a.txt", "alpha");
    writeText(root + "/b, \"c\".txt", std::string(10000, 'b'));
    writeText(root + "/sub/d.bin", "delta");
    writeText(outside + "/e.txt", "echo");
    run.urls = {FileURL(root + "/a.txt"), FileURL(outside + "/e.txt"), FileURL(root + "/b, \"c\".txt"),
                FileURL(root + "/gone.txt"), FileURL(root + "/sub/d.bin")};
    for (const auto& path : {root + "/a.txt", root + "/b, \"c\".txt", root + "/sub/d.bin"})
        run.expectedBytes += *TrashManager::byteSize(FileURL(path));
    return run;
}

TEST_F(TrashManagerTest, MovesInScopeFilesAndStoresTheRun) {
    const auto run = prepareFiveFiles(root, scratch.path("elsewhere"));
    TrashManager manager(settings.store, trash());
    QSignalSpy changed(&manager, &TrashManager::lastActionChanged);

    const TrashResult result = manager.moveToTrash(run.urls, roots());

    EXPECT_EQ(result.moved, (std::vector<FileURL>{run.urls[0], run.urls[2], run.urls[4]}));
    ASSERT_EQ(result.failed.size(), 2u);
    EXPECT_EQ(result.failed[0].first, run.urls[1]);
    EXPECT_EQ(result.failed[0].second, "Not inside authorized scope.");
    EXPECT_EQ(result.failed[1].first, run.urls[3]);
    EXPECT_EQ(result.failed[1].second, "Could not move to the Trash: No such file or directory");
    EXPECT_TRUE(pathExists(scratch.path("elsewhere/e.txt")));

    ASSERT_TRUE(manager.lastAction());
    const LastTrashAction& action = *manager.lastAction();
    EXPECT_EQ(action.attemptedCount, 5);
    EXPECT_EQ(action.failedCount, 2);
    EXPECT_EQ(action.movedBytes, run.expectedBytes);
    EXPECT_GT(run.expectedBytes, 0);
    ASSERT_EQ(action.movedToTrash.size(), 3u);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(settings.storedAction());
    EXPECT_EQ(decodeLastTrashAction(*settings.storedAction()), action);

    for (std::size_t i = 0; i < 3; ++i) {
        const auto& record = action.movedToTrash[i];
        ASSERT_TRUE(record.trashURL);
        EXPECT_EQ(record.trashURL->path(), trashFolder + "/files/" + run.movedNames[i]);
        EXPECT_FALSE(pathExists(record.originalURL.path()));
        const auto info = readText(trashFolder + "/info/" + run.movedNames[i] + ".trashinfo");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->rfind("[Trash Info]\nPath=", 0), 0u);
        EXPECT_NE(info->find("\nDeletionDate="), std::string::npos);
    }
    EXPECT_NE(readText(trashFolder + "/info/b, \"c\".txt.trashinfo")->find("Path=" + root + "/b,%20%22c%22.txt\n"),
              std::string::npos);
}

// The marks of the folder an item leaves are read of the folder held for
// it: its name briefly elsewhere, or another folder at its path, changes
// nothing, and a volume without inode numbers records none.
TEST_F(TrashManagerTest, TheMarksOfAnItemsFolderAreThoseOfTheFolderHeldWhateverStandsAtItsNames) {
    namespace fs = std::filesystem;
    writeText(root + "/src/f.txt", "the user's file");
    const PathAt item = PathAt::withFolderHeld(root + "/src/f.txt");
    ASSERT_EQ(item.error(), 0);
    fs::rename(root + "/src/f.txt", root + "/f.elsewhere");
    fs::rename(root + "/src", root + "/src.old");
    writeText(root + "/src/f.txt", "another file");

    const UniqueFd left(::open((root + "/src.old").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const TrashVolume keepsInodes{std::nullopt, true, false};
    trash_manager_parts::FoldersSeen seen;
    bool unread = true;
    const auto marks = trash_manager_parts::itemFolderMarks(item, keepsInodes, seen, unread);
    EXPECT_FALSE(unread);
    ASSERT_TRUE(marks);
    struct stat st {};
    ASSERT_EQ(::fstat(left.get(), &st), 0);
    EXPECT_EQ(marks->inode, st.st_ino);
    EXPECT_EQ(marks, trash_manager_parts::folderMarks(left.get(), keepsInodes));

    EXPECT_FALSE(trash_manager_parts::itemFolderMarks(item, TrashVolume{}, seen, unread));
    EXPECT_FALSE(unread);
}

// An item reached by its path as a whole (its root named through a link)
// leaves the folder held for it, which its record names, even where
// another folder takes that folder's place just before the rename.
TEST_F(TrashManagerTest, AnItemReachedByItsWholePathLeavesTheFolderHeldForIt) {
    namespace fs = std::filesystem;
    writeText(root + "/src/f.txt", "the user's file");
    fs::create_directory_symlink(root, scratch.path("root-link"));
    TrashManager manager(settings.store, trash());
    const auto swap = [&](const FileURL&, const PathAt&) -> std::optional<std::string> {
        fs::rename(root + "/src", root + "/src.old");
        writeText(root + "/src/f.txt", "another file");
        return std::nullopt;
    };

    const TrashMoveWork work =
        manager.performMove({FileURL(root + "/src/f.txt")}, {FileURL(scratch.path("root-link"))}, swap);

    ASSERT_EQ(work.result.moved.size(), 1u);
    EXPECT_EQ(readText(root + "/src/f.txt"), "another file");
    EXPECT_FALSE(pathExists(root + "/src.old/f.txt"));
    ASSERT_EQ(work.records.size(), 1u);
    const UniqueFd left(::open((root + "/src.old").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(work.records[0].folder, trash_manager_parts::folderMarks(left.get(), TrashVolume{std::nullopt, true}));
    EXPECT_EQ(readText(work.records[0].trashURL->path()), "the user's file");
}

TEST_F(TrashManagerTest, FullUndoRestoresIdenticalFilesAndForgetsTheRun) {
    const auto run = prepareFiveFiles(root, scratch.path("elsewhere"));
    const auto before = readText(root + "/b, \"c\".txt");
    TrashManager manager(settings.store, trash());
    manager.moveToTrash(run.urls, roots());
    const Uuid runID = manager.lastAction()->id;
    QSignalSpy changed(&manager, &TrashManager::lastActionChanged);

    const auto result = manager.undoLastTrashRun(roots());

    ASSERT_TRUE(result);
    EXPECT_EQ(result->runID, runID);
    EXPECT_EQ(result->restored, (std::vector<FileURL>{run.urls[0], run.urls[2], run.urls[4]}));
    EXPECT_TRUE(result->conflicts.empty() && result->missingFromTrash.empty() && result->failed.empty());
    EXPECT_EQ(readText(root + "/a.txt"), "alpha");
    EXPECT_EQ(readText(root + "/b, \"c\".txt"), before);
    EXPECT_EQ(readText(root + "/sub/d.bin"), "delta");
    EXPECT_FALSE(pathExists(trashFolder + "/info/a.txt.trashinfo"));
    EXPECT_FALSE(manager.lastAction());
    EXPECT_FALSE(settings.storedAction());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(manager.undoLastTrashRun(roots()));
}

// The original folders an undo holds for the items that share them never
// cost an item its undo, however few descriptors the process may open.
TEST_F(TrashManagerTest, AnUndoUnderALowDescriptorLimitRestoresEveryItem) {
    std::vector<FileURL> urls;
    for (int i = 0; i < 300; ++i) {
        const std::string path = root + "/d" + std::to_string(i) + "/f.txt";
        writeText(path, "file " + std::to_string(i));
        urls.emplace_back(path);
    }
    TrashManager manager(settings.store, trash());
    ASSERT_EQ(manager.moveToTrash(urls, roots()).moved.size(), urls.size());

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const auto open = static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                        std::filesystem::directory_iterator()));
    struct rlimit low = before;
    low.rlim_cur = std::min(before.rlim_max, open + 40);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto result = manager.undoLastTrashRun(roots());
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);

    ASSERT_TRUE(result);
    EXPECT_EQ(result->restored.size(), urls.size());
    EXPECT_TRUE(result->failed.empty()) << result->failed.front().second;
    for (int i = 0; i < 300; ++i) EXPECT_EQ(readText(urls[i].path()), "file " + std::to_string(i));
}

TEST_F(TrashManagerTest, OccupiedOriginalIsAConflictUntilItIsFree) {
    writeText(root + "/a.txt", "alpha");
    writeText(root + "/b.txt", "bravo");
    TrashManager manager(settings.store, trash());
    manager.moveToTrash({url("a.txt"), url("b.txt"), FileURL(scratch.path("out.txt"))}, roots());
    const LastTrashAction original = *manager.lastAction();
    writeText(root + "/b.txt", "newcomer");

    const auto first = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->restored, std::vector<FileURL>{url("a.txt")});
    EXPECT_EQ(first->conflicts, std::vector<FileURL>{url("b.txt")});
    EXPECT_EQ(readText(root + "/b.txt"), "newcomer");
    ASSERT_TRUE(manager.lastAction());
    // Its figures count only what it still holds.
    LastTrashAction narrowed = original;
    narrowed.movedToTrash = {original.movedToTrash[1]};
    narrowed.attemptedCount -= 1;
    *narrowed.movedBytes -= *TrashManager::byteSize(url("a.txt"));
    EXPECT_EQ(*manager.lastAction(), narrowed);
    EXPECT_EQ(decodeLastTrashAction(*settings.storedAction()), narrowed);

    // A restart reads the narrowed run back.
    TrashManager restarted(settings.store, trash());
    EXPECT_EQ(restarted.lastAction(), narrowed);
    ::unlink((root + "/b.txt").c_str());
    const auto second = restarted.undoLastTrashRun(roots());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->restored, std::vector<FileURL>{url("b.txt")});
    EXPECT_EQ(readText(root + "/b.txt"), "bravo");
    EXPECT_FALSE(settings.storedAction());
}

TEST_F(TrashManagerTest, EmptiedTrashMarksEverythingMissing) {
    writeText(root + "/a.txt", "alpha");
    writeText(root + "/b.txt", "bravo");
    TrashManager manager(settings.store, trash());
    manager.moveToTrash({url("a.txt"), url("b.txt")}, roots());
    // Emptying the Trash removes what is in it; its folders stay (a Trash
    // folder that is gone altogether is a volume not mounted: see below).
    for (const char* sub : {"/files", "/info"})
        for (const auto& entry : std::filesystem::directory_iterator(trashFolder + sub))
            std::filesystem::remove_all(entry.path());

    const auto result = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->missingFromTrash, (std::vector<FileURL>{url("a.txt"), url("b.txt")}));
    EXPECT_TRUE(result->restored.empty());
    EXPECT_FALSE(manager.lastAction());
    EXPECT_FALSE(settings.storedAction());
}

// A Trash folder that is gone: on a volume that is mounted (the home Trash
// always) its items are no longer in the Trash and the run goes; on a volume
// that is not mounted the run is kept whole for a later undo, each item
// failed with the reason.
TEST_F(TrashManagerTest, GoneTrashFolderIsMissingUnlessItsVolumeIsNotMounted) {
    const std::string volumeTrash = root + "/.Trash-" + std::to_string(::getuid());
    struct Case {
        const char* name;
        bool homeTrash;  // else the root is a volume of its own, with its own Trash
        bool mounted;
    };
    for (const Case& c : {Case{"home Trash deleted", true, true}, Case{"volume's Trash deleted", false, true},
                          Case{"volume not mounted", false, false}}) {
        SCOPED_TRACE(c.name);
        writeText(root + "/a.txt", "alpha");
        FreedesktopTrash::TopDirectoryLookup lookup;
        if (!c.homeTrash)
            lookup = [this](const std::string& path) { return path.rfind(root, 0) == 0 ? root : scratch.path(""); };
        const bool mounted = c.mounted;
        TrashManager manager(settings.store,
                             FreedesktopTrash(trashFolder, lookup, [mounted](const std::string&) { return mounted; }));
        manager.moveToTrash({url("a.txt")}, roots());
        const std::string used = c.homeTrash ? trashFolder : volumeTrash;
        ASSERT_TRUE(pathExists(used + "/files/a.txt"));
        std::filesystem::rename(used, used + "-away");

        const auto result = manager.undoLastTrashRun(roots());
        ASSERT_TRUE(result);
        if (c.mounted) {
            EXPECT_EQ(result->missingFromTrash, std::vector<FileURL>{url("a.txt")});
            EXPECT_TRUE(result->failed.empty());
            EXPECT_FALSE(manager.lastAction());
            EXPECT_FALSE(settings.storedAction());
        } else {
            EXPECT_TRUE(result->missingFromTrash.empty());
            ASSERT_EQ(result->failed.size(), 1u);
            EXPECT_EQ(result->failed[0].second, "The volume holding this item is not connected.");
            ASSERT_TRUE(manager.lastAction());
            EXPECT_EQ(manager.lastAction()->movedToTrash.size(), 1u);
            EXPECT_TRUE(settings.storedAction());
            // Mounted again: the item comes back.
            std::filesystem::rename(used + "-away", used);
            EXPECT_EQ(manager.undoLastTrashRun(roots())->restored, std::vector<FileURL>{url("a.txt")});
            EXPECT_FALSE(manager.lastAction());
        }
        std::filesystem::remove_all(used + "-away");
        std::filesystem::remove_all(used);
        std::filesystem::remove(root + "/a.txt");
    }
}

// An item whose ".trashinfo" was removed, or cannot be read, is still in the
// Trash: the record says where it goes back to. Only an item that is gone
// from "files/" is missing.
TEST_F(TrashManagerTest, ItemWithoutItsTrashInfoIsRestoredFromTheRecord) {
    writeText(root + "/kept.txt", "kept");
    writeText(root + "/unreadable.txt", "unreadable");
    writeText(root + "/gone.txt", "gone");
    TrashManager manager(settings.store, trash());
    manager.moveToTrash({url("kept.txt"), url("unreadable.txt"), url("gone.txt")}, roots());
    std::filesystem::remove(trashFolder + "/info/kept.txt.trashinfo");
    const std::string unreadable = trashFolder + "/info/unreadable.txt.trashinfo";
    std::filesystem::remove(unreadable);
    std::filesystem::create_directory(unreadable);  // a folder in its place: read fails with EISDIR
    std::filesystem::remove(trashFolder + "/files/gone.txt");

    const auto result = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->restored, (std::vector<FileURL>{url("kept.txt"), url("unreadable.txt")}));
    EXPECT_EQ(result->missingFromTrash, std::vector<FileURL>{url("gone.txt")});
    EXPECT_EQ(readText(root + "/kept.txt"), "kept");
    EXPECT_EQ(readText(root + "/unreadable.txt"), "unreadable");
    EXPECT_FALSE(manager.lastAction());
}

// Holds a move before the file numbered `at` (0-based) is checked, until
// the test lets it go.
class MoveGate {
public:
    explicit MoveGate(std::size_t at) : at_(at) {}
    TrashManager::MovePrecheck precheck() {
        return [this](const FileURL&, const PathAt&) -> std::optional<std::string> {
            if (calls_++ != at_) return std::nullopt;
            reached_.set_value();
            released_.get_future().wait();
            return refusal_;
        };
    }
    void waitUntilReached() { reached_.get_future().wait(); }
    // Lets the held file go, refused with `refusal` when one is given.
    void release(std::optional<std::string> refusal = std::nullopt) {
        refusal_ = std::move(refusal);
        released_.set_value();
    }

private:
    std::size_t at_;
    std::size_t calls_ = 0;  // the worker's
    std::promise<void> reached_;
    std::promise<void> released_;
    std::optional<std::string> refusal_;
};

// A move killed half way (held at a gate while the program "restarts" from
// the files on disk): the record on disk holds every file that moved, and a
// new store and manager opened on a copy of those files undo exactly them.
TEST_F(TrashManagerTest, ARestartUndoesEveryFileThatMovedBeforeTheMoveWasKilled) {
    constexpr std::size_t kMoved = 3;
    const std::vector<FileURL> urls = writeFiles(root, 8);
    TrashManager manager(settings.store, trash());
    MoveGate gate(kMoved);
    std::atomic<bool> stop{false};
    TrashMoveWork work;
    std::thread worker([&] { work = manager.performMove(urls, roots(), gate.precheck(), &stop); });
    gate.waitUntilReached();

    // The files as a SIGKILL would leave them.
    const std::string recordFile = settings.folder.path("settings.last-trash-action.json");
    const auto onDisk = readText(recordFile);
    ASSERT_TRUE(onDisk);
    const auto record = decodeLastTrashAction(*onDisk);
    ASSERT_TRUE(record);
    for (std::size_t i = 0; i < kMoved; ++i) {
        EXPECT_FALSE(pathExists(urls[i].path()));
        const auto entry = std::find_if(record->movedToTrash.begin(), record->movedToTrash.end(),
                                        [&](const TrashedFileRecord& r) { return r.originalURL == urls[i]; });
        ASSERT_NE(entry, record->movedToTrash.end()) << urls[i].path();
        ASSERT_TRUE(entry->trashURL);
        EXPECT_TRUE(pathExists(entry->trashURL->path()));
    }
    ScratchFolder restart;
    std::filesystem::copy_file(settings.folder.path("settings.json"), restart.path("settings.json"));
    std::filesystem::copy_file(recordFile, restart.path("settings.last-trash-action.json"));
    {
        SettingsStore store(QString::fromStdString(restart.path("settings.json")));
        TrashManager restarted(store, trash());
        ASSERT_TRUE(restarted.lastAction());
        const auto result = restarted.undoLastTrashRun(roots());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->restored, std::vector<FileURL>(urls.begin(), urls.begin() + kMoved));
        EXPECT_TRUE(result->failed.empty());
        EXPECT_TRUE(result->conflicts.empty());
        for (const auto& url : urls) EXPECT_TRUE(pathExists(url.path())) << url.path();
        // The files that never moved are not missing: they never left. The
        // names taken for them are no Trash entries left behind with no item.
        EXPECT_TRUE(result->missingFromTrash.empty());
        EXPECT_TRUE(std::filesystem::is_empty(trashFolder + "/info"));
    }

    // The quit after that: the held file is refused, nothing after it moves.
    stop = true;
    gate.release("held");
    worker.join();
    EXPECT_EQ(work.result.moved, std::vector<FileURL>(urls.begin(), urls.begin() + kMoved));
    EXPECT_EQ(work.attemptedCount, static_cast<std::int64_t>(kMoved + 1));
    EXPECT_TRUE(work.recordStored);
    for (std::size_t i = kMoved; i < urls.size(); ++i) EXPECT_TRUE(pathExists(urls[i].path()));
    // What moved was put back by the restart; no name is left taken for a
    // file that never moved.
    EXPECT_TRUE(std::filesystem::is_empty(trashFolder + "/info"));
    EXPECT_TRUE(std::filesystem::is_empty(trashFolder + "/files"));
}

// A move killed in its second batch: the record on disk counts what had
// moved before that batch, never the whole job; settled after the restart it
// counts what is in the Trash, and gives back the names of the files that
// never moved.
TEST_F(TrashManagerTest, AMoveKilledHalfWayCountsWhatMovedAfterARestart) {
    constexpr std::size_t kFiles = 150, kMoved = 100, kFirstBatch = 64;
    const std::vector<FileURL> urls = writeFiles(root, kFiles);
    const auto bytesOf = [&](std::size_t count) {
        std::int64_t total = 0;
        for (std::size_t i = 0; i < count; ++i) total += *TrashManager::byteSize(urls[i]);
        return total;
    };
    const std::int64_t firstBatchBytes = bytesOf(kFirstBatch), movedBytes = bytesOf(kMoved);
    TrashManager manager(settings.store, trash());
    MoveGate gate(kMoved);
    std::atomic<bool> stop{false};
    TrashMoveWork work;
    std::thread worker([&] { work = manager.performMove(urls, roots(), gate.precheck(), &stop); });
    gate.waitUntilReached();

    ScratchFolder restart;
    for (const char* file : {"settings.json", "settings.last-trash-action.json"})
        std::filesystem::copy_file(settings.folder.path(file), restart.path(file));
    {
        SettingsStore store(QString::fromStdString(restart.path("settings.json")));
        TrashManager restarted(store, trash());
        ASSERT_TRUE(restarted.lastAction());
        const LastTrashAction& read = *restarted.lastAction();
        EXPECT_TRUE(TrashManager::isInterrupted(read));
        EXPECT_EQ(read.attemptedCount - read.failedCount, static_cast<std::int64_t>(kFirstBatch));
        EXPECT_EQ(read.movedBytes, firstBatchBytes);

        restarted.recordSettle(restarted.performSettle(read));
        ASSERT_TRUE(restarted.lastAction());
        const LastTrashAction& settled = *restarted.lastAction();
        EXPECT_FALSE(TrashManager::isInterrupted(settled));
        EXPECT_EQ(settled.attemptedCount - settled.failedCount, static_cast<std::int64_t>(kMoved));
        EXPECT_EQ(settled.movedBytes, movedBytes);
        EXPECT_EQ(settled.movedToTrash.size(), kMoved);
        EXPECT_EQ(decodeLastTrashAction(*readText(restart.path("settings.last-trash-action.json"))), settled);
        std::size_t infos = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(trashFolder + "/info")) ++infos;
        EXPECT_EQ(infos, kMoved);
    }
    stop = true;
    gate.release("held");
    worker.join();
}

// The record cannot be written (its folder cannot be made): before the
// first file moves, nothing moves; between two batches, the files of the
// next batch stay; after the last write, the moved files are reported as
// perhaps not undoable. The run is never taken as stored.
TEST_F(TrashManagerTest, AMoveWhoseRecordCannotBeWrittenIsNeverTakenAsStored) {
    struct Case {
        const char* name;
        int files;
        std::optional<std::size_t> breakBeforeFile;  // none: broken before the move starts
        std::size_t moved;                           // the first files, in order
    };
    // The first batch is 64 files: the 65th waits for the second write.
    for (const Case& c : {Case{"broken before the move", 3, std::nullopt, 0},
                          Case{"broken before the second batch", 70, 10, 64},
                          Case{"broken before the last write", 3, 1, 3}}) {
        SCOPED_TRACE(c.name);
        ScratchFolder config;
        const std::string folder = config.path("cfg");
        std::filesystem::create_directories(folder);
        const auto breakStore = [&] {
            std::filesystem::rename(folder, folder + "-away");
            writeText(folder, "a file where the folder was");
        };
        const std::vector<FileURL> urls = writeFiles(root, c.files);
        SettingsStore store(QString::fromStdString(folder + "/settings.json"));
        TrashManager manager(store, trash());
        if (!c.breakBeforeFile) breakStore();
        std::size_t calls = 0;
        const auto precheck = [&](const FileURL&, const PathAt&) -> std::optional<std::string> {
            if (c.breakBeforeFile && calls++ == *c.breakBeforeFile) breakStore();
            return std::nullopt;
        };

        const TrashMoveWork work = manager.performMove(urls, roots(), precheck);
        manager.recordMove(work);

        EXPECT_FALSE(work.recordStored);
        EXPECT_FALSE(manager.lastActionStored());
        EXPECT_EQ(work.result.moved, std::vector<FileURL>(urls.begin(), urls.begin() + c.moved));
        ASSERT_EQ(work.result.failed.size(), urls.size() - c.moved);
        for (const auto& [url, reason] : work.result.failed) {
            EXPECT_EQ(reason, "Not moved: the record needed to undo the move could not be saved.");
            EXPECT_TRUE(pathExists(url.path()));
        }
        if (c.moved == 0) {
            EXPECT_FALSE(work.result.recordFailure);
            EXPECT_FALSE(manager.lastAction());
        } else {
            EXPECT_EQ(work.result.recordFailure,
                      "The record of this move could not be saved: the files moved so far may not be undoable.");
            ASSERT_TRUE(manager.lastAction());
            EXPECT_EQ(manager.lastAction()->movedToTrash.size(), c.moved);
        }
        // No Trash name is left taken by a file that did not move.
        std::size_t infos = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(trashFolder + "/info")) ++infos;
        EXPECT_EQ(infos, c.moved);
        std::filesystem::remove_all(trashFolder);
        std::filesystem::remove_all(root);
    }
}

// One batch over two volumes ("vol" stands for another mount): each "info"
// folder is synced once, after every ".trashinfo" of the batch and before the
// record is written or any file moves. A folder that cannot be synced fails
// the files whose names it holds, as a name that cannot be taken does.
TEST(TrashManagerBatch, EachInfoFolderIsSyncedOnceBeforeTheRecordAndTheMoves) {
    const std::string uid = std::to_string(::getuid());
    for (const bool volumeFails : {false, true}) {
        SCOPED_TRACE(volumeFails ? "the other volume's info folder cannot be synced" : "both info folders synced");
        ScratchFolder scratch;
        ScratchSettings settings;
        const std::string root = scratch.path("root"), vol = scratch.path("vol");
        const std::string homeInfo = scratch.path("share/Trash/info"), volInfo = vol + "/.Trash-" + uid + "/info";
        const std::string recordFile = settings.folder.path("settings.last-trash-action.json");
        std::vector<FileURL> urls;
        for (const std::string& path : {root + "/a.txt", vol + "/b.txt", root + "/c.txt", vol + "/d.txt"}) {
            writeText(path, path);
            urls.emplace_back(path);
        }
        FreedesktopTrash trash(scratch.path("share/Trash"), [&](const std::string& path) {
            return path.rfind(vol + "/", 0) == 0 ? vol : FreedesktopTrash::mountTopDirectory(path);
        });
        using Sync = std::tuple<std::string, bool, bool>;  // path, record on disk, a file moved
        std::vector<Sync> synced;
        trash.setSyncObserver([&](const std::string& path) {
            const bool anyMoved =
                std::any_of(urls.begin(), urls.end(), [](const FileURL& url) { return !pathExists(url.path()); });
            synced.emplace_back(path, pathExists(recordFile), anyMoved);
            // The other volume's folder gives way to a file once its last name is taken.
            if (volumeFails && path == volInfo + "/d.txt.trashinfo") {
                std::filesystem::rename(volInfo, volInfo + "-away");
                writeText(volInfo, "a file where the folder was");
            }
        });
        TrashManager manager(settings.store, std::move(trash));

        const TrashResult result = manager.moveToTrash(urls, {FileURL(root), FileURL(vol)});

        std::vector<Sync> expected{{homeInfo + "/a.txt.trashinfo", false, false},
                                   {volInfo + "/b.txt.trashinfo", false, false},
                                   {homeInfo + "/c.txt.trashinfo", false, false},
                                   {volInfo + "/d.txt.trashinfo", false, false},
                                   {homeInfo, false, false}};
        if (!volumeFails) expected.emplace_back(volInfo, false, false);
        EXPECT_EQ(synced, expected);
        const std::vector<FileURL> moved = volumeFails ? std::vector<FileURL>{urls[0], urls[2]} : urls;
        EXPECT_EQ(result.moved, moved);
        ASSERT_TRUE(manager.lastAction());
        EXPECT_TRUE(manager.lastActionStored());
        EXPECT_EQ(manager.lastAction()->movedToTrash.size(), moved.size());
        if (!volumeFails) {
            EXPECT_TRUE(result.failed.empty());
            continue;
        }
        const std::string reason = "Could not move to the Trash: Not a directory";
        EXPECT_EQ(result.failed, (std::vector<std::pair<FileURL, std::string>>{{urls[1], reason}, {urls[3], reason}}));
        EXPECT_TRUE(pathExists(urls[1].path()));
        EXPECT_TRUE(pathExists(urls[3].path()));
        EXPECT_TRUE(std::filesystem::is_empty(vol + "/.Trash-" + uid + "/files"));
    }
}

// Stands in for the Trash's stat calls: fails those of one path with an
// error while set, and can hold the caller at another path until let go.
class TrashStat {
public:
    FreedesktopTrash::StatCall call() {
        return [this](const std::string& path, struct stat& st, bool follow) {
            if (path == holdAt_) {
                holdAt_.clear();
                reached_.set_value();
                released_.get_future().wait();
            }
            if (path == failAt_) {
                errno = error_;
                return -1;
            }
            return statPath(path, st, follow);
        };
    }
    void fail(std::string path, int error) {
        failAt_ = std::move(path);
        error_ = error;
    }
    void holdAt(std::string path) { holdAt_ = std::move(path); }
    void waitUntilReached() { reached_.get_future().wait(); }
    void release() { released_.set_value(); }

private:
    std::string failAt_, holdAt_;  // set before the caller runs
    int error_ = 0;
    std::promise<void> reached_;
    std::promise<void> released_;
};

// A manager whose home Trash `trashFolder` looks at folders and items
// through `stat`.
std::unique_ptr<TrashManager> managerThrough(TrashStat& stat, SettingsStore& store, const std::string& trashFolder) {
    FreedesktopTrash trash(trashFolder);
    trash.setStatCall(stat.call());
    return std::make_unique<TrashManager>(store, std::move(trash));
}

// A Trash that cannot be looked at for a moment (an error other than "not
// found", of its folder or of the item, in the home Trash or another
// volume's) keeps the run whole: each item fails with the reason and a later
// undo puts it back.
TEST_F(TrashManagerTest, AnUnreachableTrashKeepsTheRun) {
    const std::string volumeTrash = root + "/.Trash-" + std::to_string(::getuid());
    struct Case {
        bool homeTrash;  // else the root is a volume of its own, with its own Trash
        bool folder;     // the Trash folder fails, else the item
        int error;
        const char* reason;
    };
    for (const Case& c : {Case{true, true, EACCES, "Permission denied"}, Case{true, false, EIO, "Input/output error"},
                          Case{false, true, ESTALE, "Stale file handle"}, Case{false, false, EACCES, "Permission denied"}}) {
        SCOPED_TRACE(std::string(c.homeTrash ? "home" : "volume") + (c.folder ? " folder " : " item ") + c.reason);
        writeText(root + "/a.txt", "alpha");
        writeText(root + "/b.txt", "bravo");
        FreedesktopTrash::TopDirectoryLookup lookup;
        if (!c.homeTrash)
            lookup = [this](const std::string& path) { return path.rfind(root, 0) == 0 ? root : scratch.path(""); };
        FreedesktopTrash volumeAware(trashFolder, lookup, [](const std::string&) { return true; });
        TrashStat stat;
        volumeAware.setStatCall(stat.call());
        TrashManager manager(settings.store, std::move(volumeAware));
        manager.moveToTrash({url("a.txt"), url("b.txt")}, roots());
        const std::string used = c.homeTrash ? trashFolder : volumeTrash;
        ASSERT_TRUE(pathExists(used + "/files/a.txt"));
        stat.fail(c.folder ? used : used + "/files/a.txt", c.error);

        const auto result = manager.undoLastTrashRun(roots());
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->missingFromTrash.empty());
        const std::string reason = std::string("The Trash holding this item could not be reached: ") + c.reason;
        std::vector<std::pair<FileURL, std::string>> failed{{url("a.txt"), reason}};
        if (c.folder) failed.emplace_back(url("b.txt"), reason);
        EXPECT_EQ(result->failed, failed);
        EXPECT_EQ(result->restored, c.folder ? std::vector<FileURL>{} : std::vector<FileURL>{url("b.txt")});
        ASSERT_TRUE(manager.lastAction());
        EXPECT_EQ(manager.lastAction()->movedToTrash.size(), failed.size());
        EXPECT_EQ(decodeLastTrashAction(*settings.storedAction()), manager.lastAction());
        EXPECT_TRUE(pathExists(used + "/files/a.txt"));

        stat.fail({}, 0);
        const auto later = manager.undoLastTrashRun(roots());
        ASSERT_TRUE(later);
        EXPECT_EQ(later->restored.size(), failed.size());
        EXPECT_EQ(readText(root + "/a.txt"), "alpha");
        EXPECT_FALSE(manager.lastAction());
        std::filesystem::remove_all(used);
        std::filesystem::remove_all(root);
    }
}

// The same through the file system: folders that cannot be entered.
TEST_F(TrashManagerTest, ATrashBehindAFolderThatCannotBeEnteredKeepsTheRun) {
    if (::geteuid() == 0) GTEST_SKIP() << "root enters folders of mode 000; the test above covers it through a seam";
    for (const std::string& locked : {scratch.path("share"), trashFolder + "/files"}) {
        SCOPED_TRACE(locked);
        writeText(root + "/a.txt", "alpha");
        TrashManager manager(settings.store, trash());
        manager.moveToTrash({url("a.txt")}, roots());
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

        const auto result = manager.undoLastTrashRun(roots());
        ::chmod(locked.c_str(), 0700);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->failed, (std::vector<std::pair<FileURL, std::string>>{
                                      {url("a.txt"), "The Trash holding this item could not be reached: Permission denied"}}));
        EXPECT_TRUE(result->missingFromTrash.empty());
        ASSERT_TRUE(manager.lastAction());
        EXPECT_EQ(manager.undoLastTrashRun(roots())->restored, std::vector<FileURL>{url("a.txt")});
        EXPECT_EQ(readText(root + "/a.txt"), "alpha");
        std::filesystem::remove_all(trashFolder);
    }
}

// An undo killed half way (held while the program "restarts" from the files
// on disk), one item put back with its ".trashinfo" still in the Trash (a
// kill between the two): the settle at the restart drops the items of the
// held batch that are back and that ".trashinfo", so the record's figures
// count what is in the Trash and the next undo counts as restored only what
// it moves.
TEST_F(TrashManagerTest, AnUndoKilledHalfWayIsSettledAtTheNextStart) {
    constexpr std::size_t kFiles = 150, kHeldAt = 100;  // the first batch is 64 items
    const std::vector<FileURL> urls = writeFiles(root, kFiles);
    TrashStat stat;
    const auto held = managerThrough(stat, settings.store, trashFolder);
    TrashManager& manager = *held;
    ASSERT_EQ(manager.moveToTrash(urls, roots()).moved.size(), kFiles);
    // The items the undo will not have reached when it is killed.
    std::int64_t leftBytes = 0;
    for (std::size_t i = kHeldAt; i < kFiles; ++i)
        leftBytes += *TrashManager::byteSize(*manager.lastAction()->movedToTrash[i].trashURL);
    const std::string leftInfo = trashFolder + "/info/f" + std::to_string(kHeldAt - 1) + ".txt.trashinfo";
    const auto info = readText(leftInfo);
    ASSERT_TRUE(info);
    stat.holdAt(trashFolder + "/files/f" + std::to_string(kHeldAt) + ".txt");
    TrashRestoreWork work;
    std::thread worker([&] { work = manager.performRestore(*manager.lastAction(), roots()); });
    stat.waitUntilReached();
    writeText(leftInfo, *info);

    ScratchFolder restart;
    for (const char* file : {"settings.json", "settings.last-trash-action.json"})
        std::filesystem::copy_file(settings.folder.path(file), restart.path(file));
    {
        SettingsStore store(QString::fromStdString(restart.path("settings.json")));
        TrashManager restarted(store, trash());
        ASSERT_TRUE(restarted.lastAction());
        ASSERT_TRUE(TrashManager::isInterrupted(*restarted.lastAction()));
        restarted.recordSettle(restarted.performSettle(*restarted.lastAction()));
        ASSERT_TRUE(restarted.lastAction());
        const LastTrashAction& left = *restarted.lastAction();
        EXPECT_FALSE(TrashManager::isInterrupted(left));
        EXPECT_EQ(left.movedToTrash.size(), kFiles - kHeldAt);
        // Its figures ("Files moved to Trash") count only what is in the Trash.
        EXPECT_EQ(left.attemptedCount - left.failedCount, static_cast<std::int64_t>(kFiles - kHeldAt));
        EXPECT_EQ(left.movedBytes, leftBytes);
        EXPECT_FALSE(pathExists(leftInfo));
        const auto result = restarted.undoLastTrashRun(roots());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->restored, std::vector<FileURL>(urls.begin() + kHeldAt, urls.end()));
        EXPECT_TRUE(result->missingFromTrash.empty());
        EXPECT_TRUE(result->failed.empty());
        EXPECT_FALSE(restarted.lastAction());
    }
    stat.release();
    worker.join();
    for (const auto& url : urls) EXPECT_TRUE(pathExists(url.path())) << url.path();
    EXPECT_TRUE(std::filesystem::is_empty(trashFolder + "/files"));
    EXPECT_TRUE(std::filesystem::is_empty(trashFolder + "/info"));
}

// An item at the recorded Trash name without a ".trashinfo" is put back only
// when it is of the recorded kind and size; another is left in the Trash.
TEST_F(TrashManagerTest, AForeignItemAtARecordedNameIsLeftWhereItIs) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> replace;
    };
    for (const Case& c : {Case{"a folder", [](const std::string& at) { std::filesystem::create_directory(at); }},
                          Case{"a file of another size", [](const std::string& at) { writeText(at, "longer text"); }}}) {
        SCOPED_TRACE(c.name);
        writeText(root + "/a.txt", "alpha");
        TrashManager manager(settings.store, trash());
        manager.moveToTrash({url("a.txt")}, roots());
        const std::string trashed = trashFolder + "/files/a.txt";
        std::filesystem::remove(trashed);
        std::filesystem::remove(trashFolder + "/info/a.txt.trashinfo");
        c.replace(trashed);

        const auto result = manager.undoLastTrashRun(roots());
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->restored.empty());
        EXPECT_EQ(result->failed,
                  (std::vector<std::pair<FileURL, std::string>>{
                      {url("a.txt"), "Not restored: the item at its name in the Trash is not the one that was moved there."}}));
        EXPECT_FALSE(pathExists(root + "/a.txt"));
        EXPECT_TRUE(pathExists(trashed));
        ASSERT_TRUE(manager.lastAction());
        std::filesystem::remove_all(trashFolder);
        std::filesystem::remove_all(root);
    }
}

TEST_F(TrashManagerTest, ReusedTrashNameIsMissingAndTheStrangerStaysInTheTrash) {
    writeText(root + "/report.pdf", "mine");
    writeText(root + "/other/report.pdf", "someone else's");
    TrashManager manager(settings.store, trash());
    manager.moveToTrash({url("report.pdf")}, roots());
    const LastTrashAction mine = *manager.lastAction();
    std::filesystem::remove_all(trashFolder);
    // Emptied, then another file of that name takes the same Trash name.
    const auto stranger = trash().moveToTrash(root + "/other/report.pdf");
    ASSERT_EQ(stranger.trashedPath, mine.movedToTrash[0].trashURL->path());

    const auto result = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->missingFromTrash, std::vector<FileURL>{url("report.pdf")});
    EXPECT_FALSE(pathExists(root + "/report.pdf"));
    EXPECT_EQ(readText(*stranger.trashedPath), "someone else's");
}

TEST_F(TrashManagerTest, UndoKeepsWhatItCannotReachForLater) {
    writeText(root + "/keep/a.txt", "alpha");
    writeText(root + "/gone/b.txt", "bravo");
    TrashManager manager(settings.store, trash());
    manager.moveToTrash({url("keep/a.txt"), url("gone/b.txt")}, roots());
    std::filesystem::remove_all(root + "/gone");

    const auto unauthorized = manager.undoLastTrashRun({});
    ASSERT_TRUE(unauthorized);
    ASSERT_EQ(unauthorized->failed.size(), 2u);
    EXPECT_EQ(unauthorized->failed[0].second, "Original location is outside currently authorized sources.");
    EXPECT_EQ(manager.lastAction()->movedToTrash.size(), 2u);

    const auto partial = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->restored, std::vector<FileURL>{url("keep/a.txt")});
    ASSERT_EQ(partial->failed.size(), 1u);
    EXPECT_EQ(partial->failed[0], std::make_pair(url("gone/b.txt"), std::string("Original parent folder is missing.")));
    EXPECT_EQ(manager.lastAction()->movedToTrash.size(), 1u);
}

// A folder named with a trailing slash goes back to where it was.
TEST_F(TrashManagerTest, FolderNamedWithATrailingSlashIsRestored) {
    writeText(root + "/dir/f.txt", "x");
    TrashManager manager(settings.store, trash());
    ASSERT_EQ(manager.moveToTrash({url("dir/")}, roots()).moved.size(), 1u);
    ASSERT_FALSE(pathExists(root + "/dir"));

    const auto result = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->restored, std::vector<FileURL>{url("dir/")});
    EXPECT_TRUE(result->failed.empty());
    EXPECT_EQ(readText(root + "/dir/f.txt"), "x");
    EXPECT_FALSE(manager.lastAction());
}

TEST_F(TrashManagerTest, RunThatMovesNothingKeepsTheUndoableRun) {
    writeText(root + "/a.txt", "alpha");
    TrashManager manager(settings.store, trash());
    manager.moveToTrash({url("a.txt")}, roots());
    const auto stored = settings.storedAction();
    const auto action = manager.lastAction();
    QSignalSpy changed(&manager, &TrashManager::lastActionChanged);

    EXPECT_TRUE(manager.moveToTrash({}, roots()).moved.empty());
    const auto outside = manager.moveToTrash({FileURL(scratch.path("x.txt"))}, roots());
    ASSERT_EQ(outside.failed.size(), 1u);
    EXPECT_EQ(outside.failed[0].second, "Not inside authorized scope.");
    EXPECT_EQ(manager.lastAction(), action);
    EXPECT_EQ(settings.storedAction(), stored);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(TrashManagerTest, ScopeFollowsLinksOfFoldersByWholeComponents) {
    writeText(root + "/in/f.txt", "x");
    writeText(scratch.path("root2/f.txt"), "x");
    writeText(scratch.path("outside/secret.txt"), "x");
    std::filesystem::create_directory_symlink(root, scratch.path("rootLink"));
    std::filesystem::create_directory_symlink(root + "/in", scratch.path("inLink"));
    std::filesystem::create_symlink(root + "/in/f.txt", scratch.path("fileLink"));
    std::filesystem::create_symlink(scratch.path("outside/secret.txt"), root + "/linkOut");

    struct Case {
        std::string path;
        std::vector<std::string> roots;
        bool inScope;
    };
    const std::vector<Case> cases{
        {root + "/in/f.txt", {root}, true},
        {root, {root}, true},
        {root + "/in/f.txt", {scratch.path("rootLink")}, true},     // root reached through a link
        {scratch.path("inLink/f.txt"), {root}, true},               // file reached through a linked folder
        {root + "/in/../in/f.txt", {root}, true},
        {scratch.path("root2/f.txt"), {root}, false},               // sibling sharing the name's start
        {root + "/in/f.txt", {}, false},
        {root + "/in/f.txt", {"/"}, true},
        {scratch.path("fileLink"), {root}, false},                  // the link itself lies outside
        {root + "/linkOut", {root}, true},                          // a link inside is moved as a link
        {root + "/not/there.txt", {root}, true},
    };
    for (const auto& c : cases) {
        std::vector<FileURL> rootURLs;
        for (const auto& r : c.roots) rootURLs.emplace_back(r);
        EXPECT_EQ(TrashManager::isWithinAuthorizedRoots(FileURL(c.path), rootURLs), c.inScope) << c.path;
    }
}

// A run's scope, its roots resolved once and the folders above its items'
// folders once per batch, answers for each item what the item's own check
// answers, also in a batch after a folder on the way (not a root) was
// swapped for a link.
TEST_F(TrashManagerTest, AScopeHeldForARunAnswersAsEachItemsOwnResolution) {
    namespace fs = std::filesystem;
    writeText(root + "/in/f.txt", "x");
    writeText(root + "/in/sub/g.txt", "x");
    writeText(root + "/swapped/deeper/h.txt", "x");
    writeText(scratch.path("outside/deeper/h.txt"), "x");
    writeText(scratch.path("outside/secret.txt"), "x");
    fs::create_directory_symlink(root, scratch.path("rootLink"));
    fs::create_directory_symlink(root + "/in", scratch.path("inLink"));
    fs::create_directory_symlink(scratch.path("outside"), root + "/in/out");
    fs::create_directory_symlink("../in", root + "/in/sub/up");
    fs::create_symlink("loop2", root + "/in/loop1");
    fs::create_symlink("loop1", root + "/in/loop2");
    const std::string deep = deepFolder(root + "/in", 21, 200, {{"deep.txt", "deep"}});

    // A path the system would cut at its NUL byte.
    std::vector<std::string> paths{deep + "/deep.txt", deep, "/", "/etc/hostname", root + std::string("/in\0x/f.txt", 11)};
    for (const char* path : {"in/f.txt", "in/sub/g.txt", "in/sub/missing/g.txt", "in/out/secret.txt", "in/out",
                             "in/out/", "in/f.txt/x", "in//sub/g.txt", "in/./f.txt", "in/../in/f.txt", "in/f.txt/",
                             "in/sub/..", "in/sub/.", "..", "in/sub/up/f.txt", "in/sub/up/sub/g.txt",
                             "in/loop1/x", "in/loop1", "swapped/deeper/h.txt", "swapped/deeper", "missing/a/b"})
        paths.push_back(root + "/" + path);
    for (const char* path : {"inLink/f.txt", "inLink/sub/g.txt", "rootLink/in/f.txt", "outside/secret.txt",
                             "outside/deeper/h.txt"})
        paths.push_back(scratch.path(path));
    const std::vector<std::vector<FileURL>> rootSets{{FileURL(root)},
                                                     {FileURL(scratch.path("rootLink"))},
                                                     {FileURL(root + "/in/out"), FileURL(root + "/in/sub/")},
                                                     {FileURL("/")},
                                                     {FileURL("relative"), FileURL(scratch.path("outside"))},
                                                     {}};
    // The item's own check: its parent resolved, and each root.
    const auto ownCheck = [](const FileURL& item, const std::vector<FileURL>& roots) {
        if (item.path().empty() || item.path().front() != '/') return false;
        const std::string path = resolvingSymlinksInParent(item.path());
        for (const FileURL& root : roots) {
            if (root.path().empty() || root.path().front() != '/') continue;
            std::string rootPath = resolvingSymlinksInPath(root.path());
            if (path == rootPath) return true;
            if (rootPath.empty() || rootPath.back() != '/') rootPath.push_back('/');
            if (path.compare(0, rootPath.size(), rootPath) == 0) return true;
        }
        return false;
    };
    for (const auto& roots : rootSets) {
        trash_manager_parts::AuthorizedScope scope(roots);
        for (int batch = 0; batch < 3; ++batch) {
            if (batch == 2) {
                // The folder above "deeper" becomes a link out of the root.
                fs::rename(root + "/swapped", root + "/swapped.aside");
                fs::create_directory_symlink(scratch.path("outside"), root + "/swapped");
            }
            scope.forgetFolders();
            bool inside = false;
            for (const std::string& path : paths) {
                const FileURL item(path);
                const bool expected = ownCheck(item, roots);
                EXPECT_EQ(scope.contains(item), expected) << path << ", batch " << batch;
                EXPECT_EQ(TrashManager::isWithinAuthorizedRoots(item, roots), expected) << path;
                inside = inside || expected;
            }
            EXPECT_EQ(inside, !roots.empty()) << "batch " << batch;
        }
        fs::remove(root + "/swapped");
        fs::rename(root + "/swapped.aside", root + "/swapped");
    }
    // The tree beyond PATH_MAX goes from its deepest folder up, each by its
    // name in the folder above, as it was made.
    std::vector<int> levels{::open((root + "/in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (char level = 0; level < 21; ++level)
        levels.push_back(::openat(levels.back(), std::string(200, 'a' + level).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::unlinkat(levels.back(), "deep.txt", 0);
    for (char level = 20; level >= 0; --level) {
        ::close(levels[level + 1]);
        EXPECT_EQ(::unlinkat(levels[level], std::string(200, 'a' + level).c_str(), AT_REMOVEDIR), 0);
    }
    ::close(levels[0]);
}

// A root or an item without an absolute path (an unset URL) is never taken
// relative to the working folder.
TEST_F(TrashManagerTest, UnsetOrRelativePathsAreOutOfScope) {
    writeText(root + "/f.txt", "x");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
    const bool unsetRoot = TrashManager::isWithinAuthorizedRoots(url("f.txt"), {FileURL()});
    const bool relativeRoot = TrashManager::isWithinAuthorizedRoots(url("f.txt"), {FileURL(".")});
    const bool relativeItem = TrashManager::isWithinAuthorizedRoots(FileURL("f.txt"), roots());
    std::filesystem::current_path(previous);
    EXPECT_FALSE(unsetRoot);
    EXPECT_FALSE(relativeRoot);
    EXPECT_FALSE(relativeItem);
}

TEST_F(TrashManagerTest, FilesBeyondPathMaxGoToTheTrashAndComeBack) {
    // 21 levels of 200-byte names below the root: about 4.2 kB of path.
    const std::string deep = deepFolder(root, 21, 200, {{"deep.txt", "deep"}});
    const FileURL item(deep + "/deep.txt");
    struct stat st {};
    TrashManager manager(settings.store, trash());
    const TrashResult moved = manager.moveToTrash({item}, roots());
    ASSERT_EQ(moved.moved, std::vector<FileURL>{item}) << (moved.failed.empty() ? "" : moved.failed[0].second);
    EXPECT_GT(manager.lastAction()->movedBytes.value_or(0), 0);
    EXPECT_NE(statPath(item.path(), st), 0);

    const auto undone = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->restored, std::vector<FileURL>{item});
    EXPECT_EQ(statPath(item.path(), st), 0);
    std::filesystem::remove_all(root);  // the temporary folder's own removal stops at PATH_MAX
}

// A quit during an undo or a settle (the stop flag set while it is held in
// the middle of the run): it ends after the item it is at, and the stored
// record holds every item it did not reach, for a later undo or the next
// start.
TEST_F(TrashManagerTest, AQuitStopsAnUndoOrASettleAfterTheItemItIsAt) {
    constexpr std::size_t kFiles = 150, kHeldAt = 100;
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "settle");
        const std::vector<FileURL> urls = writeFiles(root, kFiles);
        TrashStat stat;
        const auto held = managerThrough(stat, settings.store, trashFolder);
        TrashManager& manager = *held;
        ASSERT_EQ(manager.moveToTrash(urls, roots()).moved.size(), kFiles);
        LastTrashAction action = *manager.lastAction();
        if (!undo) {
            // As a move killed in its first batch leaves it: every entry pending.
            for (auto& record : action.movedToTrash) record.pending = true;
            action.attemptedCount = 0;
            action.movedBytes = 0;
        }
        stat.holdAt(trashFolder + "/files/f" + std::to_string(kHeldAt) + ".txt");
        std::atomic<bool> stop{false};
        TrashRestoreWork restoreWork;
        TrashSettleWork settleWork;
        std::thread worker([&] {
            if (undo) restoreWork = manager.performRestore(action, roots(), &stop);
            else settleWork = manager.performSettle(action, &stop);
        });
        stat.waitUntilReached();
        stop = true;
        stat.release();
        worker.join();

        const auto stored = decodeLastTrashAction(settings.storedAction().value_or(""));
        ASSERT_TRUE(stored);
        const std::vector<TrashedFileRecord> notReached(action.movedToTrash.begin() + kHeldAt + 1,
                                                        action.movedToTrash.end());
        if (undo) {
            EXPECT_EQ(restoreWork.result.restored, std::vector<FileURL>(urls.begin(), urls.begin() + kHeldAt + 1));
            EXPECT_EQ(stored->movedToTrash, notReached);
            EXPECT_EQ(restoreWork.remaining, notReached);
            for (std::size_t i = kHeldAt + 1; i < kFiles; ++i) EXPECT_FALSE(pathExists(urls[i].path()));
            manager.recordRestore(restoreWork);
            ASSERT_TRUE(manager.lastAction());
            EXPECT_EQ(manager.lastAction()->movedToTrash, notReached);
        } else {
            ASSERT_TRUE(settleWork.settled);
            EXPECT_EQ(*stored, *settleWork.settled);
            EXPECT_EQ(stored->attemptedCount, static_cast<std::int64_t>(kHeldAt + 1));
            const auto pending = std::count_if(stored->movedToTrash.begin(), stored->movedToTrash.end(),
                                               [](const TrashedFileRecord& record) { return record.pending; });
            EXPECT_EQ(pending, static_cast<std::ptrdiff_t>(kFiles - kHeldAt - 1));
            EXPECT_TRUE(std::equal(notReached.begin(), notReached.end(), stored->movedToTrash.begin() + kHeldAt + 1));
        }
        std::filesystem::remove_all(trashFolder);
        std::filesystem::remove_all(root);
        settings.store.remove(SettingsKey::lastTrashAction);
    }
}

// A name counts as holding the moved item only when it holds that very item
// (its device, inode and birth time): a file of the same size put at its
// Trash name is left there, and a new file or folder at its original path
// after the Trash was emptied is no item restored. A record of an older
// version (without the identity) is judged as before, by kind and size.
TEST_F(TrashManagerTest, ANameHoldsTheMovedItemOnlyWhenItIsThatItem) {
    enum class Place { trashName, trashNameWithoutInfo, originalAfterEmptying };
    enum class Outcome { foreign, missing, backAlready };
    struct Case {
        const char* name;
        Place place;
        bool folder;
        bool olderRecord;
        Outcome outcome;
    };
    for (const Case& c : {Case{"same size at the Trash name", Place::trashName, false, false, Outcome::foreign},
                          Case{"same size at the Trash name, no .trashinfo", Place::trashNameWithoutInfo, false, false,
                               Outcome::foreign},
                          Case{"new file at the original path", Place::originalAfterEmptying, false, false,
                               Outcome::missing},
                          Case{"new folder at the original path", Place::originalAfterEmptying, true, false,
                               Outcome::missing},
                          Case{"older record: new file at the original path", Place::originalAfterEmptying, false,
                               true, Outcome::backAlready}}) {
        SCOPED_TRACE(c.name);
        const std::string original = root + "/a", trashed = trashFolder + "/files/a";
        const auto make = [&](const std::string& at) {
            if (c.folder) std::filesystem::create_directories(at);
            else writeText(at, "ALPHA");  // the size of the moved file
        };
        if (c.folder) std::filesystem::create_directories(original);
        else writeText(original, "alpha");
        TrashManager manager(settings.store, trash());
        manager.moveToTrash({FileURL(original)}, roots());
        ASSERT_TRUE(manager.lastAction());
        ASSERT_TRUE(manager.lastAction()->movedToTrash[0].inode);
        if (c.olderRecord) {
            LastTrashAction older = *manager.lastAction();
            for (auto& record : older.movedToTrash) record.device = record.inode = std::nullopt, record.birth.reset();
            settings.storeAction(encodeLastTrashAction(older));
            manager.reloadLastAction();
        }
        if (c.place == Place::originalAfterEmptying) {
            std::filesystem::remove_all(trashed);
            std::filesystem::remove(trashFolder + "/info/a.trashinfo");
            make(original);
        } else {
            std::filesystem::remove_all(trashed);
            make(trashed);
            if (c.place == Place::trashNameWithoutInfo) std::filesystem::remove(trashFolder + "/info/a.trashinfo");
        }

        const auto result = manager.undoLastTrashRun(roots());
        ASSERT_TRUE(result);
        const std::vector<FileURL> item{FileURL(original)};
        EXPECT_TRUE(result->restored.empty());
        EXPECT_EQ(result->missingFromTrash, c.outcome == Outcome::missing ? item : std::vector<FileURL>{});
        if (c.outcome == Outcome::foreign) {
            EXPECT_EQ(result->failed, (std::vector<std::pair<FileURL, std::string>>{
                                          {FileURL(original), "Not restored: the item at its name in the Trash is "
                                                              "not the one that was moved there."}}));
            EXPECT_EQ(readText(trashed), "ALPHA");
            EXPECT_FALSE(pathExists(original));
            EXPECT_TRUE(manager.lastAction());
        } else {
            EXPECT_TRUE(result->failed.empty());
            if (!c.folder) {
                EXPECT_EQ(readText(original), "ALPHA");
            }
            EXPECT_FALSE(manager.lastAction());
        }
        std::filesystem::remove_all(trashFolder);
        std::filesystem::remove_all(root);
    }
}

// A volume mounted again under another device number (a stick in another
// port), its own identity unchanged: its items are judged by their inode and
// birth time, not by kind and size. A same-size file put at one Trash name
// is left there, a new same-size file at another's original place (that
// item removed from the Trash) is no item restored; the third comes back.
TEST_F(TrashManagerTest, AVolumeMountedAgainUnderAnotherNumberIsJudgedByItsItems) {
    const std::string volumeTrash = root + "/.Trash-" + std::to_string(::getuid());
    writeText(root + "/a.txt", "alpha");
    writeText(root + "/b.txt", "bravo");
    writeText(root + "/c.txt", "charlie");
    const auto onRoot = [this](const std::string& path) { return path.rfind(root, 0) == 0 ? root : scratch.path(""); };
    TrashManager manager(settings.store, FreedesktopTrash(trashFolder, onRoot, [](const std::string&) { return true; }));
    ASSERT_EQ(manager.moveToTrash({url("a.txt"), url("b.txt"), url("c.txt")}, roots()).moved.size(), 3u);
    LastTrashAction action = *manager.lastAction();
    ASSERT_EQ(action.trashVolumes.count(volumeTrash), 1u);
    if (!action.movedToTrash[0].inode) GTEST_SKIP() << "the scratch folder's file system does not keep inode numbers";
    for (auto& record : action.movedToTrash) *record.device += 1;  // the number the volume has now
    settings.storeAction(encodeLastTrashAction(action));
    manager.reloadLastAction();
    std::filesystem::remove(volumeTrash + "/files/a.txt");
    writeText(volumeTrash + "/files/a.txt", "ALPHA");  // another program's file, its ".trashinfo" kept
    std::filesystem::remove(volumeTrash + "/files/b.txt");
    std::filesystem::remove(volumeTrash + "/info/b.txt.trashinfo");
    writeText(root + "/b.txt", "BRAVO");

    const auto result = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->restored, std::vector<FileURL>{url("c.txt")});
    EXPECT_EQ(result->missingFromTrash, std::vector<FileURL>{url("b.txt")});
    EXPECT_EQ(result->failed, (std::vector<std::pair<FileURL, std::string>>{
                                  {url("a.txt"), trash_reasons::kForeignTrashItem}}));
    EXPECT_FALSE(pathExists(root + "/a.txt"));
    EXPECT_EQ(readText(volumeTrash + "/files/a.txt"), "ALPHA");
    EXPECT_EQ(readText(root + "/b.txt"), "BRAVO");
    EXPECT_EQ(readText(root + "/c.txt"), "charlie");
    ASSERT_TRUE(manager.lastAction());
    EXPECT_EQ(manager.lastAction()->movedToTrash.size(), 1u);
}

// A volume whose only identity is a device number (FUSE, whose f_fsid is
// 0): another volume mounted at its place later may get that same number,
// and the same volume mounted again another one. Neither decides: an item
// not found there is kept, failed with the reason, and items found at their
// Trash names are put back.
TEST_F(TrashManagerTest, AVolumeKnownOnlyByADeviceNumberLosesNothingItDoesNotFind) {
    const std::string volumeTrash = root + "/.Trash-" + std::to_string(::getuid());
    struct Case {
        const char* name;
        const char* numberAtUndo;
        bool trashThere;  // else another volume, without that Trash, is mounted there
    };
    for (const Case& c : {Case{"another volume with the same number", "device:0:50", false},
                          Case{"the same volume mounted again with another number", "device:0:51", true}}) {
        SCOPED_TRACE(c.name);
        std::string number = "device:0:50";
        const auto onRoot = [this](const std::string& path) {
            return path.rfind(root, 0) == 0 ? root : scratch.path("");
        };
        FreedesktopTrash volumeAware(trashFolder, onRoot, [](const std::string&) { return true; });
        volumeAware.setIdentityCall([&number](const std::string&, int&) { return VolumeIdentity{{number}}; });
        TrashManager manager(settings.store, std::move(volumeAware));
        writeText(root + "/a.txt", "alpha");
        writeText(root + "/b.txt", "bravo");
        ASSERT_EQ(manager.moveToTrash({url("a.txt"), url("b.txt")}, roots()).moved.size(), 2u);
        LastTrashAction action = *manager.lastAction();
        EXPECT_EQ(action.trashVolumes, (std::map<std::string, std::string>{{volumeTrash, "device:0:50"}}));
        // As FUSE records it: no identity of the items.
        for (auto& record : action.movedToTrash) record.device = record.inode = std::nullopt, record.birth.reset();
        settings.storeAction(encodeLastTrashAction(action));
        manager.reloadLastAction();
        number = c.numberAtUndo;
        if (!c.trashThere) std::filesystem::rename(volumeTrash, scratch.path("aside"));

        const auto result = manager.undoLastTrashRun(roots());
        ASSERT_TRUE(result);
        if (c.trashThere) {
            EXPECT_EQ(result->restored, (std::vector<FileURL>{url("a.txt"), url("b.txt")}));
            EXPECT_TRUE(result->failed.empty());
            EXPECT_FALSE(manager.lastAction());
        } else {
            EXPECT_TRUE(result->restored.empty());
            EXPECT_TRUE(result->missingFromTrash.empty());
            EXPECT_EQ(result->failed, (std::vector<std::pair<FileURL, std::string>>{
                                          {url("a.txt"), trash_reasons::kVolumeMayBeAnother},
                                          {url("b.txt"), trash_reasons::kVolumeMayBeAnother}}));
            ASSERT_TRUE(manager.lastAction());
            EXPECT_EQ(manager.lastAction()->movedToTrash, action.movedToTrash);
            // The first volume back: all of it comes back.
            std::filesystem::rename(scratch.path("aside"), volumeTrash);
            number = "device:0:50";
            EXPECT_EQ(manager.undoLastTrashRun(roots())->restored, (std::vector<FileURL>{url("a.txt"), url("b.txt")}));
        }
        EXPECT_EQ(readText(root + "/a.txt"), "alpha");
        std::filesystem::remove_all(root);
    }
}

// An item whose original place cannot be looked at (EACCES or EIO there)
// is failed with the reason and stays in the run, whether it is still in
// the Trash or gone from it (put back by an undo that was killed): neither
// "Missing from Trash" nor put back blindly.
TEST_F(TrashManagerTest, AnOriginalPlaceThatCannotBeCheckedKeepsTheItem) {
    struct Case {
        bool stillInTrash;
        int error;
        const char* reason;
    };
    for (const Case& c : {Case{false, EACCES, "Permission denied"}, Case{true, EIO, "Input/output error"}}) {
        SCOPED_TRACE(c.reason);
        writeText(root + "/a.txt", "alpha");
        TrashStat stat;
        const auto checked = managerThrough(stat, settings.store, trashFolder);
        TrashManager& manager = *checked;
        manager.moveToTrash({url("a.txt")}, roots());
        if (!c.stillInTrash) {
            std::filesystem::rename(trashFolder + "/files/a.txt", root + "/a.txt");
            std::filesystem::remove(trashFolder + "/info/a.txt.trashinfo");
        }
        stat.fail(root + "/a.txt", c.error);

        const auto result = manager.undoLastTrashRun(roots());
        ASSERT_TRUE(result);
        const std::string reason = std::string("The original location of this item could not be checked: ") + c.reason;
        EXPECT_EQ(result->failed, (std::vector<std::pair<FileURL, std::string>>{{url("a.txt"), reason}}));
        EXPECT_TRUE(result->missingFromTrash.empty());
        EXPECT_TRUE(result->restored.empty());
        ASSERT_TRUE(manager.lastAction());
        EXPECT_EQ(decodeLastTrashAction(*settings.storedAction()), manager.lastAction());
        EXPECT_EQ(pathExists(trashFolder + "/files/a.txt"), c.stillInTrash);

        stat.fail({}, 0);
        // Put back by the undo, or found back already (counted nowhere).
        EXPECT_EQ(manager.undoLastTrashRun(roots())->restored,
                  c.stillInTrash ? std::vector<FileURL>{url("a.txt")} : std::vector<FileURL>{});
        EXPECT_FALSE(manager.lastAction());
        std::filesystem::remove_all(trashFolder);
        std::filesystem::remove_all(root);
    }
}

// Mounted for as long as it lives: a new tmpfs at `at`, or `at` itself
// bound again read-only.
class TestMount {
public:
    enum class Kind { tmpfs, readOnly };
    TestMount(std::string at, Kind kind) : at_(std::move(at)) {
        mounted_ = kind == Kind::tmpfs
                       ? ::mount("dorvane-test", at_.c_str(), "tmpfs", 0, "mode=0755") == 0
                       : ::mount(at_.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                             ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~TestMount() { unmount(); }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    bool mounted() const { return mounted_; }
    void unmount() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
        mounted_ = false;
    }

private:
    std::string at_;
    bool mounted_ = false;
};

// Two volumes in turn at one mount point (two sticks with one label): with
// the other one there, the items moved to the first one's Trash are kept,
// failed with the reason, whether or not the other has a Trash of its own
// with an item of that name; with the first one back they are put back.
TEST_F(TrashManagerTest, AnotherVolumeAtTheTrashsMountPointKeepsTheRun) {
    if (const auto refused = mountsRefused()) GTEST_SKIP() << *refused;
    const std::string vol = scratch.path("vol"), uid = std::to_string(::getuid());
    std::filesystem::create_directories(vol);
    for (const bool otherHasTrash : {false, true}) {
        SCOPED_TRACE(otherHasTrash ? "the other volume has its own Trash and item" : "the other volume has no Trash");
        TestMount first(vol, TestMount::Kind::tmpfs);
        ASSERT_TRUE(first.mounted());
        writeText(vol + "/a.txt", "alpha");
        TrashManager manager(settings.store, trash());
        ASSERT_EQ(manager.moveToTrash({FileURL(vol + "/a.txt")}, {FileURL(vol)}).moved.size(), 1u);
        ASSERT_TRUE(pathExists(vol + "/.Trash-" + uid + "/files/a.txt"));

        TestMount other(vol, TestMount::Kind::tmpfs);
        ASSERT_TRUE(other.mounted());
        if (otherHasTrash) {
            writeText(vol + "/a.txt", "other");
            ASSERT_TRUE(trash().moveToTrash(vol + "/a.txt").trashedPath);
        }
        const auto result = manager.undoLastTrashRun({FileURL(vol)});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->failed, (std::vector<std::pair<FileURL, std::string>>{
                                      {FileURL(vol + "/a.txt"), "The volume holding this item is not connected."}}));
        EXPECT_TRUE(result->missingFromTrash.empty());
        EXPECT_TRUE(result->restored.empty());
        EXPECT_FALSE(pathExists(vol + "/a.txt"));
        ASSERT_TRUE(manager.lastAction());
        EXPECT_TRUE(settings.storedAction());

        other.unmount();
        const auto back = manager.undoLastTrashRun({FileURL(vol)});
        ASSERT_TRUE(back);
        EXPECT_EQ(back->restored, std::vector<FileURL>{FileURL(vol + "/a.txt")});
        EXPECT_EQ(readText(vol + "/a.txt"), "alpha");
        EXPECT_FALSE(manager.lastAction());
    }
}

// The same with real FUSE volumes (bindfs): a second volume mounted at the
// first's place gets the first's device number, and keeps the run whole;
// the first mounted again under a new number is undone.
TEST_F(TrashManagerTest, AFuseVolumeSwappedAndMountedAgainLosesNoUndo) {
    if (const auto refused = mountsRefused()) GTEST_SKIP() << *refused;
    if (runProgram({"bindfs", "--version"}) != 0) GTEST_SKIP() << "bindfs is not installed";
    const std::string first = scratch.path("first"), second = scratch.path("second"), vol = scratch.path("vol"),
                      taken = scratch.path("taken");
    for (const auto& folder : {first, second, vol, taken}) std::filesystem::create_directories(folder);
    const auto mountAt = [&](const std::string& source) { return runProgram({"bindfs", source, vol}) == 0; };
    // Whatever fails, no bindfs is left running behind the test.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> unmountAtEnd(
        &vol, [](const std::string* at) { ::umount2(at->c_str(), MNT_DETACH); });
    if (!mountAt(first)) GTEST_SKIP() << "bindfs could not mount here";
    writeText(vol + "/a.txt", "alpha");
    writeText(vol + "/b.txt", "bravo");
    TrashManager manager(settings.store, trash());
    ASSERT_EQ(manager.moveToTrash({FileURL(vol + "/a.txt"), FileURL(vol + "/b.txt")}, {FileURL(vol)}).moved.size(), 2u);
    ASSERT_EQ(manager.lastAction()->trashVolumes.size(), 1u);
    EXPECT_EQ(manager.lastAction()->trashVolumes.begin()->second.rfind("device:", 0), 0u);
    ASSERT_EQ(::umount2(vol.c_str(), 0), 0);

    // It gets the first's number unless a test running beside this one took
    // it meanwhile: either way nothing tells the two apart.
    ASSERT_TRUE(mountAt(second));
    const auto swapped = manager.undoLastTrashRun({FileURL(vol)});
    ASSERT_EQ(::umount2(vol.c_str(), 0), 0);
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(swapped->restored.empty());
    EXPECT_TRUE(swapped->missingFromTrash.empty());
    EXPECT_EQ(swapped->failed, (std::vector<std::pair<FileURL, std::string>>{
                                   {FileURL(vol + "/a.txt"), trash_reasons::kVolumeMayBeAnother},
                                   {FileURL(vol + "/b.txt"), trash_reasons::kVolumeMayBeAnother}}));
    ASSERT_TRUE(manager.lastAction());
    EXPECT_EQ(manager.lastAction()->movedToTrash.size(), 2u);

    // A volume mounted elsewhere takes the number; the first gets another.
    TestMount holder(taken, TestMount::Kind::tmpfs);
    ASSERT_TRUE(mountAt(first));
    const auto back = manager.undoLastTrashRun({FileURL(vol)});
    EXPECT_EQ(readText(vol + "/a.txt"), "alpha");
    ::umount2(vol.c_str(), 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->restored, (std::vector<FileURL>{FileURL(vol + "/a.txt"), FileURL(vol + "/b.txt")}));
    EXPECT_FALSE(manager.lastAction());
    EXPECT_EQ(readText(first + "/b.txt"), "bravo");
}

// Two XFS volumes attached in turn to one loop device, without
// /dev/disk/by-uuid: both get the same device number, and XFS makes its
// f_fsid from it, but the UUID the file system reports tells them apart.
// With the other one there the run is kept, with the first back it is undone.
TEST_F(TrashManagerTest, TwoXfsVolumesInTurnOnOneLoopDeviceAreToldApart) {
    if (const auto refused = mountsRefused()) GTEST_SKIP() << *refused;
    if (runProgram({"mkfs.xfs", "-V"}) != 0) GTEST_SKIP() << "mkfs.xfs is not installed";
    const std::string first = scratch.path("first.img"), second = scratch.path("second.img"), vol = scratch.path("vol");
    std::filesystem::create_directories(vol);
    for (const auto& image : {first, second}) {
        writeText(image, "");
        std::filesystem::resize_file(image, 320 << 20);  // sparse: XFS wants 300 MB at least
        ASSERT_EQ(runProgram({"mkfs.xfs", "-q", "-f", image}), 0);
    }
    LoopVolumes volumes(vol, "xfs");
    if (!volumes.mount(first)) GTEST_SKIP() << "no loop volume could be mounted here: " << volumes.failure();
    writeText(vol + "/a.txt", "alpha");
    TrashManager manager(settings.store, trash());
    ASSERT_EQ(manager.moveToTrash({FileURL(vol + "/a.txt")}, {FileURL(vol)}).moved.size(), 1u);
    ASSERT_EQ(manager.lastAction()->trashVolumes.size(), 1u);
    EXPECT_NE(manager.lastAction()->trashVolumes.begin()->second.rfind("device:", 0), 0u);

    ASSERT_TRUE(volumes.mount(second) || volumes.lost()) << volumes.failure();
    if (volumes.lost()) GTEST_SKIP() << volumes.failure();
    const auto swapped = manager.undoLastTrashRun({FileURL(vol)});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->failed, (std::vector<std::pair<FileURL, std::string>>{
                                   {FileURL(vol + "/a.txt"), trash_reasons::kVolumeNotConnected}}));
    ASSERT_TRUE(manager.lastAction());

    ASSERT_TRUE(volumes.mount(first) || volumes.lost()) << volumes.failure();
    if (volumes.lost()) GTEST_SKIP() << volumes.failure();
    const auto back = manager.undoLastTrashRun({FileURL(vol)});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->restored, std::vector<FileURL>{FileURL(vol + "/a.txt")});
    EXPECT_EQ(readText(vol + "/a.txt"), "alpha");
    EXPECT_FALSE(manager.lastAction());
}

// The Trash's "info" folder cannot be written during an undo (immutable, as
// chattr +i makes it; a read-only mount over it would be another mount,
// which is not used at all): the item comes back and the result says which
// ".trashinfo" was left and why.
TEST_F(TrashManagerTest, AnUndoSaysWhichTrashEntriesItCouldNotRemove) {
    writeText(root + "/a.txt", "alpha");
    TrashManager manager(settings.store, trash());
    manager.moveToTrash({url("a.txt")}, roots());
    // FS_IOC_GETFLAGS, FS_IOC_SETFLAGS and FS_IMMUTABLE_FL of <linux/fs.h>,
    // which clashes with <sys/mount.h>.
    constexpr unsigned long kGetFlags = _IOR('f', 1, long), kSetFlags = _IOW('f', 2, long);
    constexpr int kImmutable = 0x10;
    const UniqueFd info(::open((trashFolder + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    ASSERT_TRUE(info) << std::strerror(errno);
    ASSERT_EQ(::ioctl(info.get(), kGetFlags, &flags), 0) << std::strerror(errno);
    if (flags |= kImmutable; ::ioctl(info.get(), kSetFlags, &flags) != 0)
        GTEST_SKIP() << "the info folder cannot be made immutable here: " << std::strerror(errno);
    const std::unique_ptr<const UniqueFd, void (*)(const UniqueFd*)> writableAtEnd(&info, [](const UniqueFd* folder) {
        int flags = 0;
        ::ioctl(folder->get(), kGetFlags, &flags);
        flags &= ~kImmutable;
        ::ioctl(folder->get(), kSetFlags, &flags);
    });

    const auto result = manager.undoLastTrashRun(roots());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->restored, std::vector<FileURL>{url("a.txt")});
    EXPECT_EQ(readText(root + "/a.txt"), "alpha");
    EXPECT_EQ(result->trashInfoLeft, (std::vector<std::pair<std::string, std::string>>{
                                         {trashFolder + "/info/a.txt.trashinfo", "Operation not permitted"}}));
    EXPECT_FALSE(manager.lastAction());
}

TEST(LastTrashActionCoding, ReadsOptionalFieldsAndRejectsBrokenRecords) {
    const std::string id = "\"id\":\"6F1D3C7E-2B8A-4E5F-9A0B-1C2D3E4F5A6B\",\"date\":\"2026-12-13T14:32:22Z\"";
    struct Case {
        std::string json;
        bool loads;
    };
    const std::vector<Case> cases{
        {"{" + id + ",\"attemptedCount\":2,\"failedCount\":0,\"movedToTrash\":[{\"originalURL\":\"file:///a%20b\"}]}",
         true},
        {"{" + id + ",\"attemptedCount\":2,\"failedCount\":0,\"movedBytes\":null,\"extra\":1,\"movedToTrash\":[]}",
         true},
        {"{" + id + ",\"attemptedCount\":2,\"movedToTrash\":[]}", false},
        {"{" + id + ",\"attemptedCount\":2,\"failedCount\":0,\"movedToTrash\":[{\"trashURL\":\"file:///t\"}]}",
         false},
        {"{" + id + ",\"attemptedCount\":\"2\",\"failedCount\":0,\"movedToTrash\":[]}", false},
        {"{" + id + ",\"attemptedCount\":1,\"failedCount\":0,\"movedToTrash\":[{\"originalURL\":\"file:///a\",\"kind\":\"socket\"}]}",
         false},
        // A generation is 32 bits: any other value is dropped alone (below).
        {"{" + id + ",\"attemptedCount\":1,\"failedCount\":0,\"movedToTrash\":[{\"originalURL\":\"file:///a\",\"generation\":4294967296}]}",
         true},
        {"not json", false},
        // The run's label dates are an aid: when they do not read, the run still does.
        {"{" + id + ",\"attemptedCount\":0,\"failedCount\":0,\"movedToTrash\":[],\"trashInfoDates\":[1,2]}", true},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeLastTrashAction(c.json).has_value(), c.loads) << c.json;
    EXPECT_FALSE(decodeLastTrashAction(cases.back().json)->trashInfoDates);

    const auto first = decodeLastTrashAction(cases[0].json);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->movedToTrash[0].originalURL.path(), "/a b");
    EXPECT_FALSE(first->movedToTrash[0].trashURL);
    EXPECT_FALSE(first->movedBytes);

    LastTrashAction action;
    action.date = Date{800000000};
    action.attemptedCount = 5;
    action.failedCount = 2;
    action.movedToTrash = {{FileURL("/x/\xff name"), FileURL("/t/files/x")},
                           {FileURL("/y"), std::nullopt},
                           {FileURL("/z"), FileURL("/t/files/z"), TrashedItemKind::folder, std::nullopt, true},
                           {FileURL("/w"), FileURL("/t/files/w"), TrashedItemKind::link, 12}};
    action.movedToTrash.push_back(
        {FileURL("/v"), FileURL("/m/.Trash-0/files/v"), TrashedItemKind::file, 3, false, 2049, UINT64_MAX, -5});
    action.movedToTrash.push_back({FileURL("/u"), FileURL("/m/.Trash-0/files/u"), TrashedItemKind::file, 4, false,
                                   2049, 12, std::nullopt, UINT32_MAX});
    action.trashVolumes = {{"/m/.Trash-0", "uuid:0123-ABCD"}, {"/n/\xfe/.Trash/0", "fsid:0000000100000002"}};
    action.trashFolders = {{"/m/.Trash-0", {UINT64_MAX, -5, std::nullopt, FolderMarks{UINT64_MAX - 1, -6}}},
                           {"/n/\xfe/.Trash/0", {12, std::nullopt, UINT32_MAX, FolderMarks{13, std::nullopt, 0}}},
                           {"/o/.Trash-0", {7}}};
    action.movedBytes = 0;
    action.trashInfoDates.emplace("2026-12-13T15:32:20", "2026-12-13T15:32:22");
    EXPECT_EQ(decodeLastTrashAction(encodeLastTrashAction(action)), action);
    // The text is what the JSON writer makes of the run: compact, keys
    // sorted, a text that is not plain ASCII escaped as it escapes it.
    const auto canonical = [](const std::string& text) {
        return dumpCompact(nlohmann::json::parse(text, nullptr, false));
    };
    EXPECT_EQ(canonical(encodeLastTrashAction(action)), encodeLastTrashAction(action));
    action.movedToTrash[1].restoring = true;
    action.movedToTrash[2].folder = FolderMarks{9, -1, 3};
    action.movedToTrash[3].folder = FolderMarks{10};
    action.trashVolumes["/p/.Trash-0"] = "label:\"q\"\\\x01\x7f\xc3\xa9\xff";
    action.trashInfoDates.emplace("2026-12-13T15:32:20\n", "\t");
    EXPECT_EQ(canonical(encodeLastTrashAction(action)), encodeLastTrashAction(action));
    const LastTrashAction none;
    EXPECT_EQ(canonical(encodeLastTrashAction(none)), encodeLastTrashAction(none));

    for (const char* generation : {"4294967296", "-1", "18446744073709551615", "18446744073709551616",
                                   "-9223372036854775809", "1e30", "4294967296.0", "7.5", "\"abc\"", "\"7\"", "true",
                                   "[1]", "{}"}) {
        const auto read = decodeLastTrashAction("{" + id +
                                                ",\"attemptedCount\":1,\"failedCount\":0,\"movedToTrash\":[{"
                                                "\"originalURL\":\"file:///a\",\"size\":3,\"generation\":" +
                                                generation + "}]}");
        ASSERT_TRUE(read) << generation;
        EXPECT_FALSE(read->movedToTrash.at(0).generation) << generation;
        EXPECT_EQ(read->movedToTrash.at(0).size, 3) << generation;
    }

    // A Trash folder's identity is only a way to know it again: an entry
    // that does not read is dropped alone, and the run still loads.
    const auto folders = decodeLastTrashAction(
        "{" + id +
        ",\"attemptedCount\":0,\"failedCount\":0,\"movedToTrash\":[],\"trashFolders\":["
        "{\"trashFolderURL\":\"file:///a/.Trash-0\",\"inode\":5,\"birth\":-3,\"generation\":null},"
        "{\"trashFolderURL\":\"file:///e/.Trash-0\",\"inode\":5,\"files\":{\"inode\":6,\"birth\":-4}},"
        "{\"trashFolderURL\":\"file:///f/.Trash-0\",\"inode\":5,\"files\":{\"birth\":-4}},"
        "{\"trashFolderURL\":\"file:///g/.Trash-0\",\"inode\":5,\"files\":{\"inode\":6,\"generation\":-1}},"
        "{\"trashFolderURL\":\"file:///h/.Trash-0\",\"inode\":5,\"files\":7},"
        "{\"trashFolderURL\":\"file:///b/.Trash-0\",\"inode\":-5},"
        "{\"trashFolderURL\":\"file:///c/.Trash-0\",\"inode\":5,\"generation\":4294967296},"
        "{\"trashFolderURL\":\"file:///d/.Trash-0\",\"inode\":5,\"birth\":9223372036854775808},"
        "{\"trashFolderURL\":\"relative\",\"inode\":5},"
        "{\"inode\":5}, 7, null]}");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->trashFolders,
              (std::map<std::string, TrashFolderIdentity>{
                  {"/a/.Trash-0", {5, -3, std::nullopt}},
                  {"/e/.Trash-0", {5, std::nullopt, std::nullopt, FolderMarks{6, -4}}}}));
    EXPECT_TRUE(decodeLastTrashAction("{" + id +
                                      ",\"attemptedCount\":0,\"failedCount\":0,\"movedToTrash\":[],"
                                      "\"trashFolders\":{\"a\":1}}"));

    // Counts beyond the signed 64-bit range saturate.
    for (const char* bytes : {"9223372036854775808", "18446744073709551615"}) {
        const auto huge = decodeLastTrashAction("{" + id + ",\"attemptedCount\":1,\"failedCount\":0,\"movedBytes\":" +
                                                bytes + ",\"movedToTrash\":[]}");
        ASSERT_TRUE(huge) << bytes;
        EXPECT_EQ(huge->movedBytes, INT64_MAX) << bytes;
    }
}

// Kept aside as ".damaged", where the next move's record cannot replace it.
TEST(LastTrashActionStore, UnreadableStoredRunReadsAsNone) {
    ScratchSettings settings;
    settings.storeAction("{\"id\":1}");
    ::testing::internal::CaptureStderr();
    TrashManager manager(settings.store, FreedesktopTrash("/nonexistent/Trash"));
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(manager.lastAction());
    EXPECT_FALSE(settings.storedAction());
    EXPECT_EQ(readText(settings.folder.path("settings.last-trash-action.json.damaged")), "{\"id\":1}");
}

// Two ext4 volumes made with their UUID cleared, in turn on one loop device:
// nothing they carry tells them apart (a UUID and an f_fsid of zeros, one
// device number). With the other one there the run is kept, each item
// failed with the reason; with the first back it is undone.
TEST_F(TrashManagerTest, TwoExt4VolumesWithClearedUuidsAreNotTakenForOne) {
    if (const auto refused = mountsRefused()) GTEST_SKIP() << *refused;
    if (runProgram({"mkfs.ext4", "-V"}) != 0) GTEST_SKIP() << "mkfs.ext4 is not installed";
    const std::string first = scratch.path("first.img"), second = scratch.path("second.img"), vol = scratch.path("vol");
    std::filesystem::create_directories(vol);
    for (const auto& image : {first, second}) {
        writeText(image, "");
        std::filesystem::resize_file(image, 8 << 20);
        ASSERT_EQ(runProgram({"mkfs.ext4", "-q", "-U", "clear", image}), 0);
    }
    LoopVolumes volumes(vol, "ext4");
    if (!volumes.mount(first)) GTEST_SKIP() << "no loop volume could be mounted here: " << volumes.failure();
    const std::vector<FileURL> moved{FileURL(vol + "/a.txt"), FileURL(vol + "/b.txt"), FileURL(vol + "/c.txt")};
    for (const FileURL& file : moved) writeText(file.path(), file.path());
    TrashManager manager(settings.store, trash());
    ASSERT_EQ(manager.moveToTrash(moved, {FileURL(vol)}).moved.size(), 3u);

    ASSERT_TRUE(volumes.mount(second) || volumes.lost()) << volumes.failure();
    if (volumes.lost()) GTEST_SKIP() << volumes.failure();
    const auto swapped = manager.undoLastTrashRun({FileURL(vol)});
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(swapped->restored.empty());
    EXPECT_TRUE(swapped->missingFromTrash.empty());
    ASSERT_EQ(swapped->failed.size(), 3u);
    for (const auto& [file, reason] : swapped->failed)
        EXPECT_TRUE(reason == trash_reasons::kVolumeNotConnected || reason == trash_reasons::kVolumeMayBeAnother)
            << file.path() << ": " << reason;
    ASSERT_TRUE(manager.lastAction());
    EXPECT_EQ(manager.lastAction()->movedToTrash.size(), 3u);

    ASSERT_TRUE(volumes.mount(first) || volumes.lost()) << volumes.failure();
    if (volumes.lost()) GTEST_SKIP() << volumes.failure();
    const auto back = manager.undoLastTrashRun({FileURL(vol)});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->restored, moved);
    for (const FileURL& file : moved) EXPECT_EQ(readText(file.path()), file.path());
    EXPECT_FALSE(manager.lastAction());
}

// Another volume at the mount point, whose Trash folder (".Trash-$uid", the
// shared ".Trash" or ".Trash/$uid"), "files" or "info" is a link (to a plain
// folder) where a move would not have used it. Its item there has the moved
// file's size and a ".trashinfo" naming its original path, and the record
// (as on a volume that keeps no inode numbers) holds no inode: neither an undo
// nor a settle follows the link. The item and its ".trashinfo" stay, the run
// is kept whole, each undo failing the item with the reason; with the first
// volume back its item comes back.
TEST_F(TrashManagerTest, ATrashFolderReachedThroughALinkIsNotLookedIn) {
    const std::string own = ".Trash-" + std::to_string(::getuid()), shared = ".Trash/" + std::to_string(::getuid());
    const auto topOf = [this](const std::string& path) { return path.rfind(root, 0) == 0 ? root : scratch.path(""); };
    struct Case {
        std::string trash;   // the Trash folder, below the volume's top folder
        std::string linked;  // the part of it that is a link
    };
    for (const Case& c : {Case{own, own}, Case{own, own + "/files"}, Case{own, own + "/info"},
                          Case{shared, ".Trash"}, Case{shared, shared}, Case{shared, shared + "/info"}})
        for (const bool settle : {false, true}) {
            SCOPED_TRACE(c.linked + (settle ? ": settle" : ": undo"));
            const std::string trashDir = root + "/" + c.trash;
            const std::string top = root + "/" + c.trash.substr(0, c.trash.find('/'));  // what each volume has
            if (c.trash == shared) {
                std::filesystem::create_directories(root + "/.Trash");
                ::chmod((root + "/.Trash").c_str(), 01777);
            }
            writeText(root + "/f1", "alpha");
            TrashManager manager(settings.store,
                                 FreedesktopTrash(trashFolder, topOf, [](const std::string&) { return true; }));
            ASSERT_EQ(manager.moveToTrash({url("f1")}, roots()).moved.size(), 1u);
            ASSERT_TRUE(pathExists(trashDir + "/files/f1"));
            const auto info = readText(trashDir + "/info/f1.trashinfo");
            ASSERT_TRUE(info);
            LastTrashAction moved = *manager.lastAction();
            for (auto& record : moved.movedToTrash) record.device = record.inode = std::nullopt, record.birth.reset();
            settings.storeAction(encodeLastTrashAction(moved));
            manager.reloadLastAction();
            // The other volume's Trash, the linked part moved out to where its link leads.
            std::filesystem::rename(top, scratch.path("first"));
            writeText(trashDir + "/files/f1", "other");
            writeText(trashDir + "/info/f1.trashinfo", *info);
            std::filesystem::rename(root + "/" + c.linked, scratch.path("plain"));
            std::filesystem::create_directory_symlink(scratch.path("plain"), root + "/" + c.linked);

            if (settle) {
                LastTrashAction interrupted = moved;
                interrupted.movedToTrash[0].pending = true;
                EXPECT_EQ(manager.performSettle(interrupted).settled, interrupted);
            } else {
                const auto result = manager.undoLastTrashRun(roots());
                ASSERT_TRUE(result);
                EXPECT_EQ(result->failed, (std::vector<std::pair<FileURL, std::string>>{
                                              {url("f1"), trash_reasons::kTrashFolderLinked}}));
                EXPECT_TRUE(result->restored.empty());
                EXPECT_TRUE(result->missingFromTrash.empty());
                EXPECT_EQ(manager.lastAction(), moved);
            }
            EXPECT_FALSE(pathExists(root + "/f1"));
            EXPECT_EQ(readText(trashDir + "/files/f1"), "other");
            EXPECT_EQ(readText(trashDir + "/info/f1.trashinfo"), info);

            std::filesystem::remove_all(top);
            std::filesystem::remove_all(scratch.path("plain"));
            std::filesystem::rename(scratch.path("first"), top);
            const auto back = manager.undoLastTrashRun(roots());
            ASSERT_TRUE(back);
            EXPECT_EQ(back->restored, std::vector<FileURL>{url("f1")});
            EXPECT_EQ(readText(root + "/f1"), "alpha");
            std::filesystem::remove_all(root);
        }
}


// A Trash folder swapped for a link while an undo looks for its items: an
// item judged gone from it is kept, failed with the reason, once the folder
// looked at again after the batch is reached through the link; the
// ".trashinfo" there that names its original path stays.
TEST_F(TrashManagerTest, ATrashFolderSwappedForALinkDuringAnUndoKeepsWhatWasJudgedGone) {
    const std::string own = root + "/.Trash-" + std::to_string(::getuid());
    writeText(root + "/f1", "alpha");
    FreedesktopTrash volumeTrash(
        trashFolder, [this](const std::string& path) { return path.rfind(root, 0) == 0 ? root : scratch.path(""); },
        [](const std::string&) { return true; });
    TrashStat stat;
    volumeTrash.setStatCall(stat.call());
    TrashManager manager(settings.store, std::move(volumeTrash));
    ASSERT_EQ(manager.moveToTrash({url("f1")}, roots()).moved.size(), 1u);
    const auto info = readText(own + "/info/f1.trashinfo");
    ASSERT_TRUE(info);
    std::filesystem::remove(own + "/files/f1");
    // Its original place is looked at once its Trash folder was judged.
    stat.holdAt(root + "/f1");
    TrashRestoreWork work;
    std::thread worker([&] { work = manager.performRestore(*manager.lastAction(), roots()); });
    stat.waitUntilReached();
    std::filesystem::rename(own, scratch.path("first"));
    writeText(scratch.path("plain/info/f1.trashinfo"), *info);
    std::filesystem::create_directories(scratch.path("plain/files"));
    std::filesystem::create_directory_symlink(scratch.path("plain"), own);
    stat.release();
    worker.join();

    EXPECT_EQ(work.result.failed,
              (std::vector<std::pair<FileURL, std::string>>{{url("f1"), trash_reasons::kTrashFolderLinked}}));
    EXPECT_TRUE(work.result.missingFromTrash.empty());
    EXPECT_EQ(work.remaining, manager.lastAction()->movedToTrash);
    EXPECT_EQ(readText(scratch.path("plain/info/f1.trashinfo")), info);
}

}  // namespace
