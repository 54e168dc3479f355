#pragma once
// File names on Linux are bytes. Text that goes into JSON passes through here
// so that invalid UTF-8 is replaced (U+FFFD) instead of making a writer throw.
#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane {

bool isValidUtf8(std::string_view text);
std::string sanitizedUtf8(std::string_view text);
// User-perceived characters: code points that are not combining marks.
std::size_t perceivedCharacterCount(std::string_view utf8);

}  // namespace dorvane
