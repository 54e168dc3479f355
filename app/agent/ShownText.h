#pragma once
// Texts the AI tools card shows that are made from what a file or a program
// gave: a key or a table's name inside a sentence, and a whole text as
// shown. Past its limit either is shown by its ends: its beginning and its
// end around "…", the middle left out. A name of the Codex file may be as
// long as the file (a megabyte); the card lays its texts out on the main
// thread, and never breaks a word wider than a line.
//
// Lengths count user-perceived characters as TextUtf8 does (code points,
// a combining mark with the character it marks; an invalid byte is one), so
// a cut never falls inside a multi-byte sequence nor between a letter and
// its accent: valid UTF-8 stays valid.
//
// Pure functions; any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace dorvane {

namespace shown_text {
// A key or a table's name: longer than any a person writes.
constexpr std::size_t kMaxName = 200;
// The characters kept at each end of a longer name: short enough that each
// end (the card breaks the line after the ellipsis) fits a line of the card
// at the window's least width.
constexpr std::size_t kNameEnds = 40;
// A whole text (a refusal, a status line, a panel's part): room for a
// sentence with a few names and a path, and a long entry of the file.
constexpr std::size_t kMaxText = 2000;
}  // namespace shown_text

// `text` when it has at most `limit` characters, else its first and last
// `ends` characters around "…" (2 x `ends` + 1 characters; `ends` is below
// half of `limit`).
std::string elidedMiddle(std::string_view text, std::size_t limit, std::size_t ends);

// A key or table name for a sentence: whole up to shown_text::kMaxName
// characters, else its ends.
inline std::string shownName(std::string_view name) {
    return elidedMiddle(name, shown_text::kMaxName, shown_text::kNameEnds);
}
// A text for the card: at most shown_text::kMaxText characters.
inline std::string shownText(std::string_view text) {
    return elidedMiddle(text, shown_text::kMaxText, (shown_text::kMaxText - 1) / 2);
}

}  // namespace dorvane
