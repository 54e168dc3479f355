#pragma once
// The one table of tools: it drives tools/list, tools/call dispatch and the
// unknown-tool error, and the self-test inspects it.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dorvane::mcp {

// What a tool hands back: its structured result as compact JSON text (a
// large result is written straight to text, never held whole as a tree) and
// the one-line text that accompanies it.
struct ToolOutput {
    std::vector<std::string> structuredContent;  // the text, in pieces
    std::string summary;
};

struct Tool {
    // "name", "description" and "inputSchema", as tools/list shows them.
    nlohmann::json definition;
    // Parses the "arguments" object (throwing MCPError when it is unusable)
    // and does the work.
    std::function<ToolOutput(const nlohmann::json& arguments)> run;

    std::string name() const { return definition.value("name", ""); }
};

// "scan_exact_duplicates" then "resolve_common_paths"; built on first use.
std::span<const Tool> toolCatalogue();
const nlohmann::json& scanToolDefinition();
const nlohmann::json& resolvePathsToolDefinition();

}  // namespace dorvane::mcp
