/*
 * Exercises runChildProcess with real programs, mostly `/bin/sh -c` scripts built by shell(). Each
 * test sets one part of a ChildProcessRequest (input, environment, working folder, output limit,
 * timeout and grace) and checks the matching field of the result, or the error's kind and text
 * when the run fails. Processes are observed from outside through /proc and the process ids a
 * script prints. That is how the timeout cases can tell that a background child ended as well as
 * the shell.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "AgentTestSupport.h"
#include "ChildProcess.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;

// The first two numbers a script printed: its shell's and its sleeper's
// process ids.
std::pair<pid_t, pid_t> shellAndSleeper(const std::string& output) {
    // A number that is missing or cannot be read is left as 0, so a short output shows up in the
    // caller's ASSERT_GT on the sleeper.
    std::istringstream numbers(output);
    pid_t shellPid = 0, sleeper = 0;
    numbers >> shellPid >> sleeper;
    return {shellPid, sleeper};
}

// Only PATH is passed, since the environment is replaced whole. No input, working folder, timeout
// or limit is set here; each test adds its own.
ChildProcessRequest shell(const std::string& script) {
    ChildProcessRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", script};
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    return request;
}

TEST(ChildProcessTest, ReportsExitCodeOutputAndSignalNumber) {
    // Exit code 3 comes back as the status with signalled false, and the two streams are captured
    // apart.
    auto exited = runChildProcess(shell("printf out; printf err >&2; exit 3"));
    ASSERT_TRUE(exited) << exited.error().description();
    EXPECT_EQ(exited->status, 3);
    EXPECT_FALSE(exited->signalled);
    EXPECT_EQ(exited->standardOutput, "out");
    EXPECT_EQ(exited->standardError, "err");

    // The shell signals itself, so the status holds the signal number (15 for TERM) rather than an
    // exit code.
    auto killed = runChildProcess(shell("kill -TERM $$"));
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->status, 15);
    EXPECT_TRUE(killed->signalled);
}

TEST(ChildProcessTest, StartFailureIsAnError) {
    ChildProcessRequest request;
    // A program that cannot be executed is an error of kind processStart carrying the system's
    // reason, not a result with a status.
    request.executable = "/nonexistent/program";
    auto result = runChildProcess(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), MCPToolingError::Kind::processStart);
    EXPECT_EQ(result.error().description(), "Could not start /nonexistent/program: No such file or directory");

    ChildProcessRequest elsewhere = shell("pwd");
    // A working folder that cannot be entered gets its own message, distinct from a start failure.
    elsewhere.workingFolder = "/nonexistent/folder";
    auto folder = runChildProcess(elsewhere);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().description(),
              "Could not use the working folder /nonexistent/folder: No such file or directory");
}

TEST(ChildProcessTest, InputIsWrittenAndClosedAndWithoutInputReadsNothing) {
    ChildProcessRequest request = shell("cat; echo end");
    // cat copies the input and then meets end of file. Without input it meets end of file at once,
    // which shows standard input is closed rather than left open for cat to wait on.
    request.input = "hello\n";
    auto echoed = runChildProcess(request);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->standardOutput, "hello\nend\n");
    EXPECT_FALSE(echoed->timedOut);

    auto empty = runChildProcess(shell("cat; echo end"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->standardOutput, "end\n");
}

TEST(ChildProcessTest, EnvironmentIsReplacedWhole) {
    ChildProcessRequest request;
    request.executable = "/usr/bin/env";
    // env prints its whole environment, so a single line means nothing of this test program's
    // variables reached the child.
    request.environment = {{"ONLY", "this"}};
    auto result = runChildProcess(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, "ONLY=this\n");
}

TEST(ChildProcessTest, PassesOnNoDescriptorButTheStandardThree) {
    // A descriptor opened without O_CLOEXEC would normally survive exec; the shell's own
    // descriptor list must still be exactly 0, 1 and 2.
    const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(leaked, 0);
    auto result = runChildProcess(shell("ls /proc/$$/fd"));
    ::close(leaked);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, "0\n1\n2\n");
}

TEST(ChildProcessTest, RunsInItsOwnProcessGroupAndFolder) {
    // Field 5 of /proc/<pid>/stat is the process group; `set --` splits the line into positional
    // parameters. A group equal to the shell's pid means it leads its own group.
    ChildProcessRequest request = shell("set -- $(cat /proc/$$/stat); echo $5 $$; pwd");
    request.workingFolder = "/usr";
    auto result = runChildProcess(request);
    ASSERT_TRUE(result);
    std::istringstream lines(result->standardOutput);
    long group = 0, pid = 0;
    std::string folder;
    lines >> group >> pid >> folder;
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, static_cast<long>(::getpgrp()));
    EXPECT_EQ(folder, "/usr");
}

TEST(ChildProcessTest, ChildThatExitsUnreadGivesNoSigpipe) {
    // A default SIGPIPE would end this test program.
    ChildProcessRequest request;
    request.executable = "/bin/true";
    // 4 << 20 is 4,194,304 bytes, more than a pipe buffers, so writing goes on after /bin/true has
    // exited. The call must still succeed and leave no SIGPIPE pending.
    request.input = std::string(std::size_t(4) << 20, 'x');  // more than a pipe holds
    auto result = runChildProcess(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(ChildProcessTest, OutputBeyondTheLimitIsDrainedAndDropped) {
    // head writes 300000 bytes and only the first 1000 are kept. The rest must still be read, or
    // head would block on a full pipe and never reach its standard-error line.
    ChildProcessRequest request = shell("head -c 300000 /dev/zero; echo done >&2");
    request.outputLimit = 1000;
    auto result = runChildProcess(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->standardOutput.size(), 1000u);
    EXPECT_EQ(result->standardError, "done\n");
}

TEST(ChildProcessTest, TimeOutEndsTheWholeGroup) {
    // The shell's sleeping child holds standard output: signalling the shell
    // alone would leave it, and the read, running.
    const struct {
        const char* name;
        std::string script;
        // Row one ends on TERM at the timeout. Row two ignores TERM, so only the KILL sent after
        // the grace ends it.
        int status;  // the signal that ended the shell
    } rows[] = {
        {"terminated", "echo $$; sleep 30 & echo $!; wait", 15},
        {"killed after the grace", "trap '' TERM; echo $$; sleep 30 & echo $!; wait; wait", 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChildProcessRequest request = shell(row.script);
        // 200 ms timeout plus 200 ms grace is far below the 1500 ms bound and the 30 s sleep, so
        // finishing in time proves the read did not wait for the sleeper.
        request.timeout = 200ms;
        request.grace = 200ms;
        const auto start = std::chrono::steady_clock::now();
        auto result = runChildProcess(request);
        ASSERT_TRUE(result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
        EXPECT_TRUE(result->timedOut);
        EXPECT_TRUE(result->signalled);
        EXPECT_EQ(result->status, row.status);
        const auto [shellPid, sleeper] = shellAndSleeper(result->standardOutput);
        ASSERT_GT(sleeper, 0);
        // Both processes must disappear, including the background sleeper, which only the signal
        // sent to the whole group reaches.
        EXPECT_TRUE(agent_test::waitUntilGone(shellPid));
        EXPECT_TRUE(agent_test::waitUntilGone(sleeper));
    }
}

}  // namespace
}  // namespace dorvane
