#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "ExportSaver.h"
#include "ExportTestSupport.h"
#include "FullDisk.h"
#include "PlatformTestSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

// An export that cannot be written: onto a full disk, over an existing file
// the old bytes stay whole and a new file is not left cut short; onto a named
// pipe, the pipe stays a pipe. The alert says why.
TEST(ExportSaverTest, AnExportThatCannotBeWrittenKeepsWhatWasThereAndShowsWhy) {
    const FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    const std::string old = "startedAt,endedAt\n\"2026-01-01\",\"2026-01-02\"\n";
    ASSERT_TRUE(disk.put("existing.csv", old));
    ASSERT_EQ(::mkfifo(disk.path("pipe.csv").c_str(), 0644), 0);
    ASSERT_TRUE(disk.fill());

    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> before;  // none: no file there before
        bool pipe;
        const char* message;
    } rows[] = {
        {"existing.csv", std::string(12 * 1024, 'x'), old, false,
         "The file could not be saved: No space left on device"},
        {"new.csv", std::string(10000, 'y'), std::nullopt, false,
         "The file could not be saved: No space left on device"},
        {"pipe.csv", "z", std::nullopt, true,
         "The file could not be saved: Is a named pipe (FIFO), not a regular file"},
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
        EXPECT_EQ(alert.messages[0], row.message);
        ASSERT_EQ(std::filesystem::is_fifo(disk.path(row.name)), row.pipe);
        if (!row.pipe) {
            EXPECT_EQ(readText(disk.path(row.name)), row.before);  // a pipe is never opened
        }
    }
}

}  // namespace
