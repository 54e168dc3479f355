// The keep rules sort each group's files (a file with other hard links
// first) by one primary rule, then by the tie-breakers in order, then by
// absolute path, with a stable sort so that a file listed twice keeps its
// place. Sort keys are computed once per file so that the comparator does no
// text scanning.
#include "RulesEngine.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "JsonReader.h"
#include "TextUtf8.h"
#include "VolumePaths.h"

namespace dorvane {

using nlohmann::json;

std::string_view title(KeepRule rule) {
    switch (rule) {
        case KeepRule::newestModified: return "Keep newest modified";
        case KeepRule::oldestModified: return "Keep oldest modified";
        case KeepRule::shortestPath: return "Keep shortest path";
        case KeepRule::preferInternalVolume: return "Prefer internal disk";
        case KeepRule::preferOutsideDownloads: return "Prefer outside Downloads";
    }
    return {};
}

std::string_view title(TieBreakerRule rule) {
    switch (rule) {
        case TieBreakerRule::shortestPath: return "Shortest path";
        case TieBreakerRule::newestModified: return "Newest modified";
        case TieBreakerRule::preferInternalVolume: return "Prefer internal disk";
    }
    return {};
}

RulesConfiguration RulesConfiguration::defaults() {
    return {KeepRule::newestModified,
            {TieBreakerRule::shortestPath, TieBreakerRule::newestModified, TieBreakerRule::preferInternalVolume}};
}

json toJson(const RulesConfiguration& config) {
    json tieBreakers = json::array();
    for (const TieBreakerRule rule : config.tieBreakers) tieBreakers.push_back(rawValue(rule));
    return json{{"primary", rawValue(config.primary)}, {"tieBreakers", std::move(tieBreakers)}};
}

std::optional<RulesConfiguration> rulesConfigurationFromJson(const json& object) {
    JsonReader in(object);
    RulesConfiguration config;
    config.primary = in.enumCase<KeepRule>("primary");
    for (const std::string& name : in.textList("tieBreakers")) {
        const std::optional<TieBreakerRule> rule = fromRawValue<TieBreakerRule>(name);
        if (!rule) return std::nullopt;
        config.tieBreakers.push_back(*rule);
    }
    if (!in.ok()) return std::nullopt;
    return config;
}

std::int64_t SelectionSummary::bytesToTrash() const {
    std::int64_t total = 0;
    for (const GroupSelection& selection : selections)
        for (const FileRecord& file : selection.toTrash())
            if (freesSpaceWhenRemoved(file)) total += file.size;
    return total;
}

std::int64_t SelectionSummary::filesFreeingNothing() const {
    std::int64_t count = 0;
    for (const GroupSelection& selection : selections)
        for (const FileRecord& file : selection.toTrash())
            if (!freesSpaceWhenRemoved(file)) ++count;
    return count;
}

namespace {

// What the rules read of one file.
struct SortKey {
    const FileRecord* file;
    double modDate;
    std::size_t characters;  // user-perceived characters of relativePath
    bool external;           // under a mount area of removable or external volumes
    bool inDownloads;        // the path has a folder named exactly Downloads
};

SortKey sortKey(const FileRecord& file) {
    const std::string_view path = file.url.path();
    return {&file, file.modDate.sinceReferenceDate, perceivedCharacterCount(file.relativePath),
            isExternalVolumePath(path), path.find("/Downloads/") != std::string_view::npos || path.ends_with("/Downloads")};
}

// Negative when `a` goes first, positive when `b` does, 0 for a tie.
int compareFlag(bool aFirst, bool bFirst) { return aFirst == bFirst ? 0 : (aFirst ? -1 : 1); }

int compare(KeepRule rule, const SortKey& a, const SortKey& b) {
    switch (rule) {
        case KeepRule::newestModified: return compareFlag(a.modDate > b.modDate, b.modDate > a.modDate);
        case KeepRule::oldestModified: return compareFlag(a.modDate < b.modDate, b.modDate < a.modDate);
        case KeepRule::shortestPath: return compareFlag(a.characters < b.characters, b.characters < a.characters);
        case KeepRule::preferInternalVolume: return compareFlag(!a.external, !b.external);
        case KeepRule::preferOutsideDownloads: return compareFlag(!a.inDownloads, !b.inDownloads);
    }
    return 0;
}

KeepRule orderingOf(TieBreakerRule rule) {
    switch (rule) {
        case TieBreakerRule::shortestPath: return KeepRule::shortestPath;
        case TieBreakerRule::newestModified: return KeepRule::newestModified;
        case TieBreakerRule::preferInternalVolume: return KeepRule::preferInternalVolume;
    }
    return KeepRule::shortestPath;
}

// Paths are byte strings; their last tie goes by byte order (code point order
// for UTF-8). Precomposed and decomposed spellings are different names here,
// hence different files, and are not folded together.
bool goesBefore(const SortKey& a, const SortKey& b, const RulesConfiguration& config, bool linkedFirst = true) {
    if (linkedFirst)
        if (const int order = compareFlag(!freesSpaceWhenRemoved(*a.file), !freesSpaceWhenRemoved(*b.file)))
            return order < 0;
    if (const int order = compare(config.primary, a, b)) return order < 0;
    for (const TieBreakerRule rule : config.tieBreakers)
        if (const int order = compare(orderingOf(rule), a, b)) return order < 0;
    return a.file->url.path() < b.file->url.path();
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string explanation(const FileRecord& kept, const RulesConfiguration& config) {
    std::string ruleText(title(config.primary));
    for (std::size_t at; (at = ruleText.find("Keep ")) != std::string::npos;) ruleText.erase(at, 5);
    std::string sentence = "Kept " + kept.relativePath + " because of " + lowercased(ruleText);
    const std::size_t named = std::min<std::size_t>(config.tieBreakers.size(), 2);
    for (std::size_t i = 0; i < named; ++i)
        sentence += (i == 0 ? " with tie-breakers " : " + ") + lowercased(title(config.tieBreakers[i]));
    return sentence + ".";
}

// The positions in `group` of the sorted records, less every record that is
// a file already placed (the kept one or an earlier entry): the same path, or
// the same device and inode when both records know them. Moving such a record
// would move the kept file itself.
std::vector<std::size_t> distinctPositions(const DuplicateGroup& group, const std::vector<SortKey>& sorted) {
    std::unordered_set<std::string_view> paths;
    std::set<std::pair<std::uint64_t, std::uint64_t>> identities;
    std::vector<std::size_t> positions;
    positions.reserve(sorted.size());
    for (const SortKey& key : sorted) {
        const FileRecord& file = *key.file;
        bool seen = !paths.insert(file.url.path()).second;
        if (file.device && file.inode) seen = !identities.emplace(*file.device, *file.inode).second || seen;
        if (!seen) positions.push_back(static_cast<std::size_t>(key.file - group.files.data()));
    }
    return positions;
}

}  // namespace

SelectionSummary RulesEngine::evaluate(std::span<const DuplicateGroup> groups, const RulesConfiguration& config) const {
    SelectionSummary summary;
    for (const DuplicateGroup& group : groups) {
        if (group.files.size() < 2) continue;
        std::vector<SortKey> keys;
        keys.reserve(group.files.size());
        for (const FileRecord& file : group.files) keys.push_back(sortKey(file));
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const SortKey& a, const SortKey& b) { return goesBefore(a, b, config); });
        const std::vector<std::size_t> positions = distinctPositions(group, keys);
        GroupSelection selection;
        selection.groupID = group.id();
        selection.group = &group;
        selection.keptPosition = positions.front();
        selection.trashPositions.assign(positions.begin() + 1, positions.end());
        // Kept for its other link only when the rules alone would have kept another file.
        const auto byRulesAlone = std::min_element(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
            return goesBefore(a, b, config, false);
        });
        const FileRecord& kept = selection.kept();
        const bool keptForLink = byRulesAlone->file->url.path() != kept.url.path();
        selection.explanation = keptForLink
                                    ? "Kept " + kept.relativePath + " because another hard link keeps its data on disk."
                                    : explanation(kept, config);
        summary.selections.push_back(std::move(selection));
    }
    return summary;
}

}  // namespace dorvane
