#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

namespace dorvane::mcp {

inline constexpr std::string_view kServerName = "dorvane-files-mcp";
inline constexpr std::string_view kServerVersion = "0.1.0";
// The one protocol version the server speaks, whatever the client announces.
inline constexpr std::string_view kProtocolVersion = "2024-11-05";

// {"name": kServerName, "version": kServerVersion}, as `initialize` returns it.
const nlohmann::json& serverInfo();

}  // namespace dorvane::mcp
