#include "VolumeIdentity.h"

#include <fcntl.h>
#include <linux/ioctl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "LongPath.h"
#include "MountTable.h"

namespace dorvane {

namespace {

// FS_IOC_GETFSUUID (Linux 6.5), which older kernel headers lack.
struct FsUuid2 {
    std::uint8_t len;
    std::uint8_t uuid[16];
};
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, FsUuid2);

// File systems whose f_fsid comes from an identity of their own: ext2/3/4
// and btrfs hash their UUID into it, tmpfs a UUID made for each mount.
bool fsidIsCarried(const struct statfs& fs) {
    for (const unsigned long magic : {0xEF53UL, 0x9123683EUL, 0x01021994UL})
        if (static_cast<unsigned long>(fs.f_type) == magic) return true;
    return false;
}

std::string hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

// The ioctl wants the folder open for reading: without read permission on
// it (a top folder of mode 0333 or 1733) there is no answer.
std::optional<std::string> fileSystemUuid(int folderFd) {
    const UniqueFd readable(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FsUuid2 answer{};
    answer.len = sizeof answer.uuid;
    if (!readable || ::ioctl(readable.get(), kGetFsUuid, &answer) != 0 || answer.len == 0 ||
        answer.len > sizeof answer.uuid)
        return std::nullopt;
    return hex(answer.uuid, answer.len);
}

std::string_view kindOf(std::string_view identity) { return identity.substr(0, identity.find(':')); }

std::string_view valueOf(std::string_view identity) {
    const auto colon = identity.find(':');
    return colon == std::string_view::npos ? std::string_view{} : identity.substr(colon + 1);
}

}  // namespace

bool isNullIdentifier(std::string_view value) { return value.find_first_not_of("0-") == std::string_view::npos; }

std::string deviceText(std::uint64_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

VolumeIdentity VolumeIdentity::of(std::uint64_t device, const struct statfs& fs, const MountTable& table,
                                  const std::optional<std::string>& fsUuid) {
    VolumeIdentity identity;
    const auto add = [&identity](std::string_view kind, const std::string& value) {
        if (!isNullIdentifier(value)) identity.identities.push_back(std::string(kind) + value);
    };
    if (const MountEntry* entry = table.entryForDevice(device); entry && entry->uuid) add("uuid:", *entry->uuid);
    unsigned fsid[2];
    static_assert(sizeof fsid == sizeof fs.f_fsid);
    std::memcpy(fsid, &fs.f_fsid, sizeof fsid);
    if (fsidIsCarried(fs)) {
        char text[17];
        std::snprintf(text, sizeof text, "%08x%08x", fsid[0], fsid[1]);
        add("fsid:", text);
    }
    if (fsUuid) add("fsuuid:", *fsUuid);
    identity.identities.push_back("device:" + deviceText(device));
    return identity;
}

std::optional<VolumeIdentity> VolumeIdentity::ofFolder(const std::string& path, int& error) {
    // O_PATH: looking at the folder needs only the right to search the way
    // to it, not to read it.
    const UniqueFd folder(openPath(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    struct statfs fs {};
    if (!folder || ::fstat(folder.get(), &st) != 0 || ::fstatfs(folder.get(), &fs) != 0) {
        error = errno;
        return std::nullopt;
    }
    return of(static_cast<std::uint64_t>(st.st_dev), fs, MountTable::load(), fileSystemUuid(folder.get()));
}

SameVolume sameVolume(std::string_view recorded, const VolumeIdentity& now) {
    const std::string_view kind = kindOf(recorded);
    if (kind == "device" || isNullIdentifier(valueOf(recorded))) return SameVolume::unknown;
    for (const std::string& shown : now.identities) {
        if (kindOf(shown) != kind || isNullIdentifier(valueOf(shown))) continue;
        // An older record's "fsid:" may be a device number's: it decides
        // only against one that this volume carries, which is listed.
        return shown == recorded ? SameVolume::yes : SameVolume::no;
    }
    return SameVolume::unknown;
}

}  // namespace dorvane
