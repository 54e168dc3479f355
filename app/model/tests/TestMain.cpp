// Test entry for the model: a QCoreApplication (queued calls need its event
// loop) and a private HOME with its own XDG folders, so no test touches the
// real settings, Trash or temporary files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/dorvane-model-tests-XXXXXX");
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_STATE_HOME", root + "/.local/state");
    qputenv("TMPDIR", root + "/tmp");
    QDir().mkpath(home.path() + "/tmp");
    // A failed private-bus connection must fail a test, not abort the run.
    qputenv("DBUS_FATAL_WARNINGS", "0");

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
