/*
 * Implements the two PipelineFiles forms. CompactFiles packs each walked file into a fixed-size
 * Entry plus bytes appended to large shared text chunks, with volumes and sources held once in
 * side tables and referred to by index. RecordFiles answers from full records. add() takes the
 * numbers returned by earlier addSource() and addVolume() calls. removeRepeatedIdentities() relies
 * on repeatedIdentities(), which works on any PipelineFiles through identity().
 */
#include "PipelineFiles.h"

#include <algorithm>
#include <tuple>

#include "HashStage.h"
#include "VolumeConcurrencyLimiter.h"

namespace dorvane {

namespace {
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
}

std::uint32_t CompactFiles::addSource(Uuid sourceID) {
    sources_.push_back(sourceID);
    return static_cast<std::uint32_t>(sources_.size() - 1);
}

std::uint32_t CompactFiles::addVolume(VolumeFacts facts) {
    volumes_.push_back(std::move(facts));
    return static_cast<std::uint32_t>(volumes_.size() - 1);
}

void CompactFiles::add(std::string_view path, std::string_view relativePath, std::string_view name,
                       std::int64_t size, Date modDate, std::uint64_t device, std::uint64_t inode,
                       std::uint32_t volume, std::uint32_t source, std::optional<std::uint64_t> linkCount,
                       std::optional<std::int64_t> changeTime) {
    // Text is stored only when it is not already a suffix. For path "/home/u/pics/x.jpg", relative
    // path "pics/x.jpg" and name "x.jpg", both are suffixes, so only the 18 path bytes are
    // appended.
    const bool relativeStored = !path.ends_with(relativePath);
    const bool nameStored = !relativePath.ends_with(name);
    const std::size_t length =
        path.size() + (relativeStored ? relativePath.size() : 0) + (nameStored ? name.size() : 0);
    // A new chunk starts when the current one lacks room, and it reserves at least the needed
    // length, so a path longer than 1 MiB gets a chunk of its own. Appends stay within the
    // reserved capacity, so a chunk is never reallocated while it fills.
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < length) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunkBytes, length));
    }
    std::string& chunk = chunks_.back();
    // A link count of 0 stands for unknown, which record() turns back into no value.
    entries_.push_back(Entry{size, modDate, device, inode, static_cast<std::uint32_t>(chunks_.size() - 1),
                             static_cast<std::uint32_t>(chunk.size()), static_cast<std::uint32_t>(path.size()),
                             static_cast<std::uint32_t>(relativePath.size()), static_cast<std::uint32_t>(name.size()),
                             volume, source, static_cast<std::uint32_t>(linkCount.value_or(0)), relativeStored,
                             nameStored});
    // changeTimes_ grows in step with entries_, so index i addresses both.
    changeTimes_.push_back(changeTime.value_or(kNoChangeTime));
    chunk.append(path);
    if (relativeStored) chunk.append(relativePath);
    if (nameStored) chunk.append(name);
}

std::vector<bool> repeatedIdentities(const PipelineFiles& files) {
    const std::size_t n = files.count();
    std::vector<bool> repeated(n, false);
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::size_t>> identities;
    identities.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (const auto identity = files.identity(i)) identities.emplace_back(identity->first, identity->second, i);
    // Sorting (device, inode, index) tuples puts equal identities side by side with the lowest
    // index first, and every later one is marked. Files 3 and 7 sharing (5, 42) sort as
    // (5,42,3),(5,42,7), so only repeated[7] is set.
    std::sort(identities.begin(), identities.end());
    for (std::size_t k = 1; k < identities.size(); ++k)
        if (std::get<0>(identities[k]) == std::get<0>(identities[k - 1]) &&
            std::get<1>(identities[k]) == std::get<1>(identities[k - 1]))
            repeated[std::get<2>(identities[k])] = true;
    return repeated;
}

void CompactFiles::removeRepeatedIdentities() {
    const std::vector<bool> repeated = repeatedIdentities(*this);
    std::size_t kept = 0;
    // This is a stable in-place compaction over both deques; the text of dropped files stays in
    // its chunk.
    for (std::size_t i = 0; i < repeated.size(); ++i)
        if (!repeated[i]) {
            entries_[kept] = entries_[i];
            changeTimes_[kept++] = changeTimes_[i];
        }
    entries_.resize(kept);
    changeTimes_.resize(kept);
}

std::string_view CompactFiles::path(std::size_t i) const {
    const Entry& entry = entries_[i];
    return {chunks_[entry.chunk].data() + entry.offset, entry.pathLength};
}

std::string_view CompactFiles::relativePath(std::size_t i) const {
    const Entry& entry = entries_[i];
    const char* text = chunks_[entry.chunk].data() + entry.offset;
    if (entry.relativeStored) return {text + entry.pathLength, entry.relativeLength};
    // When not stored, the relative path is the last relativeLength bytes of the path.
    return {text + entry.pathLength - entry.relativeLength, entry.relativeLength};
}

std::string_view CompactFiles::name(std::size_t i) const {
    const Entry& entry = entries_[i];
    // When not stored, the name is the tail of the relative path. When stored, it follows the path
    // and, if that was stored too, the relative path.
    if (!entry.nameStored) return relativePath(i).substr(entry.relativeLength - entry.nameLength);
    const char* text = chunks_[entry.chunk].data() + entry.offset + entry.pathLength;
    return {text + (entry.relativeStored ? entry.relativeLength : 0), entry.nameLength};
}

std::string CompactFiles::volumeKey(std::size_t i) const {
    const VolumeFacts& volume = volumes_[entries_[i].volume];
    // The qualified name reaches the free function that this member hides.
    return std::string(dorvane::volumeKey(volume.identifier, volume.name));
}

FileRecord CompactFiles::record(std::size_t i) const {
    const Entry& entry = entries_[i];
    const VolumeFacts& volume = volumes_[entry.volume];
    FileRecord record;
    record.url = FileURL(std::string(path(i)));
    record.sourceID = sources_[entry.source];
    record.relativePath = std::string(relativePath(i));
    record.size = entry.size;
    record.modDate = entry.modDate;
    record.fileTypeHint = fileTypeHintForName(name(i));
    record.volumeName = volume.name;
    record.volumeIdentifier = volume.identifier;
    record.device = entry.device;
    record.inode = entry.inode;
    // Link counts and change times kept as 0 and kNoChangeTime mean unknown and are left unset in
    // the record.
    if (entry.linkCount != 0) record.linkCount = entry.linkCount;
    if (changeTimes_[i] != kNoChangeTime) record.changeTime = changeTimes_[i];
    return record;
}

std::string RecordFiles::volumeKey(std::size_t i) const { return std::string(dorvane::volumeKey(records_[i])); }

}  // namespace dorvane
