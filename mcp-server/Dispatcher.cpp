/*
 * Turns each raw message into at most one JSON-RPC reply. handleRawMessage parses the bytes and
 * checks their shape, handleRequest routes by method name, and handleToolCall looks up the tool,
 * runs it and turns its exceptions into replies. Ordinary replies go to send_ as JSON values. A
 * tool's reply goes to sendText_ as text pieces, so that the tool's structured output is spliced
 * in without being parsed again.
 */
#include "Dispatcher.h"

#include "JsonMessage.h"
#include "JsonText.h"
#include "MCPError.h"
#include "ServerIdentity.h"

namespace dorvane::mcp {

namespace {

using nlohmann::json;

// The standard JSON-RPC 2.0 error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;

// Preview size of the "json_parse_failed" event.
constexpr std::size_t kBodyPreviewBytes = 300;

// An MCP content array holding a single text item.
json textContent(const std::string& text) { return json::array({{{"type", "text"}, {"text", text}}}); }

}  // namespace

Dispatcher::Dispatcher(ReplySink send, EventSink log, std::span<const Tool> tools, TextReplySink sendText)
    : send_(std::move(send)), sendText_(std::move(sendText)), log_(std::move(log)), tools_(tools) {
    // Fallback for callers with only a JSON sink: the pieces are joined and parsed back, so
    // together they must be valid JSON; a parse failure throws out of the sink.
    if (!sendText_)
        sendText_ = [send = send_](std::span<const std::string_view> pieces) {
            std::string text;
            for (std::string_view piece : pieces) text += piece;
            send(json::parse(text));
        };
}

void Dispatcher::handleRawMessage(std::string_view bytes) {
    const auto message = parseJsonMessage(bytes);
    if (!message) {
        // Only the first 300 bytes of the body go to the log, escaped.
        if (log_) log_("json_parse_failed body=" + bytesPreview(bytes, kBodyPreviewBytes));
        // The id cannot be known, so the error carries a null id.
        sendError(std::nullopt, kParseError, "Invalid JSON");
        return;
    }
    // A top-level array parses as a message but is refused here.
    if (!message->is_object()) {
        sendError(std::nullopt, kInvalidRequest, "Request must be an object");
        return;
    }
    handleRequest(*message);
}

void Dispatcher::handleRequest(const json& request) {
    Id id;
    // An id of null still counts as present and gets replies; only a missing id marks a
    // notification.
    if (const auto it = request.find("id"); it != request.end()) id = *it;
    const auto methodIt = request.find("method");
    if (methodIt == request.end() || !methodIt->is_string()) {
        sendError(id, kInvalidRequest, "Missing method");
        return;
    }
    const std::string& method = methodIt->get_ref<const std::string&>();
    if (log_) log_("request method=" + escapedLogValue(method) + " has_id=" + (id ? "yes" : "no"));

    const auto paramsIt = request.find("params");
    // Params that are not an object, such as an array, are treated as empty.
    const json params = paramsIt != request.end() && paramsIt->is_object() ? *paramsIt : json::object();

    if (method == "initialize") {
        sendResult(id, {{"protocolVersion", kProtocolVersion},
                        {"serverInfo", serverInfo()},
                        {"capabilities", {{"tools", {{"listChanged", false}}}}}});
    } else if (method == "notifications/initialized") {
        // A notification: nothing to answer.
    } else if (method == "ping") {
        sendResult(id, json::object());
    } else if (method == "tools/list") {
        json tools = json::array();
        for (const auto& tool : tools_) tools.push_back(tool.definition);
        sendResult(id, {{"tools", std::move(tools)}});
    } else if (method == "tools/call") {
        handleToolCall(id, params);
    } else if (id) {
        sendError(id, kMethodNotFound, "Unknown method: " + method);
    }
}

void Dispatcher::handleToolCall(const Id& id, const json& params) {
    const auto nameIt = params.find("name");
    if (nameIt == params.end() || !nameIt->is_string()) {
        sendError(id, kInvalidParams, "tools/call requires 'name'");
        return;
    }
    const std::string& name = nameIt->get_ref<const std::string&>();
    const auto argumentsIt = params.find("arguments");
    const json arguments = argumentsIt != params.end() && argumentsIt->is_object() ? *argumentsIt : json::object();

    const Tool* tool = nullptr;
    for (const auto& candidate : tools_)
        if (candidate.name() == name) tool = &candidate;
    if (!tool) {
        sendError(id, kInvalidParams, "Unknown tool: " + name);
        return;
    }
    ToolOutput output;
    try {
        // Arguments that are missing or not an object reach the tool as {}.
        output = tool->run(arguments);
    } catch (const MCPError& error) {
        // An MCPError becomes a normal result with isError true, so the client sees the message as
        // tool output; its code is not sent.
        sendResult(id, {{"isError", true}, {"content", textContent(error.what())}});
        return;
    } catch (const std::exception& error) {
        // Any other exception becomes a JSON-RPC internal error, sent even for a notification,
        // with a null id.
        sendError(id, kInternalError, error.what());
        return;
    } catch (...) {
        sendError(id, kInternalError, "Unknown error.");
        return;
    }
    // A notification still runs the tool; only the reply is skipped.
    if (!id) return;
    // The reply as its value would print: "structuredContent" is the last
    // member of "result", and "result" the last of the reply.
    std::string head = dumpCompact(json{{"jsonrpc", "2.0"}, {"id", *id}, {"result", {{"content", textContent(output.summary)}}}});
    // nlohmann::json keeps keys sorted, so "result" is the last member and "content" the only
    // member of result. The text therefore ends in the two braces closing them; removing them lets
    // structuredContent be appended, and "}}" closes both again.
    head.resize(head.size() - 2);
    head += ",\"structuredContent\":";
    std::vector<std::string_view> pieces{head};
    // The tool's pieces are passed through as they are and must form one JSON value for the reply
    // to be valid.
    pieces.insert(pieces.end(), output.structuredContent.begin(), output.structuredContent.end());
    pieces.push_back("}}");
    sendText_(pieces);
}

void Dispatcher::sendResult(const Id& id, json result) {
    if (!id) return;
    send_({{"jsonrpc", "2.0"}, {"id", *id}, {"result", std::move(result)}});
}

void Dispatcher::sendError(const Id& id, int code, const std::string& message) {
    // value_or(nullptr) writes "id": null for an absent id.
    send_({{"jsonrpc", "2.0"}, {"id", id.value_or(nullptr)}, {"error", {{"code", code}, {"message", message}}}});
}

}  // namespace dorvane::mcp
