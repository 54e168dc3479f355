// The line edits of the Codex file, each checked twice: against the exact
// text expected, and by an independent TOML parser (toml++) for validity and
// for the data outside the application's tables.
#include <gtest/gtest.h>

#include <toml++/toml.h>

#include <numeric>
#include <random>
#include <sstream>

#include "CodexConfigText.h"

namespace dorvane {
namespace {

const std::string kCommand = "/opt/dorvane files/launcher";
const std::string T =
    "[mcp_servers.dorvane-files]\ncommand = \"/opt/dorvane files/launcher\"\ncwd = \"/\"\nenabled = true";
const std::string TC =
    "[mcp_servers.dorvane-files]\r\ncommand = \"/opt/dorvane files/launcher\"\r\ncwd = \"/\"\r\nenabled = true";
const std::string BOM = "\xEF\xBB\xBF";

std::optional<toml::table> parsed(const std::string& text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        ADD_FAILURE() << "not TOML: " << error.description() << "\n" << text;
        return std::nullopt;
    }
}

// The data without the application's tables (and without an mcp_servers
// table that only held them).
toml::table withoutOurs(toml::table table) {
    if (auto* servers = table["mcp_servers"].as_table()) {
        servers->erase("dorvane-files");
        servers->erase("dorvane_files");
        if (servers->empty()) table.erase("mcp_servers");
    }
    return table;
}

bool mentionsOurNames(const toml::node& node) {
    if (const auto* table = node.as_table()) {
        for (const auto& [key, value] : *table)
            if (key.str() == "dorvane-files" || key.str() == "dorvane_files" || mentionsOurNames(value)) return true;
    } else if (const auto* array = node.as_array()) {
        for (const auto& value : *array)
            if (mentionsOurNames(value)) return true;
    }
    return false;
}

CodexConfigEdit apply(const std::string& text) {
    return CodexConfigText::upsertMCPServerTable(text, *CodexConfigText::replacementTable(kCommand),
                                                 CodexConfigText::tableNames());
}

CodexConfigEdit removeOurs(const std::string& text) {
    return CodexConfigText::removeMCPServerTables(text, CodexConfigText::tableNames());
}

struct EditCase {
    const char* name;
    std::string input;
    std::string applied;
    std::string removed;
    std::vector<std::string> kept = {};  // the user's entries below ours that apply keeps
};

// Our table after apply: the three keys written, and the given entries of
// the user's as they were.
void expectOurs(const toml::table& after, const toml::table& before, const std::vector<std::string>& kept) {
    const auto* ours = after["mcp_servers"]["dorvane-files"].as_table();
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->size(), 3u + kept.size());
    EXPECT_EQ((*ours)["command"].value<std::string>(), kCommand);
    EXPECT_EQ((*ours)["cwd"].value<std::string>(), "/");
    EXPECT_EQ((*ours)["enabled"].value<bool>(), true);
    for (const auto& key : kept) {
        std::ostringstream was, is;
        was << before["mcp_servers"]["dorvane-files"][key];
        is << (*ours)[key];
        EXPECT_FALSE(was.str().empty()) << key;
        EXPECT_EQ(is.str(), was.str()) << key;
    }
    EXPECT_FALSE(after["mcp_servers"]["dorvane_files"]);
}

