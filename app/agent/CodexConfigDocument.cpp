#include "CodexConfigDocument.h"

// The parser is compiled in this translation unit only (TOML_HEADER_ONLY=0
// and TOML_ENABLE_UNRELEASED_FEATURES=0 come from the build, so every user of
// the headers sees the same configuration).
#define TOML_IMPLEMENTATION
#include "TomlPlusPlus.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "TomlBounds.h"

namespace dorvane {

struct CodexConfigDocument::Data {
    toml::table root;
};

namespace {

std::atomic<std::uint64_t> readsSoFar{0};

std::size_t lineOf(const toml::source_position& position) { return position.line > 0 ? position.line - 1 : 0; }

std::string atLine(std::size_t line, const std::string& reason) { return "line " + std::to_string(line + 1) + ": " + reason; }

// Whether a non-inline table was opened by a header line (its own or one of
// a table below it) rather than by dotted keys: a table made by dotted keys
// starts where its key does.
bool madeByHeader(const toml::key& key, const toml::table& table) {
    return !table.is_inline() && table.source().begin != key.source().begin;
}

bool isArrayOfHeaderTables(const toml::node& node) {
    const auto* array = node.as_array();
    if (!array || array->empty()) return false;
    return std::all_of(array->begin(), array->end(), [](const toml::node& element) {
        return element.is_table() && !element.as_table()->is_inline();
    });
}

// The header tables and key/values of a parsed document, found by walking
// it: a table made by a header is one (implicit parents share their child's
// header line: the deepest path of a line wins), a table made by dotted keys
// holds key/values of the table whose lines they are on.
class Outliner {
public:
    void walk(const toml::table& table, const TomlKeyPath& path, std::optional<std::size_t> owner) {
        for (const auto& [key, node] : table) {
            TomlKeyPath childPath = path;
            childPath.emplace_back(key.str());
            if (const auto* child = node.as_table(); child && !child->is_inline()) {
                if (madeByHeader(key, *child)) {
                    checkDefinedOnce(*child, childPath);
                    walk(*child, childPath, header(childPath, *child, false));
                } else
                    walk(*child, childPath, owner);
            } else if (isArrayOfHeaderTables(node)) {
                for (const auto& element : *node.as_array())
                    walk(*element.as_table(), childPath, header(childPath, *element.as_table(), true));
            } else {
                const std::size_t last = std::max(lineOf(key.source().begin), lineOf(node.source().end));
                keyValues_.push_back({childPath, lineOf(key.source().begin), last});
                if (owner) headers_[*owner].lastLine = std::max(headers_[*owner].lastLine, last);
            }
        }
    }

    // A table given its own header after a dotted key of a table above it
    // had gone through it: Codex refuses the header (the dotted key defined
    // the table), while the parser only refuses it when the dotted key's
    // value sits in the table itself. Such a dotted key left a key in the
    // table, written before the header, that no header of its own made.
    const std::optional<std::pair<std::size_t, std::string>>& definedTwice() const { return definedTwice_; }

    // The headers, one per line, and the key/values, in line order.
    std::vector<TomlHeaderTable> headers() const {
        std::map<std::size_t, TomlHeaderTable> byLine;
        for (const auto& header : headers_) {
            auto [it, added] = byLine.emplace(header.headerLine, header);
            if (!added && header.path.size() > it->second.path.size()) it->second = header;
        }
        std::vector<TomlHeaderTable> result;
        for (auto& [line, header] : byLine) result.push_back(std::move(header));
        return result;
    }
    std::vector<TomlKeyValue> keyValues() const {
        auto result = keyValues_;
        std::stable_sort(result.begin(), result.end(),
                         [](const auto& a, const auto& b) { return a.firstLine < b.firstLine; });
        return result;
    }

private:
    void checkDefinedOnce(const toml::table& table, const TomlKeyPath& path) {
        const std::size_t headerLine = lineOf(table.source().begin);
        if (definedTwice_ && definedTwice_->first <= headerLine) return;
        for (const auto& [key, node] : table) {
            const std::size_t keyLine = lineOf(key.source().begin);
            if (keyLine >= headerLine) continue;
            const auto* child = node.as_table();
            if ((child && !child->is_inline() && madeByHeader(key, *child)) || isArrayOfHeaderTables(node)) continue;
            std::string name;
            for (const auto& part : path) name += (name.empty() ? "" : ".") + part;
            definedTwice_ = {headerLine, "the table " + name + " is already defined by the dotted key on line " +
                                             std::to_string(keyLine + 1)};
            return;
        }
    }

