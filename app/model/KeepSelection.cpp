/*
 * Decides which file of each duplicate group is kept and which are trashed, by merging the rules
 * engine's choice with the user's manual overrides. selectionForGroup resolves one group by its
 * override mode. DryRun applies that to a whole list on up to four threads and builds the ordered,
 * de-duplicated list of marked URLs; rebuildGroup patches one group's selection and marks in
 * place. The edit functions change the overrides and return a bitmask of the containers they
 * changed, or none when the edit does not apply. reconcileGroupSelections drops entries for groups
 * or files no longer listed.
 */
#include "KeepSelection.h"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <thread>

namespace dorvane {

namespace {

template <class Set, class Key>
bool insertInto(Set& set, const Key& key) {
    // True only when the key was not there yet, which is what lets callers set a change bit just
    // for real changes.
    return set.insert(key).second;
}

template <class Container, class Key>
bool eraseFrom(Container& container, const Key& key) {
    // True when something was erased; serves sets and maps alike.
    return container.erase(key) > 0;
}

const FileRecord* fileWithID(const DuplicateGroup& group, const Uuid& id) {
    // Linear search by ID; null when the group holds no such file.
    for (const auto& file : group.files)
        if (file.id == id) return &file;
    return nullptr;
}

std::optional<GroupSelection> ruleSelectionOfGroup(const DuplicateGroup& group, const RulesConfiguration& rules,
                                                   const RulesEngine& engine) {
    // Runs the engine on a one-group span; an empty answer means the rules pick nothing for this
    // group.
    auto summary = engine.evaluate(std::span(&group, 1), rules);
    if (summary.selections.empty()) return std::nullopt;
    return std::move(summary.selections.front());
}

// Puts the group into multi-keep with the kept set `kept`.
unsigned enterMultiKeep(ManualOverrides& o, const std::string& groupID, std::set<Uuid> kept) {
    // Each bit is set only when its container really changed: the group joins the override and
    // multi-keep sets and leaves delete-all and the single-keep map.
    unsigned changes = 0;
    if (insertInto(o.overrideGroupIDs, groupID)) changes |= kOverrideSetChanged;
    if (insertInto(o.multiKeepGroupIDs, groupID)) changes |= kMultiKeepSetChanged;
    if (eraseFrom(o.deleteAllGroupIDs, groupID)) changes |= kDeleteAllSetChanged;
    auto& slot = o.keepFileIDsByGroup[groupID];
    // Comparing first means re-entering with the same kept set reports no map change.
    if (slot != kept) {
        slot = std::move(kept);
        changes |= kKeepFilesMapChanged;
    }
    if (eraseFrom(o.keepFileIDByGroup, groupID)) changes |= kKeepFileMapChanged;
    return changes;
}

}  // namespace

OverrideMode overrideMode(const ManualOverrides& o, const std::string& groupID) {
    // Delete-all wins when a group is in both sets; a group that is overridden but in neither is
    // single-keep.
    if (!o.overrideGroupIDs.count(groupID)) return OverrideMode::ruleBased;
    if (o.deleteAllGroupIDs.count(groupID)) return OverrideMode::deleteAll;
    if (o.multiKeepGroupIDs.count(groupID)) return OverrideMode::multiKeep;
    return OverrideMode::singleKeep;
}

std::string multiKeepExplanation(std::size_t keptCount) {
    return "Manual selection keeps " + std::to_string(keptCount) + " files in this group.";
}

std::optional<GroupSelection> selectionForGroup(const DuplicateGroup& group, const GroupSelection* ruleSelection,
                                                const ManualOverrides& o) {
    // A group of fewer than two files never gets a selection, whatever the overrides say.
    if (group.files.size() < 2) return std::nullopt;
    const std::string id = group.id();
    switch (overrideMode(o, id)) {
        case OverrideMode::ruleBased:
            // Rule-based groups take the rules' selection as is, or none.
            if (!ruleSelection) return std::nullopt;
            return *ruleSelection;
        case OverrideMode::deleteAll: {
            // keptPosition is 0, yet every position, 0 included, goes to trashPositions: a group
            // of 3 gets trashPositions 0, 1, 2.
            GroupSelection selection{id, &group, 0, {}, kDeleteAllExplanation};
            selection.trashPositions.resize(group.files.size());
            std::iota(selection.trashPositions.begin(), selection.trashPositions.end(), std::size_t{0});
            return selection;
        }
        case OverrideMode::multiKeep: {
            // The fallback is used only when no stored kept ID names a file of this group; it is
            // the rule's kept file, else the group's first file.
            const Uuid fallback = ruleSelection ? ruleSelection->kept().id : group.files.front().id;
            std::set<Uuid> keptSet;
            if (const auto it = o.keepFileIDsByGroup.find(id); it != o.keepFileIDsByGroup.end())
                for (const auto& file : group.files)
                    if (it->second.count(file.id)) keptSet.insert(file.id);
            if (keptSet.empty()) keptSet.insert(fallback);
            GroupSelection selection{id, &group, 0, {}, multiKeepExplanation(keptSet.size())};
            bool haveKept = false;
            for (std::size_t i = 0; i < group.files.size(); ++i) {
                if (keptSet.count(group.files[i].id)) {
                    // keptPosition is the first kept file in group order; the other kept files are
                    // just left out of trashPositions. Example: files A, B, C with A and C kept
                    // give keptPosition 0 and trashPositions {1}.
                    if (!haveKept) selection.keptPosition = i;
                    haveKept = true;
                } else {
                    selection.trashPositions.push_back(i);
                }
            }
            // The fallback may name no file of the group (a rule selection
            // of another list): keep the first file rather than trash all.
            if (!haveKept) {
                const Uuid& keptID = group.files.front().id;
                // keptPosition still holds its initial 0, which is this first file, so only that
                // file's trash entry has to go.
                std::erase_if(selection.trashPositions, [&](std::size_t i) { return group.files[i].id == keptID; });
            }
            assert(std::ranges::none_of(selection.toTrash(),
                                        [&](const FileRecord& f) { return keptSet.count(f.id) > 0; }));
            return selection;
        }
        case OverrideMode::singleKeep: {
            // The stored single-keep ID wins, then the rule's kept file, then the group's first
            // file.
            Uuid keptID = group.files.front().id;
            if (const auto it = o.keepFileIDByGroup.find(id); it != o.keepFileIDByGroup.end()) keptID = it->second;
            else if (ruleSelection) keptID = ruleSelection->kept().id;
            const FileRecord* kept = fileWithID(group, keptID);
            // A stored or rule ID that names no file of this group yields no selection rather than
            // a guessed one.
            if (!kept) return std::nullopt;
            // The kept file's index is its offset from the start of the group's file array.
            GroupSelection selection{id, &group, static_cast<std::size_t>(kept - group.files.data()), {},
                                     kSingleKeepExplanation};
            for (std::size_t i = 0; i < group.files.size(); ++i)
                if (i != selection.keptPosition) selection.trashPositions.push_back(i);
            return selection;
        }
    }
    // Reached only for a mode value outside the four cases.
    return std::nullopt;
}

// Runs the whole DryRun on the caller's list and returns just its summary; the marks and indexes
// are discarded.
SelectionSummary buildSelectionSummary(const std::vector<DuplicateGroup>& groups, const RulesConfiguration& rules,
                                       const ManualOverrides& overrides, const RulesEngine& engine) {
    // The caller keeps the list alive: a pointer that owns nothing.
    return DryRun(SharedGroupList(SharedGroupList(), &groups), rules, overrides, engine).summary();
}

namespace {

// Fills `out[i]` with the selection of group i for i in [begin, end) and
// sets `present[i]`; a group that yields none stays absent.
void selectRange(const std::vector<DuplicateGroup>& groups, std::size_t begin, std::size_t end,
                 const RulesConfiguration& rules, const ManualOverrides& overrides, const RulesEngine& engine,
                 std::vector<GroupSelection>& out, std::vector<char>& present) {
    // The engine sees only this slice, so each thread evaluates its own groups on its own.
    const std::span<const DuplicateGroup> range(groups.data() + begin, end - begin);
    SelectionSummary ruled = engine.evaluate(range, rules);
    // The engine answers in group order, one selection per group of two or
    // more files: walk both lists together.
    std::size_t next = 0;
    for (std::size_t i = 0; i < range.size(); ++i) {
        const DuplicateGroup& group = range[i];
        if (group.files.size() < 2) continue;
        const std::string id = group.id();
        GroupSelection* rule = nullptr;
        // A rule selection is matched only when the engine's next answer carries this group's ID;
        // otherwise the group has none and the engine's list does not advance.
        if (next < ruled.selections.size() && ruled.selections[next].groupID == id) rule = &ruled.selections[next++];
        // Rule-based groups take the engine's answer unchanged; other modes go through
        // selectionForGroup with that answer as fallback.
        if (overrideMode(overrides, id) == OverrideMode::ruleBased) {
            if (!rule) continue;
            out[begin + i] = std::move(*rule);
        } else {
            auto selection = selectionForGroup(group, rule, overrides);
            if (!selection) continue;
            out[begin + i] = std::move(*selection);
        }
        // Each index is written by exactly one thread. present holds char rather than bool, so
        // neighbouring flags written by different threads are separate objects.
        present[begin + i] = 1;
    }
}

}  // namespace

DryRun::DryRun(SharedGroupList groupList, const RulesConfiguration& rules, const ManualOverrides& overrides,
               const RulesEngine& engine)
    : groups_(std::move(groupList)) {
    // With no group list the DryRun stays empty: no selections, no marks.
    if (!groups_) return;
    const std::vector<DuplicateGroup>& groups = *groups_;
    // Below this many groups one thread is quicker than starting others.
    constexpr std::size_t kGroupsPerThread = 4096;
    constexpr unsigned kMaxThreads = 4;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // Example: 10,000 groups give 10,000 / 4096 = 2 threads on two or more cores. Fewer than 8,192
    // groups run on one thread, and the count never exceeds 4 or the core count.
    const std::size_t threads =
        std::clamp<std::size_t>(groups.size() / kGroupsPerThread, 1, std::min(hardware, kMaxThreads));
    // Ceiling division: 10,000 groups over 2 threads give chunks of 5,000, and the last chunk may
    // be shorter.
    const std::size_t chunk = (groups.size() + threads - 1) / threads;

    // Each thread writes its own slice, in place.
    std::vector<GroupSelection>& selections = summary_.selections;
    selections.resize(groups.size());
    std::vector<char> present(groups.size(), 0);
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 1; t < threads; ++t) {
            // Worker t takes [t·chunk, t·chunk + chunk), clamped to the list; the calling thread
            // does chunk 0 itself.
            const std::size_t begin = std::min(groups.size(), t * chunk);
            const std::size_t end = std::min(groups.size(), begin + chunk);
            workers.emplace_back([&, begin, end] {
                selectRange(groups, begin, end, rules, overrides, engine, selections, present);
            });
        }
        selectRange(groups, 0, std::min(groups.size(), chunk), rules, overrides, engine, selections, present);
    }  // joined

    // Close the gaps left by groups without a selection (usually none).
    groupIndexOfSelection_.reserve(groups.size());
    std::size_t kept = 0;
    // Compacts the selections to the front in group order and records each one's group index. That
    // keeps groupIndexOfSelection_ sorted, which the binary search in rebuildGroup relies on.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!present[i]) continue;
        if (kept != i) selections[kept] = std::move(selections[i]);
        groupIndexOfSelection_.push_back(i);
        ++kept;
    }
    selections.resize(kept);
    // The index is built only after compaction, since positions moved; rebuildMarks then reads the
    // final selections.
    index();
    rebuildMarks();
}

