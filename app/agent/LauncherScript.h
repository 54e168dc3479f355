#pragma once
// The /bin/sh launcher installed beside the companion server. It logs every
// start and end of the server to its log file and passes standard input and
// output through unchanged, so an agent host can run it in place of the
// server. The script works under any POSIX shell (dash included) and uses
// stat from GNU coreutils and awk.
//
// At run time:
//   - the server is $DORVANE_MCP_COMPANION_BIN when set and not empty, else
//     the installed copy;
//   - with a log path whose file can be opened for appending: a launch line,
//     the server run with DORVANE_MCP_DEBUG_LOG set to the log and its
//     standard error appended to it, then an exit line (and a signal line for
//     a status of 128 or more); the launcher exits with the server's status;
//   - without a log path, with one that holds anything but a regular file
//     (a FIFO, a device, a folder, a dangling link), or when the log cannot
//     be opened: the shell is replaced by the server (no log lines,
//     DORVANE_MCP_DEBUG_LOG empty);
//   - a server that is not executable: a message on standard error, a
//     launch-failed line when logging, status 2;
//   - every value in a log line (folder, server path, arguments) has its
//     backslashes and control characters escaped (\\, \n, \r, \t, \xHH), so
//     each entry is one line and a name cannot forge another entry.
#include <string>

namespace dorvane {

// The path in single quotes, each single quote in it written as '"'"'.
std::string shellSingleQuoted(const std::string& path);

// The script text for the given server path and log path (an empty log path
// turns logging off). Ends with "$@" and no line break.
std::string launcherScriptText(const std::string& serverPath, const std::string& logPath);

}  // namespace dorvane
