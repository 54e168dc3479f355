#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <thread>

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
    // "shared": a sticky folder anyone may write to, as /tmp, of kSharedFolderOwner.
    void makeSharedFolder() const {
        fs::create_directory(path("shared"));
        ASSERT_EQ(::chown(path("shared").c_str(), kSharedFolderOwner, kSharedFolderOwner), 0);
        ASSERT_EQ(::chmod(path("shared").c_str(), 01777), 0);
    }

    static constexpr uid_t kSharedFolderOwner = 1002;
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

// A POSIX access control list as the kernel keeps it in an attribute:
// version 2, then per entry a tag, permissions and an id, little-endian.
struct AccessEntry {
    std::uint16_t tag;  // 0x01 owner, 0x02 a user, 0x04 owning group, 0x10 mask, 0x20 others
    std::uint16_t permissions;
    std::uint32_t id = 0xffffffffu;  // a user's id; none for the other tags
};
std::string accessList(std::initializer_list<AccessEntry> entries) {
    std::string blob;
    const auto put = [&blob](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) blob += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return blob;
}
// Read by the owner, the owning group nothing, user 1002 reads (mask r).
const std::string kSharedWithOneUser =
    accessList({{0x01, 6}, {0x02, 4, 1002}, {0x04, 0}, {0x10, 4}, {0x20, 0}});

std::optional<std::string> attribute(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t length = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (length < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(length));
    return value;
}

