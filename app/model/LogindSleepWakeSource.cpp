/*
 * Turns logind's PrepareForSleep signal into willSleep and didWake, and holds back suspend with a
 * sleep-delay inhibitor while setDelayingSleep(true) is in effect.
 */
#include "LogindSleepWakeSource.h"

namespace dorvane {

LogindSleepWakeSource::LogindSleepWakeSource(QDBusConnection bus, QObject* parent)
    : SleepWakeSource(parent),
      delay_(bus, QStringLiteral("sleep"), QString::fromUtf8(kDelayReason), QStringLiteral("delay"), this) {
    // On a disconnected bus no subscription is attempted and isSubscribed() stays false.
    if (bus.isConnected())
        subscribed_ = bus.connect(QString::fromUtf8(LogindInhibitor::kService), QString::fromUtf8(LogindInhibitor::kPath),
                                  QString::fromUtf8(LogindInhibitor::kInterface), QStringLiteral("PrepareForSleep"),
                                  this, SLOT(prepareForSleep(bool)));
}

void LogindSleepWakeSource::setDelayingSleep(bool delaying) {
    if (delaying)
        delay_.acquire();
    else
        delay_.release();
}

void LogindSleepWakeSource::prepareForSleep(bool sleeping) {
    // logind sends true before suspending and false after resuming.
    if (sleeping)
        emit willSleep();
    else
        emit didWake();
}

}  // namespace dorvane
