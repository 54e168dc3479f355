// The AI tools card's controller over scripted fakes: every status line and
// its colour, the self-test and probe reports, removing the integration,
// the badge, the launcher log reload, and the order and busy state of work
// on the worker.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "AgentTestSupport.h"
#include "CodexConfigDocument.h"
#include "FakeBookmarkService.h"
#include "McpCardRig.h"
#include "SettingsKeys.h"
#include "ShownText.h"

namespace dorvane::test {
namespace {

using Action = void (McpCardController::*)();

// A permission-denied file-system error at a fixed launcher path; building the same one again
// gives the description a case expects.
MCPToolingError permissionDenied(const std::string& what) {
    return MCPToolingError::fileSystem(what, "/data/mcp/dorvane-mcp-launcher", EACCES);
}

// Probe result for the fixed command "/bin/server" with the given exit status, time-out flag and
// captured output.
MCPProbeSummary probeEnd(std::int32_t status, bool timedOut, std::string out = {}, std::string err = {}) {
    return {"/bin/server", status, timedOut, std::move(out), std::move(err)};
}

// An apply outcome counts as applied exactly when it is not an error; preview and launcher are
// left empty unless given.
CodexApplyOutcome applyResult(std::string message, bool isError, std::optional<std::string> preview = std::nullopt,
                              std::optional<std::string> launcher = std::nullopt) {
    CodexApplyOutcome outcome;
    outcome.status.message = std::move(message);
    outcome.status.isError = isError;
    outcome.applied = !isError;
    outcome.tablePreview = std::move(preview);
    outcome.launcherPath = std::move(launcher);
    return outcome;
}

// Joins the given lines with newlines to build an expected multi-line report.
QString lines(std::initializer_list<const char*> list) {
    QStringList all;
    for (const char* line : list) all << QString::fromUtf8(line);
    return all.join(QLatin1Char('\n'));
}

// Each case sets up a fresh rig, runs one controller action to completion and checks the status
// line and whether it is shown as an error.
TEST(McpCardControllerTest, EveryFailureHasItsStatusLineAndColour) {
    struct Case {
        const char* name;
        std::function<void(McpCardRig&)> setUp;
        Action action;
        std::function<QString(McpCardRig&)> status;
        bool red;
    };
    // Wraps a fixed expected text in the same callable form as the cases that build their text
    // from the rig.
    const auto text = [](const char* fixed) { return [fixed](McpCardRig&) { return QString::fromUtf8(fixed); }; };
    const std::vector<Case> cases{
        {"install fails", [](McpCardRig& r) { r.tooling.installError = permissionDenied("Could not copy"); },
         &McpCardController::installOrRepair,
         [](McpCardRig&) { return QString::fromStdString(permissionDenied("Could not copy").description()); }, true},
        {"launcher without server", [](McpCardRig& r) { r.tooling.launcher = r.path("mcp/dorvane-mcp-launcher"); },
         &McpCardController::refresh, text("Launcher exists, but MCP server binary was not detected."), true},
        {"nothing installed", [](McpCardRig&) {}, &McpCardController::refresh, text("Launcher not installed yet."), false},
        {"uninstall fails", [](McpCardRig& r) { r.tooling.uninstallError = permissionDenied("Could not remove"); },
         &McpCardController::uninstall,
         [](McpCardRig&) { return QString::fromStdString(permissionDenied("Could not remove").description()); }, true},
        {"uninstall with nothing installed", [](McpCardRig&) {}, &McpCardController::uninstall,
         text("MCP launcher was already not installed."), false},
        {"remove when the launcher stays",
         [](McpCardRig& r) { r.tooling.uninstallError = permissionDenied("Could not remove"); },
         &McpCardController::removeIntegration,
         [](McpCardRig&) {
             // When the launcher stays, removing the integration prefixes the uninstall error with
             // "Failed removing launcher: ".
             return "Failed removing launcher: " + QString::fromStdString(permissionDenied("Could not remove").description());
         },
         true},
        {"self-test cannot run",
         [](McpCardRig& r) { r.tooling.selfTestError = MCPToolingError::processFailed(2, "boom\n"); },
         &McpCardController::runSelfTest, text("MCP command failed with status 2: boom"), true},
        {"self-test not ok", [](McpCardRig& r) { r.tooling.selfTest.status = "failed"; }, &McpCardController::runSelfTest,
         text("Self-test returned non-ok status."), true},
        {"self-test without status", [](McpCardRig&) {}, &McpCardController::runSelfTest,
         text("Self-test returned non-ok status."), true},
        {"no configured command", [](McpCardRig&) {}, &McpCardController::probe,
         text("No command found in [mcp_servers.dorvane-files] in Codex config."), true},
        {"command missing", [](McpCardRig& r) { r.codex.launch = CodexMCPLaunchConfig{r.path("gone"), {}, {}}; },
         &McpCardController::probe,
         [](McpCardRig& r) { return "Configured MCP command path does not exist: " + QString::fromStdString(r.path("gone")); },
         true},
        {"command not executable",
         [](McpCardRig& r) { r.codex.launch = CodexMCPLaunchConfig{r.write("plain", "x"), {}, {}}; },
         &McpCardController::probe,
         [](McpCardRig& r) { return "Configured MCP command is not executable: " + QString::fromStdString(r.path("plain")); },
         true},
        {"probe cannot start",
         [](McpCardRig& r) {
             r.codex.launch = CodexMCPLaunchConfig{r.write("server", "x", 0755), {}, {}};
             r.tooling.probeError = MCPToolingError::processStart("/bin/server", ENOEXEC);
         },
         &McpCardController::probe,
         [](McpCardRig&) {
             return "Probe failed: " + QString::fromStdString(MCPToolingError::processStart("/bin/server", ENOEXEC).description());
         },
         true},
        {"probe timed out",
         [](McpCardRig& r) {
             r.codex.launch = CodexMCPLaunchConfig{r.write("server", "x", 0755), {}, {}};
             r.tooling.probeSummary = probeEnd(15, true);
         },
         &McpCardController::probe, text("Probe timed out."), true},
        {"probe exits with 1",
         [](McpCardRig& r) {
             r.codex.launch = CodexMCPLaunchConfig{r.write("server", "x", 0755), {}, {}};
             r.tooling.probeSummary = probeEnd(1, false);
         },
         &McpCardController::probe, text("Probe failed (exit 1)."), true},
        {"install succeeds",
         [](McpCardRig& r) { r.tooling.installResult = {r.path("mcp/dorvane-mcp-launcher"), r.path("mcp/dorvane-mcp-server")}; },
         &McpCardController::installOrRepair, text("MCP launcher is ready (with launch logging)."), false},
        {"uninstall removes", [](McpCardRig& r) { r.tooling.uninstallRemoves = true; }, &McpCardController::uninstall,
         text("MCP launcher removed. The bundled server remains inside the app."), false},
    };
    // A new rig per case so no tooling or Codex setup from one case leaks into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        McpCardRig rig;
        c.setUp(rig);
        ASSERT_TRUE(rig.run(c.action));
        EXPECT_EQ(rig.card().state().statusMessage, c.status(rig));
        EXPECT_EQ(rig.card().state().statusIsError, c.red);
    }
}

// Self-test output is trimmed of surrounding whitespace; the pass line shows the counts as "3/3"
// only when the third field is given.
TEST(McpCardControllerTest, SelfTestReportsItsCountsAndKeepsTheLastReportOnError) {
    McpCardRig rig;
    rig.tooling.selfTest = {"\n  {\"status\":\"ok\"}  \n", "ok", 3, 3};
    ASSERT_TRUE(rig.run(&McpCardController::runSelfTest));
    EXPECT_EQ(rig.card().state().statusMessage, "Self-test passed (3/3).");
    EXPECT_FALSE(rig.card().state().statusIsError);
    EXPECT_EQ(rig.card().state().selfTestOutput, "{\"status\":\"ok\"}");
    EXPECT_EQ(rig.card().state().lastSelfTestAt, fixedNow());

    rig.tooling.selfTest = {"fine", "ok", std::nullopt, 4};
    ASSERT_TRUE(rig.run(&McpCardController::runSelfTest));
    EXPECT_EQ(rig.card().state().statusMessage, "Self-test passed.");
    EXPECT_EQ(rig.card().state().selfTestOutput, "fine");

    rig.tooling.selfTest = {"bad", "failed", 1, 3};
    ASSERT_TRUE(rig.run(&McpCardController::runSelfTest));
    EXPECT_EQ(rig.card().state().statusMessage, "Self-test returned non-ok status.");
    // A non-ok report replaces the shown output, while a failure to run at all leaves the previous
    // report in place.
    EXPECT_EQ(rig.card().state().selfTestOutput, "bad");  // the report is kept, and shown

    rig.tooling.selfTestError = MCPToolingError::launcherNotInstalled();
    ASSERT_TRUE(rig.run(&McpCardController::runSelfTest));
    EXPECT_EQ(rig.card().state().statusMessage, "MCP launcher is not installed yet.");
    EXPECT_TRUE(rig.card().state().statusIsError);
    EXPECT_EQ(rig.card().state().selfTestOutput, "bad");
    EXPECT_EQ(rig.card().state().lastSelfTestAt, fixedNow());
}

// The probe report lists command, arguments joined by " | " or "(none)", the cwd, exit code,
// time-out and both streams, each "(empty)" when blank.
TEST(McpCardControllerTest, ProbeReportsTheRunLineByLine) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> cwd;
        MCPProbeSummary end;
        // An empty cwd in the config is not passed as a folder, so only "/srv" reaches the probe.
        std::optional<std::string> workingFolder;  // what the probe was started in
        QString report;
        QString status;
    };
    const std::vector<Case> cases{
        {"exit 0, empty cwd",
         {"--stdio", "two words"},
         std::string(),
         probeEnd(0, false, "{\"id\":1}\n{\"id\":2}", ""),
         std::nullopt,
         lines({"MCP probe:", "Command: /bin/server", "Arguments: --stdio | two words", "CWD: ", "Exit code: 0",
                "Timed out: no", "STDOUT:", "{\"id\":1}\n{\"id\":2}", "STDERR:", "(empty)"}),
         "Probe completed (exit 0)."},
        {"exit 1, no arguments, no cwd",
         {},
         std::nullopt,
         probeEnd(1, false, "", "bad flag"),
         std::nullopt,
         lines({"MCP probe:", "Command: /bin/server", "Arguments: (none)", "CWD: (default)", "Exit code: 1",
                "Timed out: no", "STDOUT:", "(empty)", "STDERR:", "bad flag"}),
         "Probe failed (exit 1)."},
        {"time-out in a folder",
         {"-v"},
         std::string("/srv"),
         probeEnd(15, true),
         std::string("/srv"),
         lines({"MCP probe:", "Command: /bin/server", "Arguments: -v", "CWD: /srv", "Exit code: 15", "Timed out: yes",
                "STDOUT:", "(empty)", "STDERR:", "(empty)"}),
         "Probe timed out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        McpCardRig rig;
        const std::string command = rig.write("server", "#!/bin/sh\n", 0755);
        rig.codex.launch = CodexMCPLaunchConfig{command, c.arguments, c.cwd};
        rig.tooling.probeSummary = c.end;
        // A refresh first lets the controller learn the log path, so the probe's log reload can
        // say the log is not found yet.
        ASSERT_TRUE(rig.run(&McpCardController::refresh));  // knows where the log is
        ASSERT_TRUE(rig.run(&McpCardController::probe));
        ASSERT_TRUE(rig.tooling.probed);
        EXPECT_EQ(rig.tooling.probed->command, command);
        EXPECT_EQ(rig.tooling.probed->arguments, c.arguments);
        EXPECT_EQ(rig.tooling.probed->workingFolder, c.workingFolder);
        // Each probe is started with a five-second time-out.
        EXPECT_EQ(rig.tooling.probed->timeout, 5.0);
        EXPECT_EQ(rig.card().state().probeOutput, c.report);
        EXPECT_EQ(rig.card().state().statusMessage, c.status);
        EXPECT_EQ(rig.card().state().lastProbeAt, fixedNow());
        EXPECT_EQ(rig.card().state().launcherLogOutput, "Launcher log:\n(launcher log not found yet)");
    }
}

