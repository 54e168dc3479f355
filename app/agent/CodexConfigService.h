#pragma once
// The Codex agent host's configuration file: which file it is (the default,
// or one the user chose, remembered as a bookmark), what it says about the
// companion server, and writing or removing the application's table in the
// chosen file. The default file is only read: "$CODEX_HOME/config.toml" when
// CODEX_HOME is set to an absolute path, else "~/.codex/config.toml" in the
// real home folder.
//
// Every call reads the file afresh; nothing is cached. Operations are
// synchronous and may run on any thread (the settings card runs them on a
// worker); access to the chosen file is opened and closed within each call.
// A file the program cannot find the memory to read (std::bad_alloc) is
// treated as one over the read limit: too large, never a crash.
// Status texts name paths and errors, never the file's content (it may hold
// tokens).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BookmarkService.h"
#include "CodexConfigText.h"
#include "MCPToolingManager.h"
#include "SettingsStore.h"

namespace dorvane {

struct CodexConfigSnapshot {
    std::string path;                 // the file's path, or "(invalid bookmark)"
    std::string sourceLabel;          // "Default path" or "Selected file"
    std::string status;               // one line: "ok" or what went wrong
    std::optional<std::string> text;  // the whole content when it could be read as UTF-8
    // Why a file that is there has no text: over the read limit (Codex still
    // loads it), or not UTF-8 (Codex refuses it).
    enum class Unread { none, tooLarge, notUtf8 };
    Unread unread = Unread::none;
};

// The launch the Codex host would perform, from the application's entry.
struct CodexMCPLaunchConfig {
    std::string command;  // never empty
    std::vector<std::string> args;
    std::optional<std::string> cwd;
    bool enabled = true;  // false: Codex does not start it
};

// One line for the card's status, shown in red when isError.
struct CodexStatus {
    std::string message;
    bool isError = false;
};

// What an apply changes on the card.
struct CodexApplyOutcome {
    CodexStatus status;
    bool applied = false;                         // the card's "applied" flag afterwards
    std::optional<std::string> tablePreview;      // none: keep the card's; else its new text ("" clears it)
    std::optional<std::string> launcherPath;      // on success: the command written
    std::optional<std::string> serverBinaryPath;  // on success, when a server is found
};

class CodexConfigService {
public:
    // All three must outlive the service. `sandboxed`: whether a refused
    // access to the chosen file counts (outside a sandbox the file is used
    // as the system allows); by default the manager's environment tells.
    CodexConfigService(const MCPToolingManager& manager, SettingsStore& settings, BookmarkService& bookmarks,
                       bool sandboxed);
    CodexConfigService(const MCPToolingManager& manager, SettingsStore& settings, BookmarkService& bookmarks);

    std::string defaultConfigPath() const;
    // The folder of the default file (the card's "Open Codex config folder").
    std::string defaultConfigFolder() const;
    // A file was chosen (the stored bookmark is not empty).
    bool hasChosenFile() const;

    CodexConfigSnapshot snapshot() const;
    // Codex loads the snapshot's text and starts the application's server
    // from it (under either name, enabled).
    bool hasDorvaneServerConfigured() const;
    // What Codex launches, read as Codex reads the file: the entry under the
    // written name in any form, else under the older name. None when the
    // file cannot be read, Codex cannot load it, or no entry has a command.
    std::optional<CodexMCPLaunchConfig> configuredLaunchConfig() const;
    // Why Codex cannot load the snapshot's text ("line N: <reason>"); none
    // when it loads or cannot be read.
    std::optional<std::string> configProblem() const;
    static std::string launchSummary(std::string_view text);
    // The snapshot's text as Codex reads it (CodexConfigText::read); none
    // without a text, and none when the memory for reading it could not be
    // had, after which the snapshot reads as a file too large (no text,
    // Unread::tooLarge).
    static std::optional<CodexConfigReading> read(CodexConfigSnapshot& snapshot);

    // Remembers the file the user picked in the open panel.
    CodexStatus chooseConfigFile(const std::string& path);
    // Goes back to the default file.
    CodexStatus clearConfigFileOverride();
    // Writes the application's entry into the chosen file: the server shipped
    // with the program as the command, else the launcher (installed or
    // repaired when needed). The status names which of the two was written.
    // Apply and remove replace the file only while it still holds what they
    // read (the same file, size, modification time and bytes, or still
    // nothing); otherwise they write nothing and say that it changed. Apply
    // writes nothing that would pass the read limit, and says so; Remove
    // only makes the file smaller. Apply's failure line is no longer than
    // shownText() lets a text be (ShownText).
    CodexApplyOutcome applyAutomatically() const;
    // Removes the application's tables from the chosen file. None when no
    // file is chosen or it cannot be reached; else a phrase for the caller's
    // status line.
    std::optional<std::string> removeEntryIfAccessible() const;

    static bool isExecutableByModeOrAccess(const std::string& path) {
        return MCPToolingManager::isExecutableByModeOrAccess(path);
    }

    // Test seam: called by apply and remove between reading the file and
    // writing it, on the calling thread. The write then finds whatever the
    // hook did to the file.
    void setBeforeWrite(std::function<void()> hook) { beforeWrite_ = std::move(hook); }

private:
    Bytes storedBookmark() const;

    const MCPToolingManager& manager_;
    SettingsStore& settings_;
    BookmarkService& bookmarks_;
    const bool sandboxed_;
    std::function<void()> beforeWrite_;
};

}  // namespace dorvane
