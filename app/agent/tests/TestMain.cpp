// Test entry for the companion tooling: a private HOME with its own XDG
// folders, so no test touches the real data folder or Codex file.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ModelTestFixture.h"

int main(int argc, char** argv) {
    dorvane::test::TemporaryHome home;
    for (const char* name : {"CODEX_HOME", "DORVANE_MCP_SERVER_BIN", "DORVANE_MCP_COMPANION_BIN"}) qunsetenv(name);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