    std::size_t header(const TomlKeyPath& path, const toml::table& table, bool arrayOfTables) {
        const std::size_t line = lineOf(table.source().begin);
        headers_.push_back({path, line, line, arrayOfTables});
        return headers_.size() - 1;
    }

    std::vector<TomlHeaderTable> headers_;
    std::vector<TomlKeyValue> keyValues_;
    std::optional<std::pair<std::size_t, std::string>> definedTwice_;  // its header line and why
};

const toml::table* serversTable(const toml::table& root) { return root["mcp_servers"].as_table(); }

// A problem and its line; the earliest line is the one reported.
class Earliest {
public:
    void add(std::size_t line, std::string reason) {
        if (!line_ || line < *line_) {
            line_ = line;
            reason_ = std::move(reason);
        }
    }
    std::optional<std::string> problem() const {
        if (!line_) return std::nullopt;
        return atLine(*line_, reason_);
    }

private:
    std::optional<std::size_t> line_;
    std::string reason_;
};

// The keys of a server entry that Codex reads, with the type it expects;
// Codex ignores every other key.
enum class Want { string, stringList, stringTable, boolean, number, integer };
struct KnownKey {
    const char* name;
    Want want;
};
constexpr KnownKey kKnownKeys[] = {
    {"command", Want::string},
    {"args", Want::stringList},
    {"env", Want::stringTable},
    {"env_vars", Want::stringList},
    {"cwd", Want::string},
    {"url", Want::string},
    {"bearer_token_env_var", Want::string},
    {"http_headers", Want::stringTable},
    {"env_http_headers", Want::stringTable},
    {"enabled", Want::boolean},
    {"startup_timeout_sec", Want::number},
    {"startup_timeout_ms", Want::integer},
    {"tool_timeout_sec", Want::number},
    {"enabled_tools", Want::stringList},
    {"disabled_tools", Want::stringList},
};

// Whether `node` has the type, and else where and why not.
std::optional<std::pair<std::size_t, std::string>> wrongType(const toml::node& node, Want want, const std::string& name) {
    const std::size_t line = lineOf(node.source().begin);
    switch (want) {
    case Want::string:
        if (!node.is_string()) return std::pair{line, name + " is not a string"};
        break;
    case Want::boolean:
        if (!node.is_boolean()) return std::pair{line, name + " is not true or false"};
        break;
    case Want::number:
        if (!node.is_integer() && !node.is_floating_point()) return std::pair{line, name + " is not a number"};
        break;
    case Want::integer:
        if (!node.is_integer()) return std::pair{line, name + " is not a whole number"};
        break;
    case Want::stringList: {
        const auto* array = node.as_array();
        if (!array || !std::all_of(array->begin(), array->end(), [](const toml::node& n) { return n.is_string(); }))
            return std::pair{line, name + " is not a list of strings"};
        break;
    }
    case Want::stringTable: {
        const auto* table = node.as_table();
        if (!table) return std::pair{line, name + " is not a table of strings"};
        for (const auto& [key, value] : *table)
            if (!value.is_string())
                return std::pair{lineOf(value.source().begin), name + "." + std::string(key.str()) + " is not a string"};
        break;
    }
    }
    return std::nullopt;
}

// Why Codex would refuse a server entry, if it would: it must be a table
// with a command (started over stdio) or a url (reached over HTTP), not
// both, and each key Codex knows must have its type.
void judgeEntry(const CodexServerEntry& entry, const toml::node& node, Earliest& found) {
    const std::string name = "mcp_servers." + entry.name;
    const auto* table = node.as_table();
    if (!table) return found.add(entry.line, name + " is not a table");
    for (const KnownKey& known : kKnownKeys)
        if (const auto* value = table->get(known.name))
            if (auto wrong = wrongType(*value, known.want, name + "." + known.name))
                found.add(wrong->first, std::move(wrong->second));
    const auto* command = table->get("command");
    const auto* url = table->get("url");
    if (!command && !url) found.add(entry.line, name + " has no command or url");
    if (command && url) found.add(lineOf(url->source().begin), name + " sets both command and url");
}

// The data with the companion's entries changed as `edit` may change them.
toml::table comparable(const toml::table& root, CodexConfigDocument::Edit edit) {
    toml::table copy = root;
    if (edit == CodexConfigDocument::Edit::written && !copy.contains("mcp_servers"))
        copy.insert("mcp_servers", toml::table{});
    auto* servers = copy["mcp_servers"].as_table();
    if (!servers) return copy;
    const auto& names = CodexConfigDocument::serverNames();
    toml::table gathered;
    for (const auto& name : names) {
        if (const auto* entry = (*servers)[name].as_table())
            for (const auto& [key, node] : *entry)
                if (!gathered.contains(key.str())) gathered.insert(key, node);
        servers->erase(name);
    }
    for (const auto& key : CodexConfigDocument::launchKeys()) gathered.erase(key);
    if (edit == CodexConfigDocument::Edit::written) servers->insert(names.front(), std::move(gathered));
    if (servers->empty()) copy.erase("mcp_servers");
    return copy;
}

}  // namespace

const std::vector<std::string>& CodexConfigDocument::serverNames() {
    static const std::vector<std::string> names{"dorvane-files", "dorvane_files"};
    return names;
}

const std::vector<std::string>& CodexConfigDocument::launchKeys() {
    static const std::vector<std::string> keys{"command", "args", "cwd", "enabled"};
    return keys;
}

CodexConfigDocument CodexConfigDocument::read(std::string_view text) {
    readsSoFar.fetch_add(1, std::memory_order_relaxed);
    CodexConfigDocument document;
    const TomlBoundsCheck bounds = checkTomlBounds(text);
    if (bounds.problem) {
        document.problem_ = bounds.problem;
        return document;
    }
    // The parser refuses a 60th second; Codex reads it. The same number of
    // bytes keeps every line and column.
    std::string withoutLeapSeconds;
    std::string_view parsedText = text;
    if (!bounds.leapSeconds.empty()) {
        withoutLeapSeconds.assign(text);
        for (const std::size_t at : bounds.leapSeconds) withoutLeapSeconds.replace(at, 2, "59");
        parsedText = withoutLeapSeconds;
    }
    auto data = std::make_shared<Data>();
    try {
        data->root = toml::parse(parsedText);
    } catch (const toml::parse_error& error) {
        document.problem_ = atLine(lineOf(error.source().begin), std::string(error.description()));
        return document;
    }
    document.data_ = data;

    Outliner outliner;
    outliner.walk(data->root, {}, std::nullopt);
    document.tables_ = outliner.headers();
    document.keyValues_ = outliner.keyValues();

    Earliest found;
    if (const auto& twice = outliner.definedTwice()) found.add(twice->first, twice->second);
    if (const auto* servers = data->root.get("mcp_servers")) {
        const std::size_t line = lineOf(servers->source().begin);
        if (servers->is_array_of_tables()) {
            found.add(line, "mcp_servers is an array of tables, not a table");
        } else if (!servers->is_table()) {
            found.add(line, "mcp_servers is not a table");
        } else {
            if (servers->as_table()->is_inline()) document.serversValueLine_ = line;
            for (const auto& [key, node] : *servers->as_table())
                if (const auto entry = document.entry(key.str())) judgeEntry(*entry, node, found);
        }
    }
    document.problem_ = found.problem();
    return document;
}

std::uint64_t CodexConfigDocument::readCount() { return readsSoFar.load(std::memory_order_relaxed); }

const TomlHeaderTable* CodexConfigDocument::ownTable(std::string_view name) const {
    const auto found = std::find_if(tables_.begin(), tables_.end(), [&](const TomlHeaderTable& table) {
        return table.path.size() == 2 && table.path[0] == "mcp_servers" && table.path[1] == name &&
               !table.arrayOfTables;
    });
    return found == tables_.end() ? nullptr : &*found;
}

std::optional<CodexServerEntry> CodexConfigDocument::entry(std::string_view name) const {
    if (!data_) return std::nullopt;
    const auto* servers = serversTable(data_->root);
    if (!servers) return std::nullopt;
    const auto found = servers->find(name);
    if (found == servers->end()) return std::nullopt;
    const toml::key& key = found->first;
    const toml::node& node = found->second;

    CodexServerEntry entry;
    entry.name = std::string(name);
    entry.line = lineOf(key.source().begin);
    const auto* table = node.as_table();
    if (!table) {
        entry.form = CodexServerEntry::Form::notATable;
        entry.line = lineOf(node.source().begin);
        return entry;
    }
    if (table->is_inline()) {
        entry.form = CodexServerEntry::Form::inlineTable;
    } else if (madeByHeader(key, *table)) {
        entry.form = ownTable(name) ? CodexServerEntry::Form::table : CodexServerEntry::Form::subTablesOnly;
        entry.line = lineOf(table->source().begin);
    } else {
        entry.form = CodexServerEntry::Form::dottedKeys;
    }
    entry.command = (*table)["command"].value_exact<std::string>();
    if (const auto* args = (*table)["args"].as_array())
        for (const auto& argument : *args)
            if (const auto* value = argument.as_string()) entry.args.push_back(value->get());
    entry.cwd = (*table)["cwd"].value_exact<std::string>();
    entry.url = (*table)["url"].value_exact<std::string>();
    entry.enabled = (*table)["enabled"].value_exact<bool>().value_or(true);
    for (const auto& [child, value] : *table) entry.keys.push_back({std::string(child.str()), lineOf(child.source().begin)});
    return entry;
}

std::optional<CodexServerEntry> CodexConfigDocument::companionEntry() const {
    std::optional<CodexServerEntry> first;
    for (const auto& name : serverNames()) {
        auto found = entry(name);
        if (!found) continue;
        if (found->enabled) return found;
        if (!first) first = std::move(found);
    }
    return first;
}

std::string CodexConfigDocument::launchSummary(const std::optional<std::string>& problem,
                                               const std::optional<CodexServerEntry>& entry) {
    if (problem) return "(Codex cannot load this file: " + *problem + ")";
    if (!entry || (!entry->command && !entry->url)) return "(not found)";
    const std::string disabled = entry->enabled ? "" : " (disabled)";
    if (!entry->command) return "(HTTP server: " + *entry->url + ")" + disabled;
    std::string arguments;
    for (const auto& argument : entry->args) arguments += (arguments.empty() ? "" : ", ") + argument;
    const std::string command = entry->command->empty() ? std::string("\"\"") : *entry->command;
    return command + " args=[" + arguments + "] cwd=" + entry->cwd.value_or("(default)") + disabled;
}

bool CodexConfigDocument::keepsUserData(const CodexConfigDocument& after, Edit edit) const {
    if (!data_ || !after.data_) return false;
    return comparable(data_->root, edit) == comparable(after.data_->root, edit);
}

}  // namespace dorvane
