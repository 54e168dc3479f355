// The cleanup of all app data: every key, the companion's files, the log and
// the empty data folder; what stays and why; and the running model.
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <filesystem>

#include "AppSettings.h"
#include "AppDataCleanup.h"
#include "ContentView.h"
#include "ModelTestFixture.h"
#include "SettingsKeys.h"
#include "SettingsTestSupport.h"

namespace dorvane::test {
namespace {

namespace fs = std::filesystem;

// Each path nests in the one before: the log lies in the launcher folder, which lies in the data
// folder, so removing one decides whether its parent can go.
class Cleanup : public SettingsWindowTest {
protected:
    Cleanup() {
        dataFolder = home.dataHome().toStdString() + "/dorvane-files";
        launcherFolder = dataFolder + "/mcp";
        logPath = launcherFolder + "/dorvane-mcp-launcher.log";
    }

    void seedEveryKey() {
        // Every persisted key gets a value of its own type: booleans the negation of the
        // definition's number, integers 90, strings "x", data "[]".
        for (const SettingDefinition& definition : AppSettings::persistedKeys) {
            const QString key = QLatin1String(definition.key);
            switch (definition.type) {
                case SettingType::boolean: store->setBool(key, !definition.number); break;
                case SettingType::integer: store->setInt(key, 90); break;
                case SettingType::string: store->setString(key, QStringLiteral("x")); break;
                case SettingType::data: store->setData(key, QByteArrayLiteral("[]")); break;
            }
        }
        // The fixed count makes this fail when a persisted key is added or removed, so the test's
        // coverage is checked again then.
        ASSERT_EQ(AppSettings::persistedKeys.size(), 34u);
    }
    // Static so the case table's lambdas can call it without capturing the fixture; missing parent
    // folders are created first.
    static void writeFile(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("launch\n");
    }

    // Confirms "Cleanup all app data?" and waits for the status line.
    void runCleanup() {
        // The spy exists before the click so a signal sent during the click is counted; checking
        // count first avoids waiting out the timeout for a signal already sent.
        QSignalSpy finished(view.data(), &SettingsView::cleanupFinished);
        QTest::mouseClick(find<QAbstractButton>("cleanupAppDataButton"), Qt::LeftButton);
        QMessageBox* alert = openAlert(view, QStringLiteral("cleanupAlert"));
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "Cleanup all app data?");
        EXPECT_EQ(alert->informativeText(), "This clears saved settings, scan source bookmarks, logs, learned ETA "
                                            "samples, and removes all MCP files on this computer.");
        answer(alert, "confirmButton");
        ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
    }

