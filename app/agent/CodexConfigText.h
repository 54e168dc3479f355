#pragma once
// Text operations on the Codex configuration file (TOML) that register the
// companion server as mcp_servers.dorvane-files (the older name
// mcp_servers.dorvane_files is still read, replaced and removed).
//
// What the file says is read by the parser (CodexConfigDocument), as Codex
// reads it; the edits are made on the file's lines, so that everything
// outside the companion's entry stays byte for byte: comments, order,
// spacing, line endings (LF or CR LF; added lines take those of the header
// line they replace, else the file's) and a byte order mark. An entry's table runs from its header to the last line of its
// last key/value: comments and blank lines after it stay with what follows.
//
// Every edit is checked: a text that does not parse is refused with the
// parser's line and reason; an edited text is returned only when Codex can
// load it and it holds the old data but for what the edit changes, and every
// key/value the edit does not own keeps its text byte for byte (the line
// breaks inside a multi-line string are part of its value to Codex);
// otherwise the edit is refused with the reason, naming the line, and the
// caller leaves the file alone.
//
// Pure functions of their arguments; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "CodexConfigDocument.h"

namespace dorvane {

// An edited text, or why the text cannot be edited.
struct CodexConfigEdit {
    std::optional<std::string> text;
    std::string error;  // set when text is none
};

// What a configuration text says about the companion, as Codex reads it.
struct CodexConfigReading {
    // Why Codex cannot load the text ("line N: reason"); none when it can.
    std::optional<std::string> problem;
    // The entry Codex starts (CodexConfigDocument::companionEntry): the
    // written name in any form unless it is disabled and the older name is
    // not; also when Codex cannot load the text but it parsed.
    std::optional<CodexServerEntry> entry;
    // The entry's lines as written, joined with line feeds: its table (from
    // the header to its last key/value), or the lines of its dotted keys or
    // inline table. None without an entry or when it only has tables below
    // its name.
    std::optional<std::string> entryText;

    // Codex loads the text and launches a command from the entry (not
    // empty; whether the entry is enabled aside).
    bool hasLaunch() const { return !problem && entry && entry->command && !entry->command->empty(); }
    // ... and starts it: the entry is not disabled.
    bool startsServer() const { return hasLaunch() && entry->enabled; }
};

struct CodexConfigText {
    // The four lines written for a command path (joined with line feeds, no
    // final line break); none when the path is not valid UTF-8.
    static std::optional<std::string> replacementTable(std::string_view commandPath);

    static CodexConfigReading read(std::string_view text);

    // Writes the entry under the written name with the command, cwd "/" and
    // enabled = true, and takes args out; every other key of the entry stays
    // where it is, and the older name's keys and tables move to the written
    // name (a moved header line keeps the spaces and comment after its
    // closing bracket). The table takes the place of the written name's table, else of
    // the older name's, else goes before the first table below either name,
    // else is appended after one empty line (ending as the file ended: an
    // append to a file without a final line break has none either).
    // The kept lines of the entry keep their line endings. Afterwards no
    // form of the older name is left.
    // Refused, naming the line: an entry written with dotted keys (also
    // beside its tables) or as an inline table, an entry with a url (an HTTP
    // server, which Codex refuses beside a command), mcp_servers given as a
    // value, a table below the entry for a launch key, and a key that both
    // names set.
    static CodexConfigEdit upsertServerEntry(std::string_view text, std::string_view commandPath);
    // Every line of the entries under both names removed: their tables,
    // those below them, and dotted keys or inline tables that define them.
    // One blank line stays where blank lines met; an entry at the end takes
    // the blank line before it, and the line before takes its ending, so that
    // an appended entry is undone byte for byte. The text unchanged when
    // there is no entry and Codex can load it.
    static CodexConfigEdit removeServerEntries(std::string_view text);
};

}  // namespace dorvane
