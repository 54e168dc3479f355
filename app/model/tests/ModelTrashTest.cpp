#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>

#include "KeptCopyCheck.h"
#include "LongPath.h"
#include "SettingsKeys.h"
#include "ModelTestFixture.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

std::vector<std::string> paths(const std::vector<FileURL>& urls) {
    std::vector<std::string> result;
    for (const auto& u : urls) result.push_back(u.path());
    return result;
}

// One source "src"; the keep rule is the shortest path, so in a group of
// "a", "bb" and "ccc" the file "a" stays.
class ModelTrashTest : public ::testing::Test {
protected:
    // Gated: the Trash worker stops at `gate` before each file.
    explicit ModelTrashTest(bool gated = false) : fixture(ModelTestFixture::Options{true, {}, gated ? &gate : nullptr}) {
        source = fixture.addSourceFolder("src");
        AppViewModel& m = fixture.model();
        m.setRules(RulesConfiguration{KeepRule::shortestPath, {}});
    }

    AppViewModel& model() { return fixture.model(); }
    std::string at(const std::string& relative) { return fixture.path("src/" + relative); }
    DuplicateGroup group(const std::string& prefix, const std::string& content) {
        return fixture.writeGroup(source.id, {"src/" + prefix + "a", "src/" + prefix + "bb", "src/" + prefix + "ccc"},
                                  content);
    }
    void move() {
        model().moveMarkedToTrash();
        ASSERT_TRUE(fixture.waitForTrashJob());
    }
    void undo() {
        model().undoLastTrashRun();
        ASSERT_TRUE(fixture.waitForTrashJob());
    }
    void expectAccessBalanced() {
        EXPECT_EQ(fixture.accessManager().activeAccessCount(source.id), 0);
        for (const auto& [path, count] : fixture.bookmarks.openAccess) EXPECT_EQ(count, 0) << path;
    }

    Gate gate;
    ModelTestFixture fixture;
    ScanSource source;
};

