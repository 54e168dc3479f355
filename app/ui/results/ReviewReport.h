#pragma once
// Pure rules of the final review tab: the counts, texts and sizes it shows.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "LastTrashAction.h"
#include "RulesEngine.h"
#include "TrashManager.h"

namespace dorvane::review {

inline constexpr int kDetailsLimitPerSection = 20;

// Files the selection sends to the Trash, over all groups.
std::int64_t filesToMove(const SelectionSummary& summary);
// Attempted minus failed, never below 0.
std::int64_t filesMoved(const LastTrashAction& action);
// movedBytes when recorded; otherwise the allocated size (st_blocks x 512) of
// the items still in the Trash; none when nothing yields a size. Reads the
// disk in the fallback: call it off the main thread.
std::optional<std::int64_t> recoveredBytes(const LastTrashAction& action);

struct RestoreCounts {
    int parentMissing = 0;
    int diskFull = 0;
    int issues = 0;  // conflicts + missing + failed
};
RestoreCounts restoreCounts(const TrashRestoreResult& result);
// "1 item could not be restored because ..." with "items" for other counts.
QString parentMissingWarning(int count);
QString diskFullWarning(int count);
// The files a move left where it was: "Files not moved: 2", then the reason
// when all share one, else one line per reason in the order first met ("1
// file: File changed since the scan."); a reason's own "Not moved: " is left
// to the heading. Nothing when every file moved. The record's failure, when
// the moved files may not be undoable, comes first.
QStringList notMovedLines(const TrashResult& result);
// "1 file has another hard link: moving it frees no space." ("2 files have
// other hard links: moving them frees no space."); empty for 0.
QString freesNothingNote(std::int64_t count);
// The restored items whose ".trashinfo" could not be removed: "1 restored
// item is still listed in the Trash: its entry could not be removed." ("2
// restored items are still listed in the Trash: their entries could not be
// removed."), then "• <.trashinfo path>: <reason>" lines as detailLines
// gives them. Nothing when none was left.
QStringList trashInfoLeftLines(const TrashRestoreResult& result);
// "• value" for the first 20 values, then "+ N more" when longer.
QStringList detailLines(const QStringList& values);
// Whether "Reversible: undo is available in Last trash run." holds: only
// while a run can be undone and its record is on disk (a restart can undo
// it), never beside "No previous trash run available yet.".
bool reversibleCaptionShown(bool hasUndoableRun, bool runRecordStored);
// Display text of a path kept as bytes (invalid UTF-8 replaced).
QString displayPath(const FileURL& url);

}  // namespace dorvane::review
