#include "CodexConfigText.h"

#include <algorithm>

#include "TomlEscapes.h"
#include "TomlScan.h"

namespace dorvane {

namespace {

bool isBlankLine(std::string_view content) { return trimmedTomlBlanks(content).empty(); }

bool startsWith(const TomlKeyPath& path, const TomlKeyPath& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::string dottedName(const TomlKeyPath& path) {
    std::string name;
    for (const auto& part : path) name += (name.empty() ? "" : ".") + part;
    return name;
}

std::vector<TomlKeyPath> namePaths(const std::vector<std::string>& names) {
    std::vector<TomlKeyPath> paths;
    for (const auto& name : names)
        if (auto path = parseTomlKey(name)) paths.push_back(std::move(*path));
    return paths;
}

struct LineRange {
    std::size_t begin;
    std::size_t end;
};

bool underAny(const TomlKeyPath& path, const std::vector<TomlKeyPath>& names) {
    return std::any_of(names.begin(), names.end(), [&](const auto& name) { return startsWith(path, name); });
}

// The tables of an edit, by their line ranges in order.
struct EditPlan {
    std::vector<LineRange> names;  // every table under one of the names
    std::vector<LineRange> taken;  // those the edit takes out, adjacent ones merged
    std::optional<std::size_t> firstKept;  // the header line of the first table under the names that stays
};

// What a table written at `written` (none: nothing written) keeps: the
// user's tables below that name, such as [mcp_servers.dorvane-files.env],
// which the written table does not define. Everything else under the names
// is taken: the table itself, and every table of the other names, whose
// entry the written table replaces and which would be left without a command.
EditPlan planEdit(const TomlScan& scan, const std::vector<TomlKeyPath>& names,
                  const std::optional<TomlKeyPath>& written) {
    EditPlan plan;
    for (std::size_t h = 0; h < scan.headers.size(); ++h) {
        const auto& path = scan.headers[h].path;
        if (!path || !underAny(*path, names)) continue;
        const LineRange range{scan.headers[h].line, scan.tableEnd(h)};
        plan.names.push_back(range);
        if (written && startsWith(*path, *written) && path->size() > written->size()) {
            if (!plan.firstKept) plan.firstKept = range.begin;
            continue;
        }
        if (!plan.taken.empty() && plan.taken.back().end == range.begin)
            plan.taken.back().end = range.end;
        else
            plan.taken.push_back(range);
    }
    return plan;
}

// Why the names' tables cannot be edited by lines, if they cannot: a name
// (or a key below it) defined by a dotted key or inside an inline table
// outside the names' tables. For a written table, also any value given to a
// key above a name (mcp_servers = {...}) or an array of tables there
// ([[mcp_servers]]), which would take the table into its value, and a table
// of the user's below the written name that defines one of its keys.
std::optional<std::string> editBlocker(const TomlScan& scan, const std::vector<TomlKeyPath>& names,
                                       const EditPlan& plan, const std::vector<TomlKeyPath>& writtenKeys,
                                       bool addsTable) {
    auto where = [](std::size_t line) { return " on line " + std::to_string(line + 1); };
    auto insideNames = [&](std::size_t line) {
        return std::any_of(plan.names.begin(), plan.names.end(),
                           [&](const auto& r) { return line >= r.begin && line < r.end; });
    };
    for (const auto& definition : scan.definitions) {
        if (insideNames(definition.line)) continue;
        for (const auto& name : names) {
            if (startsWith(definition.path, name))
                return "it defines " + dottedName(name) + " with a dotted key or an inline table" +
                       where(definition.line) + "; change that entry by hand";
            if (addsTable && startsWith(name, definition.path) && definition.path.size() < name.size())
                return "it gives " + dottedName(definition.path) + " a value" + where(definition.line) +
                       ", so no table can be added under it; change that entry by hand";
        }
    }
    if (!addsTable) return std::nullopt;
    for (const auto& header : scan.headers) {
        if (!header.path) continue;
        for (const auto& name : names)
            if (header.arrayOfTables && startsWith(name, *header.path) && header.path->size() < name.size())
                return "it makes " + dottedName(*header.path) + " an array of tables" + where(header.line) +
                       ", so no table can be added under it; change that entry by hand";
        for (const auto& key : writtenKeys)
            if (startsWith(*header.path, key))
                return "it defines " + dottedName(key) + " as a table" + where(header.line) +
                       "; change that entry by hand";
    }
    return std::nullopt;
}

// Output lines: an original line keeps its ending; added lines take the
// file's.
struct OutputLine {
    std::string_view content;
    std::string ending;
};

class Assembler {
public:
    explicit Assembler(const TomlScan& scan) : scan_(scan), newline_(scan.usesCrLf ? "\r\n" : "\n") {}

    void copy(std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n)
            lines_.push_back({scan_.lines[n].content, std::string(scan_.lines[n].ending)});
    }
    // One empty line, unless the text so far is empty or already ends with a
    // blank line.
    void separate() {
        if (lines_.empty()) return;
        if (lines_.back().ending.empty()) lines_.back().ending = newline_;
        if (!isBlankLine(lines_.back().content)) lines_.push_back({{}, newline_});
    }
    void addTable(const std::vector<std::string_view>& table) {
        for (const auto& line : table) lines_.push_back({line, newline_});
        tableEnd_ = lines_.size();
    }
    // After a range taken out or written: what follows is a header, or the
    // end. A table written last ends with the file's line ending.
    void closeRange(bool somethingFollows) {
        if (lines_.empty()) return;
        if (somethingFollows) {
            separate();
        } else if (lines_.size() != tableEnd_ && isBlankLine(lines_.back().content)) {
            lines_.pop_back();
        }
    }
    std::string text() const {
        std::string result(scan_.byteOrderMark);
        for (const auto& line : lines_) {
            result.append(line.content);
            result += line.ending;
        }
        return result;
    }

private:
    const TomlScan& scan_;
    const std::string newline_;
    std::vector<OutputLine> lines_;
    std::size_t tableEnd_ = std::size_t(-1);
};

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const auto feed = text.find('\n', start);
        lines.push_back(text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start));
        if (feed == std::string_view::npos) return lines;
        start = feed + 1;
    }
}

