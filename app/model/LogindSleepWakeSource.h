#pragma once
// Sleep and wake from logind's PrepareForSleep signal on the system bus: true
// before the system sleeps (willSleep), false after it woke (didWake). The
// delay is a logind "sleep" lock in "delay" mode, which holds the suspend
// back until we let go (or logind's own time limit passes). Without a bus
// no signal ever arrives and the delay is never held.
#include <QDBusConnection>

#include "LogindInhibitor.h"
#include "SleepWakeSource.h"

namespace dorvane {

class LogindSleepWakeSource final : public SleepWakeSource {
    Q_OBJECT

public:
    static constexpr const char* kDelayReason = "Stopping the running duplicate scan before sleep";

    explicit LogindSleepWakeSource(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    void setDelayingSleep(bool delaying) override;
    bool isDelayingSleep() const override { return delay_.isHeld(); }

    // Whether the PrepareForSleep subscription was made.
    bool isSubscribed() const { return subscribed_; }
    LogindInhibitor& delayInhibitor() { return delay_; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    LogindInhibitor delay_;
    bool subscribed_ = false;
};

}  // namespace dorvane
