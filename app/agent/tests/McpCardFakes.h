/*
 * Each overridden call in both fakes first appends its name to the fake's CallLog and then passes
 * the fake's WorkerGate, so a call already shows in the log while it is held. A test can close the
 * gate, start an action, poll hasWaiter until a worker is parked inside a fake, inspect the card,
 * then open the gate to let the call return. Answers are read from the public fields only after
 * the gate is passed, so a field changed while a worker is held still reaches that call. Besides
 * their logs, FakeTooling writes only probed and FakeCodex writes only chosen.
 */
#pragma once
// Scripted stand-ins for the companion tooling and the Codex file, for the
// AI tools card's controller and widgets. Each answers from public fields
// set by the test before the action, records the calls it received in order,
// and passes a gate first, so a test can hold an operation on the worker and
// look at the card meanwhile. Header-only; the settings window's tests use
// them too.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "McpCardBackend.h"

namespace dorvane::test {

// Closed, a gate holds every thread that passes it until it opens.
class WorkerGate {
public:
    // Only flips the flag: threads already past pass keep going, and only later callers block.
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        // Notifying after the lock is released wakes every held thread to recheck open_, and
        // notify_all is needed because several workers may be held at once.
        changed_.notify_all();
    }
    // Blocks while closed; counts the threads waiting.
    void pass() const {
        std::unique_lock lock(mutex_);
        // The count rises before waiting, so hasWaiter sees the thread as soon as it is inside;
        // when the gate is open the predicate is already true and the count drops straight back.
        ++waiting_;
        changed_.notify_all();
        // The predicate form rechecks open_ after every wakeup, so spurious wakeups and the notify
        // from another passing thread do not let a thread through while the gate is closed.
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    // Polled by tests to learn that a worker has reached a gated call; it is true only while at
    // least one thread is inside pass.
    bool hasWaiter() const {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    // These are mutable because pass and hasWaiter are const and are called from the fakes' const
    // overrides.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Starts open, so fakes answer at once unless a test closes the gate.
    bool open_ = true;
    mutable int waiting_ = 0;
};

// Calls, in order, from whichever thread made them.
class CallLog {
public:
    void add(std::string name) const {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(name));
    }
    // Returns a copy taken under the lock, so a test can read it while a worker is still adding.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> calls_;
};

class FakeTooling final : public McpCardTooling {
public:
    // Where the installation would be.
    std::string folder = "/nonexistent/dorvane-files/mcp";
    // When set, only the four folder-based queries (directory, log path, installed launcher,
    // installed server) return this error; detection, install, log reading, uninstall, self-test
    // and probe ignore it.
    std::optional<MCPToolingError> folderError;
    std::optional<std::string> launcher;         // installed launcher
    std::optional<std::string> installedServer;  // executable installed copy
    std::optional<std::string> sourceServer;     // what the search finds
    std::optional<MCPToolingError> installError;
    MCPLauncherInstallResult installResult;
    std::string logText;
    std::optional<MCPToolingError> logError;
    bool uninstallRemoves = false;
    std::optional<MCPToolingError> uninstallError;
    MCPSelfTestSummary selfTest;
    std::optional<MCPToolingError> selfTestError;
    MCPProbeSummary probeSummary{"", 0, false, "", ""};
    std::optional<MCPToolingError> probeError;

    // The last probe asked for.
    struct Probe {
        std::string command;
        std::vector<std::string> arguments;
        std::optional<std::string> workingFolder;
        double timeout = 0;
    };
    // Overwritten on every probeServer call, even one that returns probeError, and left empty if
    // no probe was asked for.
    mutable std::optional<Probe> probed;

    WorkerGate gate;
    CallLog log;

    // Built from folder without checking folderError; launcherLogPath returns it only when
    // folderError is empty.
    std::string logPath() const { return folder + "/dorvane-mcp-launcher.log"; }