TEST_F(ModelTrashTest, MovedAndFailedFilesBothLeaveAndTheGroupIsPruned) {
    fixture.publishGroups({group("one-", "first content"), group("two-", "second content, longer")});
    ASSERT_EQ(paths(model().markedForTrash()),
              (std::vector<std::string>{at("one-bb"), at("one-ccc"), at("two-bb"), at("two-ccc")}));
    // Group one: "ccc" disappears after the scan, so it fails; group two:
    // "ccc" is unmarked by keeping it too.
    std::filesystem::remove(at("one-ccc"));
    const auto& two = model().duplicateGroups()[1];
    model().keepFileToo(two.id(), two.files[2].id);
    ASSERT_EQ(model().markedForTrash().size(), 3u);
    QSignalSpy finished(&model(), &AppViewModel::trashOperationFinished);
    QSignalSpy announced(&model(), &AppViewModel::modelChanged);

    move();

    ASSERT_TRUE(model().lastTrashResult());
    EXPECT_EQ(paths(model().lastTrashResult()->moved), (std::vector<std::string>{at("one-bb"), at("two-bb")}));
    ASSERT_EQ(model().lastTrashResult()->failed.size(), 1u);
    EXPECT_EQ(model().lastTrashResult()->failed[0].second, kFileChangedMessage);
    EXPECT_FALSE(exists(at("one-bb")));
    EXPECT_TRUE(exists(at("one-a")));
    EXPECT_TRUE(exists(fixture.trashFolder() + "/files/one-bb"));

    // Group one lost both marked files and went; group two keeps a and ccc.
    ASSERT_EQ(model().duplicateGroups().size(), 1u);
    EXPECT_EQ(model().duplicateGroups()[0].files.size(), 2u);
    EXPECT_TRUE(model().manualMultiKeepGroupIDs().count(model().duplicateGroups()[0].id()));
    EXPECT_EQ(model().selectedGroupID(), std::nullopt);
    EXPECT_TRUE(model().markedForTrash().empty());
    // Newest first: the move's own entry after the sanitizer's.
    const auto& logs = model().diagnosticLogs();
    ASSERT_GE(logs.size(), 2u);
    EXPECT_EQ(logs[0].message, "Post-trash cleanup pruned resolved groups.");
    EXPECT_EQ(logs[0].category, "trash");
    EXPECT_EQ(logs[0].metadata, (std::map<std::string, std::string>{{"prunedGroups", "1"}, {"remainingGroups", "1"}}));
    EXPECT_EQ(logs[1].message, "Pruned resolved duplicate groups.");
    EXPECT_EQ(logs[1].metadata.at("context"), "post-trash-prune");
    // The file left where it was is named, with the reason.
    ASSERT_GE(logs.size(), 3u);
    EXPECT_EQ(logs[2].message, "File not moved to Trash.");
    EXPECT_EQ(logs[2].level, DiagnosticLogLevel::warning);
    EXPECT_EQ(logs[2].metadata, (std::map<std::string, std::string>{{"path", at("one-ccc")},
                                                                    {"reason", kFileChangedMessage}}));

    ASSERT_TRUE(model().lastTrashAction());
    EXPECT_EQ(model().lastTrashAction()->movedToTrash.size(), 2u);
    EXPECT_EQ(model().lastTrashAction()->failedCount, 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(announced.count(), 1);
    expectAccessBalanced();

    // The flag falls only when its one timer fires.
    EXPECT_TRUE(model().isApplyingTrashResults());
    EXPECT_EQ(fixture.timers.timers.at(0)->lastInterval, std::chrono::milliseconds(550));
    EXPECT_EQ(fixture.timers.fireAll(), 1);
    EXPECT_FALSE(model().isApplyingTrashResults());
}

TEST_F(ModelTrashTest, WhenEveryFileFailsNothingButTheMarksChange) {
    // Files outside every source: out of scope.
    const auto outside = fixture.writeGroup(source.id, {"elsewhere/a", "elsewhere/bb"}, "outside");
    fixture.publishGroups({outside});
    const auto groupsBefore = model().duplicateGroups();
    const auto entriesBefore = model().diagnosticLogs().size();

    move();

    ASSERT_TRUE(model().lastTrashResult());
    EXPECT_TRUE(model().lastTrashResult()->moved.empty());
    EXPECT_EQ(model().lastTrashResult()->failed.at(0).second, "Not inside authorized scope.");
    EXPECT_EQ(model().duplicateGroups(), groupsBefore);
    EXPECT_EQ(model().dryRunSummary().selections.size(), 1u);
    EXPECT_TRUE(model().markedForTrash().empty());
    // Only the refusal is logged.
    ASSERT_EQ(model().diagnosticLogs().size(), entriesBefore + 1);
    EXPECT_EQ(model().diagnosticLogs().front().metadata.at("reason"), "Not inside authorized scope.");
    EXPECT_FALSE(model().lastTrashAction());
    EXPECT_TRUE(exists(fixture.path("elsewhere/bb")));
    expectAccessBalanced();
}

// Past 50 refusals one entry counts the rest: a large refused move does not
// push the whole diagnostic log out.
TEST_F(ModelTrashTest, ManyRefusalsShareOneEntryPastTheLimit) {
    std::vector<std::string> names;
    for (int i = 0; i < 54; ++i) names.push_back("elsewhere/" + std::string(1 + i / 10, 'f') + std::to_string(i));
    fixture.publishGroups({fixture.writeGroup(source.id, names, "outside")});
    ASSERT_EQ(model().markedForTrash().size(), 53u);
    QSignalSpy published(&model(), &AppViewModel::diagnosticLogsChanged);

    move();

    // The entries are published together: the log views rebuild once, not
    // once per refused file.
    EXPECT_EQ(published.count(), 1);
    int perFile = 0;
    std::optional<std::string> rest;
    for (const auto& entry : model().diagnosticLogs()) {
        if (entry.message == "File not moved to Trash.") ++perFile;
        if (entry.message == "More files not moved to Trash.") rest = entry.metadata.at("count");
    }
    EXPECT_EQ(perFile, 50);
    EXPECT_EQ(rest, std::optional<std::string>("3"));
}

TEST_F(ModelTrashTest, ChangedKeptCopiesKeepTheirGroupsFiles) {
    const auto deleted = group("del-", "kept copy deleted");
    const auto edited = group("edit-", "kept copy edited");
    const auto intact = group("ok-", "kept copy intact");
    fixture.publishGroups({deleted, edited, intact});
    std::filesystem::remove(at("del-a"));
    std::ofstream(at("edit-a"), std::ios::app) << " and then some";

    move();

    EXPECT_EQ(paths(model().lastTrashResult()->moved), (std::vector<std::string>{at("ok-bb"), at("ok-ccc")}));
    for (const auto& failed : model().lastTrashResult()->failed) EXPECT_EQ(failed.second, kKeptCopyChangedMessage);
    for (const char* name : {"del-bb", "del-ccc", "edit-bb", "edit-ccc"}) EXPECT_TRUE(exists(at(name))) << name;
}

// Group {d/x (kept), eee/x} with equal size and date. After the scan one
// folder is replaced by a link to the other: the path of the file to move,
// or of its kept copy, then leads to the other file. Neither may go: the
// copy left outside the Trash must be the kept one.
TEST_F(ModelTrashTest, AFolderSwappedForALinkMovesNothing) {
    struct Case {
        const char* replaced;  // folder replaced by a link
        const char* target;
        const char* reason;
    };
    const Case cases[] = {
        {"eee", "d", kFileChangedMessage},     // the file to move now leads to the kept copy
        {"d", "eee", kKeptCopyChangedMessage},  // the kept copy now leads to the file to move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaced);
        for (const char* folder : {"d", "eee"}) std::filesystem::remove_all(at(folder));
        std::vector<FileRecord> records;
        for (const char* name : {"d/x", "eee/x"}) {
            const FileURL url = fixture.writeFile("src/" + std::string(name), "the same bytes");
            const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, url.path().c_str(), times, 0), 0);
            records.push_back(ModelTestFixture::recordOf(url, source.id));
        }
        fixture.publishGroups({ModelTestFixture::groupOf(records, "the same bytes")});
        ASSERT_EQ(paths(model().markedForTrash()), std::vector<std::string>{at("eee/x")});
        std::filesystem::remove_all(at(c.replaced));
        std::filesystem::create_directory_symlink(c.target, at(c.replaced));

        move();

        ASSERT_TRUE(model().lastTrashResult());
        EXPECT_TRUE(model().lastTrashResult()->moved.empty());
        ASSERT_EQ(model().lastTrashResult()->failed.size(), 1u);
        EXPECT_EQ(model().lastTrashResult()->failed[0].second, c.reason);
        EXPECT_TRUE(exists(at(std::string(c.target) + "/x")));
        const std::string trashed = fixture.trashFolder() + "/files";
        EXPECT_TRUE(!exists(trashed) || std::filesystem::is_empty(trashed));
        expectAccessBalanced();
    }
}