void DryRun::index() {
    // selection() lookups go through this map, so it is rebuilt whenever a selection is inserted
    // or erased.
    positionByGroup_.clear();
    positionByGroup_.reserve(summary_.selections.size());
    for (std::size_t i = 0; i < summary_.selections.size(); ++i)
        positionByGroup_.try_emplace(summary_.selections[i].groupID, i);  // the first wins
}

void DryRun::rebuildMarks() {
    std::size_t total = 0;
    // Counts trashed files across all selections, repeats included, to size both containers.
    for (const auto& selection : summary_.selections) total += selection.toTrashCount();
    marks_.clear();
    markedPaths_.clear();
    marks_.reserve(total);
    markedPaths_.reserve(total);
    for (const auto& selection : summary_.selections)
        for (const FileRecord& file : selection.toTrash())
            if (markedPaths_.insert(file.url.path()).second) marks_.push_back(file.url);
    // While marksHaveRepeats_ holds, some path is trashed by two selections; rebuildGroup then
    // cannot splice and rebuilds every mark.
    marksHaveRepeats_ = marks_.size() != total;
}

std::size_t DryRun::marksBefore(std::size_t position) const {
    std::size_t count = 0;
    // The sum is where that selection's stretch starts in marks_, valid only while no path
    // repeats.
    for (std::size_t i = 0; i < position; ++i) count += summary_.selections[i].toTrashCount();
    return count;
}

