#pragma once
// The files a duplicate pipeline run works on, read by position. The run
// reads only sizes, dates, identities, paths and volume keys; a full record
// is taken only for a file that ends up in a group. Two forms: a list of
// records, and a compact list that keeps each file in a few dozen bytes with
// its names in large shared chunks, for walks of millions of files.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Date.h"
#include "FileRecord.h"
#include "FileURL.h"
#include "MountTable.h"
#include "Uuid.h"

namespace dorvane {

class PipelineFiles {
public:
    virtual ~PipelineFiles() = default;
    virtual std::size_t count() const = 0;
    virtual std::int64_t size(std::size_t i) const = 0;
    virtual Date modDate(std::size_t i) const = 0;
    // (device, inode) when known.
    virtual std::optional<std::pair<std::uint64_t, std::uint64_t>> identity(std::size_t i) const = 0;
    virtual FileURL url(std::size_t i) const = 0;
    // The key under which reads are limited per volume (see volumeKey).
    virtual std::string volumeKey(std::size_t i) const = 0;
    // The file's full record; taken at most once per file.
    virtual FileRecord take(std::size_t i) = 0;
};

// For each file, whether an earlier file has its (device, inode): the same
// file reached twice (a hard link, overlapping roots). Files without an
// identity are never repeated. Found by a sort, which needs far less memory
// than a set of every identity.
std::vector<bool> repeatedIdentities(const PipelineFiles& files);

// Files as a walk found them. Each file's path lies in a chunk of 1 MiB
// shared with other files; its path below the walked root and its name are
// read from the end of the path (as they nearly always are), else stored
// after it. A volume and a source are numbers into tables shared by all
// files.
class CompactFiles final : public PipelineFiles {
public:
    // Numbers for add().
    std::uint32_t addSource(Uuid sourceID);
    std::uint32_t addVolume(VolumeFacts facts);

    // `linkCount` must be one holdsLinkCount() accepts, `changeTime` one
    // holdsChangeTime() accepts.
    void add(std::string_view path, std::string_view relativePath, std::string_view name, std::int64_t size,
             Date modDate, std::uint64_t device, std::uint64_t inode, std::uint32_t volume, std::uint32_t source,
             std::optional<std::uint64_t> linkCount = std::nullopt,
             std::optional<std::int64_t> changeTime = std::nullopt);
    // Whether an entry keeps this link count exactly: none, or 1 to kMaxLinkCount.
    static bool holdsLinkCount(std::optional<std::uint64_t> linkCount) {
        return !linkCount || (*linkCount >= 1 && *linkCount <= kMaxLinkCount);
    }
    static constexpr std::uint64_t kMaxLinkCount = (std::uint64_t{1} << 30) - 1;
    // Whether the list keeps this change time exactly: any but kNoChangeTime.
    static bool holdsChangeTime(std::optional<std::int64_t> changeTime) {
        return !changeTime || *changeTime != kNoChangeTime;
    }
    static constexpr std::int64_t kNoChangeTime = INT64_MIN;
    // Leaves out every file whose (device, inode) an earlier file has; the
    // others keep their order.
    void removeRepeatedIdentities();

    std::size_t count() const override { return entries_.size(); }
    std::int64_t size(std::size_t i) const override { return entries_[i].size; }
    Date modDate(std::size_t i) const override { return entries_[i].modDate; }
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity(std::size_t i) const override {
        return std::pair{entries_[i].device, entries_[i].inode};
    }
    FileURL url(std::size_t i) const override { return FileURL(std::string(path(i))); }
    std::string volumeKey(std::size_t i) const override;
    FileRecord take(std::size_t i) override { return record(i); }

    std::string_view path(std::size_t i) const;
    std::string_view relativePath(std::size_t i) const;
    std::string_view name(std::size_t i) const;
    // The record a walk makes of file i: a new id, its source, path, size,
    // date, type hint, volume facts, identity, link count and change time.
    FileRecord record(std::size_t i) const;

private:
    struct Entry {
        std::int64_t size;
        Date modDate;
        std::uint64_t device;
        std::uint64_t inode;
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint32_t pathLength;
        std::uint32_t relativeLength;
        std::uint32_t nameLength;
        std::uint32_t volume;
        std::uint32_t source;
        std::uint32_t linkCount : 30;     // 0 when unknown
        std::uint32_t relativeStored : 1;  // else the end of the path
        std::uint32_t nameStored : 1;      // else the end of the relative path
    };
    static_assert(sizeof(Entry) == 64, "an entry stays one cache line");

    std::deque<Entry> entries_;  // a deque grows without copying what it holds
    // Entry i's change time, kNoChangeTime when unknown. Kept apart: only a
    // record taken reads it, never the run's passes over the entries.
    std::deque<std::int64_t> changeTimes_;
    std::vector<std::string> chunks_;
    std::vector<VolumeFacts> volumes_;
    std::vector<Uuid> sources_;
};

// A list of records as pipeline input; take() moves a record out.
class RecordFiles final : public PipelineFiles {
public:
    explicit RecordFiles(std::vector<FileRecord> records) : records_(std::move(records)) {}

    std::size_t count() const override { return records_.size(); }
    std::int64_t size(std::size_t i) const override { return records_[i].size; }
    Date modDate(std::size_t i) const override { return records_[i].modDate; }
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity(std::size_t i) const override {
        if (!records_[i].device || !records_[i].inode) return std::nullopt;
        return std::pair{*records_[i].device, *records_[i].inode};
    }
    FileURL url(std::size_t i) const override { return records_[i].url; }
    std::string volumeKey(std::size_t i) const override;
    FileRecord take(std::size_t i) override { return std::move(records_[i]); }

private:
    std::vector<FileRecord> records_;
};

}  // namespace dorvane
