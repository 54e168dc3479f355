#include "CodexConfigText.h"

#include <algorithm>

#include "TomlEscapes.h"
#include "TomlLines.h"

// An edit is a plan over the file's lines, made from the parsed document:
// ranges of lines taken out, one range replaced by the written table (or an
// empty range where it is inserted), and header lines renamed from the older
// name to the written one. The lines are then assembled, and the result is
// parsed again and compared with the original before it is returned.

namespace dorvane {

namespace {

const std::string kServers = "mcp_servers";

bool startsWith(const TomlKeyPath& path, const TomlKeyPath& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

TomlKeyPath entryPath(const std::string& name) { return {kServers, name}; }

bool isLaunchKey(const std::string& key) {
    const auto& keys = CodexConfigDocument::launchKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string where(std::size_t line) { return " on line " + std::to_string(line + 1); }

std::string keyText(const std::string& part) {
    const bool bare = !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (bare) return part;
    std::string quoted(1, '"');
    quoted.append(encodeTomlBasicString(part).value_or(std::string()));
    quoted.push_back('"');
    return quoted;
}

std::string headerText(const TomlKeyPath& path, bool arrayOfTables) {
    std::string header(arrayOfTables ? "[[" : "[");
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) header.push_back('.');
        header.append(keyText(path[i]));
    }
    header.append(arrayOfTables ? "]]" : "]");
    return header;
}

// What follows the closing bracket of a header line: the spaces and the
// comment after it, as written. The line holds a header the parser took, so
// the first '#' outside its quoted keys opens the comment.
std::string_view afterHeader(std::string_view line) {
    char quote = 0;
    std::size_t end = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == '"' && c == '\\') {
            ++i;  // the escaped character cannot close the key
        } else if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            end = i;
            break;
        }
    }
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    return line.substr(end);
}

// Lines [begin, end).
struct LineRange {
    std::size_t begin;
    std::size_t end;
};

std::vector<LineRange> merged(std::vector<LineRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    std::vector<LineRange> result;
    for (const auto& range : ranges) {
        if (!result.empty() && range.begin <= result.back().end)
            result.back().end = std::max(result.back().end, range.end);
        else
            result.push_back(range);
    }
    return result;
}

LineRange tableRange(const TomlHeaderTable& table) { return {table.headerLine, table.lastLine + 1}; }

struct EditPlan {
    std::vector<LineRange> removed;
    std::optional<LineRange> written;  // replaced by the block; empty: inserted before its line
    std::vector<std::string> block;    // the written table's lines
    std::vector<std::pair<std::size_t, std::string>> renamed;  // header lines of the older name
};

struct OutputLine {
    std::string content;
    std::string ending;
};

class Assembler {
public:
    explicit Assembler(const TomlLines& lines) : in_(lines), newline_(lines.usesCrLf ? "\r\n" : "\n") {}

    std::string assemble(const EditPlan& plan) {
        const std::size_t count = in_.lines.size();
        std::size_t n = 0;
        auto removedAt = plan.removed.begin();
        while (n < count) {
            if (plan.written && plan.written->begin == n && !written_) {
                write(plan);
                n = plan.written->end;
                continue;
            }
            if (removedAt != plan.removed.end() && removedAt->begin == n) {
                n = takeOut(*removedAt);
                ++removedAt;
                continue;
            }
            std::string content(in_.lines[n].content);
            for (const auto& [line, header] : plan.renamed)
                if (line == n) content = header;
            out_.push_back({std::move(content), std::string(in_.lines[n].ending)});
            ++n;
        }
        if (plan.written && !written_) append(plan.block);
        std::string text(in_.byteOrderMark);
        for (const auto& line : out_) text += line.content + line.ending;
        return text;
    }

private:
    bool lastIsBlank() const { return !out_.empty() && isBlankTomlLine(out_.back().content); }

