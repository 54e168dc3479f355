#pragma once
// Where the exports build and write their files. By default an ExportSaver
// builds and writes on the calling thread before save() returns. With
// background exports on (the program turns them on at start), it still asks
// for the place on the main thread, then builds and writes on a worker and
// returns at once; a failure is shown on the main thread when the worker is
// done. Windows show a busy indicator while exports run.
//
// Main thread only; the signals are emitted there.
#include <QObject>

namespace dorvane {

class ExportActivity : public QObject {
    Q_OBJECT

public:
    // The program's one instance, created on first use (on the main thread).
    static ExportActivity& instance();

    bool runsInBackground() const { return background_; }
    void setRunsInBackground(bool background) { background_ = background; }

    // Background exports started and not yet finished.
    int runningCount() const { return running_; }
    bool isBusy() const { return running_ > 0; }

signals:
    void busyChanged(bool busy);
    // One background export ended, after its failure (if any) was shown.
    void finished(bool written);

private:
    friend class ExportSaver;
    ExportActivity() = default;
    void begin();
    void end(bool written);

    bool background_ = false;
    int running_ = 0;
};

}  // namespace dorvane
