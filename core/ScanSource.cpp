/*
 * Converts a ScanSource to and from its JSON object, writing optional fields only when set and
 * reading them back as absent when missing.
 */
#include "ScanSource.h"

#include <nlohmann/json.hpp>

#include "JsonReader.h"
#include "TextUtf8.h"

namespace dorvane {

using nlohmann::json;

// Text passes through sanitizedUtf8, bookmark bytes go as base64 and dates as ISO 8601 text.
json toJson(const ScanSource& s) {
    json j = json::object();
    j["id"] = s.id.toString();
    j["kind"] = rawValue(s.kind);
    j["displayName"] = sanitizedUtf8(s.displayName);
    j["bookmarkData"] = base64Encode(s.bookmarkData);
    j["createdAt"] = s.createdAt.iso8601();
    if (s.lastScanAt) j["lastScanAt"] = s.lastScanAt->iso8601();
    if (s.lastResolvedPath) j["lastResolvedPath"] = sanitizedUtf8(*s.lastResolvedPath);
    if (s.volumeUUID) j["volumeUUID"] = sanitizedUtf8(*s.volumeUUID);
    j["includeInScans"] = s.includeInScans;
    return j;
}

// Every field is read before in.ok() is checked once, so any required field that is missing or
// malformed gives nullopt rather than a partly filled source.
std::optional<ScanSource> scanSourceFromJson(const json& object) {
    JsonReader in(object);
    ScanSource s;
    s.id = in.uuid("id");
    s.kind = in.enumCase<ScanSourceKind>("kind");
    s.displayName = in.text("displayName");
    s.bookmarkData = in.base64("bookmarkData");
    s.createdAt = in.isoDate("createdAt");
    s.lastScanAt = in.optionalIsoDate("lastScanAt");
    s.lastResolvedPath = in.optionalText("lastResolvedPath");
    s.volumeUUID = in.optionalText("volumeUUID");
    // Sources stored before the switch existed stay included.
    s.includeInScans = in.optionalFlag("includeInScans").value_or(true);
    if (!in.ok()) return std::nullopt;
    return s;
}

}  // namespace dorvane
