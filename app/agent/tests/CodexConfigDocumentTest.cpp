// What Codex loads and refuses, judged by the document: the bounds checked
// before the parser, TOML 1.1 as Codex reads it, every server entry's
// transport and keys, and a duplicate key. A refusal names its line, and
// Apply and Remove leave such a file alone; a file Codex loads is summed up,
// applied and removed. Each verdict is Codex 0.172's own on the same file.
#include <gtest/gtest.h>

#include <string>

#include "CodexConfigDocument.h"
#include "CodexConfigService.h"
#include "CodexConfigText.h"

namespace dorvane {
namespace {

// Joins `count` copies with the separator between them: ("a", 3, ".") gives "a.a.a", and a count
// of 0 gives "". With an empty part, ("", 150, ".") gives 149 dots.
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
    // Only the start of the problem is compared, so a row may give just its head. The "line N:"
    // part, cut at the first colon, must then appear in both edits' errors: each edit refuses and
    // names the same line.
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

// A file Codex loads: no problem, and the summary, Apply and Remove work.
void expectLoaded(const std::string& text) {
    // Every text checked here holds the companion entry as the command "/s". Its summary is
    // therefore a command line; one starting with "(" would mean a refusal or an HTTP entry.
    EXPECT_EQ(CodexConfigDocument::read(text).problem(), std::nullopt);
    EXPECT_FALSE(CodexConfigService::launchSummary(text).starts_with("(")) << CodexConfigService::launchSummary(text);
    const CodexConfigEdit applied = CodexConfigText::upsertServerEntry(text, "/opt/srv");
    EXPECT_TRUE(applied.text) << applied.error;
    const CodexConfigEdit removed = CodexConfigText::removeServerEntries(text);
    EXPECT_TRUE(removed.text) << removed.error;
}

// An inline table nested `depth` deep, each level under a key of `parts` parts.
std::string nestedInlineTables(std::size_t depth, std::size_t parts) {
    // Each pass wraps the value once. Depth 2 with 2 parts gives "{ c.c = { c.c = 1 } }", and
    // depth 0 leaves "1".
    std::string value = "1";
    for (std::size_t i = 0; i < depth; ++i) value = cat({"{ ", repeated("c", parts, "."), " = ", value, " }"});
    return value;
}

TEST(CodexConfigDocumentTest, TheParserIsNeverHandedWhatCodexRefusesForItsSize) {
    // The two-line companion entry leads almost every text, so an added line's number starts at 3
    // and only the added lines decide the verdict.
    const std::string ours = "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n";
    // A dotted key of a quarter million parts overflowed the parser's stack;
    // a header of twenty thousand parts grew without end.
    expectRefused(cat({ours, "[t]\n", repeated("a", 250000, "."), " = 1\n"}), "line 4: a dotted key of more than 80 parts");
    // These sizes are refused by counting parts before any parsing, and the refusal names the line
    // where the count runs over.
    expectRefused(cat({ours, "[", repeated("a", 20000, "."), "]\nx = 1\n"}), "line 3: a table header of more than 80 parts");
    // 81 parts is the smallest count refused; 80 loads below.
    expectRefused(cat({ours, repeated("a", 81, "."), " = 1\n"}), "line 3: a dotted key of more than 80 parts");
    expectRefused(cat({ours, "[", repeated("a", 81, "."), "]\n"}), "line 3: a table header of more than 80 parts");
    expectRefused(cat({"x = ", repeated("[", 81, ""), repeated("]", 81, ""), "\n", ours}),
                  "line 1: arrays or inline tables nested more than 80 deep");
    expectRefused(cat({"[t]\nx = \"\"\"\n.\n\"\"\"\ny = [\n", repeated("{ a = ", 81, ""), "1", repeated("}", 81, ""), "]\n", ours}),
                  "line 6: arrays or inline tables nested more than 80 deep");

    // Up to Codex's limits the file loads, however deep they take it in all:
    // a header and keys of 80 parts, 80 inline tables inside each other.
    expectLoaded(cat({ours, "[", repeated("a", 80, "."), "]\n", repeated("b", 80, "."), " = ",
                      nestedInlineTables(80, 80), "\n"}));
    // Exactly 80 levels is allowed.
    expectLoaded(cat({"x = ", repeated("[", 80, ""), repeated("]", 80, ""), "\n", ours}));
    // Dots and brackets inside strings and comments are not counted.
    expectLoaded(cat({"s = \"", repeated("[a", 200, "."), "\" # ", repeated("{", 200, ""), "\n'k", repeated("", 150, "."),
                      "' = \'\'\'\n", repeated("[", 200, ""), "\'\'\'\n", ours}));
}

// Every row begins with its 1-based line number as the file reads, so a wrong line count fails as
// surely as a wrong verdict.
TEST(CodexConfigDocumentTest, EveryEntryAndFormIsJudgedAsCodexJudgesIt) {
    const std::string ours = "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n";
    const std::string other = "[mcp_servers.o]\ncommand = \"/o\"\n";
    const std::string web = "[mcp_servers.w]\nurl = \"http://h\"\n";
    const struct {
        const char* name;
        std::string text;
        // The expected problem is compared as a prefix, so some rows give only the start of a long
        // message.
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

        // Each key of a server entry as Codex takes it.
        {"negative timeout", ours + other + "startup_timeout_sec = -1\n", "line 5: mcp_servers.o.startup_timeout_sec is negative"},
        {"timeout not a number", ours + other + "startup_timeout_sec = nan\n", "line 5: mcp_servers.o.startup_timeout_sec is not a number"},
        {"infinite timeout", ours + other + "tool_timeout_sec = inf\n", "line 5: mcp_servers.o.tool_timeout_sec is too large for a duration"},
        {"timeout too large", ours + other + "startup_timeout_sec = 1.8446744073709552e19\n", "line 5: mcp_servers.o.startup_timeout_sec is too large"},
        {"the largest timeouts", ours + other + "startup_timeout_sec = 1.844e19\ntool_timeout_sec = -0.0\nstartup_timeout_ms = 0\n", std::nullopt},
        {"negative timeout in ms", ours + other + "startup_timeout_ms = -1\n", "line 5: mcp_servers.o.startup_timeout_ms is negative"},
        {"required not a boolean", ours + other + "required = \"yes\"\n", "line 5: mcp_servers.o.required is not true or false"},
        {"parallel calls not a boolean", ours + other + "supports_parallel_tool_calls = 1\n", "line 5: mcp_servers.o.supports_parallel_tool_calls is not true or false"},
        {"schema bytes 0", ours + other + "tool_input_schema_max_bytes = 0\n", "line 5: mcp_servers.o.tool_input_schema_max_bytes is not a whole number above 0"},
        {"schema bytes not whole", ours + other + "tool_input_schema_max_bytes = 1.0\n", "line 5: mcp_servers.o.tool_input_schema_max_bytes is not a whole number above 0"},
        {"scopes not a list", ours + other + "scopes = \"a\"\n", "line 5: mcp_servers.o.scopes is not a list of strings"},
        {"tools not a table", ours + other + "tools = \"x\"\n", "line 5: mcp_servers.o.tools is not a table"},
        {"oauth not a table", ours + web + "oauth = 1\n", "line 5: mcp_servers.w.oauth is not a table"},
        {"a callback port beyond 16 bits", ours + web + "oauth = { callback_port = 65536 }\n",
         "line 5: mcp_servers.w.oauth.callback_port is not a port number (0 to 65535)"},
        {"a callback port not whole", ours + web + "oauth.callback_port = 1.5\n", "line 5: mcp_servers.w.oauth.callback_port is not a port"},
        {"the callback ports", ours + web + "oauth = { callback_port = 65535 }\n[mcp_servers.v]\nurl = \"http://v\"\noauth = { callback_port = 0 }\n", std::nullopt},
        {"a tool not a table", ours + other + "tools = { t = 1 }\n", "line 5: mcp_servers.o.tools.t is not a table"},
        {"a tool's approval mode", ours + other + "tools.t.approval_mode = \"never\"\n",
         "line 5: mcp_servers.o.tools.t.approval_mode is not one of auto, prompt, writes, approve"},
        {"what a tool may hold", ours + other + "tools = { t = { approval_mode = \"prompt\", x = 1 }, u = {} }\n", std::nullopt},
        {"approval mode", ours + other + "default_tools_approval_mode = \"never\"\n", "line 5: mcp_servers.o.default_tools_approval_mode is not one of"},
        {"readiness", ours + other + "startup_readiness = \"x\"\n", "line 5: mcp_servers.o.startup_readiness is not connection or catalog"},
        {"auth", ours + web + "auth = \"x\"\n", "line 5: mcp_servers.w.auth is not one of oauth, chatgpt, ema_auth"},
        {"what each entry may hold",
         ours + other + "required = true\nsupports_parallel_tool_calls = false\ntool_input_schema_max_bytes = 1\nscopes = [\"a\"]\n"
             "tools = {}\ndefault_tools_approval_mode = \"writes\"\nstartup_readiness = \"catalog\"\n" + web +
             "oauth = { x = 1 }\nauth = \"ema_auth\"\nbearer_token_env_var = \"T\"\nhttp_headers = {}\noauth_resource = \"r\"\n",
         std::nullopt},
        {"a url's key on a command", ours + other + "bearer_token_env_var = \"T\"\n", "line 5: mcp_servers.o.bearer_token_env_var is not supported for a command"},
        {"headers on a command", ours + other + "http_headers = {}\n", "line 5: mcp_servers.o.http_headers is not supported for a command"},
        {"oauth resource on a command", ours + other + "oauth_resource = \"r\"\n", "line 5: mcp_servers.o.oauth_resource is not supported for a command"},
        {"a bearer token", ours + web + "bearer_token = \"x\"\n", "line 5: mcp_servers.w.bearer_token is not supported"},
        {"args on a url", ours + web + "args = []\n", "line 5: mcp_servers.w.args is not supported for a url"},
        {"env on a url", ours + web + "env = {}\n", "line 5: mcp_servers.w.env is not supported for a url"},
        {"cwd on a url", ours + web + "cwd = \"/\"\n", "line 5: mcp_servers.w.cwd is not supported for a url"},
        {"variable names", ours + other + "env_vars = [\"A\", { name = \"HOME\" }, { name = \"B\", source = \"remote\" }]\n", std::nullopt},
        {"an empty variable", ours + other + "env_vars = [{}]\n", "line 5: mcp_servers.o.env_vars is not a list of variable names"},
        {"a variable without a name", ours + other + "env_vars = [{ var = \"HOME\" }]\n", "line 5: mcp_servers.o.env_vars is not a list"},
        {"a variable from elsewhere", ours + other + "env_vars = [{ name = \"A\", source = \"x\" }]\n", "line 5: mcp_servers.o.env_vars is not a list"},

        // TOML 1.1 as Codex reads it, but for two forms of the parser's.
        {"plus in a bare key", ours + "a+b = 1\n", "line 3: a bare key may hold only ASCII letters, digits, '-' and '_'"},
        {"non-ASCII bare key", ours + "n\xC3\xA4me = 1\n", "line 3: a bare key may hold only"},
        {"non-ASCII in a header", ours + "[a.n\xC3\xA4me]\n", "line 3: a bare key may hold only"},
        {"hexadecimal float", "x = 0x1.8p3\n" + ours, "line 1: a hexadecimal float"},
        {"escapes \\e and \\x", "s = \"\\e\\x41\"\n\"k\\x41\" = 1\n" + ours, std::nullopt},
        {"times without seconds", "t = 07:30\nd = 1979-05-27T07:32Z\nl = 1979-05-27 07:32\nh = 0xBEEF\n" + ours, std::nullopt},
        {"inline tables over lines, with trailing commas and comments",
         "x = { a = 1, }\ny = {\n  a = 1, # one\n  b.c = 2,\n}\n" + ours, std::nullopt},
        {"non-ASCII letters in a quoted key and after a line-ending backslash",
         "\"Jos\xC3\xA9\" = 1\ns = \"\"\"a \\\n  \xC3\xA9\xD0\x96\"\"\"\n" + ours, std::nullopt},
        {"leap seconds", "t = 23:59:60\nd = 1990-12-31T23:59:60Z\nl = 1990-12-31 23:59:60.5\ns = \"23:59:60\"\n" + ours,
         std::nullopt},

        // A dotted key may go through a table a header made as a parent, not
        // end in one.
        {"a dotted key into a header's parent", ours + "[a.b.c]\n[a]\nb.d = 1\n", "line 5: duplicate key a.b.d"},
        {"a dotted key through a header's parents", ours + "[a.b.c.d]\n[a]\nb.c.e = 2\n[a.b.x]\n", "line 5: duplicate key"},
        {"a new dotted table under a header's parent, then its header", ours + "[a.b.c.d]\n[a.b]\nc.x.y = 1\n[a.b.c]\nz = 1\n",
         std::nullopt},
        {"a sub-table of a dotted table", ours + "[fruit]\napple.color = \"red\"\n[fruit.apple.texture]\nx = 1\n",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A row with a problem must be refused by the document and by both edits, citing that
        // line; one without must load and allow both edits.
        if (row.problem)
            expectRefused(row.text, *row.problem);
        else
            expectLoaded(row.text);
    }
}

// A refusal or an edit's refusal that names a key or table of the file shows
// the name shortened in its middle, whatever its length; the verdict and the
// line are those of the same file with short names.
TEST(CodexConfigDocumentTest, ALongNameIsShownShortened) {
    // The same minimal entries as above, so the verdicts and lines match the short-name rows.
    const std::string ours = "[mcp_servers.dorvane-files]\ncommand = \"/s\"\n";
    const std::string other = "[mcp_servers.o]\ncommand = \"/o\"\n";
    // 500 << 10 is 512000 bytes of 'n', far beyond any message size checked below.
    const std::string L(500 << 10, 'n');
    // The shortened name keeps 40 bytes from its head, then the ellipsis, then its tail, whatever
    // the name's length.
    const std::string shortL = std::string(40, 'n') + "\u2026";  // its head as shown, and the ellipsis
    // `begins` is checked as a prefix and `ends` as a suffix, so the middle cut is never compared
    // byte for byte.
    const struct {
        const char* name;
        std::string text;
        std::string begins;
        std::string ends;
    } rows[] = {
        {"a duplicate key under a long table", cat({"[", L, ".sub.inner]\nx = 1\n[", L, "]\nsub.y = 2\n", ours}),
         "line 4: duplicate key " + shortL,
         "n.sub.y (the table it is written into is made by the header on line 1)"},
        {"a long entry", cat({ours, "[mcp_servers.", L, "]\napproval_policy = 1\n"}), "line 3: mcp_servers." + shortL,
         "n has no command or url"},
        {"a long tool", cat({ours, other, "[mcp_servers.o.tools]\n", L, " = 1\n"}), "line 6: mcp_servers.o.tools." + shortL,
         "n is not a table"},
        {"a long variable", cat({ours, other, "[mcp_servers.o.env]\n", L, " = 1\n"}), "line 6: mcp_servers.o.env." + shortL,
         "n is not a string"},
    };
    // The message is long only through the name, so under 200 bytes shows it was cut. The edits
    // may add wording around it but stay under 300.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expectRefused(row.text, row.begins);
        const auto problem = CodexConfigDocument::read(row.text).problem();
        ASSERT_TRUE(problem);
        EXPECT_LT(problem->size(), 200u) << problem->substr(0, 400);
        EXPECT_TRUE(problem->ends_with(row.ends)) << problem->substr(0, 400);
        for (const CodexConfigEdit& edit :
             {CodexConfigText::upsertServerEntry(row.text, "/opt/srv"), CodexConfigText::removeServerEntries(row.text)})
            EXPECT_LT(edit.error.size(), 300u) << edit.error.substr(0, 500);
    }

    // A file Codex loads whose key Apply cannot move.
    const std::string both = cat({ours, L, " = 1\n[mcp_servers.dorvane_files]\ncommand = \"/o\"\n", L, " = 2\n"});
    EXPECT_EQ(CodexConfigDocument::read(both).problem(), std::nullopt);
    // Apply refuses because both spellings of the entry set the same key. The error shows the key
    // as 40 bytes, ellipsis, 40 bytes and names its later line, 6.
    const CodexConfigEdit applied = CodexConfigText::upsertServerEntry(both, "/opt/srv");
    EXPECT_FALSE(applied.text);
    EXPECT_EQ(applied.error, "The file cannot be edited safely: both mcp_servers.dorvane-files and "
                             "mcp_servers.dorvane_files set " + shortL + std::string(40, 'n') +
                             " on line 6; change that entry by hand.");
}

// The line the card shows for the companion's entry, as Codex loads it.
TEST(CodexConfigDocumentTest, SummarySaysWhatCodexStarts) {
    // The rows show the underscored spelling deciding the summary when both are present, a
    // disabled entry gaining " (disabled)", an empty command shown as "\"\"", and a refusal put in
    // parentheses.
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
        // The summary is built from the reading's problem and entry alone, not from the text
        // again.
        const CodexConfigReading reading = CodexConfigText::read(row.text);
        EXPECT_EQ(CodexConfigDocument::launchSummary(reading.problem, reading.entry), row.summary);
    }
}

}  // namespace
}  // namespace dorvane