CodexConfigEdit edit(std::string_view text, const std::optional<std::string_view>& replacement,
                     const std::vector<std::string>& tableNames) {
    const TomlScan scan = scanToml(text);
    const auto names = namePaths(tableNames);
    std::optional<TomlKeyPath> written;
    std::vector<TomlKeyPath> writtenKeys;
    if (replacement) {
        const TomlScan table = scanToml(*replacement);
        if (!table.headers.empty()) written = table.headers.front().path;
        for (const auto& definition : table.definitions) writtenKeys.push_back(definition.path);
    }
    const EditPlan plan = planEdit(scan, names, written);
    if (auto blocker = editBlocker(scan, names, plan, writtenKeys, replacement.has_value()))
        return {std::nullopt, "The file cannot be edited safely: " + *blocker + "."};
    if (plan.taken.empty() && !replacement) return {std::string(text), {}};

    // Without a table to replace, the written one goes before the user's
    // tables below its name, or at the end.
    std::vector<LineRange> ranges = plan.taken;
    if (ranges.empty()) {
        const std::size_t at = plan.firstKept.value_or(scan.lines.size());
        ranges.push_back({at, at});
    }
    std::vector<std::string_view> table;
    if (replacement) table = splitLines(*replacement);
    Assembler out(scan);
    std::size_t next = 0;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        out.copy(next, ranges[r].begin);
        if (r == 0 && replacement) {
            out.separate();
            out.addTable(table);
        }
        next = ranges[r].end;
        out.closeRange(next < scan.lines.size());
    }
    out.copy(next, scan.lines.size());
    return {out.text(), {}};
}

}  // namespace

const std::vector<std::string>& CodexConfigText::tableNames() {
    static const std::vector<std::string> names{"mcp_servers.dorvane-files", "mcp_servers.dorvane_files"};
    return names;
}

std::optional<std::string> CodexConfigText::tomlTable(std::string_view name, std::string_view text) {
    const auto path = parseTomlKey(name);
    if (!path) return std::nullopt;
    const TomlScan scan = scanToml(text);
    for (std::size_t h = 0; h < scan.headers.size(); ++h) {
        const auto& header = scan.headers[h];
        if (header.arrayOfTables || header.path != *path) continue;
        std::size_t end = scan.tableEnd(h);
        while (end > header.line + 1 && isBlankLine(scan.lines[end - 1].content)) --end;
        std::string table;
        for (std::size_t n = header.line; n < end; ++n) {
            if (n > header.line) table += '\n';
            table.append(scan.lines[n].content);
        }
        return table;
    }
    return std::nullopt;
}

