#pragma once
// A TOML text as the line editor sees it: a byte order mark, then lines,
// each with its own ending. What the lines mean is CodexConfigDocument's.
#include <string_view>
#include <vector>

namespace dorvane {

struct TomlLine {
    std::string_view content;  // without its ending
    std::string_view ending;   // "\n", "\r\n" or "" (last line without one)
};

struct TomlLines {
    std::string_view byteOrderMark;  // empty or the three bytes
    std::vector<TomlLine> lines;     // none for an empty text; a final line ending opens no line
    bool usesCrLf = false;           // the first line ending is CR LF

    // Splits at line feeds; the views point into `text`.
    static TomlLines split(std::string_view text);
};

// Whether a line holds only spaces and tabs.
bool isBlankTomlLine(std::string_view content);

}  // namespace dorvane
