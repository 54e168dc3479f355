#pragma once
// Escapes of TOML basic strings, both ways.
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// Undoes \" \\ \b \t \n \f \r, \uXXXX and \UXXXXXXXX (a Unicode scalar
// value, written as UTF-8). Any other backslash pair gives the character
// after the backslash; a backslash at the very end stays.
std::string decodeTomlEscapes(std::string_view text);

// The text as the inside of a basic string: backslash and double quote
// escaped, \b \t \n \f \r for those controls, \u00XX for the other controls
// and DEL. None when the text is not valid UTF-8.
std::optional<std::string> encodeTomlBasicString(std::string_view text);

}  // namespace dorvane
