/*
 * Drives the JSON-RPC dispatcher one raw message at a time and checks its replies and log events.
 * A fresh Dispatcher is built for each message, with sinks that record what it sends, so each case
 * sees only its own output. Fake tools cover a result delivered in pieces, an argument error and
 * an unexpected exception. The real tool catalogue is checked for its listing and for how it
 * handles unusable arguments. A fourth constructor argument routes tool replies as raw text
 * pieces, which must read exactly as the reply's compact JSON.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Dispatcher.h"
#include "JsonText.h"
#include "MCPError.h"
#include "ToolCatalogue.h"

namespace dorvane::mcp {
namespace {

using nlohmann::json;

// Counts calls to the fake echo tool. It is global, so a test that reads it resets it first.
int echoCalls = 0;

// Three tools: echo returns its arguments with a count, bad_args throws MCPError and boom throws a
// plain runtime_error, so the dispatcher's two failure paths can be told apart.
std::vector<Tool> fakeTools() {
    auto definition = [](const char* name) {
        return json{{"name", name}, {"description", name}, {"inputSchema", {{"type", "object"}}}};
    };
    return {
        {definition("echo"),
         [](const json& arguments) {
             ++echoCalls;
             const json result{{"count", 3}, {"arguments", arguments}};
             // In two pieces, as a large result comes.
             const std::string text = result.dump();
             // The pieces joined together give the result's JSON, which the cases expect back as
             // structuredContent. The second string is the summary that becomes the text content,
             // here "count 3".
             return ToolOutput{{text.substr(0, 5), text.substr(5)}, "count " + result["count"].dump()};
         }},
        {definition("bad_args"), [](const json&) -> ToolOutput { throw MCPError("'x' must be given"); }},
        {definition("boom"), [](const json&) -> ToolOutput { throw std::runtime_error("disk on fire"); }},
    };
}

struct Exchange {
    std::vector<json> replies;
    std::vector<std::string> events;
};

// Builds a fresh dispatcher whose value sink and event sink append to out, handles one message and
// returns what the dispatcher sent.
Exchange dispatchOne(std::string_view message, std::span<const Tool> tools) {
    Exchange out;
    Dispatcher dispatcher([&out](const json& reply) { out.replies.push_back(reply); },
                          [&out](std::string_view event) { out.events.emplace_back(event); }, tools);
    dispatcher.handleRawMessage(message);
    return out;
}

json error(json id, int code, const char* message) {
    return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"error", {{"code", code}, {"message", message}}}};
}

json result(json id, json value) { return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"result", std::move(value)}}; }

json toolText(const char* text) { return json::array({{{"type", "text"}, {"text", text}}}); }

struct DispatchCase {
    const char* name;
    std::string message;
    std::vector<json> replies;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

// Gives balanced brackets nested depth levels deep, so nested(2) is "[[]]". It is used as an id to
// probe the parser's depth limit.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The initialize result is fixed: it names protocol version 2024-11-05 whatever version the client
// asks for.
const json kInitializeResult = {{"protocolVersion", "2024-11-05"},
                                {"serverInfo", {{"name", "dorvane-files-mcp"}, {"version", "0.1.0"}}},
                                {"capabilities", {{"tools", {{"listChanged", false}}}}}};

// Codes are -32700 for text that does not parse, a bare scalar or nesting past the limit (600
// levels fail, 500 pass); -32600 for a batch or a missing or non-string method; -32601 for an
// unknown method; -32602 for a bad tools/call name or an unknown tool; -32603 for a tool
// exception. An id key, even a null one, gets an answer, except for notifications/initialized.
// Without an id, a ping, an unknown method and an MCPError get no reply, but the other errors are
// answered with a null id.
const std::vector<DispatchCase> kCases = {
    {"EmptyMessage", "", {error(nullptr, -32700, "Invalid JSON")}},
    {"NotJson", "{oops", {error(nullptr, -32700, "Invalid JSON")}},
    {"BareScalar", "42", {error(nullptr, -32700, "Invalid JSON")}},
    {"TooDeep", "{\"id\":" + nested(600) + ",\"method\":\"ping\"}", {error(nullptr, -32700, "Invalid JSON")}},
    {"DeepButAllowed", "{\"id\":" + nested(500) + ",\"method\":\"ping\"}",
     {result(json::parse(nested(500)), json::object())}},
    {"Batch", "[{\"id\":1,\"method\":\"ping\"}]", {error(nullptr, -32600, "Request must be an object")}},
    {"Ping", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", {result(1, json::object())}},
    {"NullIdIsAnswered", R"({"id":null,"method":"ping"})", {result(nullptr, json::object())}},
    {"NotificationGetsNoResult", R"({"method":"ping"})", {}},
    {"MissingMethod", R"({"id":2})", {error(2, -32600, "Missing method")}},
    {"NumericMethod", R"({"id":"x","method":5})", {error("x", -32600, "Missing method")}},
    {"MissingMethodWithoutId", R"({"params":{}})", {error(nullptr, -32600, "Missing method")}},
    {"UnknownMethod", R"({"id":3,"method":"resources/list"})", {error(3, -32601, "Unknown method: resources/list")}},
    {"UnknownNotification", R"({"method":"notifications/cancelled"})", {}},
    {"Initialized", R"({"id":4,"method":"notifications/initialized"})", {}},
    {"InitializeIgnoresClientVersion",
     R"({"id":5,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})", {result(5, kInitializeResult)}},
    {"MethodIsCaseSensitive", R"({"id":6,"method":"Ping"})", {error(6, -32601, "Unknown method: Ping")}},
    {"CallWithoutName", R"({"id":7,"method":"tools/call","params":{}})",
     {error(7, -32602, "tools/call requires 'name'")}},
    {"CallWithoutNameOrId", R"({"method":"tools/call","params":{"name":3}})",
     {error(nullptr, -32602, "tools/call requires 'name'")}},
    {"CallWithParamsArray", R"({"id":8,"method":"tools/call","params":["echo"]})",
     {error(8, -32602, "tools/call requires 'name'")}},
    {"CallUnknownTool", R"({"id":9,"method":"tools/call","params":{"name":"zzz"}})",
     {error(9, -32602, "Unknown tool: zzz")}},
    {"CallUnknownToolWithoutId", R"({"method":"tools/call","params":{"name":"zzz"}})",
     {error(nullptr, -32602, "Unknown tool: zzz")}},
    {"CallTool", R"({"id":10,"method":"tools/call","params":{"name":"echo","arguments":{"a":1}}})",
     {result(10, {{"content", toolText("count 3")},
                  {"structuredContent", {{"count", 3}, {"arguments", {{"a", 1}}}}}})}},
    {"ArgumentsNotAnObject", R"({"id":11,"method":"tools/call","params":{"name":"echo","arguments":"a"}})",
     {result(11, {{"content", toolText("count 3")},
                  {"structuredContent", {{"count", 3}, {"arguments", json::object()}}}})}},
    {"ArgumentError", R"({"id":12,"method":"tools/call","params":{"name":"bad_args"}})",
     {result(12, {{"isError", true}, {"content", toolText("'x' must be given")}})}},
    {"ArgumentErrorWithoutId", R"({"method":"tools/call","params":{"name":"bad_args"}})", {}},
    {"ToolFailure", R"({"id":13,"method":"tools/call","params":{"name":"boom"}})",
     {error(13, -32603, "disk on fire")}},
    {"ToolFailureWithoutId", R"({"method":"tools/call","params":{"name":"boom"}})",
     {error(nullptr, -32603, "disk on fire")}},
};

class DispatchTest : public testing::TestWithParam<DispatchCase> {};

// The whole reply list is compared, so a missing reply or an extra one fails the case.
TEST_P(DispatchTest, AnswersAsJsonRpc) {
    const auto tools = fakeTools();
    const Exchange out = dispatchOne(GetParam().message, tools);
    EXPECT_EQ(out.replies, GetParam().replies);
}

// Each instance is named by the case's name field, which gtest requires to hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DispatchTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

// The reply to a notification is dropped, but the tool still runs once. echoCalls is reset because
// earlier tests also call echo.
TEST(DispatcherTest, NotificationCallStillRunsTheTool) {
    const auto tools = fakeTools();
    echoCalls = 0;
    const Exchange out = dispatchOne(R"({"method":"tools/call","params":{"name":"echo"}})", tools);
    EXPECT_TRUE(out.replies.empty());
    EXPECT_EQ(echoCalls, 1);
}

// A tool's text goes into the reply as is, and the reply reads exactly as
// its value would print, whatever the id.
TEST(DispatcherTest, ToolTextRepliesPrintAsTheirValue) {
    const auto tools = fakeTools();
    // The ids cover a number, a string with an escape, null and a negative fraction. The reply
    // text must equal dumpCompact of the parsed id, so the id is printed anew rather than copied
    // from the request text.
    for (const char* id : {"7", "\"a\\u00e9\"", "null", "-2.5"}) {
        std::vector<std::string> texts;
        // When a pieces sink is given, tool replies must not reach the value sink. The event sink
        // is left empty.
        Dispatcher dispatcher([](const json&) { FAIL() << "a tool's reply went through the value sink"; }, {}, tools,
                              [&texts](std::span<const std::string_view> pieces) {
                                  // Joins the pieces of one reply, so texts.size() counts replies.
                                  std::string text;
                                  for (std::string_view piece : pieces) text += piece;
                                  texts.push_back(std::move(text));
                              });
        dispatcher.handleRawMessage(std::string(R"({"id":)") + id +
                                    R"(,"method":"tools/call","params":{"name":"echo","arguments":{"b":[1,"\u00ff"]}}})");
        ASSERT_EQ(texts.size(), 1u) << id;
        const json expected = result(json::parse(id), {{"content", toolText("count 3")},
                                                       {"structuredContent", {{"count", 3}, {"arguments", {{"b", {1, "\u00ff"}}}}}}});
        EXPECT_EQ(texts[0], dumpCompact(expected)) << id;
    }
}

// A request logs its method and whether an "id" key is present, null or not. A message with no
// method logs nothing, and a parse failure logs an escaped preview of the body with invalid bytes
// shown as U+FFFD.
TEST(DispatcherTest, LogsRequestsAndParseFailures) {
    const auto tools = fakeTools();
    EXPECT_EQ(dispatchOne(R"({"id":null,"method":"ping"})", tools).events,
              std::vector<std::string>{"request method=ping has_id=yes"});
    EXPECT_EQ(dispatchOne(R"({"method":"x"})", tools).events, std::vector<std::string>{"request method=x has_id=no"});
    // A method cannot add a line of its own: its value is escaped as the launcher escapes its values.
    EXPECT_EQ(dispatchOne(R"({"method":"x\n[2026-01-01T00:00:00Z] [server] request method=\\evil\t\r\u0001\u007f"})",
                          tools)
                  .events,
              std::vector<std::string>{
                  "request method=x\\n[2026-01-01T00:00:00Z] [server] request method=\\\\evil\\t\\r\\x01\\x7F has_id=no"});
    EXPECT_EQ(dispatchOne("{\n\xFF", tools).events, std::vector<std::string>{"json_parse_failed body={\\n\xEF\xBF\xBD"});
    EXPECT_TRUE(dispatchOne(R"({"id":1})", tools).events.empty());
}

// The real catalogue lists exactly these two tools, scan first, with their schemas and defaults.
// Any change to a definition must be matched here.
TEST(DispatcherTest, ListsTheRealCatalogueScanToolFirst) {
    const Exchange out = dispatchOne(R"({"id":1,"method":"tools/list"})", toolCatalogue());
    ASSERT_EQ(out.replies.size(), 1u);
    const json expected = json::parse(R"({"tools":[
      {"name":"scan_exact_duplicates",
       "description":"Scan folders/files and return exact duplicate groups (byte-identical).",
       "inputSchema":{"type":"object","required":["paths"],"additionalProperties":false,"properties":{
         "paths":{"type":"array","items":{"type":"string"},"minItems":1,"description":"Absolute paths to scan."},
         "recursive":{"type":"boolean","default":true},
         "include_hidden":{"type":"boolean","default":false},
         "follow_symlinks":{"type":"boolean","default":false},
         "max_file_bytes":{"type":"integer","minimum":1,"description":"Optional max file size to include."},
         "max_groups":{"type":"integer","minimum":1,"default":50},
         "partial_hash_bytes":{"type":"integer","minimum":1024,"default":65536},
         "full_hash_chunk_bytes":{"type":"integer","minimum":65536,"default":4194304}}}},
      {"name":"resolve_common_paths",
       "description":"Resolve natural-language path terms into absolute paths.",
       "inputSchema":{"type":"object","required":["terms"],"additionalProperties":false,"properties":{
         "terms":{"type":"array","items":{"type":"string"},"minItems":1,
                  "description":"Location terms, e.g. 'Downloads', 'Desktop', 'my external drive', '~/Documents'."},
         "existing_only":{"type":"boolean","default":true},
         "include_volumes":{"type":"boolean","default":true}}}}]})");
    EXPECT_EQ(out.replies[0], result(1, expected));
}

// Arguments of the wrong shape, or terms that are all blank, come back as an isError result with a
// message rather than as a JSON-RPC error. A scan of a path that does not exist completes with no
// groups, and a term that resolves to nothing is listed under unresolved_terms.
TEST(DispatcherTest, RealToolsSummariseAndRefuseUnusableArguments) {
    struct Case {
        const char* params;
        json expectedResult;
    };
    const Case cases[] = {
        {R"({"name":"scan_exact_duplicates","arguments":"x"})",
         {{"isError", true}, {"content", toolText("'paths' must be a non-empty array of strings")}}},
        {R"({"name":"resolve_common_paths","arguments":{"terms":[" ","\n"]}})",
         {{"isError", true}, {"content", toolText("'terms' must contain at least one non-empty string")}}},
    };
    for (const auto& c : cases) {
        const Exchange out =
            dispatchOne(std::string(R"({"id":1,"method":"tools/call","params":)") + c.params + "}", toolCatalogue());
        ASSERT_EQ(out.replies.size(), 1u);
        EXPECT_EQ(out.replies[0], result(1, c.expectedResult)) << c.params;
    }
    const Exchange scan = dispatchOne(
        R"({"id":2,"method":"tools/call","params":{"name":"scan_exact_duplicates","arguments":{"paths":["/nonexistent/dorvane"]}}})",
        toolCatalogue());
    ASSERT_EQ(scan.replies.size(), 1u);
    EXPECT_EQ(scan.replies[0]["result"]["content"], toolText("Scan completed: 0 duplicate groups found."));
    const Exchange resolve = dispatchOne(
        R"({"id":3,"method":"tools/call","params":{"name":"resolve_common_paths","arguments":{"terms":["no such place/x"]}}})",
        toolCatalogue());
    ASSERT_EQ(resolve.replies.size(), 1u);
    EXPECT_EQ(resolve.replies[0]["result"]["content"], toolText("Resolved 0 path candidate(s)."));
    EXPECT_EQ(resolve.replies[0]["result"]["structuredContent"]["unresolved_terms"], json::array({"no such place/x"}));
}

}  // namespace
}  // namespace dorvane::mcp
