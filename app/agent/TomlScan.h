#pragma once
// A line-level reading of a TOML text, just deep enough to edit tables by
// their lines without a parser: which lines are table headers (and of which
// key path), which lie inside a multi-line string or array (never headers),
// and which key paths each key/value line defines (dotted keys and inline
// tables included). It never rejects a text: what it cannot read is an
// ordinary line.
//
// Lines end at a line feed only; a carriage return before it belongs to the
// line's ending, so CR LF is one break. A byte order mark at the start is
// set apart and never part of a line.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

using TomlKeyPath = std::vector<std::string>;

struct TomlLine {
    std::string_view content;  // without its ending
    std::string_view ending;   // "\n", "\r\n" or "" (last line without one)
    bool continuesValue = false;  // starts inside a multi-line string or array of an earlier line
};

struct TomlHeader {
    std::size_t line = 0;
    std::optional<TomlKeyPath> path;  // none when the header cannot be read
    bool arrayOfTables = false;
};

// A key path that a key/value line defines: the table's path followed by
// the dotted key, and for an inline table each key inside it.
struct TomlDefinition {
    std::size_t line = 0;
    TomlKeyPath path;
};

struct TomlScan {
    std::string_view byteOrderMark;  // empty or the three bytes
    std::vector<TomlLine> lines;
    std::vector<TomlHeader> headers;  // in line order
    std::vector<TomlDefinition> definitions;
    bool usesCrLf = false;  // the first line ending is CR LF

    // The index of the header at `line`, if that line is one.
    std::optional<std::size_t> headerAt(std::size_t line) const;
    // The line after the table that starts at header index `header`: the next
    // header's line, or the number of lines.
    std::size_t tableEnd(std::size_t header) const;
};

TomlScan scanToml(std::string_view text);

// Reads a dotted key ("mcp_servers.dorvane-files", quoted parts allowed);
// none when it is not one whole key.
std::optional<TomlKeyPath> parseTomlKey(std::string_view text);

// Spaces and tabs removed from both ends.
std::string_view trimmedTomlBlanks(std::string_view text);

// The position of the quote that closes the basic string ("...") opened at
// `open`, escaped pairs skipped; npos when the text ends before it.
std::size_t tomlBasicStringEnd(std::string_view text, std::size_t open);

}  // namespace dorvane
