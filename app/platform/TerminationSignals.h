#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C, a closed
// terminal) end the program the way its Quit command does, instead of at
// once: the handler only writes a byte to a pipe (all it may do), and a
// socket notifier on the main thread reads it and calls `quit` there.
//
// One at a time per process; its handlers stay in place until it is
// destroyed, so a signal that comes during the quit (while a Trash job is
// waited for and the settings are written) is absorbed, not fatal. Made and
// destroyed on the main thread.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace dorvane {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> quit, QObject* parent = nullptr);
    // Puts back the handlers that were there before.
    ~TerminationSignals() override;

private:
    void received();

    std::function<void()> quit_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace dorvane
