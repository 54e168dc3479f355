// The stdio server over real descriptors: input from a file, output to a
// file or a pipe, the debug log read back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "MCPServer.h"
#include "TempFolder.h"

namespace dorvane::mcp {
namespace {

using nlohmann::json;
using testing_support::readAll;
using testing_support::TempFolder;

// Event texts of the debug log, without their time stamps.
std::vector<std::string> events(const std::string& path) {
    std::vector<std::string> found;
    std::istringstream lines(readAll(path));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("] [server] ");
        found.push_back(at == std::string::npos ? line : line.substr(at + 11));
    }
    return found;
}

// Builds a Content-Length frame: the header counts the body's bytes, then a blank CRLF line and
// the body follow, so a 40-byte body becomes "Content-Length: 40\r\n\r\n" plus the body.
std::string framed(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

struct Session {
    std::string output;
    std::vector<std::string> events;
};

// Runs one server over a temporary input file until end of input. Output goes to a fresh file and
// the debug log to the temporary folder.
Session serve(const std::string& input) {
    TempFolder folder;
    const std::string in = folder.write("in", input);
    const int inFD = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int outFD = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    MCPServer server(DebugLog(folder / "log/debug.log"), inFD, outFD);
    server.run();
    ::close(inFD);
    ::close(outFD);
    // Both files are read before the folder is removed along with everything in it.
    return {readAll(folder / "out"), events(folder / "log/debug.log")};
}

const std::string kPing1 = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPing2 = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
// Expected replies list their keys alphabetically ("id", "jsonrpc", "result"), not in the order
// the requests use.
const std::string kPong1 = R"({"id":1,"jsonrpc":"2.0","result":{}})";
const std::string kPong2 = R"({"id":2,"jsonrpc":"2.0","result":{}})";

// The first message fixes the framing: later replies keep it even when a later message arrives in
// the other framing. An empty body gets an error reply with a null id, a notification gets no
// reply, and a frame cut short by end of input gets no reply.
TEST(ServerTest, RepliesInTheFramingOfTheFirstMessage) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"Framed", framed(kPing1) + framed(kPing2), framed(kPong1) + framed(kPong2)},
        {"Lines", kPing1 + "\n" + kPing2 + "\n", kPong1 + "\n" + kPong2 + "\n"},
        {"LineThenFramed", kPing1 + "\n" + framed(kPing2), kPong1 + "\n" + kPong2 + "\n"},
        {"FramedThenLine", framed(kPing1) + kPing2 + "\n", framed(kPong1) + framed(kPong2)},
        {"EmptyFramedMessage", "Content-Length: 0\r\n\r\n",
         framed(R"({"error":{"code":-32700,"message":"Invalid JSON"},"id":null,"jsonrpc":"2.0"})")},
        {"NotificationOnly", R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n", ""},
        {"PartialMessageAtEndIsDropped", framed(kPing1) + "Content-Length: 40\r\n\r\n{\"id\"", framed(kPong1)},
    };
    // Each case runs in its own folder and server, so no state carries over between cases.
    for (const auto& c : cases) EXPECT_EQ(serve(c.input).output, c.output) << c.name;
}

// A single framed ping produces exactly these six events, in this order.
TEST(ServerTest, LogsTheSession) {
    const Session session = serve(framed(kPing1));
    ASSERT_EQ(session.events.size(), 6u);
    // Only the prefix is compared, since the start event goes on after the process id.
    EXPECT_TRUE(session.events[0].starts_with("server_start pid=" + std::to_string(::getpid())));
    EXPECT_EQ(session.events[1], "stdin_chunk bytes=" + std::to_string(framed(kPing1).size()));
    EXPECT_EQ(session.events[2], "transport_mode=content_length_framed");
    // The buffered count covers header plus body, here the whole input.
    EXPECT_EQ(session.events[3], "message_received content_length=" + std::to_string(kPing1.size()) +
                                     " buffered=" + std::to_string(framed(kPing1).size()));
    EXPECT_EQ(session.events[4], "request method=ping has_id=yes");
    EXPECT_EQ(session.events[5], "stdin_closed");
}

// The padding pushes the input past 4096 bytes, so the first read returns a full 4096-byte block
// rather than the whole message.
TEST(ServerTest, LargeInputArrivesInBlocks) {
    const std::string padding(10000, ' ');
    const Session session = serve(R"({"id":1,"method":"ping","pad":")" + padding + "\"}\n");
    EXPECT_EQ(session.output, kPong1 + "\n");
    EXPECT_EQ(session.events[1], "stdin_chunk bytes=4096");
}

TEST(ServerTest, StopsWhenADescriptorIsNotOpen) {
    TempFolder folder;
    int closedFD = 900;
    while (::fcntl(closedFD, F_GETFD) != -1) ++closedFD;
    // Input is checked first. A bad input descriptor logs only that one event and nothing else.
    MCPServer(DebugLog(folder / "a.log"), closedFD, STDOUT_FILENO).run();
    EXPECT_EQ(events(folder / "a.log"), std::vector<std::string>{"invalid_stdin_fd"});
    const int inFD = ::open("/dev/null", O_RDONLY);
    MCPServer(DebugLog(folder / "b.log"), inFD, closedFD).run();
    ::close(inFD);
    EXPECT_EQ(events(folder / "b.log"), std::vector<std::string>{"invalid_stdout_fd"});
}

// The pipe's read end is closed before the run, so every reply write fails with EPIPE. Because
// SIGPIPE is ignored, the write returns that error instead of ending the process.
TEST(ServerTest, AClosedOutputIsLoggedAndTheServerGoesOn) {
    std::signal(SIGPIPE, SIG_IGN);  // as the program does
    TempFolder folder;
    const std::string in = folder.write("in", kPing1 + "\n" + kPing2 + "\n");
    int pipeFDs[2];
    ASSERT_EQ(::pipe(pipeFDs), 0);
    ::close(pipeFDs[0]);
    const int inFD = ::open(in.c_str(), O_RDONLY);
    MCPServer(DebugLog(folder / "log"), inFD, pipeFDs[1]).run();
    ::close(inFD);
    ::close(pipeFDs[1]);
    const auto logged = events(folder / "log");
    // Two pings give two failed sends, each logged once, and reading still goes on to end of
    // input.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "send_failed errno=32 message=Broken pipe"), 2);
    EXPECT_EQ(logged.back(), "stdin_closed");
}

// writeAll reports failure by throwing POSIXWriteError, which carries the errno value and its
// message text.
TEST(ServerTest, WriteAllFailsOnAClosedPipe) {
    std::signal(SIGPIPE, SIG_IGN);
    int pipeFDs[2];
    ASSERT_EQ(::pipe(pipeFDs), 0);
    ::close(pipeFDs[0]);
    try {
        MCPServer::writeAll(pipeFDs[1], "x");
        ADD_FAILURE();
    } catch (const POSIXWriteError& error) {
        EXPECT_EQ(error.errnoValue(), EPIPE);
        EXPECT_STREQ(error.what(), "Broken pipe");
    }
    // An empty string does not throw, even on the closed pipe.
    EXPECT_NO_THROW(MCPServer::writeAll(pipeFDs[1], ""));
    ::close(pipeFDs[1]);
}

}  // namespace
}  // namespace dorvane::mcp
