#include "ItemGeneration.h"

#include <fcntl.h>

#include <cstring>

#include "LongPath.h"

namespace dorvane {

namespace {

// The layouts the kernel names by the handle's type: a 32-bit inode number
// then its generation (ext2/3/4, XFS with 32-bit inode numbers), and a
// 64-bit inode number then its generation (XFS). Both in the machine's byte
// order. tmpfs gives type 1 at another length, with another layout: its
// length is not 8, so it gives none.
constexpr int kInode32Generation = 0x01;
constexpr int kInode64Generation = 0x81;

// Room for any handle a local file system gives (MAX_HANDLE_SZ).
constexpr unsigned kHandleRoom = 128;

template <typename T>
T fieldAt(std::string_view bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

std::optional<std::uint32_t> generationFromHandle(int type, std::string_view bytes, std::uint64_t inode) {
    if (type == kInode32Generation && bytes.size() == 8) {
        if (fieldAt<std::uint32_t>(bytes, 0) != inode) return std::nullopt;
        return fieldAt<std::uint32_t>(bytes, 4);
    }
    if (type == kInode64Generation && bytes.size() == 12) {
        if (fieldAt<std::uint64_t>(bytes, 0) != inode) return std::nullopt;
        return fieldAt<std::uint32_t>(bytes, 8);
    }
    return std::nullopt;
}

namespace {

std::optional<std::uint32_t> generationAt(int dirFd, const char* name, int flags, std::uint64_t inode) {
    struct {
        struct file_handle handle;
        unsigned char room[kHandleRoom];
    } buffer{};
    buffer.handle.handle_bytes = kHandleRoom;
    int mount = 0;
    // No AT_SYMLINK_FOLLOW: a link is asked for itself.
    if (::name_to_handle_at(dirFd, name, &buffer.handle, &mount, flags) != 0) return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.handle.f_handle), buffer.handle.handle_bytes);
    return generationFromHandle(buffer.handle.handle_type, bytes, inode);
}

}  // namespace

std::optional<std::uint32_t> itemGeneration(int dirFd, const char* name, std::uint64_t inode) {
    return generationAt(dirFd, name, 0, inode);
}

std::optional<std::uint32_t> itemGeneration(int item, std::uint64_t inode) {
    return generationAt(item, "", AT_EMPTY_PATH, inode);
}

std::optional<std::uint32_t> itemGeneration(const std::string& path, std::uint64_t inode) {
    const PathAt at(path);
    return at.error() ? std::nullopt : itemGeneration(at.dirFd(), at.name(), inode);
}

}  // namespace dorvane