const EditCase kCases[] = {
    {"empty", "", T + "\n", ""},
    {"blank lines", "\n\n", "\n\n" + T + "\n", "\n\n"},
    {"root key only", "model = \"o3\"\n", "model = \"o3\"\n\n" + T + "\n", "model = \"o3\"\n"},
    {"no final line break", "[a]\nx = 1", "[a]\nx = 1\n\n" + T + "\n", "[a]\nx = 1"},
    {"ours first", "[mcp_servers.dorvane-files]\ncommand = \"/old\"\nargs = [\"x\"]\n\n[other]\nx = 1\n",
     T + "\n\n[other]\nx = 1\n", "[other]\nx = 1\n"},
    {"ours in the middle",
     "# top\n[a]\nx = 1\n[mcp_servers.dorvane-files]\ncommand = \"/old\"\n# old note\n\n[b]\ny = 2\n",
     "# top\n[a]\nx = 1\n\n" + T + "\n\n[b]\ny = 2\n", "# top\n[a]\nx = 1\n\n[b]\ny = 2\n"},
    {"ours last", "[a]\nx = 1\n\n[mcp_servers.dorvane-files]\ncommand = \"/old\"\n\n", "[a]\nx = 1\n\n" + T + "\n",
     "[a]\nx = 1\n"},
    {"legacy only", "model = \"o3\"\n\n[mcp_servers.dorvane_files]\ncommand = \"/old\"\n", "model = \"o3\"\n\n" + T + "\n",
     "model = \"o3\"\n"},
    {"legacy first, ours after",
     "[mcp_servers.dorvane_files]\ncommand = \"/a\"\n\n[x]\nk = 1\n\n[mcp_servers.dorvane-files]\ncommand = \"/b\"\n",
     T + "\n\n[x]\nk = 1\n", "[x]\nk = 1\n"},
    {"ours first, legacy after",
     "[mcp_servers.dorvane-files]\ncommand = \"/b\"\n[x]\nk = 1\n[mcp_servers.dorvane_files]\ncommand = \"/a\"\n[y]\nz "
     "= 2\n",
     T + "\n\n[x]\nk = 1\n\n[y]\nz = 2\n", "[x]\nk = 1\n\n[y]\nz = 2\n"},
    {"other servers stay",
     "[mcp_servers.other]\ncommand = \"/o\"\n\n[mcp_servers.dorvane-files]\ncommand = \"/old\"\n\n[mcp_servers.third]\n"
     "command = \"/t\"\n",
     "[mcp_servers.other]\ncommand = \"/o\"\n\n" + T + "\n\n[mcp_servers.third]\ncommand = \"/t\"\n",
     "[mcp_servers.other]\ncommand = \"/o\"\n\n[mcp_servers.third]\ncommand = \"/t\"\n"},
    {"CR LF", "[a]\r\nx = 1\r\n\r\n[mcp_servers.dorvane-files]\r\ncommand = \"/old\"\r\n\r\n[b]\r\ny = 2\r\n",
     "[a]\r\nx = 1\r\n\r\n" + TC + "\r\n\r\n[b]\r\ny = 2\r\n", "[a]\r\nx = 1\r\n\r\n[b]\r\ny = 2\r\n"},
    {"CR LF appended", "[a]\r\nx = 1\r\n", "[a]\r\nx = 1\r\n\r\n" + TC + "\r\n", "[a]\r\nx = 1\r\n"},
    {"CR LF without a final line break", "[a]\r\nx = 1", "[a]\r\nx = 1\r\n\r\n" + TC + "\r\n", "[a]\r\nx = 1"},
    {"line separator in a string", "[a]\nname = \"one\u2028two\"\n", "[a]\nname = \"one\u2028two\"\n\n" + T + "\n",
     "[a]\nname = \"one\u2028two\"\n"},
    {"spaced header with a comment", "[ mcp_servers . \"dorvane-files\" ]  # mine\ncommand = \"/old\"\n\n[b]\ny = 2\n",
     T + "\n\n[b]\ny = 2\n", "[b]\ny = 2\n"},
    // The user's tables below ours stay on apply and go with ours on remove;
    // those below the older name go with it.
    {"env sub-table",
     "[mcp_servers.dorvane-files]\ncommand = \"/old\"\n[mcp_servers.dorvane-files.env]\nHTTPS_PROXY = "
     "\"http://proxy:3128\"\n\n[mcp_servers.other]\ncommand = \"/o\"\n",
     T + "\n\n[mcp_servers.dorvane-files.env]\nHTTPS_PROXY = \"http://proxy:3128\"\n\n[mcp_servers.other]\ncommand "
         "= \"/o\"\n",
     "[mcp_servers.other]\ncommand = \"/o\"\n", {"env"}},
    {"env sub-table without ours", "[b]\ny = 2\n\n[mcp_servers.dorvane-files.env]\nTOKEN = \"s\"\n",
     "[b]\ny = 2\n\n" + T + "\n\n[mcp_servers.dorvane-files.env]\nTOKEN = \"s\"\n", "[b]\ny = 2\n", {"env"}},
    {"env sub-table after the older name",
     "[mcp_servers.dorvane_files]\ncommand = \"/old\"\n\n[x]\nk = 1\n\n[mcp_servers.dorvane-files.env]\nA = \"1\"\n",
     T + "\n\n[x]\nk = 1\n\n[mcp_servers.dorvane-files.env]\nA = \"1\"\n", "[x]\nk = 1\n", {"env"}},
    {"leftover env sub-table of the older name", "[b]\ny = 2\n\n[mcp_servers.dorvane_files.env]\nTOKEN = \"s\"\n",
     "[b]\ny = 2\n\n" + T + "\n", "[b]\ny = 2\n"},
    {"array of tables below ours", "[b]\ny = 2\n\n[[mcp_servers.dorvane-files.tools]]\nname = \"x\"\n",
     "[b]\ny = 2\n\n" + T + "\n\n[[mcp_servers.dorvane-files.tools]]\nname = \"x\"\n", "[b]\ny = 2\n", {"tools"}},
    {"header in a multi-line string", "[a]\ntext = \"\"\"\n[mcp_servers.dorvane-files]\ncommand = \"/fake\"\n\"\"\"\n",
     "[a]\ntext = \"\"\"\n[mcp_servers.dorvane-files]\ncommand = \"/fake\"\n\"\"\"\n\n" + T + "\n",
     "[a]\ntext = \"\"\"\n[mcp_servers.dorvane-files]\ncommand = \"/fake\"\n\"\"\"\n"},
    {"header in a literal string", "[a]\ntext = '''\n[mcp_servers.dorvane_files]\n'''\n",
     "[a]\ntext = '''\n[mcp_servers.dorvane_files]\n'''\n\n" + T + "\n",
     "[a]\ntext = '''\n[mcp_servers.dorvane_files]\n'''\n"},
    {"arrays over several lines", "[a]\nm = [\n  [1, 2],\n  [3],\n]\n[mcp_servers.dorvane-files]\ncommand = \"/x\"\n",
     "[a]\nm = [\n  [1, 2],\n  [3],\n]\n\n" + T + "\n", "[a]\nm = [\n  [1, 2],\n  [3],\n]\n"},
    {"byte order mark", BOM + "[mcp_servers.dorvane-files]\ncommand = \"/old\"\n\n[b]\ny = 2\n",
     BOM + T + "\n\n[b]\ny = 2\n", BOM + "[b]\ny = 2\n"},
    {"our own inline value", "[mcp_servers.dorvane-files]\ncommand = \"/x\"\nenv = { A = \"1\" }\n", T + "\n", ""},
};

