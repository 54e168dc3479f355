// The AI tools card in the settings window over the real companion tooling,
// a Codex file in the temporary home and the real server: install, self-test,
// choose and apply, probe, remove; and the cleanup of all app data with the
// real companion files.
#include <QFile>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>

#include "AgentTestSupport.h"
#include "McpCardWindowTest.h"
#include "McpInfoPanel.h"

namespace dorvane::test {
namespace {

namespace fs = std::filesystem;

// Builds the card over McpCardServices, whose tooling, Codex config and worker are the program's
// own, and gives it the current runtime facts and the wall clock (useCard with false) in place of
// the fixed ones the fake fixture uses.
class McpCardRealWindowTest : public McpCardWindowBase {
protected:
    McpCardRealWindowTest() {
        // This home's data folder, and the server of this build.
        MCPToolingEnvironment environment = MCPToolingEnvironment::current();
        // Only this one variable changes in the copied environment, so the installer takes the
        // server binary of this build while every other variable stays as the process has it.
        environment.variables["DORVANE_MCP_SERVER_BIN"] = DORVANE_MCP_SERVER_BINARY;
        // The services must exist before useCard, which keeps references to their tooling, Codex
        // config and worker in the card factory; the unique_ptr keeps those objects at one address
        // for as long as the fixture lives.
        services = std::make_unique<McpCardServices>(*store, std::move(environment));
        useCard({services->tooling(), services->codex(), services->worker()}, false);
        // The tests below look for the launcher, the server and the launcher log in this folder.
        installFolder = home.dataHome().toStdString() + "/dorvane-files/mcp";
    }
    // Members are destroyed only after this body runs, so deleting the window here means the card
    // never outlives the services it refers to.
    ~McpCardRealWindowTest() override { closeWindow(); }

    std::string launcher() const { return installFolder + "/dorvane-mcp-launcher"; }