// After a successful probe, every kind of failure must empty the report, set the error flag and
// still stamp the probe time.
TEST(McpCardControllerTest, AProbeThatCannotRunEmptiesTheReportAndKeepsTheTime) {
    McpCardRig rig;
    rig.codex.launch = CodexMCPLaunchConfig{rig.write("server", "x", 0755), {}, {}};
    rig.tooling.probeSummary = probeEnd(0, false, "hi");
    ASSERT_TRUE(rig.run(&McpCardController::probe));
    ASSERT_FALSE(rig.card().state().probeOutput.isEmpty());

    // Each failure, and whether it got as far as starting the command.
    const std::vector<std::pair<std::function<void()>, bool>> failures{
        {[&] { rig.tooling.probeError = MCPToolingError::processStart("/bin/server", ENOENT); }, true},
        {[&] { rig.codex.launch = CodexMCPLaunchConfig{rig.write("plain", "x"), {}, {}}; }, false},
        {[&] { rig.codex.launch = CodexMCPLaunchConfig{rig.path("gone"), {}, {}}; }, false},
        {[&] { rig.codex.launch.reset(); }, false},
    };
    // started tells whether the failure happened inside the tooling probe call or before the
    // controller ever reached it.
    for (const auto& [fail, started] : failures) {
        rig.tooling.probed.reset();
        rig.tooling.probeError.reset();
        fail();
        ASSERT_TRUE(rig.run(&McpCardController::probe));
        EXPECT_TRUE(rig.card().state().statusIsError);
        EXPECT_EQ(rig.card().state().probeOutput, "");
        EXPECT_EQ(rig.card().state().lastProbeAt, fixedNow());
        EXPECT_EQ(rig.tooling.probed.has_value(), started);
    }
    // The failure names its cause: no entry of ours, or a file Codex refuses.
    EXPECT_EQ(rig.card().state().statusMessage, "No command found in [mcp_servers.dorvane-files] in Codex config.");
    // A Codex load problem stops the probe before it starts and is quoted in the status line.
    rig.codex.problem = "line 3: duplicate key 'command'";
    ASSERT_TRUE(rig.run(&McpCardController::probe));
    EXPECT_EQ(rig.card().state().statusMessage,
              "Probe not run: Codex cannot load this file: line 3: duplicate key 'command'");
    EXPECT_FALSE(rig.tooling.probed);
    // A command as long as the file is quoted by its ends.
    rig.codex.problem.reset();
    // A command of 500 << 10 = 512000 characters must be shortened in the status line to both ends
    // around an ellipsis, within shown_text::kMaxText.
    rig.codex.launch = CodexMCPLaunchConfig{std::string(500 << 10, 'x'), {}, {}};
    ASSERT_TRUE(rig.run(&McpCardController::probe));
    const QString line = rig.card().state().statusMessage;
    EXPECT_TRUE(line.startsWith("Configured MCP command path does not exist: xxx")) << line.left(100).toStdString();
    EXPECT_TRUE(line.contains(QChar(0x2026)));
    EXPECT_LE(std::size_t(line.size()), shown_text::kMaxText);
}

