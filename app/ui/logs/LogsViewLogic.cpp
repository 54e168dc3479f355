/*
 * Text and selection helpers for the logs window, with no widgets. Diagnostic entries are grouped
 * by scan run, newest group first. Other helpers build summaries, labels, counts and
 * locale-formatted dates and times. Selections are sets of entry ids that the toggles change in
 * place. The only stored state is the list of skip reasons, built once.
 */
#include "LogsViewLogic.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "FormatFileSize.h"

namespace dorvane {

namespace {

// Strings from the logs are read as UTF-8.
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The message must match exactly; any other wording gets the generic summary.
const char* const kPostTrashMessage = "Post-trash cleanup pruned resolved groups.";

// The locale's long date without the weekday and with the month abbreviated:
// "dddd, MMMM d, yyyy" gives "MMM d, yyyy", "dddd, d. MMMM yyyy" "d. MMM yyyy".
QString abbreviatedDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Only the first pattern found is removed. Longer patterns come first so "dddd, " goes with
    // its comma: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy", then "MMM d, yyyy".
    for (const char* weekday : {"dddd, ", "dddd ", ", dddd", " dddd", "dddd"}) {
        if (format.contains(QLatin1String(weekday))) {
            format.remove(QLatin1String(weekday));
            break;
        }
    }
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    // Trimming removes a space left at either end, for example after removing "dddd " from a
    // format that starts with it.
    return format.trimmed();
}

// The locale's short time, with or without seconds whatever the short form
// holds (some locales' short form has them).
QString timeFormat(const QLocale& locale, bool withSeconds) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    const bool hasSeconds = format.contains(QLatin1String("ss"));
    if (withSeconds && !hasSeconds) {
        const auto minutes = format.indexOf(QLatin1String("mm"));
        // Seconds go right after the minutes: "h:mm AP" becomes "h:mm:ss AP". A format without
        // "mm" is returned unchanged.
        if (minutes >= 0) format.insert(minutes + 2, QLatin1String(":ss"));
    } else if (!withSeconds && hasSeconds) {
        // Removes ":ss" or ".ss" together with its separator: "HH:mm:ss" becomes "HH:mm".
        format.remove(QRegularExpression(QStringLiteral("[:.]ss")));
    }
    return format;
}

}  // namespace

Date DiagnosticLogGroup::earliestTimestamp() const {
    if (entries.empty()) return kDistantPast;
    Date earliest = entries.front().timestamp;
    for (const auto& entry : entries) earliest = std::min(earliest, entry.timestamp);
    return earliest;
}

