/*
 * Serves the group list from pointers into data owned elsewhere. setList swaps those pointers in
 * during a model reset and builds rowByGroup_, the inverse of the row-to-group list, so rowOfGroup
 * needs only a table lookup. data looks up the group under a row and builds its texts on each
 * call. The selection is kept as a group position and reported through SelectedRole.
 */
#include "GroupListModel.h"

#include "FormatFileSize.h"
#include "ResultsDerivedData.h"
#include "ResultsTexts.h"
#include "SourceNameTable.h"

namespace dorvane {

// Between beginResetModel and endResetModel, attached views drop their cached rows, so the
// pointers can be replaced safely. rowByGroup_ starts as one -1 per group, and then each listed
// group gets its row. For example, rows {4, 0} over five groups give {1, -1, -1, -1, 0}. With no
// groups, the table is empty.
void GroupListModel::setList(const std::vector<DuplicateGroup>* groups, const std::vector<int>* rows,
                             const ResultsGroupIndex* index, const SourceNameTable* names,
                             std::optional<Uuid> sourceFilter) {
    beginResetModel();
    groups_ = groups;
    rows_ = rows;
    index_ = index;
    names_ = names;
    sourceFilter_ = sourceFilter;
    rowByGroup_.assign(groups ? groups->size() : 0, -1);
    if (rows_)
        for (std::size_t row = 0; row < rows_->size(); ++row) rowByGroup_[static_cast<std::size_t>((*rows_)[row])] = static_cast<int>(row);
    endResetModel();
}

// Selecting the same group again does nothing. Otherwise only the rows of the old and new
// selection are reported, and only for SelectedRole. A group that is not listed has row -1 and is
// skipped.
void GroupListModel::setSelectedGroup(int group) {
    if (group == selectedGroup_) return;
    const int oldRow = rowOfGroup(selectedGroup_);
    selectedGroup_ = group;
    const int newRow = rowOfGroup(group);
    for (int row : {oldRow, newRow})
        if (row >= 0) emit dataChanged(this->index(row), this->index(row), {SelectedRole});
}

// A negative or out-of-range group returns -1 instead of indexing past the table.
int GroupListModel::rowOfGroup(int group) const {
    if (group < 0 || static_cast<std::size_t>(group) >= rowByGroup_.size()) return -1;
    return rowByGroup_[static_cast<std::size_t>(group)];
}

// Returns -1 when there is no list or the row is outside it.
int GroupListModel::groupAt(int row) const {
    if (!rows_ || row < 0 || static_cast<std::size_t>(row) >= rows_->size()) return -1;
    return (*rows_)[static_cast<std::size_t>(row)];
}

// A flat list has no children, so any valid parent, or a missing list, gives zero rows.
int GroupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->size());
}

// Texts are rebuilt on every call, for the row's group. The display role shares SummaryRole's
// text, and the byte figures take sourceFilter_ into account. The accessible text calls data again
// to get the summary and the sources.
QVariant GroupListModel::data(const QModelIndex& index, int role) const {
    const int group = groupAt(index.row());
    if (group < 0 || !groups_) return {};
    const DuplicateGroup& g = (*groups_)[static_cast<std::size_t>(group)];
    switch (role) {
        case GroupIDRole: {
            const std::string_view id = (*index_)[static_cast<std::size_t>(group)].id;
            return QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
        }
        case GroupIndexRole: return group;
        // Rows count from zero and positions from one, so row 0 of 30 reads as position 1 of 30.
        case PositionTextRole: return ResultsTexts::groupPosition(index.row() + 1, rowCount());
        case SummaryRole:
        case Qt::DisplayRole:
            return ResultsTexts::groupSummary(g, sourceFilter_, formatFileSize(displayedReclaimableBytes(g, sourceFilter_)));
        case SourcesRole: return ResultsTexts::groupSources(g, *names_);
        case SelectedRole: return group == selectedGroup_;
        case ReclaimableBytesRole: return QVariant::fromValue<qint64>(displayedReclaimableBytes(g, sourceFilter_));
        case Qt::AccessibleTextRole:
            return ResultsTexts::groupPosition(index.row() + 1, rowCount()) + QStringLiteral(", ") +
                   data(index, SummaryRole).toString() + QStringLiteral(", ") + data(index, SourcesRole).toString();
        default: return {};
    }
}

}  // namespace dorvane
