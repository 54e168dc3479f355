/*
 * Builds the name-and-version object on first call and returns that same object on every later
 * call.
 */
#include "ServerIdentity.h"

namespace dorvane::mcp {

const nlohmann::json& serverInfo() {
    static const nlohmann::json info = {{"name", kServerName}, {"version", kServerVersion}};
    return info;
}

}  // namespace dorvane::mcp
