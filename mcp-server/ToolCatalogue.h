#pragma once
// The one table of tools: it drives tools/list, tools/call dispatch and the
// unknown-tool error, and the self-test inspects it.
#include <functional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace dorvane::mcp {

struct Tool {
    // "name", "description" and "inputSchema", as tools/list shows them.
    nlohmann::json definition;
    // Parses the "arguments" object (throwing MCPError when it is unusable),
    // does the work and returns the structured result.
    std::function<nlohmann::json(const nlohmann::json& arguments)> run;
    // The one-line text that accompanies a result.
    std::function<std::string(const nlohmann::json& result)> summary;

    std::string name() const { return definition.value("name", ""); }
};

// "scan_exact_duplicates" then "resolve_common_paths"; built on first use.
std::span<const Tool> toolCatalogue();
const nlohmann::json& scanToolDefinition();
const nlohmann::json& resolvePathsToolDefinition();

}  // namespace dorvane::mcp