    std::string dataFolder;
    std::string launcherFolder;
    std::string logPath;
};

TEST_F(Cleanup, RemovesEveryKeyTheCompanionAndTheLog) {
    seedEveryKey();
    seedSamples(*store, 2);
    writeFile(logPath);
    // The fake companion reports that it removed something and uses the launcher folder holding
    // the log.
    companion.outcome.removedSomething = true;
    companion.folder = launcherFolder;
    open();
    // Two samples are seeded so the count visibly falls to 0 after cleanup.
    EXPECT_EQ(find<QLabel>("learnedScansCount")->text(), "2");

    runCleanup();
    for (const SettingDefinition& definition : AppSettings::persistedKeys)
        EXPECT_FALSE(store->contains(QLatin1String(definition.key))) << definition.key;
    EXPECT_EQ(companion.uninstallCalls.load(), 1);
    EXPECT_FALSE(fs::exists(logPath));
    // The installation folder was not empty when the launcher went: it stays,
    // and with it the data folder.
    EXPECT_TRUE(fs::is_directory(launcherFolder));
    EXPECT_TRUE(fs::is_directory(dataFolder));
    EXPECT_EQ(view->agentToolsCard()->statusText(), "App data cleaned up.");
    EXPECT_FALSE(view->agentToolsCard()->statusIsError());
    EXPECT_EQ(find<QLabel>("learnedScansCount")->text(), "0");
    // Every control reads its default again, and the window stays open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("exportFolderNotSet")->isVisible(); }));
    EXPECT_FALSE(find<QAbstractButton>("selectAllIgnoreRules")->isEnabled());
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(find<QAbstractButton>("cleanupAppDataButton")->isEnabled());
}

TEST_F(Cleanup, CancelRemovesNothing) {
    seedEveryKey();
    open();
    QTest::mouseClick(find<QAbstractButton>("cleanupAppDataButton"), Qt::LeftButton);
    answer(openAlert(view, QStringLiteral("cleanupAlert")), "cancelButton");
    // The short wait lets queued events run, so an uninstall started late would still be counted.
    QTest::qWait(20);
    EXPECT_EQ(companion.uninstallCalls.load(), 0);
    for (const SettingDefinition& definition : AppSettings::persistedKeys)
        EXPECT_TRUE(store->contains(QLatin1String(definition.key))) << definition.key;
}

TEST_F(Cleanup, AFailingUninstallIsReportedInRedAndLeavesTheFiles) {
    seedEveryKey();
    writeFile(logPath);
    // The keys are still removed, but the log stays and the card reports the error and names the
    // launcher log.
    companion.outcome.error = QStringLiteral("Could not remove dorvane-mcp-launcher: Permission denied");
    companion.folder = launcherFolder;
    open();
    runCleanup();
    for (const SettingDefinition& definition : AppSettings::persistedKeys)
        EXPECT_FALSE(store->contains(QLatin1String(definition.key))) << definition.key;
    EXPECT_TRUE(fs::exists(logPath));
    AgentToolsCard* card = view->agentToolsCard();
    EXPECT_TRUE(card->statusIsError());
    EXPECT_NE(card->statusText(), "App data cleaned up.");
    EXPECT_TRUE(card->statusText().contains("Permission denied")) << card->statusText().toStdString();
    EXPECT_TRUE(card->statusText().contains("launcher log")) << card->statusText().toStdString();
    auto* line = child<StatusLine>(card, QStringLiteral("agentStatus"));
    EXPECT_TRUE(line->isVisible());
    // The sheet must carry the same colour that errorColor gives for the line's own palette.
    EXPECT_TRUE(line->styleSheet().contains(errorColor(line->palette()).name())) << line->styleSheet().toStdString();
}

TEST_F(Cleanup, WithNothingInstalledOnlyAnEmptyRealDataFolderGoes) {
    struct Case {
        const char* name;
        std::function<void(const std::string& dataFolder)> prepare;
        bool folderRemains;
    };
    // The link's target lies outside the data folder, so removing the data folder cannot reach it
    // by path.
    const std::string elsewhere = home.path().toStdString() + "/elsewhere";
    const Case cases[] = {
        {"empty folder", [](const std::string& f) { fs::create_directories(f); }, false},
        {"folder with a file", [](const std::string& f) { writeFile(f + "/keep.txt"); }, true},
        {"link to an empty folder",
         [&](const std::string& f) {
             fs::create_directories(elsewhere);
             fs::create_directories(fs::path(f).parent_path());
             fs::create_directory_symlink(elsewhere, f);
         },
         true},
        {"nothing there", [](const std::string&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Each case starts from no folder; the error code keeps a missing folder from throwing.
        fs::remove_all(dataFolder, ignored);
        c.prepare(dataFolder);
        open();
        runCleanup();
        // symlink_status looks at the link itself, not its target, so a link counts as present
        // even if its target were gone.
        EXPECT_EQ(fs::exists(fs::symlink_status(dataFolder)), c.folderRemains);
        EXPECT_EQ(view->agentToolsCard()->statusText(), "App data cleaned up.");
        EXPECT_FALSE(view->agentToolsCard()->statusIsError());
    }
    EXPECT_TRUE(fs::is_directory(elsewhere));  // a link's target is never touched
}

TEST_F(Cleanup, ALogThatIsNoFileStaysAndIsNamed) {
    // A folder by the log's name cannot be removed as a file; the outcome reports it by path, and
    // it keeps the data folder from being empty.
    fs::create_directories(logPath);  // a folder by the log's name
    companion.folder = launcherFolder;
    // Calls the file step directly, with no window or alert.
    const SettingsLogic::CleanupOutcome outcome = AppDataCleanup::removeFiles(companion, dataFolder);
    ASSERT_TRUE(outcome.launcherLog.has_value());
    EXPECT_EQ(outcome.launcherLog->path, logPath);
    EXPECT_TRUE(fs::is_directory(logPath));
    EXPECT_FALSE(outcome.dataFolder.has_value());  // not empty: stays, as intended

    // A link by the log's name goes; its target stays.
    fs::remove(logPath);
    const std::string target = home.path().toStdString() + "/target.log";
    writeFile(target);
    fs::create_symlink(target, logPath);
    // complete() holds here because the link by the log's name could be removed.
    EXPECT_TRUE(AppDataCleanup::removeFiles(companion, dataFolder).complete());
    EXPECT_FALSE(fs::exists(fs::symlink_status(logPath)));
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(Cleanup, RemoveIntegrationAsksThenReportsInTheCard) {
    companion.outcome.removedSomething = true;
    open();
    QTest::mouseClick(find<QAbstractButton>("removeMcpIntegrationButton"), Qt::LeftButton);
    QMessageBox* alert = openAlert(view, QStringLiteral("removeIntegrationAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Remove MCP integration?");
    // Cancelling must not reach the companion.
    answer(alert, "cancelButton");
    EXPECT_EQ(companion.uninstallCalls.load(), 0);

    QTest::mouseClick(find<QAbstractButton>("removeMcpIntegrationButton"), Qt::LeftButton);
    answer(openAlert(view, QStringLiteral("removeIntegrationAlert")), "confirmButton");
    AgentToolsCard* card = view->agentToolsCard();
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->statusText().startsWith("MCP integration removed"); }));
    EXPECT_EQ(card->statusText(), "MCP integration removed (launcher removed; Codex config unchanged (select "
                                  "config.toml to allow automatic removal)).");
    EXPECT_EQ(companion.uninstallCalls.load(), 1);

    // removedSomething false with an error text; the card shows the error in red instead of the
    // removed message.
    companion.outcome = {false, QStringLiteral("Permission denied")};
    QTest::mouseClick(find<QAbstractButton>("removeMcpIntegrationButton"), Qt::LeftButton);
    answer(openAlert(view, QStringLiteral("removeIntegrationAlert")), "confirmButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->statusIsError(); }));
    EXPECT_EQ(card->statusText(), "Failed removing launcher: Permission denied");
}

// The real model and the main window's root view on the same store: the
// cleanup leaves onboarding, no sources and no last Trash action, and a new
// source brings no old one back.
TEST(CleanupWithModel, LeavesOnboardingWithNoSourcesAndNothingComesBack) {
    ModelTestFixture fixture;
    fixture.settings.setBool(QLatin1String(SettingsKey::onboardingComplete), true);
    const ScanSource old = fixture.addSourceFolder("Old");
    AppViewModel& model = fixture.model();
    LastTrashAction action;
    action.attemptedCount = 1;
    action.movedToTrash.push_back({FileURL(fixture.path("Old/a.txt")), std::nullopt});
    fixture.publishLastTrashAction(action);
    ContentView root(model, fixture.settings);
    root.show();
    ASSERT_FALSE(root.showsOnboarding());
    ASSERT_EQ(model.sources().size(), 1u);
    ASSERT_TRUE(model.lastTrashAction().has_value());

    NoCompanionFiles companion;
    // The QPointer lets the test detect the view's deletion; the view is deleted by hand at the
    // end.
    QPointer<SettingsView> view = new SettingsView({fixture.settings, fixture.picker, companion, {}});
    view->show();
    QSignalSpy finished(view.data(), &SettingsView::cleanupFinished);
    QTest::mouseClick(child<QAbstractButton>(view.data(), QStringLiteral("cleanupAppDataButton")), Qt::LeftButton);
    answer(openAlert(view, QStringLiteral("cleanupAlert")), "confirmButton");
    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));

    // The model and root view react to the store through events, so the test polls until all three
    // hold.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return root.showsOnboarding() && model.sources().empty() && !model.lastTrashAction().has_value();
    }));
    EXPECT_FALSE(fixture.settings.contains(QLatin1String(SettingsKey::scanSources)));
    EXPECT_FALSE(fixture.settings.contains(QLatin1String(SettingsKey::lastTrashAction)));

    // A new source after the cleanup brings no old one back.
    fixture.addSourceFolder("New");
    // Lets the model take in the new source before it is counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(model.sources().size(), 1u);
    // A fresh id and the new path show the old source was not brought back from anywhere.
    EXPECT_NE(model.sources().front().id, old.id);
    EXPECT_EQ(model.sources().front().lastResolvedPath, fixture.path("New"));
    ASSERT_EQ(fixture.store.loadSources().size(), 1u);
    delete view.data();
}

}  // namespace
}  // namespace dorvane::test
