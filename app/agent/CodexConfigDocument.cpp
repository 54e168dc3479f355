#include "CodexConfigDocument.h"

// The parser is compiled in this translation unit only (TOML_HEADER_ONLY=0
// and TOML_ENABLE_UNRELEASED_FEATURES=1 come from the build, so every user of
// the headers sees the same configuration).
#define TOML_IMPLEMENTATION
#include "TomlPlusPlus.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <tuple>

#include "ShownText.h"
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

// Whether a table made by a header was made only as the parent of a deeper
// header ([a.b.c] makes a and a.b): one of its keys is written on the line
// where it begins.
bool madeImplicitly(const toml::table& table) {
    const std::size_t line = lineOf(table.source().begin);
    return std::any_of(table.begin(), table.end(),
                       [&](const auto& child) { return lineOf(child.first.source().begin) == line; });
}

// The header tables and key/values of a parsed document, found by walking
// it: a table made by its own header line is one (the parents a header makes
// are not: they share its line), a table made by dotted keys holds key/values
// of the table whose lines they are on. The path is extended and shortened in
// place and copied once per header, so a header of n parts costs n strings,
// not n x n; a key/value copies only the parts after its header's path, so a
// header's path is never copied per key.
class Outliner {
public:
    void walk(const toml::table& table, TomlKeyPath& path, std::optional<std::size_t> owner, bool implicit) {
        for (const auto& [key, node] : table) {
            path.emplace_back(key.str());
            if (const auto* child = node.as_table(); child && !child->is_inline()) {
                if (!madeByHeader(key, *child))
                    walk(*child, path, owner, false);
                else if (madeImplicitly(*child))
                    walk(*child, path, owner, true);
                else
                    walk(*child, path, header(path, *child, false), false);
            } else if (isArrayOfHeaderTables(node)) {
                for (const auto& element : *node.as_array())
                    walk(*element.as_table(), path, header(path, *element.as_table(), true), false);
            } else {
                const std::size_t first = lineOf(key.source().begin);
                const std::size_t last = std::max(first, lineOf(node.source().end));
                const std::size_t depth = owner ? headers_[*owner].path.size() : 0;
                keyValues_.push_back({owner, TomlKeyPath(path.begin() + static_cast<std::ptrdiff_t>(depth), path.end()),
                                      first, last});
                if (owner) headers_[*owner].lastLine = std::max(headers_[*owner].lastLine, last);
                if (implicit && (!duplicate_ || first < duplicate_->line))
                    duplicate_ = Duplicate{first, keyValues_.size() - 1, lineOf(table.source().begin)};
            }
            path.pop_back();
        }
    }

    // A key/value written with a dotted key into a table that a header made
    // as its parent ([a.b.c], then b.d = 1 under [a]): Codex refuses the key
    // as a duplicate, where the parser takes it. Its line and why; the name
    // is spelt once, for the earliest such key, not for every one walked,
    // and shown shortened (a table's name may be as long as the file).
    std::optional<std::pair<std::size_t, std::string>> duplicate() const {
        if (!duplicate_) return std::nullopt;
        const TomlKeyValue& keyValue = keyValues_[duplicate_->keyValue];
        std::string name;
        const auto spell = [&](const TomlKeyPath& parts) {
            for (const auto& part : parts) name += (name.empty() ? "" : ".") + part;
        };
        if (keyValue.table) spell(headers_[*keyValue.table].path);
        spell(keyValue.parts);
        return std::pair{duplicate_->line, "duplicate key " + shownName(name) +
                                               " (the table it is written into is made by the header on line " +
                                               std::to_string(duplicate_->parentLine + 1) + ")"};
    }

    // In line order, moved out of the outliner (a copy would hold every
    // path twice); the key/values then name their tables by their index in
    // line order.
    std::pair<std::vector<TomlHeaderTable>, std::vector<TomlKeyValue>> take() {
        std::vector<std::size_t> order(headers_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return headers_[a].headerLine < headers_[b].headerLine; });
        std::vector<TomlHeaderTable> headers;
        std::vector<std::size_t> indexInLineOrder(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            indexInLineOrder[order[i]] = i;
            headers.push_back(std::move(headers_[order[i]]));
        }
        for (auto& keyValue : keyValues_)
            if (keyValue.table) keyValue.table = indexInLineOrder[*keyValue.table];
        std::stable_sort(keyValues_.begin(), keyValues_.end(),
                         [](const TomlKeyValue& a, const TomlKeyValue& b) { return a.firstLine < b.firstLine; });
        return {std::move(headers), std::move(keyValues_)};
    }