// The status line names the launcher outcome and the Codex outcome; with no Codex phrase it says
// the config is unchanged and how to allow removal.
TEST(McpCardControllerTest, RemovingTheIntegrationNamesBothParts) {
    struct Case {
        bool removed;
        std::optional<std::string> codexPhrase;
        QString status;
    };
    const std::vector<Case> cases{
        {true, "removed dorvane-files entry from /h/.codex/config.toml",
         "MCP integration removed (launcher removed; removed dorvane-files entry from /h/.codex/config.toml)."},
        {true, std::nullopt,
         "MCP integration removed (launcher removed; Codex config unchanged (select config.toml to allow automatic "
         "removal))."},
        {false, "no dorvane-files entry found in Codex config",
         "MCP integration removed (launcher was already not installed; no dorvane-files entry found in Codex config)."},
        {false, std::nullopt,
         "MCP integration removed (launcher was already not installed; Codex config unchanged (select config.toml to "
         "allow automatic removal))."},
    };
    for (const Case& c : cases) {
        McpCardRig rig;
        rig.tooling.selfTest = {"report", "ok", 1, 1};
        rig.tooling.installResult = {"/l", "/s"};
        rig.codex.applyOutcome = applyResult("Applied MCP config to /c (launcher with logs).", false, "[t]", "/l");
        // Install, self-test and apply first so there are reports, times and an applied flag for
        // the removal to clear.
        for (Action action : {&McpCardController::installOrRepair, &McpCardController::runSelfTest,
                              &McpCardController::applyAutomatically})
            ASSERT_TRUE(rig.run(action));
        ASSERT_TRUE(rig.card().state().autoConfigApplied);

        rig.tooling.uninstallRemoves = c.removed;
        rig.codex.removePhrase = c.codexPhrase;
        // After removal the card refreshes from disk, so the server path it then shows comes from
        // detection.
        rig.tooling.sourceServer = "/found/server";
        ASSERT_TRUE(rig.run(&McpCardController::removeIntegration));
        const McpCardState& state = rig.card().state();
        EXPECT_EQ(state.statusMessage, c.status);
        EXPECT_FALSE(state.statusIsError);
        EXPECT_EQ(state.selfTestOutput, "");
        EXPECT_EQ(state.probeOutput, "");
        EXPECT_EQ(state.appliedConfigTablePreview, "");
        EXPECT_FALSE(state.autoConfigApplied);
        EXPECT_FALSE(state.lastInstallOrRepairAt || state.lastAutoApplyAt || state.lastSelfTestAt || state.lastProbeAt ||
                     state.lastLauncherLogRefreshAt);
        // Refreshed from what is left on disk.
        EXPECT_EQ(state.launcherPath, "");
        EXPECT_EQ(state.serverBinaryPath, "/found/server");
        EXPECT_EQ(state.launcherLogOutput, "Launcher log:\n(launcher log not found yet)");
    }

    // When the launcher cannot be removed, the Codex entry is not touched at all.
    McpCardRig stays;
    stays.tooling.uninstallError = permissionDenied("Could not remove");
    ASSERT_TRUE(stays.run(&McpCardController::removeIntegration));
    const auto calls = stays.codex.log.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "removeEntryIfAccessible"), 0);
}

