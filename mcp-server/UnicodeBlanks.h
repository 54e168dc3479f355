#pragma once
// Blank characters of UTF-8 text, matched on the bytes so that text which is
// not valid UTF-8 (paths, raw input) passes through unchanged.
#include <cstddef>
#include <string_view>
#include <vector>

namespace dorvane::mcp {

enum class BlankSet {
    whitespaceAndNewlines,  // Unicode White_Space
    spacesAndTabs,          // the space separators (category Zs) and U+0009
    lineBreaks,             // U+000A to U+000D, U+0085, U+2028, U+2029
};

// The byte length of the blank character starting at `i`, 0 when none does.
std::size_t blankLengthAt(std::string_view text, std::size_t i, BlankSet set);
// `text` without blank characters at either end.
std::string_view trimBlanks(std::string_view text, BlankSet set);
// Pieces of `text` between blank characters of `set`, empty pieces left out.
std::vector<std::string_view> splitAtBlanks(std::string_view text, BlankSet set);

}  // namespace dorvane::mcp
