#pragma once
// A folder's POSIX access ACL, as the kernel keeps it in the extended
// attribute "system.posix_acl_access": who besides its owner, its group
// and everyone may write in it. Plain C++ and POSIX.
#include <sys/types.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace dorvane {

struct AccessList {
    enum Tag : std::uint16_t {
        userObject = 0x01,  // the owner
        user = 0x02,        // a named user
        groupObject = 0x04,  // the owning group
        group = 0x08,       // a named group
        mask = 0x10,        // the most a named entry or the owning group gets
        other = 0x20,
    };
    static constexpr std::uint16_t kWrite = 0x02;

    struct Entry {
        std::uint16_t tag = 0;
        std::uint16_t permissions = 0;
        std::uint32_t id = 0;  // the uid or gid of a named entry
    };

    std::vector<Entry> entries;  // empty: none beyond the mode bits
    // It could not be read, or reads as no ACL: nothing can be told of
    // who else may write.
    bool unreadable = false;

    // Whether the entry `tag` for `id` (any id for the object entries)
    // may write, as the mask limits it; false where there is none.
    bool allowsWriting(Tag tag, std::uint32_t id = 0) const;

    // The attribute's bytes (version 2, then tag, permissions and id of
    // each entry, little-endian); unreadable where they are not that.
    static AccessList parse(std::string_view bytes);
    // The ACL of what `fd` holds (O_PATH will do); no entries where the
    // file system keeps none.
    static AccessList of(int fd);
};

}  // namespace dorvane
