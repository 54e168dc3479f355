#pragma once
// Writing text as a TOML basic string (reading is CodexConfigDocument's).
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// The text as the inside of a basic string: backslash and double quote
// escaped, \b \t \n \f \r for those controls, \u00XX for the other controls
// and DEL. None when the text is not valid UTF-8.
std::optional<std::string> encodeTomlBasicString(std::string_view text);

}  // namespace dorvane
