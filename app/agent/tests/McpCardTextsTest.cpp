// The debug details' four panels and the date text, against fixed state.
#include <gtest/gtest.h>

#include "McpCardRig.h"
#include "McpCardTexts.h"

namespace dorvane::test {
namespace {

// The C locale fixes the date format in the expected strings: for example, fixedNow reads "2 Jan
// 2025, 03:04:05".
const QLocale kC = QLocale::c();

// The fields are the path, the source label, the status and no file text, which the texts show as
// a missing default file.
CodexConfigSnapshot missingDefault() {
    return {"/home/ann/.codex/config.toml", "Default path", "file not found or unreadable.", std::nullopt};
}

// A selected file that was read, with text as its contents; the "ok" status appears in none of the
// expected panels.
CodexConfigSnapshot selected(std::string text) {
    return {"/home/ann/codex.toml", "Selected file", "ok", std::move(text)};
}

// An empty time reads "never"; the same instant in the C and US English locales differs in
// day/month order and in 12- versus 24-hour clock, so the locale argument is used.
TEST(McpCardTextsTest, DatesReadNeverOrTheMediumStyles) {
    EXPECT_EQ(McpCardTexts::debugDate(std::nullopt, kC), "never");
    EXPECT_EQ(McpCardTexts::debugDate(fixedNow(), kC), "2 Jan 2025, 03:04:05");
    EXPECT_EQ(McpCardTexts::debugDate(fixedNow(), QLocale(QLocale::English, QLocale::UnitedStates)),
              "Jan 2, 2025, 3:04:05 AM");
}

// A default-constructed state has no timestamps, so all four "Last" lines read never, and with no
// launch summary the launch line reads "(not found)".
TEST(McpCardTextsTest, DebugSummaryOfAFreshCard) {
    McpCardObservation seen;
    seen.snapshot = missingDefault();
    EXPECT_EQ(McpCardTexts::debugSummary(McpCardState{}, seen, QStringLiteral("Direct download"), kC),
              "Build channel: Direct download\n"
              "Codex config source: Default path\n"
              "Codex config status: file not found or unreadable.\n"
              "Codex configured launch: (not found)\n"
              "Last install/repair: never\n"
              "Last auto-apply: never\n"
              "Last self-test: never\n"
              "Last probe: never");
}

// First with empty paths; then seen.server describes a different path than state.serverBinaryPath,
// and the server lines still say no, so an observation counts only when its path matches the
// state's.
TEST(McpCardTextsTest, DetectedValuesAnswerForThePathsTheyWereAskedAbout) {
    McpCardState state;
    McpCardObservation seen;
    EXPECT_EQ(McpCardTexts::detectedValues(state, seen),
              "App runtime detection:\n"
              "Launcher path: (not installed)\n"
              "Launcher exists: no\n"
              "Launcher executable: no\n"
              "Launcher log path: (not set)\n"
              "Launcher log exists: no\n"
              "Server binary path: (not found)\n"
              "Server exists: no\n"
              "Server executable: no");

    state.launcherPath = "/d/mcp/dorvane-mcp-launcher";
    state.launcherLogPath = "/d/mcp/dorvane-mcp-launcher.log";
    state.serverBinaryPath = "/opt/server";
    seen.launcher = {state.launcherPath, true, true};
    seen.launcherLog = {state.launcherLogPath, false, false};
    seen.server = {"/elsewhere/server", true, true};  // about another path: no answer
    EXPECT_EQ(McpCardTexts::detectedValues(state, seen),
              "App runtime detection:\n"
              "Launcher path: /d/mcp/dorvane-mcp-launcher\n"
              "Launcher exists: yes\n"
              "Launcher executable: yes\n"
              "Launcher log path: /d/mcp/dorvane-mcp-launcher.log\n"
              "Launcher log exists: no\n"
              "Server binary path: /opt/server\n"
              "Server exists: no\n"
              "Server executable: no");
}

// Through a look of the card: the panel is built from the look's reading.
TEST(McpCardTextsTest, CodexPanelShowsTheTableTheLegacyTableOrWhyNot) {
    // The expected panels show the following: the dash-named table trimmed of trailing blank lines
    // and of later tables; an underscore name flagged as legacy; a quoted escaped key under
    // [mcp_servers] kept with its comment while the commented-out table is dropped; a disabled
    // entry falling back to the legacy one; a repeated key reported with its line, here the third;
    // a missing entry as a status; and an unread file as the snapshot's status.
    const struct {
        CodexConfigSnapshot snapshot;
        QString panel;
    } cases[] = {
        {missingDefault(),
         "Codex config file (Default path): /home/ann/.codex/config.toml\nStatus: file not found or unreadable."},
        {selected("model = \"o3\"\n\n[mcp_servers.dorvane-files]\ncommand = \"/s\"\ncwd = \"/\"\n\n\n[other]\nx = 1\n"),
         "Codex config file (Selected file): /home/ann/codex.toml\n[mcp_servers.dorvane-files]\ncommand = \"/s\"\ncwd = \"/\""},
        {selected("[mcp_servers.dorvane_files]\ncommand = \"/old\"\n"),
         "Codex config file (Selected file): /home/ann/codex.toml\nFound legacy key (underscore):\n"
         "[mcp_servers.dorvane_files]\ncommand = \"/old\""},
        {selected("[mcp_servers]\n\"dorvane\\u002Dfiles\".command = \"/s\" # mine\n# [mcp_servers.github]\n"),
         "Codex config file (Selected file): /home/ann/codex.toml\n\"dorvane\\u002Dfiles\".command = \"/s\" # mine"},
        // Codex starts the older name when the written one is disabled.
        {selected("[mcp_servers.dorvane-files]\ncommand = \"/n\"\nenabled = false\n[mcp_servers.dorvane_files]\n"
                  "command = \"/o\"\n"),
         "Codex config file (Selected file): /home/ann/codex.toml\nFound legacy key (underscore):\n"
         "[mcp_servers.dorvane_files]\ncommand = \"/o\""},
        {selected("[mcp_servers.dorvane-files]\ncommand = \"/a\"\ncommand = \"/b\"\n"),
         "Codex config file (Selected file): /home/ann/codex.toml\nStatus: Codex cannot load this file: line 3: Error "
         "while parsing key-value pair: cannot redefine existing string 'command'"},
        {selected("[mcp_servers.notion]\ncommand = \"n\"\n"),
         "Codex config file (Selected file): /home/ann/codex.toml\nStatus: no [mcp_servers.dorvane-files] entry found."},
        {{"(invalid bookmark)", "Selected file", "bookmark could not be resolved: x", std::nullopt},
         "Codex config file (Selected file): (invalid bookmark)\nStatus: bookmark could not be resolved: x"},
    };
    // A fresh rig for each case, so each refresh reads only its own snapshot through the fake
    // Codex.
    for (const auto& c : cases) {
        McpCardRig rig;
        rig.codex.current = c.snapshot;
        // The refresh must settle within the rig's ten-second wait before the panel is read.
        ASSERT_TRUE(rig.run(&McpCardController::refresh));
        EXPECT_EQ(rig.card().codexConfiguredValues(), c.panel);
    }
}

// The first call checks all nineteen lines; the second clears facts to check the fallbacks.
TEST(McpCardTextsTest, RuntimeDiagnosticsOfThisProcess) {
    McpCardState state;
    state.launcherLogPath = "/d/mcp/dorvane-mcp-launcher.log";
    state.lastProbeAt = fixedNow();
    McpCardObservation seen;
    seen.snapshot = missingDefault();
    seen.launchSummary = "/s args=[] cwd=/";
    McpRuntimeFacts facts = fixedFacts();
    // Sandboxed reads unknown because fixedFacts sets no sandboxId, Resources reads (unknown)
    // because seen has no resourcesFolder, and the launch line is seen.launchSummary as given.
    EXPECT_EQ(McpCardTexts::runtimeDiagnostics(state, seen, facts, kC),
              "App: com.example.files v1.2.0 (42)\n"
              "Build channel: Direct download\n"
              "PID: 4711\n"
              "Sandboxed: unknown\n"
              "Home dir: /home/ann\n"
              "CWD: /work\n"
              "Bundle path: /opt/df/bin\n"
              "Executable path: /opt/df/bin/dorvane-files\n"
              "Resources path: (unknown)\n"
              "Codex config source: Default path\n"
              "Codex config path: /home/ann/.codex/config.toml\n"
              "Codex config status: file not found or unreadable.\n"
              "Codex configured launch: /s args=[] cwd=/\n"
              "Launcher log path: /d/mcp/dorvane-mcp-launcher.log\n"
              "Last install/repair: never\n"
              "Last auto-apply: never\n"
              "Last self-test: never\n"
              "Last probe: 2 Jan 2025, 03:04:05\n"
              "Last launcher log refresh: never");

    // An empty version and build each become an em dash and an empty identifier becomes (unknown),
    // as the App line shows; setting sandboxId turns Sandboxed into yes with the id.
    facts.version.clear();
    facts.buildNumber.clear();
    facts.bundleIdentifier.clear();
    facts.executablePath.clear();
    facts.sandboxId = QStringLiteral("org.example.Files");
    seen.resourcesFolder = "/opt/df/libexec/dorvane-files";
    state.launcherLogPath.clear();
    // The indices follow the line order checked above: 0 App, 3 Sandboxed, 7 Executable, 8
    // Resources and 13 Launcher log path.
    const QStringList lines = McpCardTexts::runtimeDiagnostics(state, seen, facts, kC).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.at(0), "App: (unknown) v\u2014 (\u2014)");
    EXPECT_EQ(lines.at(3), "Sandboxed: yes (org.example.Files)");
    EXPECT_EQ(lines.at(7), "Executable path: (unknown)");
    EXPECT_EQ(lines.at(8), "Resources path: /opt/df/libexec/dorvane-files");
    EXPECT_EQ(lines.at(13), "Launcher log path: (not set)");
}

// Five entries: a heading, then bullet lines. The second entry embeds the prefix passed in, and
// installPrefix itself must not be empty.
TEST(McpCardTextsTest, TheSecondLimitationNamesTheInstallPrefix) {
    const QStringList limits = McpCardTexts::limitations(QStringLiteral("/usr/local"));
    ASSERT_EQ(limits.size(), 5);
    EXPECT_EQ(limits.at(0), "Current limitations");
    EXPECT_EQ(limits.at(1), "\u2022 Use the direct-download build. App Store channel disables MCP.");
    EXPECT_EQ(limits.at(2), "\u2022 Keep the app in /usr/local for the default command path to remain valid.");
    EXPECT_FALSE(McpCardTexts::installPrefix().isEmpty());
}

}  // namespace
}  // namespace dorvane::test
