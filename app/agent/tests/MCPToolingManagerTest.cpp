/*
 * Tests the manager that finds an MCP server binary, copies it beside a generated launcher script
 * into a folder under the data folder, checks and repairs that pair, reads the tail of the
 * launcher log and removes the pair again. Every manager is built from an MCPToolingEnvironment
 * holding the data and home folders, environment variables, program folder, installed and
 * build-tree server paths and a sandbox flag. Most tests take that environment from
 * CompanionFixture, whose temporary paths the expectations compare against, and change one field
 * at a time to steer the search order or a failure path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AgentTestSupport.h"
#include "LauncherScript.h"
#include "MCPToolingManager.h"

namespace dorvane {
namespace {

using namespace agent_test;

// Each TEST_F gets its own fixture object, so the files one test writes under its temporary
// folders never reach another test.
class MCPToolingManagerTest : public ::testing::Test {
protected:
    CompanionFixture fixture;
};

// Uses the real process environment rather than the fixture, so the expectations are tied to the
// variables and layout of the running test binary.
TEST(MCPToolingEnvironmentTest, ThisProcessFindsItsBuildTreesServer) {
    const auto environment = MCPToolingEnvironment::current();
    EXPECT_EQ(environment.dataFolder, qgetenv("XDG_DATA_HOME").toStdString());
    EXPECT_EQ(environment.homeFolder, qgetenv("HOME").toStdString());
    EXPECT_EQ(environment.variables.at("HOME"), qgetenv("HOME").toStdString());
    EXPECT_FALSE(environment.sandboxed);
    EXPECT_TRUE(environment.programFolder.ends_with("/app/agent/tests")) << environment.programFolder;
    EXPECT_TRUE(environment.installedServer.ends_with("/libexec/dorvane-files/dorvane-mcp-server"));
    // DORVANE_MCP_SERVER_BINARY is a build-time macro naming the server built alongside the tests.
    EXPECT_EQ(environment.buildTreeServer, DORVANE_MCP_SERVER_BINARY);
    // Unless a server is installed on this machine, the build tree's is the one.
    const MCPToolingManager manager(environment);
    // The search prefers a bundled server when one exists, so the expectation falls back to the
    // build-tree binary only when bundledCompanionBinary finds nothing.
    EXPECT_EQ(manager.detectCompanionSourceBinary(false),
              manager.bundledCompanionBinary().value_or(DORVANE_MCP_SERVER_BINARY));
}

TEST_F(MCPToolingManagerTest, FolderIsUnderTheDataFolderWhichIsCreated) {
    const auto manager = fixture.manager();
    auto folder = manager.launcherDirectory();
    ASSERT_TRUE(folder) << folder.error().description();
    EXPECT_EQ(*folder, fixture.installFolder());
    EXPECT_TRUE(std::filesystem::is_directory(fixture.path("data")));
    // Asking for the folder creates the data folder but not the install folder itself; that is
    // created only when something is installed.
    EXPECT_FALSE(itemExists(fixture.installFolder()));
    EXPECT_EQ(*manager.launcherLogPath(), fixture.log());

    // With an empty data folder there is nowhere to put the launcher, so the lookup returns an
    // error instead of a path.
    MCPToolingEnvironment none = fixture.environment();
    none.dataFolder.clear();
    EXPECT_FALSE(MCPToolingManager(none).launcherDirectory());
}

TEST_F(MCPToolingManagerTest, InstallCopiesTheServerAndWritesTheLauncher) {
    const auto manager = fixture.manager();
    auto installed = manager.installOrRepairLauncher();
    ASSERT_TRUE(installed) << installed.error().description();
    EXPECT_EQ(installed->launcherPath, fixture.launcher());
    EXPECT_EQ(installed->serverBinaryPath, fixture.installedServer());
    EXPECT_EQ(readFile(fixture.installedServer()), readFile(fixture.server()));
    // Both files must end with mode 0755 so the launcher can run and can exec the server.
    EXPECT_EQ(permissions(fixture.installedServer()), 0755u);
    EXPECT_EQ(permissions(fixture.launcher()), 0755u);
    const std::string script = readFile(fixture.launcher());
    // The launcher must match the generated script byte for byte, and it ends by exec-ing the
    // copied server with all arguments passed through.
    EXPECT_EQ(script, launcherScriptText(fixture.installedServer(), fixture.log()));
    EXPECT_TRUE(script.ends_with("exec \"$SERVER_BIN\" \"$@\""));
    // No temporary file is left behind.
    std::vector<std::string> names;
    // Listing the folder proves only the two final names remain, so any temporary file written
    // along the way must be gone.
    for (const auto& entry : std::filesystem::directory_iterator(fixture.installFolder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dorvane-mcp-launcher", "dorvane-mcp-server"}));

    EXPECT_EQ(*manager.installedLauncherIfExists(), fixture.launcher());
    EXPECT_EQ(*manager.installedCompanionBinaryIfExists(true), fixture.installedServer());
}

// A symlink at the server's name must be replaced by a real copy, not written through, so the file
// it points at keeps its "keep me" content.
TEST_F(MCPToolingManagerTest, RepairReplacesALinkAndAnOldCopyInPlace) {
    const auto manager = fixture.manager();
    const std::string elsewhere = fixture.path("elsewhere");
    writeFile(elsewhere, "keep me");
    std::filesystem::create_directories(fixture.installFolder());
    std::filesystem::create_symlink(elsewhere, fixture.installedServer());
    // A stale launcher with mode 0600 must come back as the generated script with mode 0755.
    writeFile(fixture.launcher(), "old launcher", 0600);
    ASSERT_TRUE(manager.installOrRepairLauncher());
    EXPECT_EQ(readFile(elsewhere), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(fixture.installedServer()));
    EXPECT_EQ(readFile(fixture.installedServer()), readFile(fixture.server()));
    EXPECT_EQ(permissions(fixture.launcher()), 0755u);
}

// A fresh fixture per name keeps the two cases apart; a directory at either name makes install
// fail with a file-system error carrying the system's "Is a directory" text, and neither install
// nor uninstall deletes the directory's content.
TEST_F(MCPToolingManagerTest, FolderAtEitherNameIsRefusedAndKept) {
    for (const std::string name : {"dorvane-mcp-launcher", "dorvane-mcp-server"}) {
        SCOPED_TRACE(name);
        CompanionFixture local;
        const std::string folder = local.installFolder() + "/" + name;
        writeFile(folder + "/inside", "x");
        auto result = local.manager().installOrRepairLauncher();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), MCPToolingError::Kind::fileSystem);
        EXPECT_NE(result.error().description().find("Is a directory"), std::string::npos);
        EXPECT_EQ(readFile(folder + "/inside"), "x");

        auto removal = local.manager().uninstallLauncher();
        ASSERT_FALSE(removal);
        EXPECT_EQ(readFile(folder + "/inside"), "x");
    }
}

// With the override variable gone, the fixture's environment offers no server, and install must
// fail with the fixed message before creating the install folder.
TEST_F(MCPToolingManagerTest, NoServerFoundChangesNothing) {
    auto environment = fixture.environment();
    environment.variables.erase("DORVANE_MCP_SERVER_BIN");
    auto result = MCPToolingManager(environment).installOrRepairLauncher();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              "MCP companion binary not found. Build it first or install an app bundle that includes it.");
    EXPECT_FALSE(itemExists(fixture.installFolder()));
}

// A launcher edited by hand that only lost its execute bit is kept as written; the bit is set
// again.
TEST_F(MCPToolingManagerTest, EnsureReadyKeepsAWorkingInstallationAndRepairsALostExecuteBit) {
    const auto manager = fixture.manager();
    ASSERT_TRUE(manager.installOrRepairLauncher());
    writeFile(fixture.launcher(), "#!/bin/sh\necho mine\n", 0644);
    auto kept = manager.ensureLauncherReady();
    ASSERT_TRUE(kept);
    EXPECT_EQ(readFile(fixture.launcher()), "#!/bin/sh\necho mine\n");
    EXPECT_EQ(permissions(fixture.launcher()), 0755u);  // made executable again

    ::chmod(fixture.installedServer().c_str(), 0644);
    ASSERT_TRUE(manager.ensureLauncherReady());
    EXPECT_EQ(permissions(fixture.installedServer()), 0755u);
    EXPECT_EQ(readFile(fixture.launcher()), launcherScriptText(fixture.installedServer(), fixture.log()));
}

// Executable means any execute bit in the mode of the file a symlink leads to: mode 0610 counts by
// its group bit, a directory never counts, and a missing path or an empty string is false.
TEST_F(MCPToolingManagerTest, ExecutableTest) {
    const std::string plain = fixture.path("t/plain");
    const std::string groupOnly = fixture.path("t/group-only");
    const std::string owner = fixture.path("t/owner");
    writeFile(plain, "x", 0644);
    writeFile(groupOnly, "x", 0610);
    writeFile(owner, "x", 0700);
    const std::string linkToPlain = fixture.path("t/link-plain");
    const std::string linkToOwner = fixture.path("t/link-owner");
    std::filesystem::create_symlink(plain, linkToPlain);
    std::filesystem::create_symlink(owner, linkToOwner);
    std::filesystem::create_directories(fixture.path("t/folder"));

    const struct {
        std::string path;
        bool executable;
    } rows[] = {
        {owner, true},
        {groupOnly, true},  // by its mode, whoever may run it
        {plain, false},
        {linkToOwner, true},
        {linkToPlain, false},
        {fixture.path("t/folder"), false},  // searchable, not runnable
        {fixture.path("t/missing"), false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MCPToolingManager::isExecutableByModeOrAccess(row.path), row.executable) << row.path;
}

// Checks the search order: an executable override, then the server shipped beside the program,
// then the installed one, the build tree and last PATH. For programFolder prefix/bin the shipped
// path is prefix/libexec/dorvane-files/dorvane-mcp-server.
TEST_F(MCPToolingManagerTest, SearchOrder) {
    const std::string plain = fixture.path("s/plain/dorvane-mcp-server");
    const std::string derived = fixture.path("s/DerivedData/x/dorvane-mcp-server");
    const std::string shipped = fixture.path("prefix/libexec/dorvane-files/dorvane-mcp-server");
    const std::string installed = fixture.path("installed/dorvane-mcp-server");
    const std::string buildTree = fixture.path("build/dorvane-mcp-server");
    const std::string onPath = fixture.path("path/dorvane-mcp-server");
    writeFile(plain, "x", 0644);
    for (const auto& path : {derived, shipped, installed, buildTree, onPath}) writeFile(path, "x", 0755);
    // A server in a relative PATH entry, that is the current folder.
    writeFile(fixture.path("cwd/dorvane-mcp-server"), "x", 0755);

    // The bools say which of the four candidate places hold a server for that row; expected is the
    // path detection must return.
    struct Row {
        const char* name;
        std::optional<std::string> override;
        bool shipped, installed, buildTree, onPath;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"override first", buildTree, true, true, true, true, buildTree},
        {"override without execute bits is skipped", plain, true, true, true, true, shipped},
        {"shipped beside the program", std::nullopt, true, true, true, true, shipped},
        {"installed one", std::nullopt, false, true, true, true, installed},
        {"build tree", std::nullopt, false, false, true, true, buildTree},
        {"PATH", std::nullopt, false, false, false, true, onPath},
        {"nothing", std::nullopt, false, false, false, false, std::nullopt},
        {"DerivedData override counts", derived, false, false, false, false, derived},
        {"empty override is no candidate", std::string(), false, false, false, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MCPToolingEnvironment environment = fixture.environment();
        environment.variables.erase("DORVANE_MCP_SERVER_BIN");
        if (row.override) environment.variables["DORVANE_MCP_SERVER_BIN"] = *row.override;
        // Only prefix/bin has a libexec folder beside it, so nowhere/bin turns the shipped
        // candidate off.
        environment.programFolder = row.shipped ? fixture.path("prefix/bin") : fixture.path("nowhere/bin");
        environment.installedServer = row.installed ? installed : "";
        environment.buildTreeServer = row.buildTree ? buildTree : "";
        // The PATH starts with a relative entry and an empty entry; the "nothing" row expects no
        // result even though a server sits in a folder named cwd, so neither entry yields a
        // candidate.
        environment.variables["PATH"] = "cwd::" + (row.onPath ? fixture.path("path") : fixture.path("empty"));
        EXPECT_EQ(MCPToolingManager(environment).detectCompanionSourceBinary(false), row.expected);
    }
}

// A build-tree server under a DerivedData path is skipped unless detection is called with true or
// the override variable is present, even when that variable is empty.
TEST_F(MCPToolingManagerTest, DerivedDataCountsOnlyWhenAllowedOrTheOverrideIsPresent) {
    const std::string derived = fixture.path("DerivedData/Build/dorvane-mcp-server");
    writeFile(derived, "x", 0755);
    MCPToolingEnvironment environment = fixture.environment();
    environment.variables.erase("DORVANE_MCP_SERVER_BIN");
    environment.buildTreeServer = derived;
    EXPECT_EQ(MCPToolingManager(environment).detectCompanionSourceBinary(false), std::nullopt);
    EXPECT_EQ(MCPToolingManager(environment).detectCompanionSourceBinary(true), derived);
    // The empty override is itself no candidate, yet its presence lets the DerivedData build tree
    // count.
    environment.variables["DORVANE_MCP_SERVER_BIN"] = "";
    EXPECT_EQ(MCPToolingManager(environment).detectCompanionSourceBinary(false), derived);
}

// The server shipped beside the program wins over the installed one; with neither, there is no
// bundled server.
TEST_F(MCPToolingManagerTest, BundledServerIsBesideTheProgramOrInstalled) {
    const std::string shipped = fixture.path("usr/libexec/dorvane-files/dorvane-mcp-server");
    const std::string installed = fixture.path("opt/libexec/dorvane-files/dorvane-mcp-server");
    writeFile(installed, "x", 0755);
    MCPToolingEnvironment environment = fixture.environment();
    environment.programFolder = fixture.path("usr/bin");
    environment.installedServer = installed;
    // The shipped file is not written yet, so the installed path is returned.
    EXPECT_EQ(MCPToolingManager(environment).bundledCompanionBinary(), installed);
    writeFile(shipped, "x", 0755);
    EXPECT_EQ(MCPToolingManager(environment).bundledCompanionBinary(), shipped);
    environment.installedServer.clear();
    environment.programFolder = fixture.path("elsewhere/bin");
    EXPECT_EQ(MCPToolingManager(environment).bundledCompanionBinary(), std::nullopt);
}

// Outside a sandbox the home folder is the environment's; with the sandbox flag set it is resolved
// some other way, which here gives a non-empty path other than the fixture's home.
TEST_F(MCPToolingManagerTest, HomeIsTheSeenOneOutsideASandbox) {
    EXPECT_EQ(fixture.manager().resolvedUserHomeDirectory(), fixture.path("home"));
    MCPToolingEnvironment sandboxed = fixture.environment();
    sandboxed.sandboxed = true;
    const std::string real = MCPToolingManager(sandboxed).resolvedUserHomeDirectory();
    EXPECT_FALSE(real.empty());
    EXPECT_NE(real, fixture.path("home"));
}

TEST_F(MCPToolingManagerTest, LogTail) {
    const auto manager = fixture.manager();
    EXPECT_EQ(*manager.readLauncherLog(32768), "");  // no log yet
    const std::string marker = "\u2026(truncated to last ";
    const struct {
        std::string content;
        std::size_t maxBytes;
        std::string expected;
    } rows[] = {
        {"", 10, ""},
        {"0123456789", 10, "0123456789"},
        {"0123456789A", 10, marker + "10 bytes)\n123456789A"},
        {"abcd", 0, marker + "0 bytes)\n"},
        {"x\xC3\xA9y", 2, marker + "2 bytes)\n\xEF\xBF\xBDy"},  // a cut character
        {"bad \xFF byte", 100, "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& row : rows) {
        writeFile(fixture.log(), row.content);
        auto tail = manager.readLauncherLog(row.maxBytes);
        ASSERT_TRUE(tail);
        EXPECT_EQ(*tail, row.expected) << row.content;
    }
    std::filesystem::remove(fixture.log());
    // A directory at the log's path is an error, not an empty log.
    std::filesystem::create_directories(fixture.log());
    EXPECT_FALSE(manager.readLauncherLog(10));
}

// Uninstall reports true only when it removed something, so a second call gives false; a remaining
// log keeps the install folder, and without one the folder goes while the data folder stays.
TEST_F(MCPToolingManagerTest, UninstallTwiceAndTheLogKeepsTheFolder) {
    const auto manager = fixture.manager();
    ASSERT_TRUE(manager.installOrRepairLauncher());
    writeFile(fixture.log(), "launch\n");
    EXPECT_TRUE(*manager.uninstallLauncher());
    EXPECT_FALSE(*manager.uninstallLauncher());
    EXPECT_FALSE(itemExists(fixture.launcher()));
    EXPECT_FALSE(itemExists(fixture.installedServer()));
    EXPECT_EQ(readFile(fixture.log()), "launch\n");

    std::filesystem::remove(fixture.log());
    ASSERT_TRUE(manager.installOrRepairLauncher());
    EXPECT_TRUE(*manager.uninstallLauncher());
    EXPECT_FALSE(itemExists(fixture.installFolder()));
    EXPECT_TRUE(itemExists(fixture.path("data")));
}

// Uninstall removes the links themselves, including one that points at nothing, and leaves the
// target file untouched.
TEST_F(MCPToolingManagerTest, UninstallRemovesLinksNotTheirTargets) {
    const std::string target = fixture.path("precious");
    writeFile(target, "mine", 0755);
    std::filesystem::create_directories(fixture.installFolder());
    std::filesystem::create_symlink(target, fixture.installedServer());
    std::filesystem::create_symlink(fixture.path("missing"), fixture.launcher());
    EXPECT_TRUE(*fixture.manager().uninstallLauncher());
    EXPECT_EQ(readFile(target), "mine");
    EXPECT_FALSE(itemExists(fixture.installFolder()));
}

}  // namespace
}  // namespace dorvane
