/*
 * Both writers pass error_handler_t::replace, so text holding invalid UTF-8 comes out with U+FFFD
 * instead of throwing.
 */
#include "JsonText.h"

#include <nlohmann/json.hpp>

namespace dorvane {

std::string dumpCompact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string dumpPretty(const nlohmann::json& value, int indent) {
    return value.dump(indent < 0 ? 0 : indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace dorvane
