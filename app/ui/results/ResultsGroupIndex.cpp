#include "ResultsGroupIndex.h"

#include <algorithm>
#include <climits>

namespace dorvane {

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

std::string ResultsGroupIndex::loweredPath(std::string_view path) {
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())).toLower().toStdString();
    std::string lowered(path);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::string ResultsGroupIndex::loweredQuery(const QString& text) { return text.toLower().toStdString(); }

ResultsGroupIndex::ResultsGroupIndex(const std::vector<DuplicateGroup>& groups) {
    entries_.reserve(groups.size());
    haystackStart_.reserve(groups.size() + 1);
    byId_.reserve(groups.size());
    std::size_t bytes = 0;
    for (const auto& group : groups)
        for (const auto& file : group.files) bytes += file.url.path().size() + 1;
    haystack_.reserve(bytes);

    for (const auto& group : groups) {
        Entry entry;
        entry.id = group.id();
        if (!group.files.empty()) entry.reclaimable = group.reclaimableBytes(group.files.front().id);
        int depth = group.files.empty() ? 0 : INT_MAX;
        haystackStart_.push_back(haystack_.size());
        for (const auto& file : group.files) {
            depth = std::min(depth, pathDepth(file.url.path()));
            haystack_ += loweredPath(file.url.path());
            haystack_.push_back('\0');
        }
        entry.minDepth = depth;
        byId_.try_emplace(entry.id, static_cast<int>(entries_.size()));
        entries_.push_back(std::move(entry));
    }
    haystackStart_.push_back(haystack_.size());
}

int ResultsGroupIndex::indexOf(std::string_view id) const {
    const auto it = byId_.find(std::string(id));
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
