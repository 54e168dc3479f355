// A whole scan headless, with the real pieces: the access manager over real
// bookmarks (only the folder picker is scripted), the file enumerator, the
// duplicate pipeline, the Trash manager on a temporary Trash, and logind
// without a bus (failing soft). Then the keep selection, the move to the
// Trash, the undo, and a second scan that finds the same groups.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>

#include "AppViewModel.h"
#include "BookmarkServiceLinux.h"
#include "ExportTestSupport.h"
#include "FakePanels.h"
#include "FileAccessManager.h"
#include "LogindPowerAssertion.h"
#include "LogindSleepWakeSource.h"
#include "ModelTestDoubles.h"
#include "ModelTestFixture.h"
#include "ReportExporter.h"
#include "SettingsStore.h"
#include "SourceBookmarkStore.h"

namespace dorvane {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EndToEndScan : public ::testing::Test {
protected:
    EndToEndScan()
        : settings(QString::fromStdString(home.path(".config/dorvane-files/settings.json"))),
          store(settings),
          access(store, bookmarks, picker, notices),
          trash(settings, FreedesktopTrash(home.path(".local/share/Trash"))),
          reportExporter(ExportSaver(savePanel, alerts, settings)),
          logExporter(ExportSaver(savePanel, alerts, settings)),
          noBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/system_bus_socket"),
                                              QStringLiteral("end-to-end-no-bus"))),
          power(noBus),
          sleepWake(noBus) {}
    ~EndToEndScan() override {
        model.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("end-to-end-no-bus"));
    }

    void SetUp() override {
        AppViewModelServices services;
        services.settings = &settings;
        services.fileAccessManager = &access;
        services.trashManager = &trash;
        services.reportExporter = &reportExporter;
        services.logExporter = &logExporter;
        services.revealer = &revealer;
        services.powerAssertion = &power;
        services.sleepWakeSource = &sleepWake;
        model = std::make_unique<AppViewModel>(std::move(services));
    }

    std::string write(const std::string& relative, const std::string& content, double ageSeconds = 0) {
        const std::string path = home.path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        if (ageSeconds > 0) {
            timespec times[2];
            ::clock_gettime(CLOCK_REALTIME, &times[0]);
            times[0].tv_sec -= static_cast<time_t>(ageSeconds);
            times[1] = times[0];
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
        return path;
    }

    void addSource(const std::string& relative) {
        model->addSource();
        picker.confirm({FileURL(home.path(relative))});
        model->refreshSources();
    }

    bool scan() {
        model->startScan();
        if (!model->isScanning()) return false;
        return QTest::qWaitFor([&] { return !model->isScanning(); }, 60000);
    }

    bool waitForTrashJob() {
        return !model->isTrashJobRunning() ||
               QSignalSpy(model.get(), &AppViewModel::trashOperationFinished).wait(30000);
    }

    // Each group as the set of its paths.
    std::set<std::set<std::string>> groupPaths() const {
        std::set<std::set<std::string>> groups;
        for (const auto& group : model->duplicateGroups()) {
            std::set<std::string> paths;
            for (const auto& file : group.files) paths.insert(file.url.path());
            groups.insert(paths);
        }
        return groups;
    }

    test::TemporaryHome home;
    SettingsStore settings;
    SourceBookmarkStore store;
    BookmarkServiceLinux bookmarks;
    test::FakeFolderPicker picker;
    test::FakeNoticePresenter notices;
    FileAccessManager access;
    TrashManager trash;
    testing::FakeSavePanel savePanel;
    testing::FakeAlertPresenter alerts;
    ReportExporter reportExporter;
    LogExporter logExporter;
    test::FakeFileRevealer revealer;
    QDBusConnection noBus;
    LogindPowerAssertion power;
    LogindSleepWakeSource sleepWake;
    std::unique_ptr<AppViewModel> model;
};

