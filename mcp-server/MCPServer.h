#pragma once
// The stdio server: reads standard input in blocks, hands every message the
// framer cuts out to the dispatcher, and owns standard output: every reply
// goes through send(), in the framing fixed by the first message taken.
// Runs on the program's main thread; one message is handled, its reply
// written, before the next is taken.
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "DebugLog.h"
#include "Dispatcher.h"
#include "MessageFramer.h"

namespace dorvane::mcp {

// A failed write to a descriptor; what() is strerror(errnoValue).
class POSIXWriteError : public std::exception {
public:
    explicit POSIXWriteError(int errnoValue);
    int errnoValue() const { return errnoValue_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int errnoValue_;
    std::string message_;
};

class MCPServer {
public:
    // Reads DORVANE_MCP_DEBUG_LOG; descriptors 0 and 1.
    MCPServer();
    MCPServer(DebugLog log, int stdinFD, int stdoutFD);
    MCPServer(const MCPServer&) = delete;
    MCPServer& operator=(const MCPServer&) = delete;

    // Serves until the input ends or fails, or a descriptor is not open.
    void run();
    // Writes one reply in the current write mode. Never throws; failures are
    // logged and the rest of that reply is dropped.
    void send(const nlohmann::json& reply);
    // The same for a reply already written as text, in pieces.
    void sendText(std::span<const std::string_view> pieces);

    // Writes every byte, repeating after EINTR (and waiting while a
    // non-blocking descriptor is full). A write of 0 bytes fails as EPIPE.
    static void writeAll(int fd, std::string_view data);

    TransportWriteMode writeMode() const { return framer_.writeMode(); }

private:
    DebugLog log_;
    int stdinFD_;
    int stdoutFD_;
    MessageFramer framer_;
    Dispatcher dispatcher_;
};

}  // namespace dorvane::mcp
