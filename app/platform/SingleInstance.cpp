#include "SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dorvane {

namespace {

constexpr char kGuardName[] = "dorvane-files";
constexpr char kLockName[] = "instance.lock";
constexpr char kSocketName[] = "instance.socket";

// How often a later start looks again at the lock and asks its holder
// again: one that does not listen yet (or any more) or whose queue is full,
// within the answer time; one that is quitting, within the quit time.
constexpr std::chrono::milliseconds kRetryPause{50};

// Starts that may wait for an answer at once: a burst (a session restoring
// its programs, a launcher clicked again and again) queues while the window
// is still being built. The kernel caps it at net.core.somaxconn; a start
// that finds the queue full all the same asks again within the answer time.
constexpr int kQueueLength = SOMAXCONN;

const char kRaised[] = "dorvane-files: already running; its window was brought forward";
const char kNoAnswer[] =
    "dorvane-files: already running, but its window does not answer; close it or end it, then start again";
const char kQuitting[] = "dorvane-files: the running window is quitting; starting when it ends";
const char kFinishing[] =
    "dorvane-files: the running window is finishing a move to the Trash or an undo; starting when it ends";
const char kQuitNotEnded[] =
    "dorvane-files: the running window did not finish quitting within %1 seconds; end it, then start again";

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The socket's address; none when the path does not fit one.
std::optional<sockaddr_un> socketAddress(const QString& folder) {
    const std::string path = localPath(folder + QLatin1Char('/') + QLatin1String(kSocketName));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Why `name` could not be opened as a folder.
QString openFault(int parentFd, const char* name, int error) {
    struct stat st {};
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(st.st_mode) ? QStringLiteral("it is a symbolic link") : QStringLiteral("it is not a folder");
    return QStringLiteral("it cannot be opened: %1").arg(errnoText(error));
}

// Opens `path` as a folder (a link at its end followed only when
// `followLink`) and checks that the folder opened is the user's own with
// mode 0700; the reason when it is not.
std::optional<QString> openPrivateFolder(int parentFd, const char* name, int& fd, bool followLink = false) {
    fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | (followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) return openFault(parentFd, name, errno);
    struct stat st {};
    std::optional<QString> fault;
    if (::fstat(fd, &st) != 0)
        fault = QStringLiteral("it cannot be checked: %1").arg(errnoText(errno));
    else
        fault = SingleInstance::privacyFault(st, ::geteuid());
    if (fault) {
        ::close(fd);
        fd = -1;
    }
    return fault;
}

// Answers every waiting connection with `answer`; the number answered.
int answerWaiting(int listenFd, const char* answer) {
    int answered = 0;
    for (int client; (client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++answered) {
        // A new connection's buffer takes a line at once; a peer gone
        // meanwhile is no fault.
        (void)::send(client, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(client);
    }
    return answered;
}

}  // namespace

SingleInstance::Setup SingleInstance::Setup::standard() {
    Setup setup;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/')) setup.runtimeFolder = QFile::decodeName(runtime);  // a relative one is ignored
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) setup.privateFolder = cache + QLatin1Char('/') + QLatin1String(kGuardName);
    return setup;
}

std::optional<QString> SingleInstance::privacyFault(const struct stat& st, uid_t user) {
    if (S_ISLNK(st.st_mode)) return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("it is not a folder");
    if (st.st_uid != user) return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    if ((st.st_mode & 0777) != 0700)
        return QStringLiteral("its mode is %1, not 0700").arg(QString::asprintf("%04o", unsigned(st.st_mode & 0777)));
    return std::nullopt;
}

SingleInstance::SingleInstance(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
    folder_ = chooseFolder();
    if (folder_.isEmpty()) return;
    lockFd_ = ::openat(dirFd_, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        say(QStringLiteral("dorvane-files: cannot open the instance lock in %1: %2").arg(folder_, errnoText(errno)));
        return;
    }
    if (tryLock()) becomeFirst();
}

SingleInstance::~SingleInstance() {
    if (quittingAnswers_.joinable()) {
        while (::write(stopPipe_[1], "x", 1) < 0 && errno == EINTR) {
        }
        quittingAnswers_.join();
    }
    for (int& fd : stopPipe_)
        if (fd >= 0) ::close(std::exchange(fd, -1));
    notifier_.reset();
    if (listenFd_ >= 0) {
        // Removed while the lock is held, so it is never another's socket;
        // a start that connected before hears that this one is ending.
        ::unlinkat(dirFd_, kSocketName, 0);
        answerWaiting(listenFd_, "quitting\n");
        ::close(listenFd_);
    }
    if (lockFd_ >= 0) ::close(lockFd_);  // lets the lock go
    if (dirFd_ >= 0) ::close(dirFd_);
}

void SingleInstance::say(const QString& line) const {
    if (setup_.say)
        setup_.say(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

std::optional<QString> SingleInstance::openGuardFolder(int parentFd, const QString& path) {
    const std::string name = localPath(QFileInfo(path).fileName());
    const bool made = ::mkdirat(parentFd, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return QStringLiteral("it cannot be made: %1").arg(errnoText(errno));
    if (made) {
        // The umask may have taken more than group and others' bits.
        const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, 0700);
            ::close(fd);
        }
    }
    return openPrivateFolder(parentFd, name.c_str(), dirFd_);
}

QString SingleInstance::chooseFolder() {
    const QString& fallback = setup_.privateFolder;
    if (!setup_.runtimeFolder.isEmpty()) {
        int runtimeFd = -1;
        const std::string runtime = localPath(setup_.runtimeFolder);
        // A link to the runtime folder is judged by where it leads: the
        // user's own link is how some sessions set the variable.
        if (const auto fault = openPrivateFolder(AT_FDCWD, runtime.c_str(), runtimeFd, true)) {
            say(QStringLiteral("dorvane-files: not using the runtime folder %1: %2; using the private folder %3 instead")
                    .arg(setup_.runtimeFolder, *fault, fallback));
        } else {
            const QString guard = setup_.runtimeFolder + QLatin1Char('/') + QLatin1String(kGuardName);
            const auto guardFault = openGuardFolder(runtimeFd, guard);
            ::close(runtimeFd);
            if (!guardFault) return guard;
            say(QStringLiteral("dorvane-files: not using the instance folder %1: %2; using the private folder %3 instead")
                    .arg(guard, *guardFault, fallback));
        }
    }
    std::optional<QString> fault;
    if (fallback.isEmpty()) {
        fault = QStringLiteral("no cache folder is known");
    } else {
        const QString parent = QFileInfo(fallback).absolutePath();
        QDir().mkpath(parent);
        const int parentFd = ::open(localPath(parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0) {
            fault = QStringLiteral("its folder cannot be opened: %1").arg(errnoText(errno));
        } else {
            fault = openGuardFolder(parentFd, fallback);
            ::close(parentFd);
        }
    }
    if (!fault) return fallback;
    say(QStringLiteral("dorvane-files: not using the private folder %1: %2; starting without checking for a running "
                       "window")
            .arg(fallback, *fault));
    return {};
}

bool SingleInstance::tryLock() {
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) {
        first_ = false;  // the lock file stays open: handOver() waits on it
        return false;
    }
    say(QStringLiteral("dorvane-files: cannot take the instance lock in %1: %2").arg(folder_, errnoText(errno)));
    ::close(lockFd_);
    lockFd_ = -1;
    return false;
}

void SingleInstance::listen() {
    const auto address = socketAddress(folder_);
    if (!address) return;  // too long a path: no raise requests, the lock still holds
    ::unlinkat(dirFd_, kSocketName, 0);  // left by an instance that was killed
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(listenFd_, kQueueLength) != 0) {
        say(QStringLiteral("dorvane-files: cannot listen for other starts in %1: %2").arg(folder_, errnoText(errno)));
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { acceptRequests(); });
}

void SingleInstance::acceptRequests() {
    // Only the user can reach the folder: any connection is a request. The
    // answer follows the raise, so "raised" is true when it is read.
    std::vector<int> clients;
    for (int client; (client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) clients.push_back(client);
    if (clients.empty()) return;
    emit raiseRequested();
    static const char answer[] = "raised\n";
    for (const int client : clients) {
        (void)::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(client);
    }
}

void SingleInstance::answerQuitting(bool finishingTrashJob) {
    if (listenFd_ < 0 || quittingAnswers_.joinable()) return;
    notifier_.reset();  // no more raises: the windows are gone
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        stopPipe_[0] = stopPipe_[1] = -1;
        return;  // later starts wait in the queue and hear "quitting" at the end
    }
    const char* answer = finishingTrashJob ? "finishing\n" : "quitting\n";
    quittingAnswers_ = std::thread([listenFd = listenFd_, stopFd = stopPipe_[0], answer] {
        for (;;) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            answerWaiting(listenFd, answer);
        }
    });
}

SingleInstance::Reply SingleInstance::askFirst(std::chrono::steady_clock::time_point deadline) const {
    const auto address = socketAddress(folder_);
    if (!address) return Reply::notListening;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Reply::noAnswer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EAGAIN ? Reply::busy : Reply::notListening;
    }
    std::string answer;
    bool ended = false;
    while (!ended && answer.find('\n') == std::string::npos && answer.size() < 64) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd request{fd, POLLIN, 0};
        const int ready = ::poll(&request, 1, int(std::min<long long>(left, 60'000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR || error == EAGAIN) continue;
            ::close(fd);
            // Dropped unread: the first ended with the request queued.
            return error == ECONNRESET ? Reply::notListening : Reply::noAnswer;
        }
        if (n == 0) ended = true;
        answer.append(buffer, std::size_t(n));
    }
    ::close(fd);
    if (ended && answer.empty()) return Reply::silent;
    const std::string line = answer.substr(0, answer.find('\n'));
    if (answer.find('\n') == std::string::npos) return Reply::noAnswer;
    if (line == "raised") return Reply::raised;
    if (line == "quitting") return Reply::quitting;
    if (line == "finishing") return Reply::finishing;
    return Reply::noAnswer;
}

SingleInstance::Handover SingleInstance::becomeFirst() {
    first_ = true;
    // Random, so no later window writes the same. One that cannot be
    // written (a full disk) leaves the file empty, which still tells a
    // start that the window before has gone.
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '\n';
    if (::ftruncate(lockFd_, 0) == 0) (void)::pwrite(lockFd_, id.constData(), std::size_t(id.size()), 0);
    listen();
    return Handover::becameFirst;
}

SingleInstance::Handover SingleInstance::settle(Reply reply) {
    switch (reply) {
    case Reply::silent:
        // A first that ended before it answered has let its lock go; an
        // earlier version that raised its window holds it still.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return becomeFirst();
        [[fallthrough]];
    case Reply::raised:
        say(QLatin1String(kRaised));
        return Handover::raised;
    default:
        say(QLatin1String(kNoAnswer));
        return Handover::noAnswer;
    }
}

std::string SingleInstance::lockHolder() const {
    char id[64];
    const ssize_t n = ::pread(lockFd_, id, sizeof id, 0);
    return n > 0 ? std::string(id, std::size_t(n)) : std::string();
}

SingleInstance::Handover SingleInstance::handOver() {
    if (first_) return Handover::becameFirst;  // it listens already
    // One loop looks at the lock, at who holds it and at the holder's
    // answers. A window is known by the id it wrote into the lock file, which
    // nothing done to its socket file changes. Each holder has the answer
    // time to answer, counted from when this start first sees it: a
    // successor (after a quit or a crash) may still be building its window.
    // A holder that said it is quitting has the quit time instead, counted
    // from the request that first heard it say so: its lock is waited on for
    // that long whatever its socket does (gone, full or not answering, as
    // when its process is stopped), and the start gives up only when that
    // same window still holds the lock after it. So each window of a chain
    // of quitting successors has its own quit time.
    using Clock = std::chrono::steady_clock;
    std::string holder = lockHolder();
    auto answerBy = Clock::now() + setup_.answerTime;
    bool holderQuits = false;  // the holder said it is quitting, and has until quitBy
    Clock::time_point quitBy;
    bool heardQuitting = false;  // from any holder
    for (;;) {
        // A lock cannot be waited on with a limit: it is looked at again
        // every kRetryPause.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return becomeFirst();
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            say(QStringLiteral("dorvane-files: cannot take the instance lock in %1: %2").arg(folder_, errnoText(errno)));
            first_ = true;  // a guard that fails never keeps the program from starting
            return Handover::becameFirst;
        }
        if (std::string now = lockHolder(); now != holder) {
            holder = std::move(now);
            answerBy = Clock::now() + setup_.answerTime;
            holderQuits = false;
        }
        const auto deadline = holderQuits ? quitBy : answerBy;
        if (Clock::now() >= deadline) {
            if (!holderQuits) return settle(Reply::noAnswer);
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(setup_.quitTime).count();
            say(QString::fromLatin1(kQuitNotEnded).arg(seconds));
            return Handover::quitNotEnded;
        }
        const auto asked = Clock::now();
        const Reply reply = askFirst(deadline);
        if (reply == Reply::raised) return settle(reply);
        // Any other answer may be the last window's as another took the
        // lock: it is asked again.
        if (lockHolder() != holder) continue;
        switch (reply) {
        case Reply::noAnswer:  // it had its answer time
            if (!holderQuits) return settle(reply);
            break;
        case Reply::silent:
            // Once a window said it is quitting, a request closed without a
            // word is one it dropped as it went: left to the lock.
            if (!heardQuitting) return settle(reply);
            break;
        case Reply::quitting:
        case Reply::finishing:
            if (!heardQuitting) say(QLatin1String(reply == Reply::finishing ? kFinishing : kQuitting));
            heardQuitting = true;
            if (!holderQuits) quitBy = asked + setup_.quitTime;
            holderQuits = true;
            break;
        default:  // not listening, or its queue full: asked again
            break;
        }
        const auto left = (holderQuits ? quitBy : answerBy) - Clock::now();
        std::this_thread::sleep_for(std::clamp<Clock::duration>(left, Clock::duration::zero(), kRetryPause));
    }
}

}  // namespace dorvane