// The badge needs both an installed launcher and a Codex table for the server under either
// spelling, dorvane-files or dorvane_files; another table or no file does not count.
TEST(McpCardControllerTest, BadgeAndStepsFollowThePathsAndTheTable) {
    const std::vector<std::pair<std::optional<std::string>, bool>> tables{
        {"[mcp_servers.dorvane-files]\ncommand = \"/x\"\n", true},
        {"# old\n[mcp_servers.dorvane_files]\ncommand = \"/y\"\n", true},
        {"[mcp_servers.other]\ncommand = \"/z\"\n", false},
        {std::nullopt, false},
    };
    for (const bool installed : {false, true}) {
        for (const auto& [text, configured] : tables) {
            SCOPED_TRACE(text.value_or("(no file)") + (installed ? " installed" : ""));
            McpCardRig rig;
            if (installed) {
                rig.tooling.launcher = "/data/mcp/dorvane-mcp-launcher";
                rig.tooling.installedServer = "/data/mcp/dorvane-mcp-server";
            }
            rig.codex.current.text = text;
            rig.codex.current.status = text ? "ok" : "file not found or unreadable.";
            ASSERT_TRUE(rig.run(&McpCardController::refresh));
            EXPECT_EQ(rig.card().isInstalled(), installed);
            EXPECT_EQ(rig.card().codexHasServer(), configured);
            EXPECT_EQ(rig.card().isReady(), installed && configured);
            EXPECT_EQ(rig.card().badgeText(), installed && configured ? "Ready for Codex" : "Setup required");
        }
    }
}

