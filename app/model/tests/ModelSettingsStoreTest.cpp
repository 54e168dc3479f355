// The settings store's problems reach the model's published state: a write
// that a full volume refused (with one diagnostic entry, once however often
// it is tried again), and a file the system would not let the store read at
// start.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "FullDisk.h"
#include "ModelTestFixture.h"
#include "SettingsKeys.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

TEST(ModelSettingsStore, AFullVolumeIsPublishedOnceWithADiagnosticEntry) {
    const dorvane::testing::FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    ModelTestFixture fixture;
    // The settings folder lives on the full volume.
    std::filesystem::create_directories(fixture.path(".config"));
    ASSERT_EQ(::symlink(disk.folder().c_str(), fixture.path(".config/dorvane-files").c_str()), 0);
    ASSERT_TRUE(disk.fill());
    AppViewModel& model = fixture.model();
    EXPECT_FALSE(model.settingsStoreProblem());
    QSignalSpy published(&model, &AppViewModel::settingsStoreProblemChanged);

    fixture.settings.setString(SettingsKey::appearanceMode, "dark");
    EXPECT_FALSE(fixture.settings.sync());
    ASSERT_TRUE(published.wait(5000));
    const auto& problem = model.settingsStoreProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, SettingsStoreProblem::Kind::writeFailed);
    EXPECT_EQ(QFile::encodeName(problem->file).toStdString(), fixture.path(".config/dorvane-files/settings.json"));
    EXPECT_EQ(problem->reason.toStdString(), strerrordesc_np(ENOSPC));
    const QString message = settingsStoreProblemMessage(*problem);
    EXPECT_TRUE(message.contains(QFileInfo(problem->file).absolutePath())) << message.toStdString();
    EXPECT_TRUE(message.contains(problem->reason)) << message.toStdString();

    const auto entries = model.diagnosticLogs();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "settings");
    EXPECT_NE(entries[0].message.find(strerrordesc_np(ENOSPC)), std::string::npos) << entries[0].message;

    // Tried again, and failing the same way: said no more.
    fixture.settings.setString(SettingsKey::appearanceMode, "light");
    EXPECT_FALSE(fixture.settings.sync());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(model.diagnosticLogs().size(), 1u);
}

TEST(ModelSettingsStore, AFileTheSystemRefusedAtStartIsPublished) {
    const auto refusing = [](const std::string& path, std::size_t maxBytes) {
        if (!path.ends_with("/settings.json")) return readRegularFile(path, maxBytes);
        RegularFileRead refused;
        refused.failure = RegularFileRead::Failure::system;
        refused.code = EIO;
        return refused;
    };
    ::testing::internal::CaptureStderr();
    ModelTestFixture fixture(ModelTestFixture::Options{}, refusing);
    ::testing::internal::GetCapturedStderr();
    const auto& problem = fixture.model().settingsStoreProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, SettingsStoreProblem::Kind::leftUnread);
    EXPECT_EQ(QFile::encodeName(problem->file).toStdString(), fixture.path(".config/dorvane-files/settings.json"));
    EXPECT_EQ(problem->reason.toStdString(), strerrordesc_np(EIO));
    EXPECT_EQ(settingsStoreProblemTitle(*problem), QStringLiteral("Settings could not be read"));
}

}  // namespace
