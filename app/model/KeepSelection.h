#pragma once
// The keep selection: which files of every duplicate group stay and which go
// to the Trash. The keep rules decide a group until the user overrides it;
// an override is one of three modes, read in this order:
//
//   delete-all   every file goes (the first is still named as kept);
//   multi-keep   the kept set stays (an empty or vanished set falls back to
//                the rules' kept file, else the first file);
//   single-keep  one file stays (none named: the rules' kept file, else the
//                first; a named file that left the group: no selection).
//
// The override collections are keyed by group id and only take effect while
// the id is in `overrideGroupIDs`. Editors keep every kept set non-empty and
// inside its group. Plain C++; main thread of the model only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DuplicateGroup.h"
#include "FileURL.h"
#include "RulesEngine.h"
#include "Uuid.h"

namespace dorvane {

struct ManualOverrides {
    std::set<std::string> overrideGroupIDs;
    std::set<std::string> multiKeepGroupIDs;
    std::set<std::string> deleteAllGroupIDs;
    std::map<std::string, Uuid> keepFileIDByGroup;
    std::map<std::string, std::set<Uuid>> keepFileIDsByGroup;

    friend bool operator==(const ManualOverrides&, const ManualOverrides&) = default;
};

// Which of the five collections an edit changed.
enum OverrideChange : unsigned {
    kOverrideSetChanged = 1u << 0,
    kMultiKeepSetChanged = 1u << 1,
    kDeleteAllSetChanged = 1u << 2,
    kKeepFileMapChanged = 1u << 3,
    kKeepFilesMapChanged = 1u << 4,
};

enum class OverrideMode { ruleBased, deleteAll, multiKeep, singleKeep };
OverrideMode overrideMode(const ManualOverrides& overrides, const std::string& groupID);

inline constexpr const char* kDeleteAllExplanation = "Manual selection deletes all files in this group.";
inline constexpr const char* kSingleKeepExplanation = "Manual selection for this group.";
// "Manual selection keeps N files in this group." (plural also for 1).
std::string multiKeepExplanation(std::size_t keptCount);

// One group's selection from its rule selection (none when the rules gave
// none) and the overrides; none for fewer than two files or a single-keep
// file that is not in the group. Outside delete-all the kept file is never
// among the files to trash. The selection names files of `group`, which the
// caller keeps alive.
std::optional<GroupSelection> selectionForGroup(const DuplicateGroup& group, const GroupSelection* ruleSelection,
                                                const ManualOverrides& overrides);

// A published list of groups: shared, and never changed once shared.
using SharedGroupList = std::shared_ptr<const std::vector<DuplicateGroup>>;

// Every group's selection, in group order (groups yielding none left out);
// the selections read `groups`, which the caller keeps alive.
SelectionSummary buildSelectionSummary(const std::vector<DuplicateGroup>& groups, const RulesConfiguration& rules,
                                       const ManualOverrides& overrides, const RulesEngine& engine = {});

// The dry run with lookups by group: the published summary and its trash
// side, every file to trash in summary order with each path once.
//
// A whole build evaluates the rules on a few threads for long lists (the
// rules are pure); rebuilding one group after an edit changes only that
// group's selection and its stretch of the trash side.
//
// The selections name records of the group list the dry run was built from,
// which it holds: a dry run and its copies stay valid however long they
// outlive the list's publication.
class DryRun {
public:
    DryRun() = default;
    // Builds the whole selection of `groups` (none for a null list).
    DryRun(SharedGroupList groups, const RulesConfiguration& rules, const ManualOverrides& overrides,
           const RulesEngine& engine = {});

    const SelectionSummary& summary() const { return summary_; }
    // The selection of a group, or none.
    const GroupSelection* selection(const std::string& groupID) const;

    // Rebuilds the selection of group `groupIndex` of `groups` in place; the
    // result equals a whole rebuild, since no other group's selection depends
    // on it. A list other than the one this was built from is built whole.
    void rebuildGroup(const SharedGroupList& groups, std::size_t groupIndex, const RulesConfiguration& rules,
                      const ManualOverrides& overrides, const RulesEngine& engine = {});

    // Every toTrash file's URL in summary order, each path once.
    const std::vector<FileURL>& markedForTrash() const { return marks_; }
    bool isMarked(std::string_view path) const { return markedPaths_.count(path) > 0; }

private:
    void index();
    void rebuildMarks();
    std::size_t marksBefore(std::size_t position) const;

    SharedGroupList groups_;  // what the selections name
    SelectionSummary summary_;
    // group id -> position in summary_.selections
    std::unordered_map<std::string, std::size_t> positionByGroup_;
    // group index (in the group list) of each selection
    std::vector<std::size_t> groupIndexOfSelection_;
    std::vector<FileURL> marks_;
    // The marked paths, viewing the toTrash records' own paths in groups_.
    std::unordered_set<std::string_view> markedPaths_;
    // Some path is trashed by two selections (or twice by one): the marks
    // are then rebuilt whole after an edit.
    bool marksHaveRepeats_ = false;
};

// The file the current dry run keeps in the group, else the rules' choice
// for that group alone, else its first file; none when no group has the id.
std::optional<Uuid> defaultKeptFileID(const std::vector<DuplicateGroup>& groups, const DryRun& dryRun,
                                      const std::string& groupID, const RulesConfiguration& rules,
                                      const RulesEngine& engine = {});

// The editors. Each returns the OverrideChange bits of what it changed, or
// none when a guard failed (nothing changed, nothing to refresh); a result of
// 0 means the guards held but nothing changed (still refresh).
struct EditContext {
    const std::vector<DuplicateGroup>& groups;
    const DryRun& dryRun;  // as it stood before the edit
    const RulesConfiguration& rules;
    const RulesEngine& engine;
    // Group id -> index of the first group with it; none: a linear search.
    const std::unordered_map<std::string, std::size_t>* groupIndex = nullptr;
};
// The group of an id (the first with it), or none.
const DuplicateGroup* findGroup(const std::vector<DuplicateGroup>& groups, const std::string& groupID,
                                std::size_t* index = nullptr);
const DuplicateGroup* findGroup(const EditContext& context, const std::string& groupID, std::size_t* index = nullptr);
// Group id -> index of the first group with it.
std::unordered_map<std::string, std::size_t> groupIndexByID(const std::vector<DuplicateGroup>& groups);

std::optional<unsigned> setFileKeptInManualMultiKeep(ManualOverrides& o, const EditContext& c,
                                                     const std::string& groupID, const Uuid& fileID, bool kept);
std::optional<unsigned> keepFileToo(ManualOverrides& o, const EditContext& c, const std::string& groupID,
                                    const Uuid& fileID);
std::optional<unsigned> keepAllFilesInSource(ManualOverrides& o, const EditContext& c, const std::string& groupID,
                                             const Uuid& sourceID, bool replaceExisting);
std::optional<unsigned> keepOneFilePerSource(ManualOverrides& o, const EditContext& c, const std::string& groupID);
std::optional<unsigned> setDeleteAllInGroup(ManualOverrides& o, const EditContext& c, const std::string& groupID,
                                            bool enabled);
unsigned clearManualOverrides(ManualOverrides& o);

// Keeps the overrides of groups still in the list, narrowed to their files;
// re-points a selected group id that vanished to the first group (none for an
// empty list). Returns the OverrideChange bits.
unsigned reconcileGroupSelections(ManualOverrides& o, const std::vector<DuplicateGroup>& groups,
                                  std::optional<std::string>& selectedGroupID, bool* selectedChanged = nullptr);

}  // namespace dorvane
