#include <gtest/gtest.h>

#include "ExportSaver.h"
#include "ExportTestSupport.h"
#include "FullDisk.h"
#include "PlatformTestSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

// An export onto a full disk: over an existing file the old bytes stay whole,
// a new file is not left cut short, and the alert says why.
TEST(ExportSaverTest, AFullDiskKeepsTheOldFileAndShowsWhy) {
    const FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    const std::string old = "startedAt,endedAt\n\"2026-01-01\",\"2026-01-02\"\n";
    ASSERT_TRUE(disk.put("existing.csv", old));
    ASSERT_TRUE(disk.fill());

    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> before;  // none: no file there before
    } rows[] = {
        {"existing.csv", std::string(12 * 1024, 'x'), old},
        {"new.csv", std::string(10000, 'y'), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSavePanel panel;
        FakeAlertPresenter alert;
        ScratchSettings settings;
        panel.answer = QString::fromStdString(disk.path(row.name));
        const ExportSaver saver(panel, alert, settings.store);
        EXPECT_FALSE(saver.save(QString::fromLatin1(row.name), {{QStringLiteral("CSV"), QStringLiteral("csv")}},
                                [&](const QString&) { return row.bytes; }));
        ASSERT_EQ(alert.messages.size(), 1u);
        EXPECT_EQ(alert.messages[0], "The file could not be saved: No space left on device");
        EXPECT_EQ(readText(disk.path(row.name)), row.before);
    }
}

}  // namespace