// Rewrites a file in place with `content` and gives it its old modification
// time back, as a sync or restore tool may; its change time then moves on
// (rewritten until the clock has moved past `changeTime`).
void rewriteWithDateSetBack(const std::string& path, const std::string& content, std::int64_t changeTime) {
    std::ofstream(path, std::ios::binary | std::ios::in) << content;
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    struct stat st {};
    do {
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    } while (changeTimeOf(st) == changeTime);
}

// Groups {a (kept), bb} of equal size and date. After the scan a file is
// rewritten in place with other bytes of the same size and its date set
// back: only its change time tells. A record without one (made before it
// was kept) is checked as before.
TEST_F(ModelTrashTest, AFileRewrittenInPlaceWithItsDateSetBackIsRefused) {
    struct Case {
        const char* prefix;
        const char* rewritten;   // the file rewritten after the scan, if any
        bool recordsChangeTime;
        const char* reason;      // none: "bb" moves
    };
    const Case cases[] = {
        {"kept-", "a", true, kKeptCopyChangedMessage},
        {"move-", "bb", true, kFileChangedMessage},
        {"old-", "a", false, nullptr},
        {"same-", nullptr, true, nullptr},
    };
    std::vector<DuplicateGroup> groups;
    std::map<std::string, std::int64_t> changeTimes;
    for (const Case& c : cases) {
        std::vector<FileRecord> records;
        for (const char* name : {"a", "bb"}) {
            const FileURL url = fixture.writeFile("src/" + std::string(c.prefix) + name, "original");
            const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, url.path().c_str(), times, 0), 0);
            records.push_back(ModelTestFixture::recordOf(url, source.id));
            ASSERT_TRUE(records.back().changeTime);
            changeTimes[url.path()] = *records.back().changeTime;
            if (!c.recordsChangeTime) records.back().changeTime.reset();
        }
        groups.push_back(ModelTestFixture::groupOf(records, "original"));
    }
    fixture.publishGroups(groups);
    for (const Case& c : cases) {
        if (!c.rewritten) continue;
        const std::string path = at(std::string(c.prefix) + c.rewritten);
        ASSERT_NO_FATAL_FAILURE(rewriteWithDateSetBack(path, "replaced", changeTimes.at(path)));
    }

    move();

    ASSERT_TRUE(model().lastTrashResult());
    std::vector<std::string> moved;
    std::vector<std::pair<std::string, std::string>> failed;
    for (const Case& c : cases) {
        const std::string bb = at(std::string(c.prefix) + "bb");
        if (c.reason) failed.emplace_back(bb, c.reason);
        else moved.push_back(bb);
        EXPECT_EQ(exists(bb), c.reason != nullptr) << c.prefix;
        EXPECT_TRUE(exists(at(std::string(c.prefix) + "a"))) << c.prefix;
    }
    EXPECT_EQ(paths(model().lastTrashResult()->moved), moved);
    std::vector<std::pair<std::string, std::string>> refused;
    for (const auto& [url, reason] : model().lastTrashResult()->failed) refused.emplace_back(url.path(), reason);
    EXPECT_EQ(refused, failed);
    expectAccessBalanced();
}

