/*
 * Defines the two tools, each a pair of a JSON definition and a handler, built once into a
 * function-local static vector. toolCatalogue exposes that vector as a span, and the two
 * definition accessors index into it. Each handler parses its arguments, does the work and returns
 * the structured result as text pieces with a one-line summary. The scan's pieces pass through
 * untouched, while the resolver's result is dumped into a single piece.
 */
#include "ToolCatalogue.h"

#include <vector>

#include "JsonText.h"
#include "PathResolver.h"
#include "ScanTool.h"

namespace dorvane::mcp {

namespace {

using nlohmann::json;

// minItems 1 matches parseScanInput's rejection of an empty paths list.
json stringArray(const char* description) {
    return {{"type", "array"}, {"items", {{"type", "string"}}}, {"minItems", 1}, {"description", description}};
}

// additionalProperties false advertises that unknown keys are refused, though parseScanInput
// itself ignores keys it does not read.
json objectSchema(json properties, const char* required) {
    return {{"type", "object"},
            {"properties", std::move(properties)},
            {"required", json::array({required})},
            {"additionalProperties", false}};
}

// The number member `key` of a result in decimal, 0 when absent.
std::string countOf(const json& result, const char* key) {
    // Only an integer counts, so a missing or non-integer resolved_count shows as "0" in the
    // summary.
    const auto it = result.find(key);
    return it != result.end() && it->is_number_integer() ? std::to_string(it->get<std::int64_t>()) : "0";
}

Tool scanTool() {
    // These defaults and minimums must stay in step with the fallbacks and bounds in
    // parseScanInput; max_file_bytes has no default because leaving it out means no limit.
    json properties = {
        {"paths", stringArray("Absolute paths to scan.")},
        {"recursive", {{"type", "boolean"}, {"default", true}}},
        {"include_hidden", {{"type", "boolean"}, {"default", false}}},
        {"follow_symlinks", {{"type", "boolean"}, {"default", false}}},
        {"max_file_bytes", {{"type", "integer"}, {"minimum", 1}, {"description", "Optional max file size to include."}}},
        {"max_groups", {{"type", "integer"}, {"minimum", 1}, {"default", 50}}},
        {"partial_hash_bytes", {{"type", "integer"}, {"minimum", 1024}, {"default", 65536}}},
        {"full_hash_chunk_bytes", {{"type", "integer"}, {"minimum", 65536}, {"default", 4194304}}},
    };
    return Tool{
        {{"name", "scan_exact_duplicates"},
         {"description", "Scan folders/files and return exact duplicate groups (byte-identical)."},
         {"inputSchema", objectSchema(std::move(properties), "paths")}},
        [](const json& arguments) {
            ScanAnswer answer = runScan(parseScanInput(arguments));
            return ToolOutput{std::move(answer.pieces),
                              "Scan completed: " + std::to_string(answer.groupsFound) + " duplicate groups found."};
        },
    };
}

Tool resolvePathsTool() {
    json properties = {
        {"terms", stringArray("Location terms, e.g. 'Downloads', 'Desktop', 'my external drive', '~/Documents'.")},
        {"existing_only", {{"type", "boolean"}, {"default", true}}},
        {"include_volumes", {{"type", "boolean"}, {"default", true}}},
    };
    return Tool{
        {{"name", "resolve_common_paths"},
         {"description", "Resolve natural-language path terms into absolute paths."},
         {"inputSchema", objectSchema(std::move(properties), "terms")}},
        [](const json& arguments) {
            const json result = resolveCommonPaths(parsePathResolverInput(arguments));
            return ToolOutput{{dumpCompact(result)}, "Resolved " + countOf(result, "resolved_count") + " path candidate(s)."};
        },
    };
}

const std::vector<Tool>& catalogue() {
    // Built on first call in scan-then-resolver order, which the accessors at indexes 0 and 1
    // depend on.
    static const std::vector<Tool> tools{scanTool(), resolvePathsTool()};
    return tools;
}

}  // namespace

std::span<const Tool> toolCatalogue() { return catalogue(); }
const nlohmann::json& scanToolDefinition() { return catalogue()[0].definition; }
const nlohmann::json& resolvePathsToolDefinition() { return catalogue()[1].definition; }

}  // namespace dorvane::mcp