const GroupSelection* DryRun::selection(const std::string& groupID) const {
    const auto it = positionByGroup_.find(groupID);
    // Null when the group has no selection.
    return it == positionByGroup_.end() ? nullptr : &summary_.selections[it->second];
}

void DryRun::rebuildGroup(const SharedGroupList& groups, std::size_t groupIndex, const RulesConfiguration& rules,
                          const ManualOverrides& overrides, const RulesEngine& engine) {
    // A different group list makes every stored index stale, so the whole DryRun is built again.
    if (groups != groups_) {
        *this = DryRun(groups, rules, overrides, engine);
        return;
    }
    // groupIndex must be a valid index into groups_.
    const DuplicateGroup& group = (*groups_)[groupIndex];
    const auto rule = ruleSelectionOfGroup(group, rules, engine);
    auto selection = selectionForGroup(group, rule ? &*rule : nullptr, overrides);
    // Binary search gives the selection's position, or the place a new one would be inserted.
    const auto at = std::lower_bound(groupIndexOfSelection_.begin(), groupIndexOfSelection_.end(), groupIndex);
    const auto position = static_cast<std::size_t>(at - groupIndexOfSelection_.begin());
    const bool present = at != groupIndexOfSelection_.end() && *at == groupIndex;
    // No old selection and no new one: nothing changes.
    if (!present && !selection) return;

    // The group's stretch of the marks: out with the old, in with the new,
    // unless a path is (or becomes) trashed twice.
    const std::size_t start = marksHaveRepeats_ ? 0 : marksBefore(position);
    // The old selection's records stay in groups_ while it is replaced.
    std::vector<std::size_t> oldTrash;
    // The old trash positions are taken before the selection is replaced, so their paths can still
    // be read from the group.
    if (present) oldTrash = std::move(summary_.selections[position].trashPositions);
    bool spliceable = !marksHaveRepeats_;
    if (spliceable) {
        // The old paths leave markedPaths_ first, so a new selection that trashes the same paths
        // can still splice.
        for (const std::size_t i : oldTrash) markedPaths_.erase(group.files[i].url.path());
        if (selection) {
            // Splicing is abandoned when an incoming path is already marked by another group or
            // comes twice in the new selection, since marks_ would then repeat it.
            std::unordered_set<std::string_view> incoming;
            for (const FileRecord& file : selection->toTrash())
                if (markedPaths_.count(file.url.path()) || !incoming.insert(file.url.path()).second) spliceable = false;
        }
    }

    // Replacing keeps every position; erasing or inserting shifts them, so those branches rebuild
    // the index.
    if (present && selection) {
        summary_.selections[position] = std::move(*selection);
    } else if (present) {
        summary_.selections.erase(summary_.selections.begin() + static_cast<std::ptrdiff_t>(position));
        groupIndexOfSelection_.erase(at);
        index();
    } else {
        summary_.selections.insert(summary_.selections.begin() + static_cast<std::ptrdiff_t>(position),
                                   std::move(*selection));
        groupIndexOfSelection_.insert(at, groupIndex);
        index();
    }

    // rebuildMarks clears markedPaths_ too, so the erasures above leave no trace when splicing is
    // abandoned.
    if (!spliceable) {
        rebuildMarks();
        return;
    }
    // The old marks sit at start, one per old trash position. Example: earlier selections trashing
    // 2 and 3 files put this stretch at 5.
    const auto first = marks_.begin() + static_cast<std::ptrdiff_t>(start);
    marks_.erase(first, first + static_cast<std::ptrdiff_t>(oldTrash.size()));
    // A removed selection needs only the erasure.
    if (present && !selection) return;
    const GroupSelection& rebuilt = summary_.selections[position];
    std::vector<FileURL> urls;
    urls.reserve(rebuilt.toTrashCount());
    for (const FileRecord& file : rebuilt.toTrash()) {
        urls.push_back(file.url);
        markedPaths_.insert(file.url.path());
    }
    // The new URLs go where the old ones were, so marks_ stays in selection order.
    marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(start), urls.begin(), urls.end());
}