TEST_F(ModelTrashTest, DeleteAllChecksOnlyTheFileItself) {
    fixture.publishGroups({group("all-", "every copy goes")});
    model().setDeleteAllInGroup(model().duplicateGroups()[0].id(), true);
    std::ofstream(at("all-ccc"), std::ios::app) << "!";

    move();

    EXPECT_EQ(paths(model().lastTrashResult()->moved), (std::vector<std::string>{at("all-a"), at("all-bb")}));
    ASSERT_EQ(model().lastTrashResult()->failed.size(), 1u);
    EXPECT_EQ(model().lastTrashResult()->failed[0].second, kFileChangedMessage);
    EXPECT_TRUE(model().duplicateGroups().empty());
}

// "linked-original" has another name outside the scan; by the rule (shortest
// path) "c" would stay. Trashing the linked file frees nothing, so it is the
// one kept, and only what a move really frees is counted, before and after.
TEST_F(ModelTrashTest, FilesWithOtherHardLinksFreeNothing) {
    const std::string content(5000, 'h');
    for (const bool bothLinked : {false, true}) {
        SCOPED_TRACE(bothLinked ? "both linked" : "one linked");
        const std::string prefix = bothLinked ? "two-" : "one-";
        std::vector<FileRecord> records;
        for (const std::string& name : {prefix + "linked-original", prefix + "c"}) {
            const FileURL url = fixture.writeFile("src/" + name, content);
            if (name.ends_with("linked-original") || bothLinked) {
                std::filesystem::create_directories(fixture.path("outside"));
                std::filesystem::create_hard_link(url.path(), fixture.path("outside/" + name));
            }
            records.push_back(ModelTestFixture::recordOf(url, source.id));
        }
        fixture.publishGroups({ModelTestFixture::groupOf(records, content)});
        const SelectionSummary& summary = model().dryRunSummary();
        ASSERT_EQ(summary.selections.size(), 1u);
        EXPECT_EQ(summary.selections[0].kept().url.path(), at(bothLinked ? prefix + "c" : prefix + "linked-original"));
        EXPECT_EQ(summary.bytesToTrash(), bothLinked ? 0 : 5000);
        EXPECT_EQ(summary.filesFreeingNothing(), bothLinked ? 1 : 0);

        move();

        ASSERT_EQ(model().lastTrashResult()->moved.size(), 1u);
        ASSERT_TRUE(model().lastTrashAction());
        if (bothLinked) EXPECT_EQ(model().lastTrashAction()->movedBytes, std::optional<std::int64_t>(0));
        else EXPECT_GE(model().lastTrashAction()->movedBytes.value_or(0), 5000);
    }
}

