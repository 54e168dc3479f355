#pragma once
// The one way core and its callers turn JSON values into text. File names and
// other texts may hold bytes that are not UTF-8; these writers replace such
// bytes (U+FFFD) instead of throwing, so no write ever fails on a name.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace dorvane {

// One line, no white space between tokens.
std::string dumpCompact(const nlohmann::json& value);
// Indented by `indent` spaces per level; object keys come out sorted.
std::string dumpPretty(const nlohmann::json& value, int indent);

}  // namespace dorvane
