#pragma once
// The strict JSON reader of the protocol.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dorvane::mcp {

// Deeper nesting is refused as not JSON: it would only serve to exhaust the
// stack of whoever prints the value back (a request's "id" is echoed).
inline constexpr std::size_t kMaxJsonDepth = 512;

// Strict JSON (no comments, no trailing data) with an object or an array at
// the top level; a bare scalar, or nesting deeper than kMaxJsonDepth, is no
// message. Never throws.
std::optional<nlohmann::json> parseJsonMessage(std::string_view bytes);

}  // namespace dorvane::mcp
