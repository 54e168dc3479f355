#pragma once
// What every AI tools card of the program shares: the companion tooling over
// the user's data folder, the Codex configuration file with its remembered
// choice, and the one worker thread they are used on. Created once by the
// program entry and kept for the program's life; settings windows and their
// controllers come and go over it.
#include "BookmarkServiceLinux.h"
#include "CodexConfigService.h"
#include "MCPToolingManager.h"
#include "McpCardBackend.h"
#include "McpCardWorker.h"

namespace dorvane {

class SettingsStore;

class McpCardServices {
public:
    // `store` (the program's settings store) must outlive the services.
    explicit McpCardServices(SettingsStore& store, MCPToolingEnvironment environment = MCPToolingEnvironment::current());
    McpCardServices(const McpCardServices&) = delete;
    McpCardServices& operator=(const McpCardServices&) = delete;

    McpCardTooling& tooling() { return tooling_; }
    McpCardCodex& codex() { return codex_; }
    McpCardWorker& worker() { return worker_; }
    SettingsStore& store() { return store_; }

private:
    SettingsStore& store_;
    MCPToolingManager manager_;
    BookmarkServiceLinux bookmarks_;  // used on the worker only
    CodexConfigService codexService_;
    ManagerCardTooling tooling_;
    ServiceCardCodex codex_;
    McpCardWorker worker_;  // last: stops before what its tasks use goes away
};

}  // namespace dorvane