// Reloading a missing log is not an error and leaves the refresh time unset.
TEST(McpCardControllerTest, LauncherLogReloadShowsWhatIsThere) {
    McpCardRig rig;
    ASSERT_TRUE(rig.run(&McpCardController::refresh));
    ASSERT_EQ(rig.card().state().launcherLogPath, rig.tooling.logPath());

    ASSERT_TRUE(rig.run(&McpCardController::refreshLauncherLog));
    EXPECT_EQ(rig.card().state().launcherLogOutput, "Launcher log:\n(launcher log not found yet)");
    EXPECT_EQ(rig.card().state().statusMessage, "Launcher log not found yet.");
    EXPECT_FALSE(rig.card().state().statusIsError);
    EXPECT_FALSE(rig.card().state().lastLauncherLogRefreshAt);

    // A log of only whitespace is reported as existing but empty; real content is shown with its
    // outer blank lines trimmed.
    rig.write("mcp/dorvane-mcp-launcher.log", " \n\t\n");
    rig.tooling.logText = " \n\t\n";
    ASSERT_TRUE(rig.run(&McpCardController::refreshLauncherLog));
    EXPECT_EQ(rig.card().state().launcherLogOutput, "Launcher log:\n(launcher log exists but is empty)");
    EXPECT_EQ(rig.card().state().statusMessage, "Launcher log refreshed.");
    EXPECT_EQ(rig.card().state().lastLauncherLogRefreshAt, fixedNow());

    rig.tooling.logText = "\nstarted server\nexit 0\n";
    ASSERT_TRUE(rig.run(&McpCardController::refreshLauncherLog));
    EXPECT_EQ(rig.card().state().launcherLogOutput, "Launcher log:\nstarted server\nexit 0");

    // A log that exists but cannot be read counts as not found.
    rig.tooling.logError = permissionDenied("Could not read the launcher log");
    ASSERT_TRUE(rig.run(&McpCardController::refreshLauncherLog));
    EXPECT_EQ(rig.card().state().statusMessage, "Launcher log not found yet.");

    // Without a folder there is no log path: the output empties, the status stays.
    rig.tooling.folderError = permissionDenied("Could not create the data folder");
    ASSERT_TRUE(rig.run(&McpCardController::refresh));
    EXPECT_EQ(rig.card().state().launcherLogPath, "");
    rig.card().setStatus(QStringLiteral("kept"), false);
    ASSERT_TRUE(rig.run(&McpCardController::refreshLauncherLog));
    EXPECT_EQ(rig.card().state().launcherLogOutput, "");
    EXPECT_EQ(rig.card().state().statusMessage, "kept");
}

