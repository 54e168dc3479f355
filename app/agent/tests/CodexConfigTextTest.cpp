// The Codex file read and edited, each row checked three ways: against the
// exact text expected, against what toml++ in TOML 1.1 mode (as Codex reads
// it) finds in the file, and for the properties every edit keeps (Codex loads
// the result, the data outside our entry is unchanged, our entry is exact,
// applying twice equals applying once, Apply then Remove gives back a file
// without our entry byte for byte).
#include <gtest/gtest.h>

#include "TomlPlusPlus.h"

#include <map>
#include <numeric>
#include <random>
#include <sstream>

#include "CodexConfigService.h"
#include "CodexConfigText.h"

namespace dorvane {
namespace {

// The launcher path every apply writes. It holds a space, so the written command must come out
// quoted, and expectOurs and the summary check after an apply both compare against it.
const std::string kCommand = "/opt/dorvane files/launcher";
// The exact table apply writes, with LF line endings and no final line break. Rows append "\n"
// where the input ended with one, and leave it off where the input did not, as in "no final line
// break".
const std::string T =
    "[mcp_servers.dorvane-files]\ncommand = \"/opt/dorvane files/launcher\"\ncwd = \"/\"\nenabled = true";
// The same table with CR LF line endings, expected when the edited file already uses CR LF.
const std::string TC =
    "[mcp_servers.dorvane-files]\r\ncommand = \"/opt/dorvane files/launcher\"\r\ncwd = \"/\"\r\nenabled = true";
// The UTF-8 byte order mark. Rows that start with it expect both edits to keep it as the file's
// first bytes.
const std::string BOM = "\xEF\xBB\xBF";
// The written name first, then the older one. userKeys relies on this order so the written name's
// value of a shared key is kept, and mentionsOurNames and withoutOurs treat both names alike.
const char* const kOurs[] = {"dorvane-files", "dorvane_files"};

// Turns a toml++ parse error into nullopt instead of an exception. A row whose input toml++
// rejects still runs its edits, and the later checks then assert that an edit succeeded only on
// input that parses.
std::optional<toml::table> parsed(const std::string& text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

// The data without our entries (and without an mcp_servers table that only
// held them).
toml::table withoutOurs(toml::table table) {
    // Only a table is touched, so an absent mcp_servers or one of another type is left as it is.
    // Erasing the emptied parent lets "" and the apply result T + "\n" both reduce to an empty
    // table and compare equal.
    if (auto* servers = table["mcp_servers"].as_table()) {
        for (const char* name : kOurs) servers->erase(name);
        if (servers->empty()) table.erase("mcp_servers");
    }
    return table;
}

// Walks tables and arrays recursively and is true when any key anywhere equals either name. String
// values are not searched, so a header written inside a multi-line string, as in "header in a
// multi-line string", does not count.
bool mentionsOurNames(const toml::node& node) {
    if (const auto* table = node.as_table()) {
        for (const auto& [key, value] : *table)
            if (key.str() == kOurs[0] || key.str() == kOurs[1] || mentionsOurNames(value)) return true;
    } else if (const auto* array = node.as_array()) {
        for (const auto& value : *array)
            if (mentionsOurNames(value)) return true;
    }
    return false;
}

// Renders a node through toml++'s stream output, so values of any type (strings, arrays, inline
// tables) can be compared as text.
std::string shown(const toml::node_view<const toml::node>& node) {
    std::ostringstream text;
    text << node;
    return text.str();
}

// The user's keys of our entries before an apply: those of the written name,
// then those of the older one, without the launch keys.
std::map<std::string, std::string> userKeys(const toml::table& document) {
    // emplace keeps the first value stored for a key, and kOurs lists the written name first, so
    // its value wins over the older name's. command, args, cwd and enabled are left out because
    // apply rewrites them.
    std::map<std::string, std::string> keys;
    for (const char* name : kOurs)
        if (const auto* entry = document["mcp_servers"][name].as_table())
            for (const auto& [key, value] : *entry)
                if (key.str() != "command" && key.str() != "args" && key.str() != "cwd" && key.str() != "enabled")
                    keys.emplace(std::string(key.str()), shown(toml::node_view<const toml::node>(value)));
    return keys;
}

// Our entry after apply: the three keys written beside the user's keys of
// both names, as they were.
void expectOurs(const toml::table& after, const toml::table& before) {
    const auto* ours = after["mcp_servers"]["dorvane-files"].as_table();
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ((*ours)["command"].value<std::string>(), kCommand);
    EXPECT_EQ((*ours)["cwd"].value<std::string>(), "/");
    EXPECT_EQ((*ours)["enabled"].value<bool>(), true);
    // apply writes no args, so any arguments the old entry had must be gone.
    EXPECT_FALSE((*ours)["args"]);
    // The user's keys of both names must be carried over unchanged under the written name.
    EXPECT_EQ(userKeys(after), userKeys(before));
    // Rules out stray keys. In the "both names" row, the only user key before is tool_timeout_sec,
    // so the entry must hold 3 + 1 = 4 keys.
    EXPECT_EQ(ours->size(), 3u + userKeys(before).size());
    // No form of the older name may outlive an apply.
    EXPECT_FALSE(after["mcp_servers"]["dorvane_files"]);
}

CodexConfigEdit apply(const std::string& text) { return CodexConfigText::upsertServerEntry(text, kCommand); }
CodexConfigEdit removeOurs(const std::string& text) { return CodexConfigText::removeServerEntries(text); }

// What an edit must give: a text, a refusal holding `error`, or (neither)
// any text that keeps the properties.
struct Outcome {
    // text is the exact result expected. error is a substring the refusal's message must contain.
    std::optional<std::string> text;
    std::string error;
};
Outcome gives(std::string text) { return {std::move(text), {}}; }
Outcome refused(std::string error) { return {std::nullopt, std::move(error)}; }
// Neither set: the edit must succeed, and only the generic properties are checked.
const Outcome kAnyText{};

// One case: its input is read for the launch summary, applied and removed, and each result is
// checked against its Outcome.
struct Row {
    const char* name;
    std::string input;
    std::string summary;  // empty: not this row's concern
    Outcome applied = kAnyText;
    Outcome removed = kAnyText;
};

// Prefix of refusals for files toml++ cannot load. Rows match it with only a line number after it,
// so the parser's own wording after that can change.
const std::string kNotLoaded = "Codex cannot load this file: ";

const Row kRows[] = {
    // Files without our entry.
    {"empty", "", "(not found)", gives(T + "\n"), gives("")},
    {"blank lines", "\n\n", "(not found)", gives("\n\n\n" + T + "\n"), gives("\n\n")},
    {"root key only", "model = \"o3\"\n", "(not found)", gives("model = \"o3\"\n\n" + T + "\n"), gives("model = \"o3\"\n")},
    {"trailing blank lines", "model = \"o3\"\n\n\n", "(not found)", gives("model = \"o3\"\n\n\n\n" + T + "\n")},
    {"no final line break", "[a]\nx = 1", "(not found)", gives("[a]\nx = 1\n\n" + T), gives("[a]\nx = 1")},
    {"CR LF appended", "[a]\r\nx = 1\r\n", "(not found)", gives("[a]\r\nx = 1\r\n\r\n" + TC + "\r\n")},
    {"CR LF without a final line break", "[a]\r\nx = 1", "(not found)", gives("[a]\r\nx = 1\r\n\r\n" + TC)},
    {"other server only", "[mcp_servers.notion]\ncommand = \"n\"\n", "(not found)"},
    {"line separator in a string", "[a]\nname = \"one\u2028two\"\n", "(not found)",
     gives("[a]\nname = \"one\u2028two\"\n\n" + T + "\n")},
    {"header in a multi-line string", "[a]\ntext = \"\"\"\n[mcp_servers.dorvane-files]\ncommand = \"/fake\"\n\"\"\"\n",
     "(not found)", gives("[a]\ntext = \"\"\"\n[mcp_servers.dorvane-files]\ncommand = \"/fake\"\n\"\"\"\n\n" + T + "\n")},
    {"dotted parent without ours", "mcp_servers.other.command = \"/y\"\n", "(not found)",
     gives("mcp_servers.other.command = \"/y\"\n\n" + T + "\n")},
    {"inline parent without ours", "mcp_servers = { other = { command = \"/y\" } }\n", "(not found)",
     refused("it gives mcp_servers a value on line 1, so no table can be added under it")},

    // Every spelling of our entry that Codex reads.
    {"ours first", "[mcp_servers.dorvane-files]\ncommand = \"/old\"\nargs = [\"x\"]\n\n[other]\nx = 1\n",
     "/old args=[x] cwd=(default)", gives(T + "\n\n[other]\nx = 1\n"), gives("[other]\nx = 1\n")},
    {"escaped header key", "[mcp_servers.\"dorvane\\u002Dfiles\"]\ncommand = \"/old\"\n", "/old args=[] cwd=(default)",
     gives(T + "\n"), gives("")},
    {"literal header key", "[a]\nx = 1\n[ mcp_servers . 'dorvane-files' ]  # mine\ncommand = \"/old\"\n[b]\ny = 2\n",
     "/old args=[] cwd=(default)", gives("[a]\nx = 1\n" + T + "\n[b]\ny = 2\n"), gives("[a]\nx = 1\n[b]\ny = 2\n")},
    {"dotted keys at the root", "model = \"o3\"\nmcp_servers.\"dorvane\\u002Dfiles\".command = \"/old\"\n",
     "/old args=[] cwd=(default)", refused("it defines mcp_servers.dorvane-files with dotted keys on line 2"),
     gives("model = \"o3\"\n")},
    {"dotted keys under the parent", "[mcp_servers]\n\"dorvane-files\".command = \"/srv\"\n\"dorvane-files\".env.A = \"1\"\n",
     "/srv args=[] cwd=(default)", refused("with dotted keys on line 2"), gives("[mcp_servers]\n")},
    {"inline table under the parent",
     "[mcp_servers]\ndorvane-files = { command = \"/srv\", args = [\"a\"] }\n[other]\nx = 1\n",
     "/srv args=[a] cwd=(default)", refused("as an inline table on line 2"), gives("[mcp_servers]\n[other]\nx = 1\n")},
    {"inside an inline parent", "a = 1\nmcp_servers = { other = { command = \"/o\" }, \"dorvane-files\" = { command = \"/x\" } }\n",
     "/x args=[] cwd=(default)", refused("on line 2"), refused("inside the value of mcp_servers on line 2")},
    {"dotted ours beside an older table",
     "mcp_servers.dorvane-files.command = \"/new\"\n\n[mcp_servers.dorvane_files]\ncommand = \"/old\"\n",
     "/new args=[] cwd=(default)", refused("with dotted keys on line 1"), gives("")},
    {"older name only", "model = \"o3\"\n\n[mcp_servers.dorvane_files]\ncommand = \"/old\"\n", "/old args=[] cwd=(default)",
     gives("model = \"o3\"\n\n" + T + "\n"), gives("model = \"o3\"\n")},
    {"array of tables as ours", "[[mcp_servers.dorvane-files]]\ncommand = \"/x\"\n",
     "(Codex cannot load this file: line 1: mcp_servers.dorvane-files is not a table)",
     refused("mcp_servers.dorvane-files something other than a table on line 1"), gives("")},

    // The user's keys in our table stay; the older name's move.
    {"user keys in our table",
     "[mcp_servers.dorvane-files]\ncommand = \"/old\"\nenv = { API_KEY = \"k\" }\nstartup_timeout_sec = 120\n"
     "tool_timeout_sec = 60\nargs = [\"x\"]\nenabled_tools = [\"a\"]\n# off\ndisabled_tools = [\"b\"]\nenabled = false\n",
     "/old args=[x] cwd=(default) (disabled)",
     gives(T + "\nenv = { API_KEY = \"k\" }\nstartup_timeout_sec = 120\ntool_timeout_sec = 60\nenabled_tools = [\"a\"]\n"
               "# off\ndisabled_tools = [\"b\"]\n"),
     gives("")},
    {"env sub-table",
     "[mcp_servers.dorvane-files]\ncommand = \"/old\"\n[mcp_servers.dorvane-files.env]\nHTTPS_PROXY = "
     "\"http://proxy:3128\"\n\n[mcp_servers.other]\ncommand = \"/o\"\n",
     "/old args=[] cwd=(default)",
     gives(T + "\n[mcp_servers.dorvane-files.env]\nHTTPS_PROXY = \"http://proxy:3128\"\n\n[mcp_servers.other]\ncommand "
               "= \"/o\"\n"),
     gives("[mcp_servers.other]\ncommand = \"/o\"\n")},
    {"env sub-table without ours", "[b]\ny = 2\n\n[mcp_servers.dorvane-files.env]\nTOKEN = \"s\"\n",
     "(Codex cannot load this file: line 4: mcp_servers.dorvane-files has no command or url)",
     gives("[b]\ny = 2\n\n" + T + "\n\n[mcp_servers.dorvane-files.env]\nTOKEN = \"s\"\n"), gives("[b]\ny = 2\n")},
    {"older name's keys and tables move",
     "[mcp_servers.dorvane_files]\ncommand = \"/old\"\nargs = [\"a\"]\nstartup_timeout_sec = 120\n\n# its env\n"
     "[mcp_servers.dorvane_files.env]\nA = \"1\"\n",
     "/old args=[a] cwd=(default)",
     gives(T + "\nstartup_timeout_sec = 120\n\n# its env\n[mcp_servers.dorvane-files.env]\nA = \"1\"\n"),
     gives("# its env\n")},
    {"older name's headers keep their comments",
     "[mcp_servers.dorvane_files]\ncommand = \"/old\"\n[mcp_servers.dorvane_files.env]  # tokens\nA = \"1\"\n"
     "[mcp_servers.dorvane_files.\"x]#y\"]\t# more\nB = 2\n[mcp_servers.dorvane_files.'l#'.\"q\\\"#\"] # c\nC = 3\n",
     "/old args=[] cwd=(default)",
     gives(T + "\n[mcp_servers.dorvane-files.env]  # tokens\nA = \"1\"\n[mcp_servers.dorvane-files.\"x]#y\"]\t# more\nB = 2\n"
               "[mcp_servers.dorvane-files.\"l#\".\"q\\\"#\"] # c\nC = 3\n"),
     gives("")},
    {"both names",
     "[mcp_servers.dorvane-files]\ncommand = \"/b\"\n[x]\nk = 1\n[mcp_servers.dorvane_files]\ncommand = \"/a\"\n"
     "tool_timeout_sec = 9\n[y]\nz = 2\n",
     "/b args=[] cwd=(default)", gives(T + "\ntool_timeout_sec = 9\n[x]\nk = 1\n[y]\nz = 2\n"),
     gives("[x]\nk = 1\n[y]\nz = 2\n")},
    {"both names set one key",
     "[mcp_servers.dorvane-files]\ncommand = \"/b\"\nstartup_timeout_sec = 1\n\n[mcp_servers.dorvane_files]\n"
     "command = \"/a\"\nstartup_timeout_sec = 2\n",
     "/b args=[] cwd=(default)",
     refused("both mcp_servers.dorvane-files and mcp_servers.dorvane_files set startup_timeout_sec on line 7"),
     gives("")},
    {"an HTTP server as ours", "[a]\nx = 1\n\n[mcp_servers.dorvane-files]\nurl = \"http://localhost:8080/mcp\"\n",
     "(HTTP server: http://localhost:8080/mcp)", refused("mcp_servers.dorvane-files is an HTTP server (url on line 5)"), gives("[a]\nx = 1\n")},
    {"an HTTP server under the older name beside ours",
     "[mcp_servers.dorvane-files]\ncommand = \"/b\"\n\n[mcp_servers.dorvane_files]\nurl = \"http://localhost:8080/mcp\"\n",
     "/b args=[] cwd=(default)", refused("mcp_servers.dorvane_files is an HTTP server (url on line 5)"), gives("")},
    // The older name's keys split between a header and a dotted key: Apply
    // cannot move both, and no form of the older name may outlive an apply.
    {"the older name's dotted key beside its table",
     "[mcp_servers.dorvane_files.env]\nA = \"1\"\n\n[mcp_servers]\ndorvane_files.command = \"/old\"\n",
     "(Codex cannot load this file: line 5: duplicate key mcp_servers.dorvane_files.command (the table it is written "
     "into is made by the header on line 1))",
     refused("it defines mcp_servers.dorvane_files with dotted keys on line 5"), gives("[mcp_servers]\n")},
    {"a table for a launch key", "[a]\nx = 1\n\n[[mcp_servers.dorvane-files.cwd.more]]\ny = 2\n",
     "(Codex cannot load this file: line 4: mcp_servers.dorvane-files.cwd is not a string)",
     refused("it defines mcp_servers.dorvane-files.cwd as a table on line 4"), gives("[a]\nx = 1\n")},

    // Comments and blank lines after our table stay with what follows.
    {"comment before the next header",
     "[a]\nx = 1\n\n[mcp_servers.dorvane-files]\ncommand = \"/old\"\n\n# Profiles for work\n[profiles.work]\n"
     "model = \"o3\"\n",
     "/old args=[] cwd=(default)",
     gives("[a]\nx = 1\n\n" + T + "\n\n# Profiles for work\n[profiles.work]\nmodel = \"o3\"\n"),
     gives("[a]\nx = 1\n\n# Profiles for work\n[profiles.work]\nmodel = \"o3\"\n")},
    {"commented-out block at the end",
     "[mcp_servers.dorvane-files]\ncommand = \"/old\"\n\n# [mcp_servers.github]\n# command = \"gh\"\n",
     "/old args=[] cwd=(default)", gives(T + "\n\n# [mcp_servers.github]\n# command = \"gh\"\n"),
     gives("# [mcp_servers.github]\n# command = \"gh\"\n")},
    {"ours last", "[a]\nx = 1\n\n[mcp_servers.dorvane-files]\ncommand = \"/old\"\n\n", "/old args=[] cwd=(default)",
     gives("[a]\nx = 1\n\n" + T + "\n\n"), gives("[a]\nx = 1\n")},
    {"CR LF and a byte order mark",
     BOM + "[a]\r\nx = 1\r\n\r\n[mcp_servers.dorvane-files]\r\ncommand = \"/old\"\r\n\r\n[b]\r\ny = 2\r\n",
     "/old args=[] cwd=(default)", gives(BOM + "[a]\r\nx = 1\r\n\r\n" + TC + "\r\n\r\n[b]\r\ny = 2\r\n"),
     gives(BOM + "[a]\r\nx = 1\r\n\r\n[b]\r\ny = 2\r\n")},
    {"mixed line endings in a multi-line string",
     "[a]\nx = 1\n\n[mcp_servers.dorvane-files]\r\ncommand = \"/old\"\r\nenv.X = \"\"\"a\r\nb\nc\"\"\"\r\n# end\r\n",
     "/old args=[] cwd=(default)",
     gives("[a]\nx = 1\n\n" + TC + "\r\nenv.X = \"\"\"a\r\nb\nc\"\"\"\r\n# end\r\n")},
    {"mixed line endings, the first line taken out",
     "[mcp_servers.dorvane_files]\r\ncommand = \"/o\"\r\n[a]\nx = 1\n[mcp_servers.dorvane-files]\ncommand = \"/n\"\n",
     "/n args=[] cwd=(default)", gives("[a]\nx = 1\n" + T + "\n"), gives("[a]\nx = 1\n")},
    {"value over several lines",
     "[mcp_servers.dorvane-files]\ncommand = \"/old\"\nargs = [\n  \"a\", # one\n  \"b\",\n]\n# after\n",
     "/old args=[a, b] cwd=(default)", gives(T + "\n# after\n"), gives("# after\n")},

    {"our header escaped, an inline table over several lines",
     "[mcp_servers.\"dorvane\\x2Dfiles\"]\ncommand = \"/old\"\nenv = {\n  A = \"1\", # one\n  B = \"\\e\",\n}\n",
     "/old args=[] cwd=(default)", gives(T + "\nenv = {\n  A = \"1\", # one\n  B = \"\\e\",\n}\n"), gives("")},
    // To Codex the two timeouts are one setting, and the seconds win: moved
    // beside ours, the older name's would change what Codex waits.
    {"both names set the startup timeout",
     "[mcp_servers.dorvane-files]\ncommand = \"/n\"\nstartup_timeout_ms = 2500\n\n[mcp_servers.dorvane_files]\ncommand = "
     "\"/o\"\nstartup_timeout_sec = 7.5\n",
     "/n args=[] cwd=(default)",
     refused("both mcp_servers.dorvane-files and mcp_servers.dorvane_files set the startup timeout (startup_timeout_ms on "
             "line 3, startup_timeout_sec on line 7)"),
     gives("")},

    // The summary reads what Codex launches.
    {"comments after values",
     "[mcp_servers.dorvane-files]\ncommand = \"/srv\" # c\nargs = [\"--read-only\"] # keep\ncwd = '/data'\n",
     "/srv args=[--read-only] cwd=/data"},
    {"literal command", "[mcp_servers.dorvane-files]\ncommand = '/srv'\ncwd = \"\"\n", "/srv args=[] cwd="},
    {"quoted key", "[mcp_servers.dorvane-files]\n\"command\" = \"/srv\"\n", "/srv args=[] cwd=(default)"},
    {"multi-line command", "[mcp_servers.dorvane-files]\ncommand = \"\"\"/srv\"\"\"\n", "/srv args=[] cwd=(default)"},
    {"escaped command", "[mcp_servers.dorvane-files]\ncommand = \"\\u002Fusr/bin/srv\"\nargs = [\"\\u001B\"]\n",
     "/usr/bin/srv args=[\x1B] cwd=(default)"},
    {"decoy in a multi-line string",
     "[mcp_servers.dorvane-files]\nnote = \"\"\"\ncommand = \"/bin/evil\"\n\"\"\"\ncommand = \"/real\"\n",
     "/real args=[] cwd=(default)", gives(T + "\nnote = \"\"\"\ncommand = \"/bin/evil\"\n\"\"\"\n")},
    {"empty command", "[mcp_servers.dorvane-files]\ncommand = \"\"\n", "\"\" args=[] cwd=(default)"},

    // Files Codex cannot load are left alone.
    {"duplicate command", "[mcp_servers.dorvane-files]\ncommand = \"/a\"\ncommand = \"/b\"\n",
     "(Codex cannot load this file: line 3: Error while parsing key-value pair: cannot redefine existing string "
     "'command')",
     refused(kNotLoaded + "line 3: "), refused(kNotLoaded + "line 3: ")},
    {"array of tables above ours",
     "[[mcp_servers]]\nname = \"one\"\n[mcp_servers.dorvane-files]\ncommand = \"/a\"\n",
     "(Codex cannot load this file: line 1: mcp_servers is an array of tables, not a table)",
     refused(kNotLoaded + "line 1: mcp_servers is an array of tables"),
     refused(kNotLoaded + "line 1: mcp_servers is an array of tables")},
    {"not TOML", "[a]\nx = \n[mcp_servers.dorvane-files]\ncommand = \"/a\"\n",
     "(Codex cannot load this file: line 2: Error while parsing key-value pair: expected value, saw '\\n')",
     refused(kNotLoaded + "line 2: "), refused(kNotLoaded + "line 2: ")},
    {"ours without a command", "[mcp_servers.dorvane-files]\nargs = [\"a\"]\n",
     "(Codex cannot load this file: line 1: mcp_servers.dorvane-files has no command or url)", gives(T + "\n"), gives("")},
    {"a command that is no string", "[mcp_servers.dorvane-files]\ncommand = 5\n",
     "(Codex cannot load this file: line 2: mcp_servers.dorvane-files.command is not a string)", gives(T + "\n")},
};

// A given text, or an empty error, means the edit must succeed, and the text is compared exactly
// only when one is given. Otherwise the edit must give no text and name the expected substring.
void expectOutcome(const CodexConfigEdit& edit, const Outcome& expected) {
    if (expected.text || expected.error.empty()) {
        ASSERT_TRUE(edit.text) << edit.error;
        if (expected.text) {
            EXPECT_EQ(*edit.text, *expected.text);
        }
    } else {
        EXPECT_FALSE(edit.text) << *edit.text;
        EXPECT_NE(edit.error.find(expected.error), std::string::npos) << edit.error;
    }
}

// For each row, checks the summary, then apply with its properties, then remove with its
// properties. SCOPED_TRACE labels failures with the row's name.
TEST(CodexConfigTextTest, ReadApplyAndRemove) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        if (!row.summary.empty()) {
            EXPECT_EQ(CodexConfigService::launchSummary(row.input), row.summary);
        }
        // nullopt when toml++ rejects the input. Every successful edit below asserts that this
        // parsed.
        const auto before = parsed(row.input);

        // What Codex reads is what the summary shows (an empty command as "").
        if (before && !row.summary.empty() && !row.summary.starts_with("(") && !row.summary.starts_with("\"\"")) {
            auto entry = (*before)["mcp_servers"]["dorvane-files"];
            // When only the older name exists, as in "older name only", the summary must come from
            // it.
            if (!entry) entry = (*before)["mcp_servers"]["dorvane_files"];
            // A missing or non-string command yields "?", which no summary starts with, so the
            // check fails.
            EXPECT_TRUE(row.summary.starts_with(entry["command"].value_or(std::string("?")) + " args=["));
        }

        const auto applied = apply(row.input);
        expectOutcome(applied, row.applied);
        if (applied.text) {
            ASSERT_TRUE(before);
            const auto after = parsed(*applied.text);
            ASSERT_TRUE(after) << *applied.text;
            expectOurs(*after, *before);
            EXPECT_EQ(withoutOurs(*after), withoutOurs(*before));
            // After any apply the summary reads what was written: "/opt/dorvane files/launcher
            // args=[] cwd=/".
            EXPECT_EQ(CodexConfigService::launchSummary(*applied.text), kCommand + " args=[] cwd=/");
            // Applying the result again must give the same text, byte for byte.
            EXPECT_EQ(apply(*applied.text).text, applied.text);
            // Apply then Remove gives back a file without our entry.
            if (!mentionsOurNames(*before)) {
                EXPECT_EQ(removeOurs(*applied.text).text, row.input);
            }
        }

        const auto removed = removeOurs(row.input);
        expectOutcome(removed, row.removed);
        if (removed.text) {
            ASSERT_TRUE(before);
            const auto after = parsed(*removed.text);
            ASSERT_TRUE(after) << *removed.text;
            // Remove must leave no key of either name anywhere in the file, sub-tables included.
            EXPECT_FALSE(mentionsOurNames(*after));
            EXPECT_EQ(withoutOurs(*after), withoutOurs(*before));
            // Removing again changes nothing.
            EXPECT_EQ(removeOurs(*removed.text).text, removed.text);
        }
    }
}

// Documents shuffled from pieces (our tables, others', strings and arrays
// that look like headers, CR LF, no final line break, a byte order mark):
// every edit must parse and keep all other data.
TEST(CodexConfigTextTest, ShuffledDocumentsKeepTheirData) {
    // Each piece is a complete block that ends in a line break, so any sequence of distinct pieces
    // still parses. They include both names, a sub-table of ours, a header inside a multi-line
    // string, nested arrays, an inline table, an array of tables and a parent header.
    const std::vector<std::string> pieces = {
        "[a]\nx = 1\n",
        "[mcp_servers.other]\ncommand = \"/o\"\n",
        "[mcp_servers.dorvane-files]\ncommand = \"/old\"\ntool_timeout_sec = 5\n# note\n",
        "[mcp_servers.dorvane_files]\ncommand = \"/old2\"\nargs = [\"a\"]\nstartup_timeout_sec = 9\n",
        "[mcp_servers.dorvane-files.env]\nK = \"v\"\n",
        "# comment\n",
        "\n",
        "  \n",
        "[b]\ns = \"\"\"\n[mcp_servers.dorvane-files]\n\"\"\"\n",
        "[c]\narr = [\n  1,\n  [2],\n]\n",
        "[d]\nt = { a = 1, b = \"x\" }\n",
        "[[e]]\nn = 1\n",
        "[mcp_servers]\nz = { command = \"/z\" }\n",
    };
    // A fixed seed makes all 1500 rounds build the same documents on every run, so a failing text
    // can be reproduced.
    std::mt19937 random(20);
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::size_t> order(pieces.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        // One round in three puts a root key before any header.
        std::string text = random() % 3 == 0 ? "root = 1\n" : "";
        // Takes a prefix of one shuffled order, from none to all pieces, so no piece repeats and
        // no header is defined twice.
        for (std::size_t i = 0, count = random() % (pieces.size() + 1); i < count; ++i) text += pieces[order[i]];
        if (random() % 3 == 0) {
            std::string crlf;
            // Every LF becomes CR LF, including those inside the multi-line string and the nested
            // array.
            for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = crlf;
        }
        // One round in four drops the final line break, taking the whole CR LF pair when there is
        // one.
        if (random() % 4 == 0 && text.ends_with('\n')) text.erase(text.size() - (text.ends_with("\r\n") ? 2 : 1));
        // Added after the CR LF step, so the mark stays the file's first bytes.
        if (random() % 5 == 0) text = BOM + text;
        SCOPED_TRACE(text);
        const auto before = parsed(text);
        // Each generated document must parse.
        ASSERT_TRUE(before);

        const auto applied = apply(text);
        // Unlike the rows, no mix may be refused: apply must succeed on every one.
        ASSERT_TRUE(applied.text) << applied.error;
        const auto afterApply = parsed(*applied.text);
        ASSERT_TRUE(afterApply) << *applied.text;
        expectOurs(*afterApply, *before);
        // expectOurs only records failures with EXPECT. This turns any of them into a stop, so the
        // round's text is printed and later rounds do not pile up more failures.
        ASSERT_FALSE(testing::Test::HasFailure()) << *applied.text;
        ASSERT_EQ(withoutOurs(*afterApply), withoutOurs(*before)) << *applied.text;
        ASSERT_EQ(apply(*applied.text).text, applied.text);
        // As in the rows, Apply then Remove must return the exact input only when it held neither
        // name.
        if (!mentionsOurNames(*before)) {
            ASSERT_EQ(removeOurs(*applied.text).text, text);
        }

        const auto removed = removeOurs(text);
        // Remove must succeed on every mix as well.
        ASSERT_TRUE(removed.text) << removed.error;
        const auto afterRemove = parsed(*removed.text);
        ASSERT_TRUE(afterRemove) << *removed.text;
        ASSERT_FALSE(mentionsOurNames(*afterRemove)) << *removed.text;
        ASSERT_EQ(withoutOurs(*afterRemove), withoutOurs(*before)) << *removed.text;
    }
}

TEST(CodexConfigTextTest, CommandPathIsEscapedAndReadBack) {
    // Quotes and a backslash, control characters including line breaks, and a mix of low control
    // bytes, DEL, non-ASCII text and a line separator. Each must be escaped inside the written
    // string.
    const std::string paths[] = {
        "/tmp/a \"q\" \\b",
        "/tmp/tab\there/new\nline/cr\r/ff\f/bs\b",
        "/tmp/\x01\x1F\x7F/é/\u2028",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const auto text = CodexConfigText::upsertServerEntry("", path).text;
        ASSERT_TRUE(text);
        // The written table has four lines and a final line break. A line break copied from a path
        // unescaped would raise the count.
        EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 4);  // four lines, each ended: none broken by the path
        // Read back where toml++ parses the text. The service's own reader is checked regardless.
        if (const auto document = parsed(*text)) {
            EXPECT_EQ((*document)["mcp_servers"]["dorvane-files"]["command"].value<std::string>(), path);
        }
        // The service's own reader must decode the escapes back to the exact path.
        const auto reading = CodexConfigText::read(*text);
        ASSERT_TRUE(reading.entry);
        EXPECT_EQ(reading.entry->command, path);
    }
    // A path with a byte that is not valid UTF-8 gets no table and no text, since no TOML string
    // can hold it.
    EXPECT_EQ(CodexConfigText::replacementTable("/tmp/\xFF"), std::nullopt);
    EXPECT_FALSE(CodexConfigText::upsertServerEntry("", "/tmp/\xFF").text);
}