const DuplicateGroup* findGroup(const std::vector<DuplicateGroup>& groups, const std::string& groupID,
                                std::size_t* index) {
    // Linear scan: the first group with the ID wins, and index is written only when one is found.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].id() == groupID) {
            if (index) *index = i;
            return &groups[i];
        }
    }
    return nullptr;
}

const DuplicateGroup* findGroup(const EditContext& context, const std::string& groupID, std::size_t* index) {
    // Without a prebuilt index this falls back to the linear scan; with one, the lookup is by
    // hash.
    if (!context.groupIndex) return findGroup(context.groups, groupID, index);
    const auto it = context.groupIndex->find(groupID);
    if (it == context.groupIndex->end()) return nullptr;
    if (index) *index = it->second;
    return &context.groups[it->second];
}

std::unordered_map<std::string, std::size_t> groupIndexByID(const std::vector<DuplicateGroup>& groups) {
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(groups.size());
    // try_emplace keeps the first index of a repeated ID, matching what the linear findGroup
    // returns.
    for (std::size_t i = 0; i < groups.size(); ++i) index.try_emplace(groups[i].id(), i);
    return index;
}

std::optional<Uuid> defaultKeptFileID(const std::vector<DuplicateGroup>& groups, const DryRun& dryRun,
                                      const std::string& groupID, const RulesConfiguration& rules,
                                      const RulesEngine& engine) {
    // The dry run's current choice comes first, then the rules alone, then the first file; none
    // only when the group is unknown or has no files.
    if (const GroupSelection* selection = dryRun.selection(groupID)) return selection->kept().id;
    const DuplicateGroup* group = findGroup(groups, groupID);
    if (!group) return std::nullopt;
    if (const auto rule = ruleSelectionOfGroup(*group, rules, engine)) return rule->kept().id;
    if (group->files.empty()) return std::nullopt;
    return group->files.front().id;
}