TEST(CodexConfigTextTest, ApplyAndRemove) {
    for (const EditCase& row : kCases) {
        SCOPED_TRACE(row.name);
        const auto before = parsed(row.input);
        ASSERT_TRUE(before);

        const auto applied = apply(row.input);
        ASSERT_TRUE(applied.text) << applied.error;
        EXPECT_EQ(*applied.text, row.applied);
        if (const auto after = parsed(*applied.text)) {
            expectOurs(*after, *before, row.kept);
            EXPECT_EQ(withoutOurs(*after), withoutOurs(*before));
        }
        // A second apply changes nothing.
        EXPECT_EQ(apply(*applied.text).text, applied.text);

        const auto removed = removeOurs(row.input);
        ASSERT_TRUE(removed.text) << removed.error;
        EXPECT_EQ(*removed.text, row.removed);
        if (const auto after = parsed(*removed.text)) {
            EXPECT_FALSE(mentionsOurNames(*after));
            EXPECT_EQ(withoutOurs(*after), withoutOurs(*before));
        }
        EXPECT_EQ(removeOurs(*applied.text).text, removeOurs(row.applied).text);
    }
}

// Documents shuffled from pieces (our tables, others', strings and arrays
// that look like headers, CR LF, no final line break, a byte order mark):
// every edit must parse and keep all other data.
TEST(CodexConfigTextTest, ShuffledDocumentsKeepTheirData) {
    const std::vector<std::string> pieces = {
        "[a]\nx = 1\n",
        "[mcp_servers.other]\ncommand = \"/o\"\n",
        "[mcp_servers.dorvane-files]\ncommand = \"/old\"\n",
        "[mcp_servers.dorvane_files]\ncommand = \"/old2\"\nargs = [\"a\"]\n",
        "[mcp_servers.dorvane-files.env]\nK = \"v\"\n",
        "# comment\n",
        "\n",
        "  \n",
        "[b]\ns = \"\"\"\n[mcp_servers.dorvane-files]\n\"\"\"\n",
        "[c]\narr = [\n  1,\n  [2],\n]\n",
        "[d]\nt = { a = 1, b = \"x\" }\n",
        "[[e]]\nn = 1\n",
        "[mcp_servers]\nz = 1\n",
    };
    std::mt19937 random(20);
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::size_t> order(pieces.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        std::string text = random() % 3 == 0 ? "root = 1\n" : "";
        for (std::size_t i = 0, count = random() % (pieces.size() + 1); i < count; ++i) text += pieces[order[i]];
        if (random() % 3 == 0) {
            std::string crlf;
            for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = crlf;
        }
        if (random() % 4 == 0 && text.ends_with('\n')) text.erase(text.size() - (text.ends_with("\r\n") ? 2 : 1));
        if (random() % 5 == 0) text = BOM + text;
        SCOPED_TRACE(text);
        const auto before = parsed(text);
        ASSERT_TRUE(before);

        const auto applied = apply(text);
        ASSERT_TRUE(applied.text) << applied.error;
        const auto afterApply = parsed(*applied.text);
        ASSERT_TRUE(afterApply) << *applied.text;
        // The pieces' own tables write only command and args; the rest below
        // ours is the user's and stays.
        std::vector<std::string> kept;
        if (const auto* was = (*before)["mcp_servers"]["dorvane-files"].as_table())
            for (const auto& [key, value] : *was)
                if (key.str() != "command" && key.str() != "args") kept.emplace_back(key.str());
        expectOurs(*afterApply, *before, kept);
        ASSERT_FALSE(testing::Test::HasFailure()) << *applied.text;
        ASSERT_EQ(withoutOurs(*afterApply), withoutOurs(*before)) << *applied.text;
        ASSERT_EQ(apply(*applied.text).text, applied.text);

        const auto removed = removeOurs(text);
        ASSERT_TRUE(removed.text) << removed.error;
        const auto afterRemove = parsed(*removed.text);
        ASSERT_TRUE(afterRemove) << *removed.text;
        ASSERT_FALSE(mentionsOurNames(*afterRemove)) << *removed.text;
        ASSERT_EQ(withoutOurs(*afterRemove), withoutOurs(*before)) << *removed.text;
    }
}

