/*
 * Turns the flat diagnostic list into a two-level tree whose position lives entirely in each
 * index's internalId: 0 marks a scan-run row, and an entry's index carries its group's position
 * plus one, so parent() can rebuild the group index without storing pointers. The groups_ vector
 * is the only backing data; setEntries replaces it and resets, and setSelection keeps a copy of
 * the view's selected ids. row() gives the delegate everything it paints, heightKey lets row
 * heights be reused, and data() gives the same row as plain text.
 */
#include "DiagnosticLogModel.h"

namespace dorvane {

namespace {
// Child indexes carry their group's row + 1; group indexes carry 0.
constexpr quintptr kGroupRow = 0;

// Gives the same symbols as a group's "all" and "none" states in row(), so a selected entry and a
// fully selected run look the same.
QString selectionMark(bool selected) {
    return selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}
}  // namespace

DiagnosticLogModel::DiagnosticLogModel(QObject* parent) : QAbstractItemModel(parent) {}

void DiagnosticLogModel::setEntries(const std::vector<DiagnosticLogEntry>& entries) {
    beginResetModel();
    // A full reset is needed because both levels can change at once. Every index handed out before
    // this becomes invalid, which is why the view restores expansion and selection by id.
    groups_ = DiagnosticLogGroup::from(entries);
    endResetModel();
}

void DiagnosticLogModel::setSelection(const std::set<Uuid>& selection) {
    // Skipping an unchanged selection avoids a repaint of every row.
    if (selection == selection_) return;
    selection_ = selection;
    // With no groups, index(-1, 0) would be invalid and dataChanged would get a bad range.
    if (groups_.empty()) return;
    // Group rows are repainted as well, because their mark is derived from how many of their
    // entries are selected.
    emit dataChanged(index(0, 0), index(static_cast<int>(groups_.size()) - 1, 0));
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const QModelIndex parent = index(static_cast<int>(g), 0);
        // Each group's children are repainted from row 0 to the last row, so entry marks and
        // highlights follow the new selection.
        emit dataChanged(index(0, 0, parent), index(static_cast<int>(groups_[g].entries.size()) - 1, 0, parent));
    }
}

const DiagnosticLogGroup* DiagnosticLogModel::groupAt(const QModelIndex& index) const {
    // An entry index never has internalId 0, because it stores its group's position plus one.
    if (!index.isValid() || index.internalId() != kGroupRow) return nullptr;
    return &groups_[static_cast<std::size_t>(index.row())];
}

const DiagnosticLogEntry* DiagnosticLogModel::entryAt(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == kGroupRow) return nullptr;
    // For example, child row 3 of the group at position 2 has internalId 3, so it reads
    // groups_[2].entries[3].
    return &groups_[index.internalId() - 1].entries[static_cast<std::size_t>(index.row())];
}

// Linear search. It is used to find groups again by id after a reset.
QModelIndex DiagnosticLogModel::indexOfGroup(const Uuid& id) const {
    for (std::size_t g = 0; g < groups_.size(); ++g)
        if (groups_[g].id == id) return index(static_cast<int>(g), 0);
    return {};
}

LogRow DiagnosticLogModel::row(const QModelIndex& index, bool expanded) const {
    LogRow row;
    if (const auto* group = groupAt(index)) {
        const GroupSelectionState state = groupSelectionState(*group, selection_);
        row.kind = LogRow::Kind::group;
        row.expanded = expanded;
        // For example, a run of 3 entries with 1 selected shows "circle.inset.filled" with the
        // accent, and a run with no selected entries shows a plain "circle" without it.
        row.markSymbol = state == GroupSelectionState::all    ? QStringLiteral("checkmark.circle.fill")
                         : state == GroupSelectionState::some ? QStringLiteral("circle.inset.filled")
                                                              : QStringLiteral("circle");
        row.markAccent = state != GroupSelectionState::none;
        row.lineSpacing = 2;
        // An expanded run draws its divider after its last child (see below), not under its own
        // row.
        row.dividerBelow = !expanded;
        row.lines = {{logDateText(group->earliestTimestamp(), false), kit::TextStyle::subheadline, QFont::DemiBold,
                      kit::LabelTone::primary},
                     {groupEntryCountText(group->entries.size())}};
        return row;
    }
    const auto* entry = entryAt(index);
    // An invalid index gets a default LogRow.
    if (!entry) return row;
    const bool selected = selection_.count(entry->id) > 0;
    row.kind = LogRow::Kind::entry;
    // Only a group's last child closes it with a divider; in a group of 4 entries, only row 3 gets
    // one.
    row.dividerBelow = index.row() + 1 == rowCount(index.parent());
    row.markSymbol = selectionMark(selected);
    row.markAccent = selected;
    row.highlighted = selected;
    row.lines = {{logDateText(entry->timestamp, true), kit::TextStyle::subheadline, QFont::DemiBold,
                  kit::LabelTone::primary},
                 {diagnosticSummary(*entry)}};
    // The third line appears only when metadataLine returns a value.
    if (const auto metadata = metadataLine(entry->metadata))
        row.lines.push_back({*metadata, kit::TextStyle::caption2, QFont::Normal, kit::LabelTone::tertiary});
    return row;
}

QByteArray DiagnosticLogModel::heightKey(const QModelIndex& index) const {
    // Every run row shares the key "run", so one measured height serves all of them.
    if (groupAt(index)) return QByteArrayLiteral("run");
    const auto* entry = entryAt(index);
    if (!entry) return {};
    const auto& bytes = entry->id.bytes();
    QByteArray key(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // The divider changes the height, so the entry's id bytes are followed by 'L' when the entry
    // is the last of its group and '-' otherwise.
    key.append(index.row() + 1 == rowCount(index.parent()) ? 'L' : '-');
    return key;
}

QModelIndex DiagnosticLogModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists, and negative rows are rejected before they could index the vectors.
    if (column != 0 || row < 0) return {};
    if (!parent.isValid())
        return row < static_cast<int>(groups_.size()) ? createIndex(row, 0, kGroupRow) : QModelIndex();
    // Entries have no children, which keeps the tree at two levels.
    if (parent.internalId() != kGroupRow) return {};
    const auto& group = groups_[static_cast<std::size_t>(parent.row())];
    if (row >= static_cast<int>(group.entries.size())) return {};
    // The stored id is the parent's row plus one, so it is never the group marker 0.
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex DiagnosticLogModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kGroupRow) return {};
    // For example, internalId 3 gives the group row 2.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupRow);
}

int DiagnosticLogModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(groups_.size());
    // An entry index reports no rows.
    if (parent.internalId() != kGroupRow) return 0;
    return static_cast<int>(groups_[static_cast<std::size_t>(parent.row())].entries.size());
}

int DiagnosticLogModel::columnCount(const QModelIndex&) const { return 1; }

QVariant DiagnosticLogModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    // The model has no view state, so the text is built as if the row were collapsed.
    return logRowText(row(index, false), role == Qt::AccessibleTextRole);
}

}  // namespace dorvane
