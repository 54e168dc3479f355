#pragma once
// A private message bus (a dbus-daemon of our own, so tests never reach the
// real system bus) and a fake logind on it: Inhibit hands out one end of a
// pipe and notes the call; the test sees a lock released when the other end
// reports a hang-up. PrepareForSleep is emitted on demand.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace dorvane::test {

class PrivateBus {
public:
    PrivateBus() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) return;
        // The standard session configuration, listening in a folder of our own.
        daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1"),
                                QStringLiteral("--address=unix:dir=") + dir_.path()});
        if (!daemon_.waitForStarted(5000)) return;
        while (address_.isEmpty() && daemon_.waitForReadyRead(5000)) {
            if (daemon_.canReadLine()) address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool isRunning() const { return !address_.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    struct Call {
        std::string what, who, why, mode;
        int readEnd = -1;  // hangs up once every copy of the lock is closed
    };

    ~FakeLogind() override {
        for (const Call& call : calls)
            if (call.readEnd >= 0) ::close(call.readEnd);
    }

    bool registerOn(QDBusConnection bus) {
        return bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots |
                                                                                         QDBusConnection::ExportAllSignals) &&
               bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }

    // Whether the lock of call `index` is still held by someone.
    bool isHeld(std::size_t index) const {
        pollfd fd{calls.at(index).readEnd, POLLIN, 0};
        return ::poll(&fd, 1, 0) == 0;
    }
    int heldCount() const {
        int held = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) held += isHeld(i) ? 1 : 0;
        return held;
    }

    std::vector<Call> calls;
    bool refuse = false;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        Call call{what.toStdString(), who.toStdString(), why.toStdString(), mode.toStdString()};
        if (refuse) {
            calls.push_back(call);
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed"));
            return {};
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        call.readEnd = ends[0];
        calls.push_back(call);
        QDBusUnixFileDescriptor lock(ends[1]);  // a copy of the write end
        ::close(ends[1]);
        return lock;
    }

signals:
    void PrepareForSleep(bool start);
};

}  // namespace dorvane::test