std::optional<unsigned> setFileKeptInManualMultiKeep(ManualOverrides& o, const EditContext& c,
                                                     const std::string& groupID, const Uuid& fileID, bool kept) {
    // Applies only to a group already in multi-keep and to a file of that group.
    if (!o.multiKeepGroupIDs.count(groupID)) return std::nullopt;
    const DuplicateGroup* group = findGroup(c, groupID);
    if (!group || !fileWithID(*group, fileID)) return std::nullopt;
    std::set<Uuid> set;
    // Works on a copy of the stored set, so an unchanged result can be told apart.
    if (const auto it = o.keepFileIDsByGroup.find(groupID); it != o.keepFileIDsByGroup.end()) set = it->second;
    if (kept) {
        set.insert(fileID);
    } else {
        // Example: unkeeping A from {A} gives none, while unkeeping A from {A, B} gives {B}.
        if (set.size() == 1 && *set.begin() == fileID) return std::nullopt;  // never the last kept file
        set.erase(fileID);
    }
    // With no stored set, unkeeping leaves it empty, and the first file is kept in its place.
    if (set.empty()) set.insert(group->files.front().id);
    auto& slot = o.keepFileIDsByGroup[groupID];
    // 0 means the edit applied but changed nothing; none means it did not apply.
    if (slot == set) return 0u;
    slot = std::move(set);
    return unsigned{kKeepFilesMapChanged};
}

