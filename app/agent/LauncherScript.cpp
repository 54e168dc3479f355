/*
 * Builds the launcher script as text. The two paths are embedded in single quotes by
 * shellSingleQuoted, and the rest is a fixed POSIX shell body appended unchanged. The body
 * resolves the server path, prepares the log and checks that the server is executable. It then
 * either runs the server under logging or replaces itself with the server through exec.
 */
#include "LauncherScript.h"

namespace dorvane {

// Inside single quotes the shell takes every byte literally except the quote itself. So a quote
// closes the string, is emitted inside double quotes, and the string is reopened: it's becomes
// 'it'"'"'s'. Every other byte, backslashes and dollar signs included, passes through unchanged.
std::string shellSingleQuoted(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path) {
        if (c == '\'')
            quoted += "'\"'\"'";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string launcherScriptText(const std::string& serverPath, const std::string& logPath) {
    // The log is opened only when it is a regular file or nothing is there
    // yet: opening a FIFO or a device would block or reach something else.
    // Its writability is checked in a subshell: a failed redirection of the
    // ':' built-in would end a POSIX shell such as dash outright. A server
    // path without a slash is run from the current folder, as it was checked,
    // never looked up in PATH.
    std::string text;
    text += "#!/bin/sh\n";
    // With set -u, a reference to an unset variable ends the script instead of expanding to
    // nothing.
    text += "set -u\n";
    text += "\n";
    // The installed path is embedded quoted, so spaces, dollar signs or quotes in it reach the
    // shell as literal bytes.
    text += "SERVER_BIN_DEFAULT=" + shellSingleQuoted(serverPath) + "\n";
    // The :- form treats an empty override as unset, so DORVANE_MCP_COMPANION_BIN="" falls back to
    // the installed copy.
    text += "SERVER_BIN=\"${DORVANE_MCP_COMPANION_BIN:-$SERVER_BIN_DEFAULT}\"\n";
    // An empty log path becomes LOG_FILE='', which the body's [ -n "$LOG_FILE" ] tests read as
    // logging off.
    text += "LOG_FILE=" + shellSingleQuoted(logPath) + "\n";
    text += "\n";
    // The SH delimiter keeps the body's quotes, backslashes and awk escapes verbatim. When -x
    // fails, is_effectively_executable reads the octal mode digit by digit, and any odd digit (an
    // execute bit) passes. For example, 644 gives 6, 4 and 4, all even, so it fails, while 754
    // starts with an odd 7, so it passes. In log_value, 8064 is 0x1F80, so a third byte of 168
    // gives 8232, which is U+2028.
    text += R"SH(case "$SERVER_BIN" in
  */*) ;;
  *) SERVER_BIN="./$SERVER_BIN" ;;
esac

is_effectively_executable() {
  if [ ! -f "$1" ]; then
    return 1
  fi
  if [ -x "$1" ]; then
    return 0
  fi
  perm=$(stat -c "%a" -- "$1" 2>/dev/null || printf '')
  case "$perm" in
    ''|*[!0-9]*) return 1 ;;
  esac
  owner=$(( (perm / 100) % 10 ))
  group=$(( (perm / 10) % 10 ))
  other=$(( perm % 10 ))
  if [ $(( owner % 2 )) -eq 1 ] || [ $(( group % 2 )) -eq 1 ] || [ $(( other % 2 )) -eq 1 ]; then
    return 0
  fi
  return 1
}

timestamp() {
  date -u +"%Y-%m-%dT%H:%M:%SZ" 2>/dev/null || printf '%s' "unknown-time"
}

# One value of a log line, escaped as the server escapes its own, so that no
# value can break the line or pose as another entry, in the file or in a view
# that breaks lines at Unicode separators: a backslash as \\, a line feed,
# carriage return or tab as \n, \r, \t, any other C0 control and DEL as
# \xHH, a C1 control (UTF-8 C2 80 to C2 9F) and U+2028 and U+2029 as \uHHHH.
log_value() {
  LOG_VALUE=$1 LC_ALL=C awk 'BEGIN {
    for (i = 1; i < 256; i++) code[sprintf("%c", i)] = i
    s = ENVIRON["LOG_VALUE"]
    out = ""
    for (i = 1; i <= length(s); i++) {
      c = substr(s, i, 1)
      n = code[c]
      n1 = code[substr(s, i + 1, 1)]
      n2 = code[substr(s, i + 2, 1)]
      if (c == "\\") out = out "\\\\"
      else if (c == "\n") out = out "\\n"
      else if (c == "\r") out = out "\\r"
      else if (c == "\t") out = out "\\t"
      else if (n < 32 || n == 127) out = out sprintf("\\x%02X", n)
      else if (n == 194 && n1 >= 128 && n1 <= 159) { out = out sprintf("\\u00%02X", n1); i++ }
      else if (n == 226 && n1 == 128 && (n2 == 168 || n2 == 169)) { out = out sprintf("\\u%04X", 8064 + n2); i += 2 }
      else out = out c
    }
    printf "%s", out
  }'
}

if [ -n "$LOG_FILE" ]; then
  case "$LOG_FILE" in
    */*) mkdir -p -- "${LOG_FILE%/*}" 2>/dev/null || : ;;
  esac
  if [ -e "$LOG_FILE" ] || [ -L "$LOG_FILE" ]; then
    if [ ! -f "$LOG_FILE" ]; then
      LOG_FILE=''
    fi
  fi
  if [ -n "$LOG_FILE" ] && ! ( : >>"$LOG_FILE" ) 2>/dev/null; then
    LOG_FILE=''
  fi
fi

if [ -n "$LOG_FILE" ]; then
  logged_server=$(log_value "$SERVER_BIN")
  old_ifs=$IFS
  IFS=' '
  joined_args="$*"
  IFS=$old_ifs
  printf '[%s] launch pid=%s cwd=%s server=%s args=%s\n' "$(timestamp)" "$$" "$(log_value "$(pwd 2>/dev/null)")" "$logged_server" "$(log_value "$joined_args")" >>"$LOG_FILE" 2>/dev/null || :
fi

if ! is_effectively_executable "$SERVER_BIN"; then
  printf '%s\n' "dorvane MCP launcher: server binary not executable at: $SERVER_BIN" >&2
  if [ -n "$LOG_FILE" ]; then
    printf '[%s] launch-failed reason=server-not-executable server=%s\n' "$(timestamp)" "$logged_server" >>"$LOG_FILE" 2>/dev/null || :
  fi
  exit 2
fi

if [ -n "$LOG_FILE" ]; then
  set +e
  DORVANE_MCP_DEBUG_LOG="$LOG_FILE" "$SERVER_BIN" "$@" 2>>"$LOG_FILE"
  status=$?
  set -e
  printf '[%s] exit status=%s server=%s\n' "$(timestamp)" "$status" "$logged_server" >>"$LOG_FILE" 2>/dev/null || :
  if [ "$status" -ge 128 ]; then
    printf '[%s] exit signal=%s server=%s\n' "$(timestamp)" "$((status - 128))" "$logged_server" >>"$LOG_FILE" 2>/dev/null || :
  fi
  exit "$status"
fi

DORVANE_MCP_DEBUG_LOG="$LOG_FILE"
export DORVANE_MCP_DEBUG_LOG
exec "$SERVER_BIN" "$@")SH";
    // Only the two quoted assignments depend on the arguments; the body is the same for every
    // install.
    return text;
}

}  // namespace dorvane
