/*
 * Tests CodexConfigService against a temporary home and a fake bookmark store: finding the default
 * config file, choosing and forgetting a file by bookmark, reading its launch entry, and applying
 * or removing the dorvane-files server table. Each test builds a fresh service from the fixture's
 * manager, settings store and fake bookmarks, so a choice stored by one call is seen by the next.
 * The apply and remove cases check that refused, failed or raced writes leave the file's bytes and
 * mode as they were, and that files near the read limit are handled exactly at the boundary. In
 * child processes with a capped address space, they check that the costliest files either fit in
 * memory or are reported as too large.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "TomlPlusPlus.h"

#include "AgentTestSupport.h"
#include "CodexConfigService.h"
#include "CodexConfigText.h"
#include "ChildProcess.h"
#include "FakeBookmarkService.h"
#include "FullDisk.h"
#include "McpCardTexts.h"
#include "SettingsKeys.h"
#include "TomlBounds.h"

namespace dorvane {
namespace {

using namespace agent_test;

// Shared fixture: every call to service() builds a new service over the same manager, settings
// store and fake bookmarks, so state is carried only through the settings file, the fake and the
// files on disk.
class CodexConfigServiceTest : public ::testing::Test {
protected:
    // With sandboxed true, the fake's denied set makes access fail; outside a sandbox the file is
    // read as the system allows (see ChosenFileSnapshot).
    CodexConfigService service(bool sandboxed = false) {
        return CodexConfigService(manager, settings, bookmarks, sandboxed);
    }
    // A path under the fixture's temporary folder; its parent folder "codex" does not exist until
    // a test creates it or writes the file.
    std::string chosenPath() const { return fixture.path("codex/config.toml"); }
    // Stores the bookmark in the form the fake creates for a path ("bookmark:" followed by the
    // path), so the next service resolves it back to that path.
    void choose(const std::string& path) {
        settings.setData(SettingsKey::codexConfigBookmarkData,
                         QByteArray::fromStdString(std::string("bookmark:") + path));
    }
    // The launch line the card shows for the file the service reads.
    std::string summary() { return summaryOf(service()); }
    // When the read fails, the launch summary gets a null reading, and the card shows the
    // snapshot's reason instead of an entry.
    static std::string summaryOf(const CodexConfigService& editor) {
        auto snapshot = editor.snapshot();
        const auto reading = CodexConfigService::read(snapshot);
        return McpCardTexts::launchSummary(snapshot, reading ? &*reading : nullptr);
    }
    // An absent setting reads as the empty string, which is what a cleared override is expected to
    // leave.
    std::string storedBookmark() const {
        return settings.dataValue(SettingsKey::codexConfigBookmarkData).value_or(QByteArray()).toStdString();
    }
    // The server shipped with the program, which Apply writes as the command.
    std::string shippedServer() const { return fixture.path("usr/libexec/dorvane-files/dorvane-mcp-server"); }
    // The file at chosenPath(), chosen, summed up, applied with the shipped
    // server and removed, one status line each, in a child process with
    // `megabytes` more address space than this one holds, so that a failure
    // to allocate fails the test, not the run. The child reads the choice from
    // a settings store it opens itself: a store of this process has a writer
    // thread, which the fork may catch holding the store's lock.
    std::string usedInRoomOf(std::size_t megabytes) {
        // The shipped server must exist and be executable, so that Apply prefers it to installing
        // the launcher.
        writeFile(shippedServer(), "#!/bin/sh\n", 0755);
        // With the program folder at usr/bin, the manager looks for the shipped server at the
        // usr/libexec path written above.
        auto environment = fixture.environment();
        environment.programFolder = fixture.path("usr/bin");
        const MCPToolingManager shipped(environment);
        // A separate settings file for the child, so the child never touches this process's store
        // or its writer thread.
        const QString childSettings = settingsFolder.filePath("child-settings.json");
        {
            // The store is closed at the end of this block, after sync, so the file is complete
            // before the child opens it.
            SettingsStore chosen(childSettings);
            chosen.setData(SettingsKey::codexConfigBookmarkData,
                           QByteArray::fromStdString(std::string("bookmark:") + chosenPath()));
            if (!chosen.sync()) return "settings not written";
        }
        return testing::inChildProcess(
            [&] {
                SettingsStore own(childSettings);
                const CodexConfigService editor(shipped, own, bookmarks, false);
                // VmSize is given in kilobytes, so the limit is the current size plus the allowed
                // growth: for example, 200,000 kB and 500 MB give 204,800,000 + 524,288,000 bytes.
                std::ifstream status("/proc/self/status");
                std::size_t kilobytes = 0;
                for (std::string line; std::getline(status, line);)
                    if (line.starts_with("VmSize:")) kilobytes = std::stoul(line.substr(7));
                const rlim_t room = (kilobytes << 10) + (megabytes << 20);
                const struct rlimit limit{room, room};
                // A failed limit returns a line that matches no expected result, so the test fails
                // instead of running without a cap.
                if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("setrlimit failed");
                const std::string shown = summaryOf(editor);
                // In this order: the operands of + are evaluated in any.
                const std::string applied = editor.applyAutomatically().status.message;
                const std::string removed = editor.removeEntryIfAccessible().value_or("(none)");
                return shown + "\n" + applied + "\n" + removed;
            },
            120);
    }
    // What usedInRoomOf() says of a file with our entry that fits.
    std::string usedInFull() const {
        // The fixture's file holds our entry with command /s, so the summary shows /s, Apply
        // reports the shipped server and Remove then takes the entry out.
        return "/s args=[] cwd=(default)\nApplied MCP config to " + chosenPath() +
               " (server itself, no launcher log).\nremoved dorvane-files entry from " + chosenPath();
    }

    // Declaration order matters: manager and settings are initialized from fixture and
    // settingsFolder, which must be constructed first.
    CompanionFixture fixture;
    MCPToolingManager manager = fixture.manager();
    QTemporaryDir settingsFolder;
    SettingsStore settings{settingsFolder.filePath("settings.json")};
    test::FakeBookmarkService bookmarks;
};

// A relative CODEX_HOME is ignored in favour of home/.codex, and an absolute one with a trailing
// slash is joined without a doubled separator.
TEST_F(CodexConfigServiceTest, DefaultFileIsInTheHomeOrCodexHome) {
    EXPECT_EQ(service().defaultConfigPath(), fixture.path("home/.codex/config.toml"));
    EXPECT_EQ(service().defaultConfigFolder(), fixture.path("home/.codex"));
    auto environment = fixture.environment();
    environment.variables["CODEX_HOME"] = "relative/codex";
    EXPECT_EQ(CodexConfigService(MCPToolingManager(environment), settings, bookmarks, false).defaultConfigPath(),
              fixture.path("home/.codex/config.toml"));
    environment.variables["CODEX_HOME"] = "/srv/codex/";
    EXPECT_EQ(CodexConfigService(MCPToolingManager(environment), settings, bookmarks, false).defaultConfigPath(),
              "/srv/codex/config.toml");
}

TEST_F(CodexConfigServiceTest, DefaultFileSnapshotAndLaunch) {
    auto snapshot = service().snapshot();
    EXPECT_EQ(snapshot.sourceLabel, "Default path");
    EXPECT_EQ(snapshot.path, fixture.path("home/.codex/config.toml"));
    EXPECT_EQ(snapshot.status, "file not found or unreadable.");
    // With no readable file, the snapshot carries no text at all, not an empty string.
    EXPECT_FALSE(snapshot.text);
    EXPECT_FALSE(service().hasDorvaneServerConfigured());
    EXPECT_EQ(summary(), "(not found)");

    // The underscore spelling dorvane_files is accepted as our entry, just like dorvane-files.
    const std::string text = "[mcp_servers.dorvane_files]\ncommand = \"/bin/x\"\nargs = [\"a\", \"b c\"]\n";
    writeFile(fixture.path("home/.codex/config.toml"), text);
    snapshot = service().snapshot();
    EXPECT_EQ(snapshot.status, "ok");
    EXPECT_EQ(snapshot.text, text);
    EXPECT_TRUE(service().hasDorvaneServerConfigured());
    const auto launch = service().configuredLaunchConfig();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->command, "/bin/x");
    EXPECT_EQ(launch->args, (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(launch->cwd, std::nullopt);
    EXPECT_EQ(summary(), "/bin/x args=[a, b c] cwd=(default)");

    // An empty cwd is shown as empty after "cwd=", which is distinct from "(default)" for a
    // missing key.
    writeFile(fixture.path("home/.codex/config.toml"), "[mcp_servers.dorvane-files]\ncommand = \"/y\"\ncwd = \"\"\n");
    EXPECT_EQ(summary(), "/y args=[] cwd=");
    // A key's text inside a multi-line string is no key.
    writeFile(fixture.path("home/.codex/config.toml"),
              "[mcp_servers.dorvane-files]\nnote = \"\"\"\ncommand = \"/bin/evil\"\n\"\"\"\ncommand = \"/real\"\nargs = [\n"
              "  \"a\",\n  \"b\",\n]\n");
    EXPECT_EQ(summary(), "/real args=[a, b] cwd=(default)");
    // An empty command gives no launch configuration at all.
    writeFile(fixture.path("home/.codex/config.toml"), "[mcp_servers.dorvane-files]\ncommand = \"\"\n");
    EXPECT_EQ(service().configuredLaunchConfig(), std::nullopt);
    // A disabled entry is shown, and Codex does not start it.
    writeFile(fixture.path("home/.codex/config.toml"), "[mcp_servers.dorvane-files]\ncommand = \"/y\"\nenabled = false\n");
    EXPECT_EQ(summary(), "/y args=[] cwd=(default) (disabled)");
    EXPECT_FALSE(service().hasDorvaneServerConfigured());
    // A byte that is not valid UTF-8 makes the file count as unreadable, the same status as a
    // missing file.
    writeFile(fixture.path("home/.codex/config.toml"), "bad = \"\xFF\"\n");
    EXPECT_EQ(service().snapshot().status, "file not found or unreadable.");
}

TEST_F(CodexConfigServiceTest, ChooseAndForgetTheFile) {
    auto status = service().chooseConfigFile(chosenPath());  // the fake bookmarks anything
    EXPECT_EQ(status.message, "Codex config file selected.");
    EXPECT_FALSE(status.isError);
    EXPECT_EQ(storedBookmark(), "bookmark:" + chosenPath());
    EXPECT_TRUE(service().hasChosenFile());

    // The fake refuses to create a bookmark for this path, so the choice fails and the earlier
    // bookmark stays stored.
    bookmarks.uncreatable.insert(fixture.path("other.toml"));
    status = service().chooseConfigFile(fixture.path("other.toml"));
    EXPECT_TRUE(status.isError);
    EXPECT_TRUE(status.message.starts_with("Failed to save config file access: ")) << status.message;
    EXPECT_EQ(storedBookmark(), "bookmark:" + chosenPath());

    // Clearing removes the stored bookmark, and the snapshot falls back to the default path.
    status = service().clearConfigFileOverride();
    EXPECT_EQ(status.message, "Using default Codex config path.");
    EXPECT_FALSE(status.isError);
    EXPECT_EQ(storedBookmark(), "");
    EXPECT_FALSE(service().hasChosenFile());
    EXPECT_EQ(service().snapshot().sourceLabel, "Default path");
}

TEST_F(CodexConfigServiceTest, ChosenFileSnapshot) {
    // Data the fake cannot resolve: the path is shown as an invalid bookmark and the status
    // carries the resolution error.
    settings.setData(SettingsKey::codexConfigBookmarkData, "garbage");
    auto snapshot = service().snapshot();
    EXPECT_EQ(snapshot.sourceLabel, "Selected file");
    EXPECT_EQ(snapshot.path, "(invalid bookmark)");
    EXPECT_TRUE(snapshot.status.starts_with("bookmark could not be resolved: ")) << snapshot.status;

    choose(chosenPath());
    snapshot = service().snapshot();
    EXPECT_EQ(snapshot.path, chosenPath());
    // Chosen but not yet written: the status differs from the default path's "not found" wording.
    EXPECT_EQ(snapshot.status, "file is unreadable or missing.");

    writeFile(chosenPath(), "model = \"o3\"\n");
    EXPECT_EQ(service().snapshot().status, "ok");
    bookmarks.denied.insert(chosenPath());
    EXPECT_EQ(service().snapshot().status, "ok");  // outside a sandbox the file is read as the system allows
    snapshot = service(true).snapshot();
    EXPECT_EQ(snapshot.status, "access denied (bookmark present but security scope was not granted).");
    EXPECT_FALSE(snapshot.text);
    bookmarks.denied.clear();

    // The fake resolves the old bookmark to the new path and flags it as stale; the read still
    // succeeds, and the stale state appears in the status.
    bookmarks.relocated["bookmark:/old/place"] = chosenPath();
    choose("/old/place");
    EXPECT_EQ(service().snapshot().status, "ok (bookmark stale)");
    // After the read, the fake's open-access count for the path must be back at zero.
    EXPECT_EQ(bookmarks.openAccess[chosenPath()], 0);
}

TEST_F(CodexConfigServiceTest, ApplyNeedsAChosenFile) {
    const auto outcome = service().applyAutomatically();
    EXPECT_EQ(outcome.status.message, "Select Codex config.toml first, then apply automatically.");
    EXPECT_TRUE(outcome.status.isError);
    EXPECT_EQ(outcome.tablePreview, "");
    EXPECT_FALSE(outcome.applied);
    // A refused apply installs nothing, so the install folder is never created.
    EXPECT_FALSE(itemExists(fixture.installFolder()));
}

TEST_F(CodexConfigServiceTest, ApplyInstallsTheLauncherAndWritesItAsTheCommand) {
    writeFile(chosenPath(), "# mine\nmodel = \"o3\"\n", 0600);
    choose(chosenPath());
    const auto outcome = service().applyAutomatically();
    EXPECT_EQ(outcome.status.message, "Applied MCP config to " + chosenPath() + " (launcher with logs).");
    EXPECT_FALSE(outcome.status.isError);
    EXPECT_TRUE(outcome.applied);
    EXPECT_EQ(outcome.launcherPath, fixture.launcher());
    EXPECT_EQ(outcome.serverBinaryPath, fixture.installedServer());
    const auto table = CodexConfigText::replacementTable(fixture.launcher());
    EXPECT_EQ(outcome.tablePreview, table);
    // The table is appended after one blank line with a trailing newline, and the file's earlier
    // bytes are kept as they were.
    EXPECT_EQ(readFile(chosenPath()), "# mine\nmodel = \"o3\"\n\n" + *table + "\n");
    // The rewrite keeps the file's 0600 mode.
    EXPECT_EQ(permissions(chosenPath()), 0600u);
    EXPECT_EQ(toml::parse(readFile(chosenPath()))["mcp_servers"]["dorvane-files"]["command"].value<std::string>(),
              fixture.launcher());

    // The configured launch is the installed launcher, and it answers.
    const auto launch = service().configuredLaunchConfig();
    ASSERT_TRUE(launch);
    // The launch written by Apply is started and probed, and it must exit with status 0 after
    // giving a protocolVersion reply.
    auto probe = manager.probeServer(launch->command, launch->args, launch->cwd, std::nullopt, 10.0);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->terminationStatus, 0);
    EXPECT_NE(probe->standardOutput.find("\"protocolVersion\":\"2024-11-05\""), std::string::npos);

    const std::string before = readFile(chosenPath());
    // A second apply over an entry that is already correct leaves the file byte for byte the same.
    const auto again = service().applyAutomatically();
    EXPECT_FALSE(again.status.isError);
    EXPECT_EQ(readFile(chosenPath()), before);
    EXPECT_EQ(service().snapshot().status, "ok");
    EXPECT_EQ(bookmarks.openAccess[chosenPath()], 0);
}

TEST_F(CodexConfigServiceTest, ApplyPrefersTheServerShippedWithTheProgram) {
    const std::string shipped = fixture.path("usr/libexec/dorvane-files/dorvane-mcp-server");
    writeFile(shipped, "#!/bin/sh\n", 0755);
    auto environment = fixture.environment();
    environment.programFolder = fixture.path("usr/bin");
    const MCPToolingManager shippedManager(environment);
    // Only the folder is created, so Apply has to create the config file itself.
    std::filesystem::create_directories(fixture.path("codex"));
    choose(chosenPath());  // missing: created by the apply
    const auto outcome = CodexConfigService(shippedManager, settings, bookmarks, false).applyAutomatically();
    EXPECT_EQ(outcome.status.message, "Applied MCP config to " + chosenPath() + " (server itself, no launcher log).");
    EXPECT_EQ(outcome.launcherPath, shipped);
    EXPECT_EQ(readFile(chosenPath()), *CodexConfigText::replacementTable(shipped) + "\n");
    // With a shipped server, no launcher is installed.
    EXPECT_FALSE(itemExists(fixture.launcher()));
}

TEST_F(CodexConfigServiceTest, ApplyWritesThroughALinkWhichStays) {
    const std::string target = fixture.path("dotfiles/codex.toml");
    writeFile(target, "model = \"o3\"\n", 0640);
    std::filesystem::create_directories(fixture.path("codex"));
    // The chosen path is a symlink to a file elsewhere.
    std::filesystem::create_symlink(target, chosenPath());
    choose(chosenPath());
    EXPECT_FALSE(service().applyAutomatically().status.isError);
    // The write goes into the link's target, keeps the target's 0640 mode, and leaves the link in
    // place.
    EXPECT_TRUE(std::filesystem::is_symlink(chosenPath()));
    EXPECT_TRUE(CodexConfigText::read(readFile(target)).startsServer());
    EXPECT_EQ(permissions(target), 0640u);
}

TEST_F(CodexConfigServiceTest, ApplyFailuresLeaveTheFileAlone) {
    choose(chosenPath());
    writeFile(chosenPath(), "model = \"o3\"\n");
    // Nothing installed and no server to install.
    auto environment = fixture.environment();
    // Without this variable, and with nothing installed, there is no server binary, so Apply fails
    // before it writes anything.
    environment.variables.erase("DORVANE_MCP_SERVER_BIN");
    const auto noServer =
        CodexConfigService(MCPToolingManager(environment), settings, bookmarks, false).applyAutomatically();
    EXPECT_EQ(noServer.status.message,
              "Failed to apply Codex config: MCP companion binary not found. Build it first or install an app bundle "
              "that includes it.");
    EXPECT_EQ(readFile(chosenPath()), "model = \"o3\"\n");

    // Each row is a file Apply must refuse to edit; the expected text only has to appear somewhere
    // in the failure line, and the file must stay unchanged.
    const struct {
        const char* name;
        std::string content;
        std::string message;
    } rows[] = {
        {"not UTF-8", "a = \"\xFF\"\n", "it is not UTF-8 text"},
        {"dotted definition", "mcp_servers.dorvane-files.command = \"/x\"\n",
         "The file cannot be edited safely: it defines mcp_servers.dorvane-files with dotted keys on line 1; change "
         "that entry by hand."},
        {"array of tables", "[[mcp_servers]]\nname = \"one\"\n[[mcp_servers]]\nname = \"two\"\n",
         "Codex cannot load this file: line 1: mcp_servers is an array of tables, not a table."},
        {"duplicate key", "[mcp_servers.dorvane-files]\ncommand = \"/a\"\ncommand = \"/b\"\n",
         "Codex cannot load this file: line 3: "},
        {"table for a key written", "[mcp_servers.dorvane-files.command]\nx = 1\n",
         "defines mcp_servers.dorvane-files.command as a table on line 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(chosenPath(), row.content);
        const auto outcome = service().applyAutomatically();
        EXPECT_TRUE(outcome.status.isError);
        EXPECT_TRUE(outcome.status.message.starts_with("Failed to apply Codex config: ")) << outcome.status.message;
        EXPECT_NE(outcome.status.message.find(row.message), std::string::npos) << outcome.status.message;
        EXPECT_EQ(outcome.tablePreview, "");
        EXPECT_FALSE(outcome.applied);
        EXPECT_EQ(readFile(chosenPath()), row.content);
    }

    writeFile(chosenPath(), "model = \"o3\"\n");
    bookmarks.denied.insert(chosenPath());
    // In a sandbox, with access denied, the table preview is absent (nullopt), whereas the
    // refusals above give an empty preview.
    const auto denied = service(true).applyAutomatically();
    EXPECT_EQ(denied.status.message, "Access denied for selected Codex config file.");
    EXPECT_TRUE(denied.status.isError);
    EXPECT_EQ(denied.tablePreview, std::nullopt);
    bookmarks.denied.clear();

    // The parent folder "gone" does not exist, so the write fails.
    choose(fixture.path("gone/config.toml"));
    const auto unwritable = service().applyAutomatically();
    EXPECT_TRUE(unwritable.status.message.starts_with("Failed to apply Codex config: Could not write "))
        << unwritable.status.message;
}

// A refusal that names a table as long as half the read limit is shown
// short in Apply's failure line and in the card's launch line.
TEST_F(CodexConfigServiceTest, ALongNameInARefusalIsShownShort) {
    // 500 << 10 is 512,000 characters of 'n'.
    const std::string name(500 << 10, 'n');
    const std::string text = "[" + name + ".sub.inner]\nx = 1\n[" + name + "]\nsub.y = 2\n";
    choose(chosenPath());
    writeFile(chosenPath(), text);
    const auto outcome = service().applyAutomatically();
    EXPECT_TRUE(outcome.status.isError);
    // The name is elided to an 'n…n' form, so both the failure line and the card stay under 300
    // bytes despite a 512,000-byte name.
    EXPECT_LT(outcome.status.message.size(), 300u) << outcome.status.message.substr(0, 400);
    EXPECT_TRUE(outcome.status.message.starts_with(
        "Failed to apply Codex config: Codex cannot load this file: line 4: duplicate key nnnn"))
        << outcome.status.message.substr(0, 400);
    EXPECT_NE(outcome.status.message.find("n\u2026n"), std::string::npos) << outcome.status.message.substr(0, 400);
    EXPECT_EQ(readFile(chosenPath()), text);
    const std::string shown = summary();
    EXPECT_LT(shown.size(), 300u) << shown.substr(0, 400);
    EXPECT_TRUE(shown.starts_with("(Codex cannot load this file: line 4: duplicate key nnnn")) << shown.substr(0, 400);
}

// Apply near the read limit: an edited file that would pass it is not
// written (the card, Apply and Remove could no longer read it), one that
// reaches it exactly is; Remove on a file at the limit takes the entry out.
// The file is padded with a comment so that Apply's result is `over` bytes
// past the limit.
TEST_F(CodexConfigServiceTest, ApplyWritesNothingPastTheReadLimit) {
    // Our entry as the fixture writes it; rows that include it make Apply rewrite the entry
    // instead of appending one.
    const std::string ours = "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n";
    const struct {
        const char* name;
        std::string entry;  // after the padding
        std::size_t over;
    } rows[] = {
        {"appended, one byte past", "", 1},
        {"appended, at the limit", "", 0},
        {"rewritten, one byte past", ours, 1},
        {"rewritten, at the limit", ours, 0},
    };
    choose(chosenPath());
    const std::string command = fixture.launcher();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Builds the file: a model line, a comment of `comment` x's, then the row's entry; only
        // the comment's length varies between calls.
        const auto padded = [&](std::size_t comment) {
            return "model = \"o3\"\n# " + std::string(comment, 'x') + "\n" + row.entry;
        };
        // How many bytes the edit adds; this is measured on the unpadded file, since the edit does
        // not depend on the comment's length.
        const std::size_t grows = CodexConfigText::upsertServerEntry(padded(0), command).text.value().size() -
                                  padded(0).size();
        // Chooses the comment length so that the edited text is kMaxBytes + over bytes. For
        // example, with padded(0) at 16 bytes and growth g, the comment gets kMaxBytes + over − g
        // − 16 x's.
        const std::string text = padded(toml_bounds::kMaxBytes + row.over - grows - padded(0).size());
        const auto edited = CodexConfigText::upsertServerEntry(text, command).text;
        ASSERT_EQ(edited.value().size(), toml_bounds::kMaxBytes + row.over);
        writeFile(chosenPath(), text);

        const auto outcome = service().applyAutomatically();
        // One byte past: the write is refused, the file is left untouched, and the preview is
        // empty.
        if (row.over > 0) {
            EXPECT_EQ(outcome.status.message, "Failed to apply Codex config: Could not write " + chosenPath() +
                                                  ": with the entry it would be too large for a configuration file");
            EXPECT_TRUE(outcome.status.isError);
            EXPECT_FALSE(outcome.applied);
            EXPECT_EQ(outcome.tablePreview, "");
            EXPECT_TRUE(readFile(chosenPath()) == text) << "the file changed";
        } else {
            EXPECT_EQ(outcome.status.message, "Applied MCP config to " + chosenPath() + " (launcher with logs).");
            EXPECT_TRUE(readFile(chosenPath()) == *edited) << "not the edited text";
            // Apply writes cwd "/", so the summary shows it after the launcher path.
            EXPECT_EQ(summary(), command + " args=[] cwd=/");
        }
        const std::string before = readFile(chosenPath());
        // For the appended row that was refused, the file never got an entry, so Remove finds none
        // and writes nothing.
        if (row.over > 0 && row.entry.empty()) {
            EXPECT_EQ(service().removeEntryIfAccessible(), "no dorvane-files entry found in Codex config");
            EXPECT_TRUE(readFile(chosenPath()) == text) << "the file changed";
        } else {
            // Every other file, including one exactly at the limit, is read and the entry is
            // removed, so the file shrinks.
            EXPECT_EQ(service().removeEntryIfAccessible(), "removed dorvane-files entry from " + chosenPath());
            EXPECT_LT(readFile(chosenPath()).size(), before.size());
            EXPECT_EQ(summary(), "(not found)");
        }
    }
}

// Apply and remove on a full disk: the old file stays whole and the card's
// status line says why, in red.
TEST_F(CodexConfigServiceTest, AFullDiskKeepsTheOldFileAndSaysWhy) {
    const testing::FullDisk disk;
    // FullDisk needs a tmpfs mount, which needs root, so the test is skipped elsewhere.
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    const std::string path = disk.path("config.toml");
    const std::string old = "# mine\nmodel = \"o3\"\n\n[mcp_servers.dorvane-files]\ncommand = \"/old\"\n";
    ASSERT_TRUE(disk.put("config.toml", old, 0600));
    // The disk is filled after the file is written, so only the rewrite lacks room.
    ASSERT_TRUE(disk.fill());
    choose(path);

    const auto applied = service().applyAutomatically();
    EXPECT_EQ(applied.status.message,
              "Failed to apply Codex config: Could not write " + path + ": No space left on device");
    EXPECT_TRUE(applied.status.isError);
    EXPECT_FALSE(applied.applied);
    EXPECT_EQ(readFile(path), old);

    // Remove reports the same write error inside its parenthesised failure line, and the old bytes
    // and 0600 mode survive.
    EXPECT_EQ(service().removeEntryIfAccessible(),
              "failed to update Codex config (Could not write " + path + ": No space left on device)");
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(permissions(path), 0600u);
}

// Another program writes the file between the read and the write of an
// apply or a remove: its change stays, and the status says the file changed.
TEST_F(CodexConfigServiceTest, AChangeBetweenReadAndWriteIsKept) {
    const std::string path = chosenPath();
    const std::string ours = "model = \"o3\"\n\n[mcp_servers.dorvane-files]\ncommand = \"/old\"\n";
    // theirs differs from ours in one character only, so a size check alone cannot tell the two
    // apart.
    const std::string theirs = "model = \"o4\"\n\n[mcp_servers.dorvane-files]\ncommand = \"/old\"\n";  // same size
    const struct {
        const char* name;
        std::optional<std::string> before;  // none: no file
        std::function<void()> change;
        std::optional<std::string> after;   // what the other program left
    } rows[] = {
        {"rewritten in place", ours, [&] { writeFile(path, theirs); }, theirs},
        {"other bytes, same size and time", ours,
         [&] {
             // The file's times are saved, the same-size content is written, and the old access
             // and modify times are restored, so size and time both match the earlier read.
             struct stat st {};
             ::stat(path.c_str(), &st);
             writeFile(path, theirs);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         },
         theirs},
        {"replaced by a rename", ours,
         [&] {
             // A rename replaces the file with identical bytes, but it is a different file, and
             // the change must still be detected.
             writeFile(path + ".new", ours);
             std::filesystem::rename(path + ".new", path);
         },
         ours},
        {"removed", ours, [&] { std::filesystem::remove(path); }, std::nullopt},
        {"created", std::nullopt, [&] { writeFile(path, theirs); }, theirs},
    };
    // Every row, for both apply and remove, must end with this refusal and leave what the other
    // program wrote.
    const std::string changed = "The file changed while it was being edited; nothing was written. Try again.";
    choose(path);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool apply : {true, false}) {
            // Remove does nothing on a missing file, so the "created" row is only run for apply.
            if (!apply && !row.before) continue;  // remove leaves a missing file alone
            // Each pass starts from the row's starting state, because the previous pass may have
            // left another file.
            std::filesystem::remove(path);
            if (row.before) writeFile(path, *row.before);
            auto editor = service();
            // The hook runs between the service's read and its write, playing the other program.
            editor.setBeforeWrite(row.change);
            if (apply) {
                const auto outcome = editor.applyAutomatically();
                EXPECT_EQ(outcome.status.message, "Failed to apply Codex config: " + changed);
                EXPECT_TRUE(outcome.status.isError);
                EXPECT_FALSE(outcome.applied);
            } else {
                EXPECT_EQ(editor.removeEntryIfAccessible(), "failed to update Codex config (" + changed + ")");
            }
            // The file's final state must be exactly what the other program left, missing
            // included.
            EXPECT_EQ(itemExists(path) ? std::optional(readFile(path)) : std::nullopt, row.after);
        }
    }
    EXPECT_EQ(bookmarks.openAccess[path], 0);
}

TEST_F(CodexConfigServiceTest, Remove) {
    // With no chosen file, Remove returns nothing: the default file is never edited.
    EXPECT_EQ(service().removeEntryIfAccessible(), std::nullopt);  // default file: never written
    settings.setData(SettingsKey::codexConfigBookmarkData, "garbage");
    EXPECT_EQ(service().removeEntryIfAccessible(), std::nullopt);

    choose(chosenPath());
    // A chosen but missing file is reported as a read failure.
    EXPECT_TRUE(service().removeEntryIfAccessible()->starts_with("failed to update Codex config (Could not read "));

    // CRLF line endings: a file without our entry is left byte for byte the same.
    const std::string plain = "# mine\r\nmodel = \"o3\"\r\n";
    writeFile(chosenPath(), plain);
    EXPECT_EQ(service().removeEntryIfAccessible(), "no dorvane-files entry found in Codex config");
    EXPECT_EQ(readFile(chosenPath()), plain);

    // The underscore spelling is removed together with the blank line before it, so the exact CRLF
    // text and the 0600 mode come back.
    writeFile(chosenPath(), plain + "\r\n[mcp_servers.dorvane_files]\r\ncommand = \"/x\"\r\n", 0600);
    bookmarks.denied.insert(chosenPath());
    // In a sandbox with access denied, Remove returns nothing and does not report a failure.
    EXPECT_EQ(service(true).removeEntryIfAccessible(), std::nullopt);
    bookmarks.denied.clear();
    EXPECT_EQ(service().removeEntryIfAccessible(), "removed dorvane-files entry from " + chosenPath());
    EXPECT_EQ(readFile(chosenPath()), plain);
    EXPECT_EQ(permissions(chosenPath()), 0600u);

    // Our entry as an inline table is removed with its line.
    writeFile(chosenPath(), "[mcp_servers]\ndorvane-files = { command = \"/x\" }\nother = { command = \"/o\" }\n");
    // Only our inline entry's line goes; the other server's line and the [mcp_servers] header
    // stay.
    EXPECT_EQ(service().removeEntryIfAccessible(), "removed dorvane-files entry from " + chosenPath());
    EXPECT_EQ(readFile(chosenPath()), "[mcp_servers]\nother = { command = \"/o\" }\n");
    // A file Codex cannot load is left alone, with the parser's line.
    const std::string broken = "[mcp_servers.dorvane-files]\ncommand = \"/a\"\ncommand = \"/b\"\n";
    writeFile(chosenPath(), broken);
    EXPECT_TRUE(service().removeEntryIfAccessible()->starts_with(
        "failed to update Codex config (Codex cannot load this file: line 3: "));
    EXPECT_EQ(readFile(chosenPath()), broken);
    // After all the reads and writes, the fake's open-access count must be back at zero.
    EXPECT_EQ(bookmarks.openAccess[chosenPath()], 0);
}

// The costliest files the read limit lets in, dotted keys and headers of 80
// parts that share no table: summed up, applied and removed within 500 MB
// more than the process holds (in a child process with that address space,
// so that a failure to allocate fails the test, not the run). With too little
// room for them, each says the file is too large instead of ending the
// program.
TEST_F(CodexConfigServiceTest, TheCostliestFilesFitInMemoryOrAreTooLarge) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit does not mix with a sanitizer's reservations";
#endif
    const std::string ours = "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n";
    // What Apply adds to our entry (the shipped path, cwd and enabled): the
    // file leaves room for it, so that Apply writes a file Remove can read.
    const std::size_t applyAdds =
        CodexConfigText::upsertServerEntry(ours, shippedServer()).text.value().size() - ours.size();
    // Two forms: dotted keys ("k0.a….a = 1") and table headers ("[k0.a….a]"). Each line starts
    // with a different first part, so no table is shared between lines.
    for (const std::string& form : {std::string("k%.a"), std::string("[k%.a")}) {
        std::string text = ours;
        for (std::size_t i = 0;; ++i) {
            // The prefix is "k" or "[k", followed by the line's number and then 79 ".a" parts,
            // which makes 80 parts in all.
            std::string line = form.substr(0, form.find('%')) + std::to_string(i);
            for (int part = 1; part < 80; ++part) line += ".a";
            line += form.starts_with('[') ? "]\n" : " = 1\n";
            // Lines are added while the file plus what Apply adds stays within kMaxBytes, so the
            // applied file can still be read by Remove.
            if (text.size() + line.size() + applyAdds > toml_bounds::kMaxBytes) break;
            text += line;
        }
        SCOPED_TRACE(form);
        writeFile(chosenPath(), text);
        // The child applies and then removes the entry, so the file is rewritten before the next
        // run.
        EXPECT_EQ(usedInRoomOf(500), usedInFull());
        writeFile(chosenPath(), text);
        EXPECT_EQ(usedInRoomOf(24), "(the file is too large to read)\nFailed to apply Codex config: Could not read " +
                                        chosenPath() + ": it is too large for a configuration file\nfailed to update "
                                        "Codex config (Could not read " + chosenPath() +
                                        ": it is too large for a configuration file)");
        EXPECT_EQ(readFile(chosenPath()), text);
    }
}

// A table whose name is 32 KiB long, with 12,000 keys (154 KB): the name is
// held once, not once for every key (that took 400 MB to sum the file up
// and 1.9 GB to apply it), so the file is summed up, applied and removed
// within 64 MB, as a short name would be.
TEST_F(CodexConfigServiceTest, ALongTableNameIsNotHeldOncePerKey) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit does not mix with a sanitizer's reservations";
#endif
    // A header with a 32 KiB name, followed by 12,000 keys from k0 = 1 to k11999 = 1.
    std::string table = "[" + std::string(32 << 10, 'n') + "]\n";
    for (int i = 0; i < 12000; ++i) table.append("k").append(std::to_string(i)).append(" = 1\n");
    writeFile(chosenPath(), "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n" + table);
    EXPECT_EQ(usedInRoomOf(64), usedInFull());
    // After apply and remove, the file is exactly the long table, so removal took out our entry's
    // lines and nothing else.
    EXPECT_EQ(readFile(chosenPath()), table);
}

}  // namespace
}  // namespace dorvane
