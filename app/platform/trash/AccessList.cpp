/*
 * Reads the POSIX access ACL of what a descriptor holds and says whether an entry of it may write.
 * `of` fetches the attribute's bytes through the descriptor's /proc name, growing its buffer when
 * the kernel answers ERANGE, and hands them to `parse`, which checks the header and length and
 * splits the entries; `allowsWriting` then scans those entries, limiting some by the mask.
 */
#include "AccessList.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>

namespace dorvane {

namespace {

constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kHeader = 4, kEntry = 8;
// Room for the entries a folder carries; a longer list is asked its size.
constexpr std::size_t kFirstBytes = kHeader + kEntry * 32;
// Caps a buffer's growth at 65536 entries; a larger size reported stops the retries.
constexpr std::size_t kMaxBytes = kHeader + kEntry * 65536;

// Assembles `width` bytes lowest first; the caller keeps at + width within the bytes, e.g. bytes
// 02 00 00 00 give 2.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

}  // namespace

bool AccessList::allowsWriting(Tag tag, std::uint32_t id) const {
    const bool named = tag == user || tag == group;
    bool found = false;
    for (const Entry& entry : entries) {
        // Named entries must also match `id`; for the object entries any id matches.
        if (entry.tag == tag && (!named || entry.id == id) && (entry.permissions & kWrite)) found = true;
    }
    if (!found) return false;
    // The mask limits only named users, named groups and the owning group, so the owner and other
    // answer here.
    if (tag != user && tag != group && tag != groupObject) return true;
    for (const Entry& entry : entries)
        if (entry.tag == mask) return entry.permissions & kWrite;
    return true;
}

AccessList AccessList::parse(std::string_view bytes) {
    AccessList list;
    // E.g. 28 bytes (4 + 3 × 8) give three entries; 27 are unreadable.
    if (bytes.size() < kHeader || (bytes.size() - kHeader) % kEntry != 0 ||
        littleEndian(bytes, 0, 4) != kVersion) {
        list.unreadable = true;
        return list;
    }
    for (std::size_t at = kHeader; at < bytes.size(); at += kEntry) {
        list.entries.push_back({static_cast<std::uint16_t>(littleEndian(bytes, at, 2)),
                                static_cast<std::uint16_t>(littleEndian(bytes, at + 2, 2)),
                                littleEndian(bytes, at + 4, 4)});
    }
    return list;
}

AccessList AccessList::of(int fd) {
    // A descriptor opened with O_PATH takes no fgetxattr; its name in
    // /proc does, and names that very item.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    constexpr const char* kName = "system.posix_acl_access";
    std::string bytes(kFirstBytes, '\0');
    ssize_t length = ::getxattr(self.c_str(), kName, bytes.data(), bytes.size());
    // The size may change between calls, so asking and reading are retried at most three times.
    for (int tries = 0; length < 0 && errno == ERANGE && tries < 3; ++tries) {
        const ssize_t size = ::getxattr(self.c_str(), kName, nullptr, 0);
        if (size < 0 || static_cast<std::size_t>(size) > kMaxBytes) break;
        bytes.assign(static_cast<std::size_t>(size), '\0');
        length = ::getxattr(self.c_str(), kName, bytes.data(), bytes.size());
    }
    if (length < 0) {
        // None kept, or none that this file system keeps.
        AccessList none;
        none.unreadable = errno != ENODATA && errno != ENOTSUP && errno != ENOSYS;
        return none;
    }
    bytes.resize(static_cast<std::size_t>(length));
    return parse(bytes);
}

}  // namespace dorvane
