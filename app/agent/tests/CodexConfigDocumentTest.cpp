// What Codex loads and refuses, judged by the document: the bounds checked
// before the parser, TOML 1.0 as Codex reads it, every server entry's
// transport and key types, and a table defined twice. A refusal names its
// line, and Apply and Remove leave such a file alone.
#include <gtest/gtest.h>

#include <string>

#include "CodexConfigDocument.h"
#include "CodexConfigText.h"

namespace dorvane {
namespace {

std::string repeated(const std::string& part, std::size_t count, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += separator;
        text += part;
    }
    return text;
}

// The pieces one after another (appended, never inserted in front).
std::string cat(std::initializer_list<std::string> pieces) {
    std::string text;
    for (const auto& piece : pieces) text += piece;
    return text;
}

// A file Codex refuses: the document says why, with the line, and neither
// edit returns a text.
void expectRefused(const std::string& text, const std::string& problem) {
    const CodexConfigDocument document = CodexConfigDocument::read(text);
    ASSERT_TRUE(document.problem());
    EXPECT_EQ(document.problem()->substr(0, problem.size()), problem);
    const std::string line = problem.substr(0, problem.find(':') + 1);
    const CodexConfigEdit applied = CodexConfigText::upsertServerEntry(text, "/opt/srv");
    EXPECT_FALSE(applied.text);
    EXPECT_NE(applied.error.find(line), std::string::npos) << applied.error;
    const CodexConfigEdit removed = CodexConfigText::removeServerEntries(text);
    EXPECT_FALSE(removed.text);
    EXPECT_NE(removed.error.find(line), std::string::npos) << removed.error;
}

TEST(CodexConfigDocumentTest, TheParserIsNeverHandedWhatCodexRefusesForItsSize) {
    // A dotted key of a quarter million parts overflowed the parser's stack;
    // a header of twenty thousand parts grew without end.
    expectRefused(cat({"[t]\n", repeated("a", 250000, "."), " = 1\n"}), "line 2: a dotted key of 100 or more parts");
    expectRefused(cat({"[", repeated("a", 20000, "."), "]\nx = 1\n"}), "line 1: a dotted key of 100 or more parts");
    expectRefused(cat({"x = ", repeated("[", 81, ""), repeated("]", 81, ""), "\n"}),
                  "line 1: arrays or inline tables nested more than 80 deep");
    expectRefused(cat({"[t]\nx = \"\"\"\n.\n\"\"\"\ny = [\n", repeated("{ a = ", 81, ""), "1", repeated("}", 81, ""), "]\n"}),
                  "line 6: arrays or inline tables nested more than 80 deep");
    expectRefused(cat({"[", repeated("a", 99, "."), "]\n", repeated("b", 99, "."), " = { ", repeated("c", 60, "."), " = 1 }\n"}),
                  "line 2: tables and values nested more than 256 deep");

    // Up to Codex's limits the file loads.
    EXPECT_EQ(CodexConfigDocument::read(cat({"[", repeated("a", 99, "."), "]\n", repeated("b", 99, "."), " = 1\n"})).problem(),
              std::nullopt);
    EXPECT_EQ(CodexConfigDocument::read(cat({"x = ", repeated("[", 80, ""), repeated("]", 80, ""), "\n"})).problem(),
              std::nullopt);
    // Dots and brackets inside strings and comments are not counted.
    EXPECT_EQ(CodexConfigDocument::read(cat({"s = \"", repeated("[a", 200, "."), "\" # ", repeated("{", 200, ""), "\n'k",
                                             repeated("", 150, "."), "' = \'\'\'\n", repeated("[", 200, ""), "\'\'\'\n"}))
                  .problem(),
              std::nullopt);
}

TEST(CodexConfigDocumentTest, EveryEntryAndFormIsJudgedAsCodexJudgesIt) {
    const std::string ours = "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n";
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> problem;  // none: Codex loads it
    } rows[] = {
        // Every server entry needs a transport and the types Codex reads.
        {"no transport", ours + "[mcp_servers.other]\napproval_policy = \"never\"\n",
         "line 3: mcp_servers.other has no command or url"},
        {"command not a string", ours + "[mcp_servers.other]\ncommand = 5\n",
         "line 4: mcp_servers.other.command is not a string"},
        {"args not a list", ours + "[mcp_servers.other]\ncommand = \"/o\"\nargs = \"x\"\n",
         "line 5: mcp_servers.other.args is not a list of strings"},
        {"cwd not a string", "[mcp_servers.other]\ncommand = \"/o\"\ncwd = 3\n" + ours,
         "line 3: mcp_servers.other.cwd is not a string"},
        {"enabled not a boolean", ours + "[mcp_servers.other]\ncommand = \"/o\"\nenabled = \"yes\"\n",
         "line 5: mcp_servers.other.enabled is not true or false"},
        {"timeout not a number", ours + "[mcp_servers.other]\ncommand = \"/o\"\nstartup_timeout_sec = \"slow\"\n",
         "line 5: mcp_servers.other.startup_timeout_sec is not a number"},
        {"timeout in ms not whole", ours + "[mcp_servers.other]\ncommand = \"/o\"\nstartup_timeout_ms = 1.5\n",
         "line 5: mcp_servers.other.startup_timeout_ms is not a whole number"},
        {"env value not a string", ours + "[mcp_servers.other]\ncommand = \"/o\"\n[mcp_servers.other.env]\nA = \"1\"\nB = 2\n",
         "line 7: mcp_servers.other.env.B is not a string"},
        {"header value not a string", ours + "[mcp_servers.web]\nurl = \"http://h\"\nhttp_headers = { X = true }\n",
         "line 5: mcp_servers.web.http_headers.X is not a string"},
        {"tools not a list of strings", "[mcp_servers.other]\ncommand = \"/o\"\ndisabled_tools = [\"a\", 1]\n" + ours,
         "line 3: mcp_servers.other.disabled_tools is not a list of strings"},
        {"both transports", ours + "[mcp_servers.other]\ncommand = \"/o\"\nurl = \"http://h\"\n",
         "line 5: mcp_servers.other sets both command and url"},
        {"the earliest line wins", "[mcp_servers.b]\ncommand = 5\n[mcp_servers.a]\nx = 1\n",
         "line 2: mcp_servers.b.command is not a string"},
        {"a value", ours + "[mcp_servers]\nother = 1\n", "line 4: mcp_servers.other is not a table"},
        {"unknown keys are ignored", ours + "tool_timeout_sec = 1.5\nstartup_timeout_sec = 10\nx = { y = 1 }\n",
         std::nullopt},
        {"an HTTP server", ours + "[mcp_servers.web]\nurl = \"http://h\"\nbearer_token_env_var = \"T\"\n", std::nullopt},

        // TOML 1.0 as Codex reads it: the parser's 1.1 forms are refused.
        {"plus in a bare key", ours + "a+b = 1\n", "line 3: "},
        {"non-ASCII bare key", ours + "n\xC3\xA4me = 1\n", "line 3: "},
        {"hexadecimal float", "x = 0x1.8p3\n" + ours, "line 1: "},
        {"escape \\e", "s = \"\\e\"\n" + ours, "line 1: "},
        {"escape \\x", "s = \"\\x41\"\n" + ours, "line 1: "},
        {"time without seconds", "t = 12:30\n" + ours, "line 1: "},
        {"trailing comma in an inline table", "x = { a = 1, }\n" + ours, "line 1: "},
        {"newline in an inline table", "x = { a = 1,\n b = 2 }\n" + ours, "line 1: "},
        {"non-ASCII letters in a quoted key and after a line-ending backslash",
         "\"Jos\xC3\xA9\" = 1\ns = \"\"\"a \\\n  \xC3\xA9\xD0\x96\"\"\"\n" + ours, std::nullopt},
        {"leap seconds", "t = 23:59:60\nd = 1990-12-31T23:59:60Z\nl = 1990-12-31 23:59:60.5\ns = \"23:59:60\"\n" + ours,
         std::nullopt},

        // A table given a header after a dotted key went through it.
        {"defined by a dotted key, then by a header", ours + "[a.b.c.d]\n[a.b]\nc.x.y = 1\n[a.b.c]\nz = 1\n",
         "line 6: the table a.b.c is already defined by the dotted key on line 5"},
        {"a sub-table of a dotted table", ours + "[fruit]\napple.color = \"red\"\n[fruit.apple.texture]\nx = 1\n",
         std::nullopt},
        {"a dotted key through a header's table", ours + "[a.b.c.d]\n[a]\nb.c.e = 2\n[a.b.x]\n", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.problem) {
            expectRefused(row.text, *row.problem);
        } else {
            const CodexConfigDocument document = CodexConfigDocument::read(row.text);
            EXPECT_EQ(document.problem(), std::nullopt);
            EXPECT_TRUE(CodexConfigText::upsertServerEntry(row.text, "/opt/srv").text);
        }
    }
}

