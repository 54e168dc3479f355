// Test entry for the companion tooling: a private HOME with its own XDG
// folders, so no test touches the real data folder or Codex file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/dorvane-agent-tests-XXXXXX");
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_STATE_HOME", root + "/.local/state");
    qunsetenv("CODEX_HOME");
    qunsetenv("DORVANE_MCP_SERVER_BIN");
    qunsetenv("DORVANE_MCP_COMPANION_BIN");

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
