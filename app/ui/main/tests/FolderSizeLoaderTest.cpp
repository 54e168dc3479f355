/*
 * Tests source size measurement and the loader that runs it off the main thread. The first three
 * tests call the measuring functions directly, on temporary folders, on a mount table parsed from
 * text and on the real root file system. The loader tests inject a measure function instead. It
 * records its calls and thread and can be held at a Gate, so a test can watch a walk while it is
 * in flight, then release it and read the sizeLoaded signal. The last test shows that stop reaches
 * a running walk through its stop predicate.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <unistd.h>

#include "FolderSizeLoader.h"
#include "ModelTestDoubles.h"
#include "SourceSizeMeasure.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

// Turns a path into the file system's byte encoding, because the measuring functions take
// std::string paths and the POSIX link calls need C strings.
std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

void writeFile(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Writes exactly size bytes of 'x', so the expected totals below can be added up from the
    // sizes passed in.
    ASSERT_EQ(file.write(QByteArray(size, 'x')), size);
}

// A stop predicate that never asks a walk to end early.
const StopPredicate kNeverStop = [] { return false; };

TEST(SourceSizeMeasure, FolderCountsVisibleRegularFilesOncePerIdentity) {
    QTemporaryDir outside;
    writeFile(outside.filePath("big.bin"), 1 << 20);

    QTemporaryDir dir;
    const QDir root(dir.path());
    writeFile(root.filePath("ten.bin"), 10);
    root.mkpath("sub");
    writeFile(root.filePath("sub/twenty.bin"), 20);
    writeFile(root.filePath(".hidden.bin"), 1000);
    root.mkpath(".cache");
    writeFile(root.filePath(".cache/inside.bin"), 5000);
    // A symbolic link that points at the 1 MiB file outside the measured tree.
    ASSERT_EQ(::symlink(bytesOf(outside.filePath("big.bin")).c_str(), bytesOf(root.filePath("link.bin")).c_str()), 0);
    // A hard link: a second name in the root for the same file as sub/twenty.bin.
    ASSERT_EQ(::link(bytesOf(root.filePath("sub/twenty.bin")).c_str(), bytesOf(root.filePath("hardlink.bin")).c_str()), 0);
    root.mkpath("empty");

    const MountTable table = MountTable::load();
    // 30 = ten.bin (10) + sub/twenty.bin (20). The hidden file (1000) and the file in the hidden
    // folder (5000) are skipped. The symlink's 1 MiB target is not counted, and hardlink.bin
    // shares twenty.bin's identity, so it adds nothing.
    EXPECT_EQ(directorySize(bytesOf(dir.path()), table, kNeverStop), std::optional<qint64>(30));
    EXPECT_EQ(directorySize(bytesOf(root.filePath("empty")), table, kNeverStop), std::optional<qint64>(0));
    // A missing folder has no size, and neither does a walk whose stop predicate answers true at
    // once.
    EXPECT_EQ(directorySize(bytesOf(root.filePath("absent")), table, kNeverStop), std::nullopt);
    EXPECT_EQ(directorySize(bytesOf(dir.path()), table, [] { return true; }), std::nullopt);

    // A folder source is walked, not measured as a file system.
    EXPECT_EQ(measureSourceSize(bytesOf(dir.path()), false, kNeverStop), (SourceSize{30, std::nullopt}));
}

TEST(SourceSizeMeasure, VolumeIsKindRootOrMountPointOfAVolume) {
    // Lines in the Linux mountinfo format: mount ID, parent ID, device, root, mount point,
    // options, then the file system type and its source after the dash.
    const MountTable table = MountTable::parse(
        "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "21 20 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
        "22 20 8:33 / /mnt/data rw - ext4 /dev/sdc1 rw\n"
        "23 20 0:5 / /proc rw - proc proc rw\n"
        "24 20 0:40 / /home/me/fuse rw - ext4 /dev/sdd1 rw\n");
    struct Case {
        const char* path;
        bool isVolumeKind;
        bool expected;
    };
    // The root and the mount points under /media and /mnt count, with or without a trailing slash.
    // A folder inside a mount, a parent of mounts and a proc file system do not. A source of
    // volume kind counts whatever its path.
    const Case cases[] = {
        {"/", false, true},
        {"/media/usb", false, true},
        {"/media/usb/", false, true},
        {"/mnt/data", false, true},
        {"/media/usb/photos", false, false},
        {"/media", false, false},
        {"/proc", false, false},
        {"/home/me/fuse", false, false},  // mounted, but not where volumes live
        {"/home/me/Pictures", true, true},
    };
    for (const auto& c : cases) EXPECT_EQ(countsAsVolume(c.path, c.isVolumeKind, table), c.expected) << c.path;
}

TEST(SourceSizeMeasure, VolumeHasCapacityAndUsedSpace) {
    // Runs on the real root file system, so only bounds are checked: a positive total, with used
    // space between 0 and the total.
    const auto root = volumeSize("/");
    ASSERT_TRUE(root.has_value());
    EXPECT_GT(root->total, 0);
    ASSERT_TRUE(root->used.has_value());
    EXPECT_GE(*root->used, 0);
    EXPECT_LE(*root->used, root->total);
    EXPECT_EQ(volumeSize("/no/such/place/at/all"), std::nullopt);
}

// A measure function that records where it ran and waits at its gate.
struct GatedMeasure {
    Gate walk;
    std::atomic<int> calls{0};
    std::atomic<QThread*> thread{nullptr};

    // Each call counts itself, records its thread, then passes the walk gate before it returns the
    // fixed size 42.
    FolderSizeLoader::Measure function() {
        return [this](const std::string&, bool, const StopPredicate&) -> std::optional<SourceSize> {
            ++calls;
            thread = QThread::currentThread();
            walk.pass();
            return SourceSize{42, std::nullopt};
        };
    }
};

TEST(FolderSizeLoader, WalksOffTheMainThreadOncePerSourceAtATime) {
    GatedMeasure measure;
    // No parent object; the injected function stands in for the real measurement.
    FolderSizeLoader loader(nullptr, measure.function());
    QSignalSpy loaded(&loader, &FolderSizeLoader::sizeLoaded);
    const Uuid id = Uuid::generate();

    ASSERT_TRUE(loader.request(id, FileURL("/somewhere"), false));
    ASSERT_TRUE(measure.walk.waitUntilReached());
    EXPECT_NE(measure.thread.load(), QThread::currentThread());
    // While the first walk is held, a second request for the same source is refused and the source
    // still reports loading.
    EXPECT_FALSE(loader.request(id, FileURL("/somewhere"), false));
    EXPECT_TRUE(loader.isLoading(id));

    // Opening the gate lets the walk return. sizeLoaded then carries the source ID and the size,
    // and loading ends.
    measure.walk.open();
    ASSERT_TRUE(loaded.wait());
    EXPECT_EQ(measure.calls.load(), 1);
    EXPECT_EQ(loaded.at(0).at(0).value<Uuid>(), id);
    EXPECT_EQ(loaded.at(0).at(1).value<SourceSize>(), (SourceSize{42, std::nullopt}));
    EXPECT_FALSE(loader.isLoading(id));

    // Once the first walk has come back, the source can be measured again.
    EXPECT_TRUE(loader.request(id, FileURL("/somewhere"), false));
    ASSERT_TRUE(loaded.wait());
    EXPECT_EQ(measure.calls.load(), 2);
}

TEST(FolderSizeLoader, NoLocationStartsNothing) {
    GatedMeasure measure;
    measure.walk.open();
    FolderSizeLoader loader(nullptr, measure.function());
    // A source with no location is refused before any measurement is called.
    EXPECT_FALSE(loader.request(Uuid::generate(), std::nullopt, false));
    EXPECT_EQ(measure.calls.load(), 0);
}

TEST(FolderSizeLoader, StopDropsTheRunningResultAndTellsTheWalkToEnd) {
    Gate walkStarted;
    // Opened in advance, so the walk does not wait here; the test only waits for the walk to
    // arrive.
    walkStarted.open();
    std::atomic<bool> sawStop{false};
    // The walk spins until its stop predicate turns true. It can only end once the loader passes
    // its stop request on to the running walk.
    FolderSizeLoader loader(nullptr, [&](const std::string&, bool, const StopPredicate& shouldStop) {
        walkStarted.pass();
        while (!shouldStop()) QThread::yieldCurrentThread();
        sawStop = true;
        return std::optional<SourceSize>(SourceSize{1, std::nullopt});
    });
    QSignalSpy loaded(&loader, &FolderSizeLoader::sizeLoaded);
    const Uuid id = Uuid::generate();
    ASSERT_TRUE(loader.request(id, FileURL("/"), false));
    ASSERT_TRUE(walkStarted.waitUntilReached());

    // After stop, the walk's returned size is dropped, so no sizeLoaded fires. Loading ends, and
    // the stopped loader refuses any new request.
    loader.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sawStop.load(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.isLoading(id); }));
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_FALSE(loader.request(Uuid::generate(), FileURL("/"), false));
}

}  // namespace