    void write(const EditPlan& plan) {
        written_ = true;
        const LineRange range = *plan.written;
        if (range.begin == range.end) {  // before a table: one empty line on both sides
            if (!out_.empty() && !lastIsBlank()) out_.push_back({{}, newline_});
            for (const auto& line : plan.block) out_.push_back({line, newline_});
            out_.push_back({{}, newline_});
            return;
        }
        for (const auto& line : plan.block) out_.push_back({line, newline_});
        out_.back().ending = in_.lines[range.end - 1].ending;
    }

    // After the file's last line: one empty line, then the table, ending as
    // the file ended.
    void append(const std::vector<std::string>& block) {
        if (out_.empty()) {
            for (const auto& line : block) out_.push_back({line, newline_});
            return;
        }
        const std::string finalEnding = out_.back().ending;
        if (out_.back().ending.empty()) out_.back().ending = newline_;
        out_.push_back({{}, newline_});
        for (const auto& line : block) out_.push_back({line, newline_});
        out_.back().ending = finalEnding;
    }

    // Skips the range; returns the next line to copy. Blank lines meeting
    // at the gap are kept once; at the end of the file the range goes with
    // the blank lines after it and the one before it.
    std::size_t takeOut(const LineRange& range) {
        const std::size_t count = in_.lines.size();
        std::size_t next = range.end;
        const bool atEnd = std::all_of(in_.lines.begin() + static_cast<std::ptrdiff_t>(next), in_.lines.end(),
                                       [](const TomlLine& line) { return isBlankTomlLine(line.content); });
        if (atEnd) {
            if (lastIsBlank()) out_.pop_back();
            if (!out_.empty()) out_.back().ending = std::string(in_.lines[count - 1].ending);
            return count;
        }
        if ((out_.empty() || lastIsBlank()) && isBlankTomlLine(in_.lines[next].content)) ++next;
        return next;
    }

    const TomlLines& in_;
    const std::string newline_;
    std::vector<OutputLine> out_;
    bool written_ = false;
};

// The lines of an entry's table after its header that are not a launch
// key's: the user's keys, comments and blank lines between them.
std::vector<std::string> keptBody(const TomlHeaderTable& table, const CodexConfigDocument& document,
                                  const TomlLines& lines) {
    std::vector<bool> launch(lines.lines.size(), false);
    for (const auto& keyValue : document.keyValues())
        if (keyValue.path.size() > table.path.size() && startsWith(keyValue.path, table.path) &&
            isLaunchKey(keyValue.path[table.path.size()]))
            for (std::size_t n = keyValue.firstLine; n <= keyValue.lastLine; ++n) launch[n] = true;
    std::vector<std::string> kept;
    for (std::size_t n = table.headerLine + 1; n <= table.lastLine; ++n)
        if (!launch[n]) kept.emplace_back(lines.lines[n].content);
    return kept;
}

std::string cannotEdit(const std::string& reason) {
    return "The file cannot be edited safely: " + reason + "; change that entry by hand.";
}

// Why Apply cannot write the entry by lines, if it cannot.
std::optional<std::string> writeBlocker(const CodexConfigDocument& document) {
    const auto& names = CodexConfigDocument::serverNames();
    if (const auto line = document.serversValueLine())
        return cannotEdit("it gives mcp_servers a value" + where(*line) + ", so no table can be added under it");
    std::vector<std::optional<CodexServerEntry>> entries;  // one per name, in the order of names
    for (const auto& name : names) entries.push_back(document.entry(name));
    for (const auto& entry : entries) {
        if (!entry) continue;
        const std::string full = kServers + "." + entry->name;
        switch (entry->form) {
        case CodexServerEntry::Form::dottedKeys:
            return cannotEdit("it defines " + full + " with dotted keys" + where(entry->line));
        case CodexServerEntry::Form::inlineTable:
            return cannotEdit("it defines " + full + " as an inline table" + where(entry->line));
        case CodexServerEntry::Form::notATable:
            return cannotEdit("it makes " + full + " something other than a table" + where(entry->line));
        default: break;
        }
    }
    for (const auto& table : document.headerTables())
        for (const auto& name : names)
            if (table.path.size() > 2 && startsWith(table.path, entryPath(name)) && isLaunchKey(table.path[2]))
                return cannotEdit("it defines " + kServers + "." + name + "." + table.path[2] + " as a table" +
                                  where(table.headerLine));
    const auto& written = entries.front();
    const auto& older = entries.back();
    if (written && older)
        for (const auto& key : older->keys)
            if (!isLaunchKey(key.name) &&
                std::any_of(written->keys.begin(), written->keys.end(), [&](const auto& k) { return k.name == key.name; }))
                return cannotEdit("both " + kServers + "." + names.front() + " and " + kServers + "." + names.back() +
                                  " set " + key.name + where(key.line));
    return std::nullopt;
}

