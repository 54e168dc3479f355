#pragma once
// One running program per user. The first instance holds an exclusive lock
// (flock) on "instance.lock" in a private folder for its whole life and
// listens on the Unix socket "instance.socket" beside it; a later instance
// finds the lock taken, connects to the socket and reads one answer line:
//   "raised"    the first brought its window forward;
//   "quitting"  its windows are closed and it is ending;
//   "finishing" it is ending once a move to the Trash or an undo is done.
// A first that closes the connection without a word while it still holds
// the lock is an earlier version, which raised its window on any
// connection; one that closes it and lets the lock go, or drops it unread,
// has ended before it answered, and the start takes its place. The lock
// goes with the process, also when it is killed, so a stale socket file
// never keeps a new start out: the instance that takes the lock replaces it.
// The instance that takes the lock writes an id of its own into the lock
// file, by which a later start knows the window it waits for (earlier
// versions write none).
//
// The folder is "dorvane-files" in $XDG_RUNTIME_DIR, used only when the
// runtime folder (the folder it leads to, when it is a symbolic link) is
// the user's own with mode 0700 and "dorvane-files" in it is the user's own
// with mode 0700 (made so when missing): a folder that another user owns
// or can enter is never trusted, since a lock there could keep the program
// from starting. Otherwise, and without a runtime folder, the private
// folder "dorvane-files" in the user's cache folder is used, checked the
// same way; a runtime folder that is set but unsafe is named in a warning.
// When the private folder fails the check too, the program runs without the
// guard.
//
// Main thread only, but for what is said otherwise: the raise request is
// read through a socket notifier on the thread that made the guard.
#include <QObject>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QSocketNotifier;

namespace dorvane {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // How long a later start waits for the first to answer before it says
    // the window does not answer: a busy main thread (a large model being
    // built, a slow disk) answers within this; a hung one never does.
    static constexpr std::chrono::milliseconds kAnswerTime{5000};
    // How long a later start waits for a first that answered it is quitting
    // to end: its last work stops between batches at a quit, so a first
    // still there after this hangs (a network home that does not answer).
    // Counted for each quitting window: a successor that quits in turn has
    // its own.
    static constexpr std::chrono::milliseconds kQuitTime{20000};

    // Where the guard may live and how a start speaks.
    struct Setup {
        QString runtimeFolder;   // $XDG_RUNTIME_DIR; empty when unset
        QString privateFolder;   // the guard folder used instead of the runtime one
        std::chrono::milliseconds answerTime = kAnswerTime;
        // The wait for a quitting first (the line said when it runs out
        // names it, in whole seconds rounded up).
        std::chrono::milliseconds quitTime = kQuitTime;
        // One line for the user (warnings and a later start's outcome),
        // without the newline. Called on the thread that calls the guard.
        std::function<void(const QString&)> say;  // empty: standard error
        // The user's own: $XDG_RUNTIME_DIR, and "dorvane-files" in the
        // user's cache folder ($XDG_CACHE_HOME or ~/.cache).
        static Setup standard();
    };

    // What a later start did.
    enum class Handover {
        raised,       // the first brought its window forward: exit
        noAnswer,     // the first holds the lock but does not answer: exit with an error
        quitNotEnded, // the first said it was quitting but did not end in time: exit with an error
        becameFirst,  // the first has ended (it was quitting): start
    };

    // Takes the lock when it is free, and then listens.
    explicit SingleInstance(Setup setup = Setup::standard(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The guard folder in use; empty when the program runs without one.
    const QString& folder() const { return folder_; }
    // True when this is the one instance: the lock was taken (or could not
    // be tried at all, when no safe folder can be made or locked: a guard
    // that fails never keeps the program from starting).
    bool isFirst() const { return first_; }

    // For a later instance: asks the first to bring its window forward and
    // says the outcome. When the first answers that it is quitting, says so
    // (once) and waits (blocking) on the lock until it has ended, then takes
    // its place; when that window still holds the lock after the quit time,
    // says so and gives up, whatever its socket did meanwhile (gone, full or
    // not answering: its process may be stopped). A new lock holder (another
    // start took the place, after a quit or a crash) is a new window, which
    // has the answer time to answer from when it is seen, as any first has;
    // this start hands over to it, or says it does not answer. A first that
    // holds the lock but does not listen (it is starting, or ending), or
    // whose queue is full, is tried again within the answer time. One quit
    // keeps a start at most the quit time and an answer time. On the first
    // instance it does nothing and returns becameFirst. May be called from
    // any thread; becoming the first listens on that thread.
    Handover handOver();

    // For the first, once its windows are closed and its event loop has
    // ended: every later start is answered "quitting" (or "finishing" while
    // a move to the Trash or an undo is still to end), from a thread of the
    // guard's own, until the guard is destroyed.
    void answerQuitting(bool finishingTrashJob);

    // Why a folder is not private to `user`, for a warning ("it belongs to
    // another user (uid 1001)"); none when it is a folder (not a link) that
    // `user` owns with mode 0700.
    static std::optional<QString> privacyFault(const struct stat& st, uid_t user);

signals:
    // Another start asked this instance to bring its window forward.
    void raiseRequested();

private:
    // silent: the connection closed without a word; busy: its queue is full.
    enum class Reply { raised, quitting, finishing, noAnswer, notListening, silent, busy };
    // The guard folder, opened in dirFd_; empty after saying why none is safe.
    QString chooseFolder();
    // Opens (making it 0700 when missing) and checks `name` in `parentFd`;
    // the reason when it is not used.
    std::optional<QString> openGuardFolder(int parentFd, const QString& path);
    bool tryLock();
    void listen();
    void acceptRequests();
    Reply askFirst(std::chrono::steady_clock::time_point deadline) const;
    // The id of the window that holds the lock (or held it last), as it
    // wrote it into the lock file; empty when none is written.
    std::string lockHolder() const;
    // With the lock taken: writes this window's id and listens.
    Handover becomeFirst();
    // The outcome of an answer that ends the hand-over (raised, silent or
    // none), said.
    Handover settle(Reply reply);
    void say(const QString& line) const;

    const Setup setup_;
    QString folder_;
    bool first_ = true;
    int dirFd_ = -1;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    // After answerQuitting(): the thread that answers, woken to stop by a
    // byte on stopPipe_.
    std::thread quittingAnswers_;
    int stopPipe_[2] = {-1, -1};
};

}  // namespace dorvane
