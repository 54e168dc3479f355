/*
 * Declares the two interfaces the card's controller works through, one for the companion
 * installation and one for the Codex configuration file, and two final adapters that forward each
 * call unchanged to an MCPToolingManager and to a CodexConfigService held by reference. The
 * controller sees only the interfaces, so tests can hand it fakes; the single translation is in
 * probeServer, which passes no environment of its own to the manager.
 */
#pragma once
// What the AI tools card asks of the companion installation and of the Codex
// configuration file, as two interfaces, so the card's controller can be
// driven by fakes; and the adapters over the real MCPToolingManager and
// CodexConfigService.
//
// Every member is called on the card's worker thread (McpCardWorker), never
// on the main thread, except hasChosenFile(), which only reads the settings
// store. The adapters keep references: what they wrap must outlive them.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "CodexConfigService.h"
#include "MCPToolingManager.h"

namespace dorvane {

// Mirrors the manager's methods with the same signatures, except that probeServer takes no
// environment, so the adapter can forward each call directly.
class McpCardTooling {
public:
    virtual ~McpCardTooling() = default;

    virtual ToolingResult<std::string> launcherDirectory() const = 0;
    virtual ToolingResult<std::string> launcherLogPath() const = 0;
    virtual ToolingResult<std::optional<std::string>> installedLauncherIfExists() const = 0;
    virtual ToolingResult<std::optional<std::string>> installedCompanionBinaryIfExists(bool executableOnly) const = 0;
    // allowDerivedDataFallback is passed as false by the controller's refresh, so build-tree paths
    // under "/DerivedData/" are not picked up there.
    virtual std::optional<std::string> detectCompanionSourceBinary(bool allowDerivedDataFallback) const = 0;
    virtual ToolingResult<MCPLauncherInstallResult> installOrRepairLauncher() const = 0;
    virtual ToolingResult<std::string> readLauncherLog(std::size_t maxBytes) const = 0;
    virtual ToolingResult<bool> uninstallLauncher() const = 0;
    virtual ToolingResult<MCPSelfTestSummary> runSelfTest() const = 0;
    // The controller passes the Codex entry's command, args, cwd only when nonempty, and its own
    // time limit.
    virtual ToolingResult<MCPProbeSummary> probeServer(const std::string& commandPath,
                                                       const std::vector<std::string>& arguments,
                                                       const std::optional<std::string>& workingFolder,
                                                       double timeoutSeconds) const = 0;
};

// The const members only read; chooseConfigFile, clearConfigFileOverride, applyAutomatically and
// removeEntryIfAccessible may change the chosen file or the configuration file.
class McpCardCodex {
public:
    virtual ~McpCardCodex() = default;

    // Main thread allowed: reads the settings store only.
    virtual bool hasChosenFile() const = 0;
    virtual std::string defaultConfigFolder() const = 0;
    // The controller parses each snapshot once per look with CodexConfigService::read.
    virtual CodexConfigSnapshot snapshot() const = 0;
    virtual std::optional<CodexMCPLaunchConfig> configuredLaunchConfig() const = 0;
    virtual std::optional<std::string> configProblem() const = 0;
    // The returned message and isError become the card's status line unchanged.
    virtual CodexStatus chooseConfigFile(const std::string& path) = 0;
    virtual CodexStatus clearConfigFileOverride() = 0;
    // Its applied flag also decides whether the auto-apply time is stamped.
    virtual CodexApplyOutcome applyAutomatically() = 0;
    // The controller shows a returned phrase in its removal status and, on nullopt, says the Codex
    // file was left unchanged.
    virtual std::optional<std::string> removeEntryIfAccessible() = 0;
};

// Keeps a const reference, so every forwarded call uses the manager's const operations.
class ManagerCardTooling final : public McpCardTooling {
public:
    explicit ManagerCardTooling(const MCPToolingManager& manager) : manager_(manager) {}

    ToolingResult<std::string> launcherDirectory() const override { return manager_.launcherDirectory(); }
    ToolingResult<std::string> launcherLogPath() const override { return manager_.launcherLogPath(); }
    ToolingResult<std::optional<std::string>> installedLauncherIfExists() const override {
        return manager_.installedLauncherIfExists();
    }
    ToolingResult<std::optional<std::string>> installedCompanionBinaryIfExists(bool executableOnly) const override {
        return manager_.installedCompanionBinaryIfExists(executableOnly);
    }
    std::optional<std::string> detectCompanionSourceBinary(bool allowDerivedDataFallback) const override {
        return manager_.detectCompanionSourceBinary(allowDerivedDataFallback);
    }
    ToolingResult<MCPLauncherInstallResult> installOrRepairLauncher() const override {
        return manager_.installOrRepairLauncher();
    }
    ToolingResult<std::string> readLauncherLog(std::size_t maxBytes) const override {
        return manager_.readLauncherLog(maxBytes);
    }
    ToolingResult<bool> uninstallLauncher() const override { return manager_.uninstallLauncher(); }
    ToolingResult<MCPSelfTestSummary> runSelfTest() const override { return manager_.runSelfTest(); }
    // No environment of the caller's: the probe runs with the program's own.
    ToolingResult<MCPProbeSummary> probeServer(const std::string& commandPath, const std::vector<std::string>& arguments,
                                               const std::optional<std::string>& workingFolder,
                                               double timeoutSeconds) const override {
        return manager_.probeServer(commandPath, arguments, workingFolder, std::nullopt, timeoutSeconds);
    }

private:
    // A reference member binds for the adapter's whole life and makes it non-assignable.
    const MCPToolingManager& manager_;
};

// Holds a non-const reference because four of the forwarded calls are non-const on the service.
class ServiceCardCodex final : public McpCardCodex {
public:
    explicit ServiceCardCodex(CodexConfigService& service) : service_(service) {}

    bool hasChosenFile() const override { return service_.hasChosenFile(); }
    std::string defaultConfigFolder() const override { return service_.defaultConfigFolder(); }
    CodexConfigSnapshot snapshot() const override { return service_.snapshot(); }
    std::optional<CodexMCPLaunchConfig> configuredLaunchConfig() const override {
        return service_.configuredLaunchConfig();
    }
    std::optional<std::string> configProblem() const override { return service_.configProblem(); }
    CodexStatus chooseConfigFile(const std::string& path) override { return service_.chooseConfigFile(path); }
    CodexStatus clearConfigFileOverride() override { return service_.clearConfigFileOverride(); }
    CodexApplyOutcome applyAutomatically() override { return service_.applyAutomatically(); }
    std::optional<std::string> removeEntryIfAccessible() override { return service_.removeEntryIfAccessible(); }

private:
    CodexConfigService& service_;
};

}  // namespace dorvane
