#pragma once
// Tells the model that the system is about to sleep or has woken up, and
// lets it hold sleep back briefly (a delay, never a block) so that a running
// scan can stop first.
//
// Main thread only; both signals are emitted there.
#include <QObject>

namespace dorvane {

class SleepWakeSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // While on, the system waits (up to its own limit) before sleeping until
    // this is switched off again.
    virtual void setDelayingSleep(bool delaying) = 0;
    virtual bool isDelayingSleep() const = 0;

signals:
    void willSleep();
    void didWake();
};

}  // namespace dorvane
