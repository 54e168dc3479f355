#pragma once
// Texts and keep states of the results view that follow from the data alone:
// a group row's two lines, the per-source bar summary, the kept-file count and
// a file's keep badge and controls. Plain functions (QtCore only); byte
// counts arrive already formatted so the caller's one formatter decides.
#include <optional>
#include <string>

#include <QString>

#include "DuplicateGroup.h"
#include "RulesEngine.h"

namespace dorvane {

class SourceNameTable;
struct SourceReclaimRow;

namespace ResultsTexts {

// "file" for 1, else "files" (also for 0).
QString fileWord(qint64 count);

// "3 files • 1.2 GB", or with a source filter
// "5 files • 2 files in this source • 700 MB in this source".
QString groupSummary(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter,
                     const QString& displayedBytesText);
// "Source: X", "Sources: A, B, C" or "Sources: A, B, C +2 more"; names
// sorted by plain character order; "Source: Unknown source" with no name.
QString groupSources(const DuplicateGroup& group, const SourceNameTable& names);
// "Group 3 of 30".
QString groupPosition(int position, int count);
// "3 files in 1 group".
QString barSummary(const SourceReclaimRow& row);
// "Top 24 groups by reclaimable size".
QString subsetCaption();
// The charts' tooltips.
QString treemapTooltip(const std::string& groupID, const QString& bytesText);
QString sunburstTooltip(const QString& bytesText, int fileCount);

// Files the selection keeps: 1 without a selection for this group, else
// the group's files less those it trashes (0 at least).
int keptFileCount(const DuplicateGroup& group, const GroupSelection* selection);
// "Keeping 1 of 2 files" (the wording stays for 1).
QString keepingCaption(int kept, int total);

enum class KeepBadge { none, ruleBased, manual };
QString title(KeepBadge badge);  // "Rule-based keep", "Manual keep" or empty

// What the model's override sets say of one group.
struct GroupOverrides {
    bool overridden = false;  // in manualOverrideGroupIDs
    bool multiKeep = false;   // in manualMultiKeepGroupIDs
    bool deleteAll = false;   // in manualDeleteAllGroupIDs
};

// The badge of `file`: none in delete-all mode; in multi-keep mode "Manual
// keep" for the kept ids; else for the selection's kept file "Manual keep"
// when overridden, "Rule-based keep" otherwise.
KeepBadge keepBadge(const FileRecord& file, const std::string& groupID, const GroupSelection* selection,
                    const GroupOverrides& overrides, bool keptInMultiKeep);

// The controls beside a file: a kept file offers "Mark for delete" while its
// group keeps 2 or more; any other file shows "To be deleted" with
// "Keep this too".
struct RowControls {
    bool kept = false;
    bool markForDelete = false;
    bool toBeDeleted = false;  // the chip and "Keep this too"
};
RowControls rowControls(const FileRecord& file, const std::string& groupID, const GroupSelection* selection,
                        bool trashed, int keptCount);

// The delete-all sheet's first paragraph:
// "This will mark all 3 files in this duplicate group for Trash (1.2 MB).".
QString deleteAllMessage(int count, const QString& totalBytesText);

}  // namespace ResultsTexts

}  // namespace dorvane
