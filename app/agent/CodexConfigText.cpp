#include "CodexConfigText.h"

#include <algorithm>
#include <map>
#include <set>

#include "ShownText.h"
#include "TomlEscapes.h"
#include "TomlLines.h"
#include "TomlPathIds.h"

// An edit is a plan over the file's lines, made from the parsed document:
// ranges of lines taken out, one range replaced by the written table and the
// kept lines of the entry's tables (or an empty range where it is inserted),
// and header lines renamed from the older name to the written one. The lines
// are then assembled, and the result is parsed again and compared with the
// original before it is returned: its data through the parser, and the text
// of every key/value the edit does not own byte for byte, since the parser
// reads a line break inside a multi-line string as a line feed where Codex
// keeps it as written.

namespace dorvane {

namespace {

const std::string kServers = "mcp_servers";

bool startsWith(const TomlKeyPath& path, const TomlKeyPath& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

bool startsWith(const TomlPathView& path, const TomlKeyPath& prefix) { return path.startsWith(prefix); }

TomlKeyPath entryPath(const std::string& name) { return {kServers, name}; }

bool isLaunchKey(const std::string& key) {
    const auto& keys = CodexConfigDocument::launchKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool isStartupTimeout(const std::string& key) { return key == "startup_timeout_sec" || key == "startup_timeout_ms"; }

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
    std::optional<LineRange> written;      // replaced by the block; empty: inserted before its line
    std::vector<std::string_view> table;   // the block: the written table's lines,
    std::vector<TomlLine> kept;            // ... then the entry's kept lines, with their own endings
    std::map<std::size_t, std::string> renamed;  // header lines of the older name, by line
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
            const auto renamed = plan.renamed.find(n);
            std::string content(renamed == plan.renamed.end() ? in_.lines[n].content : renamed->second);
            out_.push_back({std::move(content), std::string(in_.lines[n].ending)});
            ++n;
        }
        if (plan.written && !written_) append(block(plan));
        std::string text(in_.byteOrderMark);
        for (const auto& line : out_) text += line.content + line.ending;
        return text;
    }

private:
    bool lastIsBlank() const { return !out_.empty() && isBlankTomlLine(out_.back().content); }

    // The written lines end as the header line of the table they replace
    // ends, else as the file's lines do: an edit that takes out the file's
    // first line changes the file's ending, and Apply again must not change
    // the table it wrote. A kept line keeps its ending, which may lie inside
    // a multi-line string (the file's last line, which has none, takes the
    // file's).
    std::vector<OutputLine> block(const EditPlan& plan) const {
        std::string ending = newline_;
        if (plan.written && plan.written->begin < plan.written->end && !in_.lines[plan.written->begin].ending.empty())
            ending = in_.lines[plan.written->begin].ending;
        std::vector<OutputLine> lines;
        for (const auto line : plan.table) lines.push_back({std::string(line), ending});
        for (const auto& line : plan.kept)
            lines.push_back({std::string(line.content), line.ending.empty() ? newline_ : std::string(line.ending)});
        return lines;
    }

    // The block's last line ends as the range did: its ending follows the
    // last line of a key/value, a comment or a header, never a string's.
    void write(const EditPlan& plan) {
        written_ = true;
        const LineRange range = *plan.written;
        auto lines = block(plan);
        if (range.begin == range.end) {  // before a table: one empty line on both sides
            if (!out_.empty() && !lastIsBlank()) out_.push_back({{}, newline_});
            out_.insert(out_.end(), lines.begin(), lines.end());
            out_.push_back({{}, newline_});
            return;
        }
        out_.insert(out_.end(), lines.begin(), lines.end());
        out_.back().ending = in_.lines[range.end - 1].ending;
    }