EditPlan planWrite(const CodexConfigDocument& document, const TomlLines& lines, const std::string& table) {
    const auto& names = CodexConfigDocument::serverNames();
    EditPlan plan;
    for (const auto& line : TomlLines::split(table).lines) plan.block.emplace_back(line.content);
    const TomlHeaderTable* written = document.ownTable(names.front());
    const TomlHeaderTable* older = document.ownTable(names.back());
    for (const auto* own : {written, older})
        if (own)
            for (auto& line : keptBody(*own, document, lines)) plan.block.push_back(std::move(line));
    if (written) {
        plan.written = tableRange(*written);
        if (older) plan.removed.push_back(tableRange(*older));
    } else if (older) {
        plan.written = tableRange(*older);
    }
    for (const auto& header : document.headerTables()) {
        if (header.path.size() <= 2) continue;
        const bool ofWritten = startsWith(header.path, entryPath(names.front()));
        const bool ofOlder = startsWith(header.path, entryPath(names.back()));
        if (!plan.written && (ofWritten || ofOlder)) plan.written = LineRange{header.headerLine, header.headerLine};
        if (ofOlder) {
            TomlKeyPath path = entryPath(names.front());
            path.insert(path.end(), header.path.begin() + 2, header.path.end());
            std::string renamed = headerText(path, header.arrayOfTables);
            renamed.append(afterHeader(lines.lines[header.headerLine].content));
            plan.renamed.emplace_back(header.headerLine, std::move(renamed));
        }
    }
    if (!plan.written) plan.written = LineRange{lines.lines.size(), lines.lines.size()};
    return plan;
}

std::optional<EditPlan> planRemove(const CodexConfigDocument& document, std::string& error) {
    EditPlan plan;
    for (const auto& name : CodexConfigDocument::serverNames()) {
        const auto entry = document.entry(name);
        if (!entry) continue;
        if (const auto line = document.serversValueLine()) {
            error = cannotEdit("it defines " + kServers + "." + name + " inside the value of mcp_servers" + where(*line));
            return std::nullopt;
        }
        for (const auto& table : document.headerTables())
            if (startsWith(table.path, entryPath(name))) plan.removed.push_back(tableRange(table));
        for (const auto& keyValue : document.keyValues())
            if (startsWith(keyValue.path, entryPath(name)))
                plan.removed.push_back({keyValue.firstLine, keyValue.lastLine + 1});
    }
    plan.removed = merged(std::move(plan.removed));
    return plan;
}

// The edited text when Codex can load it and it keeps the user's data;
// `after` is `text` as read.
CodexConfigEdit checked(const CodexConfigDocument& before, const CodexConfigDocument& after, std::string text,
                        CodexConfigDocument::Edit edit) {
    if (after.problem()) {
        if (before.problem()) return {std::nullopt, "Codex cannot load this file: " + *before.problem() + "."};
        return {std::nullopt, cannotEdit("the edited file would not load (" + *after.problem() + ")")};
    }
    if (!before.keepsUserData(after, edit))
        return {std::nullopt, cannotEdit("the edit would change settings outside the dorvane-files entry")};
    return {std::move(text), {}};
}

}  // namespace

