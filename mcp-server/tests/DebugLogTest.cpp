/*
 * Tests the debug log, which appends timestamped lines to a file named by a variable, and the
 * escaping of logged values. A log without a usable path is off and creates nothing. An active log
 * creates parent folders, keeps earlier content, swallows write failures and writes nothing to a
 * path that reaches standard output. The preview helpers escape controls and separators and cut at
 * 240 characters.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "DebugLog.h"
#include "TempFolder.h"

namespace dorvane::mcp {
namespace {

using testing_support::readAll;
using testing_support::TempFolder;

TEST(DebugLogTest, PathComesTrimmedFromTheVariable) {
    EXPECT_EQ(DebugLog::pathFromVariable(nullptr), std::nullopt);
    EXPECT_EQ(DebugLog::pathFromVariable("  /var/log/x.log\n"), "/var/log/x.log");
    EXPECT_EQ(DebugLog::pathFromVariable("rel/x.log"), "rel/x.log");
    // An empty or all-blank value trims to nothing, so the log built from it is off.
    for (const char* off : {"", " \t\r\n"}) {
        const DebugLog log(DebugLog::pathFromVariable(off));
        EXPECT_FALSE(log.enabled()) << '"' << off << '"';
    }
}

TEST(DebugLogTest, CreatesFoldersAndAppendsOneLinePerEvent) {
    TempFolder folder;
    const std::string path = folder / "a/b/server.log";
    const DebugLog log(path);
    log.write("server_start pid=42");
    log.sink()("stdin_closed");
    const std::string text = readAll(path);
    // Each line starts with a bracketed UTC timestamp and a "[server]" tag, and write and the
    // callable from sink() both append one such line.
    const std::string stamp = R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] \[server\] )";
    EXPECT_TRUE(std::regex_match(text, std::regex(stamp + "server_start pid=42\n" + stamp + "stdin_closed\n"))) << text;
}

TEST(DebugLogTest, KeepsWhatOthersAppendedAndSwallowsFailures) {
    TempFolder folder;
    const std::string path = folder.write("launcher.log", "launcher line\n");
    DebugLog(path).write("x");
    EXPECT_TRUE(readAll(path).starts_with("launcher line\n["));
    // A folder where the file should be: nothing is written, nothing thrown.
    std::filesystem::create_directories(folder / "dir.log");
    DebugLog(folder / "dir.log").write("x");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dir.log"));
}

// Standard output carries the protocol: a log path that names it, through
// /dev/stdout or /proc, gets nothing.
TEST(DebugLogTest, NeverWritesIntoStandardOutput) {
    // File descriptor 1 is pointed at a pipe, with a flush first so that earlier buffered output
    // does not land in it.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_EQ(::dup2(ends[1], STDOUT_FILENO), STDOUT_FILENO);
    ::close(ends[1]);
    DebugLog("/dev/stdout").write("one");
    DebugLog("/proc/self/fd/1").write("two");
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    char buffer[256];
    // The pipe's write end was closed above, so once fd 1 is restored no writer remains and read
    // returns 0 instead of blocking. Any byte the log wrote would make n positive.
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    ::close(ends[0]);
    EXPECT_EQ(n, 0) << std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST(DebugLogTest, OffMeansNothingIsCreated) {
    TempFolder folder;
    const auto previous = std::filesystem::current_path();
    // The test runs in an empty folder so that a log which created a relative file would leave it
    // here. The old directory is restored before the check.
    std::filesystem::current_path(folder.path());
    DebugLog().write("x");
    DebugLog(std::string()).write("x");
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(LogPreviewTest, EscapesLineBreaksThenCuts) {
    struct Case {
        std::string text;
        std::string preview;
    };
    // Escaping comes before the cut. 239 x's plus a line feed escape to 241 characters, so the cut
    // at 240 keeps only the backslash and adds "...". 238 x's plus a line feed escape to exactly
    // 240 and stay whole.
    const Case cases[] = {
        {"a\r\nb", "a\\r\\nb"},
        {std::string(240, 'x'), std::string(240, 'x')},
        {std::string(241, 'x'), std::string(240, 'x') + "..."},
        {std::string(239, 'x') + "\n", std::string(239, 'x') + "\\..."},
        {std::string(238, 'x') + "\n", std::string(238, 'x') + "\\n"},
        // e + combining acute is one character
        {[] { std::string s; for (int i = 0; i < 241; ++i) s += "e\xCC\x81"; return s; }(),
         [] { std::string s; for (int i = 0; i < 240; ++i) s += "e\xCC\x81"; return s + "..."; }()},
    };
    for (const auto& c : cases) EXPECT_EQ(logPreview(c.text), c.preview) << c.text;
}

// Every control character and both Unicode separators, in a request's
// method and in a preview of malformed input alike: a view that breaks lines
// at U+2028 or U+2029 shows each entry on one line too.
TEST(LogPreviewTest, EscapesEveryControlCharacterAndTheSeparators) {
    const struct {
        std::string text;
        std::string escaped;
    } rows[] = {
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1B[2J\x0C\x7F", "\\x1B[2J\\x0C\\x7F"},
        {"x\xC2\x85y", "x\\u0085y"},                      // NEL
        {"\xC2\x80\xC2\x9B\xC2\x9F", "\\u0080\\u009B\\u009F"},  // C1
        {"a\xE2\x80\xA8[2026-01-01T00:00:00Z] b\xE2\x80\xA9", "a\\u2028[2026-01-01T00:00:00Z] b\\u2029"},
        {"\xC2\xA0\xC3\xA9\xE2\x80\xA7\xE2\x80\xAA", "\xC2\xA0\xC3\xA9\xE2\x80\xA7\xE2\x80\xAA"},  // not controls
        {"\xC2", "\xC2"},                                   // cut sequence
        {"back\\slash", "back\\\\slash"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(escapedLogValue(row.text), row.escaped) << row.text;
        EXPECT_EQ(logPreview(row.text), row.escaped) << row.text;
    }
    EXPECT_EQ(bytesPreview("m\xC2\x85\x1B", 300), "m\\u0085\\x1B");
}

// The second argument limits how many bytes are decoded. Invalid bytes, and a sequence split by
// that limit, become U+FFFD, and the decoded text is then cut at 240 characters as in logPreview.
TEST(LogPreviewTest, DecodesOnlyTheFirstBytesReplacingInvalidOnes) {
    EXPECT_EQ(bytesPreview("ab\xFF" "c", 300), "ab\xEF\xBF\xBD" "c");
    EXPECT_EQ(bytesPreview("ab\xC3\xA9", 3), "ab\xEF\xBF\xBD");  // é cut in half
    EXPECT_EQ(bytesPreview(std::string(500, 'y'), 300), std::string(240, 'y') + "...");
}

}  // namespace
}  // namespace dorvane::mcp
