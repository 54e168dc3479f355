#include "CodexConfigDocument.h"

// The parser is compiled in this translation unit only (TOML_HEADER_ONLY=0
// and TOML_ENABLE_UNRELEASED_FEATURES=1 come from the build, so every user of
// the headers sees the same configuration).
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>

#include <algorithm>
#include <map>

namespace dorvane {

struct CodexConfigDocument::Data {
    toml::table root;
};

namespace {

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
                if (madeByHeader(key, *child))
                    walk(*child, childPath, header(childPath, *child, false));
                else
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
    std::size_t header(const TomlKeyPath& path, const toml::table& table, bool arrayOfTables) {
        const std::size_t line = lineOf(table.source().begin);
        headers_.push_back({path, line, line, arrayOfTables});
        return headers_.size() - 1;
    }

    std::vector<TomlHeaderTable> headers_;
    std::vector<TomlKeyValue> keyValues_;
};

const toml::table* serversTable(const toml::table& root) { return root["mcp_servers"].as_table(); }

// Why Codex would refuse the companion's entry, if it would.
std::optional<std::string> entryProblem(const CodexServerEntry& entry, const toml::node& node) {
    const std::string name = "mcp_servers." + entry.name;
    const auto* table = node.as_table();
    if (!table) return atLine(entry.line, name + " is not a table");
    auto valueLine = [&](std::string_view key) { return lineOf(table->get(key)->source().begin); };
    if (!table->contains("command")) return atLine(entry.line, name + " has no command");
    if (!table->get("command")->is_string()) return atLine(valueLine("command"), name + ".command is not a string");
    if (const auto* args = table->get("args")) {
        const auto* array = args->as_array();
        if (!array || !std::all_of(array->begin(), array->end(), [](const toml::node& n) { return n.is_string(); }))
            return atLine(valueLine("args"), name + ".args is not a list of strings");
    }
    if (table->contains("cwd") && !table->get("cwd")->is_string())
        return atLine(valueLine("cwd"), name + ".cwd is not a string");
    if (table->contains("enabled") && !table->get("enabled")->is_boolean())
        return atLine(valueLine("enabled"), name + ".enabled is not true or false");
    return std::nullopt;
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
    CodexConfigDocument document;
    auto data = std::make_shared<Data>();
    try {
        data->root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        document.problem_ = atLine(lineOf(error.source().begin), std::string(error.description()));
        return document;
    }
    document.data_ = data;

    Outliner outliner;
    outliner.walk(data->root, {}, std::nullopt);
    document.tables_ = outliner.headers();
    document.keyValues_ = outliner.keyValues();

    if (const auto* servers = data->root.get("mcp_servers")) {
        const std::size_t line = lineOf(servers->source().begin);
        if (servers->is_array_of_tables()) {
            document.problem_ = atLine(line, "mcp_servers is an array of tables, not a table");
        } else if (!servers->is_table()) {
            document.problem_ = atLine(line, "mcp_servers is not a table");
        } else if (servers->as_table()->is_inline()) {
            document.serversValueLine_ = line;
        }
    }
    for (const auto& name : serverNames()) {
        if (document.problem_) break;
        if (const auto entry = document.entry(name))
            document.problem_ = entryProblem(*entry, *serversTable(data->root)->get(name));
    }
    return document;
}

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
    entry.enabled = (*table)["enabled"].value_exact<bool>().value_or(true);
    for (const auto& [child, value] : *table) entry.keys.push_back({std::string(child.str()), lineOf(child.source().begin)});
    return entry;
}

bool CodexConfigDocument::keepsUserData(const CodexConfigDocument& after, Edit edit) const {
    if (!data_ || !after.data_) return false;
    return comparable(data_->root, edit) == comparable(after.data_->root, edit);
}

}  // namespace dorvane
