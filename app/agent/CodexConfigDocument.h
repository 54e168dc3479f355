#pragma once
// The Codex configuration file as Codex reads it: parsed by toml++ in TOML
// 1.1 mode, as Codex's parser reads TOML (\xHH and \e escapes, inline
// tables over several lines, times without seconds), after the bounds scan
// (TomlBounds) has refused the forms of that mode Codex refuses (Unicode and
// '+' in bare keys, hexadecimal floats) and noted the leap seconds Codex
// reads; with what the line editor needs to know of where things are, and
// the companion's entries under mcp_servers as Codex would load them.
//
// Codex refuses the whole file when any entry under mcp_servers is not what
// it expects (no command and no url, both, a key it knows with a value it
// does not take, or a key of the other transport), and a dotted key written
// into a table that a header made as its parent; problem() says so for every
// entry, not only the companion's.
//
// This is the one translation unit of the program that includes toml++; it
// also compiles the parser. Lines are counted from 0 and split at line feeds
// only, after a byte order mark, as TomlLines splits them.
//
// Read-only values; any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

using TomlKeyPath = std::vector<std::string>;

// A table opened by a header line ("[a.b]" or "[[a.b]]").
struct TomlHeaderTable {
    TomlKeyPath path;
    std::size_t headerLine = 0;
    // The last line of its own last key/value (a value's continuation lines
    // included), or the header line when it has none. Comments and blank
    // lines after it are not the table's.
    std::size_t lastLine = 0;
    bool arrayOfTables = false;
};

// A key/value line, with the lines its value goes on over. Its path from the
// root is its table's path, then its own parts (CodexConfigDocument::pathOf):
// a key refers to the header it is written under instead of holding a copy
// of that header's path, so that n keys under a long name cost n keys, not
// n names. A key inside an inline table is part of its parent's key/value,
// never one of its own.
struct TomlKeyValue {
    std::optional<std::size_t> table;  // its header's index in headerTables(); none above the first header
    TomlKeyPath parts;                 // the parts after the table's path
    std::size_t firstLine = 0;
    std::size_t lastLine = 0;
};

// A key/value's path from the root, read in place; it views the document it
// came from, which must outlive it.
class TomlPathView {
public:
    TomlPathView(const TomlKeyPath* table, const TomlKeyPath& parts) : table_(table), parts_(&parts) {}
    std::size_t size() const { return tableSize() + parts_->size(); }
    const std::string& operator[](std::size_t i) const {
        return i < tableSize() ? (*table_)[i] : (*parts_)[i - tableSize()];
    }
    bool startsWith(const TomlKeyPath& prefix) const;

private:
    std::size_t tableSize() const { return table_ ? table_->size() : 0; }

    const TomlKeyPath* table_;  // null above the first header
    const TomlKeyPath* parts_;
};

// One server entry under mcp_servers, as written and as Codex reads it.
struct CodexServerEntry {
    enum class Form {
        table,          // its own header line
        subTablesOnly,  // only headers of tables below it ([mcp_servers.x.env])
        dottedKeys,     // dotted keys (mcp_servers.x.command = ..., or x.command under [mcp_servers])
        inlineTable,    // x = { ... }
        notATable,      // a value or an array of tables: Codex refuses it
    };
    struct Key {
        std::string name;
        std::size_t line = 0;  // where the key is written
    };

    std::string name;
    Form form = Form::table;
    std::size_t line = 0;  // its header, or the first line that names it
    std::optional<std::string> command;  // when a string
    std::vector<std::string> args;       // when a list of strings
    std::optional<std::string> cwd;      // when a string
    std::optional<std::string> url;      // when a string: Codex connects to it over HTTP
    bool enabled = true;                 // false only for enabled = false
    std::vector<Key> keys;               // every key of the entry, in key order
};

class CodexConfigDocument {
public:
    // Never throws: text that is not TOML, or beyond the bounds of
    // TomlBounds, gives a document with a problem and nothing else.
    static CodexConfigDocument read(std::string_view text);
    // How many texts read() has parsed in this process (a test's count of
    // the work done on each thread).
    static std::uint64_t readCount();

    bool parsed() const { return data_ != nullptr; }
    // Why Codex cannot load the text, as "line N: reason": the parser's
    // reason, a bound or form of TomlBounds, a duplicate key the parser lets
    // through, or which entry of mcp_servers (any entry) is not what Codex
    // expects; the earliest line wins. None when Codex loads it. A name in
    // it is shortened as shownName() shortens it, and the whole is no longer
    // than shownText() lets a text be (ShownText).
    const std::optional<std::string>& problem() const { return problem_; }

    // In line order; empty when the text did not parse.
    const std::vector<TomlHeaderTable>& headerTables() const { return tables_; }
    const std::vector<TomlKeyValue>& keyValues() const { return keyValues_; }
    // The path of one of keyValues(), viewing this document.
    TomlPathView pathOf(const TomlKeyValue& keyValue) const {
        return {keyValue.table ? &tables_[*keyValue.table].path : nullptr, keyValue.parts};
    }
    // The line of "mcp_servers = ..." when it is given as a value (an inline
    // table), under which no header can add a table.
    const std::optional<std::size_t>& serversValueLine() const { return serversValueLine_; }

    // The companion's names under mcp_servers: the one written, then the
    // older one still recognised, replaced and removed.
    static const std::vector<std::string>& serverNames();
    // The keys of an entry that Apply owns: it writes command, cwd and
    // enabled, and takes args out.
    static const std::vector<std::string>& launchKeys();

    // The table opened by the header line [mcp_servers.<name>] (not an
    // array of tables); null when there is none. Points into this document.
    // Looked up in an index of the headers made once by read(), so that
    // judging every entry of a file costs n log n, not n x n.
    const TomlHeaderTable* ownTable(std::string_view name) const;

    // mcp_servers.<name>, however it is written; none when absent or when
    // the text did not parse.
    std::optional<CodexServerEntry> entry(std::string_view name) const;
    // The companion's entry that Codex starts: the first of serverNames()
    // that is enabled, else the first present (disabled). Codex starts every
    // enabled entry, so a disabled written name does not hide an enabled
    // older one.
    std::optional<CodexServerEntry> companionEntry() const;

    // The companion's launch as one line for the card: "(Codex cannot load
    // this file: <problem>)"; "(not found)" without an entry; "(HTTP server:
    // <url>)" for an entry Codex connects to; else "<command> args=[a, b]
    // cwd=<cwd or (default)>", an empty command shown as "\"\"". An entry
    // that is not enabled ends with " (disabled)".
    static std::string launchSummary(const std::optional<std::string>& problem,
                                     const std::optional<CodexServerEntry>& entry);

    // How an edit of the companion's entries may change the data: they go
    // (removed), or the user's keys of both names end up under the written
    // name, beside launch keys the edit wrote (written).
    enum class Edit { removed, written };
    // Whether `after` holds this document's data except for what `edit`
    // changes. False when either did not parse.
    bool keepsUserData(const CodexConfigDocument& after, Edit edit) const;

private:
    struct Data;
    std::shared_ptr<const Data> data_;
    std::optional<std::string> problem_;
    std::vector<TomlHeaderTable> tables_;
    // The index in tables_ of the first table [mcp_servers.<name>] (not an
    // array of tables), by name.
    std::map<std::string, std::size_t, std::less<>> ownTables_;
    std::vector<TomlKeyValue> keyValues_;
    std::optional<std::size_t> serversValueLine_;
};

}  // namespace dorvane
