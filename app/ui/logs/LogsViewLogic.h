#pragma once
// The logs window's rules that need no widget: the diagnostic entries grouped
// by scan run, the texts of entries, runs, skip reasons and the recovered
// space, the selections and their intersections with new lists, and the
// dates and durations as the window words them. Pure functions of their
// arguments (QtCore only), callable on any thread.
#include <QLocale>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Date.h"
#include "LastTrashAction.h"
#include "LogRecords.h"
#include "ScanStats.h"
#include "SkipReason.h"
#include "Uuid.h"

namespace dorvane {

// The diagnostic entries of one scan run, or the entries that belong to no
// run, oldest first.
struct DiagnosticLogGroup {
    // The run's id; for the entries without a run, the id of the oldest one
    // (so it changes when an older run-less entry arrives or that one goes).
    Uuid id;
    std::optional<Uuid> scanRunID;
    std::vector<DiagnosticLogEntry> entries;  // never empty when built by from()

    // The smallest timestamp among the entries (whatever their order); the
    // distant past for no entries.
    Date earliestTimestamp() const;

    // Groups the entries (the model's list, newest first) by run: inside a
    // group by timestamp, oldest first, equal times in input order; the
    // groups by their earliest entry, most recent first, equal times by id.
    // The group without a run takes its place by its own earliest entry.
    static std::vector<DiagnosticLogGroup> from(const std::vector<DiagnosticLogEntry>& entries);
};

// The distant past, for a group without entries.
inline constexpr Date kDistantPast{-63114076800.0};

// ---- Texts ----------------------------------------------------------------

// "[category] message"; a "trash" entry with the message "Post-trash cleanup
// pruned resolved groups." and a "prunedGroups" value is worded as the
// sentence on the removed (and, with "remainingGroups", remaining) groups.
QString diagnosticSummary(const DiagnosticLogEntry& entry);
// "key: value" pairs in key order joined by " • "; none for no metadata.
std::optional<QString> metadataLine(const std::map<std::string, std::string>& metadata);
// The fixed label of a skip reason ("permission denied", ...).
QString skipReasonLabel(SkipReason reason);
// Every skip reason in declaration order.
const std::vector<SkipReason>& allSkipReasons();

// The stored run with the greatest start; the first of equal ones; null for
// an empty list. Points into `logs`.
const ScanRunLog* latestActivityLog(const std::vector<ScanRunLog>& logs);
// What the last move to the Trash recovered, told of one scan: "No files
// moved to Trash yet" without a move or when the move came before the scan
// ended (it moved an earlier scan's files); "Unknown" without moved bytes;
// else the moved bytes (negative as 0), an allocated size, "… on disk". A
// null scan (its record deleted) is taken to be followed by the move.
QString recoveredSpaceText(const std::optional<LastTrashAction>& action, const ScanRunLog* scan);

// The seconds of a run with one fraction digit in the locale's form and the
// letter s ("0.0s", "75.3s", "75,3s").
QString durationText(const ScanRunLog& log, const QLocale& locale = QLocale());
// "This will delete N selected entry." / "... entries." (singular for 1 only).
QString deleteSelectedMessage(std::size_t count);
// "Scan • N entry" / "Scan • N entries".
QString groupEntryCountText(std::size_t count);
// "N selected".
QString selectedCountText(std::size_t count);
// Joins a run's source names with ", ".
QString joinedSourceNames(const std::vector<std::string>& names);
// "Duplicates: N, Reclaimable: SIZE, Errors: N".
QString activityFiguresText(const ScanRunLog& log);

// A moment in local time with the locale's abbreviated date and short time
// ("Mar 5, 2026, 2:07 PM"); with seconds for diagnostic entries.
QString logDateText(Date date, bool withSeconds, const QLocale& locale = QLocale());

// The number of files skipped for any reason.
std::int64_t skippedTotal(const ScanStats& stats);

// ---- Selections -----------------------------------------------------------

// Removes the id when present, else inserts it.
void toggleID(std::set<Uuid>& selection, const Uuid& id);
// The selection reduced to ids still in `items` (anything with an `id`).
template <class Item>
std::set<Uuid> intersectSelection(const std::set<Uuid>& selection, const std::vector<Item>& items) {
    std::set<Uuid> kept;
    if (selection.empty()) return kept;
    for (const auto& item : items)
        if (selection.count(item.id)) kept.insert(item.id);
    return kept;
}
// The items whose id is selected, in the list's order (so never more than
// the list holds, whatever stale ids the selection has).
template <class Item>
std::vector<Item> selectedItems(const std::vector<Item>& items, const std::set<Uuid>& selection) {
    std::vector<Item> chosen;
    if (selection.empty()) return chosen;
    for (const auto& item : items)
        if (selection.count(item.id)) chosen.push_back(item);
    return chosen;
}
template <class Item>
std::size_t selectedCount(const std::vector<Item>& items, const std::set<Uuid>& selection) {
    std::size_t count = 0;
    if (selection.empty()) return count;
    for (const auto& item : items) count += selection.count(item.id);
    return count;
}
template <class Item>
std::set<Uuid> allIDs(const std::vector<Item>& items) {
    std::set<Uuid> ids;
    for (const auto& item : items) ids.insert(item.id);
    return ids;
}

// How much of a group is selected: all (also for a group without entries),
// some, or none.
enum class GroupSelectionState { none, some, all };
GroupSelectionState groupSelectionState(const DiagnosticLogGroup& group, const std::set<Uuid>& selection);
// The group's button: an all-selected group loses all its entries from the
// selection, any other gains all of them.
void toggleGroupSelection(const DiagnosticLogGroup& group, std::set<Uuid>& selection);

}  // namespace dorvane