TEST_F(EndToEndScan, FindsKeepsTrashesRestoresAndFindsAgain) {
    // A pair across the two sources, with a hard link to one copy.
    const std::string pairA = write("A/pair.txt", "the same bytes in two places\n");
    const std::string pairB = write("B/copy of pair.txt", "the same bytes in two places\n");
    const std::string link = home.path("A/zz hard link");
    ASSERT_EQ(::link(pairA.c_str(), link.c_str()), 0);
    // A triple of different ages.
    const std::string triple(70000, 't');
    const std::string oldest = write("A/old/photo.jpg", triple, 3 * 86400);
    const std::string middle = write("B/photo.jpg", triple, 2 * 86400);
    const std::string newest = write("A/new/photo.jpg", triple, 86400);
    // Same size, same ends, one different byte in the middle: no group.
    std::string body(300000, 'm');
    write("A/almost.bin", body);
    body[150000] = 'M';
    write("B/almost.bin", body);
    write("B/unique.txt", "only here");

    addSource("A");
    addSource("B");
    ASSERT_EQ(model->includedReadyOrStaleRoots().size(), 2u);
    ASSERT_FALSE(power.isHeld());
    ASSERT_TRUE(scan());
    EXPECT_TRUE(model->hasCompletedScan());
    EXPECT_FALSE(power.isHeld());  // no bus: nothing held, nothing failed

    // The hard link is the pair's own file: it never makes a third copy.
    const auto groups = groupPaths();
    ASSERT_EQ(groups.size(), 2u) << model->scanStats().errors.size();
    std::set<std::string> pair;
    for (const auto& g : groups)
        if (g.count(pairB)) pair = g;
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_TRUE(pair.count(pairA) || pair.count(link));
    // Each copy's link count comes through the scan: the linked one frees
    // nothing. So does its change time, which the scan's reads left as it was.
    for (const auto& g : model->duplicateGroups()) {
        for (const auto& file : g.files) {
            struct stat st {};
            ASSERT_EQ(::lstat(file.url.path().c_str(), &st), 0);
            EXPECT_EQ(file.changeTime, changeTimeOf(st)) << file.url.path();
            if (pair.count(file.url.path())) {
                EXPECT_EQ(file.linkCount, std::optional<std::uint64_t>(file.url.path() == pairB ? 1 : 2))
                    << file.url.path();
            }
        }
    }
    EXPECT_TRUE(groups.count({oldest, middle, newest}));
    const auto firstIDs = [&] {
        std::set<std::string> ids;
        for (const auto& g : model->duplicateGroups()) ids.insert(g.id());
        return ids;
    }();

    // Newest modified stays; the two older photos and one pair copy go.
    std::set<std::string> marked;
    for (const auto& url : model->markedForTrash()) marked.insert(url.path());
    EXPECT_EQ(marked.size(), 3u);
    EXPECT_TRUE(marked.count(oldest));
    EXPECT_TRUE(marked.count(middle));
    EXPECT_FALSE(marked.count(newest));
    EXPECT_TRUE(marked.count(pairB));  // the linked copy stays: removing it would free nothing
    EXPECT_EQ(model->activityLogs().front().sourceNames, (std::vector<std::string>{"A", "B"}));
    for (const auto& source : model->sources()) EXPECT_TRUE(source.lastScanAt);
    for (const auto& source : model->sources()) EXPECT_EQ(access.activeAccessCount(source.id), 0);

    model->moveMarkedToTrash();
    ASSERT_TRUE(waitForTrashJob());
    ASSERT_TRUE(model->lastTrashResult());
    EXPECT_EQ(model->lastTrashResult()->moved.size(), 3u);
    EXPECT_TRUE(model->duplicateGroups().empty());
    EXPECT_FALSE(std::filesystem::exists(oldest));
    EXPECT_FALSE(std::filesystem::exists(middle));
    EXPECT_TRUE(std::filesystem::exists(newest));
    std::size_t inTrash = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(home.path(".local/share/Trash/files")))
        ++inTrash;
    EXPECT_EQ(inTrash, 3u);

    model->undoLastTrashRun();
    ASSERT_TRUE(waitForTrashJob());
    ASSERT_TRUE(model->lastTrashRestoreResult());
    EXPECT_EQ(model->lastTrashRestoreResult()->restored.size(), 3u);
    EXPECT_EQ(readAll(oldest), triple);
    EXPECT_EQ(readAll(middle), triple);
    EXPECT_EQ(readAll(pairA), readAll(pairB));

    ASSERT_TRUE(scan());
    EXPECT_EQ(groupPaths(), groups);
    std::set<std::string> secondIDs;
    for (const auto& g : model->duplicateGroups()) secondIDs.insert(g.id());
    EXPECT_EQ(secondIDs, firstIDs);
    EXPECT_EQ(model->activityLogs().size(), 2u);
    for (const auto& source : model->sources()) EXPECT_EQ(access.activeAccessCount(source.id), 0);
}

// What a move could not do belongs to the results it was made on: the next
// scan's results start without it.
TEST_F(EndToEndScan, ANewScanForgetsTheLastMovesRefusals) {
    write("A/one.txt", "one pair of the same bytes\n", 2 * 86400);
    write("A/one copy.txt", "one pair of the same bytes\n", 3 * 86400);
    write("A/two.txt", "another pair, longer than the first\n", 2 * 86400);
    write("A/two copy.txt", "another pair, longer than the first\n", 3 * 86400);
    addSource("A");
    ASSERT_TRUE(scan());
    ASSERT_EQ(model->markedForTrash().size(), 2u);
    write("A/one copy.txt", "changed after the scan\n");  // refused as changed
    model->moveMarkedToTrash();
    ASSERT_TRUE(waitForTrashJob());
    ASSERT_TRUE(model->lastTrashResult());
    EXPECT_EQ(model->lastTrashResult()->failed.size(), 1u);

    QSignalSpy changed(model.get(), &AppViewModel::lastTrashResultChanged);
    ASSERT_TRUE(scan());
    EXPECT_FALSE(model->lastTrashResult());
    EXPECT_GE(changed.count(), 1);
}

}  // namespace
}  // namespace dorvane
