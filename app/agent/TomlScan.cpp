/*
 * Splits a TOML text into lines as TomlLines does, then walks them once to list the table headers
 * and each key definition with its full key path and line. A ValueState carries over line breaks
 * whatever is still open: a multi-line string, or arrays and inline tables. A line begun inside
 * such a value is marked continuesValue and is scanned only for inline-table keys, never read as a
 * header or a key. A header that cannot be read stops the recording of keys until the next
 * readable header.
 */
#include "TomlScan.h"

#include <algorithm>

#include "TomlEscapes.h"

namespace dorvane {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Bare keys here take ASCII only; '+' or other bytes end the part.
bool isBareKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void skipBlanks(std::string_view s, std::size_t& i) {
    while (i < s.size() && isBlank(s[i])) ++i;
}

// One dotted key starting at i; i ends after it and the blanks that follow.
std::optional<TomlKeyPath> lexKey(std::string_view s, std::size_t& i) {
    TomlKeyPath path;
    for (;;) {
        skipBlanks(s, i);
        // Running out of text where a part is expected, such as after a dot, fails.
        if (i >= s.size()) return std::nullopt;
        if (s[i] == '"') {
            // A basic-string part is decoded by decodeTomlEscapes; a literal part is taken as
            // written.
            const std::size_t j = tomlBasicStringEnd(s, i);
            if (j == std::string_view::npos) return std::nullopt;
            path.push_back(decodeTomlEscapes(s.substr(i + 1, j - i - 1)));
            i = j + 1;
        } else if (s[i] == '\'') {
            const auto j = s.find('\'', i + 1);
            if (j == std::string_view::npos) return std::nullopt;
            path.emplace_back(s.substr(i + 1, j - i - 1));
            i = j + 1;
        } else {
            std::size_t j = i;
            while (j < s.size() && isBareKeyCharacter(s[j])) ++j;
            // An empty bare part, as in "a..b" or a line starting with "=", makes the key
            // unreadable.
            if (j == i) return std::nullopt;
            path.emplace_back(s.substr(i, j - i));
            i = j;
        }
        skipBlanks(s, i);
        // For example, ` a . "b c" = 1` gives the path {a, b c}, with i at '='.
        if (i < s.size() && s[i] == '.') {
            ++i;
            continue;
        }
        return path;
    }
}

TomlKeyPath concatenated(const TomlKeyPath& head, const TomlKeyPath& tail) {
    TomlKeyPath path = head;
    path.insert(path.end(), tail.begin(), tail.end());
    return path;
}

// What is open at the end of a line and goes on in the next one.
struct ValueState {
    enum class String { none, multiLineBasic, multiLineLiteral };
    struct Container {
        char kind;         // '[' or '{'
        TomlKeyPath path;  // the array's or inline table's key path
        bool expectKey;    // an inline table before one of its keys
    };
    String string = String::none;
    std::vector<Container> containers;
    TomlKeyPath valuePath;  // the key path of the value being read
    // While false, scanning goes on so that open values are tracked, but no definitions are
    // pushed.
    bool recording = true;  // false under a header that could not be read

    // When open at the end of a line, the next line continues this value.
    bool open() const { return string != String::none || !containers.empty(); }
};

// Reads values from s[i] to the end of the line: strings, arrays, inline
// tables (recording their keys) and bare values, up to a comment.
void scanValues(std::string_view s, std::size_t i, ValueState& state, std::size_t line,
                std::vector<TomlDefinition>& definitions) {
    // Consumes the rest of a multi-line string, leaving it open if the line ends first. A
    // backslash skips the next byte, so an escaped quote does not close the string.
    auto closeString = [&](char quote) {
        while (i < s.size()) {
            if (quote == '"' && s[i] == '\\') {
                i += 2;
                continue;
            }
            if (s.compare(i, 3, std::string(3, quote)) == 0) {
                i += 3;
                // Up to two more quotes are part of the string.
                for (int extra = 0; extra < 2 && i < s.size() && s[i] == quote; ++extra) ++i;
                state.string = ValueState::String::none;
                return;
            }
            ++i;
        }
    };
    // Pops only a container of the matching kind, so a stray bracket closes nothing. The value
    // path then returns to the enclosing container's path; at top level it is left as is.
    auto popTo = [&](char kind) {
        if (!state.containers.empty() && state.containers.back().kind == kind) state.containers.pop_back();
        if (!state.containers.empty()) state.valuePath = state.containers.back().path;
    };

    while (i < s.size()) {
        if (state.string == ValueState::String::multiLineBasic) {
            closeString('"');
            continue;
        }
        if (state.string == ValueState::String::multiLineLiteral) {
            closeString('\'');
            continue;
        }
        skipBlanks(s, i);
        if (i >= s.size() || s[i] == '#') return;
        // Right after '{' or ',' in an inline table: a '}' closes an empty table or follows a
        // trailing comma. Anything else is read as a key under the table's path.
        if (!state.containers.empty() && state.containers.back().kind == '{' && state.containers.back().expectKey) {
            if (s[i] == '}') {
                ++i;
                popTo('{');
                continue;
            }
            auto key = lexKey(s, i);
            // The rest of the line is left unread, and the table still expects a key.
            if (!key) return;
            state.valuePath = concatenated(state.containers.back().path, *key);
            if (state.recording) definitions.push_back({line, state.valuePath});
            // Having read a key, the next thing scanned is its value.
            if (i < s.size() && s[i] == '=') ++i;
            state.containers.back().expectKey = false;
            continue;
        }
        const char c = s[i];
        if (c == '"' || c == '\'') {
            // A triple quote opens a multi-line string; the next pass of the loop goes on with
            // closeString on this same line.
            if (s.compare(i, 3, std::string(3, c)) == 0) {
                i += 3;
                state.string = c == '"' ? ValueState::String::multiLineBasic : ValueState::String::multiLineLiteral;
                continue;
            }
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != c) j += (c == '"' && s[j] == '\\') ? 2 : 1;
            i = std::min(j + 1, s.size());
        } else if (c == '[' || c == '{') {
            // The container inherits the current value path, so `a = [{b = 1}]` records the path
            // a.b.
            state.containers.push_back({c, state.valuePath, c == '{'});
            ++i;
        } else if (c == ']') {
            ++i;
            popTo('[');
        } else if (c == '}') {
            ++i;
            popTo('{');
        } else if (c == ',') {
            // A comma in an inline table means a key comes next. In any container, the next
            // value's path is the container's own.
            if (!state.containers.empty() && state.containers.back().kind == '{')
                state.containers.back().expectKey = true;
            if (!state.containers.empty()) state.valuePath = state.containers.back().path;
            ++i;
        } else {
            while (i < s.size() && !isBlank(s[i]) && s[i] != ',' && s[i] != ']' && s[i] != '}' && s[i] != '#') ++i;
        }
    }
}

