/*
 * Holds a copy of the run logs and the set of selected run ids, and turns each run into a LogRow
 * for the delegate: a date heading, duration, sources and figures, with a filled check mark and
 * highlight when selected. setLogs resets the whole model, while setSelection reports every row as
 * changed. Display and accessible text are both rendered from the same LogRow, and heightKey gives
 * the run id's bytes as a cache key.
 */
#include "ActivityLogModel.h"

namespace dorvane {

ActivityLogModel::ActivityLogModel(QObject* parent) : QAbstractListModel(parent) {}

void ActivityLogModel::setLogs(const std::vector<ScanRunLog>& logs) {
    beginResetModel();
    logs_ = logs;
    endResetModel();
}

void ActivityLogModel::setSelection(const std::set<Uuid>& selection) {
    // An equal selection emits nothing, so setting the same set again causes no repaint.
    if (selection == selection_) return;
    selection_ = selection;
    // Skipped on an empty model, where the last index would be row -1.
    if (!logs_.empty()) emit dataChanged(index(0), index(static_cast<int>(logs_.size()) - 1));
}

const ScanRunLog* ActivityLogModel::logAt(const QModelIndex& index) const {
    // Invalid or out-of-range indexes give nullptr, which row() and heightKey() turn into an empty
    // row or key.
    if (!index.isValid() || index.row() >= static_cast<int>(logs_.size())) return nullptr;
    return &logs_[static_cast<std::size_t>(index.row())];
}

LogRow ActivityLogModel::row(const QModelIndex& index) const {
    LogRow row;
    const ScanRunLog* log = logAt(index);
    // A default LogRow stands for an index with no log.
    if (!log) return row;
    const bool selected = selection_.count(log->id) > 0;
    row.kind = LogRow::Kind::activity;
    row.dividerBelow = true;
    row.markSymbol = selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    row.markAccent = selected;
    row.highlighted = selected;
    row.lines = {{logDateText(log->startedAt, false), kit::TextStyle::subheadline, QFont::DemiBold,
                  kit::LabelTone::primary},
                 {QStringLiteral("Duration: ") + durationText(*log)},
                 {QStringLiteral("Sources: ") + joinedSourceNames(log->sourceNames)},
                 {activityFiguresText(*log)}};
    return row;
}

QByteArray ActivityLogModel::heightKey(const QModelIndex& index) const {
    const ScanRunLog* log = logAt(index);
    if (!log) return {};
    // The id's raw bytes, copied into the returned QByteArray.
    return QByteArray(reinterpret_cast<const char*>(log->id.bytes().data()),
                      static_cast<qsizetype>(log->id.bytes().size()));
}

int ActivityLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(logs_.size());
}

QVariant ActivityLogModel::data(const QModelIndex& index, int role) const {
    // Only the display and accessible text roles answer; any other role gets an empty QVariant.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return logRowText(row(index), role == Qt::AccessibleTextRole);
}

}  // namespace dorvane
