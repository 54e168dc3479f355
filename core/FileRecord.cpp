/*
 * Converts FileRecord to and from its JSON object form, turns a stat change time into whole
 * nanoseconds, decides from the hard-link count whether removing a file frees space, and derives a
 * lower-case extension hint from a file name. fileRecordFromJson reads back the keys toJson
 * writes; keys toJson leaves out for empty optionals read back as no value.
 */
#include "FileRecord.h"

#include <sys/stat.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "JsonReader.h"
#include "TextUtf8.h"

namespace dorvane {

using nlohmann::json;

// Texts are stored as valid UTF-8 (invalid bytes replaced); the exact bytes of
// the location live in "url", which percent-encodes them.
json toJson(const FileRecord& r) {
    json j = json::object();
    j["id"] = r.id.toString();
    j["url"] = r.url.absoluteString();
    j["sourceID"] = r.sourceID.toString();
    j["relativePath"] = sanitizedUtf8(r.relativePath);
    j["size"] = r.size;
    j["modDate"] = r.modDate.sinceReferenceDate;
    if (r.fileTypeHint) j["fileTypeHint"] = sanitizedUtf8(*r.fileTypeHint);
    if (r.volumeName) j["volumeName"] = sanitizedUtf8(*r.volumeName);
    if (r.volumeIdentifier) j["volumeIdentifier"] = sanitizedUtf8(*r.volumeIdentifier);
    // Digests go out as Base64 text and come back through optionalBase64.
    if (r.partialHash) j["partialHash"] = base64Encode(*r.partialHash);
    if (r.fullHash) j["fullHash"] = base64Encode(*r.fullHash);
    if (r.readError) j["readError"] = sanitizedUtf8(*r.readError);
    if (r.device) j["device"] = *r.device;
    if (r.inode) j["inode"] = *r.inode;
    if (r.linkCount) j["linkCount"] = *r.linkCount;
    if (r.changeTime) j["changeTime"] = *r.changeTime;
    return j;
}

std::optional<FileRecord> fileRecordFromJson(const json& object) {
    // Every key is read before the single check of in.ok(), so one missing or malformed value
    // anywhere yields no record.
    JsonReader in(object);
    FileRecord r;
    r.id = in.uuid("id");
    r.url = in.fileURL("url");
    r.sourceID = in.uuid("sourceID");
    r.relativePath = in.text("relativePath");
    r.size = in.int64("size");
    r.modDate = Date{in.number("modDate")};
    r.fileTypeHint = in.optionalText("fileTypeHint");
    r.volumeName = in.optionalText("volumeName");
    r.volumeIdentifier = in.optionalText("volumeIdentifier");
    r.partialHash = in.optionalBase64("partialHash");
    r.fullHash = in.optionalBase64("fullHash");
    r.readError = in.optionalText("readError");
    r.device = in.optionalUInt64("device");
    r.inode = in.optionalUInt64("inode");
    r.linkCount = in.optionalUInt64("linkCount");
    r.changeTime = in.optionalInt64("changeTime");
    if (!in.ok()) return std::nullopt;
    return r;
}

std::int64_t changeTimeOf(const struct stat& st) {
    using Limits = std::numeric_limits<std::int64_t>;
    constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
    const auto seconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    const auto nanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    // Limits::max() / 1e9 is 9223372036 seconds; at that second, adding up to 999999999 ns to
    // 9223372036000000000 could pass the 64-bit maximum, so that second and later clamp to it.
    if (seconds >= Limits::max() / kNanosecondsPerSecond) return Limits::max();
    // Division truncates toward zero, giving -9223372036; at or below that second the result is
    // clamped to the minimum, while -9223372035 and above multiply without overflow.
    if (seconds <= Limits::min() / kNanosecondsPerSecond) return Limits::min();
    return seconds * kNanosecondsPerSecond + nanoseconds;
}

// An unknown link count is taken as freeing space, as are counts of 0 and 1.
bool freesSpaceWhenRemoved(const FileRecord& record) { return !record.linkCount || *record.linkCount <= 1; }

std::optional<std::string> fileTypeHintForName(std::string_view name) {
    const auto dot = name.rfind('.');
    // rfind picks the last dot ("a.tar.gz" gives "gz"); a leading dot marks a hidden name, not an
    // extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    std::string extension(name.substr(dot + 1));
    // Only ASCII letters are lowered; other bytes, including non-UTF-8 ones, stay as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

}  // namespace dorvane
