#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "ItemGeneration.h"
#include "LongPath.h"
#include "PlatformTestSupport.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

template <typename... Fields>
std::string handleOf(Fields... fields) {
    std::string bytes;
    ((bytes.append(reinterpret_cast<const char*>(&fields), sizeof fields)), ...);
    return bytes;
}

// Only a layout that carries the inode number asked for gives a generation.
TEST(ItemGeneration, IsReadOnlyFromAHandleThatNamesTheInode) {
    struct Case {
        const char* name;
        int type;
        std::string bytes;
        std::optional<std::uint32_t> generation;
    };
    const std::uint64_t inode = 15;
    const std::vector<Case> cases{
        {"ext4: 32-bit number, generation", 0x01, handleOf(std::uint32_t(15), std::uint32_t(0xD476E9A3)), 0xD476E9A3},
        {"XFS: 64-bit number, generation", 0x81, handleOf(std::uint64_t(15), std::uint32_t(7)), 7},
        {"another inode's handle", 0x01, handleOf(std::uint32_t(16), std::uint32_t(7)), std::nullopt},
        {"tmpfs: type 1 of another length", 0x01,
         handleOf(std::uint32_t(7), std::uint32_t(15), std::uint32_t(0)), std::nullopt},
        {"btrfs: a layout of its own", 0x4d,
         handleOf(std::uint64_t(15), std::uint64_t(5), std::uint32_t(7)), std::nullopt},
        {"cut short", 0x01, handleOf(std::uint32_t(15)), std::nullopt},
        {"empty", 0x01, std::string(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generationFromHandle(c.type, c.bytes, inode), c.generation);
    }
}

// The real call: the same generation as the file system's own ioctl gives
// for a file, and an answer for a link (its own: the inode asked is the
// link's) and a FIFO without opening either (an open of the FIFO would
// wait for a writer).
TEST(ItemGeneration, IsReadWithoutOpeningOrFollowingTheItem) {
    ScratchFolder scratch;
    const std::string file = scratch.path("file"), link = scratch.path("link"), fifo = scratch.path("fifo");
    writeText(file, "text");
    std::filesystem::create_symlink(file, link);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    const auto generation = itemGeneration(file, st.st_ino);
    if (!generation) GTEST_SKIP() << "the file system here gives no handle with a generation";
    const UniqueFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    long byIoctl = 0;  // the kernel writes an int at its start
    if (::ioctl(opened.get(), FS_IOC_GETVERSION, &byIoctl) == 0) {
        int asInt = 0;
        std::memcpy(&asInt, &byIoctl, sizeof asInt);
        EXPECT_EQ(*generation, static_cast<std::uint32_t>(asInt));
    }
    EXPECT_FALSE(itemGeneration(file, st.st_ino + 1));
    for (const std::string& item : {link, fifo}) {
        SCOPED_TRACE(item);
        ASSERT_EQ(::lstat(item.c_str(), &st), 0);
        EXPECT_TRUE(itemGeneration(item, st.st_ino));
    }
    EXPECT_FALSE(itemGeneration(scratch.path("missing"), st.st_ino));
}

}  // namespace
