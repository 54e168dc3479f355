/*
 * Builds the display strings and keep flags of the results view from a duplicate group, its
 * selection and the override flags. The functions keep no state of their own. Byte sizes come in
 * as already formatted text, so these functions only count, choose words and pick flags.
 */
#include "ResultsTexts.h"

#include <algorithm>

#include <QStringList>

#include "ResultsDerivedData.h"
#include "SourceNameTable.h"

namespace dorvane::ResultsTexts {

QString fileWord(qint64 count) { return count == 1 ? QStringLiteral("file") : QStringLiteral("files"); }

// Same singular rule as fileWord; only barSummary uses it, for its group count.
static QString groupWord(qint64 count) { return count == 1 ? QStringLiteral("group") : QStringLiteral("groups"); }

QString groupSummary(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter,
                     const QString& displayedBytesText) {
    // n counts every file of the group; k is what displayedFileCount gives for the filter, and is
    // the only count shown without a filter.
    const qint64 n = static_cast<qint64>(group.files.size());
    const qint64 k = displayedFileCount(group, sourceFilter);
    // One arg() call a text: a placeholder inside an inserted text stays.
    if (!sourceFilter) return QStringLiteral("%1 %2 • %3").arg(QString::number(k), fileWord(k), displayedBytesText);
    // With a filter both counts appear, the whole group's first: 4 files of which
    // displayedFileCount gives 1 reads "4 files • 1 file in this source • <bytes> in this source".
    return QStringLiteral("%1 %2 • %3 %4 in this source • %5 in this source")
        .arg(QString::number(n), fileWord(n), QString::number(k), fileWord(k), displayedBytesText);
}

QString groupSources(const DuplicateGroup& group, const SourceNameTable& names) {
    QStringList list;
    // The list is built from every file, so an empty list can only come from a group with no
    // files.
    for (const auto& file : group.files) {
        const QString name = names.name(file.sourceID);
        // Each distinct name is kept once, so a group whose files all sit in one source yields one
        // entry.
        if (!list.contains(name)) list.append(name);
    }
    // Plain character order: upper case before lower case.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // Only a group without files reaches this, because any file appends whatever name the table
    // returns for its source.
    if (list.isEmpty()) return QStringLiteral("Source: ") + SourceNameTable::unknownSourceName();
    if (list.size() == 1) return QStringLiteral("Source: ") + list.front();
    // Up to three names are listed in full; with 4 names A, B, C, D the next line gives "Sources:
    // A, B, C +1 more".
    if (list.size() <= 3) return QStringLiteral("Sources: ") + list.join(QStringLiteral(", "));
    return QStringLiteral("Sources: %1 +%2 more")
        .arg(list.mid(0, 3).join(QStringLiteral(", ")), QString::number(list.size() - 3));
}

QString groupPosition(int position, int count) { return QStringLiteral("Group %1 of %2").arg(position).arg(count); }

// Chained arg() calls do no harm here because the inserted words hold no % markers; 1 file in 1
// group reads "1 file in 1 group".
QString barSummary(const SourceReclaimRow& row) {
    return QStringLiteral("%1 %2 in %3 %4")
        .arg(row.duplicateFileCount)
        .arg(fileWord(row.duplicateFileCount))
        .arg(row.groupCount)
        .arg(groupWord(row.groupCount));
}

QString subsetCaption() { return QStringLiteral("Top %1 groups by reclaimable size").arg(24); }

QString treemapTooltip(const std::string& groupID, const QString& bytesText) {
    // substr keeps at most the first 8 characters of the id; a shorter id is shown whole.
    return QStringLiteral("Open group %1 • %2 reclaimable").arg(QString::fromStdString(groupID.substr(0, 8)), bytesText);
}

QString sunburstTooltip(const QString& bytesText, int fileCount) {
    return QStringLiteral("%1 reclaimable • %2 files • Click to select group").arg(bytesText, QString::number(fileCount));
}

int keptFileCount(const DuplicateGroup& group, const GroupSelection* selection) {
    // With no selection, or one made for another group, the group is taken to keep a single file.
    if (!selection || selection->groupID != group.id()) return 1;
    // Both sizes are turned into signed 64-bit values before subtracting, so an oversized trash
    // count goes negative instead of wrapping: 3 files with 4 to trash gives -1, clamped to 0, and
    // 3 with 2 gives 1.
    const auto kept = static_cast<qint64>(group.files.size()) - static_cast<qint64>(selection->toTrashCount());
    return kept < 1 ? 0 : static_cast<int>(kept);
}

QString keepingCaption(int kept, int total) { return QStringLiteral("Keeping %1 of %2 files").arg(kept).arg(total); }

QString title(KeepBadge badge) {
    switch (badge) {
        case KeepBadge::ruleBased: return QStringLiteral("Rule-based keep");
        case KeepBadge::manual: return QStringLiteral("Manual keep");
        // none has no title and falls through to the empty string below.
        case KeepBadge::none: break;
    }
    return {};
}

KeepBadge keepBadge(const FileRecord& file, const std::string& groupID, const GroupSelection* selection,
                    const GroupOverrides& overrides, bool keptInMultiKeep) {
    // The checks run in priority order: delete-all hides every badge, then multi-keep decides by
    // the caller's flag alone and ignores the selection.
    if (overrides.deleteAll) return KeepBadge::none;
    if (overrides.multiKeep) return keptInMultiKeep ? KeepBadge::manual : KeepBadge::none;
    if (!selection || selection->groupID != groupID) return KeepBadge::none;
    // Only this group's selected kept file gets a badge; an overridden group turns it from
    // rule-based to manual.
    if (selection->kept().id != file.id) return KeepBadge::none;
    return overrides.overridden ? KeepBadge::manual : KeepBadge::ruleBased;
}

RowControls rowControls(const FileRecord&, const std::string& groupID, const GroupSelection* selection,
                        bool trashed, int keptCount) {
    RowControls controls;
    // The file record is not consulted: a row counts as kept when this group has the selection and
    // the caller says the file is not trashed.
    controls.kept = selection && selection->groupID == groupID && !trashed;
    // At least two kept files are needed, so the last kept file can never be marked; with
    // keptCount 1 the kept row offers no mark button.
    controls.markForDelete = controls.kept && keptCount >= 2;
    // Every row ends up as exactly one of kept or to be deleted.
    controls.toBeDeleted = !controls.kept;
    return controls;
}

QString deleteAllMessage(int count, const QString& totalBytesText) {
    // The count and the size go into a single arg() call, so a % inside the size text is not read
    // as a placeholder.
    return QStringLiteral("This will mark all %1 files in this duplicate group for Trash (%2).")
        .arg(QString::number(count), totalBytesText);
}

}  // namespace dorvane::ResultsTexts