// A header line: "[key]" or "[[key]]", then blanks and an optional comment.
TomlHeader readHeader(std::string_view s, std::size_t i, std::size_t line) {
    TomlHeader header;
    header.line = line;
    ++i;  // '['
    if (i < s.size() && s[i] == '[') {
        header.arrayOfTables = true;
        ++i;
    }
    auto path = lexKey(s, i);
    // Each early return leaves path empty, and scanToml then stops recording keys until the next
    // header.
    if (!path) return header;
    if (i >= s.size() || s[i] != ']') return header;
    ++i;
    if (header.arrayOfTables) {
        if (i >= s.size() || s[i] != ']') return header;
        ++i;
    }
    skipBlanks(s, i);
    // Anything after the brackets other than a comment makes the header unreadable.
    if (i < s.size() && s[i] != '#') return header;
    header.path = std::move(path);
    return header;
}

}  // namespace

std::string_view trimmedTomlBlanks(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    std::size_t end = text.size();
    while (end > start && isBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// Skips each backslash together with the byte after it. For example, for `"a\"b"` with open 0, the
// result is 5; it is npos when the text ends before a closing quote.
std::size_t tomlBasicStringEnd(std::string_view text, std::size_t open) {
    std::size_t j = open + 1;
    while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
    return j < text.size() ? j : std::string_view::npos;
}

std::optional<TomlKeyPath> parseTomlKey(std::string_view text) {
    std::size_t i = 0;
    auto path = lexKey(text, i);
    // The whole text must be one key, so "a = 1" is refused.
    if (!path || i != text.size()) return std::nullopt;
    return path;
}

std::optional<std::size_t> TomlScan::headerAt(std::size_t line) const {
    // Headers are pushed in line order, so a binary search on their lines finds the header at a
    // line.
    const auto it = std::lower_bound(headers.begin(), headers.end(), line,
                                     [](const TomlHeader& header, std::size_t value) { return header.line < value; });
    if (it == headers.end() || it->line != line) return std::nullopt;
    return static_cast<std::size_t>(it - headers.begin());
}

std::size_t TomlScan::tableEnd(std::size_t header) const {
    return header + 1 < headers.size() ? headers[header + 1].line : lines.size();
}

TomlScan scanToml(std::string_view text) {
    TomlScan scan;
    if (text.starts_with(kByteOrderMark)) {
        scan.byteOrderMark = text.substr(0, kByteOrderMark.size());
        text.remove_prefix(kByteOrderMark.size());
    }
    bool sawEnding = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto feed = text.find('\n', start);
        const std::size_t stop = feed == std::string_view::npos ? text.size() : feed;
        std::size_t contentEnd = stop;
        if (feed != std::string_view::npos && contentEnd > start && text[contentEnd - 1] == '\r') --contentEnd;
        const std::size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
        scan.lines.push_back({text.substr(start, contentEnd - start), text.substr(contentEnd, next - contentEnd)});
        if (!sawEnding && feed != std::string_view::npos) {
            sawEnding = true;
            scan.usesCrLf = contentEnd != stop;
        }
        start = next;
    }

    ValueState state;
    // Keys before any header belong to the root table, whose path is empty and counts as readable.
    std::optional<TomlKeyPath> table = TomlKeyPath{};
    for (std::size_t n = 0; n < scan.lines.size(); ++n) {
        const std::string_view s = scan.lines[n].content;
        // The flag is set from the state at the start of the line, before this line changes it.
        scan.lines[n].continuesValue = state.open();
        if (state.open()) {
            scanValues(s, 0, state, n, scan.definitions);
            continue;
        }
        std::size_t i = 0;
        skipBlanks(s, i);
        if (i >= s.size() || s[i] == '#') continue;
        if (s[i] == '[') {
            scan.headers.push_back(readHeader(s, i, n));
            // An unreadable header sets table to none.
            table = scan.headers.back().path;
            continue;
        }
        auto key = lexKey(s, i);
        // A line that is not `key =` defines nothing and is skipped.
        if (!key || i >= s.size() || s[i] != '=') continue;
        state.recording = table.has_value();
        // Under an unreadable header the path is empty and nothing is recorded, the keys of its
        // inline tables included.
        state.valuePath = table ? concatenated(*table, *key) : TomlKeyPath{};
        if (state.recording) scan.definitions.push_back({n, state.valuePath});
        scanValues(s, i + 1, state, n, scan.definitions);
    }
    return scan;
}

}  // namespace dorvane
