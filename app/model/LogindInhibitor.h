#pragma once
// One inhibitor lock of systemd-logind (org.freedesktop.login1.Manager.Inhibit
// on the system bus), taken with an asynchronous call so the main thread never
// waits on the bus. The lock is the descriptor logind returns: held while we
// keep it open, released by closing it. Without a bus, or when logind refuses,
// nothing is held, one line goes to standard error (once per lock kind), and
// the next acquire() asks again.
//
// Main thread only.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace dorvane {

class LogindInhibitor : public QObject {
    Q_OBJECT

public:
    // `what` and `mode` as logind names them ("idle", "sleep"; "block", "delay");
    // `why` is shown in logind's list of inhibitors.
    LogindInhibitor(QDBusConnection bus, QString what, QString why, QString mode, QObject* parent = nullptr);

    void acquire();
    void release();
    // Held, or asked for and not refused.
    bool isHeld() const;

    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";
    // The "who" of every lock we take.
    static constexpr const char* kWho = "dorvane files";

signals:
    // After a request was answered (either way); for tests and logging.
    void answered(bool held);

private:
    enum class State { none, pending, held };
    void reportFailure(const QString& reason);

    QDBusConnection bus_;
    QString what_, why_, mode_;
    State state_ = State::none;
    bool wanted_ = false;
    QDBusUnixFileDescriptor lock_;
    bool failureReported_ = false;
};

}  // namespace dorvane
