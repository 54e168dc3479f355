/*
 * Serializes a bookmark record to JSON bytes and reads it back. Raw path bytes are stored as
 * base64 so that file names that are not UTF-8 survive inside JSON strings. Decoding rejects an
 * object whose version differs from kVersion, whose path is not absolute, whose kind is neither
 * folder nor file, or whose volume fields are only partly present.
 */
#include "BookmarkRecord.h"

#include <nlohmann/json.hpp>

namespace dorvane {

static std::string bytesText(const std::string& raw) { return base64Encode(Bytes(raw.begin(), raw.end())); }

static std::optional<std::string> rawBytes(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    // A missing key, a value that is not a string, and invalid base64 all give none.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const auto bytes = base64Decode(it->get_ref<const std::string&>());
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

Bytes BookmarkRecord::encoded() const {
    nlohmann::json object;
    object["version"] = kVersion;
    object["path"] = bytesText(path);
    object["kind"] = kind == ItemKind::folder ? "folder" : "file";
    if (volume) {
        object["volumeUUID"] = volume->uuid;
        object["volumeMountPoint"] = bytesText(volume->mountPoint);
        object["volumeRoot"] = bytesText(volume->root);
        object["pathInVolume"] = bytesText(volume->pathInVolume);
    }
    // A UUID read from /dev/disk is a file name; never let it make the writer throw.
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return Bytes(text.begin(), text.end());
}

std::optional<BookmarkRecord> BookmarkRecord::decode(const Bytes& data) {
    // With exceptions off, malformed input parses to a discarded value, which is not an object and
    // so gives none.
    const auto object = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!object.is_object()) return std::nullopt;
    const auto version = object.find("version");
    if (version == object.end() || !version->is_number_integer() || version->get<int>() != kVersion) return std::nullopt;

    BookmarkRecord record;
    auto path = rawBytes(object, "path");
    if (!path || path->empty() || path->front() != '/') return std::nullopt;
    record.path = std::move(*path);
    const auto kind = object.find("kind");
    if (kind == object.end() || !kind->is_string()) return std::nullopt;
    if (*kind == "folder") record.kind = ItemKind::folder;
    else if (*kind == "file") record.kind = ItemKind::file;
    else return std::nullopt;

    const auto uuid = object.find("volumeUUID");
    // An absent or null volumeUUID means a record without a volume; once the UUID is present, all
    // three other volume fields must decode or the whole record is rejected.
    if (uuid != object.end() && !uuid->is_null()) {
        auto mountPoint = rawBytes(object, "volumeMountPoint");
        auto root = rawBytes(object, "volumeRoot");
        auto inVolume = rawBytes(object, "pathInVolume");
        if (!uuid->is_string() || !mountPoint || !root || !inVolume) return std::nullopt;
        record.volume = Volume{uuid->get<std::string>(), std::move(*mountPoint), std::move(*root), std::move(*inVolume)};
    }
    return record;
}

}  // namespace dorvane