// A successful apply takes its launcher path and table preview from the service's outcome;
// choosing another config file clears the applied flag.
TEST(McpCardControllerTest, ApplyTakesTheServicesOutcomeAndChoosingClearsIt) {
    McpCardRig rig;
    rig.codex.chosen = true;
    rig.codex.applyOutcome = applyResult("Applied MCP config to /c/config.toml (launcher with logs).", false,
                                         "[mcp_servers.dorvane-files]\ncommand = \"/opt/server\"", "/opt/server");
    ASSERT_TRUE(rig.run(&McpCardController::applyAutomatically));
    EXPECT_TRUE(rig.card().state().autoConfigApplied);
    EXPECT_EQ(rig.card().state().launcherPath, "/opt/server");
    EXPECT_EQ(rig.card().state().lastAutoApplyAt, fixedNow());
    EXPECT_EQ(rig.card().state().appliedConfigTablePreview, "[mcp_servers.dorvane-files]\ncommand = \"/opt/server\"");

    rig.card().chooseConfigFile("/c/other.toml");
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(rig.card().state().autoConfigApplied);
    EXPECT_EQ(rig.card().state().statusMessage, "Codex config file selected.");

    // A failed apply clears the flag and the table; an access refusal keeps the table.
    rig.codex.applyOutcome = applyResult("Access denied for selected Codex config file.", true);
    ASSERT_TRUE(rig.run(&McpCardController::applyAutomatically));
    EXPECT_TRUE(rig.card().state().statusIsError);
    EXPECT_FALSE(rig.card().state().appliedConfigTablePreview.isEmpty());
    rig.codex.applyOutcome = applyResult("Failed to apply Codex config: x", true, std::string());
    ASSERT_TRUE(rig.run(&McpCardController::applyAutomatically));
    EXPECT_TRUE(rig.card().state().appliedConfigTablePreview.isEmpty());
    EXPECT_EQ(rig.card().state().lastAutoApplyAt, fixedNow());

    // A failed choice shows the service's status text in red.
    rig.codex.chooseStatus = {"Failed to save config file access: gone", true};
    rig.card().chooseConfigFile("/gone");
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.card().state().statusMessage, "Failed to save config file access: gone");
    EXPECT_TRUE(rig.card().state().statusIsError);
}

// With the gate closed the install is held on the worker; the self-test queued behind it waits,
// and the card reports busy once through busyChanged.
TEST(McpCardControllerTest, WorkRunsInOrderOnTheWorkerWhileTheCardIsBusy) {
    McpCardRig rig;
    QSignalSpy busy(rig.controller.get(), &McpCardController::busyChanged);
    rig.tooling.installResult = {"/l", "/s"};
    rig.tooling.selfTest = {"", "ok", 1, 1};
    rig.tooling.gate.close();
    rig.card().installOrRepair();
    rig.card().runSelfTest();
    EXPECT_TRUE(rig.card().isBusy());
    ASSERT_EQ(busy.count(), 1);
    EXPECT_TRUE(busy.at(0).at(0).toBool());

    // The install is held on the worker; the main thread keeps turning.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.tooling.gate.hasWaiter(); }, 5000));
    // A timer firing proves the main event loop keeps running while the worker is blocked, and no
    // status has been set yet.
    QTimer tick;
    QSignalSpy ticks(&tick, &QTimer::timeout);
    tick.start(5);
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_EQ(rig.card().state().statusMessage, "");
    EXPECT_TRUE(rig.card().isBusy());

    // Once the gate opens both jobs finish in the order asked, busy falls back to false, and the
    // self-test's status is the last one written.
    rig.tooling.gate.open();
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(rig.card().isBusy());
    ASSERT_EQ(busy.count(), 2);
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    const auto calls = rig.tooling.log.calls();
    const auto install = std::find(calls.begin(), calls.end(), "installOrRepairLauncher");
    const auto selfTest = std::find(calls.begin(), calls.end(), "runSelfTest");
    ASSERT_NE(install, calls.end());
    EXPECT_LT(install, selfTest);
    EXPECT_EQ(rig.card().state().statusMessage, "Self-test passed (1/1).");
}

// A status set after a refresh was asked for but before it finished wins over the refresh's own
// status; the rest of the refresh still applies.
TEST(McpCardControllerTest, AStatusSetAfterARefreshWasAskedForStays) {
    McpCardRig rig;
    rig.tooling.gate.close();
    rig.card().refresh();
    rig.card().setStatus(QStringLiteral("App data cleaned up."), false);
    rig.tooling.gate.open();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.card().state().statusMessage, "App data cleaned up.");
    EXPECT_EQ(rig.card().state().launcherLogPath, rig.tooling.logPath());  // the rest of the refresh applies
    // A later refresh speaks again.
    ASSERT_TRUE(rig.run(&McpCardController::refresh));
    EXPECT_EQ(rig.card().state().statusMessage, "Launcher not installed yet.");
}