TEST(CodexConfigTextTest, DefinitionsOutsideTablesAreLeftAlone) {
    const struct {
        const char* name;
        std::string input;
        bool applyRefused;
        bool removeRefused;
        const char* where;
    } rows[] = {
        {"dotted key at the root", "mcp_servers.dorvane-files.command = \"/x\"\n", true, true, "line 1"},
        {"dotted key in the parent table", "[mcp_servers]\n\"dorvane-files\".env.A = \"1\"\n", true, true, "line 2"},
        {"inline table in the parent table", "[mcp_servers]\ndorvane_files = { command = \"/x\" }\n", true, true,
         "line 2"},
        {"inside an inline parent", "a = 1\nmcp_servers = { other = 1, \"dorvane-files\" = { command = \"/x\" } }\n",
         true, true, "line 2"},
        {"inline parent without ours", "mcp_servers = { other = { command = \"/y\" } }\n", true, false, "line 1"},
        {"dotted parent without ours", "mcp_servers.other.command = \"/y\"\n", false, false, ""},
        // A table written after it would go into its last element.
        {"array of tables above ours", "[[mcp_servers]]\nname = \"one\"\n[[mcp_servers]]\nname = \"two\"\n", true,
         false, "mcp_servers an array of tables on line 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(parsed(row.input));
        const auto applied = apply(row.input);
        EXPECT_EQ(!applied.text, row.applyRefused);
        if (row.applyRefused) {
            EXPECT_NE(applied.error.find(row.where), std::string::npos) << applied.error;
        } else if (applied.text) {
            EXPECT_TRUE(parsed(*applied.text));
        }
        const auto removed = removeOurs(row.input);
        EXPECT_EQ(!removed.text, row.removeRefused);
        if (removed.text) {
            EXPECT_EQ(*removed.text, row.input);
        }
    }
}

// A table of the user's below ours that defines a key our table writes
// would clash with it: apply refuses, naming the line; remove takes it.
TEST(CodexConfigTextTest, UserTableForAWrittenKeyIsRefused) {
    for (const std::string key : {"command", "cwd", "enabled"}) {
        const std::string input = "[a]\nx = 1\n\n[[mcp_servers.dorvane-files." + key + ".more]]\ny = 2\n";
        SCOPED_TRACE(input);
        ASSERT_TRUE(parsed(input));
        const auto applied = apply(input);
        EXPECT_FALSE(applied.text);
        EXPECT_NE(applied.error.find("defines mcp_servers.dorvane-files." + key + " as a table on line 4"),
                  std::string::npos)
            << applied.error;
        EXPECT_EQ(removeOurs(input).text, "[a]\nx = 1\n");
    }
}

TEST(CodexConfigTextTest, CommandPathIsEscapedAndReadBack) {
    const std::string paths[] = {
        "/tmp/a \"q\" \\b",
        "/tmp/tab\there/new\nline/cr\r/ff\f/bs\b",
        "/tmp/\x01\x1F\x7F/é/\u2028",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const auto table = CodexConfigText::replacementTable(path);
        ASSERT_TRUE(table);
        const auto text = CodexConfigText::upsertMCPServerTable("", *table, CodexConfigText::tableNames()).text;
        ASSERT_TRUE(text);
        EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 4);  // four lines, each ended: none broken by the path
        if (const auto document = parsed(*text)) {
            EXPECT_EQ((*document)["mcp_servers"]["dorvane-files"]["command"].value<std::string>(), path);
        }
        const auto ours = CodexConfigText::tomlTable("mcp_servers.dorvane-files", *text);
        ASSERT_TRUE(ours);
        EXPECT_EQ(CodexConfigText::tomlQuotedStringValue("command", *ours), path);
    }
    EXPECT_EQ(CodexConfigText::replacementTable("/tmp/\xFF"), std::nullopt);
}

