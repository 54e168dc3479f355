#pragma once
// The diagnostic log as a two-level item model: one top-level row per scan
// run (DiagnosticLogGroup::from, most recent first), the run's entries as its
// children, oldest first. A new list regroups once and resets the model, so
// the view restores its expanded groups and selection by id afterwards.
// Main thread.
#include <QAbstractItemModel>

#include <set>
#include <vector>

#include "LogRowDelegate.h"
#include "LogsViewLogic.h"

namespace dorvane {

class DiagnosticLogModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit DiagnosticLogModel(QObject* parent = nullptr);

    // Regroups `entries` (the model's list, newest first) and resets.
    void setEntries(const std::vector<DiagnosticLogEntry>& entries);
    // The selected entry ids; repaints the marks.
    void setSelection(const std::set<Uuid>& selection);

    const std::vector<DiagnosticLogGroup>& groups() const { return groups_; }
    // The group of a top-level index, the entry of a child index; else null.
    const DiagnosticLogGroup* groupAt(const QModelIndex& index) const;
    const DiagnosticLogEntry* entryAt(const QModelIndex& index) const;
    // The top-level index of the group with this id (invalid when none).
    QModelIndex indexOfGroup(const Uuid& id) const;

    // What a row shows; `expanded` is the view's state of a group row.
    LogRow row(const QModelIndex& index, bool expanded) const;
    // Equal for rows of equal height at one width: every run row; an entry
    // by its id and whether it closes its group (the divider).
    QByteArray heightKey(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<DiagnosticLogGroup> groups_;
    std::set<Uuid> selection_;
};

}  // namespace dorvane
