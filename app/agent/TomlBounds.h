#pragma once
// What a TOML text may hold before it reaches the parser, checked in one
// pass over its bytes without recursion: the parser and the walks over its
// tree recurse once per level, so a key of a quarter million parts overflows
// the stack, and a header of twenty thousand parts makes the outline copy
// its path for every level. The limits are Codex's own where it has one, so
// that a text refused here is one Codex refuses too.
//
// The scan knows strings, comments, keys, headers, arrays and inline tables
// well enough to count; it does not judge the text (the parser does). It
// also notes the leap seconds ("23:59:60"), which Codex reads and the
// parser refuses.
//
// Pure function; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

namespace toml_bounds {
// The read limit of the Codex file: a configuration is a few kilobytes.
constexpr std::size_t kMaxBytes = std::size_t(16) << 20;
// Codex refuses a dotted key (or header) of 100 parts or more.
constexpr std::size_t kMaxKeyParts = 99;
// Codex refuses arrays and inline tables nested more than 80 deep.
constexpr std::size_t kMaxValueNesting = 80;
// Tables and values nested in all (a header's parts, then each key's parts
// and each array or inline table inside its value): room for a header and a
// key both at Codex's limit, and far from the end of a worker's stack.
constexpr std::size_t kMaxDepth = 256;
}  // namespace toml_bounds

struct TomlBoundsCheck {
    // Why the text is not handed to the parser, as "line N: reason".
    std::optional<std::string> problem;
    // Where the seconds of a leap second ("60") start, in text order.
    std::vector<std::size_t> leapSeconds;
};

TomlBoundsCheck checkTomlBounds(std::string_view text);

}  // namespace dorvane
