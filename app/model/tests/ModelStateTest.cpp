/*
 * Tests how the view model handles its state. They cover what it loads from the store and
 * settings, how source operations reach the access manager and the revealer, and which setters and
 * reloads emit signals. They also check how published groups become a dry run and marks. Each test
 * prepares the fixture's store, settings or folders before the first fixture.model() call whenever
 * the assertions depend on what the model reads when it is built. Every QSignalSpy is created
 * right before the action under test, so earlier emissions are not counted. AppViewModelTestSeam
 * publishes scan state, groups and dry runs directly, so no real scan runs.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>

#include "AppSettings.h"
#include "ModelTestFixture.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

// Builds a log entry dated ageSeconds in the past by adding the negated age to now; for example,
// an age of 60 gives now minus 60 seconds.
DiagnosticLogEntry storedEntry(const std::string& category, const std::string& message, double ageSeconds) {
    DiagnosticLogEntry entry;
    entry.timestamp = Date::now() + (-ageSeconds);
    entry.category = category;
    entry.message = message;
    return entry;
}

// A stored run that lasted 10 seconds and ended ageSeconds minus 10 ago; storedRun(100) starts 100
// seconds ago and ends 90 seconds ago.
ScanRunLog storedRun(double ageSeconds) {
    ScanRunLog run;
    run.startedAt = Date::now() + (-ageSeconds);
    run.endedAt = run.startedAt + 10;
    run.sourceNames = {"Pictures"};
    return run;
}

TEST(ModelConstruction, LoadsWhatIsStored) {
    ModelTestFixture fixture;
    fixture.addSourceFolder("Pictures");
    fixture.addSourceFolder("Music");
    fixture.store.saveActivityLogs({storedRun(100), storedRun(50)});
    // Two entries are stored, but the assertions below expect only the "scan" entry back from
    // diagnosticLogs().
    fixture.store.saveDiagnosticLogs({storedEntry("scan", "Scan started.", 60), storedEntry("export", "hidden", 30)});
    ETACalibrationSample sample;
    sample.capturedAt = Date::now();
    fixture.store.saveETACalibrationSamples({sample});
    // These settings are written before the model exists, so they must surface as its scan options
    // and keep rule.
    fixture.settings.setBool(SettingsKey::defaultScanRecursive, false);
    fixture.settings.setString(SettingsKey::defaultKeepRule, "oldestModified");

    // The model is built only now, after the store and settings have been filled.
    AppViewModel& model = fixture.model();

    ASSERT_EQ(model.sources().size(), 2u);
    EXPECT_EQ(model.sources()[0].displayName, "Pictures");
    EXPECT_EQ(model.sourceStates().size(), 2u);
    // Both folders exist and no inclusion flag was changed, so both count as included
    // ready-or-stale roots.
    EXPECT_EQ(model.includedReadyOrStaleRoots().size(), 2u);
    EXPECT_EQ(model.activityLogs().size(), 2u);
    ASSERT_EQ(model.diagnosticLogs().size(), 1u);
    EXPECT_EQ(model.diagnosticLogs()[0].message, "Scan started.");
    EXPECT_EQ(model.etaCalibrationSampleCount(), 1);
    EXPECT_FALSE(model.scanOptions().scanSubfoldersRecursively);
    EXPECT_EQ(model.rules().primary, KeepRule::oldestModified);
    // No groups have been published yet, so the dry run has no selections and the model starts on
    // the scan tab.
    EXPECT_TRUE(model.dryRunSummary().selections.empty());
    EXPECT_EQ(model.selectedTab(), MainTab::scan);
    EXPECT_FALSE(model.isScanning());
}

TEST(ModelConstruction, ALatePanelChoiceArrivesUnasked) {
    ModelTestFixture fixture;
    AppViewModel& model = fixture.model();
    QSignalSpy sources(&model, &AppViewModel::sourcesChanged);
    QSignalSpy states(&model, &AppViewModel::sourceStatesChanged);
    // The fixture's picker holds the request open, so nothing is added until it is confirmed.
    model.addSource();  // the panel stays open
    EXPECT_TRUE(model.sources().empty());

    const std::string folder = fixture.path("Later");
    std::filesystem::create_directories(folder);
    // Confirming later adds the folder without a second addSource call, and both source signals
    // fire.
    fixture.picker.confirm({FileURL(folder)});

    ASSERT_EQ(model.sources().size(), 1u);
    EXPECT_EQ(model.sources()[0].lastResolvedPath, folder);
    EXPECT_EQ(model.sourceStates().size(), 1u);
    // GE rather than EQ because adding a source may announce more than once.
    EXPECT_GE(sources.count(), 1);
    EXPECT_GE(states.count(), 1);
}

TEST(ModelState, SourceOperationsForwardAndRefresh) {
    ModelTestFixture fixture;
    const ScanSource pictures = fixture.addSourceFolder("Pictures");
    const ScanSource gone = fixture.addSourceFolder("Gone");
    // The folder is deleted before the model is built, so the model finds the source missing and
    // reports one warning.
    std::filesystem::remove(fixture.path("Gone"));
    AppViewModel& model = fixture.model();
    EXPECT_EQ(model.sourceWarnings(), std::vector<std::string>{"Drive or folder 'Gone' is missing."});

    // Excluding Pictures empties the included roots, yet it still counts as ready or stale; Gone
    // is missing and counts in neither list.
    model.setIncludeInScans(pictures.id, false);
    EXPECT_FALSE(model.sources()[0].includeInScans);
    EXPECT_TRUE(model.includedReadyOrStaleRoots().empty());
    EXPECT_EQ(model.readyOrStaleRoots().size(), 1u);

    model.revealSource(pictures.id);
    model.revealSource(gone.id);  // no location: nothing
    // An unknown ID is ignored, so only the Pictures request reaches the revealer.
    model.revealSource(Uuid::generate());
    ASSERT_EQ(fixture.revealer.requests.size(), 1u);
    EXPECT_EQ(fixture.revealer.requests[0], std::vector<FileURL>{FileURL(fixture.path("Pictures"))});

    // Each beginAccess raises the count by one; the second endAccess finds nothing open, and the
    // count stays at 0.
    const auto url = model.beginAccess(pictures.id);
    ASSERT_TRUE(url);
    EXPECT_EQ(fixture.accessManager().activeAccessCount(pictures.id), 1);
    model.endAccess(pictures.id);
    model.endAccess(pictures.id);  // nothing left to close
    EXPECT_EQ(fixture.accessManager().activeAccessCount(pictures.id), 0);

    // Removing the missing source also clears its warning.
    model.removeSource(gone.id);
    EXPECT_EQ(model.sources().size(), 1u);
    EXPECT_TRUE(model.sourceWarnings().empty());
}

TEST(ModelState, DefaultScanOptionsWaitForTheScanToEnd) {
    ModelTestFixture fixture;
    AppViewModel& model = fixture.model();
    // The setting changes after the model is built, so only an explicit apply can pick it up.
    fixture.settings.setString(SettingsKey::defaultCloudFilesHandling, "skip");
    AppViewModelTestSeam::ScanState scanning;
    scanning.isScanning = true;
    // While a scan is published as running, applying defaults leaves cloud handling at its
    // previous value, ask.
    AppViewModelTestSeam::publishScanState(model, scanning);
    model.applyDefaultScanOptionsFromSettings();
    EXPECT_EQ(model.scanOptions().cloudFilesHandling, CloudFilesHandling::ask);
    // A default ScanState ends the scan, so the next apply takes effect.
    AppViewModelTestSeam::publishScanState(model, {});
    // The spy starts after the scan ends, so it counts only the apply's emission.
    QSignalSpy changed(&model, &AppViewModel::scanOptionsChanged);
    model.applyDefaultScanOptionsFromSettings();
    EXPECT_EQ(model.scanOptions().cloudFilesHandling, CloudFilesHandling::skip);
    EXPECT_EQ(changed.count(), 1);
    model.applyDefaultScanOptionsFromSettings();
    EXPECT_EQ(changed.count(), 1);  // an equal value announces nothing
}

TEST(ModelState, ReloadFromStoreAfterACleanupBehindTheManagers) {
    ModelTestFixture fixture;
    fixture.addSourceFolder("Pictures");
    AppViewModel& model = fixture.model();
    LastTrashAction action;
    action.movedToTrash.push_back({FileURL(fixture.path("Pictures/x")), FileURL(fixture.trashFolder() + "/files/x")});
    // Publishes a trash action so the later reload has one to clear.
    fixture.publishLastTrashAction(action);
    ASSERT_TRUE(model.lastTrashAction());

    // Nothing changed behind the managers: nothing is announced or written.
    QSignalSpy sources(&model, &AppViewModel::sourcesChanged);
    // With the store unchanged, a reload must emit no signal and write no setting.
    QSignalSpy announced(&model, &AppViewModel::modelChanged);
    QSignalSpy written(&fixture.settings, &SettingsStore::changed);
    model.reloadFromStore();
    EXPECT_EQ(sources.count(), 0);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(written.count(), 0);

    // The cleanup of all app data removes the keys directly.
    for (const char* key : {SettingsKey::scanSources, SettingsKey::lastTrashAction, SettingsKey::scanLogs,
                            SettingsKey::diagnosticLogs})
        fixture.settings.remove(key);
    // After the four keys are removed, one reload clears sources, states and the last trash action
    // with a single modelChanged.
    model.reloadFromStore();
    EXPECT_TRUE(model.sources().empty());
    EXPECT_TRUE(model.sourceStates().empty());
    EXPECT_FALSE(model.lastTrashAction());
    EXPECT_EQ(announced.count(), 1);

    // A later source action does not bring the old source back.
    fixture.addSourceFolder("Music");
    // Only Music is present in the model and the store; the removed Pictures source is not written
    // back.
    ASSERT_EQ(model.sources().size(), 1u);
    EXPECT_EQ(model.sources()[0].displayName, "Music");
    EXPECT_EQ(fixture.store.loadSources().size(), 1u);
}

TEST(ModelState, SettersAnnounceRealChangesOnly) {
    ModelTestFixture fixture;
    AppViewModel& model = fixture.model();
    QSignalSpy tab(&model, &AppViewModel::selectedTabChanged);
    QSignalSpy token(&model, &AppViewModel::reviewTabFocusTokenChanged);
    QSignalSpy group(&model, &AppViewModel::selectedGroupIDChanged);
    QSignalSpy rules(&model, &AppViewModel::rulesChanged);
    // Repeating the same tab or group ID emits nothing new, so each spy counts 1 below.
    model.setSelectedTab(MainTab::review);
    model.setSelectedTab(MainTab::review);
    model.setReviewTabFocusToken(Uuid::generate());
    model.setSelectedGroupID(std::string("0123456789abcdef"));
    model.setSelectedGroupID(std::string("0123456789abcdef"));
    // shortestPath differs from the current rule, so rulesChanged fires once.
    model.setRules(RulesConfiguration{KeepRule::shortestPath, {}});
    EXPECT_EQ(tab.count(), 1);
    EXPECT_EQ(token.count(), 1);
    EXPECT_EQ(group.count(), 1);
    EXPECT_EQ(rules.count(), 1);
    // The group ID names no published group, so the lookup yields null.
    EXPECT_EQ(model.selectedGroup(), nullptr);  // no such group
    // The tab is also readable through the Qt property system.
    EXPECT_EQ(model.property("selectedTab").value<MainTab>(), MainTab::review);
}

TEST(ModelState, SeamPublishesGroupsWithADryRun) {
    ModelTestFixture fixture;
    const ScanSource source = fixture.addSourceFolder("src");
    AppViewModel& model = fixture.model();
    // Both files are written with the same content, forming one duplicate group.
    const auto group = fixture.writeGroup(source.id, {"src/a", "src/b"}, "same");
    // An ID matching no group is set first; publishing must re-point the selection to the first
    // group.
    model.setSelectedGroupID(std::string("ffffffffffffffff"));
    QSignalSpy groups(&model, &AppViewModel::duplicateGroupsChanged);
    fixture.publishGroups({group});
    EXPECT_EQ(groups.count(), 1);
    EXPECT_TRUE(model.hasCompletedScan());
    EXPECT_TRUE(model.hasCompletedScanThisSession());
    EXPECT_EQ(model.selectedGroupID(), group.id());  // re-pointed to the first group
    ASSERT_NE(model.selectedGroup(), nullptr);
    // One group of two files gives one selection with one file marked.
    EXPECT_EQ(model.dryRunSummary().selections.size(), 1u);
    EXPECT_EQ(model.markedForTrash().size(), 1u);
    EXPECT_TRUE(model.isMarkedForTrash(model.dryRunSummary().selections[0].toTrash()[0].url));
}

}  // namespace

namespace {

// New groups are announced before their dry run follows, and views read the
// published dry run in between; a copy of a dry run outlives both. Each
// still names the records of the list it was built from, intact.
TEST(ModelState, DryRunsKeepTheirGroupsWhenNewGroupsArePublished) {
    ModelTestFixture fixture;
    const ScanSource source = fixture.addSourceFolder("src");
    AppViewModel& model = fixture.model();
    // Paths too long for a short string: freed records would read as garbage.
    fixture.publishGroups({fixture.writeGroup(
        source.id, {"src/first-run/the-older-copy-of-the-file", "src/first-run/the-newer-copy-of-the-file"}, "one")});
    ASSERT_EQ(model.dryRunSummary().selections.size(), 1u);
    // Value copies of the first run's records and dry run, taken before the second publish
    // replaces the groups.
    const FileRecord keptBefore = model.dryRunSummary().selections[0].kept();
    const FileRecord trashedBefore = model.dryRunSummary().selections[0].toTrash()[0];
    const DryRun copy = AppViewModelTestSeam::dryRun(model);
    // Checks that a dry run still names the first run's records: one kept, one to trash, marked by
    // URL and by path.
    auto expectFirstRun = [&](const DryRun& dryRun) {
        ASSERT_EQ(dryRun.summary().selections.size(), 1u);
        const GroupSelection& selection = dryRun.summary().selections[0];
        EXPECT_EQ(selection.kept(), keptBefore);
        ASSERT_EQ(selection.toTrashCount(), 1u);
        EXPECT_EQ(selection.toTrash()[0], trashedBefore);
        EXPECT_EQ(dryRun.markedForTrash(), std::vector<FileURL>{trashedBefore.url});
        EXPECT_TRUE(dryRun.isMarked(trashedBefore.url.path()));
    };

    int announced = 0;
    QObject context;
    // The handler runs when the new groups are announced but before their dry run follows, so the
    // model then holds new groups beside the old dry run.
    QObject::connect(&model, &AppViewModel::duplicateGroupsChanged, &context, [&] {
        ++announced;
        EXPECT_EQ(model.duplicateGroups()[0].files[0].url.path(), fixture.path("src/second-run/one-copy-of-the-file"));
        expectFirstRun(AppViewModelTestSeam::dryRun(model));
        // Between the two steps, the old file is still reported as marked.
        EXPECT_TRUE(model.isMarkedForTrash(trashedBefore.url));
    });
    fixture.publishGroups({fixture.writeGroup(
        source.id, {"src/second-run/one-copy-of-the-file", "src/second-run/another-copy-of-the-file"}, "two")});
    EXPECT_EQ(announced, 1);

    const std::string secondRun = fixture.path("src/second-run/");
    ASSERT_EQ(model.dryRunSummary().selections.size(), 1u);
    EXPECT_TRUE(model.dryRunSummary().selections[0].kept().url.path().starts_with(secondRun));
    // Once publishing completes, the new dry run has replaced the marks, yet the earlier copy
    // still reads intact.
    EXPECT_FALSE(model.isMarkedForTrash(trashedBefore.url));
    expectFirstRun(copy);
}

// An edit after a change of the rules (without a refresh) applies the new
// rules to every group, as a whole refresh would.
TEST(ModelState, EditAfterNewRulesRefreshesEveryGroup) {
    ModelTestFixture fixture;
    const ScanSource source = fixture.addSourceFolder("src");
    AppViewModel& model = fixture.model();
    // With shortestPath, "src/c" beats "src/ddd", so c is kept in group two.
    model.setRules(RulesConfiguration{KeepRule::shortestPath, {}});
    fixture.publishGroups({fixture.writeGroup(source.id, {"src/a", "src/bbb"}, "one"),
                           fixture.writeGroup(source.id, {"src/c", "src/ddd"}, "two")});
    ASSERT_EQ(model.dryRunSummary().selections[1].kept().url.path(), fixture.path("src/c"));
    // The rules change without a refresh; group two's selection still reflects shortestPath until
    // an edit follows.
    model.setRules(RulesConfiguration{KeepRule::oldestModified, {TieBreakerRule::shortestPath}});
    const auto& first = model.duplicateGroups()[0];
    // The edit touches only group one, yet group two's explanation must now cite the
    // oldest-modified rule.
    model.keepFileToo(first.id(), first.files[1].id);
    // The untouched second group now carries the new rules' explanation.
    EXPECT_NE(model.dryRunSummary().selections[1].explanation.find("oldest modified"), std::string::npos);
}

}  // namespace
