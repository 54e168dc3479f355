/*
 * Tests bookmark records and the Linux bookmark service over real temporary folders. A bookmark
 * records the chosen path and, when the mount table knows the file system's UUID, the volume's
 * UUID, mount point and path inside it; resolving rebuilds the path under the mount point where
 * that UUID is mounted now and marks the result stale when it moved. resolveSourceState turns the
 * outcome into a source status of ready, missing, stale or needsPermission. The helpers fake a
 * mount table whose device numbers are those of real folders, so lookups by device match.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BookmarkRecord.h"
#include "BookmarkServiceLinux.h"
#include "SourceAuthorization.h"

using namespace dorvane;

namespace {

// Paths are kept as raw bytes in the local file name encoding, so names that are not valid UTF-8
// keep their bytes.
std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A mountinfo line that mounts the file system of `existingPath` (its real
// device number) at `mountPoint`, with a UUID.
std::string mountLine(int id, const std::string& existingPath, const std::string& mountPoint) {
    struct stat st;
    EXPECT_EQ(stat(existingPath.c_str(), &st), 0);
    std::string escaped;
    // mountinfo writes a space in a mount point as the octal escape \040; every other character
    // passes through unchanged.
    for (char c : mountPoint) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    return std::to_string(id) + " 1 " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) +
           " / " + escaped + " rw - ext4 /dev/sdz1 rw\n";
}

// Attaches the UUID and a label to the device of existingPath and parses the table with them, so
// mounts of that device carry both.
MountTable tableWithUuid(const std::string& text, const std::string& existingPath, const std::string& uuid) {
    struct stat st;
    EXPECT_EQ(stat(existingPath.c_str(), &st), 0);
    DiskIdentifiers ids;
    ids.uuids[st.st_dev] = uuid;
    ids.labels[st.st_dev] = "Holiday Disk";
    return MountTable::parse(text, ids);
}

}  // namespace

// A path holding quotes and a byte that is not UTF-8 must round-trip with and without a volume;
// each bad input must fail decoding: empty or non-JSON text, a non-object, a wrong version or
// kind, a path that is not base64.
TEST(BookmarkRecordTest, RoundTripsRawBytesAndRejectsOtherData) {
    BookmarkRecord record;
    record.path = std::string("/media/u/D\xff sk/Fotos \"1\"");
    record.kind = BookmarkRecord::ItemKind::file;
    record.volume = BookmarkRecord::Volume{"1234-ABCD", std::string("/media/u/D\xff sk"), "/", "Fotos \"1\""};
    EXPECT_EQ(BookmarkRecord::decode(record.encoded()), record);
    record.volume.reset();
    EXPECT_EQ(BookmarkRecord::decode(record.encoded()), record);

    const std::vector<std::string> bad = {
        "",
        "garbage",
        "[]",
        R"({"version":2,"path":"L2E=","kind":"folder"})",
        R"({"version":1,"path":"YQ==","kind":"folder"})",          // "a": not absolute
        R"({"version":1,"path":"L2E=","kind":"volume"})",
        R"({"version":1,"path":"not base64!","kind":"folder"})",
        R"({"version":1,"path":"L2E=","kind":"folder","volumeUUID":"X"})",  // volume without its paths
    };
    for (const auto& text : bad) EXPECT_FALSE(BookmarkRecord::decode(Bytes(text.begin(), text.end()))) << text;
}

// The life of one source on disk: ready, renamed away (missing), back
// (ready), damaged data (needs permission).
TEST(BookmarkServiceLinuxTest, FolderRenamedAwayReadsMissingAndBackReadsReady) {
    QTemporaryDir dir;
    const std::string folder = bytesOf(dir.path() + "/Fotos \xc3\xa9t\xc3\xa9");
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(folder))));
    BookmarkServiceLinux bookmarks;

    // A bookmark is refused for a path that does not exist.
    EXPECT_FALSE(bookmarks.createBookmark(FileURL(folder + "/absent")));
    ScanSource source;
    source.bookmarkData = bookmarks.createBookmark(FileURL(folder)).value();
    auto state = resolveSourceState(source, bookmarks, true);
    EXPECT_EQ(state.status, SourceStatus::ready);
    EXPECT_EQ(state.url, FileURL(folder));

    const std::string away = bytesOf(dir.path() + "/away");
    ASSERT_EQ(std::rename(folder.c_str(), away.c_str()), 0);
    state = resolveSourceState(source, bookmarks, true);
    EXPECT_EQ(state.status, SourceStatus::missing);
    // While the folder is missing the state still carries the bookmarked URL.
    EXPECT_EQ(state.url, FileURL(folder));
    EXPECT_EQ(state.statusMessage, kLocationMissingMessage);

    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(resolveSourceState(source, bookmarks, true).status, SourceStatus::ready);

    // Halving the data breaks its encoding, so it no longer resolves at all and the state has no
    // URL.
    source.bookmarkData.resize(source.bookmarkData.size() / 2);
    state = resolveSourceState(source, bookmarks, true);
    EXPECT_EQ(state.status, SourceStatus::needsPermission);
    EXPECT_EQ(state.statusMessage, kBookmarkUnresolvedMessage);
    EXPECT_FALSE(state.url);
}

TEST(BookmarkServiceLinuxTest, VolumeMountedElsewhereResolvesStaleToTheRebuiltPath) {
    QTemporaryDir dir;
    const std::string base = bytesOf(QDir(dir.path()).canonicalPath());  // mount points carry no links
    const std::string oldMount = base + "/Holiday Disk";
    const std::string newMount = base + "/Holiday Disk1";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(oldMount + "/Trips/2024"))));

    std::string mountinfo = mountLine(20, base, oldMount);
    // The provider captures mountinfo by reference and is consulted again on each resolution, so
    // the line appended later changes what the service sees.
    BookmarkServiceLinux bookmarks([&] { return tableWithUuid(mountinfo, base, "C0FFEE-42"); });

    const FileURL chosen(oldMount + "/Trips/2024");
    const auto data = bookmarks.createBookmark(chosen);
    ASSERT_TRUE(data);
    const auto record = BookmarkRecord::decode(*data);
    ASSERT_TRUE(record && record->volume);
    EXPECT_EQ(record->volume->uuid, "C0FFEE-42");
    EXPECT_EQ(record->volume->mountPoint, oldMount);
    // pathInVolume is relative to the mount point, with no leading slash.
    EXPECT_EQ(record->volume->pathInVolume, "Trips/2024");

    const LocationFacts facts = bookmarks.locationFacts(FileURL(oldMount));
    // A mount point is named by its file system label, a folder inside it by its last component.
    EXPECT_EQ(facts.localizedName, "Holiday Disk");
    EXPECT_EQ(facts.volumeUUID, "C0FFEE-42");
    EXPECT_EQ(facts.volumeMountPoint, oldMount);
    EXPECT_EQ(bookmarks.locationFacts(chosen).localizedName, "2024");

    // Unplugged: the old place is gone and nothing is mounted elsewhere.
    ASSERT_EQ(std::rename(oldMount.c_str(), newMount.c_str()), 0);
    // With the UUID mounted nowhere else, resolution gives back the recorded path even though it
    // no longer exists, and not as stale.
    auto resolved = bookmarks.resolveBookmark(*data);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, chosen);
    EXPECT_FALSE(resolved->isStale);

    // Plugged in again at another mount point.
    mountinfo += mountLine(21, base, newMount);
    resolved = bookmarks.resolveBookmark(*data);
    ASSERT_TRUE(resolved);
    // The path is rebuilt as the new mount point followed by pathInVolume.
    EXPECT_EQ(resolved->url, FileURL(newMount + "/Trips/2024"));
    EXPECT_TRUE(resolved->isStale);
    ScanSource source;
    source.bookmarkData = *data;
    const auto state = resolveSourceState(source, bookmarks, true);
    EXPECT_EQ(state.status, SourceStatus::stale);
    EXPECT_EQ(state.statusMessage, kBookmarkStaleMessage);
    EXPECT_TRUE(state.isBookmarkStale);
}

// startAccessing succeeds for a readable folder and fails for a missing one or one without
// permissions; the root skip comes after the first checks so they still run as root.
TEST(BookmarkServiceLinuxTest, AccessStartsOnlyOnReadableLocations) {
    QTemporaryDir dir;
    BookmarkServiceLinux bookmarks;
    const std::string path = bytesOf(dir.path());
    EXPECT_TRUE(bookmarks.startAccessing(FileURL(path)));
    bookmarks.stopAccessing(FileURL(path));
    EXPECT_FALSE(bookmarks.startAccessing(FileURL(path + "/absent")));
    if (geteuid() == 0) GTEST_SKIP() << "root reads everything";
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    EXPECT_FALSE(bookmarks.startAccessing(FileURL(path)));
    // Permissions are given back so that QTemporaryDir can remove the folder.
    chmod(path.c_str(), 0700);
}