bool CodexConfigText::containsServerTable(std::string_view text) {
    return std::any_of(tableNames().begin(), tableNames().end(),
                       [&](const std::string& name) { return tomlTable(name, text).has_value(); });
}

std::optional<std::string> CodexConfigText::replacementTable(std::string_view commandPath) {
    const auto escaped = encodeTomlBasicString(commandPath);
    if (!escaped) return std::nullopt;
    return "[mcp_servers.dorvane-files]\ncommand = \"" + *escaped + "\"\ncwd = \"/\"\nenabled = true";
}

CodexConfigEdit CodexConfigText::upsertMCPServerTable(std::string_view text, std::string_view replacementTable,
                                                      const std::vector<std::string>& tableNames) {
    return edit(text, replacementTable, tableNames);
}

CodexConfigEdit CodexConfigText::removeMCPServerTables(std::string_view text,
                                                       const std::vector<std::string>& tableNames) {
    return edit(text, std::nullopt, tableNames);
}

std::optional<std::string> CodexConfigText::tomlRawValue(std::string_view key, std::string_view tableText) {
    if (key.empty()) return std::nullopt;
    const TomlScan scan = scanToml(tableText);
    for (std::size_t n = 0; n < scan.lines.size(); ++n) {
        if (scan.lines[n].continuesValue) continue;  // text of a multi-line string or array
        const std::string_view trimmed = trimmedTomlBlanks(scan.lines[n].content);
        if (!trimmed.starts_with(key)) continue;
        if (trimmed.size() > key.size()) {
            const char after = trimmed[key.size()];
            if (after != ' ' && after != '\t' && after != '=') continue;
        }
        const auto equals = trimmed.find('=');
        if (equals == std::string_view::npos) continue;
        // A value that goes on over later lines takes them with it.
        std::string value(trimmed.substr(equals + 1));
        for (std::size_t next = n + 1; next < scan.lines.size() && scan.lines[next].continuesValue; ++next) {
            value += '\n';
            value.append(scan.lines[next].content);
        }
        return std::string(trimmedTomlBlanks(value));
    }
    return std::nullopt;
}

std::optional<std::string> CodexConfigText::tomlQuotedStringValue(std::string_view key, std::string_view tableText) {
    const auto raw = tomlRawValue(key, tableText);
    if (!raw || raw->size() < 2 || raw->front() != '"' || raw->back() != '"') return std::nullopt;
    // One basic string: its first unescaped quote after the opening one is
    // the last character (not a multi-line string, nor a comment with quotes).
    if (tomlBasicStringEnd(*raw, 0) != raw->size() - 1) return std::nullopt;
    return tomlUnescape(std::string_view(*raw).substr(1, raw->size() - 2));
}

std::optional<std::vector<std::string>> CodexConfigText::tomlStringArrayValue(std::string_view key,
                                                                              std::string_view tableText) {
    const auto raw = tomlRawValue(key, tableText);
    if (!raw || raw->size() < 2 || raw->front() != '[' || raw->back() != ']') return std::nullopt;
    const std::string_view inner = std::string_view(*raw).substr(1, raw->size() - 2);
    std::vector<std::string> values;
    std::string rest;
    std::size_t i = 0;
    while (i < inner.size()) {
        if (inner[i] == '#') {  // a comment, up to the end of its line
            const auto lineEnd = inner.find('\n', i);
            i = lineEnd == std::string_view::npos ? inner.size() : lineEnd;
            continue;
        }
        if (inner[i] != '"') {
            if (inner[i] != ',') rest += inner[i];
            ++i;
            continue;
        }
        if (inner.substr(i, 3) == "\"\"\"") return std::nullopt;  // a multi-line string
        // A double-quoted string: escaped pairs and other characters up to
        // the next unescaped quote.
        const std::size_t j = tomlBasicStringEnd(inner, i);
        if (j == std::string_view::npos) {
            rest.append(inner.substr(i));
            break;
        }
        values.push_back(tomlUnescape(inner.substr(i + 1, j - i - 1)));
        i = j + 1;
    }
    if (rest.find_first_not_of(" \t\r\n") != std::string::npos) return std::nullopt;
    return values;
}

std::string CodexConfigText::tomlUnescape(std::string_view text) { return decodeTomlEscapes(text); }

}  // namespace dorvane