    // After the file's last line: one empty line, then the table, ending as
    // the file ended.
    void append(std::vector<OutputLine> lines) {
        if (out_.empty()) {
            out_ = std::move(lines);
            return;
        }
        const std::string finalEnding = out_.back().ending;
        if (out_.back().ending.empty()) out_.back().ending = newline_;
        out_.push_back({{}, newline_});
        out_.insert(out_.end(), lines.begin(), lines.end());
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
std::vector<TomlLine> keptBody(const TomlHeaderTable& table, const CodexConfigDocument& document,
                               const TomlLines& lines) {
    std::vector<bool> launch(lines.lines.size(), false);
    for (const auto& keyValue : document.keyValues()) {
        const TomlPathView path = document.pathOf(keyValue);
        if (path.size() > table.path.size() && startsWith(path, table.path) && isLaunchKey(path[table.path.size()]))
            for (std::size_t n = keyValue.firstLine; n <= keyValue.lastLine; ++n) launch[n] = true;
    }
    std::vector<TomlLine> kept;
    for (std::size_t n = table.headerLine + 1; n <= table.lastLine; ++n)
        if (!launch[n]) kept.push_back(lines.lines[n]);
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
        // Codex refuses a url (an HTTP server) beside the command Apply writes.
        for (const auto& key : entry->keys)
            if (key.name == "url") return cannotEdit(full + " is an HTTP server (url" + where(key.line) + ")");
    }
    // A key/value below an entry that is not under one of the entry's headers
    // is a dotted key beside its tables, a mix Codex may refuse where the
    // parser takes it; the line would outlive the edit.
    const auto& headers = document.headerTables();
    for (const auto& keyValue : document.keyValues())
        for (const auto& name : names) {
            const TomlPathView path = document.pathOf(keyValue);
            if (path.size() <= 2 || !startsWith(path, entryPath(name))) continue;
            // The headers are in line order: the one the key is under is
            // found by halving, not by a walk from the top for every key.
            const auto after = std::upper_bound(
                headers.begin(), headers.end(), keyValue.firstLine,
                [](std::size_t line, const TomlHeaderTable& header) { return line < header.headerLine; });
            if (after == headers.begin() || !startsWith(std::prev(after)->path, entryPath(name)))
                return cannotEdit("it defines " + kServers + "." + name + " with dotted keys" +
                                  where(keyValue.firstLine));
        }
    for (const auto& table : document.headerTables())
        for (const auto& name : names)
            if (table.path.size() > 2 && startsWith(table.path, entryPath(name)) && isLaunchKey(table.path[2]))
                return cannotEdit("it defines " + kServers + "." + name + "." + table.path[2] + " as a table" +
                                  where(table.headerLine));
    const auto& written = entries.front();
    const auto& older = entries.back();
    if (!written || !older) return std::nullopt;
    const std::string both = "both " + kServers + "." + names.front() + " and " + kServers + "." + names.back();
    // Our keys are looked up by name, not walked for every key of the older
    // name: two entries of tens of thousands of keys each took 13 s or more.
    std::set<std::string_view> ourNames;
    const CodexServerEntry::Key* ourTimeout = nullptr;  // the first in key order
    for (const auto& ours : written->keys) {
        ourNames.insert(ours.name);
        if (!ourTimeout && isStartupTimeout(ours.name)) ourTimeout = &ours;
    }
    for (const auto& key : older->keys) {
        if (isLaunchKey(key.name)) continue;
        // One setting to Codex, which reads the seconds over the
        // milliseconds: moved beside ours, the older name's would win.
        if (ourTimeout && isStartupTimeout(key.name) && ourTimeout->name != key.name)
            return cannotEdit(both + " set the startup timeout (" + ourTimeout->name + where(ourTimeout->line) + ", " +
                              key.name + where(key.line) + ")");
        if (ourNames.contains(key.name)) return cannotEdit(both + " set " + shownName(key.name) + where(key.line));
    }
    return std::nullopt;
}

// `table` is viewed by the plan.
EditPlan planWrite(const CodexConfigDocument& document, const TomlLines& lines, const std::string& table) {
    const auto& names = CodexConfigDocument::serverNames();
    EditPlan plan;
    for (const auto& line : TomlLines::split(table).lines) plan.table.push_back(line.content);
    const TomlHeaderTable* written = document.ownTable(names.front());
    const TomlHeaderTable* older = document.ownTable(names.back());
    for (const auto* own : {written, older})
        if (own)
            for (const auto& line : keptBody(*own, document, lines)) plan.kept.push_back(line);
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
            plan.renamed.emplace(header.headerLine, std::move(renamed));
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
            if (startsWith(document.pathOf(keyValue), entryPath(name)))
                plan.removed.push_back({keyValue.firstLine, keyValue.lastLine + 1});
    }
    plan.removed = merged(std::move(plan.removed));
    return plan;
}

// A key/value that an edit does not own, under its path after the edit (the
// older name's keys move to the written name), as numbered by the
// TomlPathIds that both documents share: its lines from the key to the end
// of the value, with the line breaks between them as written.
struct UserValue {
    std::size_t path;
    std::string text;
    std::size_t line;
};

// Whether a path (a TomlKeyPath or a TomlPathView) is under one of our
// entries' names.
template <class Path>
bool isOurs(const Path& path) {
    const auto& names = CodexConfigDocument::serverNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return startsWith(path, entryPath(name)); });
}

