#pragma once
// What a TOML text may hold before it reaches the parser, checked in one
// pass over its bytes without recursion: the parser and the walks over its
// tree recurse once per level, so a key of a quarter million parts would
// overflow the stack. The limits are Codex's own, so that a text refused
// here is one Codex refuses too; within them a text is at most 80 + 80 + 80
// x 81 tables deep, which the recursions take on a worker's stack.
//
// The scan knows strings, comments, keys, headers, arrays and inline tables
// well enough to count; it does not judge the text (the parser does), but
// for the forms of TOML 1.1 that the parser reads and Codex refuses: a
// character other than ASCII letters, digits, '-' and '_' in a bare key
// ('+', 'ä') and a hexadecimal float. It also notes the leap seconds
// ("23:59:60"), which Codex reads and the parser refuses.
//
// Pure function; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

namespace toml_bounds {
// The read limit of the Codex file (CodexConfigService reads no more): a
// configuration is a few kilobytes. It is the program's limit, not Codex's,
// so the scan does not refuse a longer text (an edit may add a table to a
// file at the limit). Parsed, checked and edited, a text of this size at its
// costliest (a table for every two bytes) stays within a few hundred
// megabytes.
constexpr std::size_t kMaxBytes = std::size_t(1) << 20;
// Codex refuses a dotted key (or header) of more than 80 parts.
constexpr std::size_t kMaxKeyParts = 80;
// Codex refuses arrays and inline tables nested more than 80 deep.
constexpr std::size_t kMaxValueNesting = 80;
}  // namespace toml_bounds

struct TomlBoundsCheck {
    // Why the text is not handed to the parser, as "line N: reason".
    std::optional<std::string> problem;
    // Where the seconds of a leap second ("60") start, in text order.
    std::vector<std::size_t> leapSeconds;
};

TomlBoundsCheck checkTomlBounds(std::string_view text);

}  // namespace dorvane