std::optional<unsigned> keepFileToo(ManualOverrides& o, const EditContext& c, const std::string& groupID,
                                    const Uuid& fileID) {
    const DuplicateGroup* group = findGroup(c, groupID);
    if (!group || !fileWithID(*group, fileID)) return std::nullopt;
    // A group already in multi-keep only gains the file; otherwise the group enters multi-keep
    // holding its current kept file and this one.
    if (o.multiKeepGroupIDs.count(groupID)) return setFileKeptInManualMultiKeep(o, c, groupID, fileID, true);
    // The current kept file is the stored single-keep ID, else the default from the dry run or the
    // rules.
    Uuid current = group->files.front().id;
    if (const auto it = o.keepFileIDByGroup.find(groupID); it != o.keepFileIDByGroup.end())
        current = it->second;
    else if (const auto fallback = defaultKeptFileID(c.groups, c.dryRun, groupID, c.rules, c.engine))
        current = *fallback;
    // When fileID already is the kept file, the set holds one ID and the group still enters
    // multi-keep.
    return enterMultiKeep(o, groupID, {current, fileID});
}

std::optional<unsigned> keepAllFilesInSource(ManualOverrides& o, const EditContext& c, const std::string& groupID,
                                             const Uuid& sourceID, bool replaceExisting) {
    const DuplicateGroup* group = findGroup(c, groupID);
    if (!group) return std::nullopt;
    std::vector<Uuid> ofSource;
    for (const auto& file : group->files)
        if (file.sourceID == sourceID) ofSource.push_back(file.id);
    // A source with no file in the group makes the edit not apply.
    if (ofSource.empty()) return std::nullopt;
    std::set<Uuid> set;
    // With replaceExisting the kept set is just the source's files. Otherwise they join the
    // current kept files: the stored multi-keep set (group files only), else the single-keep ID,
    // else the default.
    if (!replaceExisting) {
        if (const auto it = o.keepFileIDsByGroup.find(groupID); it != o.keepFileIDsByGroup.end())
            for (const auto& file : group->files)
                if (it->second.count(file.id)) set.insert(file.id);
        if (set.empty()) {
            if (const auto it = o.keepFileIDByGroup.find(groupID); it != o.keepFileIDByGroup.end())
                set.insert(it->second);
            else if (const auto fallback = defaultKeptFileID(c.groups, c.dryRun, groupID, c.rules, c.engine))
                set.insert(*fallback);
        }
    }
    set.insert(ofSource.begin(), ofSource.end());
    return enterMultiKeep(o, groupID, std::move(set));
}

std::optional<unsigned> keepOneFilePerSource(ManualOverrides& o, const EditContext& c, const std::string& groupID) {
    const DuplicateGroup* group = findGroup(c, groupID);
    if (!group || group->files.size() < 2) return std::nullopt;
    // The group's current selection, overrides applied.
    const auto rule = ruleSelectionOfGroup(*group, c.rules, c.engine);
    const auto current = selectionForGroup(*group, rule ? &*rule : nullptr, o);
    std::set<Uuid> trashed;
    // Files the current selection trashes are avoided where possible.
    if (current)
        for (const FileRecord& file : current->toTrash()) trashed.insert(file.id);
    std::map<Uuid, Uuid> preferred;   // source -> first kept file of it
    std::map<Uuid, Uuid> firstOfSource;
    for (const auto& file : group->files) {
        firstOfSource.try_emplace(file.sourceID, file.id);
        // Each source prefers its first untrashed file; a source whose files are all trashed keeps
        // its first file. Example: A1 kept, A2 and B1 trashed gives {A1, B1}.
        if (!trashed.count(file.id)) preferred.try_emplace(file.sourceID, file.id);
    }
    std::set<Uuid> picks;
    for (const auto& [source, first] : firstOfSource) {
        const auto it = preferred.find(source);
        picks.insert(it != preferred.end() ? it->second : first);
    }
    return enterMultiKeep(o, groupID, std::move(picks));
}