TEST_F(ModelTrashTest, UndoWithoutARunDoesNothing) {
    const auto entries = model().diagnosticLogs().size();
    model().undoLastTrashRun();
    EXPECT_FALSE(model().isTrashJobRunning());
    EXPECT_FALSE(model().lastTrashRestoreResult());
    EXPECT_EQ(model().diagnosticLogs().size(), entries);
}

TEST_F(ModelTrashTest, UndoPutsEverythingBack) {
    fixture.publishGroups({group("u-", "undo me")});
    move();
    ASSERT_FALSE(exists(at("u-bb")));

    undo();

    EXPECT_TRUE(exists(at("u-bb")));
    EXPECT_TRUE(exists(at("u-ccc")));
    ASSERT_TRUE(model().lastTrashRestoreResult());
    EXPECT_EQ(model().lastTrashRestoreResult()->restored.size(), 2u);
    EXPECT_FALSE(model().lastTrashAction());
    EXPECT_FALSE(model().lastTrashResult());
    const DiagnosticLogEntry& entry = model().diagnosticLogs().front();
    EXPECT_EQ(entry.message, "Undo last trash run completed.");
    EXPECT_EQ(entry.level, DiagnosticLogLevel::info);
    EXPECT_EQ(entry.metadata.at("restored"), "2");
    EXPECT_EQ(entry.metadata.at("runID").size(), 36u);
    // Restored files come back into the results only with the next scan.
    EXPECT_TRUE(model().duplicateGroups().empty());
    expectAccessBalanced();
}

TEST_F(ModelTrashTest, UndoWithAConflictKeepsTheRestForLater) {
    fixture.publishGroups({group("c-", "conflict")});
    move();
    fixture.writeFile("src/c-bb", "someone made a new file here");

    undo();

    ASSERT_TRUE(model().lastTrashRestoreResult());
    EXPECT_EQ(paths(model().lastTrashRestoreResult()->conflicts), std::vector<std::string>{at("c-bb")});
    EXPECT_TRUE(model().lastTrashResult());
    ASSERT_TRUE(model().lastTrashAction());
    EXPECT_EQ(model().lastTrashAction()->movedToTrash.size(), 1u);
    const DiagnosticLogEntry& entry = model().diagnosticLogs().front();
    EXPECT_EQ(entry.level, DiagnosticLogLevel::warning);
    EXPECT_EQ(entry.metadata.at("conflicts"), "1");
    EXPECT_EQ(entry.metadata.at("restored"), "1");
}

// The home Trash folder itself was deleted (its volume, the home's, is
// mounted): the items are no longer in the Trash, and the run goes. (A Trash
// folder on a volume that is not mounted keeps the run: see the Trash
// manager's tests.)
TEST_F(ModelTrashTest, UndoAfterTheTrashFolderWasDeletedForgetsTheRun) {
    fixture.publishGroups({group("v-", "on a volume")});
    move();
    std::filesystem::remove_all(fixture.trashFolder());

    undo();

    ASSERT_TRUE(model().lastTrashRestoreResult());
    EXPECT_EQ(paths(model().lastTrashRestoreResult()->missingFromTrash),
              (std::vector<std::string>{at("v-bb"), at("v-ccc")}));
    EXPECT_TRUE(model().lastTrashRestoreResult()->failed.empty());
    EXPECT_FALSE(model().lastTrashAction());
    EXPECT_FALSE(model().lastTrashResult());
}

// The settings folder cannot be written: no file moves, each says why, the
// log has the error, and nothing is taken as undoable.
TEST_F(ModelTrashTest, AMoveWhoseRecordCannotBeSavedMovesNothing) {
    fixture.publishGroups({group("r-", "record")});
    model();
    // Nothing left for the store's own writer to make the folder again.
    ASSERT_TRUE(fixture.settings.sync());
    const std::string folder = fixture.path(".config/dorvane-files");
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "a file where the settings folder was";

    move();

    ASSERT_TRUE(model().lastTrashResult());
    EXPECT_TRUE(model().lastTrashResult()->moved.empty());
    ASSERT_EQ(model().lastTrashResult()->failed.size(), 2u);
    for (const auto& [url, reason] : model().lastTrashResult()->failed) {
        EXPECT_EQ(reason, "Not moved: the record needed to undo the move could not be saved.");
        EXPECT_TRUE(exists(url.path()));
    }
    EXPECT_FALSE(model().lastTrashAction());
    EXPECT_FALSE(model().lastTrashActionStored());
    const auto& logs = model().diagnosticLogs();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs[0].message, "Trash record could not be saved.");
    EXPECT_EQ(logs[0].level, DiagnosticLogLevel::error);
    EXPECT_EQ(logs[0].metadata.at("moved"), "0");
    EXPECT_EQ(logs[0].metadata.at("notMoved"), "2");
    std::filesystem::remove(folder);
}