bool setAttribute(const std::string& path, const char* name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// On a full ext4 volume the old file's attributes need a block the volume
// does not have: the user reads that no space is left, not that the
// attributes could not be kept, and the old file stays.
TEST_F(ReplaceFileTest, AFullVolumeMetWhileKeepingAttributesIsNamed) {
    const testing::FullDisk disk(1 << 20, testing::FullDisk::Kind::Ext4);
    if (!disk.mounted()) GTEST_SKIP() << "an ext4 image cannot be mounted here (needs root, mkfs.ext4, a loop device)";
    const std::string file = disk.path("config.toml");
    ASSERT_TRUE(disk.put("config.toml", "old"));
    // Too large for the inode to hold: the attributes take a block of their
    // own, and the first one alone on the new file needs another.
    for (const char* name : {"user.origin", "user.note"})
        ASSERT_TRUE(setAttribute(file, name, std::string(200, 'a'))) << name << ": " << std::strerror(errno);
    ASSERT_TRUE(disk.fill());

    const int error = replaceFile(file, "new");
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(describeReplaceFileError(error), "No space left on device");
    EXPECT_EQ(read(file), "old");
    EXPECT_EQ(entries(disk.folder()), (std::vector<std::string>{".filler", "config.toml", "lost+found"}));
}

// A config file shared with one user through an access control list, with an
// attribute of its own and (as root) another owner: the new file keeps them
// all, also when the caller asks for a private mode, which the list decides.
TEST_F(ReplaceFileTest, KeepsOwnerAccessListAndAttributes) {
    const bool root = ::geteuid() == 0;
    for (const std::optional<mode_t> asked : {std::optional<mode_t>(), std::optional<mode_t>(0600)}) {
        SCOPED_TRACE(asked ? "mode asked" : "no mode asked");
        const std::string file = path("config.toml");
        write(file, "old", 0600);
        if (!setAttribute(file, "system.posix_acl_access", kSharedWithOneUser) ||
            !setAttribute(file, "user.origin", "dotfiles"))
            GTEST_SKIP() << "this file system keeps no access control lists or user attributes";
        if (root) {
            ASSERT_EQ(::chown(file.c_str(), 1001, 1001), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const auto list = attribute(file, "system.posix_acl_access");

        ASSERT_EQ(replaceFile(file, "new", {.mode = asked}), 0);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(read(file), "new");
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0640u);  // the group bits are the list's mask
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(attribute(file, "system.posix_acl_access"), list);
        EXPECT_EQ(attribute(file, "user.origin"), "dotfiles");
        EXPECT_EQ(entries(folder_), std::vector<std::string>{"config.toml"});
    }

    // The folder's default list is not given to a file that had none: its
    // mask would let user 1002 read what the mode kept from the group.
    const std::string plain = path("plain");
    write(plain, "old", 0640);
    ASSERT_TRUE(setAttribute(folder_, "system.posix_acl_default", kSharedWithOneUser));
    ASSERT_EQ(replaceFile(plain, "new"), 0);
    EXPECT_EQ(modeOf(plain), 0640u);
    EXPECT_EQ(attribute(plain, "system.posix_acl_access"), std::nullopt);
}

// What is not a regular file with one name is refused, and neither it nor
// anything beside it is touched.
TEST_F(ReplaceFileTest, OnlyARegularFileWithOneNameIsReplaced) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", path("to-null"));
    write(path("config.toml"), "old", 0644);
    ASSERT_EQ(::link(path("config.toml").c_str(), path("dotfiles-config.toml").c_str()), 0);
    const auto before = entries(folder_);

    const struct {
        const char* name;
        int refusal;
        std::string text;
    } rows[] = {
        {"pipe", kRefusedNamedPipe, "Is a named pipe (FIFO), not a regular file"},
        {"to-null", kRefusedDevice, "Is a device, not a regular file"},
        {"config.toml", kRefusedOtherNames, "Has other names (hard links), which would keep the old text"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(replaceFile(path(row.name), "new"), row.refusal);
        EXPECT_EQ(describeReplaceFileError(row.refusal), row.text);
    }
    EXPECT_TRUE(fs::is_fifo(path("pipe")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(path("to-null")));
    EXPECT_EQ(read(path("config.toml")), "old");
    EXPECT_EQ(read(path("dotfiles-config.toml")), "old");
    EXPECT_EQ(entries(folder_), before);
}

// A file its owner made read-only is refused as a plain write would refuse
// it; root may write anything, so the check is given here.
TEST_F(ReplaceFileTest, AFileThatMayNotBeWrittenIsRefused) {
    const std::string file = path("config.toml");
    write(file, "old", 0444);
    std::vector<std::string> asked;
    const ReplaceFileOptions readOnly{.writeAccess = [&](const std::string& checked) {
        asked.push_back(checked);
        return EACCES;
    }};
    EXPECT_EQ(replaceFile(file, "new", readOnly), EACCES);
    EXPECT_EQ(asked, std::vector<std::string>{file});
    EXPECT_EQ(describeReplaceFileError(EACCES), "Permission denied");
    EXPECT_EQ(read(file), "old");
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"config.toml"});
    if (::geteuid() != 0) {
        EXPECT_EQ(replaceFile(file, "new"), EACCES);  // the system's own check
    }
}

// A write removes the leftovers of earlier writes to the same file that died:
// our own naming only, a regular file, held by no one. A live writer's
// temporary (locked), the user's own hidden copies and the leftovers of an
// older naming stay.
TEST_F(ReplaceFileTest, RemovesOnlyStaleTemporariesOfThatFile) {
    write(path("config.toml"), "old");
    const std::string ours = ".#dorvane-write.config.toml.";
    const std::vector<std::string> kept = {
        ours + "00000000badf00d0",                      // held by a live writer, below
        ours + "DEADBEEFDEADBEEF",                      // not our tag
        ours + "deadbeefdeadbee",                       // too short
        ours + "deadbeefdeadbeef0",                     // too long
        ".#dorvane-write.other.toml.deadbeefdeadbeef",  // another file's
        ".config.toml.20250101",                        // the user's dated copy
        ".config.toml.deadbeef",                        // an older naming
        ".config.toml.swp",
        "config.toml.deadbeef",
    };
    for (const auto& name : kept) write(path(name), "x");
    write(path(ours + "deadbeefdeadbeef"), std::string(1 << 20, 'x'));  // a write that died
    ASSERT_EQ(::mkfifo(path(ours + "ffff0000ffff0000").c_str(), 0600), 0);
    fs::create_directory(path(ours + "1234567812345678"));
    fs::create_symlink("config.toml", path(ours + "cafebabecafebabe"));
    const int live = ::open(path(ours + "00000000badf00d0").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    std::vector<std::string> whileWriting;
    ASSERT_EQ(replaceFile(path("config.toml"), [&](int fd) {
                  whileWriting = entries(folder_);
                  return writeAll(fd, "new");
              }),
              0);
    ::close(live);
    auto expected = kept;
    expected.push_back("config.toml");
    for (const char* notAFile : {"ffff0000ffff0000", "1234567812345678", "cafebabecafebabe"})
        expected.push_back(ours + notAFile);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(folder_), expected);
    EXPECT_EQ(read(path("config.toml")), "new");

    // The write's own temporary has the form the sweep removes.
    std::vector<std::string> made;
    std::set_difference(whileWriting.begin(), whileWriting.end(), expected.begin(), expected.end(),
                        std::back_inserter(made));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].starts_with(ours) && made[0].size() == ours.size() + 16 &&
                made[0].find_first_not_of("0123456789abcdef", ours.size()) == std::string::npos)
        << made[0];
}

