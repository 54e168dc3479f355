#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace dorvane {

namespace {

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The socket's address; none when the path does not fit one.
std::optional<sockaddr_un> socketAddress(const QString& folder) {
    const std::string path = localPath(folder + QStringLiteral("/instance.socket"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void warn(const char* what, const QString& folder) {
    std::fprintf(stderr, "dorvane-files: %s in %s: %s\n", what, qUtf8Printable(folder), std::strerror(errno));
}

}  // namespace

QString SingleInstance::standardFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(runtime)))
        return QFile::decodeName(runtime) + QStringLiteral("/dorvane-files");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/dorvane-files");
}

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {
    const std::string path = localPath(folder_);
    QDir().mkpath(QFileInfo(folder_).absolutePath());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        warn("cannot make the instance folder", folder_);
        return;
    }
    lockFd_ = ::open((path + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        warn("cannot open the instance lock", folder_);
        return;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            first_ = false;
        } else {
            warn("cannot take the instance lock", folder_);
        }
        ::close(lockFd_);
        lockFd_ = -1;
        return;
    }
    listen();
}

SingleInstance::~SingleInstance() {
    notifier_.reset();
    if (listenFd_ >= 0) {
        // Removed while the lock is held, so it is never another's socket.
        if (const auto address = socketAddress(folder_)) ::unlink(address->sun_path);
        ::close(listenFd_);
    }
    if (lockFd_ >= 0) ::close(lockFd_);  // lets the lock go
}

void SingleInstance::listen() {
    const auto address = socketAddress(folder_);
    if (!address) return;  // too long a path: no raise requests, the lock still holds
    ::unlink(address->sun_path);  // left by an instance that was killed
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        warn("cannot listen for other starts", folder_);
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { acceptRequests(); });
}

void SingleInstance::acceptRequests() {
    // Only the user can reach the folder: any connection is a request.
    bool requested = false;
    for (int client; (client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        ::close(client);
        requested = true;
    }
    if (requested) emit raiseRequested();
}

bool SingleInstance::askFirstToRaise() const {
    const auto address = socketAddress(folder_);
    if (!address) return false;
    // Never waits: a first instance too busy to take the request is not
    // reached.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0;
    ::close(fd);
    return reached;
}

}  // namespace dorvane