private:
    struct Duplicate {
        std::size_t line;
        std::size_t keyValue;    // its index in keyValues_
        std::size_t parentLine;  // where the header that made its table is
    };

    std::size_t header(const TomlKeyPath& path, const toml::table& table, bool arrayOfTables) {
        const std::size_t line = lineOf(table.source().begin);
        headers_.push_back({path, line, line, arrayOfTables});
        return headers_.size() - 1;
    }

    std::vector<TomlHeaderTable> headers_;
    std::vector<TomlKeyValue> keyValues_;
    std::optional<Duplicate> duplicate_;  // the earliest in line order
};

const toml::table* serversTable(const toml::table& root) { return root["mcp_servers"].as_table(); }

// A problem and its line; the earliest line is the one reported. The names
// in a reason are shortened where it is made; a reason is shown no longer
// than a text of the card in any case.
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
        return atLine(*line_, shownText(reason_));
    }

private:
    std::optional<std::size_t> line_;
    std::string reason_;
};

// The keys of a server entry that Codex reads, with what it expects of
// each; Codex ignores every other key.
enum class Want {
    string,
    stringList,
    stringTable,
    boolean,
    seconds,       // a number from 0 up to what a duration holds
    milliseconds,  // a whole number from 0
    positive,      // a whole number above 0
    tools,         // a table of tables, each approval_mode an approval mode
    oauth,         // a table, its callback_port a port number
    envVars,       // names: a string, or { name = "...", source = "local" or "remote" }
    approvalMode,
    readiness,
    auth,
};
// Which transport a key belongs to: Codex refuses it on the other one.
enum class Only { any, command, url, neither };
struct KnownKey {
    const char* name;
    Want want;
    Only only;
};
constexpr KnownKey kKnownKeys[] = {
    {"command", Want::string, Only::any},
    {"args", Want::stringList, Only::command},
    {"env", Want::stringTable, Only::command},
    {"env_vars", Want::envVars, Only::command},
    {"cwd", Want::string, Only::command},
    {"url", Want::string, Only::any},
    {"bearer_token_env_var", Want::string, Only::url},
    {"http_headers", Want::stringTable, Only::url},
    {"env_http_headers", Want::stringTable, Only::url},
    {"http_headers_helper", Want::string, Only::url},
    {"oauth_resource", Want::string, Only::url},
    {"oauth", Want::oauth, Only::url},
    {"auth", Want::auth, Only::url},
    {"bearer_token", Want::string, Only::neither},
    {"enabled", Want::boolean, Only::any},
    {"required", Want::boolean, Only::any},
    {"supports_parallel_tool_calls", Want::boolean, Only::any},
    {"startup_timeout_sec", Want::seconds, Only::any},
    {"startup_timeout_ms", Want::milliseconds, Only::any},
    {"tool_timeout_sec", Want::seconds, Only::any},
    {"tool_input_schema_max_bytes", Want::positive, Only::any},
    {"enabled_tools", Want::stringList, Only::any},
    {"disabled_tools", Want::stringList, Only::any},
    {"scopes", Want::stringList, Only::any},
    {"tools", Want::tools, Only::any},
    {"default_tools_approval_mode", Want::approvalMode, Only::any},
    {"startup_readiness", Want::readiness, Only::any},
};

bool isOneOf(const toml::node& node, std::initializer_list<std::string_view> words) {
    const auto* value = node.as_string();
    return value && std::find(words.begin(), words.end(), std::string_view(value->get())) != words.end();
}

bool isEnvVar(const toml::node& node) {
    if (node.is_string()) return true;
    const auto* table = node.as_table();
    if (!table || !(*table)["name"].is_string()) return false;
    return std::all_of(table->begin(), table->end(), [](const auto& entry) {
        const std::string_view key = entry.first.str();
        return key == "name" || (key == "source" && isOneOf(entry.second, {"local", "remote"}));
    });
}

