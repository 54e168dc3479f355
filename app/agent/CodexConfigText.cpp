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

// The line ranges of our tables, in order, adjacent ones merged.
std::vector<LineRange> ourRanges(const TomlScan& scan, const std::vector<TomlKeyPath>& names) {
    std::vector<LineRange> ranges;
    for (std::size_t h = 0; h < scan.headers.size(); ++h) {
        const auto& path = scan.headers[h].path;
        if (!path ||
            std::none_of(names.begin(), names.end(), [&](const auto& name) { return startsWith(*path, name); }))
            continue;
        const LineRange range{scan.headers[h].line, scan.tableEnd(h)};
        if (!ranges.empty() && ranges.back().end == range.begin)
            ranges.back().end = range.end;
        else
            ranges.push_back(range);
    }
    return ranges;
}

// Why the names' tables cannot be edited by lines, if they cannot: a name
// (or a key below it) defined by a dotted key or inside an inline table
// outside our tables; for an added table, also any value given to a key
// above a name (mcp_servers = {...}), which no table may extend.
std::optional<std::string> editBlocker(const TomlScan& scan, const std::vector<TomlKeyPath>& names,
                                       const std::vector<LineRange>& ranges, bool addsTable) {
    auto insideOurs = [&](std::size_t line) {
        return std::any_of(ranges.begin(), ranges.end(),
                           [&](const auto& r) { return line >= r.begin && line < r.end; });
    };
    for (const auto& definition : scan.definitions) {
        if (insideOurs(definition.line)) continue;
        for (const auto& name : names) {
            const std::string where = " on line " + std::to_string(definition.line + 1);
            if (startsWith(definition.path, name))
                return "it defines " + dottedName(name) + " with a dotted key or an inline table" + where +
                       "; change that entry by hand";
            if (addsTable && startsWith(name, definition.path) && definition.path.size() < name.size())
                return "it gives " + dottedName(definition.path) + " a value" + where +
                       ", so no table can be added under it; change that entry by hand";
        }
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
    // After one of our ranges: what follows is a header, or the end.
    void closeRange(bool somethingFollows) {
        if (lines_.empty()) return;
        if (somethingFollows) {
            separate();
        } else if (lines_.size() == tableEnd_) {
            lines_.back().ending.clear();  // the table ends the file
        } else if (isBlankLine(lines_.back().content)) {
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
    const auto ranges = ourRanges(scan, names);
    if (auto blocker = editBlocker(scan, names, ranges, replacement.has_value()))
        return {std::nullopt, "The file cannot be edited safely: " + *blocker + "."};
    if (ranges.empty() && !replacement) return {std::string(text), {}};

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
    if (ranges.empty()) {
        out.separate();
        out.addTable(table);
        out.closeRange(false);
    }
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
    for (std::string_view line : splitLines(tableText)) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = trimmedTomlBlanks(line);
        if (!trimmed.starts_with(key)) continue;
        if (trimmed.size() > key.size()) {
            const char after = trimmed[key.size()];
            if (after != ' ' && after != '\t' && after != '=') continue;
        }
        const auto equals = trimmed.find('=');
        if (equals == std::string_view::npos) continue;
        return std::string(trimmedTomlBlanks(trimmed.substr(equals + 1)));
    }
    return std::nullopt;
}

std::optional<std::string> CodexConfigText::tomlQuotedStringValue(std::string_view key, std::string_view tableText) {
    const auto raw = tomlRawValue(key, tableText);
    if (!raw || raw->size() < 2 || raw->front() != '"' || raw->back() != '"') return std::nullopt;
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
        if (inner[i] != '"') {
            if (inner[i] != ',') rest += inner[i];
            ++i;
            continue;
        }
        // A double-quoted string: escaped pairs and other characters up to
        // the next unescaped quote.
        std::size_t j = i + 1;
        while (j < inner.size() && inner[j] != '"') j += (inner[j] == '\\' && j + 1 < inner.size()) ? 2 : 1;
        if (j >= inner.size()) {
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