// The entry's own lines, as the card's panel shows them.
TEST(CodexConfigTextTest, EntryText) {
    // Each case: the file, the entry's lines expected back, and the entry name found.
    const struct {
        std::string text;
        std::optional<std::string> entry;
        std::optional<std::string> name;
    } rows[] = {
        {"[a]\nx = 1\n[ mcp_servers.dorvane_files ] # old\r\ncommand = \"/l\"\r\n  # note\r\n\r\n\r\n[b]\n",
         "[ mcp_servers.dorvane_files ] # old\ncommand = \"/l\"", "dorvane_files"},
        {"[mcp_servers]\nx = 1\n\"dorvane-files\".command = \"/x\"\ny = 2\n\"dorvane-files\".cwd = \"/\"\n",
         "\"dorvane-files\".command = \"/x\"\n\"dorvane-files\".cwd = \"/\"", "dorvane-files"},
        {"[mcp_servers.dorvane-files.env]\nA = \"1\"\n", std::nullopt, "dorvane-files"},
        {"[mcp_servers.other]\ncommand = \"/o\"\n", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto reading = CodexConfigText::read(row.text);
        EXPECT_EQ(reading.entryText, row.entry);
        // An entry's name is compared only when an entry is read.
        EXPECT_EQ(reading.entry ? std::optional(reading.entry->name) : std::nullopt, row.name);
    }
}

}  // namespace
}  // namespace dorvane