// The controller is destroyed while its install is held on the worker.
TEST(McpCardControllerTest, AResultForAClosedCardIsDropped) {
    McpCardRig rig;
    rig.tooling.gate.close();
    rig.card().installOrRepair();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.tooling.gate.hasWaiter(); }, 5000));
    rig.controller.reset();
    rig.tooling.gate.open();
    // The worker finishes the install; nothing is left to apply it to.
    QFuture<int> after = rig.worker.submit([] { return 1; });
    after.waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(after.result(), 1);
}

// The cleanup clears reports, times and the applied flag but keeps the launcher path and the
// debug-details choice.
TEST(McpCardControllerTest, TheCleanupResetsReportsTimesAndTheAppliedFlagOnly) {
    McpCardRig rig;
    rig.tooling.installResult = {"/l", "/s"};
    rig.tooling.selfTest = {"r", "ok", 1, 1};
    rig.codex.applyOutcome = applyResult("ok", false, "[t]");
    for (Action action : {&McpCardController::refresh, &McpCardController::installOrRepair,
                          &McpCardController::runSelfTest, &McpCardController::applyAutomatically})
        ASSERT_TRUE(rig.run(action));
    rig.card().setShowDebugDetails(true);
    rig.card().resetAfterCleanup();
    const McpCardState& state = rig.card().state();
    EXPECT_EQ(state.selfTestOutput, "");
    EXPECT_EQ(state.launcherLogOutput, "");
    EXPECT_EQ(state.appliedConfigTablePreview, "");
    EXPECT_FALSE(state.autoConfigApplied);
    EXPECT_FALSE(state.lastInstallOrRepairAt || state.lastSelfTestAt || state.lastAutoApplyAt);
    EXPECT_EQ(state.launcherPath, "/l");
    EXPECT_TRUE(state.showDebugDetails);
}

// The card watches the selected Codex file and re-reads it when it changes on disk.
TEST(McpCardControllerTest, TheCardLooksAgainWhenTheCodexFileOrTheChoiceChanges) {
    McpCardRig rig;
    const std::string config = rig.write("codex/config.toml", "model = \"o3\"\n");
    rig.codex.current = {config, "Selected file", "ok", "model = \"o3\"\n"};
    ASSERT_TRUE(rig.run(&McpCardController::refresh));
    ASSERT_FALSE(rig.card().codexHasServer());

    // An editor replaces the file (a new file renamed over it).
    rig.codex.current.text = "[mcp_servers.dorvane-files]\ncommand = \"/x\"\n";
    // Writing a new file and renaming it over the old one replaces the watched file, which the
    // card must still notice.
    rig.write("codex/config.toml.tmp", *rig.codex.current.text);
    ASSERT_EQ(std::rename(rig.path("codex/config.toml.tmp").c_str(), config.c_str()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.card().codexHasServer(); }, 5000));

    // And once more: the watch was set again on the new file.
    rig.codex.current.text = "model = \"o4\"\n";
    rig.write("codex/config.toml", *rig.codex.current.text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.card().codexHasServer(); }, 5000));

    // Another file chosen in another window: the stored choice changes.
    QSignalSpy changed(rig.controller.get(), &McpCardController::changed);
    rig.codex.current = {"/elsewhere/config.toml", "Selected file", "ok",
                         "[mcp_servers.dorvane_files]\ncommand = \"/y\"\n"};
    // Changing the stored bookmark, as another window would, makes the card look again at the
    // newly chosen file.
    rig.store.setData(QLatin1String(SettingsKey::codexConfigBookmarkData), QByteArrayLiteral("other"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.card().codexHasServer(); }, 5000));
    EXPECT_GE(changed.count(), 2);  // the choice at once, the look when it arrives
}

// codexFolderReady is emitted only for a folder that exists; the rig's own root, path(""), does.
TEST(McpCardControllerTest, OpenCodexFolderOnlyNamesAnExistingFolder) {
    McpCardRig rig;
    QSignalSpy ready(rig.controller.get(), &McpCardController::codexFolderReady);
    rig.codex.folder = rig.path("missing/.codex");
    ASSERT_TRUE(rig.run(&McpCardController::openCodexFolder));
    EXPECT_EQ(ready.count(), 0);
    rig.codex.folder = rig.path("");
    ASSERT_TRUE(rig.run(&McpCardController::openCodexFolder));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).toString(), QString::fromStdString(rig.path("")));
}

