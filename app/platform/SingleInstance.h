#pragma once
// One running program per user. The first instance holds an exclusive lock
// (flock) on "instance.lock" in a private folder for its whole life and
// listens on the Unix socket "instance.socket" beside it; a later instance
// finds the lock taken, connects to the socket to ask the first to bring
// its window forward, and exits. The lock goes with the process, also when
// it is killed, so a stale socket file never keeps a new start out: the
// instance that takes the lock replaces it.
//
// The folder is "$XDG_RUNTIME_DIR/dorvane-files" (private to the user and
// emptied at logout), or, without a runtime folder, "dorvane-files" in the
// user's configuration folder; it is made with mode 0700 when missing.
//
// Main thread only: the raise request is read through a socket notifier on
// the thread that made the guard, and never waited for.
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace dorvane {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Takes the lock in `folder` when it is free, and then listens.
    explicit SingleInstance(QString folder = standardFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString standardFolder();

    // True when this is the one instance: the lock was taken (or could not
    // be tried at all, when the folder cannot be made or locked: a guard
    // that fails never keeps the program from starting).
    bool isFirst() const { return first_; }
    // For a later instance: asks the first one to bring its window forward.
    // False when it could not be reached (it may be starting or stopping).
    bool askFirstToRaise() const;

signals:
    // Another start asked this instance to bring its window forward.
    void raiseRequested();

private:
    void listen();
    void acceptRequests();

    const QString folder_;
    bool first_ = true;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace dorvane
