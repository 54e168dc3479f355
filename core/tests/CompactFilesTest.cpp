/*
 * Checks CompactFiles by adding files through add and reading them back by index as paths, names,
 * volume keys and whole FileRecord values. Each test first registers a source and a volume and
 * passes their numbers to every add. The tests cover long paths spread over chunks, relative paths
 * and names that are or are not the path's tail, and how removeRepeatedIdentities drops repeats of
 * a device and inode pair while keeping the rest in order.
 */
#include <gtest/gtest.h>

#include <string>

#include "PipelineFiles.h"

namespace dorvane {
namespace {

// Paths long enough that the names fill several chunks; every file must read
// back exactly what was added, whichever chunk holds it.
TEST(CompactFilesTest, EveryFileReadsBackAcrossChunks) {
    CompactFiles files;
    const std::uint32_t source = files.addSource(Uuid::generate());
    const std::uint32_t volume = files.addVolume(VolumeFacts{std::string("Backup"), "1234-ABCD"});
    // Directory names of 700 to 999 repeated letters over 3000 files give about 2.5 million bytes
    // of path text.
    constexpr int kCount = 3000;
    // Every fifth file has no link count. Of the rest, multiples of 7 take kMaxLinkCount so the
    // top value is read back too, and the others get i % 4 + 1: i = 6 gives 3 and i = 14 gives
    // kMaxLinkCount.
    auto linkCountOf = [](int i) {
        if (i % 5 == 0) return std::optional<std::uint64_t>();
        return std::optional<std::uint64_t>(i % 7 == 0 ? CompactFiles::kMaxLinkCount : i % 4 + 1);
    };
    // Every third file has no change time. Odd i gets a value near 1.7e18 plus i and even i gets
    // -i, so large and negative values both have to round-trip: i = 2 gives -2.
    auto changeTimeOf = [](int i) {
        if (i % 3 == 0) return std::optional<std::int64_t>();
        return std::optional<std::int64_t>(i % 2 ? 1'700'000'000'123'456'789 + i : -i);
    };
    // i = 27 gives "/r/", then 727 'b's, then "/f27.JPG".
    auto pathOf = [](int i) {
        std::string path = "/r/";
        path.append(static_cast<std::size_t>(700 + i % 300), static_cast<char>('a' + i % 26));
        return path.append("/f").append(std::to_string(i)).append(".JPG");
    };
    for (int i = 0; i < kCount; ++i) {
        const std::string path = pathOf(i);
        // The name and the relative path (the path without "/r/") are then both tails of the path.
        const std::string name = path.substr(path.rfind('/') + 1);
        files.add(path, path.substr(3), name, i, Date{i * 0.5}, 7, static_cast<std::uint64_t>(i), volume, source,
                  linkCountOf(i), changeTimeOf(i));
    }
    ASSERT_EQ(files.count(), static_cast<std::size_t>(kCount));
    // Every 37th index, 0 to 2997, samples 82 files spread over the whole store.
    for (int i = 0; i < kCount; i += 37) {
        const FileRecord record = files.record(static_cast<std::size_t>(i));
        EXPECT_EQ(files.path(static_cast<std::size_t>(i)), pathOf(i));
        EXPECT_EQ(record.url.path(), pathOf(i));
        EXPECT_EQ(record.relativePath, pathOf(i).substr(3));
        EXPECT_EQ(record.size, i);
        EXPECT_EQ(record.modDate, Date{i * 0.5});
        // The hint is the upper-case ".JPG" extension, lower-cased.
        EXPECT_EQ(record.fileTypeHint, "jpg");
        EXPECT_EQ(record.volumeName, "Backup");
        EXPECT_EQ(record.volumeIdentifier, "1234-ABCD");
        EXPECT_EQ(files.volumeKey(static_cast<std::size_t>(i)), "1234-ABCD");
        EXPECT_EQ(record.device, 7u);
        EXPECT_EQ(record.inode, static_cast<std::uint64_t>(i));
        EXPECT_EQ(record.linkCount, linkCountOf(i));
        EXPECT_EQ(record.changeTime, changeTimeOf(i));
    }
}

// A relative path and a name are read from the end of the path when they
// are its end, and kept apart when not; each reads back as given.
TEST(CompactFilesTest, NamesReadBackWhetherOrNotThePathEndsWithThem) {
    struct Case {
        const char* path;
        const char* relative;
        const char* name;
    };
    const Case cases[] = {
        {"/r/sub/a.TXT", "sub/a.TXT", "a.TXT"},  // both the end of the path
        {"/r/sub/a.txt", "other/a.txt", "a.txt"},  // relative path apart, name its end
        {"/r/sub/a.txt", "sub/a.txt", "b.PNG"},    // name apart
        {"/r/x", "y/z", "w.Gif"},                   // both apart
        {"/r/sub/a", "", ""},
    };
    CompactFiles files;
    const std::uint32_t source = files.addSource(Uuid::generate());
    const std::uint32_t volume = files.addVolume(VolumeFacts{std::nullopt, "v"});
    for (std::size_t i = 0; i < std::size(cases); ++i)
        files.add(cases[i].path, cases[i].relative, cases[i].name, 1, Date{}, 1, i, volume, source);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(files.path(i), cases[i].path) << i;
        EXPECT_EQ(files.relativePath(i), cases[i].relative) << i;
        EXPECT_EQ(files.name(i), cases[i].name) << i;
        EXPECT_EQ(files.record(i).relativePath, cases[i].relative) << i;
        // The hint follows the given name, not the path: the third case expects the hint for
        // "b.PNG" although its path ends in "a.txt".
        EXPECT_EQ(files.record(i).fileTypeHint, fileTypeHintForName(cases[i].name)) << i;
    }
}

// Identity is the device and inode pair, whatever the source or path. The third add repeats device
// 1, inode 10 and is dropped, while the fourth shares the inode on device 2 and stays.
TEST(CompactFilesTest, RepeatedIdentityKeepsItsFirstFileInOrder) {
    CompactFiles files;
    const std::uint32_t first = files.addSource(Uuid::generate());
    const std::uint32_t second = files.addSource(Uuid::generate());
    const std::uint32_t volume = files.addVolume(VolumeFacts{std::nullopt, "8:1"});
    files.add("/a/x", "x", "x", 1, Date{}, 1, 10, volume, first, std::nullopt, 100);
    files.add("/a/y", "y", "y", 1, Date{}, 1, 11, volume, first, std::nullopt, 101);
    files.add("/b/x", "x", "x", 1, Date{}, 1, 10, volume, second, std::nullopt, 102);  // the same file, given again
    files.add("/a/z", "z", "z", 1, Date{}, 2, 10, volume, first, std::nullopt, 103);   // same inode, other device
    files.removeRepeatedIdentities();
    ASSERT_EQ(files.count(), 3u);
    EXPECT_EQ(files.path(0), "/a/x");
    EXPECT_EQ(files.path(1), "/a/y");
    EXPECT_EQ(files.path(2), "/a/z");
    // Each change time stays with its file.
    EXPECT_EQ(files.record(1).changeTime, 101);
    EXPECT_EQ(files.record(2).changeTime, 103);
    // The volume was added with no name, so the record carries none.
    EXPECT_FALSE(files.record(2).volumeName);
}

}  // namespace
}  // namespace dorvane