TEST(CodexConfigTextTest, TableText) {
    const std::string text =
        "[a]\nx = 1\n[ mcp_servers.dorvane_files ] # old\r\ncommand = \"/l\"\r\n  # note\r\n\r\n\r\n[b]\n";
    EXPECT_EQ(CodexConfigText::tomlTable("mcp_servers.dorvane_files", text),
              "[ mcp_servers.dorvane_files ] # old\ncommand = \"/l\"\n  # note");
    EXPECT_EQ(CodexConfigText::tomlTable("mcp_servers.dorvane-files", text), std::nullopt);
    EXPECT_TRUE(CodexConfigText::containsServerTable(text));
    EXPECT_FALSE(CodexConfigText::containsServerTable("[mcp_servers.dorvane-files.env]\nA = \"1\"\n"));
    EXPECT_FALSE(CodexConfigText::containsServerTable("[[mcp_servers.dorvane-files]]\n"));
    EXPECT_EQ(CodexConfigText::tomlTable("b", text), "[b]");
}

TEST(CodexConfigTextTest, Values) {
    const std::string table =
        "[t]\ncommands = \"/no\"\ncommand = \"/x\" # note\ncwd=\"/w\"\nargs = []\nmixed = [\"a\", 'b']\n"
        "spread = [\n  \"a\", # one\n  [\"b\"],\n]\nlist = [ \"a\\\"b\", \"c,d\" ,]\nnumber = 5\n";
    EXPECT_EQ(CodexConfigText::tomlRawValue("command", table), "\"/x\" # note");
    EXPECT_EQ(CodexConfigText::tomlQuotedStringValue("command", table), std::nullopt);
    EXPECT_EQ(CodexConfigText::tomlQuotedStringValue("commands", table), "/no");
    EXPECT_EQ(CodexConfigText::tomlQuotedStringValue("cwd", table), "/w");
    EXPECT_EQ(CodexConfigText::tomlQuotedStringValue("number", table), std::nullopt);
    EXPECT_EQ(CodexConfigText::tomlQuotedStringValue("absent", table), std::nullopt);
    EXPECT_EQ(CodexConfigText::tomlStringArrayValue("args", table), std::vector<std::string>{});
    EXPECT_EQ(CodexConfigText::tomlStringArrayValue("mixed", table), std::nullopt);
    EXPECT_EQ(CodexConfigText::tomlStringArrayValue("spread", table), std::nullopt);  // holds an array
    EXPECT_EQ(CodexConfigText::tomlStringArrayValue("list", table), (std::vector<std::string>{"a\"b", "c,d"}));
}

