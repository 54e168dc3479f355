/*
 * Constructs the shared services; each member is built after the manager, store and bookmarks it
 * receives.
 */
#include "McpCardServices.h"

namespace dorvane {

McpCardServices::McpCardServices(SettingsStore& store, MCPToolingEnvironment environment)
    : store_(store),
      manager_(std::move(environment)),
      codexService_(manager_, store_, bookmarks_),
      tooling_(manager_),
      codex_(codexService_) {}

}  // namespace dorvane