    ToolingResult<std::string> launcherDirectory() const override {
        record("launcherDirectory");
        if (folderError) return *folderError;
        return folder;
    }
    ToolingResult<std::string> launcherLogPath() const override {
        record("launcherLogPath");
        if (folderError) return *folderError;
        return logPath();
    }
    ToolingResult<std::optional<std::string>> installedLauncherIfExists() const override {
        record("installedLauncherIfExists");
        if (folderError) return *folderError;
        return launcher;
    }
    // The flag is ignored and is not part of the logged name, so both kinds of call log the same.
    ToolingResult<std::optional<std::string>> installedCompanionBinaryIfExists(bool) const override {
        record("installedCompanionBinaryIfExists");
        if (folderError) return *folderError;
        return installedServer;
    }
    std::optional<std::string> detectCompanionSourceBinary(bool allowDerivedDataFallback) const override {
        // The flag is folded into the logged name so a test can tell which search was asked for;
        // the answer is sourceServer either way.
        record(allowDerivedDataFallback ? "detectCompanionSourceBinary(true)" : "detectCompanionSourceBinary");
        return sourceServer;
    }
    ToolingResult<MCPLauncherInstallResult> installOrRepairLauncher() const override {
        record("installOrRepairLauncher");
        if (installError) return *installError;
        return installResult;
    }
    ToolingResult<std::string> readLauncherLog(std::size_t maxBytes) const override {
        // maxBytes goes into the logged name so a test can check the limit requested; logText is
        // returned whole regardless of it.
        record("readLauncherLog(" + std::to_string(maxBytes) + ")");
        if (logError) return *logError;
        return logText;
    }
    ToolingResult<bool> uninstallLauncher() const override {
        record("uninstallLauncher");
        if (uninstallError) return *uninstallError;
        return uninstallRemoves;
    }
    ToolingResult<MCPSelfTestSummary> runSelfTest() const override {
        record("runSelfTest");
        if (selfTestError) return *selfTestError;
        return selfTest;
    }
    ToolingResult<MCPProbeSummary> probeServer(const std::string& commandPath, const std::vector<std::string>& arguments,
                                               const std::optional<std::string>& workingFolder,
                                               double timeoutSeconds) const override {
        record("probeServer");
        // Set only after the gate has passed, so while a worker is held in this call probed still
        // shows the previous probe.
        probed = Probe{commandPath, arguments, workingFolder, timeoutSeconds};
        if (probeError) return *probeError;
        return probeSummary;
    }

private:
    // Literal names are routed to the std::string form, which does the logging and gating.
    void record(const char* name) const { record(std::string(name)); }
    void record(std::string name) const {
        // Logging comes before the gate, so a test holding the worker can already see which call
        // it is held in.
        log.add(std::move(name));
        gate.pass();
    }
};

class FakeCodex final : public McpCardCodex {
public:
    std::atomic<bool> chosen{false};  // the worker writes it, the card reads it
    std::string folder = "/nonexistent/.codex";
    // The fields are the path, the source label, the status and no file text, which together read
    // as a missing default file.
    CodexConfigSnapshot current{"/nonexistent/.codex/config.toml", "Default path", "file not found or unreadable.",
                                std::nullopt};
    std::optional<CodexMCPLaunchConfig> launch;
    std::optional<std::string> problem;  // why Codex cannot load the file
    CodexStatus chooseStatus{"Codex config file selected.", false};
    CodexApplyOutcome applyOutcome;
    std::optional<std::string> removePhrase;

    WorkerGate gate;
    CallLog log;

    // Neither logged nor gated, so the card can ask this while a worker is held without blocking
    // and without adding to the log.
    bool hasChosenFile() const override { return chosen; }
    std::string defaultConfigFolder() const override {
        record("defaultConfigFolder");
        return folder;
    }
    CodexConfigSnapshot snapshot() const override {
        record("snapshot");
        return current;
    }
    std::optional<CodexMCPLaunchConfig> configuredLaunchConfig() const override {
        record("configuredLaunchConfig");
        return launch;
    }
    std::optional<std::string> configProblem() const override {
        record("configProblem");
        return problem;
    }
    CodexStatus chooseConfigFile(const std::string& path) override {
        record("chooseConfigFile " + path);
        // Only a successful choice marks a file as chosen; an error status leaves the previous
        // value.
        if (!chooseStatus.isError) chosen = true;
        return chooseStatus;
    }
    CodexStatus clearConfigFileOverride() override {
        record("clearConfigFileOverride");
        // Clearing always succeeds with a fixed, non-error status.
        chosen = false;
        return {"Using default Codex config path.", false};
    }
    CodexApplyOutcome applyAutomatically() override {
        record("applyAutomatically");
        return applyOutcome;
    }
    std::optional<std::string> removeEntryIfAccessible() override {
        record("removeEntryIfAccessible");
        return removePhrase;
    }

private:
    // Takes literal names by conversion to std::string; the order is the same as in FakeTooling:
    // log first, then gate.
    void record(std::string name) const {
        log.add(std::move(name));
        gate.pass();
    }
};

}  // namespace dorvane::test
