/*
 * Parses one protocol message after a cheap bracket count, which refuses deep nesting before the
 * recursive parser ever sees it.
 */
#include "JsonMessage.h"

namespace dorvane::mcp {

// Bracket depth outside strings; stops counting once past the limit.
static bool nestingWithinLimit(std::string_view bytes) {
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    // Brackets inside strings, escaped quotes included, are skipped, so "[[[" in a string adds no
    // depth.
    for (char c : bytes) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::optional<nlohmann::json> parseJsonMessage(std::string_view bytes) {
    if (!nestingWithinLimit(bytes)) return std::nullopt;
    // With allow_exceptions false, bad input or trailing data gives a discarded value instead of
    // an exception.
    nlohmann::json value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false,
                                                 /*ignore_comments=*/false);
    if (value.is_discarded() || !(value.is_object() || value.is_array())) return std::nullopt;
    return value;
}

}  // namespace dorvane::mcp
