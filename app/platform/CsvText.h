#pragma once
// CSV pieces shared by the exports: UTF-8 without a byte-order mark, fields
// separated by commas, lines by a single line feed (none after the last).
// Whether a field is quoted is fixed per column, never decided by content.
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

// A double quote, the text (invalid UTF-8 replaced) with every double quote
// doubled, and a double quote; commas and line breaks stay as they are.
std::string csvQuoted(std::string_view text);

// The header and the lines joined by line feeds.
std::string csvDocument(std::string_view header, const std::vector<std::string>& lines);

}  // namespace dorvane
