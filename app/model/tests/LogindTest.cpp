// The logind stand-ins over a private bus with a fake logind, and without
// any bus at all.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "FakeLogind.h"
#include "LogindPowerAssertion.h"
#include "LogindSleepWakeSource.h"

namespace dorvane {
namespace {

using test::FakeLogind;
using test::PrivateBus;

// Each test gets a private bus with `FakeLogind` registered on it, plus a separate client
// connection that the code under test uses.
class LogindFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests using this fixture are skipped, not failed, on machines without a dbus-daemon.
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not available";
        ASSERT_TRUE(logind.registerOn(bus.connect(QStringLiteral("fake-logind"))));
        // A separate connection makes calls cross the bus to `FakeLogind`, as they would to the
        // real service.
        client = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(client.isConnected());
    }

    PrivateBus bus;
    FakeLogind logind;
    // Starts as an empty-named connection and is replaced in `SetUp`.
    QDBusConnection client{QString()};
};

TEST_F(LogindFixture, PowerAssertionHoldsAnIdleBlockUntilReleased) {
    LogindPowerAssertion assertion(client);
    QSignalSpy answered(&assertion.inhibitor(), &LogindInhibitor::answered);
    assertion.acquire();
    assertion.acquire();  // already asked: no second lock
    // `isHeld` is already true right after asking, before logind has answered.
    EXPECT_TRUE(assertion.isHeld());
    ASSERT_TRUE(answered.wait(5000));
    ASSERT_EQ(logind.calls.size(), 1u);
    EXPECT_EQ(logind.calls[0].what, "idle");
    EXPECT_EQ(logind.calls[0].who, "dorvane files");
    // The who, why, what and mode strings are checked exactly: an idle lock in block mode.
    EXPECT_EQ(logind.calls[0].why, "Prevent sleep while dorvane files scan is active");
    EXPECT_EQ(logind.calls[0].mode, "block");
    EXPECT_TRUE(assertion.isHeld());
    EXPECT_TRUE(logind.isHeld(0));

    assertion.release();
    EXPECT_FALSE(assertion.isHeld());
    // The lock's release reaches `FakeLogind` asynchronously, so this polls for up to 5 s instead
    // of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !logind.isHeld(0); }, 5000));
}

TEST_F(LogindFixture, ReleaseBeforeTheAnswerDropsTheLockWhenItArrives) {
    LogindPowerAssertion assertion(client);
    QSignalSpy answered(&assertion.inhibitor(), &LogindInhibitor::answered);
    assertion.acquire();
    assertion.release();
    EXPECT_FALSE(assertion.isHeld());
    ASSERT_TRUE(answered.wait(5000));
    // An answer that arrives after `release` is reported as false, and the lock it carried is
    // given back, as the held count dropping to 0 shows.
    EXPECT_FALSE(answered.at(0).at(0).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return logind.heldCount() == 0; }, 5000));
    EXPECT_FALSE(assertion.isHeld());
}

TEST_F(LogindFixture, RefusedLockIsAskedForAgainNextTime) {
    logind.refuse = true;
    LogindPowerAssertion assertion(client);
    QSignalSpy answered(&assertion.inhibitor(), &LogindInhibitor::answered);
    assertion.acquire();
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_FALSE(assertion.isHeld());
    logind.refuse = false;
    assertion.acquire();
    ASSERT_TRUE(answered.wait(5000));
    // A refused request does not count as already asked: the second `acquire` sends a second call
    // and this time the lock is held.
    EXPECT_EQ(logind.calls.size(), 2u);
    EXPECT_TRUE(assertion.isHeld());
}

TEST_F(LogindFixture, SleepAndWakeFollowPrepareForSleepAndTheDelayIsASleepDelay) {
    LogindSleepWakeSource source(client);
    ASSERT_TRUE(source.isSubscribed());
    QSignalSpy willSleep(&source, &SleepWakeSource::willSleep);
    QSignalSpy didWake(&source, &SleepWakeSource::didWake);
    QSignalSpy answered(&source.delayInhibitor(), &LogindInhibitor::answered);

    // The sleep delay is a separate inhibitor: what "sleep", mode "delay".
    source.setDelayingSleep(true);
    ASSERT_TRUE(answered.wait(5000));
    ASSERT_EQ(logind.calls.size(), 1u);
    EXPECT_EQ(logind.calls[0].what, "sleep");
    EXPECT_EQ(logind.calls[0].mode, "delay");
    EXPECT_TRUE(source.isDelayingSleep());

    // PrepareForSleep(true) maps to `willSleep` only; PrepareForSleep(false) below maps to
    // `didWake`, and neither signal fires twice.
    emit logind.PrepareForSleep(true);
    ASSERT_TRUE(willSleep.wait(5000));
    EXPECT_EQ(didWake.count(), 0);
    // Dropping the delay while sleep is pending lets logind see the lock released before the wake
    // signal arrives.
    source.setDelayingSleep(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !logind.isHeld(0); }, 5000));
    emit logind.PrepareForSleep(false);
    ASSERT_TRUE(didWake.wait(5000));
    EXPECT_EQ(willSleep.count(), 1);
}

TEST(Logind, WithoutABusNothingIsHeldAndNothingFails) {
    // A bus address that cannot exist gives a connection that never connects; every call after
    // this must quietly do nothing.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus");
    ASSERT_FALSE(none.isConnected());
    LogindPowerAssertion assertion(none);
    assertion.acquire();
    EXPECT_FALSE(assertion.isHeld());
    assertion.release();
    LogindSleepWakeSource source(none);
    EXPECT_FALSE(source.isSubscribed());
    source.setDelayingSleep(true);
    EXPECT_FALSE(source.isDelayingSleep());
    // Removes the named connection so that "no-bus" does not linger for later tests.
    QDBusConnection::disconnectFromBus("no-bus");
}

}  // namespace
}  // namespace dorvane
