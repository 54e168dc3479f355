/*
 * Builds the index in two passes over the groups. The first pass sizes every buffer. The second
 * fills the hex ids, the per-group figures and one NUL-separated string of lowered paths, with a
 * start offset for each group. markMatches scans that string with a substring search and maps each
 * hit back to its group by binary search over the offsets.
 */
#include "ResultsGroupIndex.h"

#include <algorithm>
#include <climits>

namespace dorvane {

// Counts a leading slash as the root, then each run of non-slash bytes once, so "a//b" has 2 and
// the empty path has 0.
int ResultsGroupIndex::pathDepth(std::string_view path) {
    int depth = (!path.empty() && path.front() == '/') ? 1 : 0;
    bool inName = false;
    for (char c : path) {
        if (c == '/') {
            inName = false;
        } else if (!inName) {
            inName = true;
            ++depth;
        }
    }
    return depth;
}

int ResultsGroupIndex::appendLoweredPath(std::string& out, std::string_view path) {
    const std::size_t start = out.size();
    out.resize(start + path.size());
    char* to = out.data() + start;
    int depth = (!path.empty() && path.front() == '/') ? 1 : 0;
    bool inName = false;
    unsigned char high = 0;  // any byte of 0x80 or above: not ASCII
    for (const char c : path) {
        high |= static_cast<unsigned char>(c) & 0x80;
        *to++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (c == '/') {
            inName = false;
        } else if (!inName) {
            inName = true;
            ++depth;
        }
    }
    // Non-ASCII lowering can change the byte length, so the bytes written in place are dropped and
    // the whole path is lowered again. The depth counted above reads the raw bytes, so it stays
    // valid either way.
    if (high) {
        out.resize(start);
        out += QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())).toLower().toStdString();
    }
    return depth;
}

std::string ResultsGroupIndex::loweredPath(std::string_view path) {
    std::string lowered;
    appendLoweredPath(lowered, path);
    return lowered;
}

std::string ResultsGroupIndex::loweredQuery(const QString& text) { return text.toLower().toStdString(); }

ResultsGroupIndex::ResultsGroupIndex(const std::vector<DuplicateGroup>& groups) {
    static constexpr char digits[] = "0123456789abcdef";
    static constexpr std::size_t kIdBytes = 8;  // an id is the first 16 hex digits of the hash
    std::size_t idChars = 0, pathBytes = 0;
    for (const auto& group : groups) {
        idChars += 2 * std::min(group.fullHash.size(), kIdBytes);
        for (const auto& file : group.files) pathBytes += file.url.path().size() + 1;
    }
    ids_.reserve(idChars);  // never grows past this, so the views below stay put
    entries_.reserve(groups.size());
    haystackStart_.reserve(groups.size() + 1);
    byId_.reserve(groups.size());
    haystack_.reserve(pathBytes);

    for (const auto& group : groups) {
        const std::size_t idStart = ids_.size();
        // Each of up to 8 hash bytes becomes two digits, high nibble first, so a byte 0x3f gives
        // "3f".
        for (std::size_t i = 0; i < std::min(group.fullHash.size(), kIdBytes); ++i) {
            ids_.push_back(digits[group.fullHash[i] >> 4]);
            ids_.push_back(digits[group.fullHash[i] & 15]);
        }
        Entry entry;
        entry.id = std::string_view(ids_.data() + idStart, ids_.size() - idStart);
        // An empty group's depth is 0; otherwise it is the minimum over the group's files.
        int depth = group.files.empty() ? 0 : INT_MAX;
        std::int64_t total = 0;
        // Pushed before this group's paths are appended, so it is the group's start offset.
        haystackStart_.push_back(haystack_.size());
        for (const auto& file : group.files) {
            total += file.size;
            depth = std::min(depth, appendLoweredPath(haystack_, file.url.path()));
            haystack_.push_back('\0');
        }
        // As reclaimableBytes() with the first file kept.
        if (group.files.size() >= 2) entry.reclaimable = std::max<std::int64_t>(0, total - group.files.front().size);
        entry.minDepth = depth;
        // try_emplace keeps the first group when two groups share an id; entries_.size() is this
        // entry's position.
        byId_.try_emplace(entry.id, static_cast<int>(entries_.size()));
        entries_.push_back(entry);
    }
    // This closing offset ends the last group, so upper_bound in markMatches always finds an
    // element past any hit.
    haystackStart_.push_back(haystack_.size());
}

int ResultsGroupIndex::indexOf(std::string_view id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? -1 : it->second;
}

void ResultsGroupIndex::markMatches(std::string_view lowered, std::vector<char>& hits) const {
    hits.assign(entries_.size(), lowered.empty() ? 1 : 0);
    // A query with a NUL can match no path; without one, no match can span
    // the NUL that ends each path.
    if (lowered.empty() || lowered.find('\0') != std::string_view::npos) return;
    const std::string_view hay = haystack_;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = hay.find(lowered, from);
        if (at == std::string_view::npos) return;
        // The group that owns `at`; continue with the next group's paths.
        const auto next = std::upper_bound(haystackStart_.begin(), haystackStart_.end(), at);
        const auto group = static_cast<std::size_t>(next - haystackStart_.begin()) - 1;
        hits[group] = 1;
        from = *next;
    }
}

}  // namespace dorvane