// Why Codex would refuse `node` as the key, if it would: where and why.
std::optional<std::pair<std::size_t, std::string>> wrongValue(const toml::node& node, Want want, const std::string& name) {
    const std::size_t line = lineOf(node.source().begin);
    const auto refused = [&](const std::string& why) { return std::optional{std::pair{line, name + " " + why}}; };
    switch (want) {
    case Want::string:
        if (!node.is_string()) return refused("is not a string");
        break;
    case Want::boolean:
        if (!node.is_boolean()) return refused("is not true or false");
        break;
    case Want::seconds: {
        if (!node.is_integer() && !node.is_floating_point()) return refused("is not a number");
        const double seconds = node.is_integer() ? static_cast<double>(node.as_integer()->get())
                                                 : node.as_floating_point()->get();
        if (std::isnan(seconds)) return refused("is not a number");
        if (seconds < 0) return refused("is negative");
        if (seconds >= 18446744073709551616.0) return refused("is too large for a duration");  // 2^64 seconds
        break;
    }
    case Want::milliseconds:
        if (!node.is_integer()) return refused("is not a whole number");
        if (node.as_integer()->get() < 0) return refused("is negative");
        break;
    case Want::positive:
        if (!node.is_integer() || node.as_integer()->get() <= 0) return refused("is not a whole number above 0");
        break;
    case Want::approvalMode:
        if (!isOneOf(node, {"auto", "prompt", "writes", "approve"}))
            return refused("is not one of auto, prompt, writes, approve");
        break;
    case Want::oauth: {
        const auto* oauth = node.as_table();
        if (!oauth) return refused("is not a table");
        if (const auto* port = oauth->get("callback_port")) {
            const auto* number = port->as_integer();
            if (!number || number->get() < 0 || number->get() > 65535)
                return std::pair{lineOf(port->source().begin), name + ".callback_port is not a port number (0 to 65535)"};
        }
        break;
    }
    case Want::tools: {
        const auto* tools = node.as_table();
        if (!tools) return refused("is not a table");
        // A tool's name is spelt only for the one refused: the entry's name
        // is not copied for every tool.
        for (const auto& [tool, config] : *tools) {
            const auto toolName = [&, &tool = tool] { return name + "." + shownName(tool.str()); };
            if (!config.is_table()) return std::pair{lineOf(config.source().begin), toolName() + " is not a table"};
            if (const auto* mode = config.as_table()->get("approval_mode"))
                if (wrongValue(*mode, Want::approvalMode, {}))
                    return wrongValue(*mode, Want::approvalMode, toolName() + ".approval_mode");
        }
        break;
    }
    case Want::readiness:
        if (!isOneOf(node, {"connection", "catalog"})) return refused("is not connection or catalog");
        break;
    case Want::auth:
        if (!isOneOf(node, {"oauth", "chatgpt", "ema_auth"})) return refused("is not one of oauth, chatgpt, ema_auth");
        break;
    case Want::stringList:
    case Want::envVars: {
        const auto* array = node.as_array();
        bool (*const fits)(const toml::node&) =
            want == Want::envVars ? isEnvVar : [](const toml::node& n) { return n.is_string(); };
        if (!array || !std::all_of(array->begin(), array->end(), fits))
            return refused(want == Want::envVars ? "is not a list of variable names" : "is not a list of strings");
        break;
    }
    case Want::stringTable: {
        const auto* table = node.as_table();
        if (!table) return refused("is not a table of strings");
        for (const auto& [key, value] : *table)
            if (!value.is_string())
                return std::pair{lineOf(value.source().begin), name + "." + shownName(key.str()) + " is not a string"};
        break;
    }
    }
    return std::nullopt;
}

// Why Codex would refuse a server entry, if it would: it must be a table
// with a command (started over stdio) or a url (reached over HTTP), not
// both, each key Codex knows must be what it expects, and a key of the
// other transport is refused.
void judgeEntry(const CodexServerEntry& entry, const toml::node& node, Earliest& found) {
    const std::string name = "mcp_servers." + shownName(entry.name);
    const auto* table = node.as_table();
    if (!table) return found.add(entry.line, name + " is not a table");
    const auto* command = table->get("command");
    const auto* url = table->get("url");
    for (const KnownKey& known : kKnownKeys) {
        const auto* value = table->get(known.name);
        if (!value) continue;
        const std::string key = name + "." + known.name;
        if (auto wrong = wrongValue(*value, known.want, key)) found.add(wrong->first, std::move(wrong->second));
        const bool misplaced = known.only == Only::neither || (known.only == Only::command && url && !command) ||
                               (known.only == Only::url && command && !url);
        if (misplaced)
            found.add(lineOf(value->source().begin),
                      key + (known.only == Only::neither ? " is not supported"
                                                         : command ? " is not supported for a command"
                                                                   : " is not supported for a url"));
    }
    if (!command && !url) found.add(entry.line, name + " has no command or url");
    if (command && url) found.add(lineOf(url->source().begin), name + " sets both command and url");
}

