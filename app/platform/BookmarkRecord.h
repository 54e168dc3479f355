#pragma once
// The data of one bookmark made by BookmarkServiceLinux: compact UTF-8 JSON
// with a version number. Paths are raw bytes (Base64 in the JSON) so that any
// file name round-trips. Besides the location itself it records the volume it
// lies on, so that a volume mounted somewhere else later can still be found:
//   {"version":1,"path":"<b64>","kind":"folder","volumeUUID":"1234-ABCD",
//    "volumeMountPoint":"<b64>","volumeRoot":"<b64>","pathInVolume":"<b64>"}
#include <optional>
#include <string>

#include "Bytes.h"

namespace dorvane {

struct BookmarkRecord {
    static constexpr int kVersion = 1;

    enum class ItemKind { file, folder };

    // The file system holding the location; recorded only when it has a UUID.
    struct Volume {
        std::string uuid;
        std::string mountPoint;
        std::string root;          // the part of the file system mounted there
        std::string pathInVolume;  // relative to mountPoint, no leading slash

        friend bool operator==(const Volume&, const Volume&) = default;
    };

    std::string path;  // absolute, as chosen (links not resolved)
    ItemKind kind = ItemKind::folder;
    std::optional<Volume> volume;

    Bytes encoded() const;
    // No value for anything that is not a whole record of this version.
    static std::optional<BookmarkRecord> decode(const Bytes& data);

    friend bool operator==(const BookmarkRecord&, const BookmarkRecord&) = default;
};

}  // namespace dorvane