std::optional<unsigned> setDeleteAllInGroup(ManualOverrides& o, const EditContext& c, const std::string& groupID,
                                            bool enabled) {
    const DuplicateGroup* group = findGroup(c, groupID);
    if (!group || group->files.size() < 2) return std::nullopt;
    unsigned changes = 0;
    // Enabling drops multi-keep and both kept-file entries, so delete-all is the group's only
    // override state.
    if (enabled) {
        if (insertInto(o.overrideGroupIDs, groupID)) changes |= kOverrideSetChanged;
        if (insertInto(o.deleteAllGroupIDs, groupID)) changes |= kDeleteAllSetChanged;
        if (eraseFrom(o.multiKeepGroupIDs, groupID)) changes |= kMultiKeepSetChanged;
        if (eraseFrom(o.keepFileIDByGroup, groupID)) changes |= kKeepFileMapChanged;
        if (eraseFrom(o.keepFileIDsByGroup, groupID)) changes |= kKeepFilesMapChanged;
        return changes;
    }
    if (eraseFrom(o.deleteAllGroupIDs, groupID)) changes |= kDeleteAllSetChanged;
    // Disabling leaves the group in the override set; a missing single-keep ID is filled from the
    // dry run as it stood before this edit.
    if (o.overrideGroupIDs.count(groupID) && !o.keepFileIDByGroup.count(groupID)) {
        // Read from the dry run before this edit: a delete-all group names its
        // first file as kept, so that file stays.
        if (const auto kept = defaultKeptFileID(c.groups, c.dryRun, groupID, c.rules, c.engine)) {
            o.keepFileIDByGroup[groupID] = *kept;
            changes |= kKeepFileMapChanged;
        }
    }
    return changes;
}

unsigned clearManualOverrides(ManualOverrides& o) {
    unsigned changes = 0;
    if (!o.overrideGroupIDs.empty()) changes |= kOverrideSetChanged;
    if (!o.multiKeepGroupIDs.empty()) changes |= kMultiKeepSetChanged;
    if (!o.deleteAllGroupIDs.empty()) changes |= kDeleteAllSetChanged;
    if (!o.keepFileIDByGroup.empty()) changes |= kKeepFileMapChanged;
    if (!o.keepFileIDsByGroup.empty()) changes |= kKeepFilesMapChanged;
    // The bits are read before the reset, one for each container that held anything.
    o = ManualOverrides{};
    return changes;
}

unsigned reconcileGroupSelections(ManualOverrides& o, const std::vector<DuplicateGroup>& groups,
                                  std::optional<std::string>& selectedGroupID, bool* selectedChanged) {
    std::unordered_map<std::string, const DuplicateGroup*> byID;
    byID.reserve(groups.size());
    // For a repeated ID only the first group is used in the file checks below.
    for (const auto& group : groups) byID.try_emplace(group.id(), &group);
    auto known = [&](const std::string& id) { return byID.count(id) > 0; };

    unsigned changes = 0;
    auto keepKnown = [&](std::set<std::string>& set, unsigned bit) {
        // Each override set loses the IDs of groups no longer listed, setting its bit if any went.
        if (std::erase_if(set, [&](const std::string& id) { return !known(id); }) > 0) changes |= bit;
    };
    keepKnown(o.overrideGroupIDs, kOverrideSetChanged);
    keepKnown(o.multiKeepGroupIDs, kMultiKeepSetChanged);
    keepKnown(o.deleteAllGroupIDs, kDeleteAllSetChanged);

    // A single-keep entry goes when its group is gone or its file has left the group.
    if (std::erase_if(o.keepFileIDByGroup, [&](const auto& entry) {
            const auto it = byID.find(entry.first);
            return it == byID.end() || !fileWithID(*it->second, entry.second);
        }) > 0)
        changes |= kKeepFileMapChanged;

    for (auto it = o.keepFileIDsByGroup.begin(); it != o.keepFileIDsByGroup.end();) {
        const auto group = byID.find(it->first);
        if (group == byID.end()) {
            it = o.keepFileIDsByGroup.erase(it);
            changes |= kKeepFilesMapChanged;
            continue;
        }
        // A kept set keeps only files still in the group, and an emptied set is erased along with
        // its entry.
        if (std::erase_if(it->second, [&](const Uuid& id) { return !fileWithID(*group->second, id); }) > 0)
            changes |= kKeepFilesMapChanged;
        if (it->second.empty()) it = o.keepFileIDsByGroup.erase(it);
        else ++it;
    }

    bool moved = false;
    // A selected group that vanished gives way to the first group, or to none for an empty list;
    // selectedChanged reports only this move.
    if (selectedGroupID && !known(*selectedGroupID)) {
        if (groups.empty()) selectedGroupID.reset();
        else selectedGroupID = groups.front().id();
        moved = true;
    }
    if (selectedChanged) *selectedChanged = moved;
    return changes;
}

}  // namespace dorvane