bool sameNode(const toml::node* a, const toml::node* b) {
    return toml::node_view<const toml::node>(a) == toml::node_view<const toml::node>(b);
}

bool isOneOfNames(std::string_view key, const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), key) != names.end();
}

// Whether the tables hold the same keys with the same values, leaving out
// the keys in `skipped`.
bool sameTableExcept(const toml::table& a, const toml::table& b, const std::vector<std::string>& skipped) {
    const auto kept = [&](const toml::table& table) {
        return std::count_if(table.begin(), table.end(), [&](const auto& entry) {
            return !isOneOfNames(entry.first.str(), skipped);
        });
    };
    if (kept(a) != kept(b)) return false;
    return std::all_of(a.begin(), a.end(), [&](const auto& entry) {
        return isOneOfNames(entry.first.str(), skipped) || sameNode(&entry.second, b.get(entry.first.str()));
    });
}

// The user's keys of the companion's entries: those of the written name,
// then those of the older one not set there, without the launch keys.
std::map<std::string_view, const toml::node*> userKeys(const toml::table* servers) {
    std::map<std::string_view, const toml::node*> keys;
    if (!servers) return keys;
    for (const auto& name : CodexConfigDocument::serverNames())
        if (const auto* entry = servers->get_as<toml::table>(name))
            for (const auto& [key, node] : *entry)
                if (!isOneOfNames(key.str(), CodexConfigDocument::launchKeys())) keys.emplace(key.str(), &node);
    return keys;
}

// Whether the data match but for what `edit` may change in the companion's
// entries; compared in place, without a copy of either tree (a copy of a
// large file's tree costs as much as its parse). No mcp_servers reads as one
// that holds only the companion's entries.
bool sameUserData(const toml::table& before, const toml::table& after, CodexConfigDocument::Edit edit) {
    static const std::vector<std::string> servers{"mcp_servers"};
    if (!sameTableExcept(before, after, servers)) return false;
    const toml::node* serversBefore = before.get("mcp_servers");
    const toml::node* serversAfter = after.get("mcp_servers");
    static const toml::table none;
    const toml::table* tableBefore = serversBefore ? serversBefore->as_table() : &none;
    const toml::table* tableAfter = serversAfter ? serversAfter->as_table() : &none;
    if (!tableBefore || !tableAfter) return sameNode(serversBefore, serversAfter);
    if (!sameTableExcept(*tableBefore, *tableAfter, CodexConfigDocument::serverNames())) return false;
    if (edit == CodexConfigDocument::Edit::removed) return true;
    const auto keysBefore = userKeys(tableBefore);
    const auto keysAfter = userKeys(tableAfter);
    return keysBefore.size() == keysAfter.size() &&
           std::all_of(keysBefore.begin(), keysBefore.end(), [&](const auto& entry) {
               const auto found = keysAfter.find(entry.first);
               return found != keysAfter.end() && sameNode(entry.second, found->second);
           });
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
    TomlKeyPath path;
    outliner.walk(data->root, path, std::nullopt, false);
    const auto duplicate = outliner.duplicate();
    std::tie(document.tables_, document.keyValues_) = outliner.take();
    for (std::size_t i = 0; i < document.tables_.size(); ++i) {
        const TomlHeaderTable& table = document.tables_[i];
        if (table.path.size() == 2 && table.path[0] == "mcp_servers" && !table.arrayOfTables)
            document.ownTables_.emplace(table.path[1], i);  // the first in line order stays
    }

    Earliest found;
    if (duplicate) found.add(duplicate->first, duplicate->second);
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

bool TomlPathView::startsWith(const TomlKeyPath& prefix) const {
    if (size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((*this)[i] != prefix[i]) return false;
    return true;
}

std::uint64_t CodexConfigDocument::readCount() { return readsSoFar.load(std::memory_order_relaxed); }

const TomlHeaderTable* CodexConfigDocument::ownTable(std::string_view name) const {
    const auto found = ownTables_.find(name);
    return found == ownTables_.end() ? nullptr : &tables_[found->second];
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
    return sameUserData(data_->root, after.data_->root, edit);
}

}  // namespace dorvane