TEST_F(ModelTrashTest, MoveHandsTheMarksOverInTheirOrder) {
    fixture.publishGroups({group("z-", "zzz"), group("m-", "mmm")});
    const std::vector<FileURL> marked = model().markedForTrash();
    move();
    EXPECT_EQ(model().lastTrashResult()->moved, marked);
    std::vector<FileURL> recorded;
    for (const auto& record : model().lastTrashAction()->movedToTrash) recorded.push_back(record.originalURL);
    EXPECT_EQ(recorded, marked);
}

class GatedTrashTest : public ModelTrashTest {
protected:
    GatedTrashTest() : ModelTrashTest(true) {}
};

TEST_F(GatedTrashTest, MovesUndosAndScansAreRefusedDuringAJob) {
    fixture.publishGroups({group("g-", "gated")});
    model().moveMarkedToTrash();
    ASSERT_TRUE(gate.waitUntilReached());
    EXPECT_TRUE(model().isTrashJobRunning());
    EXPECT_TRUE(model().isApplyingTrashResults());

    // A scan start would resolve the sources again first.
    QSignalSpy refreshed(&fixture.accessManager(), &FileAccessManager::statesChanged);
    QSignalSpy results(&model(), &AppViewModel::lastTrashResultChanged);
    QSignalSpy overrides(&model(), &AppViewModel::manualOverrideGroupIDsChanged);
    QSignalSpy marks(&model(), &AppViewModel::markedForTrashChanged);
    const auto& running = model().duplicateGroups()[0];
    const FileURL moving = model().markedForTrash().front();
    model().keepFileToo(running.id(), running.files[1].id);  // a file of the running move
    model().keepOneFilePerSource(running.id());
    model().setDeleteAllInGroup(running.id(), true);
    model().moveMarkedToTrash();
    model().undoLastTrashRun();
    model().startScan();
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(overrides.count(), 0);
    EXPECT_EQ(marks.count(), 0);
    EXPECT_TRUE(model().manualOverrideGroupIDs().empty());
    EXPECT_TRUE(model().isMarkedForTrash(moving));
    // Each refusal is told, with the reason the views show.
    std::vector<std::string> refused;
    for (const auto& entry : model().diagnosticLogs())
        if (entry.message == AppViewModel::kTrashJobBusyReason) refused.insert(refused.begin(), entry.metadata.at("refused"));
    EXPECT_EQ(refused, (std::vector<std::string>{"keep", "keep", "keep", "move", "undo", "scan"}));

    gate.open();
    ASSERT_TRUE(fixture.waitForTrashJob());
    EXPECT_EQ(results.count(), 1);
    EXPECT_EQ(model().lastTrashResult()->moved.size(), 2u);
    expectAccessBalanced();
}

TEST_F(ModelTrashTest, SecondMoveKeepsTheFlagUpUntilItsOwnDelay) {
    fixture.publishGroups({group("f-", "first"), group("s-", "second")});
    const auto second = model().duplicateGroups()[1];
    model().keepAllFilesInSource(second.id(), source.id, true);  // only group one is marked
    move();
    model().clearManualOverrides();  // group two is marked again
    ASSERT_FALSE(model().markedForTrash().empty());
    model().moveMarkedToTrash();
    // The first move's lowering was cancelled by the second start.
    EXPECT_FALSE(fixture.timers.anyActive());
    EXPECT_TRUE(model().isApplyingTrashResults());
    ASSERT_TRUE(fixture.waitForTrashJob());
    EXPECT_TRUE(model().isApplyingTrashResults());
    fixture.timers.fireAll();
    EXPECT_FALSE(model().isApplyingTrashResults());
}

}  // namespace