// The launch read from our table must be the one a TOML reader sees: keys
// are read only where a key can stand, never from the text of a multi-line
// string or array. What cannot be read exactly is none, never another value.
TEST(CodexConfigTextTest, LaunchIsReadWhereATomlReaderFindsIt) {
    using Args = std::optional<std::vector<std::string>>;
    const struct {
        const char* name;
        std::string body;
        std::optional<std::string> command;
        Args args;
    } rows[] = {
        {"decoy in a multi-line string",
         "note = \"\"\"\ncommand = \"/bin/evil\"\nargs = [\"evil\"]\n\"\"\"\ncommand = \"/real\"\nargs = [\"a\"]\n", "/real",
         Args{{"a"}}},
        {"decoy in a literal string", "note = '''\ncommand = \"/bin/evil\"\n'''\ncommand = \"/real\"\n", "/real",
         std::nullopt},
        {"decoy only", "note = \"\"\"\n  command = \"/bin/evil\"\n\"\"\"\n", std::nullopt, std::nullopt},
        {"arguments over several lines", "command = \"/r\"\nargs = [\n  \"--one\", # first\n  \"two words\",\n]\n", "/r",
         Args{{"--one", "two words"}}},
        {"multi-line strings on one line", "command = \"\"\"/bin/x\"\"\"\nargs = [\"\"\"a\"\"\"]\n", std::nullopt,
         std::nullopt},
        {"comment holding quotes", "command = \"/real\" # \"x\"\n", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = "[mcp_servers.dorvane-files]\n" + row.body;
        const auto document = parsed(text);
        ASSERT_TRUE(document);
        const auto ours = CodexConfigText::tomlTable("mcp_servers.dorvane-files", text);
        ASSERT_TRUE(ours);
        const auto command = CodexConfigText::tomlQuotedStringValue("command", *ours);
        const auto args = CodexConfigText::tomlStringArrayValue("args", *ours);
        EXPECT_EQ(command, row.command);
        EXPECT_EQ(args, row.args);
        const auto reader = (*document)["mcp_servers"]["dorvane-files"];
        if (command) {
            EXPECT_EQ(reader["command"].value<std::string>(), command);
        }
        if (args) {
            std::vector<std::string> seen;
            if (const auto* array = reader["args"].as_array())
                for (const auto& value : *array) seen.push_back(value.value<std::string>().value_or("?"));
            EXPECT_EQ(seen, *args);
        }
    }
}

TEST(CodexConfigTextTest, Unescape) {
    const struct {
        std::string escaped;
        std::string text;
    } rows[] = {
        {R"(a\"b\\c)", "a\"b\\c"}, {R"(\n\r\t\b\f)", "\n\r\t\b\f"}, {R"(\u00e9\U0001F600)", "é\U0001F600"},
        {R"(\u12)", "u12"},        {R"(\uD800)", "uD800"},          {R"(\q)", "q"},
        {"end\\", "end\\"},
    };
    for (const auto& row : rows) EXPECT_EQ(CodexConfigText::tomlUnescape(row.escaped), row.text) << row.escaped;
}

}  // namespace
}  // namespace dorvane