// The number of the path `parts` takes on from `from` (the number of a path
// of `depth` parts); a part 1 of our entries is read as the written name.
std::size_t numbered(TomlPathIds& ids, std::size_t from, std::size_t depth, const TomlKeyPath& parts, bool ours) {
    for (const auto& part : parts)
        from = ids.child(from, ours && depth++ == 1 ? CodexConfigDocument::serverNames().front() : part);
    return from;
}

// In line order. A header's path is numbered once, when a key under it is
// first met, and each key's from its header's number, so a long header's
// path is not walked for every key (nor a header's without keys at all).
std::vector<UserValue> userValues(const CodexConfigDocument& document, std::string_view text,
                                  CodexConfigDocument::Edit edit, TomlPathIds& ids) {
    const TomlLines lines = TomlLines::split(text);
    const auto& headers = document.headerTables();
    std::vector<std::optional<std::size_t>> tableIds(headers.size());  // by index in headers
    std::vector<UserValue> values;
    for (const auto& keyValue : document.keyValues()) {
        const TomlPathView path = document.pathOf(keyValue);
        const bool ours = isOurs(path);
        if (ours && (edit == CodexConfigDocument::Edit::removed || path.size() <= 2 || isLaunchKey(path[2]))) continue;
        std::size_t id = TomlPathIds::kRoot;
        std::size_t depth = 0;
        if (keyValue.table) {
            const TomlKeyPath& table = headers[*keyValue.table].path;
            auto& tableId = tableIds[*keyValue.table];
            if (!tableId) tableId = numbered(ids, TomlPathIds::kRoot, 0, table, isOurs(table));
            id = *tableId;
            depth = table.size();
        }
        id = numbered(ids, id, depth, keyValue.parts, ours);
        std::string value;
        for (std::size_t n = keyValue.firstLine; n <= keyValue.lastLine; ++n) {
            value.append(lines.lines[n].content);
            if (n < keyValue.lastLine) value.append(lines.lines[n].ending);
        }
        values.push_back({id, std::move(value), keyValue.firstLine});
    }
    return values;
}

// The line of the first user's key/value of `beforeText` whose text
// `afterText` does not hold as written (the n-th value of a path, as arrays
// of tables repeat paths, against the n-th); none when every one is kept.
std::optional<std::size_t> changedValueLine(const CodexConfigDocument& before, std::string_view beforeText,
                                            const CodexConfigDocument& after, std::string_view afterText,
                                            CodexConfigDocument::Edit edit) {
    TomlPathIds ids;
    std::map<std::size_t, std::vector<std::string>> now;
    for (auto& value : userValues(after, afterText, edit, ids)) now[value.path].push_back(std::move(value.text));
    std::map<std::size_t, std::size_t> seen;
    for (const auto& value : userValues(before, beforeText, edit, ids)) {
        const auto& texts = now[value.path];
        const std::size_t index = seen[value.path]++;
        if (index >= texts.size() || texts[index] != value.text) return value.line;
    }
    return std::nullopt;
}

// The edited text when Codex can load it and it keeps the user's data;
// `after` is `text` as read.
CodexConfigEdit checked(const CodexConfigDocument& before, std::string_view beforeText,
                        const CodexConfigDocument& after, std::string text, CodexConfigDocument::Edit edit) {
    if (after.problem()) {
        if (before.problem()) return {std::nullopt, "Codex cannot load this file: " + *before.problem() + "."};
        return {std::nullopt, cannotEdit("the edited file would not load (" + *after.problem() + ")")};
    }
    if (!before.keepsUserData(after, edit))
        return {std::nullopt, cannotEdit("the edit would change settings outside the dorvane-files entry")};
    if (const auto line = changedValueLine(before, beforeText, after, text, edit))
        return {std::nullopt, cannotEdit("the edit would change the value" + where(*line))};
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
            if (startsWith(document.pathOf(keyValue), entryPath(reading.entry->name)))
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
    auto edit = checked(document, text, after, std::move(edited), CodexConfigDocument::Edit::written);
    if (!edit.text) return edit;
    // Our entry as written, and no form of the older name left to start a
    // second copy of the server.
    const auto ours = after.entry(CodexConfigDocument::serverNames().front());
    const bool exact = ours && ours->command == commandPath && ours->cwd == "/" && ours->enabled &&
                       std::none_of(ours->keys.begin(), ours->keys.end(), [](const auto& k) { return k.name == "args"; }) &&
                       !after.entry(CodexConfigDocument::serverNames().back());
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
    return checked(document, text, after, std::move(edited), CodexConfigDocument::Edit::removed);
}

}  // namespace dorvane