namespace {

// A run left by a move that was stopped without its quit path (a SIGKILL, a
// crash, a lost display): its record counts what had moved before its last
// batch, whose entries are pending. The model settles it as it starts, so
// that the figures count what is in the Trash: the pending file that moved
// counts with its size, the one that never moved is dropped.
TEST(ModelTrashStart, AnInterruptedRunIsSettledToWhatIsInTheTrash) {
    ModelTestFixture fixture(ModelTestFixture::Options{true, {}, nullptr});
    const FreedesktopTrash trash(fixture.trashFolder());
    std::vector<TrashedFileRecord> records;
    std::int64_t movedBytes = 0;
    for (const char* name : {"moved", "moved-unconfirmed", "never-moved"}) {
        const std::string original = fixture.path(std::string("src/") + name);
        std::filesystem::create_directories(fixture.path("src"));
        std::ofstream(original) << "content of " << name;
        struct stat st {};
        ASSERT_EQ(::lstat(original.c_str(), &st), 0);
        const auto reserved = trash.reserve(original);
        ASSERT_TRUE(reserved.reservation);
        const bool pending = records.size() > 0;
        records.push_back({FileURL(original), FileURL(reserved.reservation->trashedPath), TrashedItemKind::file,
                           std::int64_t(st.st_size), pending});
        if (records.size() == 3) continue;  // its name was taken; the kill came before it moved
        ASSERT_TRUE(trash.moveReserved(*reserved.reservation, PathAt(original)).trashedPath);
        movedBytes += std::int64_t(st.st_blocks) * 512;
    }
    LastTrashAction interrupted;
    interrupted.date = Date{800000000};
    interrupted.attemptedCount = 1;
    interrupted.movedBytes = movedBytes - *TrashManager::byteSize(records[1].trashURL.value());
    interrupted.movedToTrash = records;
    const std::string encoded = encodeLastTrashAction(interrupted);
    fixture.settings.setData(SettingsKey::lastTrashAction, QByteArray::fromStdString(encoded));

    AppViewModel& model = fixture.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isTrashJobRunning(); }, 5000));

    ASSERT_TRUE(model.lastTrashAction());
    const LastTrashAction& settled = *model.lastTrashAction();
    EXPECT_FALSE(TrashManager::isInterrupted(settled));
    EXPECT_EQ(settled.attemptedCount - settled.failedCount, 2);
    EXPECT_EQ(settled.movedBytes, movedBytes);
    ASSERT_EQ(settled.movedToTrash.size(), 2u);
    EXPECT_TRUE(model.lastTrashActionStored());
    EXPECT_FALSE(exists(fixture.trashFolder() + "/info/never-moved.trashinfo"));
    EXPECT_TRUE(exists(fixture.path("src/never-moved")));
}

// The model goes away while its job moves files: the job stops between two
// files, every file that moved is in the stored run, so it can be put back,
// and no access stays open.
TEST_F(GatedTrashTest, ModelDestroyedDuringAJobKeepsTheRunUndoable) {
    fixture.publishGroups({group("t-", "teardown")});
    const std::vector<std::string> marked = paths(model().markedForTrash());
    model().moveMarkedToTrash();
    ASSERT_TRUE(gate.waitUntilReached());
    TrashManager& manager = fixture.trashManager();
    FileAccessManager& access = fixture.accessManager();
    // No event loop runs: the job's main-thread step never gets its turn.
    gate.open();
    fixture.destroyModel();
    std::vector<std::string> moved;
    for (const auto& path : marked)
        if (!exists(path)) moved.push_back(path);
    if (moved.empty()) {
        EXPECT_FALSE(manager.lastAction());
    } else {
        ASSERT_TRUE(manager.lastAction());
        std::vector<std::string> recorded;
        for (const auto& record : manager.lastAction()->movedToTrash) recorded.push_back(record.originalURL.path());
        EXPECT_EQ(recorded, moved);
        EXPECT_TRUE(manager.lastActionStored());
    }
    EXPECT_EQ(access.activeAccessCount(source.id), 0);
}

}  // namespace
