#pragma once
// JSON-RPC 2.0 dispatch of the five methods the server speaks. Keeps no state
// between requests: every method works whether or not "initialize" came
// first. Each message gets at most one reply, sent before handleRawMessage
// returns. Exceptions of a tool become replies here; nothing escapes.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "DebugLog.h"
#include "ToolCatalogue.h"

namespace dorvane::mcp {

class Dispatcher {
public:
    using ReplySink = std::function<void(const nlohmann::json& reply)>;
    // A reply already written as compact JSON text, in pieces to be sent one
    // after another (a tool's result is not copied into the reply).
    using TextReplySink = std::function<void(std::span<const std::string_view> pieces)>;

    // Without `sendText`, text replies are read back and go to `send`.
    Dispatcher(ReplySink send, EventSink log, std::span<const Tool> tools = toolCatalogue(),
               TextReplySink sendText = {});

    void handleRawMessage(std::string_view bytes);
    void handleRequest(const nlohmann::json& request);

private:
    using Id = std::optional<nlohmann::json>;  // present, possibly null, or absent

    void handleToolCall(const Id& id, const nlohmann::json& params);
    // Sent only when the request had an id.
    void sendResult(const Id& id, nlohmann::json result);
    // Always sent; "id" is null when the request had none.
    void sendError(const Id& id, int code, const std::string& message);

    ReplySink send_;
    TextReplySink sendText_;
    EventSink log_;
    std::span<const Tool> tools_;
};

}  // namespace dorvane::mcp
