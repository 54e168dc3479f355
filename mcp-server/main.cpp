// dorvane-mcp-server: offers the exact-duplicate scan and the path resolver to
// AI agents over the Model Context Protocol on standard input and output.
// Exits with status 0 whatever ends it.
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "MCPServer.h"
#include "ProcessLimits.h"
#include "ServerIdentity.h"
#include "ToolCatalogue.h"

int main(int argc, char** argv) {
    // A host that closes its end makes writes fail with EPIPE, which is
    // logged; it must not end the process by signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Byte confirmation reads many files side by side.
    dorvane::raiseOpenFileLimit();
    try {
        // Built before the command line is looked at, so the self-test sees
        // exactly what the server offers.
        dorvane::mcp::serverInfo();
        dorvane::mcp::toolCatalogue();

        const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        if (!dorvane::mcp::maybeRunUtilityCommand(args, std::cout, std::cerr)) {
            dorvane::mcp::MCPServer server;
            server.run();
        }
    } catch (...) {
    }
    return 0;
}
