#pragma once
// Text operations on the Codex configuration file (TOML) that register the
// companion server as the table [mcp_servers.dorvane-files]. They work on the
// file's lines, never through a parser, so that everything outside the
// application's tables stays byte for byte: comments, order, spacing, line
// endings (LF or CR LF; ours are written in the file's style) and a byte
// order mark.
//
// "The names' tables" are every table and array of tables whose header
// names one of the given names or a key below it
// ([mcp_servers.dorvane-files.env]), however the header is spelt (blanks,
// quoted parts, a trailing comment). A table runs from its header to the next
// header; a "[x]" inside a multi-line string or array is no header. Removing
// takes all of them. Writing takes the table of the written name and all
// tables of the other names, and keeps the user's tables below the written
// name (its env, say), which then stay beside the written table.
//
// A file that cannot be edited by lines is refused with an error naming the
// line, and the caller leaves it alone: one that defines a name through a
// dotted key or an inline table; and, for writing, one that gives a key above
// the written name a value or makes it an array of tables
// ([[mcp_servers]]), or holds a table below the written name for a key the
// written table sets ([mcp_servers.dorvane-files.command]).
//
// Pure functions of their arguments; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

// An edited text, or why the text cannot be edited.
struct CodexConfigEdit {
    std::optional<std::string> text;
    std::string error;  // set when text is none
};

struct CodexConfigText {
    // The name written, and the older name still recognised, replaced and
    // removed; always tried in this order.
    static const std::vector<std::string>& tableNames();

    // The first table of exactly this name (not an array of tables): its
    // header line through the line before the next header, without trailing
    // blank lines, joined with line feeds. None when absent.
    static std::optional<std::string> tomlTable(std::string_view name, std::string_view text);
    // Whether the first name's table, or failing that the second's, is there.
    static bool containsServerTable(std::string_view text);

    // The four lines written for a command path (joined with line feeds, no
    // final line break); none when the path is not valid UTF-8.
    static std::optional<std::string> replacementTable(std::string_view commandPath);

    // The tables taken out (above) and the replacement written once, at the
    // first one's place; when none was taken, before the user's first table
    // below the written name, or else appended after an empty line. One empty
    // line separates it from the lines before and after; when it ends the
    // file, it ends with the file's line ending.
    static CodexConfigEdit upsertMCPServerTable(std::string_view text, std::string_view replacementTable,
                                                const std::vector<std::string>& tableNames);
    // Every table of the names removed, with one empty line between what
    // was before and after them; the text unchanged when there is none.
    static CodexConfigEdit removeMCPServerTables(std::string_view text, const std::vector<std::string>& tableNames);

    // Reading values of a table text, line by line. The raw value of the
    // first line "key = ..." (a line starting with a longer key does not
    // count, nor does a line inside a multi-line string or array): everything
    // after the first "=", with the later lines of a value that goes on over
    // them joined by line feeds, blanks trimmed; a trailing comment stays.
    static std::optional<std::string> tomlRawValue(std::string_view key, std::string_view tableText);
    // A raw value that is one double-quoted string, unescaped; none for
    // anything else (a multi-line string, a trailing comment).
    static std::optional<std::string> tomlQuotedStringValue(std::string_view key, std::string_view tableText);
    // An array of double-quoted strings, unescaped, on one line or several
    // (comments between its lines allowed); none when it holds anything
    // else.
    static std::optional<std::vector<std::string>> tomlStringArrayValue(std::string_view key,
                                                                        std::string_view tableText);
    static std::string tomlUnescape(std::string_view text);
};

}  // namespace dorvane
