// One program per user: a second guard on the same folder is refused and
// reaches the first, which is asked to bring its window forward; once the
// first is gone (also killed, leaving its socket file) the next one starts.
// A first that does not answer is reported as such, a quitting one is
// waited for, and a folder that another user owns or can enter is never
// trusted.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SingleInstance.h"

using dorvane::SingleInstance;
using Handover = SingleInstance::Handover;

namespace {

const QString kRaised = QStringLiteral("dorvane-files: already running; its window was brought forward");
const QString kNoAnswer = QStringLiteral(
    "dorvane-files: already running, but its window does not answer; close it or end it, then start again");
const QString kQuitting = QStringLiteral("dorvane-files: the running window is quitting; starting when it ends");
const QString kFinishing = QStringLiteral(
    "dorvane-files: the running window is finishing a move to the Trash or an undo; starting when it ends");
// The line of a start that gave up after waiting `seconds` for a quit.
QString quitNotEnded(int seconds) {
    return QStringLiteral(
               "dorvane-files: the running window did not finish quitting within %1 seconds; end it, then start "
               "again")
        .arg(seconds);
}

QByteArray local(const QString& path) { return QFile::encodeName(path); }

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(local(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The lines a guard says, from any thread.
class Said {
public:
    std::function<void(const QString&)> sink() {
        return [this](const QString& line) {
            const std::lock_guard<std::mutex> lock(mutex_);
            lines_ << line;
        };
    }
    QStringList lines() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

// A runtime folder and a cache folder of the user's own, in a temporary
// folder.
struct Folders {
    Folders() {
        QDir(root.path()).mkpath(QStringLiteral("run"));
        QDir(root.path()).mkpath(QStringLiteral("cache"));
        ::chmod(local(runtime).constData(), 0700);
    }
    SingleInstance::Setup setup(Said& said) const {
        SingleInstance::Setup setup;
        setup.runtimeFolder = runtime;
        setup.privateFolder = privateFolder;
        setup.say = said.sink();
        return setup;
    }
    QTemporaryDir root;
    const QString runtime = root.filePath(QStringLiteral("run"));
    const QString guard = runtime + QStringLiteral("/dorvane-files");
    const QString privateFolder = root.filePath(QStringLiteral("cache/dorvane-files"));
};

// Gives `path` to another user; false when this process may not (not root).
bool giveAway(const QString& path) { return ::lchown(local(path).constData(), 1001, 1001) == 0; }

// Takes the instance lock in `folder` (made 0700 when missing); its file.
int takeLock(const QString& folder) {
    QDir().mkpath(folder);
    ::chmod(local(folder).constData(), 0700);
    const int lockFd =
        ::open(local(folder + QStringLiteral("/instance.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
    return lockFd;
}

// Listens on the socket `path` (a new file) with room for `queue` requests
// beyond the first, as listen() counts them; its file.
int listenAt(const QByteArray& path, int queue) {
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size() + 1);
    EXPECT_EQ(::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listenFd, queue), 0);
    return listenFd;
}

// Holds the lock in `folder` and listens there (with the queue of earlier
// versions, unless told), but never answers: a hung first instance.
struct HungFirst {
    explicit HungFirst(const QString& folder, int queue = 4)
        : lockFd(takeLock(folder)), listenFd(listenAt(local(folder + QStringLiteral("/instance.socket")), queue)) {}
    ~HungFirst() {
        ::close(listenFd);
        ::close(lockFd);
    }
    int lockFd = -1;
    int listenFd = -1;
};

TEST(SingleInstance, ASecondStartIsRefusedAndRaisesTheFirst) {
    Folders folders;
    Said said;
    auto first = std::make_unique<SingleInstance>(folders.setup(said));
    ASSERT_TRUE(first->isFirst());
    EXPECT_EQ(first->folder(), folders.guard);
    EXPECT_EQ(modeOf(folders.guard), 0700u);
    QSignalSpy raised(first.get(), &SingleInstance::raiseRequested);

    {
        SingleInstance second(folders.setup(said));
        EXPECT_FALSE(second.isFirst());
        // The second waits for the answer the first gives from its event loop.
        Handover outcome = Handover::noAnswer;
        std::thread asking([&] { outcome = second.handOver(); });
        EXPECT_TRUE(raised.wait(5000));
        asking.join();
        EXPECT_EQ(outcome, Handover::raised);
    }
    EXPECT_EQ(raised.count(), 1);
    EXPECT_EQ(said.lines(), QStringList{kRaised});

    // The first gone, the next start is the one.
    first.reset();
    const SingleInstance next(folders.setup(said));
    EXPECT_TRUE(next.isFirst());
}

// A socket file left behind by a killed instance does not hold the lock:
// the next start takes over, and a later one reaches it.
TEST(SingleInstance, AStaleSocketFileIsReplaced) {
    Folders folders;
    Said said;
    ASSERT_EQ(::mkdir(local(folders.guard).constData(), 0700), 0);
    {
        QFile stale(folders.guard + QStringLiteral("/instance.socket"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    const SingleInstance first(folders.setup(said));
    ASSERT_TRUE(first.isFirst());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    SingleInstance second(folders.setup(said));
    Handover outcome = Handover::noAnswer;
    std::thread asking([&] { outcome = second.handOver(); });
    EXPECT_TRUE(raised.wait(5000));
    asking.join();
    EXPECT_EQ(outcome, Handover::raised);
}

// A runtime folder or an instance folder that another user owns or can
// enter is not used, so a lock someone else holds there keeps nothing out:
// the guard says why and uses the private folder.
TEST(SingleInstance, ASharedOrForeignFolderIsNotUsed) {
    struct Case {
        const char* name;
        std::function<bool(const Folders&)> spoil;  // false: cannot be set up here (not root)
        QString warning;                            // %1 runtime, %2 instance folder, %3 private folder
    };
    const Case cases[] = {
        {"runtime folder open to all",
         [](const Folders& f) { return ::chmod(local(f.runtime).constData(), 0777) == 0; },
         QStringLiteral("dorvane-files: not using the runtime folder %1: its mode is 0777, not 0700; using the private "
                        "folder %3 instead")},
        {"runtime folder of another user", [](const Folders& f) { return giveAway(f.runtime); },
         QStringLiteral("dorvane-files: not using the runtime folder %1: it belongs to another user (uid 1001); using "
                        "the private folder %3 instead")},
        {"instance folder others can enter",
         [](const Folders& f) {
             return ::chmod(local(f.guard).constData(), 0711) == 0;
         },
         QStringLiteral("dorvane-files: not using the instance folder %2: its mode is 0711, not 0700; using the "
                        "private folder %3 instead")},
        {"instance folder of another user", [](const Folders& f) { return giveAway(f.guard); },
         QStringLiteral("dorvane-files: not using the instance folder %2: it belongs to another user (uid 1001); "
                        "using the private folder %3 instead")},
        {"instance folder is a link",
         [](const Folders& f) {
             const QString elsewhere = f.root.filePath(QStringLiteral("elsewhere"));
             return ::mkdir(local(elsewhere).constData(), 0700) == 0 &&
                    ::rename(local(f.guard).constData(), local(elsewhere + QStringLiteral("/x")).constData()) == 0 &&
                    ::symlink(local(elsewhere).constData(), local(f.guard).constData()) == 0;
         },
         QStringLiteral("dorvane-files: not using the instance folder %2: it is a symbolic link; using the private "
                        "folder %3 instead")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folders folders;
        Said said;
        // Someone else's start holds the lock in the shared folder.
        const HungFirst foreign(folders.guard);
        if (!c.spoil(folders)) {
            std::printf("skipped \"%s\": needs root to give a folder away\n", c.name);
            continue;
        }
        const SingleInstance guard(folders.setup(said));
        EXPECT_TRUE(guard.isFirst());
        EXPECT_EQ(guard.folder(), folders.privateFolder);
        EXPECT_EQ(modeOf(folders.privateFolder), 0700u);
        QString warning = c.warning;
        warning.replace(QStringLiteral("%1"), folders.runtime)
            .replace(QStringLiteral("%2"), folders.guard)
            .replace(QStringLiteral("%3"), folders.privateFolder);
        EXPECT_EQ(said.lines().join(u'\n').toStdString(), warning.toStdString());
    }
}

// Without a runtime folder the private folder is used, silently; when it
// is not private either, the program starts without the guard and says so.
TEST(SingleInstance, ThePrivateFolderIsCheckedTheSameWay) {
    struct Case {
        const char* name;
        std::function<bool(const QString&)> spoil;
        QString warning;  // empty: the folder is used
    };
    const Case cases[] = {
        {"made", [](const QString&) { return true; }, {}},
        {"open to others",
         [](const QString& folder) {
             return ::mkdir(local(folder).constData(), 0700) == 0 && ::chmod(local(folder).constData(), 0755) == 0;
         },
         QStringLiteral("dorvane-files: not using the private folder %1: its mode is 0755, not 0700; starting without "
                        "checking for a running window")},
        {"of another user",
         [](const QString& folder) { return ::mkdir(local(folder).constData(), 0700) == 0 && giveAway(folder); },
         QStringLiteral("dorvane-files: not using the private folder %1: it belongs to another user (uid 1001); "
                        "starting without checking for a running window")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folders folders;
        Said said;
        if (!c.spoil(folders.privateFolder)) {
            std::printf("skipped \"%s\": needs root to give a folder away\n", c.name);
            continue;
        }
        SingleInstance::Setup setup = folders.setup(said);
        setup.runtimeFolder.clear();
        const SingleInstance guard(setup);
        EXPECT_TRUE(guard.isFirst());
        if (c.warning.isEmpty()) {
            EXPECT_EQ(guard.folder(), folders.privateFolder);
            EXPECT_EQ(modeOf(folders.privateFolder), 0700u);
            EXPECT_TRUE(said.lines().isEmpty());
        } else {
            EXPECT_TRUE(guard.folder().isEmpty());
            EXPECT_EQ(said.lines().join(u'\n').toStdString(), c.warning.arg(folders.privateFolder).toStdString());
        }
    }
}

TEST(SingleInstance, OnlyAFolderTheUserOwnsWithMode0700IsPrivate) {
    struct Case {
        mode_t mode;
        uid_t owner;
        const char* fault;  // null: private
    };
    const Case cases[] = {
        {S_IFDIR | 0700, 1000, nullptr},
        {S_IFDIR | 0700, 1001, "it belongs to another user (uid 1001)"},
        {S_IFDIR | 0750, 1000, "its mode is 0750, not 0700"},
        {S_IFDIR | 0701, 1000, "its mode is 0701, not 0700"},
        {S_IFDIR | 01777, 0, "it belongs to another user (uid 0)"},
        {S_IFLNK | 0777, 1000, "it is a symbolic link"},
        {S_IFREG | 0700, 1000, "it is not a folder"},
    };
    for (const Case& c : cases) {
        struct stat st {};
        st.st_mode = c.mode;
        st.st_uid = c.owner;
        const std::optional<QString> fault = SingleInstance::privacyFault(st, 1000);
        EXPECT_EQ(fault.value_or(QString()), c.fault ? QString::fromLatin1(c.fault) : QString()) << std::oct << c.mode;
    }
}

// A later start made and asked on a QThread of its own (it listens there
// once it is the first); what it did comes back through a future, a
// hand-off a thread sanitizer sees. A start that became the first ends
// there, or stays so, as one that runs a window: it answers raise requests
// from an event loop on that thread (counted in raises()) until the helper
// is destroyed. A window built slowly runs that loop only once
// buildWindow() is called: requests wait in its queue until then.
struct LaterStart {
    Handover outcome = Handover::noAnswer;
    bool first = false;
};
enum class AsFirst { ends, runsAWindow, runsAWindowBuiltSlowly };
class LaterStartThread {
public:
    explicit LaterStartThread(SingleInstance::Setup setup, AsFirst asFirst = AsFirst::ends)
        : thread_(QThread::create([this, setup = std::move(setup), asFirst] {
              SingleInstance later(setup);
              const Handover outcome = later.handOver();
              if (asFirst == AsFirst::ends || !later.isFirst()) {
                  done_.set_value(LaterStart{outcome, later.isFirst()});
                  return;
              }
              QObject::connect(&later, &SingleInstance::raiseRequested, [this] { ++raises_; });
              QEventLoop window;
              bool stopping = false;
              {
                  const std::lock_guard<std::mutex> lock(mutex_);
                  stopping = stopping_;
                  if (!stopping) window_ = &window;
              }
              done_.set_value(LaterStart{outcome, true});
              if (stopping) return;
              if (asFirst == AsFirst::runsAWindowBuiltSlowly) {
                  std::unique_lock<std::mutex> lock(mutex_);
                  built_.wait_for(lock, std::chrono::seconds(30), [this] { return windowBuilt_ || stopping_; });
              }
              window.exec();
              const std::lock_guard<std::mutex> lock(mutex_);
              window_ = nullptr;
          })) {
        thread_->start();
    }
    ~LaterStartThread() {
        {
            // A quit posted before the loop runs ends it as soon as it does.
            // Posted by name, so the call is made and carried inside Qt
            // (whose own locks a thread sanitizer cannot see).
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            if (window_) QMetaObject::invokeMethod(window_, "quit", Qt::QueuedConnection);
        }
        built_.notify_all();
        thread_->wait();
        // The thread's last use of the helper is under mutex_: taken once
        // more, it is handed back where a thread sanitizer sees it (it does
        // not see QThread::wait()), before the helper is freed.
        const std::lock_guard<std::mutex> lock(mutex_);
    }
    void buildWindow() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            windowBuilt_ = true;
        }
        built_.notify_all();
    }
    std::future<LaterStart>& result() { return result_; }
    int raises() const { return raises_.load(); }

private:
    std::promise<LaterStart> done_;
    std::future<LaterStart> result_ = done_.get_future();
    std::atomic<int> raises_{0};
    std::mutex mutex_;
    bool stopping_ = false;          // guarded by mutex_
    bool windowBuilt_ = false;       // guarded by mutex_
    std::condition_variable built_;  // stopping_ or windowBuilt_ set
    QEventLoop* window_ = nullptr;   // guarded by mutex_; set while the loop may run
    std::unique_ptr<QThread> thread_;
};

// A first whose windows are closed: it answers that it is quitting, or
// finishing a move to the Trash or an undo.
std::unique_ptr<SingleInstance> quittingFirst(const Folders& folders, Said& said, bool finishing) {
    auto first = std::make_unique<SingleInstance>(folders.setup(said));
    EXPECT_TRUE(first->isFirst());
    first->answerQuitting(finishing);
    return first;
}

// A first played from a script, as a later start sees it. It holds the
// lock from its making to the end of the script (a quitting window and the
// successor that took the lock from it look the same to the lock) and is,
// phase after phase, one window or the next. A window writes its number
// into the lock file as its id when it takes the place, and listens on a
// socket file of its own through its phases: answering each request with
// the phase's line, or, stopped, taking none; in a phase without an answer
// it does not listen (a successor that has the lock but has not started to
// listen). Destroying it stops the script.
struct Phase {
    int window;                       // its phases follow each other
    const char* answer;               // with its newline; null: not listening; empty: stopped
    std::chrono::milliseconds lasts;  // from the phase's first answer; when it gives none, from its start
};
class ScriptedFirst {
public:
    ScriptedFirst(const QString& folder, std::vector<Phase> script) {
        EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
        player_ = std::thread([lockFd = takeLock(folder), socket = local(folder + QStringLiteral("/instance.socket")),
                               script = std::move(script), stopFd = stop_[0]] {
            int window = 0;
            int listenFd = -1;
            for (const Phase& phase : script) {
                if (phase.window != window) {  // the last window has ended; the next took its place
                    stopListening(listenFd, socket);
                    window = phase.window;
                    const std::string id = std::to_string(window);
                    EXPECT_EQ(::ftruncate(lockFd, 0), 0);
                    EXPECT_EQ(::pwrite(lockFd, id.data(), id.size(), 0), ssize_t(id.size()));
                }
                if (!phase.answer)
                    stopListening(listenFd, socket);
                else if (listenFd < 0)
                    listenFd = listenAt(socket, 4);
                if (!play(phase, listenFd, stopFd)) break;
            }
            stopListening(listenFd, socket);
            ::close(lockFd);  // the last window has ended
        });
    }
    ~ScriptedFirst() {
        (void)::write(stop_[1], "x", 1);
        player_.join();
        for (const int fd : stop_) ::close(fd);
    }

private:
    // Plays one phase on `listenFd` (-1: not listening); false when stopped.
    static bool play(const Phase& phase, int listenFd, int stopFd) {
        using Clock = std::chrono::steady_clock;
        const bool answers = phase.answer && *phase.answer;
        std::optional<Clock::time_point> end;
        if (!answers) end = Clock::now() + phase.lasts;
        for (;;) {
            int timeout = -1;  // until the first request
            if (end) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now()).count();
                if (left <= 0) return true;
                timeout = int(left);
            }
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
            if (::poll(fds, answers ? 2 : 1, timeout) < 0) continue;
            if (fds[0].revents != 0) return false;
            if (!answers || fds[1].revents == 0) continue;
            if (const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC); client >= 0) {
                (void)::send(client, phase.answer, std::strlen(phase.answer), MSG_NOSIGNAL);
                ::close(client);
            }
            if (!end) end = Clock::now() + phase.lasts;
        }
    }
    // Requests still queued are dropped unread.
    static void stopListening(int& listenFd, const QByteArray& socket) {
        if (listenFd < 0) return;
        ::unlink(socket.constData());
        ::close(std::exchange(listenFd, -1));
    }

    int stop_[2] = {-1, -1};
    std::thread player_;
};

// Sockets that the kernel lists under the path `path` in /proc/net/unix:
// with `listening`, those that listen there (flagged as accepting,
// 00010000); else the requests to them that wait in a queue or were taken
// and are not yet closed.
int socketsAt(const QByteArray& path, bool listening) {
    std::ifstream table("/proc/net/unix");
    int count = 0;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, name;
        if (fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> name &&
            name == path.toStdString() && (flags == "00010000") == listening)
            ++count;
    }
    return count;
}

// Whether `holds` comes true within 30 seconds, looked at every few
// milliseconds without running this thread's event loop.
bool comesTrue(const std::function<bool()>& holds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A first that holds the lock and the socket but never answers is not said
// to have raised its window: the start says it does not answer and fails.
TEST(SingleInstance, AFirstThatDoesNotAnswerIsReportedAsSuch) {
    Folders folders;
    Said said;
    const HungFirst hung(folders.guard);
    SingleInstance::Setup setup = folders.setup(said);
    setup.answerTime = std::chrono::milliseconds(20);  // it never answers: any time will do
    SingleInstance second(setup);
    ASSERT_FALSE(second.isFirst());
    EXPECT_EQ(second.handOver(), Handover::noAnswer);
    EXPECT_FALSE(second.isFirst());
    EXPECT_EQ(said.lines(), QStringList{kNoAnswer});
}

// A first that is quitting (its windows closed, a move to the Trash or an
// undo perhaps still to end) answers so; the later start says it waits,
// waits for the first's end and then is the first.
TEST(SingleInstance, AQuittingFirstIsWaitedForAndThenReplaced) {
    for (const bool finishing : {false, true}) {
        SCOPED_TRACE(finishing ? "finishing a Trash job" : "quitting");
        Folders folders;
        Said said;
        auto first = quittingFirst(folders, said, finishing);

        LaterStartThread later(folders.setup(said));
        const QString waiting = finishing ? kFinishing : kQuitting;
        ASSERT_TRUE(QTest::qWaitFor([&] { return said.lines().contains(waiting); }));
        EXPECT_NE(later.result().wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << "it starts only once the first has ended";

        first.reset();
        ASSERT_EQ(later.result().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const LaterStart result = later.result().get();
        EXPECT_EQ(result.outcome, Handover::becameFirst);
        EXPECT_TRUE(result.first);
        EXPECT_EQ(said.lines(), QStringList{waiting});
    }
}

// A first whose quit does not end (an undo on a network home that hangs)
// keeps a later start waiting for the quit time only: the start says why it
// gives up, after how long (the limit in use), and what to do, and fails.
TEST(SingleInstance, AStartBehindAQuitThatDoesNotEndGivesUp) {
    const struct {
        const char* name;
        bool finishing;
        std::chrono::milliseconds quitTime;  // it never ends: any time will do
        int secondsSaid;
    } rows[] = {
        {"quitting", false, std::chrono::milliseconds(1500), 2},  // rounded up
        {"finishing a Trash job", true, std::chrono::milliseconds(2500), 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool finishing = row.finishing;
        Folders folders;
        Said said;
        auto first = quittingFirst(folders, said, finishing);

        SingleInstance::Setup setup = folders.setup(said);
        setup.quitTime = row.quitTime;
        LaterStartThread later(setup);
        if (later.result().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            first.reset();  // lets a start that waits without a limit go
            ADD_FAILURE() << "the start waited past its limit";
        }
        const LaterStart result = later.result().get();
        EXPECT_EQ(result.outcome, Handover::quitNotEnded);
        EXPECT_FALSE(result.first);
        EXPECT_EQ(said.lines(), (QStringList{finishing ? kFinishing : kQuitting, quitNotEnded(row.secondsSaid)}));
    }
}

// Two starts wait behind one quitting first. When it ends, one takes its
// place and runs a window; the other finds that new first holding the lock
// and hands over to it as any later start does (its window raised, the
// start done), rather than waiting out the quit time and telling the user
// to end a window that is not quitting at all.
TEST(SingleInstance, TwoStartsBehindOneQuitHandOverToTheOneThatTookOver) {
    Folders folders;
    Said said;
    auto first = quittingFirst(folders, said, false);

    SingleInstance::Setup setup = folders.setup(said);
    setup.quitTime = std::chrono::seconds(10);  // far past a hand-over, well short of the test's own limits
    LaterStartThread one(setup, AsFirst::runsAWindow);
    LaterStartThread other(setup, AsFirst::runsAWindow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return said.lines().count(kQuitting) == 2; }, 30'000));

    first.reset();
    ASSERT_EQ(one.result().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(other.result().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const LaterStart results[] = {one.result().get(), other.result().get()};
    const bool oneTookOver = results[0].first;
    const LaterStart& tookOver = results[oneTookOver ? 0 : 1];
    const LaterStart& handedOver = results[oneTookOver ? 1 : 0];
    EXPECT_EQ(tookOver.outcome, Handover::becameFirst);
    EXPECT_TRUE(tookOver.first);
    EXPECT_EQ(handedOver.outcome, Handover::raised);
    EXPECT_FALSE(handedOver.first);
    EXPECT_EQ((oneTookOver ? one : other).raises(), 1) << "the new first brings its window forward";
    EXPECT_EQ((oneTookOver ? other : one).raises(), 0);
    EXPECT_EQ(said.lines().join(u'\n').toStdString(),
              (QStringList{kQuitting, kQuitting, kRaised}).join(u'\n').toStdString());
}

// A burst of starts while the first is still building its window (its
// requests not yet taken) all wait for its answer and hand over to it: none
// is told that the window does not answer. The first's queue holds the
// burst; a start that finds a first's queue full (that of an earlier
// version, which held few) asks again until it gets in.
TEST(SingleInstance, ABurstOfStartsWhileTheWindowIsBuiltHandsOverToIt) {
    constexpr int kStarts = 20;
    for (const bool fullQueue : {false, true}) {
        SCOPED_TRACE(fullQueue ? "a first whose queue is full" : "a first still building its window");
        Folders folders;
        Said said;
        SingleInstance::Setup setup = folders.setup(said);
        setup.answerTime = std::chrono::seconds(30);  // far past any building here
        const QByteArray socket = local(folders.guard + QStringLiteral("/instance.socket"));
        // This version's first lives on this thread: the requests wait until
        // the thread runs its event loop, as while a window is being built.
        std::unique_ptr<SingleInstance> first;
        std::unique_ptr<HungFirst> earlier;
        int filler = -1;
        if (fullQueue) {
            earlier = std::make_unique<HungFirst>(folders.guard, 0);  // room for one request
            filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socket.constData(), socket.size() + 1);
            ASSERT_EQ(::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        } else {
            first = std::make_unique<SingleInstance>(setup);
            ASSERT_TRUE(first->isFirst());
        }
        std::vector<std::unique_ptr<LaterStartThread>> starts;
        for (int i = 0; i < kStarts; ++i) starts.push_back(std::make_unique<LaterStartThread>(setup));
        const auto waiting = [&] {
            return int(std::count_if(starts.begin(), starts.end(), [](const auto& start) {
                return start->result().wait_for(std::chrono::seconds(0)) != std::future_status::ready;
            }));
        };
        if (fullQueue) {
            // Takes the requests one at a time, the filler's first.
            ASSERT_TRUE(comesTrue([&] {
                pollfd request{earlier->listenFd, POLLIN, 0};
                if (::poll(&request, 1, 0) == 1) {
                    const int client = ::accept4(earlier->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                    (void)::send(client, "raised\n", 7, MSG_NOSIGNAL);
                    ::close(client);
                }
                return waiting() == 0;
            }));
            ::close(filler);
        } else {
            // Every start asks while the window is built (one turned away has
            // ended); then the event loop runs and answers them.
            ASSERT_TRUE(comesTrue([&] { return socketsAt(socket, false) == waiting(); }));
            ASSERT_TRUE(QTest::qWaitFor([&] { return waiting() == 0; }, 30'000));
        }
        for (const auto& start : starts) {
            const LaterStart result = start->result().get();
            EXPECT_EQ(result.outcome, Handover::raised);
            EXPECT_FALSE(result.first);
        }
        EXPECT_EQ(said.lines().join(u'\n').toStdString(), QStringList(kStarts, kRaised).join(u'\n').toStdString());
    }
}

// A start behind a quit gives up only when one window's quit outlasts the
// quit time. A successor that took the lock as the quit ended is a new
// window with the answer time to answer, also when that runs past the quit
// time; and a successor that quits in turn has a quit time of its own, so
// two quits each shorter than it, together longer, keep the start waiting
// until the last has ended.
TEST(SingleInstance, AStartBehindAQuitGivesUpOnlyWhenOneQuitOutlastsTheQuitTime) {
    using std::chrono::milliseconds;
    const milliseconds quitTime(2000);
    const struct {
        const char* name;
        std::vector<Phase> script;
        Handover outcome;
        QStringList said;
    } rows[] = {
        {"a successor that answers once the quit time has run out",
         {{1, "quitting\n", milliseconds(1000)}, {2, nullptr, quitTime}, {2, "raised\n", milliseconds(0)}},
         Handover::raised,
         {kQuitting, kRaised}},
        {"a successor that quits in turn",
         {{1, "quitting\n", milliseconds(1200)}, {2, "quitting\n", milliseconds(1200)}},
         Handover::becameFirst,
         {kQuitting}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Folders folders;
        Said said;
        const ScriptedFirst first(folders.guard, row.script);
        SingleInstance::Setup setup = folders.setup(said);
        setup.quitTime = quitTime;
        LaterStartThread later(setup);
        ASSERT_EQ(later.result().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const LaterStart result = later.result().get();
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_EQ(result.first, row.outcome == Handover::becameFirst);
        EXPECT_EQ(said.lines().join(u'\n').toStdString(), row.said.join(u'\n').toStdString());
    }
}

// Once a window said it is quitting, a start waits on its lock for the
// quit time whatever its socket does: stopped (SIGSTOP, as a swap storm at
// logout can) for longer than the answer time, or its socket file removed,
// the window is waited for and replaced once it ends; its socket file
// touched or its mode changed again and again, the quit time is neither
// started anew nor cut short.
TEST(SingleInstance, AQuittingWindowIsWaitedForWhateverItsSocketDoes) {
    using std::chrono::milliseconds;
    const milliseconds quitTime(1500);
    const milliseconds quitLasts(700);  // well within the quit time
    const struct {
        const char* name;
        std::vector<Phase> script;
        std::function<void(const QByteArray&)> disturb;  // the socket file, again and again
        Handover outcome;
    } rows[] = {
        {"stopped",
         {{1, "quitting\n", milliseconds(0)}, {1, "", quitLasts}},
         [](const QByteArray&) {},
         Handover::becameFirst},
        {"its socket file removed",
         {{1, "quitting\n", quitLasts}},
         [](const QByteArray& socket) { ::unlink(socket.constData()); },
         Handover::becameFirst},
        {"its socket file touched",
         {{1, "quitting\n", std::chrono::minutes(1)}},
         [](const QByteArray& socket) { ::utimensat(AT_FDCWD, socket.constData(), nullptr, 0); },
         Handover::quitNotEnded},
        {"its socket file's mode changed",
         {{1, "quitting\n", std::chrono::minutes(1)}},
         [](const QByteArray& socket) { ::chmod(socket.constData(), 0700); },
         Handover::quitNotEnded},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Folders folders;
        Said said;
        SingleInstance::Setup setup = folders.setup(said);
        setup.answerTime = milliseconds(200);  // far shorter than the quit
        setup.quitTime = quitTime;
        auto first = std::make_unique<ScriptedFirst>(folders.guard, row.script);
        const auto began = std::chrono::steady_clock::now();
        LaterStartThread later(setup);
        ASSERT_TRUE(comesTrue([&] { return said.lines().contains(kQuitting); }));
        const QByteArray socket = local(folders.guard + QStringLiteral("/instance.socket"));
        if (!comesTrue([&] {
                row.disturb(socket);
                return later.result().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            })) {
            first.reset();  // lets a start that waits without a limit go
            ADD_FAILURE() << "the start waited past its limit";
        }
        const LaterStart result = later.result().get();
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_EQ(result.first, row.outcome == Handover::becameFirst);
        if (row.outcome == Handover::quitNotEnded) {
            EXPECT_GE(std::chrono::steady_clock::now() - began, quitTime) << "the quit time was cut short";
            EXPECT_EQ(said.lines().join(u'\n').toStdString(),
                      (QStringList{kQuitting, quitNotEnded(2)}).join(u'\n').toStdString());
        } else {
            EXPECT_EQ(said.lines().join(u'\n').toStdString(), kQuitting.toStdString());
        }
    }
}

// A first killed (a crash) while starts wait for its answer: one of them
// takes its place and builds its window, and the others hand over to it,
// which has a whole answer time from when it took the lock, however long
// they had waited for the first.
TEST(SingleInstance, StartsBehindACrashedFirstHandOverToTheOneThatTookOver) {
    constexpr int kStarts = 5;
    const std::chrono::milliseconds answerTime(3000);
    Folders folders;
    Said said;
    SingleInstance::Setup setup = folders.setup(said);
    setup.answerTime = answerTime;
    const auto began = std::chrono::steady_clock::now();
    HungFirst first(folders.guard, kStarts);
    std::vector<std::unique_ptr<LaterStartThread>> starts;
    for (int i = 0; i < kStarts; ++i)
        starts.push_back(std::make_unique<LaterStartThread>(setup, AsFirst::runsAWindowBuiltSlowly));
    const QByteArray socket = local(folders.guard + QStringLiteral("/instance.socket"));
    ASSERT_TRUE(comesTrue([&] { return socketsAt(socket, true) == 1 && socketsAt(socket, false) == kStarts; }));

    // The first builds its window for half the answer time, then crashes.
    std::this_thread::sleep_until(began + answerTime / 2);
    ::close(std::exchange(first.listenFd, -1));
    ::close(std::exchange(first.lockFd, -1));
    const auto crashed = std::chrono::steady_clock::now();
    const auto done = [&] {
        return std::find_if(starts.begin(), starts.end(), [](const auto& start) {
            return start->result().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    };
    ASSERT_TRUE(comesTrue([&] { return done() != starts.end(); }));
    const auto successor = done();
    const LaterStart tookOver = (*successor)->result().get();
    EXPECT_EQ(tookOver.outcome, Handover::becameFirst);
    ASSERT_TRUE(tookOver.first);

    // Its window answers past the time the others asked the first for,
    // within an answer time from the crash.
    std::this_thread::sleep_until(crashed + answerTime * 3 / 4);
    (*successor)->buildWindow();
    for (auto& start : starts) {
        if (start == *successor) continue;
        ASSERT_EQ(start->result().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const LaterStart result = start->result().get();
        EXPECT_EQ(result.outcome, Handover::raised);
        EXPECT_FALSE(result.first);
    }
    EXPECT_GE((*successor)->raises(), 1);
    EXPECT_EQ(said.lines().join(u'\n').toStdString(), QStringList(kStarts - 1, kRaised).join(u'\n').toStdString());
}

// handOver() on the first does nothing: it keeps its one listening socket,
// none made anew and none left open, and later starts still reach it.
TEST(SingleInstance, HandOverOnTheFirstKeepsItsOneSocket) {
    Folders folders;
    Said said;
    SingleInstance first(folders.setup(said));
    ASSERT_TRUE(first.isFirst());
    const QByteArray socket = local(folders.guard + QStringLiteral("/instance.socket"));
    struct stat before {};
    ASSERT_EQ(::stat(socket.constData(), &before), 0);
    for (int call = 0; call < 2; ++call) EXPECT_EQ(first.handOver(), Handover::becameFirst);
    struct stat after {};
    ASSERT_EQ(::stat(socket.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "made anew";
    EXPECT_EQ(socketsAt(socket, true), 1);

    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    LaterStartThread later(folders.setup(said));
    EXPECT_TRUE(raised.wait(5000));
    ASSERT_EQ(later.result().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(later.result().get().outcome, Handover::raised);
    EXPECT_EQ(said.lines(), QStringList{kRaised});
}

// A first that ends while a start waits for its answer lets that start in:
// one that closes the request without a word as its lock goes, and one
// that ends with the request still queued, unread.
TEST(SingleInstance, AFirstThatEndsBeforeItAnswersLetsTheStartIn) {
    const struct {
        const char* name;
        bool accepted;  // the request taken, then closed without a word
    } rows[] = {
        {"closed without a word", true},
        {"left unread", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Folders folders;
        Said said;
        HungFirst first(folders.guard);
        LaterStartThread later(folders.setup(said));
        pollfd request{first.listenFd, POLLIN, 0};
        ASSERT_EQ(::poll(&request, 1, 30'000), 1) << "the start never asked";
        if (row.accepted) {
            const int client = ::accept(first.listenFd, nullptr, nullptr);
            ASSERT_GE(client, 0);
            ::close(std::exchange(first.lockFd, -1));
            ::close(client);
            ::close(std::exchange(first.listenFd, -1));
        } else {
            ::close(std::exchange(first.listenFd, -1));
            ::close(std::exchange(first.lockFd, -1));
        }
        const LaterStart result = later.result().get();
        EXPECT_EQ(result.outcome, Handover::becameFirst);
        EXPECT_TRUE(result.first);
        EXPECT_TRUE(said.lines().isEmpty()) << said.lines().join(u'\n').toStdString();
    }
}

// $XDG_RUNTIME_DIR as a symbolic link is judged by the folder it leads to:
// to the user's own 0700 folder it is used, and a start through the link
// and one through the folder find each other; to a folder open to all it
// is not.
TEST(SingleInstance, ARuntimeFolderThroughALinkIsJudgedByWhereItLeads) {
    for (const mode_t mode : {0700, 0777}) {
        SCOPED_TRACE(mode);
        Folders folders;
        Said said;
        ASSERT_EQ(::chmod(local(folders.runtime).constData(), mode), 0);
        const QString link = folders.root.filePath(QStringLiteral("run-link"));
        ASSERT_EQ(::symlink(local(folders.runtime).constData(), local(link).constData()), 0);
        SingleInstance::Setup throughLink = folders.setup(said);
        throughLink.runtimeFolder = link;

        const SingleInstance first(throughLink);
        EXPECT_TRUE(first.isFirst());
        if (mode != 0700) {
            EXPECT_EQ(first.folder(), folders.privateFolder);
            EXPECT_EQ(said.lines(), QStringList{QStringLiteral("dorvane-files: not using the runtime folder %1: its "
                                                               "mode is 0777, not 0700; using the private folder %2 "
                                                               "instead")
                                                    .arg(link, folders.privateFolder)});
            continue;
        }
        EXPECT_EQ(first.folder(), link + QStringLiteral("/dorvane-files"));
        EXPECT_TRUE(said.lines().isEmpty()) << said.lines().join(u'\n').toStdString();
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        SingleInstance throughFolder(folders.setup(said));
        EXPECT_FALSE(throughFolder.isFirst());
        std::future<Handover> outcome =
            std::async(std::launch::async, [&throughFolder] { return throughFolder.handOver(); });
        EXPECT_TRUE(raised.wait(5000));
        EXPECT_EQ(outcome.get(), Handover::raised);
    }
}

}  // namespace
