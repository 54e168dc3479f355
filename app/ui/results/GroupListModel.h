#pragma once
// The group list's model: one row per listed group (positions into the
// model's current list), with the row texts made when a row is drawn. Raw
// figures under custom roles, texts for display.
#include <QAbstractListModel>

#include <optional>
#include <vector>

#include "DuplicateGroup.h"
#include "ResultsGroupIndex.h"

namespace dorvane {

class SourceNameTable;

class GroupListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        GroupIDRole = Qt::UserRole + 1,  // QString, the group's id
        GroupIndexRole,                  // int, position in the model's list
        PositionTextRole,                // "Group 3 of 30"
        SummaryRole,                     // "3 files • 1.2 GB"
        SourcesRole,                     // "Sources: A, B"
        SelectedRole,                    // bool
        ReclaimableBytesRole,            // qint64, as displayed
    };

    using QAbstractListModel::QAbstractListModel;

    // The pointers must stay valid until the next call (the model's list and
    // the view's caches); `rows` is copied.
    void setList(const std::vector<DuplicateGroup>* groups, std::vector<int> rows,
                 const ResultsGroupIndex* index, const SourceNameTable* names, std::optional<Uuid> sourceFilter);
    // The selected group (position in the model's list), -1 for none.
    void setSelectedGroup(int group);
    int selectedGroup() const { return selectedGroup_; }
    // The row of a group, or -1 when it is not listed.
    int rowOfGroup(int group) const;
    int groupAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<DuplicateGroup>* groups_ = nullptr;
    std::vector<int> rows_;
    const ResultsGroupIndex* index_ = nullptr;
    const SourceNameTable* names_ = nullptr;
    std::optional<Uuid> sourceFilter_;
    std::vector<int> rowByGroup_;
    int selectedGroup_ = -1;
};

}  // namespace dorvane