// The line the card shows for the companion's entry, as Codex loads it.
TEST(CodexConfigDocumentTest, SummarySaysWhatCodexStarts) {
    const struct {
        std::string text;
        std::string summary;
    } rows[] = {
        {"[mcp_servers.dorvane-files]\nurl = \"http://127.0.0.1:8000/mcp\"\n", "(HTTP server: http://127.0.0.1:8000/mcp)"},
        {"[mcp_servers.dorvane_files]\nurl = \"http://h/mcp\"\nenabled = false\n", "(HTTP server: http://h/mcp) (disabled)"},
        {"[mcp_servers.dorvane-files]\ncommand = \"/n\"\nenabled = false\n[mcp_servers.dorvane_files]\ncommand = \"/o\"\n",
         "/o args=[] cwd=(default)"},
        {"[mcp_servers.dorvane-files]\ncommand = \"/n\"\nenabled = false\n", "/n args=[] cwd=(default) (disabled)"},
        {"t = 23:59:60\n[mcp_servers.dorvane-files]\ncommand = \"/s\"\n", "/s args=[] cwd=(default)"},
        {"[mcp_servers.dorvane-files]\ncommand = \"\"\n", "\"\" args=[] cwd=(default)"},
        {"[mcp_servers.dorvane-files]\ncommand = \"/s\"\n[mcp_servers.other]\napproval_policy = \"never\"\n",
         "(Codex cannot load this file: line 3: mcp_servers.other has no command or url)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const CodexConfigReading reading = CodexConfigText::read(row.text);
        EXPECT_EQ(CodexConfigDocument::launchSummary(reading.problem, reading.entry), row.summary);
    }
}

}  // namespace
}  // namespace dorvane
