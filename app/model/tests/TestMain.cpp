// Test entry for the model: a core application (queued hand-offs need its
// event loop) and a private HOME, XDG folders and TMPDIR for the whole run,
// removed at its end; each test's fixture points them at a private folder
// of its own inside.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ModelTestFixture.h"
#include "SettingsStore.h"

int main(int argc, char** argv) {
    // A failed private-bus connection must fail a test, not abort the run.
    qputenv("DBUS_FATAL_WARNINGS", "0");
    dorvane::test::TemporaryHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Written now, into the home that is removed next, not at exit.
    dorvane::SettingsStore::standard().sync();
    return result;
}