    std::unique_ptr<McpCardServices> services;
    std::string installFolder;
};

// Runs the whole setup in order, checking the status line after each step, and ends by checking
// that removal gives the Codex file back exactly as it was written.
TEST_F(McpCardRealWindowTest, InstallTestApplyProbeAndRemove) {
    open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(status(), "Launcher not installed yet.");

    // The real install does real file work, so it gets 30 s, not the default 10 s.
    ASSERT_TRUE(click("installRepairButton", 30000));
    EXPECT_EQ(status(), "MCP launcher is ready (with launch logging).");
    EXPECT_TRUE(fs::exists(launcher()));

    // The self-test runs the real server through the launcher and gets the longest wait, 70 s.
    ASSERT_TRUE(click("selfTestButton", 70000));
    EXPECT_EQ(status(), "Self-test passed (4/4).");
    EXPECT_FALSE(card()->statusIsError());

    const std::string config = home.path().toStdString() + "/codex/config.toml";
    // The file already holds a model setting and another server's table, so the test can show that
    // apply adds its own table and that removal takes only that table out again.
    const std::string original = "model = \"o3\"\n\n[mcp_servers.notion]\ncommand = \"npx\"\n";
    agent_test::writeFile(config, original);
    // The click only records the request in FakeCodexPicker; confirm then runs the card's stored
    // completion with this path, as if the file had been picked.
    QTest::mouseClick(find<QAbstractButton>("chooseCodexConfigButton"), Qt::LeftButton);
    codexPicker.confirm(config);
    ASSERT_TRUE(settle());
    EXPECT_EQ(status(), "Codex config file selected.");
    // Choosing the file only reads it; the badge changes only once Apply has written the entry.
    EXPECT_EQ(badge(), "Setup required");

    ASSERT_TRUE(click("applyCodexConfigButton", 30000));
    EXPECT_EQ(status(), QString::fromStdString("Applied MCP config to " + config + " (launcher with logs)."));
    EXPECT_EQ(badge(), "Ready for Codex");
    // The written file must now hold the dorvane-files server table.
    EXPECT_NE(agent_test::readFile(config).find("[mcp_servers.dorvane-files]"), std::string::npos);

    ASSERT_TRUE(click("probeButton", 30000));
    EXPECT_EQ(status(), "Probe completed (exit 0).");
    // The probe's output must name one of the server's tools; on failure the whole output is
    // printed.
    EXPECT_TRUE(controller().state().probeOutput.contains("scan_exact_duplicates")) << controller().state().probeOutput.toStdString();

    QTest::mouseClick(find<QAbstractButton>("removeMcpIntegrationButton"), Qt::LeftButton);
    // Removal asks first; the alert is answered with its confirm button, and the removal work runs
    // only after that.
    answer(openAlert(view, QStringLiteral("removeIntegrationAlert")), "confirmButton");
    ASSERT_TRUE(settle(30000));
    EXPECT_EQ(status(),
              QString::fromStdString("MCP integration removed (launcher removed; removed dorvane-files entry from " + config + ")."));
    EXPECT_FALSE(fs::exists(launcher()));
    EXPECT_EQ(agent_test::readFile(config), original);  // apply then remove gives back its bytes
    EXPECT_EQ(badge(), "Setup required");
}

// A file Codex refuses for a duplicate key under a table whose name is
// 500 KiB long: the card shows the refusal short, in the debug details and
// in Apply's failure line, and the page keeps the window's width.
TEST_F(McpCardRealWindowTest, ALongNameInARefusalKeepsTheCardShortAndThePageWidth) {
    const std::string config = home.path().toStdString() + "/codex/config.toml";
    const std::string name(500 << 10, 'n');
    const std::string text = "[" + name + ".sub.inner]\nx = 1\n[" + name + "]\nsub.y = 2\n";
    agent_test::writeFile(config, text);
    // Only the first three letters of the name are matched, since the card shortens the rest.
    const QString refusal = QStringLiteral("Codex cannot load this file: line 4: duplicate key nnn");
    // U+2026, the ellipsis the card puts where it cut the long name short.
    const QString ellipsis(QChar(0x2026));
    open();
    ASSERT_TRUE(settle());
    QTest::mouseClick(find<QAbstractButton>("chooseCodexConfigButton"), Qt::LeftButton);
    codexPicker.confirm(config);
    ASSERT_TRUE(settle());
    find<QAbstractButton>("debugDetailsDisclosure")->click();
    // The card reads the chosen file in the background, so the test waits for the refusal to
    // appear. On failure only 300 characters are printed, not the half-megabyte text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().codexConfiguredValues().contains(refusal); }, 10000))
        << controller().codexConfiguredValues().left(300).toStdString();
    for (const char* panel : {"debugSummaryPanel", "codexConfiguredPanel"}) {
        const QString body = find<McpInfoPanel>(panel)->body();
        EXPECT_TRUE(body.contains(refusal)) << panel;
        EXPECT_TRUE(body.contains(ellipsis)) << panel;
        // Each panel stays under 1000 characters, although the name alone is 512000.
        EXPECT_LT(body.size(), 1000) << panel;
    }
    expectPageKeepsItsWidth();

    // Apply runs with the same file and is refused too.
    ASSERT_TRUE(click("applyCodexConfigButton", 30000));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Failed to apply Codex config: ") + refusal))
        << status().left(300).toStdString();
    EXPECT_TRUE(status().contains(ellipsis));
    EXPECT_LT(status().size(), 300);
    // A refused apply leaves the file's bytes as they were.
    EXPECT_EQ(agent_test::readFile(config), text);
    expectPageKeepsItsWidth();
}

// The cleanup of all app data removes the installed companion files and clears the card's state.
TEST_F(McpCardRealWindowTest, CleanupRemovesTheCompanionAndResetsTheCard) {
    open();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(click("installRepairButton", 30000));
    ASSERT_TRUE(click("selfTestButton", 70000));
    ASSERT_FALSE(controller().state().selfTestOutput.isEmpty());
    // The launcher log is one of the companion files the cleanup must remove.
    ASSERT_TRUE(fs::exists(installFolder + "/dorvane-mcp-launcher.log"));

    // The spy is made before the click so that the signal cannot arrive unrecorded.
    QSignalSpy finished(view.data(), &SettingsView::cleanupFinished);
    QTest::mouseClick(find<QAbstractButton>("cleanupAppDataButton"), Qt::LeftButton);
    answer(openAlert(view, QStringLiteral("cleanupAlert")), "confirmButton");
    ASSERT_TRUE(finished.wait(30000));
    // After the cleanup signal the card still refreshes from the disk, so the test also waits for
    // it to settle.
    ASSERT_TRUE(settle());

    EXPECT_FALSE(fs::exists(launcher()));
    EXPECT_FALSE(fs::exists(installFolder + "/dorvane-mcp-server"));
    EXPECT_FALSE(fs::exists(installFolder + "/dorvane-mcp-launcher.log"));
    EXPECT_EQ(status(), "App data cleaned up.");
    EXPECT_FALSE(card()->statusIsError());
    const McpCardState& state = controller().state();
    EXPECT_EQ(state.selfTestOutput, "");
    // Both timestamps are reset, not only the self-test output.
    EXPECT_FALSE(state.lastSelfTestAt || state.lastInstallOrRepairAt);
    EXPECT_EQ(state.launcherPath, "");  // refreshed from the disk
    // With no launcher left on the disk, there is nothing to uninstall.
    EXPECT_FALSE(find<QAbstractButton>("uninstallButton")->isEnabled());
}

}  // namespace
}  // namespace dorvane::test
