// Test entry for the model: a core application (queued hand-offs need its
// event loop); each test's fixture points HOME and the XDG folders at a
// private folder.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    // A failed private-bus connection must fail a test, not abort the run.
    qputenv("DBUS_FATAL_WARNINGS", "0");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
