#pragma once
// The power assertion as a logind "idle" lock in "block" mode: it keeps the
// computer from idling to sleep, while the user's own suspend (lid, menu)
// still goes ahead; a "sleep" block would stop that too.
#include <QDBusConnection>

#include "LogindInhibitor.h"
#include "PowerAssertion.h"

namespace dorvane {

class LogindPowerAssertion final : public PowerAssertion {
public:
    // Shown in logind's list of inhibitors.
    static constexpr const char* kName = "Prevent sleep while dorvane files scan is active";

    explicit LogindPowerAssertion(QDBusConnection bus = QDBusConnection::systemBus())
        : lock_(std::move(bus), QStringLiteral("idle"), QString::fromUtf8(kName), QStringLiteral("block")) {}

    void acquire() override { lock_.acquire(); }
    void release() override { lock_.release(); }
    bool isHeld() const override { return lock_.isHeld(); }

    LogindInhibitor& inhibitor() { return lock_; }

private:
    LogindInhibitor lock_;
};

}  // namespace dorvane
