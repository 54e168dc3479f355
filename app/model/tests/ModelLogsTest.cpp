/*
 * Checks how `AppViewModel` handles its logs through `ModelTestFixture`, with a clock fixed at
 * `now`. `appendDiagnostic` stamps each entry with that clock and with any active scan run id, and
 * stores it at once, newest first. Exports open the save panel only when something visible is left
 * to write, and each kind of export suggests its own file name. Deletions reload from the store,
 * and export-category entries stay stored while hidden. A reload after the model's own write
 * announces nothing new.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "ModelTestFixture.h"
#include "SettingsKeys.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

DiagnosticLogEntry entryAt(Date at, std::string category = "scan", std::optional<Uuid> run = std::nullopt) {
    DiagnosticLogEntry entry;
    entry.timestamp = at;
    entry.category = std::move(category);
    entry.message = entry.category + " entry";
    entry.scanRunID = run;
    return entry;
}

class ModelLogsTest : public ::testing::Test {
protected:
    // The clock lambda reads `now`, which is declared before `fixture` and so is set before the
    // fixture is built.
    ModelLogsTest() : fixture(ModelTestFixture::Options{false, [this] { return now; }, nullptr}) {}
    Date now{std::floor(Date::now().sinceReferenceDate)};  // stored dates keep whole seconds
    ModelTestFixture fixture;
};

TEST_F(ModelLogsTest, AppendStampsAndStoresAtOnce) {
    AppViewModel& model = fixture.model();
    model.appendDiagnostic(DiagnosticLogLevel::info, "trash", "outside a scan", {{"k", "1"}});
    const Uuid run = Uuid::generate();
    // From here on, appended entries carry this run's id.
    AppViewModelTestSeam::setActiveScanRunID(model, run);
    model.appendDiagnostic(DiagnosticLogLevel::warning, "scan", "inside a scan");

    const auto stored = fixture.store.loadDiagnosticLogs();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(model.diagnosticLogs(), stored);
    // Both entries share the time `now`, and the later append is listed first.
    EXPECT_EQ(stored[0].message, "inside a scan");
    EXPECT_EQ(stored[0].scanRunID, run);
    EXPECT_EQ(stored[1].scanRunID, std::nullopt);
    EXPECT_EQ(stored[1].metadata, (std::map<std::string, std::string>{{"k", "1"}}));
    EXPECT_EQ(stored[1].timestamp, now);
}

TEST_F(ModelLogsTest, ExportsSkipEmptyListsAndExportEntries) {
    AppViewModel& model = fixture.model();
    // Each call here has nothing visible to export: empty logs, an empty run selection, or only an
    // entry in the hidden "export" category.
    model.exportActivityLogs(LogExporter::Format::csv, true);
    model.exportDiagnosticLogs(LogExporter::Format::json);
    model.exportDiagnosticLogs({}, LogExporter::Format::json);
    fixture.publishLogs({}, {entryAt(now, "export")});
    model.exportDiagnosticLogs(LogExporter::Format::json);
    EXPECT_TRUE(fixture.savePanel.requests.empty());  // nothing to export opens no panel

    ScanRunLog run;
    run.startedAt = now + (-600);
    run.endedAt = now + (-300);
    run.sourceNames = {"Pictures"};
    // The run's window is -605 to -295: -599 is inside, -10 is outside, and -400 is inside but
    // hidden, so one entry is written.
    fixture.publishLogs({run}, {entryAt(now + (-599)), entryAt(now + (-10)), entryAt(now + (-400), "export")});
    // The chosen run's only visible entry; pruned runs give nothing.
    fixture.savePanel.answer = QString::fromStdString(fixture.path("run.json"));
    model.exportDiagnosticLogs({run}, LogExporter::Format::json);
    ASSERT_EQ(fixture.savePanel.requests.size(), 1u);
    EXPECT_TRUE(fixture.savePanel.requests[0].suggestedFileName.startsWith("dorvane files scan diagnostics-"));
    QFile file(QString::fromStdString(fixture.path("run.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // Each entry writes one "message" key, so the count equals the number of exported entries.
    EXPECT_EQ(json.count("\"message\""), 1);

    ScanRunLog old;
    old.runID = Uuid::generate();
    // A run with an id that no entry carries selects nothing, so no second panel opens.
    model.exportDiagnosticLogs({old}, LogExporter::Format::csv);
    EXPECT_EQ(fixture.savePanel.requests.size(), 1u);

    model.exportActivityLogs(LogExporter::Format::csv, false);
    ASSERT_EQ(fixture.savePanel.requests.size(), 2u);
    EXPECT_TRUE(fixture.savePanel.requests[1].suggestedFileName.startsWith("dorvane files activity logs-"));
    model.exportDiagnosticLogs(LogExporter::Format::csv);
    ASSERT_EQ(fixture.savePanel.requests.size(), 3u);
    EXPECT_TRUE(fixture.savePanel.requests[2].suggestedFileName.startsWith("dorvane files diagnostic logs-"));
}

TEST_F(ModelLogsTest, DeletionsReloadFromTheStore) {
    AppViewModel& model = fixture.model();
    ScanRunLog a, b;
    a.startedAt = now + (-20);
    a.endedAt = now + (-10);
    b.startedAt = now + (-5);
    b.endedAt = now;
    const auto e1 = entryAt(now + (-3)), e2 = entryAt(now + (-2)), hidden = entryAt(now + (-1), "export");
    fixture.publishLogs({a, b}, {e1, e2, hidden});
    ASSERT_EQ(model.activityLogs().size(), 2u);
    // The "export" entry is hidden, so two of the three published entries are listed.
    ASSERT_EQ(model.diagnosticLogs().size(), 2u);

    model.deleteActivityLogs({a.id});
    ASSERT_EQ(model.activityLogs().size(), 1u);
    EXPECT_EQ(model.activityLogs()[0].id, b.id);
    model.deleteDiagnosticLogs({e1.id});
    ASSERT_EQ(model.diagnosticLogs().size(), 1u);
    EXPECT_EQ(model.diagnosticLogs()[0].id, e2.id);
    // Deleting `e1` leaves `e2` and the hidden entry in the store.
    EXPECT_EQ(fixture.store.loadDiagnosticLogs().size(), 2u);  // the hidden one stays stored

    model.deleteAllActivityLogs();
    model.clearDiagnosticLogs();
    EXPECT_TRUE(model.activityLogs().empty());
    EXPECT_TRUE(model.diagnosticLogs().empty());
    // Clearing removes the settings keys entirely rather than storing empty lists.
    EXPECT_FALSE(fixture.settings.contains(SettingsKey::scanLogs));
    EXPECT_FALSE(fixture.settings.contains(SettingsKey::diagnosticLogs));
}

TEST_F(ModelLogsTest, SourcePathsForFullPathExports) {
    fixture.addSourceFolder("one/Photos", "Photos");
    fixture.addSourceFolder("two/Photos", "Photos");
    AppViewModel& model = fixture.model();
    // Two folders share the display name "Photos", and the map keeps the one added last.
    EXPECT_EQ(model.sourcePathByDisplayName(),
              (std::map<std::string, std::string>{{"Photos", fixture.path("two/Photos")}}));
}

}  // namespace

namespace {

// The root view reloads after every write of the records' keys; the
// program's own append is announced once, not again by the reload.
TEST(ModelLogsReload, ReloadAfterTheProgramsOwnWriteAnnouncesNothing) {
    test::ModelTestFixture fixture;
    AppViewModel& model = fixture.model();
    // Reloads whenever the diagnostic logs key changes, including after the model's own append.
    QObject::connect(&fixture.settings, &SettingsStore::changed, &model, [&](const QString& key) {
        if (key == QLatin1String(SettingsKey::diagnosticLogs)) model.reloadFromStore();
    });
    QSignalSpy diagnostics(&model, &AppViewModel::diagnosticLogsChanged);
    QSignalSpy activity(&model, &AppViewModel::activityLogsChanged);
    model.appendDiagnostic(DiagnosticLogLevel::info, "scan", "Scan paused.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return diagnostics.count() >= 1; }, 5000));
    // Lets any queued announcement from the reload arrive before counting, so a second signal
    // would be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(diagnostics.count(), 1);
    EXPECT_EQ(activity.count(), 0);
    EXPECT_EQ(model.diagnosticLogs().size(), 1u);
}

}  // namespace
