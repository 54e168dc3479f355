#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FullDisk.h"
#include "ReplaceFile.h"

namespace dorvane {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dorvane-replace.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previousUmask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(previousUmask_);
        fs::remove_all(folder_);
    }
    std::string path(const std::string& name) const { return folder_ + '/' + name; }

    std::string folder_;
    mode_t previousUmask_ = 0;
};

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    ::chmod(path.c_str(), mode);
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Names in the folder, hidden ones included: no temporary file stays behind.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ReplaceFileTest, WritesAWholeFileWithTheRightMode) {
    const struct {
        const char* name;
        std::optional<mode_t> before;  // an existing file's mode
        std::optional<mode_t> asked;
        mode_t after;
    } rows[] = {
        {"new file: the umask applies", std::nullopt, std::nullopt, 0644},
        {"existing file keeps its mode", 0640, std::nullopt, 0640},
        {"a mode asked for wins", 0644, 0600, 0600},
        {"a new executable", std::nullopt, 0755, 0755},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = path("file");
        ::unlink(file.c_str());
        if (row.before) write(file, "old", *row.before);
        ASSERT_EQ(replaceFile(file, "new bytes", {row.asked}), 0);
        EXPECT_EQ(read(file), "new bytes");
        EXPECT_EQ(modeOf(file), row.after);
        EXPECT_EQ(entries(folder_), std::vector<std::string>{"file"});
    }
}

TEST_F(ReplaceFileTest, ALinkIsFollowedOrReplacedAsAsked) {
    write(path("target"), "old", 0640);
    fs::create_symlink("target", path("link"));
    ASSERT_EQ(replaceFile(path("link"), "through"), 0);
    EXPECT_TRUE(fs::is_symlink(path("link")));
    EXPECT_EQ(read(path("target")), "through");
    EXPECT_EQ(modeOf(path("target")), 0640u);

    fs::create_symlink("missing", path("dangling"));
    ASSERT_EQ(replaceFile(path("dangling"), "made"), 0);
    EXPECT_TRUE(fs::is_symlink(path("dangling")));
    EXPECT_EQ(read(path("missing")), "made");

    ASSERT_EQ(replaceFile(path("link"), "instead", {0700, false}), 0);
    EXPECT_FALSE(fs::is_symlink(path("link")));
    EXPECT_EQ(read(path("link")), "instead");
    EXPECT_EQ(read(path("target")), "through");

    fs::create_symlink("loop", path("loop"));
    EXPECT_EQ(replaceFile(path("loop"), "x"), ELOOP);
}

TEST_F(ReplaceFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
    fs::create_directory(path("folder"));
    EXPECT_EQ(replaceFile(path("folder"), "x"), EISDIR);
    EXPECT_EQ(replaceFile(path("absent/file"), "x"), ENOENT);

    write(path("file"), "old");
    EXPECT_EQ(replaceFile(path("file"), [](int fd) { return writeAll(fd, "part") == 0 ? EIO : 0; }), EIO);
    EXPECT_EQ(read(path("file")), "old");
    EXPECT_EQ(entries(folder_), (std::vector<std::string>{"file", "folder"}));
}

// The fault a buffered writer hides: the last write meets a full disk. The
// old file stays whole, a new one is not made, and ENOSPC is returned.
TEST_F(ReplaceFileTest, AFullDiskIsReportedAndKeepsTheOldFile) {
    const testing::FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    ASSERT_TRUE(disk.put("existing", "old bytes"));
    ASSERT_TRUE(disk.fill());
    for (const std::size_t size : {std::size_t(100), std::size_t(10000), std::size_t(100000)}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(replaceFile(disk.path("existing"), std::string(size, 'x')), ENOSPC);
        EXPECT_EQ(read(disk.path("existing")), "old bytes");
        EXPECT_EQ(replaceFile(disk.path("new"), std::string(size, 'x')), ENOSPC);
        EXPECT_FALSE(fs::exists(disk.path("new")));
    }
    EXPECT_EQ(entries(disk.folder()), (std::vector<std::string>{".filler", "existing"}));
}

}  // namespace
}  // namespace dorvane
