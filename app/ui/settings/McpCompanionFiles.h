#pragma once
// The companion's installed files as the cleanup of all app data removes
// them: the same tooling the AI tools card uses, on the card's worker, so a
// removal waits behind any card operation in flight and never runs beside
// one. Called on a worker thread (the cleanup's); blocks until its turn has
// come and gone.
#include "AgentToolsCard.h"

namespace dorvane {

class McpCardTooling;
class McpCardWorker;

class McpCompanionFiles final : public CompanionFiles {
public:
    // Both must outlive every call.
    McpCompanionFiles(McpCardTooling& tooling, McpCardWorker& worker) : tooling_(tooling), worker_(worker) {}

    UninstallOutcome uninstallLauncher() override;
    std::optional<std::string> launcherFolder() override;

private:
    McpCardTooling& tooling_;
    McpCardWorker& worker_;
};

}  // namespace dorvane