// A look reads the file once and parses it once, on the worker; the card's
// texts and debug panels are built from that look on the window's thread.
TEST(McpCardControllerTest, TheCodexFileIsParsedOncePerLookAndNeverByTheTexts) {
    McpCardRig rig;
    rig.codex.current = {"/home/ann/codex.toml", "Selected file", "ok",
                         "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n"};
    const std::uint64_t before = CodexConfigDocument::readCount();
    ASSERT_TRUE(rig.run(&McpCardController::refresh));
    EXPECT_EQ(CodexConfigDocument::readCount(), before + 1);
    const auto calls = rig.codex.log.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "snapshot"), 1);
    rig.card().setShowDebugDetails(true);
    EXPECT_TRUE(rig.card().codexConfiguredValues().endsWith("command = \"/s\""));
    EXPECT_TRUE(rig.card().debugSummary().contains("Codex configured launch: /s args=[] cwd=(default)"));
    EXPECT_TRUE(rig.card().runtimeDiagnostics().contains("Codex configured launch: /s args=[] cwd=(default)"));
    EXPECT_EQ(rig.card().badgeText(), "Setup required");
    EXPECT_TRUE(rig.card().codexHasServer());
    EXPECT_EQ(CodexConfigDocument::readCount(), before + 1);
}

// The launch line of the debug details for what Codex does with the file.
TEST(McpCardControllerTest, TheLaunchLineSaysWhatCodexDoes) {
    using Unread = CodexConfigSnapshot::Unread;
    const struct {
        std::optional<std::string> text;
        Unread unread;
        std::string summary;
        bool starts;
    } rows[] = {
        {"[mcp_servers.dorvane-files]\nurl = \"http://127.0.0.1:8000/mcp\"\n", Unread::none,
         "(HTTP server: http://127.0.0.1:8000/mcp)", false},
        {"[mcp_servers.dorvane_files]\nurl = \"http://h/mcp\"\n", Unread::none, "(HTTP server: http://h/mcp)", false},
        {"[mcp_servers.dorvane-files]\ncommand = \"/n\"\nenabled = false\n\n[mcp_servers.dorvane_files]\ncommand = \"/o\"\n",
         Unread::none, "/o args=[] cwd=(default)", true},
        {"t = 23:59:60\n[mcp_servers.dorvane-files]\ncommand = \"/s\"\n", Unread::none, "/s args=[] cwd=(default)", true},
        {"[mcp_servers.dorvane-files]\ncommand = \"\"\n", Unread::none, "\"\" args=[] cwd=(default)", false},
        {"[mcp_servers.dorvane-files]\ncommand = \"/s\"\n[mcp_servers.other]\napproval_policy = \"never\"\n", Unread::none,
         "(Codex cannot load this file: line 3: mcp_servers.other has no command or url)", false},
        {std::nullopt, Unread::tooLarge, "(the file is too large to read)", false},
        {std::nullopt, Unread::notUtf8, "(Codex cannot load this file: it is not UTF-8 text)", false},
        {std::nullopt, Unread::none, "(not found)", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.summary);
        McpCardRig rig;
        // With no text the status reads unreadable or missing; the unread reason decides which of
        // the last three summaries is shown.
        rig.codex.current = {"/home/ann/codex.toml", "Selected file", row.text ? "ok" : "file is unreadable or missing.",
                             row.text, row.unread};
        ASSERT_TRUE(rig.run(&McpCardController::refresh));
        EXPECT_EQ(rig.card().observation().launchSummary, row.summary);
        EXPECT_EQ(rig.card().codexHasServer(), row.starts);
    }
}

// The real service's snapshot of a default file Codex loads but the program
// does not read (over the read limit), and of one Codex refuses (not UTF-8).
TEST(McpCardControllerTest, AnUnreadFileSaysWhyInTheLaunchLine) {
    agent_test::CompanionFixture fixture;
    const MCPToolingManager manager = fixture.manager();
    QTemporaryDir settingsFolder;
    SettingsStore settings(settingsFolder.filePath(QStringLiteral("settings.json")));
    FakeBookmarkService bookmarks;
    const CodexConfigService service(manager, settings, bookmarks, false);
    const std::string config = fixture.path("home/.codex/config.toml");
    const std::string table = "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n";

    // (16 << 20) + 1 = 16777217 padding bytes push the file past the read limit, so the summary
    // says it is too large even though the table at its top is valid.
    agent_test::writeFile(config, table + "# " + std::string((std::size_t(16) << 20) + 1, 'x') + "\n");
    EXPECT_EQ(McpCardTexts::launchSummary(service.snapshot(), nullptr), "(the file is too large to read)");
    // One 0xFF byte makes the whole file not UTF-8, which Codex refuses.
    agent_test::writeFile(config, table + "bad = \"\xFF\"\n");
    EXPECT_EQ(McpCardTexts::launchSummary(service.snapshot(), nullptr),
              "(Codex cannot load this file: it is not UTF-8 text)");
    ::unlink(config.c_str());
    EXPECT_EQ(McpCardTexts::launchSummary(service.snapshot(), nullptr), "(not found)");
}

}  // namespace
}  // namespace dorvane::test
