/*
 * Declares a folder or volume source the user authorized, its JSON conversion, and a resolved
 * state that pairs a source with its status and a message.
 */
#pragma once
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Bytes.h"
#include "Date.h"
#include "EnumText.h"
#include "FileURL.h"
#include "Uuid.h"

namespace dorvane {

enum class ScanSourceKind { folder, volume };
template <>
struct EnumText<ScanSourceKind> {
    static constexpr std::array<std::string_view, 2> names{"folder", "volume"};
};

// One folder or mounted volume that the user authorized.
struct ScanSource {
    // A default-made source gets a fresh id; scanSourceFromJson replaces it with the stored one.
    Uuid id = Uuid::generate();
    ScanSourceKind kind = ScanSourceKind::folder;
    std::string displayName;
    Bytes bookmarkData;
    Date createdAt;
    std::optional<Date> lastScanAt;
    std::optional<std::string> lastResolvedPath;
    std::optional<std::string> volumeUUID;
    bool includeInScans = true;

    // Equality compares every field, id and bookmark bytes included.
    friend bool operator==(const ScanSource&, const ScanSource&) = default;
};

// The names below are listed in case order.
enum class SourceStatus { ready, missing, needsPermission, stale };
template <>
struct EnumText<SourceStatus> {
    static constexpr std::array<std::string_view, 4> names{"ready", "missing", "needsPermission", "stale"};
};

// The resolved state of a source; never stored.
struct SourceAuthorizationState {
    Uuid id;
    ScanSource source;
    std::optional<FileURL> url;
    bool isBookmarkStale = false;
    SourceStatus status = SourceStatus::ready;
    std::string statusMessage;
};

// Optional fields that are unset are left out of the object.
nlohmann::json toJson(const ScanSource& source);
// "includeInScans" missing or null reads as true.
std::optional<ScanSource> scanSourceFromJson(const nlohmann::json& object);

}  // namespace dorvane
