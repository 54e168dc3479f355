// The real server program as a child process, for what only a whole process
// shows: its descriptor limit and its standard descriptors at start.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "TempFolder.h"

extern char** environ;

namespace dorvane::mcp {
namespace {

using nlohmann::json;
using testing_support::readAll;
using testing_support::TempFolder;

struct ProgramRun {
    std::string output;  // standard output
    std::string log;     // the debug log
};

// Runs dorvane-mcp-server with `input` as standard input and a debug log in
// `folder`. `beforeStart` runs in the child just before the program starts
// (async-signal-safe calls only: the test process may have threads).
ProgramRun runServer(const TempFolder& folder, const std::string& input, void (*beforeStart)()) {
    const std::string in = folder.write("stdin", input), out = folder / "stdout", log = folder / "debug.log";
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v)
        if (!std::string_view(*v).starts_with("DORVANE_MCP_DEBUG_LOG=")) variables.emplace_back(*v);
    variables.push_back("DORVANE_MCP_DEBUG_LOG=" + log);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    char program[] = DORVANE_MCP_SERVER_BINARY;
    char* argv[] = {program, nullptr};

    const pid_t child = ::fork();
    if (child == 0) {
        const int inFD = ::open(in.c_str(), O_RDONLY);
        const int outFD = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (inFD < 0 || outFD < 0 || ::dup2(inFD, 0) < 0 || ::dup2(outFD, 1) < 0) ::_exit(127);
        ::close(inFD);
        ::close(outFD);
        if (beforeStart) beforeStart();
        ::execve(program, argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return {readAll(out), readAll(log)};
}

TEST(ProgramTest, ConfirmsAHundredIdenticalFilesUnderFortyDescriptors) {
    TempFolder folder;
    for (int i = 0; i < 100; ++i) folder.write("files/same" + std::to_string(i), "identical bytes");
    const json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                       {"params", {{"name", "scan_exact_duplicates"}, {"arguments", {{"paths", {folder / "files"}}}}}}};
    const ProgramRun run = runServer(folder, call.dump() + "\n", [] {
#ifndef __SANITIZE_ADDRESS__
        // Not under the sanitizers: UndefinedBehaviorSanitizer tests that a
        // vtable is readable by writing it to a pipe, and at the cap the pipe
        // cannot be made, which it reports as an object with an invalid vptr.
        const struct rlimit limit{40, 40};  // a hard limit the program cannot raise
        ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
    });
    const json reply = json::parse(run.output, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << run.output;
    const json& result = reply["result"]["structuredContent"];
    EXPECT_EQ(result["groups_found"], 1) << run.output;
    EXPECT_EQ(result["groups"][0]["file_count"], 100);
    EXPECT_EQ(result["stats"]["errors_count"], 0);
}

TEST(ProgramTest, AClosedStandardOutputIsLogged) {
    TempFolder folder;
    const ProgramRun run = runServer(folder, R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n",
                                     [] { ::close(STDOUT_FILENO); });
    EXPECT_NE(run.log.find("] [server] invalid_stdout_fd\n"), std::string::npos) << run.log;
    EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace dorvane::mcp
