#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Bytes.h"
#include "Date.h"
#include "FileURL.h"
#include "Uuid.h"

struct stat;

namespace dorvane {

// One regular file that may have a duplicate.
struct FileRecord {
    Uuid id = Uuid::generate();
    FileURL url;
    Uuid sourceID;
    std::string relativePath;  // below the source root, no slash at either end
    std::int64_t size = 0;
    Date modDate;
    std::optional<std::string> fileTypeHint;  // lower-case extension
    std::optional<std::string> volumeName;
    std::optional<std::string> volumeIdentifier;
    std::optional<Bytes> partialHash;
    std::optional<Bytes> fullHash;
    std::optional<std::string> readError;
    // The file's identity on disk (st_dev, st_ino) when the walk knows it. A
    // scan never holds two records of one identity: a file reached twice, or
    // through a hard link, is not its own duplicate.
    std::optional<std::uint64_t> device;
    std::optional<std::uint64_t> inode;
    // Its hard-link count (st_nlink) when the walk knows it.
    std::optional<std::uint64_t> linkCount;
    // Its change time (st_ctim, through changeTimeOf) when the walk knows it.
    // No one can set it back, so a file rewritten after the walk and given its
    // old modification time again still shows as changed.
    std::optional<std::int64_t> changeTime;

    friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

// The one conversion from a file's status to its recorded change time:
// nanoseconds since 1970, exact, held to the range of 64 bits (beyond the
// year 2262 every time reads as the last one).
std::int64_t changeTimeOf(const struct stat& st);

// False when the file's link count says its data stays reachable through
// another name: removing this one frees no space.
bool freesSpaceWhenRemoved(const FileRecord& record);

// The candidate spool's form: one compact object; keys are the field names,
// absent optionals left out, modDate as seconds since 2001, digests as Base64,
// UUIDs in upper case, url as an absolute file URL (its percent-encoding keeps
// the exact path bytes). Texts are written as UTF-8 with invalid bytes
// replaced. Identity as "device" and "inode", the link count as "linkCount",
// the change time as "changeTime" (whole nanoseconds); a record written
// before the change time was kept reads back without one.
nlohmann::json toJson(const FileRecord& record);
// No value when a required key is missing or any value is malformed.
std::optional<FileRecord> fileRecordFromJson(const nlohmann::json& object);

// The lower-case extension of a file name, or none ("a.JPG" -> "jpg";
// ".bashrc", "a." and "a" -> none).
std::optional<std::string> fileTypeHintForName(std::string_view name);

}  // namespace dorvane
