/*
 * Runs one child program with posix_spawn and waits for it on the calling thread, using a single
 * poll loop that writes the optional input, drains standard output and error through non-blocking
 * pipes, and watches for the child's end. Descriptor, SpawnSetup and SigpipeGuard each undo their
 * part (open descriptors, spawn attributes, the SIGPIPE mask) on whatever return the run takes. At
 * each expiry the deadline moves through three phases: SIGTERM to the child's group, then SIGKILL,
 * then a short wait for output. The child is reaped only after the loop, so its group id stays
 * reserved while the group is signalled.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace dorvane {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, -1 meaning none; a move leaves the source at -1, so each descriptor is
// closed exactly once.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // The self-move check keeps reset() from closing the descriptor about to be kept.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

bool makePipe(Pipe& pipe) {
    int fds[2];
    // O_CLOEXEC keeps these ends out of any other program this process starts; the child receives
    // its ends through dup2, whose copies do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = Descriptor(fds[0]);
    pipe.write = Descriptor(fds[1]);
    return true;
}

// The write loop and drain() depend on getting EAGAIN instead of blocking when a pipe is full or
// empty.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Frees what posix_spawn needs, whatever way the start ends.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// SIGPIPE blocked for this thread while the call runs; one raised by our own
// write to a closed pipe is taken back before the mask is restored.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending before the call is not this call's, so the destructor leaves
        // it pending.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
    }
    ~SigpipeGuard() {
        if (raised_ && !wasPending_) {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            const timespec zero{0, 0};
            // A zero timeout makes sigtimedwait take a pending SIGPIPE without ever waiting; the
            // loop repeats until none is left, and only then is the old mask restored.
            while (sigtimedwait(&pipeOnly, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    void noteBrokenPipe() { raised_ = true; }

private:
    sigset_t previous_;
    bool wasPending_ = false;
    bool raised_ = false;
};

// A pidfd turns readable when the child ends, so poll can wake on the exit; where it is
// unavailable this returns -1 and the loop polls more often instead.
int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

struct OutputStream {
    Descriptor fd;
    std::string* sink;
    bool overflowed = false;
};

// Reads what is there now; false at the end of the stream.
bool drain(OutputStream& stream, std::size_t limit) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(stream.fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            // The min keeps the subtraction from wrapping if the sink is already at or over the
            // limit.
            const std::size_t room = limit - std::min(limit, stream.sink->size());
            stream.sink->append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
            if (static_cast<std::size_t>(n) > room) stream.overflowed = true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// A text cut at the limit loses the part of a character it split.
void dropCutCharacter(std::string& text) {
    // Steps back over up to four 10xxxxxx bytes, then compares their count with the count the lead
    // byte needs. Example: a text ending E2 82 finds one continuation byte, E2 needs two, so both
    // bytes are cut; a text ending E2 82 AC is kept.
    std::size_t start = text.size();
    int continuation = 0;
    while (start > 0 && continuation < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++continuation;
    }
    if (start == 0) return;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const int expected = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (expected > continuation) text.resize(start - 1);
}

}  // namespace

// Each entry is split at its first '=', so a value may hold '='. Entries with no '=' or an empty
// name are skipped, and emplace keeps the first of two equal names.
EnvironmentVariables processEnvironment() {
    EnvironmentVariables variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

ToolingResult<ChildProcessResult> runChildProcess(const ChildProcessRequest& request) {
    // Checked before any pipe is made, so a bad folder is reported as a file-system error rather
    // than as a failed start.
    if (request.workingFolder) {
        struct stat st {};
        if (::stat(request.workingFolder->c_str(), &st) != 0)
            return MCPToolingError::fileSystem("Could not use the working folder", *request.workingFolder, errno);
        if (!S_ISDIR(st.st_mode))
            return MCPToolingError::fileSystem("Could not use the working folder", *request.workingFolder, ENOTDIR);
    }
    Pipe input, output, error;
    if ((request.input && !makePipe(input)) || !makePipe(output) || !makePipe(error))
        return MCPToolingError::processStart(request.executable, errno);

    SpawnSetup setup;
    // Without input the child reads /dev/null and gets end of file at once instead of inheriting
    // the caller's stdin.
    if (request.input)
        posix_spawn_file_actions_adddup2(&setup.actions, input.read.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, output.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, error.write.get(), STDERR_FILENO);
    // Closes every descriptor above stderr in the child, including any of the caller's that lack
    // O_CLOEXEC.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (request.workingFolder) posix_spawn_file_actions_addchdir_np(&setup.actions, request.workingFolder->c_str());

    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Group 0 makes the child the leader of a new group whose id is its pid, which is what
    // kill(-pid, ...) addresses; the full default set resets every signal disposition.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);

    // argv and envp point into these strings, which must outlive posix_spawn.
    std::vector<std::string> argumentTexts;
    argumentTexts.push_back(request.executable);
    argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : request.environment) environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);

    // Set up before spawning so it covers every input write; its destructor runs on each return
    // below.
    SigpipeGuard sigpipe;
    pid_t pid = 0;
    const int spawnError =
        posix_spawn(&pid, request.executable.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (spawnError != 0) return MCPToolingError::processStart(request.executable, spawnError);

    // The parent's copies of the child's ends must go, or the output pipes never reach end of file
    // and the input pipe never reports EPIPE.
    input.read.reset();
    output.write.reset();
    error.write.reset();

    ChildProcessResult result;
    OutputStream streams[2] = {{std::move(output.read), &result.standardOutput},
                               {std::move(error.read), &result.standardError}};
    for (auto& stream : streams) setNonBlocking(stream.fd.get());
    Descriptor pending = std::move(input.write);
    std::size_t written = 0;
    if (pending.valid()) setNonBlocking(pending.get());
    Descriptor processFd(openProcessDescriptor(pid));

    // The child's end is observed without reaping it: while it is a zombie,
    // its process group id cannot be taken by another group, so signalling
    // the group never reaches a stranger.
    bool exited = false;
    siginfo_t ending{};
    // WNOWAIT leaves the child unreaped. Because info starts zeroed, si_pid tells a real exit
    // apart from WNOHANG finding nothing.
    auto observe = [&](bool block) {
        if (exited) return;
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) == 0) {
                if (info.si_pid == pid) {
                    exited = true;
                    ending = info;
                }
                return;
            }
            if (errno != EINTR) return;
        }
    };

    enum class Phase { running, terminating, killed };
    Phase phase = Phase::running;
    auto deadline = Clock::now() + request.timeout;
    // Without a process descriptor to wait on, the child's end is looked for
    // every few milliseconds.
    const auto tick = std::chrono::milliseconds(processFd.valid() ? 1000 : 10);

    for (;;) {
        const bool outputOpen = streams[0].fd.valid() || streams[1].fd.valid();
        // The loop ends only when the child has exited and both streams are closed, so output
        // written just before the exit is kept.
        if (exited && !outputOpen) break;

        const auto now = Clock::now();
        if (now >= deadline) {
            if (phase == Phase::running) {
                // A child that has exited but whose output a descendant still holds open is not
                // counted as timed out; closing the input lets a child blocked on stdin see end of
                // file.
                result.timedOut = !exited;
                ::kill(-pid, SIGTERM);
                pending.reset();
                phase = Phase::terminating;
                deadline = now + request.grace;
                continue;
            }
            if (phase == Phase::terminating) {
                ::kill(-pid, SIGKILL);
                phase = Phase::killed;
                // Output still held open by a process outside the group is
                // not waited for long.
                deadline = now + std::chrono::milliseconds(250);
                continue;
            }
            // A third expiry, after SIGKILL, leaves the loop even if output is still open.
            break;
        }

        std::vector<pollfd> watched;
        if (pending.valid()) watched.push_back({pending.get(), POLLOUT, 0});
        for (auto& stream : streams)
            if (stream.fd.valid()) watched.push_back({stream.fd.get(), POLLIN, 0});
        if (!exited && processFd.valid()) watched.push_back({processFd.get(), POLLIN, 0});
        // The milliseconds are truncated, so 1 ms is added to keep poll from waking just before
        // the deadline; for example, 3.4 ms left gives 3 + 1 = 4 ms, capped at the tick.
        const auto wait = std::min(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1), tick);
        const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) break;

        // Writes are tried every round whatever poll reported, because the descriptor is
        // non-blocking and a full pipe just yields EAGAIN.
        if (pending.valid()) {
            const std::string& bytes = *request.input;
            while (written < bytes.size()) {
                const ssize_t n = ::write(pending.get(), bytes.data() + written, bytes.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // The child closed its stdin: the rest of the input is dropped, and the guard is
                // told so that it takes back the SIGPIPE.
                if (n < 0 && errno == EPIPE) {
                    sigpipe.noteBrokenPipe();
                    written = bytes.size();
                }
                break;
            }
            // Closing after the last byte gives the child end of file; empty input is closed on
            // the first round.
            if (written >= bytes.size()) pending.reset();
        }
        for (auto& stream : streams)
            if (stream.fd.valid() && !drain(stream, request.outputLimit)) stream.fd.reset();
        observe(false);
    }

    // Only a failed poll leaves the loop with the child running.
    if (!exited) ::kill(-pid, SIGKILL);
    // Blocks until the child has ended.
    observe(true);
    // Nothing the child started in its group outlives the call.
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (auto& stream : streams)
        if (stream.overflowed) dropCutCharacter(*stream.sink);
    // si_status holds the exit code for a normal exit and the signal number otherwise.
    result.signalled = ending.si_code == CLD_KILLED || ending.si_code == CLD_DUMPED;
    result.status = ending.si_status;
    return result;
}

}  // namespace dorvane
