/*
 * Drives FileAccessManager against in-memory fakes for the record store, bookmarks, folder picker
 * and notices, with three real folders under a temporary directory, and once against the real
 * settings-backed store and Linux bookmarks. Tests seed store.sources before makeManager, because
 * the manager loads and resolves the sources while it is being built. A panel request stays open
 * until FakeFolderPicker::confirm plays the user confirming it. Assertions read the fake store's
 * vectors and counters to check what the list holds and how many times it was saved.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "BookmarkServiceLinux.h"
#include "FakeBookmarkService.h"
#include "FakePanels.h"
#include "FakeRecordStore.h"
#include "FileAccessManager.h"
#include "SettingsStore.h"
#include "SourceAuthorization.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

// Sets or clears the sandbox marker for the life of the guard.
class SandboxVariable {
public:
    // Records whether the variable existed, and its old value, before changing it, so the
    // destructor can tell an unset variable from an empty one and restore it exactly.
    explicit SandboxVariable(bool sandboxed) : had_(qEnvironmentVariableIsSet(kName)), saved_(qgetenv(kName)) {
        if (sandboxed) qputenv(kName, "com.example.test");
        else qunsetenv(kName);
    }
    ~SandboxVariable() {
        if (had_) qputenv(kName, saved_);
        else qunsetenv(kName);
    }

private:
    static constexpr const char* kName = "APP_SANDBOX_CONTAINER_ID";
    bool had_;
    QByteArray saved_;
};

class FileAccessManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // root is the canonical form of the temporary directory, so path() gives symlink-free
        // absolute paths; only Photos, Music and Docs exist on disk, so a name like Gone resolves
        // as missing.
        root = QFile::encodeName(QDir(dir.path()).canonicalPath()).toStdString();
        for (const char* name : {"Photos", "Music", "Docs"}) QDir(dir.path()).mkdir(name);
    }

    std::string path(const std::string& name) const { return root + "/" + name; }

    // The bookmark is the fake's "bookmark:" text for location, so it resolves back to location,
    // while lastResolvedPath is set separately so a test can make it differ or leave it empty. The
    // returned value is a copy: edits to it reach the store only when written back.
    ScanSource storedSource(const std::string& location, std::optional<std::string> lastResolvedPath) {
        ScanSource source;
        source.displayName = FileURL(location).lastPathComponent();
        source.bookmarkData = FakeBookmarkService::dataFor(location);
        source.createdAt = Date::fromUnixSeconds(1'700'000'000);
        source.lastResolvedPath = std::move(lastResolvedPath);
        store.sources.push_back(source);
        return source;
    }

    // The guard lives only through construction, so the manager has to read the sandbox marker
    // while it is being built; the environment is restored before the test continues.
    std::unique_ptr<FileAccessManager> makeManager(bool sandboxed = false) {
        SandboxVariable variable(sandboxed);
        return std::make_unique<FileAccessManager>(store, bookmarks, picker, notices);
    }

    QTemporaryDir dir;
    std::string root;
    FakeRecordStore store;
    FakeBookmarkService bookmarks;
    FakeFolderPicker picker;
    FakeNoticePresenter notices;
};

}  // namespace

// Gone has no folder on disk, so it resolves to missing while Photos is ready; loading and
// resolving alone must not save.
TEST_F(FileAccessManagerTest, CreationLoadsTheSourcesAndResolvesEach) {
    const auto photos = storedSource(path("Photos"), path("Photos"));
    const auto gone = storedSource(path("Gone"), path("Gone"));
    const auto manager = makeManager();
    EXPECT_EQ(manager->sources(), store.sources);
    ASSERT_EQ(manager->states().size(), 2u);
    EXPECT_EQ(manager->states().at(photos.id).status, SourceStatus::ready);
    EXPECT_EQ(manager->states().at(gone.id).status, SourceStatus::missing);
    EXPECT_EQ(store.sourceSaves, 0);
    EXPECT_FALSE(manager->isSandboxedEnvironment());
}

TEST_F(FileAccessManagerTest, AddingSkipsDuplicatesAndNamesThemInOneNotice) {
    storedSource(path("Music"), path("Music/./"));          // known by its standardized path
    storedSource(path("Docs"), std::nullopt);                // no path: never a duplicate
    // Unbookmarkable is dropped without being counted: the notice below names only the two
    // duplicates.
    bookmarks.uncreatable.insert(path("Unbookmarkable"));
    bookmarks.facts[path("Photos")] = LocationFacts{"Fotos", "1234-ABCD", "/"};
    const auto manager = makeManager();
    QSignalSpy sourcesSpy(manager.get(), &FileAccessManager::sourcesChanged);
    QSignalSpy statesSpy(manager.get(), &FileAccessManager::statesChanged);

    manager->addSource();
    ASSERT_EQ(picker.requests.size(), 1u);
    const FolderPickerRequest& request = picker.requests[0];
    EXPECT_EQ(request.message, "Choose one or more folders or mounted volumes to allow scanning.");
    EXPECT_EQ(request.confirmButtonTitle, "Add Source");
    EXPECT_EQ(request.startDirectory, FileURL(QFile::encodeName(QDir::homePath()).toStdString()));
    EXPECT_TRUE(request.allowsMultipleSelection);
    EXPECT_EQ(request.canCreateDirectories, false);
    EXPECT_TRUE(store.sources.size() == 2 && notices.notices.empty());  // nothing happens before the user confirms

    // Five picks: Photos is new; Unbookmarkable fails bookmark creation; Music matches the stored
    // Music/./ once both are standardized; x/../Photos/ standardizes to the Photos added earlier
    // in this same batch; Docs is new because the stored Docs has no path to match. That gives two
    // additions and two skipped duplicates.
    picker.confirm({FileURL(path("Photos")), FileURL(path("Unbookmarkable")), FileURL(path("Music")),
                    FileURL(path("x/../Photos/")), FileURL(path("Docs"))});

    ASSERT_EQ(store.sources.size(), 4u);
    EXPECT_EQ(manager->sources(), store.sources);
    // New sources are appended after the two seeded ones in pick order, so index 2 is Photos and
    // index 3 is Docs.
    const ScanSource& added = store.sources[2];
    EXPECT_EQ(added.kind, ScanSourceKind::folder);
    // The name comes from the location facts when the bookmark service has any for the path.
    EXPECT_EQ(added.displayName, "Fotos");
    EXPECT_EQ(added.bookmarkData, FakeBookmarkService::dataFor(path("Photos")));
    EXPECT_EQ(added.lastResolvedPath, path("Photos"));
    EXPECT_EQ(added.volumeUUID, "1234-ABCD");
    EXPECT_TRUE(added.includeInScans);
    EXPECT_FALSE(added.lastScanAt);
    EXPECT_LE(Date::now() - added.createdAt, 60.0);
    const ScanSource& docs = store.sources[3];
    EXPECT_EQ(docs.displayName, "Docs");  // no localized name: the last path component
    EXPECT_FALSE(docs.volumeUUID);
    EXPECT_NE(docs.id, added.id);

    EXPECT_EQ(manager->states().at(added.id).status, SourceStatus::ready);
    EXPECT_EQ(store.sourceSaves, 1);
    EXPECT_GE(sourcesSpy.count(), 1);
    EXPECT_GE(statesSpy.count(), 1);
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].messageText, "Sources already in the list");
    EXPECT_EQ(notices.notices[0].informativeText, "Skipped 2 duplicate sources: Music, Photos.");
}

// The uncreatable entry is set after addSource but before confirm, which shows bookmarks are made
// only on confirmation. Even with every pick failing, the list is written once and no notice
// appears.
TEST_F(FileAccessManagerTest, AddingWithNothingNewStillSavesAndShowsNoNotice) {
    const auto manager = makeManager();
    manager->addSource();
    bookmarks.uncreatable.insert(path("Photos"));
    picker.confirm({FileURL(path("Photos"))});
    EXPECT_TRUE(manager->sources().empty());
    EXPECT_EQ(store.sourceSaves, 1);
    EXPECT_TRUE(notices.notices.empty());
}

// / becomes a volume without any facts, and DISK does because its facts name itself as the mount
// point; DISK/Photos shares the UUID but has a different mount point, so it stays a folder.
TEST_F(FileAccessManagerTest, RootAndVolumeMountPointsAreAddedAsVolumes) {
    bookmarks.facts["/media/u/DISK"] = LocationFacts{"DISK", "C0FFEE", "/media/u/DISK"};
    bookmarks.facts["/media/u/DISK/Photos"] = LocationFacts{"Photos", "C0FFEE", "/media/u/DISK"};
    const auto manager = makeManager();
    manager->addSource();
    picker.confirm({FileURL("/"), FileURL("/media/u/DISK"), FileURL("/media/u/DISK/Photos"), FileURL(path("Photos"))});
    std::vector<ScanSourceKind> kinds;
    for (const auto& s : manager->sources()) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<ScanSourceKind>{ScanSourceKind::volume, ScanSourceKind::volume,
                                                   ScanSourceKind::folder, ScanSourceKind::folder}));
}

// The fake picker still holds the completion after the manager is destroyed; calling it must not
// reach the dead manager or save anything.
TEST_F(FileAccessManagerTest, PanelConfirmedAfterTheManagerIsGoneDoesNothing) {
    auto manager = makeManager();
    manager->addSource();
    manager.reset();
    picker.confirm({FileURL(path("Photos"))});
    EXPECT_EQ(store.sourceSaves, 0);
}

TEST_F(FileAccessManagerTest, ReauthorizingRepointsTheSourceAndKeepsItsIdentity) {
    ScanSource old = storedSource(path("Gone"), path("Gone"));
    // These fields must survive reauthorization; they are written back into the store because
    // storedSource returned a copy.
    old.kind = ScanSourceKind::volume;
    old.lastScanAt = Date::fromUnixSeconds(1'710'000'000);
    old.includeInScans = false;
    store.sources[0] = old;
    const auto manager = makeManager();
    EXPECT_EQ(manager->states().at(old.id).status, SourceStatus::missing);

    // A freshly generated id names no source, so no panel is opened.
    manager->reauthorize(Uuid::generate());
    EXPECT_TRUE(picker.requests.empty());

    manager->reauthorize(old.id);
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].message, "Select the same location again to refresh permission.");
    EXPECT_EQ(picker.requests[0].confirmButtonTitle, "Re-authorize");
    EXPECT_EQ(picker.requests[0].startDirectory, FileURL(path("Gone")));
    EXPECT_FALSE(picker.requests[0].allowsMultipleSelection);
    EXPECT_FALSE(picker.requests[0].canCreateDirectories);

    // A different folder is accepted: location, name and bookmark follow the pick, and the state
    // resolves to ready at once.
    picker.confirm({FileURL(path("Music"))});
    ASSERT_EQ(store.sources.size(), 1u);
    const ScanSource& now = store.sources[0];
    EXPECT_EQ(now.id, old.id);
    EXPECT_EQ(now.kind, ScanSourceKind::volume);
    EXPECT_EQ(now.createdAt, old.createdAt);
    EXPECT_EQ(now.lastScanAt, old.lastScanAt);
    EXPECT_FALSE(now.includeInScans);
    EXPECT_EQ(now.lastResolvedPath, path("Music"));
    EXPECT_EQ(now.displayName, "Music");
    EXPECT_EQ(now.bookmarkData, FakeBookmarkService::dataFor(path("Music")));
    EXPECT_EQ(manager->states().at(old.id).status, SourceStatus::ready);

    // A location that cannot be bookmarked leaves the source as it is.
    manager->reauthorize(old.id);
    bookmarks.uncreatable.insert(path("Photos"));
    picker.confirm({FileURL(path("Photos"))});
    EXPECT_EQ(store.sources[0], now);
    // Still one save: the failed reauthorization wrote nothing.
    EXPECT_EQ(store.sourceSaves, 1);
}

// Each call looks the id up and returns without saving; endAccess on an unknown id leaves the
// count at zero rather than below it.
TEST_F(FileAccessManagerTest, UnknownIdsChangeAndSaveNothing) {
    storedSource(path("Photos"), path("Photos"));
    const auto manager = makeManager();
    const Uuid unknown = Uuid::generate();
    manager->setIncludeInScans(unknown, false);
    manager->markScanned(unknown);
    EXPECT_EQ(store.sourceSaves, 0);
    EXPECT_EQ(manager->beginAccess(unknown), std::nullopt);
    manager->endAccess(unknown);
    EXPECT_EQ(manager->activeAccessCount(unknown), 0);
}

TEST_F(FileAccessManagerTest, IncludingMarkingAndRemovingSaveTheList) {
    const auto photos = storedSource(path("Photos"), path("Photos"));
    const auto music = storedSource(path("Music"), path("Music"));
    const auto manager = makeManager();

    manager->setIncludeInScans(photos.id, false);
    EXPECT_FALSE(store.sources[0].includeInScans);
    EXPECT_FALSE(manager->states().at(photos.id).source.includeInScans);  // resolved again

    const Date before = Date::now();
    manager->markScanned(music.id);
    ASSERT_TRUE(store.sources[1].lastScanAt);
    EXPECT_GE(*store.sources[1].lastScanAt, before);
    EXPECT_FALSE(manager->states().at(music.id).source.lastScanAt);  // no new resolution

    // A bracket is opened before removal to show that remove does not close it.
    ASSERT_TRUE(manager->beginAccess(photos.id));
    manager->remove(photos.id);
    // Three saves: the include change, the scan mark and the removal each write once.
    EXPECT_EQ(store.sourceSaves, 3);
    ASSERT_EQ(store.sources.size(), 1u);
    EXPECT_EQ(store.sources[0].id, music.id);
    EXPECT_EQ(manager->states().count(photos.id), 0u);
    EXPECT_EQ(manager->states().count(music.id), 1u);
    // The bracket stays counted; without a state it can no longer be closed.
    manager->endAccess(photos.id);
    EXPECT_EQ(manager->activeAccessCount(photos.id), 1);
}

// Each beginAccess raises both the manager's count and the bookmark service's open count, and each
// matching endAccess lowers both; an extra end is ignored, so neither goes below zero.
TEST_F(FileAccessManagerTest, AccessBracketsAreCounted) {
    const auto photos = storedSource(path("Photos"), path("Photos"));
    const auto manager = makeManager();
    EXPECT_EQ(manager->beginAccess(photos.id), FileURL(path("Photos")));
    EXPECT_EQ(manager->beginAccess(photos.id), FileURL(path("Photos")));
    manager->endAccess(photos.id);
    EXPECT_EQ(manager->activeAccessCount(photos.id), 1);
    EXPECT_EQ(bookmarks.openAccess[path("Photos")], 1);
    manager->endAccess(photos.id);
    manager->endAccess(photos.id);  // no open bracket: nothing happens
    EXPECT_EQ(manager->activeAccessCount(photos.id), 0);
    EXPECT_EQ(bookmarks.openAccess[path("Photos")], 0);
}

// Moved's bookmark resolves elsewhere and reports itself stale, so its access opens at the found
// location Music, not at the stored path.
TEST_F(FileAccessManagerTest, MissingLocationHasNoAccessButStaleOneHas) {
    const auto gone = storedSource(path("Gone"), path("Gone"));
    const auto moved = storedSource(path("Moved"), path("Moved"));
    bookmarks.relocated["bookmark:" + path("Moved")] = path("Music");
    const auto manager = makeManager();
    EXPECT_EQ(manager->states().at(moved.id).status, SourceStatus::stale);
    EXPECT_EQ(manager->beginAccess(moved.id), FileURL(path("Music")));
    // A missing location still has its URL, so the bracket opens; the walk finds nothing.
    EXPECT_EQ(manager->beginAccess(gone.id), FileURL(path("Gone")));

    // Bytes without the "bookmark:" prefix do not resolve, so the state has no URL and no access
    // can begin; a second manager is needed because sources load only at construction.
    ScanSource unresolvable;
    unresolvable.bookmarkData = {'x'};
    store.sources.push_back(unresolvable);
    const auto second = makeManager();
    EXPECT_EQ(second->beginAccess(unresolvable.id), std::nullopt);
}

// Outside the sandbox a refused startAccess is ignored and the bracket still counts. Inside, the
// refusal returns nothing, keeps the count at zero, moves the source to needsPermission with its
// URL kept, and emits statesChanged exactly once.
TEST_F(FileAccessManagerTest, RefusedAccessCountsOutsideTheSandboxAndFailsInside) {
    const auto photos = storedSource(path("Photos"), path("Photos"));
    {
        // The inner block destroys the first manager before the sandboxed one is built over the
        // same fakes.
        const auto manager = makeManager(false);
        bookmarks.denied.insert(path("Photos"));
        EXPECT_EQ(manager->beginAccess(photos.id), FileURL(path("Photos")));
        EXPECT_EQ(manager->activeAccessCount(photos.id), 1);
        bookmarks.denied.clear();
    }
    const auto manager = makeManager(true);
    EXPECT_TRUE(manager->isSandboxedEnvironment());
    ASSERT_EQ(manager->states().at(photos.id).status, SourceStatus::ready);
    QSignalSpy statesSpy(manager.get(), &FileAccessManager::statesChanged);
    bookmarks.denied.insert(path("Photos"));
    EXPECT_EQ(manager->beginAccess(photos.id), std::nullopt);
    EXPECT_EQ(manager->activeAccessCount(photos.id), 0);
    const SourceAuthorizationState& state = manager->states().at(photos.id);
    EXPECT_EQ(state.status, SourceStatus::needsPermission);
    EXPECT_EQ(state.statusMessage, kAccessDeniedMessage);
    EXPECT_EQ(state.url, FileURL(path("Photos")));
    EXPECT_EQ(statesSpy.count(), 1);
}

// Appending c, b, then a stores a, b, c; deleting b together with an unknown id keeps a and c in
// that order.
TEST_F(FileAccessManagerTest, DeletingLogsByIdKeepsTheRestInOrder) {
    const auto manager = makeManager();
    ScanRunLog a, b, c;
    for (auto* log : {&c, &b, &a}) manager->appendActivityLog(*log);
    DiagnosticLogEntry d, e;
    for (auto* entry : {&e, &d}) manager->appendDiagnosticLog(*entry);

    manager->deleteLogs({});
    manager->deleteDiagnosticLogs({});
    EXPECT_EQ(store.logLoads + store.logSaves, 0);  // an empty set reads and writes nothing

    manager->deleteLogs({b.id, Uuid::generate()});
    EXPECT_EQ(manager->loadActivityLogs(), (std::vector<ScanRunLog>{a, c}));
    manager->deleteDiagnosticLogs({d.id});
    EXPECT_EQ(manager->loadDiagnosticLogs(), (std::vector<DiagnosticLogEntry>{e}));

    ETACalibrationSample sample;
    manager->appendETACalibrationSample(sample);
    EXPECT_EQ(manager->loadETACalibrationSamples(), (std::vector<ETACalibrationSample>{sample}));
    manager->clearActivityLogs();
    manager->clearDiagnosticLogs();
    EXPECT_TRUE(manager->loadActivityLogs().empty() && manager->loadDiagnosticLogs().empty());
}

// The real store and bookmarks: a source added in one run comes back in the
// next with its state, and a folder taken away reads as missing.
TEST_F(FileAccessManagerTest, SourcesSurviveARestartWithRealStoreAndBookmarks) {
    // Both managers share these records and realBookmarks, so the second reads back what the first
    // saved through the settings file.
    SettingsStore settings(dir.path() + "/settings.json");
    SourceBookmarkStore records(settings);
    BookmarkServiceLinux realBookmarks;
    Uuid id;
    {
        FileAccessManager manager(records, realBookmarks, picker, notices);
        manager.addSource();
        picker.confirm({FileURL(path("Photos")), FileURL(path("Music"))});
        ASSERT_EQ(manager.sources().size(), 2u);
        // Index 1 is Music because picks are appended in the order they were confirmed.
        id = manager.sources()[1].id;
    }
    // With Music renamed away, its source reads as missing, while the state keeps the URL saved
    // for it.
    ASSERT_TRUE(QDir(dir.path()).rename("Music", "Music-away"));
    FileAccessManager manager(records, realBookmarks, picker, notices);
    ASSERT_EQ(manager.sources().size(), 2u);
    EXPECT_EQ(manager.sources()[0].displayName, "Photos");
    EXPECT_EQ(manager.states().at(manager.sources()[0].id).status, SourceStatus::ready);
    EXPECT_EQ(manager.states().at(id).status, SourceStatus::missing);
    EXPECT_EQ(manager.states().at(id).url, FileURL(path("Music")));
}
