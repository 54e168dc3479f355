#pragma once
// A record's own file (the settings store's "settings.last-trash-action.json")
// as the store last read or wrote it, and whether the file at its path still
// holds that: the store replaces or removes the file only while it does, so
// a record another writer (another copy of the program) put there is never
// written over.
//
// A version is the file's bytes (kept as a digest) and its stamp when they
// were read or written: identity, size, modification time and change time.
// A file with the same stamp holds the same version and is not read. Any
// other stamp (a touch, a chmod or chown, a second link, a copy renamed over
// it) is read once: the file holds the version when its bytes are those
// bytes, whatever its dates, and the version takes its new stamp; otherwise
// another writer changed it, and the bytes read are handed back. A file that
// cannot be read is neither: the read's failure is handed back, and nothing
// is said of its content.
//
// Not thread-safe: the store's one write at a time owns its versions.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "RegularFile.h"

namespace dorvane {

class RecordFileVersion {
public:
    // Reads a file within a bound (the store's reader); any thread.
    using Reader = std::function<RegularFileRead(const std::string& path, std::size_t maxBytes)>;

    // What stands at a path (a link followed, as the store's reads and
    // writes follow it). Equal stamps have the same identity, size and
    // modification time; the change time, which also moves with a chmod,
    // chown, attribute or link, is compared on its own.
    struct Stamp {
        int error = ENOENT;  // 0: the fields hold the file's; ENOENT: nothing there; else stat failed
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};

        static Stamp of(const std::string& path);
        bool exists() const { return error != ENOENT && error != ENOTDIR; }
        // A stat that failed matches nothing: the file may be anything.
        bool operator==(const Stamp& other) const;
        bool sameChangeTime(const Stamp& other) const;
    };

    // What a look at the file found.
    struct Look {
        enum class Kind {
            held,        // the file holds this version (or is gone): it may be replaced
            changed,     // another writer changed it: `read` holds its bytes
            unreadable,  // its stamp moved and it cannot be read: `read` says why
        };
        Kind kind = Kind::held;
        RegularFileRead read;
        Stamp stamp;  // for changed: the file's, taken before it was read
    };

    // No file: the record was absent when last read or written.
    RecordFileVersion() = default;
    // The file held `bytes` with `stamp` (taken before they were read, or
    // right after they were written).
    RecordFileVersion(const Stamp& stamp, std::string_view bytes);

    // Whether the file at `path` has the stamp of this version (unread).
    bool stampedAt(const std::string& path) const { return Stamp::of(path) == stamp_; }
    // Looks at the file at `path`, reading it with `reader` (within
    // `maxBytes`) when its stamp moved.
    Look lookAt(const std::string& path, const Reader& reader, std::size_t maxBytes);

private:
    Stamp stamp_;
    std::optional<std::size_t> digest_;  // of the bytes; none: no file
};

}  // namespace dorvane
