#pragma once
#include <stdexcept>
#include <string>

namespace dorvane::mcp {

// Unusable tool arguments. The dispatcher answers it with a tool result marked
// as an error that carries only the message; the code is not sent.
class MCPError : public std::runtime_error {
public:
    static constexpr int kInvalidParams = -32602;

    explicit MCPError(const std::string& message, int code = kInvalidParams)
        : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

}  // namespace dorvane::mcp
