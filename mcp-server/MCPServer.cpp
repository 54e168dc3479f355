/*
 * Runs the read loop on standard input and writes the replies to standard output. run checks both
 * descriptors, then reads blocks and feeds them to the framer. It dispatches every complete
 * message before reading again, so replies leave in request order. The dispatcher's two sinks call
 * send and sendText, which frame each reply in the framer's write mode; writeAll pushes the bytes
 * out and waits in poll when a descriptor is non-blocking.
 */
#include "MCPServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "JsonText.h"

namespace dorvane::mcp {

namespace {

// Standard input is read in blocks of at most this size.
constexpr std::size_t kReadBlockBytes = 4096;

// Only EBADF counts as closed; any other fcntl failure is taken as open.
bool isOpenDescriptor(int fd) { return !(::fcntl(fd, F_GETFD) == -1 && errno == EBADF); }

void waitFor(int fd, short events) {
    pollfd entry{fd, events, 0};
    // Waits without timeout. EINTR restarts the wait; any other poll error returns, and the caller
    // repeats its read or write.
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

POSIXWriteError::POSIXWriteError(int errnoValue) : errnoValue_(errnoValue), message_(std::strerror(errnoValue)) {}

MCPServer::MCPServer() : MCPServer(DebugLog::fromEnvironment(), STDIN_FILENO, STDOUT_FILENO) {}

// log_ is declared first, so it is set before framer_ and dispatcher_ copy its sink. Both reply
// sinks capture this and lead back to this object's send and sendText.
MCPServer::MCPServer(DebugLog log, int stdinFD, int stdoutFD)
    : log_(std::move(log)),
      stdinFD_(stdinFD),
      stdoutFD_(stdoutFD),
      framer_(log_.sink()),
      dispatcher_([this](const nlohmann::json& reply) { send(reply); }, log_.sink(), toolCatalogue(),
                  [this](std::span<const std::string_view> pieces) { sendText(pieces); }) {}

void MCPServer::run() {
    if (!isOpenDescriptor(stdinFD_)) {
        log_.write("invalid_stdin_fd");
        return;
    }
    if (!isOpenDescriptor(stdoutFD_)) {
        log_.write("invalid_stdout_fd");
        return;
    }
    log_.write("server_start pid=" + std::to_string(::getpid()));

    char block[kReadBlockBytes];
    for (;;) {
        const ssize_t n = ::read(stdinFD_, block, sizeof block);
        // End of input ends the server; bytes the framer still holds are not handled.
        if (n == 0) {
            log_.write("stdin_closed");
            return;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a host that handed over a non-blocking pipe
                waitFor(stdinFD_, POLLIN);
                continue;
            }
            log_.write("stdin_error errno=" + std::to_string(errno));
            return;
        }
        log_.write("stdin_chunk bytes=" + std::to_string(n));
        framer_.append(std::string_view(block, static_cast<std::size_t>(n)));
        while (auto message = framer_.nextMessage()) dispatcher_.handleRawMessage(*message);
    }
}

void MCPServer::send(const nlohmann::json& reply) {
    // A discarded value cannot be printed, so it is logged and dropped.
    if (reply.is_discarded()) {
        log_.write("send_invalid_payload");
        return;
    }
    std::string body;
    try {
        body = dumpCompact(reply);
    } catch (const nlohmann::json::exception& error) {
        log_.write("send_failed serialization domain=nlohmann.json code=" + std::to_string(error.id) +
                   " error=" + error.what());
        return;
    }
    const std::string_view pieces[] = {body};
    sendText(pieces);
}

void MCPServer::sendText(std::span<const std::string_view> pieces) {
    try {
        // Line mode writes the pieces and then a line feed. Framed mode adds up the piece sizes
        // first, so the header can go ahead of the body without joining the pieces.
        if (framer_.writeMode() == TransportWriteMode::lineDelimitedJSON) {
            for (std::string_view piece : pieces) writeAll(stdoutFD_, piece);
            writeAll(stdoutFD_, "\n");
        } else {
            std::size_t length = 0;
            for (std::string_view piece : pieces) length += piece.size();
            // The length is in bytes: pieces of 10 and 5 bytes give "Content-Length: 15".
            writeAll(stdoutFD_, "Content-Length: " + std::to_string(length) + "\r\n\r\n");
            for (std::string_view piece : pieces) writeAll(stdoutFD_, piece);
        }
    } catch (const POSIXWriteError& error) {
        log_.write("send_failed errno=" + std::to_string(error.errnoValue()) + " message=" + error.what());
    } catch (const std::exception& error) {
        log_.write(std::string("send_failed unknown_error=") + error.what());
    }
}

void MCPServer::writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
        } else if (n == 0) {
            // A write that makes no progress would loop forever, so it is treated as a closed
            // pipe.
            throw POSIXWriteError(EPIPE);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            waitFor(fd, POLLOUT);
        } else if (errno != EINTR) {
            throw POSIXWriteError(errno);
        }
    }
}

}  // namespace dorvane::mcp