// A write as root into a folder another user owns: that user swaps the folder
// for a link to a folder of root's between the first look and the write (here
// at the write-access check). The write goes on in the folder it looked at;
// the link's target is neither written nor handed to that user.
TEST_F(ReplaceFileTest, AFolderSwappedForALinkMidWriteIsNotWrittenThrough) {
    const bool root = ::geteuid() == 0;
    constexpr uid_t kOther = 1001;
    fs::create_directories(path("shared/ad/sub"));
    fs::create_directory(path("etc"));
    write(path("etc/sudoers"), "root's", 0440);
    write(path("shared/ad/sub/sudoers"), "the other user's");
    if (root) {
        for (const char* name : {"shared/ad", "shared/ad/sub", "shared/ad/sub/sudoers"})
            ASSERT_EQ(::lchown(path(name).c_str(), kOther, kOther), 0);
    }
    fs::create_symlink("ad/sub/sudoers", path("shared/report.csv"));
    const ReplaceFileOptions swapping{.writeAccess = [&](const std::string&) {
        fs::rename(path("shared/ad/sub"), path("shared/ad/moved"));
        fs::create_symlink(path("etc"), path("shared/ad/sub"));
        return 0;
    }};

    ASSERT_EQ(replaceFile(path("shared/report.csv"), "exported", swapping), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(path("etc/sudoers").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(read(path("etc/sudoers")), "root's");
    EXPECT_EQ(entries(path("etc")), std::vector<std::string>{"sudoers"});
    ASSERT_EQ(::lstat(path("shared/ad/moved/sudoers").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, root ? kOther : ::geteuid());
    EXPECT_EQ(read(path("shared/ad/moved/sudoers")), "exported");
}

// The name is looked at once more right before the rename: what another
// user put there after the first look, which the first look would have
// refused, is refused and kept.
TEST_F(ReplaceFileTest, AFileSwappedInAfterTheFirstLookIsRefused) {
    const struct {
        const char* name;
        uid_t owner;      // of the file swapped in
        bool otherName;   // ... which also has a hard link
        int result;
    } rows[] = {
        {"another user's file", 1001, false, kRefusedOwner},
        {"a file with another name", ::geteuid(), true, kRefusedOtherNames},
    };
    bool skipped = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.owner != ::geteuid() && ::geteuid() != 0) {
            skipped = true;
            continue;
        }
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        write(path("report.csv"), "old");
        const ReplaceFileOptions swapping{.writeAccess = [&](const std::string&) {
            write(path("swapped"), "swapped in");
            if (::lchown(path("swapped").c_str(), row.owner, row.owner) != 0) return errno;
            if (row.otherName) fs::create_hard_link(path("swapped"), path("other name"));
            fs::rename(path("swapped"), path("report.csv"));
            return 0;
        }};
        EXPECT_EQ(replaceFile(path("report.csv"), "new", swapping), row.result);
        EXPECT_EQ(read(path("report.csv")), "swapped in");
        EXPECT_EQ(entries(folder_).size(), row.otherName ? 2u : 1u);
    }
    if (skipped) GTEST_SKIP() << "the row with another user's file needs root";
}

// In a sticky folder anyone may write to (as /tmp), a link is followed only
// when the process's user or the folder's owner made it, the kernel's rule for
// protected links whatever its setting: a link another user planted there is
// refused, at the end of the path or inside it, and nothing is touched.
TEST_F(ReplaceFileTest, ALinkAnotherUserPlantedInASharedFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    constexpr uid_t kPlanter = 1001;
    ASSERT_NO_FATAL_FAILURE(makeSharedFolder());
    fs::create_directory(path("etc"));
    const struct {
        const char* name;
        const char* link;  // in the shared folder, to...
        std::string target;
        uid_t owner;        // ... made by
        const char* write;  // the path written, in the shared folder
        int result;
    } rows[] = {
        {"another user's link", "report.csv", path("etc/shadow"), kPlanter, "report.csv", kRefusedSharedLink},
        {"another user's link to a folder", "sub", path("etc"), kPlanter, "sub/shadow", kRefusedSharedLink},
        {"the folder owner's link", "report.csv", path("etc/shadow"), kSharedFolderOwner, "report.csv", 0},
        {"the process's own link", "report.csv", path("etc/shadow"), 0, "report.csv", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write(path("etc/shadow"), "secret", 0600);
        const std::string link = path("shared/") + row.link;
        fs::remove(link);
        fs::create_symlink(row.target, link);
        ASSERT_EQ(::lchown(link.c_str(), row.owner, row.owner), 0);

        EXPECT_EQ(replaceFile(path("shared/") + row.write, "new"), row.result);
        EXPECT_EQ(read(path("etc/shadow")), row.result == 0 ? "new" : "secret");
        EXPECT_EQ(entries(path("etc")), std::vector<std::string>{"shadow"});
        EXPECT_EQ(entries(path("shared")), std::vector<std::string>{row.link});
        fs::remove(link);
    }
    EXPECT_EQ(describeReplaceFileError(kRefusedSharedLink), "Is a link that another user placed in a shared folder");
}

// A link that is not followed is replaced itself, under the rule for a file:
// in a sticky folder anyone may write to, another user's link stays as it is.
TEST_F(ReplaceFileTest, ALinkNotFollowedThatAnotherUserPlantedInASharedFolderStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    ASSERT_NO_FATAL_FAILURE(makeSharedFolder());
    const std::string link = path("shared/config.toml");
    const struct {
        const char* name;
        uid_t owner;  // of the link
        int result;
    } rows[] = {
        {"the process's own link", 0, 0},
        {"the folder owner's link", kSharedFolderOwner, 0},
        {"another user's link", 65534, kRefusedSharedLink},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_symlink("elsewhere", link);
        ASSERT_EQ(::lchown(link.c_str(), row.owner, row.owner), 0);

        EXPECT_EQ(replaceFile(link, "new", {.followLinks = false}), row.result);
        EXPECT_EQ(fs::is_symlink(link), row.result != 0);
        if (row.result == 0) {
            EXPECT_EQ(read(link), "new");
        }
        EXPECT_EQ(entries(path("shared")), std::vector<std::string>{"config.toml"});
        fs::remove(link);
    }
}

// In a sticky folder anyone may write to, an existing file is replaced only
// when the process's user or the folder's owner made it, the kernel's rule
// for protected regular files whatever its setting: a file another user
// planted there keeps its bytes, owner and mode, and nothing else is made.
TEST_F(ReplaceFileTest, AFileAnotherUserPlantedInASharedFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
    ASSERT_NO_FATAL_FAILURE(makeSharedFolder());
    const struct {
        const char* name;
        uid_t owner;  // of the file at the path
        int result;
    } rows[] = {
        {"the process's own file", 0, 0},
        {"the folder owner's file", kSharedFolderOwner, 0},
        {"another user's file", 65534, kRefusedSharedFile},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string planted = path("shared/report.csv");
        write(planted, "planted", 0666);
        ASSERT_EQ(::chown(planted.c_str(), row.owner, row.owner), 0);

        EXPECT_EQ(replaceFile(planted, "root's export"), row.result);
        struct stat st {};
        ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
        EXPECT_EQ(read(planted), row.result == 0 ? "root's export" : "planted");
        EXPECT_EQ(st.st_uid, row.owner);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_EQ(entries(path("shared")), std::vector<std::string>{"report.csv"});
        fs::remove(planted);
    }
    EXPECT_EQ(describeReplaceFileError(kRefusedSharedFile), "Is a file that another user placed in a shared folder");
}

// The sweep of leftovers keeps the same rule in a shared sticky folder: a
// leftover of the process's user or of the folder's owner is removed, one of
// another user (root is not held back by the sticky bit) is theirs and stays.
TEST_F(ReplaceFileTest, LeftoversOfAnotherUserInASharedFolderStay) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
    ASSERT_NO_FATAL_FAILURE(makeSharedFolder());
    const std::string leftover = path("shared/.#dorvane-write.report.csv.deadbeefdeadbeef");
    const struct {
        const char* name;
        uid_t owner;  // of the leftover
        bool stays;
    } rows[] = {
        {"the process's own leftover", 0, false},
        {"the folder owner's leftover", kSharedFolderOwner, false},
        {"another user's leftover", 65534, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write(leftover, "theirs", 0600);
        ASSERT_EQ(::chown(leftover.c_str(), row.owner, row.owner), 0);

        EXPECT_EQ(replaceFile(path("shared/report.csv"), "root's export"), 0);
        EXPECT_EQ(fs::exists(leftover), row.stays);
        if (row.stays) {
            EXPECT_EQ(read(leftover), "theirs");
        }
        fs::remove(leftover);
        fs::remove(path("shared/report.csv"));
    }
}

// Writers of one file at once never take each other's temporary for a
// leftover: every write succeeds and none stays behind.
TEST_F(ReplaceFileTest, WritersAtOnceKeepEachOthersTemporaries) {
    constexpr int kWriters = 4;
    constexpr int kWrites = 100;
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer)
        writers.emplace_back([&, writer] {
            for (int i = 0; i < kWrites; ++i)
                if (replaceFile(path("settings.json"), std::to_string(writer)) != 0) ++failures[writer];
        });
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"settings.json"});
}

}  // namespace
}  // namespace dorvane
