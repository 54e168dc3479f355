/*
 * Works out the counts and wording of the final review tab from the selection summary, the last
 * trash action, and the results of a move or a restore. Most functions only count and format.
 * recoveredBytes alone reaches the disk: when the action carries no recorded byte count, it stats
 * the items still in the Trash. Per-item lists go through detailLines, which caps each section at
 * kDetailsLimitPerSection entries.
 */
#include "ReviewReport.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

#include "TextUtf8.h"
#include "TrashFailureReasons.h"

namespace dorvane::review {

std::int64_t filesToMove(const SelectionSummary& summary) {
    std::int64_t count = 0;
    // Sums each group's trash count, widening each count to 64 bits before it is added.
    for (const GroupSelection& selection : summary.selections) count += std::int64_t(selection.toTrashCount());
    return count;
}

std::int64_t filesMoved(const LastTrashAction& action) {
    // Clamped, so a failed count above the attempted one reads 0 rather than a negative number.
    return std::max<std::int64_t>(0, action.attemptedCount - action.failedCount);
}

std::optional<std::int64_t> recoveredBytes(const LastTrashAction& action) {
    // A recorded byte count is used as it is, and no file is touched.
    if (action.movedBytes) return action.movedBytes;
    // Stays empty until at least one item is measured, so "nothing measurable" stays distinct from
    // 0 bytes.
    std::optional<std::int64_t> total;
    for (const TrashedFileRecord& record : action.movedToTrash) {
        // Records without a Trash location, and items that can no longer be stat-ed, are skipped
        // instead of failing the whole sum.
        if (!record.trashURL) continue;
        struct stat info {};
        // The item itself, never what a link in the Trash points to.
        if (::fstatat(AT_FDCWD, record.trashURL->path().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Counts allocated 512-byte blocks, not the file length: items of 8 and 16 blocks add 4096
        // + 8192 = 12288 bytes.
        total = total.value_or(0) + std::int64_t(info.st_blocks) * 512;
    }
    return total;
}

RestoreCounts restoreCounts(const TrashRestoreResult& result) {
    RestoreCounts counts;
    for (const auto& [url, reason] : result.failed) {
        // The two reasons that have their own warnings are tallied apart; any other failure reason
        // only counts toward issues.
        if (reason == trash_reasons::kParentFolderMissing) ++counts.parentMissing;
        if (reason == trash_reasons::kDiskFull) ++counts.diskFull;
    }
    // Every conflict, missing item and failure adds to issues, so a parent-missing or disk-full
    // failure is counted both here and in its own tally.
    counts.issues = int(result.conflicts.size() + result.missingFromTrash.size() + result.failed.size());
    return counts;
}

static QString itemCount(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

QString parentMissingWarning(int count) {
    return itemCount(count) + QStringLiteral(" could not be restored because the original folder no longer exists.");
}

QString diskFullWarning(int count) {
    return itemCount(count) + QStringLiteral(" could not be restored because your disk is full.");
}

QStringList notMovedLines(const TrashResult& result) {
    QStringList lines;
    // The record's failure line comes before everything else, even when every file moved.
    if (result.recordFailure) lines << QString::fromStdString(sanitizedUtf8(*result.recordFailure));
    if (result.failed.empty()) return lines;
    // A vector searched in order keeps the reasons in the order first met: failures A, B, A give
    // (A, 2) then (B, 1).
    std::vector<std::pair<std::string, int>> reasons;
    for (const auto& [url, reason] : result.failed) {
        auto it = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == reason; });
        if (it == reasons.end()) reasons.emplace_back(reason, 1);
        else ++it->second;
    }
    lines << QStringLiteral("Files not moved: ") + QString::number(qulonglong(result.failed.size()));
    // The heading says "not moved" already.
    const auto said = [](const std::string& reason) {
        QString text = QString::fromStdString(sanitizedUtf8(reason));
        const QLatin1String notMoved("Not moved: ");
        // The prefix is cut only when more text follows, so text[0] always exists for the
        // uppercasing: "Not moved: file changed" becomes "File changed".
        if (text.startsWith(notMoved) && text.size() > notMoved.size()) {
            text.remove(0, notMoved.size());
            text[0] = text[0].toUpper();
        }
        return text;
    };
    // A single shared reason is shown bare under the heading, with no count in front.
    if (reasons.size() == 1) return lines << said(reasons.front().first);
    for (const auto& [reason, count] : reasons)
        lines << QString::number(count) + (count == 1 ? QStringLiteral(" file: ") : QStringLiteral(" files: ")) +
                     said(reason);
    return lines;
}

bool reversibleCaptionShown(bool hasUndoableRun, bool runRecordStored) { return hasUndoableRun && runRecordStored; }

QString freesNothingNote(std::int64_t count) {
    // Zero or a negative count gives the empty string, which the view then hides.
    if (count <= 0) return {};
    if (count == 1) return QStringLiteral("1 file has another hard link: moving it frees no space.");
    return QString::number(count) + QStringLiteral(" files have other hard links: moving them frees no space.");
}

QStringList detailLines(const QStringList& values) {
    QStringList lines;
    // With 23 values this gives 20 bullet lines, then "+ 3 more".
    for (int i = 0; i < values.size() && i < kDetailsLimitPerSection; ++i)
        lines << QStringLiteral("• ") + values[i];
    if (values.size() > kDetailsLimitPerSection)
        lines << QStringLiteral("+ %1 more").arg(values.size() - kDetailsLimitPerSection);
    return lines;
}

QStringList trashInfoLeftLines(const TrashRestoreResult& result) {
    const auto count = result.trashInfoLeft.size();
    if (count == 0) return {};
    QStringList entries;
    // Each entry names the left-over path, then its reason after sanitizedUtf8.
    for (const auto& [path, reason] : result.trashInfoLeft)
        entries << displayPath(FileURL(path)) + QStringLiteral(": ") + QString::fromStdString(sanitizedUtf8(reason));
    const QString sentence =
        count == 1 ? QStringLiteral("1 restored item is still listed in the Trash: its entry could not be removed.")
                   : QString::number(count) + QStringLiteral(" restored items are still listed in the Trash: their "
                                                             "entries could not be removed.");
    // The sentence comes first, so a caller can show it as the headline and the bullet lines as
    // detail.
    return QStringList{sentence} + detailLines(entries);
}

QString displayPath(const FileURL& url) {
    // Reads the raw path bytes with their explicit length and decodes them as UTF-8.
    return QString::fromUtf8(url.path().data(), qsizetype(url.path().size()));
}

}  // namespace dorvane::review