std::optional<std::string> CodexConfigText::replacementTable(std::string_view commandPath) {
    const auto escaped = encodeTomlBasicString(commandPath);
    if (!escaped) return std::nullopt;
    return "[mcp_servers.dorvane-files]\ncommand = \"" + *escaped + "\"\ncwd = \"/\"\nenabled = true";
}

CodexConfigReading CodexConfigText::read(std::string_view text) {
    CodexConfigReading reading;
    const CodexConfigDocument document = CodexConfigDocument::read(text);
    reading.problem = document.problem();
    reading.entry = document.companionEntry();
    if (!reading.entry) return reading;

    const TomlLines lines = TomlLines::split(text);
    std::vector<LineRange> ranges;
    if (const auto* own = document.ownTable(reading.entry->name)) {
        ranges.push_back(tableRange(*own));
    } else if (reading.entry->form == CodexServerEntry::Form::dottedKeys ||
               reading.entry->form == CodexServerEntry::Form::inlineTable) {
        for (const auto& keyValue : document.keyValues())
            if (startsWith(keyValue.path, entryPath(reading.entry->name)))
                ranges.push_back({keyValue.firstLine, keyValue.lastLine + 1});
    }
    std::string entryText;
    bool any = false;
    for (const auto& range : merged(std::move(ranges)))
        for (std::size_t n = range.begin; n < range.end; ++n) {
            if (any) entryText.push_back('\n');
            entryText.append(lines.lines[n].content);
            any = true;
        }
    if (any) reading.entryText = std::move(entryText);
    return reading;
}

CodexConfigEdit CodexConfigText::upsertServerEntry(std::string_view text, std::string_view commandPath) {
    const CodexConfigDocument document = CodexConfigDocument::read(text);
    if (!document.parsed()) return {std::nullopt, "Codex cannot load this file: " + *document.problem() + "."};
    const auto table = replacementTable(commandPath);
    if (!table) return {std::nullopt, "the command path is not valid UTF-8"};
    if (auto blocker = writeBlocker(document)) return {std::nullopt, *blocker};
    const TomlLines lines = TomlLines::split(text);
    const EditPlan plan = planWrite(document, lines, *table);
    std::string edited = Assembler(lines).assemble(plan);
    const CodexConfigDocument after = CodexConfigDocument::read(edited);
    auto edit = checked(document, after, std::move(edited), CodexConfigDocument::Edit::written);
    if (!edit.text) return edit;
    const auto ours = after.entry(CodexConfigDocument::serverNames().front());
    const bool exact = ours && ours->command == commandPath && ours->cwd == "/" && ours->enabled &&
                       std::none_of(ours->keys.begin(), ours->keys.end(), [](const auto& k) { return k.name == "args"; });
    if (!exact) return {std::nullopt, cannotEdit("the entry would not read back as written")};
    return edit;
}

CodexConfigEdit CodexConfigText::removeServerEntries(std::string_view text) {
    const CodexConfigDocument document = CodexConfigDocument::read(text);
    if (!document.parsed()) return {std::nullopt, "Codex cannot load this file: " + *document.problem() + "."};
    std::string error;
    const auto plan = planRemove(document, error);
    if (!plan) return {std::nullopt, error};
    if (plan->removed.empty()) {
        if (document.problem()) return {std::nullopt, "Codex cannot load this file: " + *document.problem() + "."};
        return {std::string(text), {}};
    }
    const TomlLines lines = TomlLines::split(text);
    std::string edited = Assembler(lines).assemble(*plan);
    const CodexConfigDocument after = CodexConfigDocument::read(edited);
    return checked(document, after, std::move(edited), CodexConfigDocument::Edit::removed);
}

}  // namespace dorvane