std::vector<DiagnosticLogGroup> DiagnosticLogGroup::from(const std::vector<DiagnosticLogEntry>& entries) {
    // Runs in the order first met, each collecting its entries in input
    // order; a small index keeps this linear for thousands of entries.
    std::vector<DiagnosticLogGroup> groups;
    std::map<std::optional<Uuid>, std::size_t> indexByRun;
    for (const auto& entry : entries) {
        // try_emplace adds the next group index only for a run id not yet seen. All entries
        // without a run id share one group, since two empty optionals compare equal. For entries
        // A(run1), B(none), C(run1) the groups are run1 with A and C, then none with B.
        auto [slot, added] = indexByRun.try_emplace(entry.scanRunID, groups.size());
        if (added) {
            groups.emplace_back();
            groups.back().scanRunID = entry.scanRunID;
        }
        groups[slot->second].entries.push_back(entry);
    }
    for (auto& group : groups) {
        // A stable sort keeps entries with equal timestamps in input order.
        std::stable_sort(group.entries.begin(), group.entries.end(),
                         [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
        // Every group was created with an entry, so front() exists; the group without a run takes
        // the id of its earliest entry.
        group.id = group.scanRunID ? *group.scanRunID : group.entries.front().id;
    }
    // Newest group first, judged by each group's earliest entry (front after the sort above);
    // equal times fall back to id order so the order is fixed.
    std::stable_sort(groups.begin(), groups.end(), [](const DiagnosticLogGroup& a, const DiagnosticLogGroup& b) {
        const Date ta = a.entries.front().timestamp, tb = b.entries.front().timestamp;
        if (ta != tb) return ta > tb;
        return a.id < b.id;
    });
    return groups;
}

// ---- Texts ------------------------------------------------------------------

QString diagnosticSummary(const DiagnosticLogEntry& entry) {
    if (entry.category == "trash" && entry.message == kPostTrashMessage) {
        const auto pruned = entry.metadata.find("prunedGroups");
        // Only the post-trash message with prunedGroups becomes a sentence; remainingGroups adds a
        // second sentence only when present.
        if (pruned != entry.metadata.end()) {
            QString summary = QStringLiteral("[trash] After moving files to Trash, %1 groups were removed because "
                                             "they no longer had duplicates.")
                                  .arg(text(pruned->second));
            const auto remaining = entry.metadata.find("remainingGroups");
            if (remaining != entry.metadata.end())
                summary += QStringLiteral(" %1 groups remain.").arg(text(remaining->second));
            return summary;
        }
    }
    return QStringLiteral("[%1] %2").arg(text(entry.category), text(entry.message));
}

std::optional<QString> metadataLine(const std::map<std::string, std::string>& metadata) {
    // Empty metadata gives no line at all. Otherwise, for example, {"b": "2", "a": "1"} gives "a:
    // 1 • b: 2".
    if (metadata.empty()) return std::nullopt;
    QStringList pairs;
    // std::map keeps its keys in plain byte order.
    for (const auto& [key, value] : metadata) pairs << text(key) + QStringLiteral(": ") + text(value);
    return pairs.join(QStringLiteral(" \u2022 "));
}

QString skipReasonLabel(SkipReason reason) {
    switch (reason) {
    case SkipReason::permissionDenied: return QStringLiteral("permission denied");
    case SkipReason::unreadable: return QStringLiteral("unreadable");
    case SkipReason::cloudNotDownloaded: return QStringLiteral("cloud not downloaded");
    case SkipReason::fileChangedDuringScan: return QStringLiteral("file changed during scan");
    case SkipReason::packageSkipped: return QStringLiteral("package skipped");
    case SkipReason::hiddenSkipped: return QStringLiteral("hidden skipped");
    case SkipReason::symlinkSkipped: return QStringLiteral("symlink skipped");
    case SkipReason::outsideAuthorizedScope: return QStringLiteral("outside authorized scope");
    case SkipReason::missingSource: return QStringLiteral("missing source");
    case SkipReason::staleBookmark: return QStringLiteral("stale bookmark");
    case SkipReason::cancelled: return QStringLiteral("cancelled");
    case SkipReason::unsupportedType: return QStringLiteral("unsupported type");
    }
    return {};
}

const std::vector<SkipReason>& allSkipReasons() {
    static const std::vector<SkipReason> reasons = [] {
        std::vector<SkipReason> all;
        // The list is built by casting each index of EnumText<SkipReason>::names, so it follows
        // that list's length and order.
        for (std::size_t i = 0; i < EnumText<SkipReason>::names.size(); ++i) all.push_back(static_cast<SkipReason>(i));
        return all;
    }();
    return reasons;
}

const ScanRunLog* latestActivityLog(const std::vector<ScanRunLog>& logs) {
    const ScanRunLog* latest = nullptr;
    for (const auto& log : logs)
        if (!latest || log.startedAt > latest->startedAt) latest = &log;
    return latest;
}

QString recoveredSpaceText(const std::optional<LastTrashAction>& action, const ScanRunLog* scan) {
    // A move's date keeps whole seconds: one in the second the scan ended follows it.
    const bool movedAfterScan = action && (!scan || action->date >= Date{std::floor(scan->endedAt.sinceReferenceDate)});
    if (!movedAfterScan) return QStringLiteral("No files moved to Trash yet");
    // Without a byte count the text is "Unknown"; a negative count shows as zero.
    if (!action->movedBytes) return QStringLiteral("Unknown");
    return formatOnDiskSize(std::max<std::int64_t>(0, *action->movedBytes));
}

QString durationText(const ScanRunLog& log, const QLocale& locale) {
    // One decimal in the locale's notation: 2.36 seconds gives "2.4s", or "2,4s" where a comma is
    // the decimal separator.
    return locale.toString(log.endedAt - log.startedAt, 'f', 1) + QLatin1Char('s');
}

QString deleteSelectedMessage(std::size_t count) {
    // "entry" only for exactly one; 0 gives "This will delete 0 selected entries."
    return QStringLiteral("This will delete %1 selected %2.")
        .arg(QString::number(count), count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
}

QString groupEntryCountText(std::size_t count) {
    return QStringLiteral("Scan \u2022 %1 %2")
        .arg(QString::number(count), count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
}

QString selectedCountText(std::size_t count) { return QString::number(count) + QStringLiteral(" selected"); }

QString joinedSourceNames(const std::vector<std::string>& names) {
    QStringList list;
    for (const auto& name : names) list << text(name);
    return list.join(QStringLiteral(", "));
}

QString activityFiguresText(const ScanRunLog& log) {
    return QStringLiteral("Duplicates: %1, Reclaimable: %2, Errors: %3")
        .arg(QString::number(log.duplicateGroups), formatFileSize(log.reclaimableBytes), QString::number(log.errorCount));
}

QString logDateText(Date date, bool withSeconds, const QLocale& locale) {
    // Flooring to whole milliseconds means a time is never rounded up into the next second.
    const double millis = std::floor(date.unixSeconds() * 1000.0);
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis)).toLocalTime();
    return locale.toString(moment.date(), abbreviatedDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(moment.time(), timeFormat(locale, withSeconds));
}

std::int64_t skippedTotal(const ScanStats& stats) {
    std::int64_t total = 0;
    // Adds up the skip count of every reason in allSkipReasons.
    for (SkipReason reason : allSkipReasons()) total += stats.skippedByReason[reason];
    return total;
}

// ---- Selections -------------------------------------------------------------

void toggleID(std::set<Uuid>& selection, const Uuid& id) {
    // erase returns how many it removed; zero means the id was absent, so it is added instead.
    if (!selection.erase(id)) selection.insert(id);
}

GroupSelectionState groupSelectionState(const DiagnosticLogGroup& group, const std::set<Uuid>& selection) {
    std::size_t selected = 0;
    for (const auto& entry : group.entries) selected += selection.count(entry.id);
    // An empty group has 0 selected out of 0, so it reads as all selected.
    if (selected == group.entries.size()) return GroupSelectionState::all;
    return selected > 0 ? GroupSelectionState::some : GroupSelectionState::none;
}

void toggleGroupSelection(const DiagnosticLogGroup& group, std::set<Uuid>& selection) {
    // A fully selected group is cleared; a group with some or none selected gets every entry
    // selected, so 2 of 3 selected becomes all 3.
    const bool all = groupSelectionState(group, selection) == GroupSelectionState::all;
    for (const auto& entry : group.entries) {
        if (all)
            selection.erase(entry.id);
        else
            selection.insert(entry.id);
    }
}

}  // namespace dorvane
